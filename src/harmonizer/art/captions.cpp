// Caption fonts and the texts of the value captions.
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "harmonizer/art/editor_art.h"
#include "harmonizer/art/embedded_assets.h"
#include "harmonizer/signal/signal.h"

namespace brevik::art {

using signal::roundHalfEven;

namespace {

[[noreturn]] void badCaptionData() { throw std::runtime_error("unexpected Brevik caption data"); }

}  // namespace

std::vector<std::uint8_t> gunzipCaptionData(std::span<const std::uint8_t> gz) {
  z_stream z{};
  // Window bits of 15 plus 16 make zlib accept the gzip wrapper only, not a raw or zlib stream.
  if (inflateInit2(&z, 15 + 16) != Z_OK) badCaptionData();
  std::vector<std::uint8_t> out;
  out.reserve(gz.size() * 8);
  std::uint8_t chunk[1 << 16];
  z.next_in = const_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  int rc;
  do {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      badCaptionData();
    }
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    // Unused output space with no input left means inflate has nothing more to give. A full chunk
    // is different: more output may still be pending, so the loop goes round again.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {  // truncated stream
      inflateEnd(&z);
      badCaptionData();
    }
  } while (rc != Z_STREAM_END);
  // Read before inflateEnd. Inflate stops at the end of the first gzip member, so a second member
  // counts as trailing data too.
  bool trailing = z.avail_in != 0;
  inflateEnd(&z);
  if (trailing) badCaptionData();
  return out;
}

std::unique_ptr<captionFonts> unpackCaptionFonts(std::vector<std::uint8_t> data) {
  auto fonts = std::make_unique<captionFonts>();
  // The data moves in before any pointer is taken, because the glyphs point into this vector
  // instead of owning copies. It must not be resized afterwards.
  fonts->data = std::move(data);
  const std::uint8_t* p = fonts->data.data();
  std::size_t left = fonts->data.size();
  for (int f = 0; f < 2; ++f) {
    const std::size_t H = static_cast<std::size_t>(captionFontHeight[f]);
    for (char ch : captionAlphabet) {
      if (left < 1) badCaptionData();
      int advance = *p;
      ++p;
      --left;
      // Each glyph is one advance byte, then 4·H rows of advance + 8 samples at 3 bytes each. With
      // H = 10 and an advance of 20 that is 40 · 28 · 3 = 3360 bytes.
      std::size_t bytes = 12 * H * (static_cast<std::size_t>(advance) + 8);
      if (left < bytes) badCaptionData();
      const int width = advance + 8;
      auto firstRow = static_cast<std::uint32_t>(fonts->rowRuns.size());
      for (std::size_t row = 0; row < 4 * H; ++row) {
        // Records where this row's runs start. They end where the next row's start, so a blank row
        // costs one entry and no runs.
        fonts->rowRuns.push_back(static_cast<std::uint32_t>(fonts->runs.size()));
        const std::uint8_t* px = p + row * static_cast<std::size_t>(width) * 3;
        int col = 0;
        while (col < width) {
          auto transparent = [&](int c) {
            const std::uint8_t* q = px + c * 3;
            return q[0] == panelRGB[0] && q[1] == panelRGB[1] && q[2] == panelRGB[2];
          };
          if (transparent(col)) {
            ++col;
            continue;
          }
          int start = col;
          while (col < width && !transparent(col)) ++col;
          fonts->runs.push_back(glyphRun{static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(col - start)});
        }
      }
      fonts->glyphs[static_cast<std::size_t>(f)][static_cast<unsigned char>(ch)] = editorGlyph{p, advance, firstRow};
      p += bytes;
      left -= bytes;
    }
  }
  if (left != 0) badCaptionData();
  // Closes the last row, so that looking up the entry after any row stays in range.
  fonts->rowRuns.push_back(static_cast<std::uint32_t>(fonts->runs.size()));
  return fonts;
}

const captionFonts& editorFonts() {
  // Unpacked on first use and kept for the life of the program. If unpacking throws, the next call
  // tries again.
  static const std::unique_ptr<captionFonts> fonts =
      unpackCaptionFonts(gunzipCaptionData({captionData, captionDataSize}));
  return *fonts;
}

// The sum is in samples, four to a pixel. The range check protects the table lookup here and the
// one in paintCaption, which calls this first.
int captionAdvance(const captionFonts& fonts, std::string_view text, int font) {
  int sum = 0;
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    if (code >= 128) throw std::runtime_error("unexpected Brevik caption text");
    sum += fonts.glyphs[static_cast<std::size_t>(font)][code].advance;
  }
  return sum;
}

std::string editorNumber(int digits, bool tenth, double v) {
  // Rounds to a tenth before the digit limit applies: 3.27 becomes 3.3.
  if (tenth) v = roundHalfEven(10 * v) / 10;
  v += 0.0;  // no "-0"
  char buf[64];
  // The general format drops trailing zeros and switches to an exponent when the digits run out:
  // 123456 at 4 digits ends up as "1.235E+05".
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  std::string s(buf, res.ptr);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string caption(const editorDial& dial, double value) {
  if (dial.title == "Detune") {
    char buf[64];
    double r = roundHalfEven(value) + 0.0;
    auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 0);
    return std::string(buf, res.ptr) + " Cent";
  }
  if (dial.title == "Lowpass") {
    // 12345 shows as "12.3 kHz", 440 as "440 Hz".
    if (value >= 1000) return editorNumber(3, false, value / 1000) + " kHz";
    return editorNumber(4, false, value) + " Hz";
  }
  if (dial.title == "Delay") return editorNumber(4, true, value) + " ms";
  // Maps -100..100 onto 0..100 percent, so 0 reads "50 %" and 25 reads "62.5 %".
  return editorNumber(4, true, value * 0.5 + 50) + " %";
}

}  // namespace brevik::art
