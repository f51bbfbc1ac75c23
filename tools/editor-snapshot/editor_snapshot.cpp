// brevik-editor-snapshot [OUTDIR]: writes the editor frames of both classes
// with the values of factory program 0 ("Default") and program 2
// ("Mid/Side Adventure"), at the logical size and at twice that size, to
// OUTDIR (default "editor-snapshots").
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "art/editor_art.h"
#include "art/png_codec.h"

namespace {

// Factory program values by parameter ID of each class (plain values).
// Current class IDs 0..8: Encoding, Semi Tones A, Delay A, Lowpass A, Mix A,
// Semi Tones B, Delay B, Lowpass B, Mix B.
constexpr double modernValues[4][9] = {
    {0, -20, 10, 0, 20, 10, 0, 1, 0},
    {0, -9, 13.5, 52.5, 9, 14.1, 50, 1, 0},
    {1, -6, 23.1, 52.5, 6, 21.6, 50, 1, 0},
    {0, 16, 48.2, 13.5, -13, 79.1, 63.5, 1, 0},
};
// 2009 class IDs 0..6: Encoding, Semi Tones A, Delay A, Mix A, Semi Tones B,
// Delay B, Mix B.
constexpr double earlyValues[4][7] = {
    {0, -20, 10, 0, 20, 10, 0},
    {0, -9, 13.5, 52.5, 9, 14.1, 50},
    {1, -6, 23.1, 52.5, 6, 21.6, 50},
    {0, 16, 48.2, 13.5, -13, 79.1, 63.5},
};

// The parameter's own range clamps the stored value; the current class's
// dials also clamp to their own range.
double parameterClamp(const std::string& title, double v) {
  if (title == "Detune") return std::clamp(v, -12000.0, 12000.0);
  if (title == "Delay") return std::clamp(v, 0.0, 200.0);
  if (title == "Lowpass") return std::clamp(v, 20.0, 20000.0);
  return std::clamp(v, -100.0, 100.0);
}

brevik::editorValues valuesFor(const brevik::editorLayout& layout, bool early, int program) {
  brevik::editorValues values{};
  values[0] = early ? earlyValues[program][0] : modernValues[program][0];
  for (const auto& dial : layout.dials) {
    double v = early ? earlyValues[program][dial.id] : modernValues[program][dial.id];
    v = parameterClamp(dial.title, v);
    if (!early) v = std::clamp(v, dial.min, dial.max);
    values[static_cast<std::size_t>(dial.id)] = v;
  }
  return values;
}

bool writePNG(const std::filesystem::path& path, std::span<const std::uint8_t> rgba, int w, int h) {
  std::vector<std::uint8_t> png = brevik::encodePNG(rgba, w, h);
  if (png.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = argc > 1 ? argv[1] : "editor-snapshots";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::cerr << "brevik-editor-snapshot: cannot create " << dir << ": " << ec.message() << "\n";
    return 1;
  }
  try {
    for (bool early : {false, true}) {
      const brevik::editorLayout layout = brevik::editorLayoutFor(early);
      // A fixed grain so that the pictures are the same on every run.
      brevik::editorArt art = brevik::newEditorArt(layout, 2009);
      for (int program : {0, 2}) {
        const brevik::editorValues values = valuesFor(layout, early, program);
        for (int scale : {1, 2}) {
          brevik::layoutSize size{layout.size.Width * scale, layout.size.Height * scale};
          auto pixels = brevik::render(art, size, layout, values);
          std::string name = std::string(early ? "quellon-2009" : "quellon") + "-program" +
                             std::to_string(program) + (scale == 1 ? "" : "@2x") + ".png";
          if (!writePNG(dir / name, pixels, size.Width, size.Height)) {
            std::cerr << "brevik-editor-snapshot: cannot write " << (dir / name) << "\n";
            return 1;
          }
          std::cout << (dir / name).string() << "\n";
        }
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "brevik-editor-snapshot: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
