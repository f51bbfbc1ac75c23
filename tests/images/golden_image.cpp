/*
 * Compares a drawn RGBA picture with a stored reference PNG and reports the result as a gtest
 * assertion. Matches checks the buffer's size first, then either overwrites the reference and
 * succeeds, or decodes it and compares the pixels. A missing reference or one of another size
 * leaves only the drawn picture in the output folder, while differing pixels leave both pictures
 * there.
 */
#include "images/golden_image.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "harmonizer/art/png_codec.h"

namespace goldenimage {

namespace {

namespace fs = std::filesystem;

// Unset, empty and exactly "0" mean off; any other text turns rewriting on, even "false".
bool updating() {
  const char* v = std::getenv("BREVIK_UPDATE_GOLDENS");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

// Nullopt means the file could not be opened; an empty file gives an empty vector, which is left
// to the decoder.
std::optional<std::vector<std::uint8_t>> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writePNG(const fs::path& path, std::span<const std::uint8_t> rgba, int width, int height) {
  const std::vector<std::uint8_t> png = brevik::art::encodePNG(rgba, width, height);
  if (png.empty()) return false;
  // The error code keeps a directory failure from throwing; the stream then fails to open and the
  // return value reports it.
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

// <build>/tests/images/<area>/<name>.<suffix>.png
fs::path outputPath(const std::string& name, const char* suffix) {
  // Swaps the last extension only: "area/knob.png" with "actual" becomes "area/knob.actual.png".
  fs::path p = fs::path(BREVIK_GOLDEN_OUT_DIR) / name;
  p.replace_extension(std::string(".") + suffix + ".png");
  return p;
}

}  // namespace

::testing::AssertionResult Matches(const std::string& name, std::span<const std::uint8_t> rgba, int width, int height) {
  // Widened before multiplying so the product is not computed in int. A negative side converts to
  // a huge number, but the sign tests below reject it.
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (width <= 0 || height <= 0 || rgba.size() != bytes) {
    return ::testing::AssertionFailure() << name << ": " << rgba.size() << " bytes are not " << width << " x " << height
                                         << " RGBA pixels";
  }
  const fs::path golden = fs::path(BREVIK_GOLDEN_DIR) / name;
  if (updating()) {
    if (!writePNG(golden, rgba, width, height)) {
      return ::testing::AssertionFailure() << "cannot write " << golden.string();
    }
    return ::testing::AssertionSuccess() << "rewrote " << golden.string();
  }

  const fs::path actual = outputPath(name, "actual");
  const auto fail = [&]() {
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << name << ": ";
    return r;
  };
  const std::optional<std::vector<std::uint8_t>> file = readFile(golden);
  const std::optional<brevik::art::rgbaImage> want =
      file ? brevik::art::decodePNG(*file) : std::optional<brevik::art::rgbaImage>();
  // An absent file and one that does not decode both end here.
  if (!want) {
    const bool wrote = writePNG(actual, rgba, width, height);
    return fail() << "no readable reference picture " << golden.string() << "; the picture drawn is "
                  << (wrote ? actual.string() : std::string("(not written)"))
                  << " (BREVIK_UPDATE_GOLDENS=1 records it)";
  }
  // The loop below uses the same offsets in both pictures, so their sizes must agree first.
  if (want->width != width || want->height != height) {
    const bool wrote = writePNG(actual, rgba, width, height);
    return fail() << "drawn " << width << " x " << height << ", expected " << want->width << " x " << want->height
                  << "; the picture drawn is " << (wrote ? actual.string() : std::string("(not written)"));
  }

  std::size_t differing = 0;
  int largest = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* w = want->at(0, y);
    const std::uint8_t* g = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    for (int x = 0; x < width; ++x) {
      int d = 0;
      // A pixel's difference is its worst channel, not the sum: 10,20,30,255 against 12,20,25,255
      // gives 5.
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int{g[x * 4 + c]} - int{w[x * 4 + c]}));
      if (d == 0) continue;
      // True only for the first differing pixel, in row order from the top.
      if (differing++ == 0) {
        firstX = x;
        firstY = y;
      }
      largest = std::max(largest, d);
    }
  }
  const fs::path expected = outputPath(name, "expected");
  if (differing == 0) {
    // What an earlier failing run left behind no longer applies.
    std::error_code ec;
    // With an error code, remove neither throws nor minds a file that is not there.
    fs::remove(actual, ec);
    fs::remove(expected, ec);
    return ::testing::AssertionSuccess();
  }

  const bool wrote = writePNG(actual, rgba, width, height) && writePNG(expected, want->pix, width, height);
  return fail() << differing << " of " << static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                << " pixels differ (the first at " << firstX << "," << firstY << "), by at most " << largest
                << " in a channel; "
                << (wrote ? "drawn " + actual.string() + ", expected " + expected.string()
                          : std::string("the pictures could not be written"));
}

}  // namespace goldenimage
