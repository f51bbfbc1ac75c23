// Pixel conversion into the formats X servers use, without a server: byte
// orders and depths that a test server cannot be asked for are covered here.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "native/pixfmt.h"
#include "native/x11.h"

namespace norvel::native::pixfmt {
namespace {

// The fields run depth, bits per pixel, scanline pad, MSB-first flag, then the red, green and blue
// masks. This visual and the next differ in depth alone, which decides what goes into the fourth
// byte of a pixel.
constexpr Visual kRgb24{24, 32, 32, false, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr Visual kArgb32{32, 32, 32, false, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr Visual kRgb565{16, 16, 32, false, 0xF800, 0x07E0, 0x001F};

struct Picture {
  int width, height;
  std::vector<std::uint8_t> rgba;
  // The Image points into rgba and owns nothing, so the Picture must outlive it and rgba must not
  // grow meanwhile. Rows are tightly packed at width * 4 bytes.
  Image image() const { return Image{rgba.data(), rgba.size(), width, height, static_cast<std::size_t>(width) * 4}; }
};

// The default alpha 0x44 is neither 0x00 nor 0xFF, the two values expected in a fourth byte, so
// source alpha copied through would fail the comparisons.
Picture solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 0x44) {
  Picture p{w, h, {}};
  for (int i = 0; i < w * h; i++) p.rgba.insert(p.rgba.end(), {r, g, b, a});
  return p;
}

std::vector<std::uint8_t> convert(const Visual& v, const Picture& src, int w, int h) {
  const std::size_t stride = RowStride(v, w);
  // Prefilled with 0xAA so that bytes Convert leaves unwritten show up as a mismatch instead of
  // passing as zero.
  std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(h), 0xAA);
  // An Error is true on failure. The last two arguments are the row range, end excluded, so 0 to h
  // converts the whole picture.
  Error e = Convert(v, src.image(), out.data(), out.size(), w, h, stride, 0, h);
  EXPECT_FALSE(e) << e.Message();
  return out;
}

TEST(PixfmtTest, RowStridePadsToTheScanlinePad) {
  struct Case {
    std::uint8_t bpp, pad;
    int width;
    // Expected bytes per row after rounding up to the pad: three 24-bit pixels are 72 bits, which
    // become 96 bits or 12 bytes at pad 32 but stay 9 bytes at pad 8.
    std::size_t stride;
  } cases[] = {
      {32, 32, 3, 12}, {16, 32, 3, 8}, {16, 16, 3, 6}, {24, 32, 3, 12},
      {24, 8, 3, 9},   {8, 32, 5, 8},  {16, 0, 3, 8},  // pad 0 counts as 32 bits
  };
  for (const Case& c : cases) {
    Visual v;
    v.BitsPerPixel = c.bpp;
    v.ScanlinePad = c.pad;
    EXPECT_EQ(RowStride(v, c.width), c.stride) << int(c.bpp) << " bpp, pad " << int(c.pad);
  }
}

TEST(PixfmtTest, ThirtyTwoBitFastPathSetsTheFourthByteByDepth) {
  EXPECT_TRUE(IsFastPath(kRgb24));
  EXPECT_TRUE(IsFastPath(kArgb32));
  const Picture p = solid(3, 2, 0x11, 0x22, 0x33);
  const std::vector<std::uint8_t> at24 = convert(kRgb24, p, 3, 2);
  const std::vector<std::uint8_t> at32 = convert(kArgb32, p, 3, 2);
  // Three 4-byte pixels fill a 12-byte row with no padding, so steps of 4 land on a pixel start in
  // both rows, and one index serves both buffers.
  for (std::size_t i = 0; i < at24.size(); i += 4) {
    EXPECT_EQ((std::vector<std::uint8_t>(at24.begin() + i, at24.begin() + i + 4)),
              (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0x00}));
    EXPECT_EQ((std::vector<std::uint8_t>(at32.begin() + i, at32.begin() + i + 4)),
              (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0xFF}));
  }
}

