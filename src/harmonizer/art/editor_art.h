// The pixels of the harmonizer editor: a textured dark background with two
// flat rounded panels, dial frames from the embedded strip and captions from
// the embedded pre-rendered fonts, composed at the logical size and scaled to
// the window.
//
// The embedded assets are unpacked lazily, once per process; broken asset
// data is a fault (an exception), since it can only mean a broken build.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harmonizer/art/editor_layout.h"

namespace brevik::art {

// The panel colour; caption pixels of exactly this colour are transparent.
inline constexpr std::uint8_t panelRGB[3] = {19, 18, 15};

struct rgbaImage {
  int width = 0, height = 0, stride = 0;  // stride in bytes
  std::vector<std::uint8_t> pix;
  std::uint8_t* at(int x, int y) {
    return pix.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
  }
  const std::uint8_t* at(int x, int y) const {
    return pix.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
  }
};
rgbaImage newRGBAImage(int width, int height);

// ---- Captions -------------------------------------------------------------

inline constexpr int titleFont = 0;  // 24 rows
inline constexpr int valueFont = 1;  // 18 rows
inline constexpr int captionFontHeight[2] = {24, 18};
inline constexpr std::string_view captionAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-+./: %";

struct editorGlyph {
  const std::uint8_t* rgb = nullptr;  // 4H rows of (advance + 8) RGB pixels
  int advance = 0;                    // supersampled pixels, 4 per output pixel
  std::uint32_t firstRow = 0;         // index of the glyph's row 0 in captionFonts::rowRuns
};

// A run of non-transparent pixels in one bitmap row.
struct glyphRun {
  std::uint16_t col = 0, len = 0;
};

struct captionFonts {
  std::vector<std::uint8_t> data;  // the unpacked records the glyphs point into
  std::array<std::array<editorGlyph, 128>, 2> glyphs{};
  // The opaque runs of every bitmap row, found once at unpacking so that
  // painting copies runs instead of testing every pixel: row r's runs are
  // runs[rowRuns[r]] up to runs[rowRuns[r + 1]].
  std::vector<std::uint32_t> rowRuns;
  std::vector<glyphRun> runs;
};

// Decompresses gzip caption data. Throws "unexpected Brevik caption data".
std::vector<std::uint8_t> gunzipCaptionData(std::span<const std::uint8_t> gz);
// Indexes the glyph records of both fonts; the data must end exactly after
// the last record. Throws "unexpected Brevik caption data".
std::unique_ptr<captionFonts> unpackCaptionFonts(std::vector<std::uint8_t> data);
// The embedded fonts, unpacked on first use.
const captionFonts& editorFonts();

// Sum of the advances of the text (supersampled pixels). A character code of
// 128 or more is a fault.
int captionAdvance(const captionFonts& fonts, std::string_view text, int font);

// ---- Dial strip -----------------------------------------------------------

inline constexpr int dialSize = 36;
inline constexpr int dialFrames = 65;
// The embedded 2340 × 36 strip, decoded on first use.
const rgbaImage& dialStrip();
// Position of the value on the dial (0..1, NaN as 0).
double dialPosition(const editorDial& dial, double value);
// Frame 0..64 of the strip that shows the value.
int dialFrameIndex(const editorDial& dial, double value);

// ---- Value captions -------------------------------------------------------

// The text under a dial, chosen by its title ("Detune", "Lowpass", "Delay",
// anything else as Mix).
std::string caption(const editorDial& dial, double value);
// At most `digits` significant digits, trailing zeros dropped, exponent form
// ("1.2E+05") only for very small or large numbers; `tenth` rounds to tenths
// first.
std::string editorNumber(int digits, bool tenth, double v);

// ---- The art of one window ------------------------------------------------

struct editorArt {
  rgbaImage background;                    // the static art, built once
  rgbaImage panel;                         // the composed frame
  std::vector<std::uint8_t> scaled;        // the window-size copy, kept between renders
  std::vector<std::uint8_t> caption;       // caption supersampling canvas, grown on demand
  std::vector<std::uint16_t> captionSums;  // per canvas column: sum of 4 rows, kept too
};

// Builds the background for the layout; the texture grain is seeded from the
// process's random source (or `seed`, for reproducible pictures).
editorArt newEditorArt(const editorLayout& layout);
editorArt newEditorArt(const editorLayout& layout, std::uint64_t seed);

// The frame for the values, exactly window.Width × window.Height × 4 bytes,
// row-major RGBA. Valid until the next render with this art; empty for an
// empty window.
std::span<const std::uint8_t> render(editorArt& art, layoutSize window, const editorLayout& layout,
                                     const editorValues& values);

// Paints one caption into art.panel with its top-left at (x, y), centred in
// a box of `boxWidth` pixels (left-aligned, one pixel left of x, when
// boxWidth ≤ 0). The caption adds its difference from the panel colour to
// what is there.
void paintCaption(editorArt& art, std::string_view text, int x, int y, int boxWidth, int font);
void paintCaption(editorArt& art, const captionFonts& fonts, std::string_view text, int x, int y, int boxWidth,
                  int font);

}  // namespace brevik::art
