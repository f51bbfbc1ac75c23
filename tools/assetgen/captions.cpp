// Caption glyphs: hinted at the output size so that they are crisp when the
// editor reduces its 4× canvas, then stored 4× (each output pixel as a 4 × 4
// block) with whole-pixel advances.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "assetgen/assetgen.h"

namespace assetgen {

namespace {

// Owns the FreeType instance. It must outlive every Face made from it, which holds because
// AppendFont's face is gone before RenderCaptionFonts returns.
struct Library {
  FT_Library lib = nullptr;
  Library() {
    if (FT_Init_FreeType(&lib)) throw std::runtime_error("cannot initialise FreeType");
    // The classic interpreter snaps stems horizontally too, which is what
    // makes small light-on-dark text crisp.
    FT_UInt version = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(lib, "truetype", "interpreter-version", &version);
  }
  ~Library() { FT_Done_FreeType(lib); }
};

struct Face {
  FT_Face face = nullptr;
  Face(FT_Library lib, const std::string& file) {
    if (FT_New_Face(lib, file.c_str(), 0, &face)) throw std::runtime_error("cannot open font " + file);
  }
  ~Face() { FT_Done_Face(face); }
};

// Appends one record per character, each 1 + 4H × (a + 8) × 3 bytes long. The records carry no
// length, so a reader has to derive it from the advance byte and H.
void AppendFont(FT_Library lib, const FontStyle& font, std::vector<std::uint8_t>& out) {
  Face face(lib, font.file);
  if (FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(font.pixelSize))) {
    throw std::runtime_error("cannot size font " + font.file);
  }
  const int H = font.outputHeight;
  for (const char* c = Alphabet; *c; ++c) {
    if (FT_Load_Char(face.face, static_cast<FT_ULong>(static_cast<unsigned char>(*c)),
                     FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) {
      throw std::runtime_error(std::string("cannot render glyph ") + *c);
    }
    FT_GlyphSlot g = face.face->glyph;
    // The advance is in 1/64 pixel, and adding 32 rounds it to the nearest pixel: 500 becomes 532
    // >> 6 = 8.
    int advancePx = static_cast<int>((g->advance.x + 32) >> 6);
    int a = advancePx * 4;
    // The advance is stored in one byte, so 63 output pixels (252) is the widest that fits.
    if (a > 255) throw std::runtime_error("glyph advance too large");
    int widthPx = advancePx + 2;  // (a + 8) / 4
    std::vector<std::uint8_t> cover(static_cast<std::size_t>(widthPx * H), 0);
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned by = 0; by < bm.rows; ++by) {
      for (unsigned bx = 0; bx < bm.width; ++bx) {
        int ox = g->bitmap_left + static_cast<int>(bx);
        // bitmap_top counts rows upwards from the baseline. With the baseline at 17 and a top of
        // 10, the glyph starts in row 7. Pixels outside the cell are dropped.
        int oy = font.baseline - g->bitmap_top + static_cast<int>(by);
        if (ox < 0 || oy < 0 || ox >= widthPx || oy >= H) continue;
        cover[static_cast<std::size_t>(oy * widthPx + ox)] = bm.buffer[by * static_cast<unsigned>(bm.pitch) + bx];
      }
    }
    out.push_back(static_cast<std::uint8_t>(a));
    const int rowBytes = (a + 8) * 3;
    for (int row = 0; row < 4 * H; ++row) {
      std::size_t start = out.size();
      out.resize(start + static_cast<std::size_t>(rowBytes));
      std::uint8_t* dst = &out[start];
      for (int col = 0; col < a + 8; ++col) {
        // Dividing by 4 repeats each output pixel over four columns and four rows.
        unsigned cv = cover[static_cast<std::size_t>((row / 4) * widthPx + col / 4)];
        for (int ch = 0; ch < 3; ++ch) {
          int base = PanelRGB[ch];
          // Zero coverage gives exactly the panel colour, which painting treats as transparent,
          // and 255 gives the text colour. For red 236 on 19, coverage 128 gives 19 + 109 = 128.
          int value = base + static_cast<int>(std::lround((font.rgb[ch] - base) * (cv / 255.0)));
          dst[col * 3 + ch] = static_cast<std::uint8_t>(value);
        }
      }
    }
  }
}

}  // namespace

std::vector<std::uint8_t> RenderCaptionFonts(const std::vector<FontStyle>& fonts) {
  Library lib;
  std::vector<std::uint8_t> out;
  for (const FontStyle& f : fonts) AppendFont(lib.lib, f, out);
  return out;
}

}  // namespace assetgen