TEST(PixfmtTest, GeneralPathScalesFieldsAndKeepsByteOrder) {
  Visual msb565 = kRgb565;
  msb565.MSBFirst = true;
  Visual msb32 = kArgb32;
  msb32.MSBFirst = true;
  const Visual rgb24packed{24, 24, 32, false, 0xFF0000, 0x00FF00, 0x0000FF};
  const Visual bgr32{24, 32, 32, false, 0x0000FF, 0x00FF00, 0xFF0000};
  const Visual rgb8{8, 8, 32, false, 0xE0, 0x1C, 0x03};
  struct Case {
    const char* name;
    Visual v;
    std::uint8_t r, g, b;
    // Expected bytes in memory order. Grey 128 scales to 16 of 31 for red and blue and 32 of 63
    // for green, giving 0x8410, stored as 10 84 or, MSB first, 84 10. In 3-3-2, red 255 gives 0xE0
    // and blue 128 gives 2, together 0xE2.
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"565 white", kRgb565, 255, 255, 255, {0xFF, 0xFF}},
      {"565 grey", kRgb565, 128, 128, 128, {0x10, 0x84}},
      {"565 grey, MSB first", msb565, 128, 128, 128, {0x84, 0x10}},
      {"565 red", kRgb565, 255, 0, 0, {0x00, 0xF8}},
      {"32-bit MSB first", msb32, 0x11, 0x22, 0x33, {0xFF, 0x11, 0x22, 0x33}},
      {"24 bits per pixel", rgb24packed, 0x11, 0x22, 0x33, {0x33, 0x22, 0x11}},
      {"blue in the low byte swapped", bgr32, 0x11, 0x22, 0x33, {0x11, 0x22, 0x33, 0x00}},
      {"3-3-2", rgb8, 255, 0, 128, {0xE2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(IsFastPath(c.v));
    const std::vector<std::uint8_t> out = convert(c.v, solid(1, 1, c.r, c.g, c.b), 1, 1);
    // A single pixel narrower than 32 bits leaves padding at the end of its row, so only the
    // pixel's own bytes are compared.
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.bytes.size())),
              c.bytes);
  }
  // PixelValue returns the number before byte order is applied, so it takes no part in the
  // MSB-first swap seen above.
  EXPECT_EQ(PixelValue(kRgb565, 255, 255, 255), 0xFFFFu);
  EXPECT_EQ(PixelValue(kRgb565, 128, 128, 128), 0x8410u);
}

TEST(PixfmtTest, ScalesByNearestNeighbour) {
  // 2x2 source: red, green / blue, white.
  Picture p{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}};
  // One visual takes the fast path and the other the general one; both must pick the same source
  // pixels.
  for (const Visual& v : {kRgb24, kRgb565}) {
    const std::size_t stride = RowStride(v, 4);
    std::vector<std::uint8_t> out(stride * 4);
    ASSERT_FALSE(Convert(v, p.image(), out.data(), out.size(), 4, 4, stride, 0, 4));
    const std::size_t bpp = v.BitsPerPixel / 8;
    for (int y = 0; y < 4; y++) {
      for (int x = 0; x < 4; x++) {
        // Each source pixel covers a 2x2 block: target (3,1) reads source column 1, row 0, which
        // is green.
        const std::uint8_t* s = &p.rgba[static_cast<std::size_t>((y / 2) * 2 + x / 2) * 4];
        std::uint32_t want = PixelValue(v, s[0], s[1], s[2]);
        // Only the expected value is masked. The top byte of got is kept, so Convert must have
        // written zero there at depth 24.
        if (v.Depth != 32 && bpp == 4) want &= 0xFFFFFF;
        std::uint32_t got = 0;
        for (std::size_t i = 0; i < bpp; i++) {
          // Builds the value from the lowest byte up, which fits because both visuals are LSB
          // first.
          got |= std::uint32_t{out[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * bpp + i]}
                 << (8 * i);
        }
        EXPECT_EQ(got, want) << "at " << x << "," << y;
      }
    }
  }
  // Shrinking 3 columns to 2 samples columns 0 and 1 (x * 3 / 2).
  Picture wide{3, 1, {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0}};
  std::vector<std::uint8_t> out(8);
  ASSERT_FALSE(Convert(kRgb24, wide.image(), out.data(), out.size(), 2, 1, 8, 0, 1));
  // Red is the third byte of these pixels, so offsets 2 and 6 hold the red of the two output
  // pixels. For x = 1, 1 * 3 / 2 = 1 selects 20, not 30.
  EXPECT_EQ(out[2], 10);
  EXPECT_EQ(out[6], 20);
}

