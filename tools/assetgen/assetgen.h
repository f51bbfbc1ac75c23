// The asset generator's pieces: caption fonts and the dial strip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// The background the glyphs are rendered on; glyph pixels equal to it are
// transparent when painted.
inline constexpr std::uint8_t PanelRGB[3] = {19, 18, 15};
inline constexpr const char* Alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-+./: %";

struct FontStyle {
  std::string file;     // TrueType file
  int outputHeight;     // rows of the painted caption (H)
  int pixelSize;        // em size in output pixels
  int baseline;         // baseline row from the top of the caption
  std::uint8_t rgb[3];  // text colour
};

// The caption font records of all fonts, one after another: for each
// character of the alphabet one byte of advance (4 per output pixel), then
// 4H rows of (advance + 8) RGB pixels. Throws std::runtime_error on font
// errors.
std::vector<std::uint8_t> RenderCaptionFonts(const std::vector<FontStyle>& fonts);

inline constexpr int DialSize = 36;
inline constexpr int DialFrames = 65;

// 65 frames of 36 × 36 RGBA side by side (2340 × 36), straight alpha.
std::vector<std::uint8_t> RenderDialStrip();

}  // namespace assetgen