TEST(PixfmtTest, ConvertsOnlyTheRequestedRows) {
  const Picture p = solid(2, 4, 1, 2, 3);
  for (const Visual& v : {kRgb24, kRgb565}) {
    const std::size_t stride = RowStride(v, 2);
    std::vector<std::uint8_t> out(stride * 4, 0xAA);
    // Rows 1 and 2 are asked for, yet out still points at row 0: Convert finds the row offsets
    // itself, and the caller passes the start of the whole image.
    ASSERT_FALSE(Convert(v, p.image(), out.data(), out.size(), 2, 4, stride, 1, 3));
    for (std::size_t i = 0; i < out.size(); i++) {
      const std::size_t row = i / stride;
      if (row == 0 || row == 3) {
        EXPECT_EQ(out[i], 0xAA) << "byte " << i;
      }
    }
    EXPECT_NE(out[stride], 0xAA);
  }
}

TEST(PixfmtTest, RejectsBadFormatsAndBuffers) {
  const Picture p = solid(2, 2, 1, 2, 3);
  std::vector<std::uint8_t> out(64);
  Visual v15 = kRgb565;
  // The stride and buffer are ample for 2x2 pixels at this size and the next, so the pixel size is
  // the one thing to reject.
  v15.BitsPerPixel = 15;
  Visual v1 = kRgb565;
  v1.BitsPerPixel = 1;
  EXPECT_TRUE(Convert(v15, p.image(), out.data(), out.size(), 2, 2, 8, 0, 2).Is(ErrUnsupportedFormat));
  EXPECT_TRUE(Convert(v1, p.image(), out.data(), out.size(), 2, 2, 8, 0, 2).Is(ErrUnsupportedFormat));
  struct Case {
    const char* name;
    std::size_t length;
    std::size_t stride;
    int y0, y1;
  } bad[] = {
      {"buffer one byte short", 15, 8, 0, 2}, {"stride shorter than a row", 64, 7, 0, 2},
      {"rows reversed", 64, 8, 2, 1},         {"row below zero", 64, 8, -1, 1},
      {"row past the end", 64, 8, 0, 3},
  };
  // A 2x2 target needs 8 bytes a row and 16 in all, so length 15 and stride 7 each miss by one.
  // Three rows would fit in 64 bytes, so the last case shows that rows are checked against the
  // height as well as the buffer.
  for (const Case& c : bad) {
    EXPECT_TRUE(Convert(kRgb24, p.image(), out.data(), c.length, 2, 2, c.stride, c.y0, c.y1).Is(ErrDestinationTooSmall))
        << c.name;
  }
  Image shortSource = p.image();
  shortSource.Length -= 1;
  EXPECT_TRUE(Convert(kRgb24, shortSource, out.data(), out.size(), 2, 2, 8, 0, 2).Is(ErrSourceTooSmall));
  Image empty{};
  EXPECT_TRUE(Convert(kRgb565, empty, out.data(), out.size(), 2, 2, 8, 0, 2).Is(ErrSourceTooSmall));
  // No rows asked for: nothing to read, nothing to fail.
  EXPECT_FALSE(Convert(kRgb24, empty, out.data(), out.size(), 2, 2, 8, 1, 1));
}

TEST(PixfmtTest, ImageRequestsCarryAtLeastOneRow) {
  // 262116 / 4000 is 65.5, rounded down because a request carries whole rows.
  EXPECT_EQ(RowsPerRequest(262116, 4000), 65u);
  EXPECT_EQ(RowsPerRequest(262116, 262116), 1u);
  EXPECT_EQ(RowsPerRequest(100, 4000), 1u);  // a row larger than the whole budget
  // A row size of zero must not reach the division; it yields one row as well.
  EXPECT_EQ(RowsPerRequest(100, 0), 1u);
}

}  // namespace
}  // namespace norvel::native::pixfmt
