// The coverage and blending arithmetic: exact values that must be the same
// on every machine.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pixfmt/rgba_pixels.h"
#include "rasterizer/scanline_rasterizer.h"
#include "renderer/clip_renderer.h"
#include "rastra/test_canvas.h"

using rastra::pixfmt::PlainRgbaBlender;
using rastra::pixfmt::Rgba8;
using rastra::rastra2d::Rastra2D;

namespace {

// Only adds a closed sub-path; nothing is painted until the caller runs DrawPath. With x1 < x2 and
// y1 < y2 the corners are always visited in the same direction, so two calls add their winding
// instead of cancelling it.
void square(Rastra2D& gc, double x1, double y1, double x2, double y2) {
  gc.MoveTo(x1, y1);
  gc.LineTo(x2, y1);
  gc.LineTo(x2, y2);
  gc.LineTo(x1, y2);
  gc.ClosePolygon();
}

// White over opaque black: the red channel is exactly the coverage.
std::vector<std::vector<int>> coverageOf(void (*draw)(Rastra2D&), int w, int h, bool evenOdd = false) {
  TestCanvas canvas(w, h);
  Rastra2D gc;
  canvas.attach(gc);
  gc.SetEvenOdd(evenOdd);
  draw(gc);
  gc.DrawPath(rastra::rastra2d::DrawMode::Fill);
  // An EXPECT rather than an ASSERT, because the ASSERT macros return without a value and do not
  // compile in a function that returns one.
  EXPECT_TRUE(canvas.guardsIntact());
  std::vector<std::vector<int>> cov(static_cast<std::size_t>(h), std::vector<int>(static_cast<std::size_t>(w)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) cov[y][x] = canvas.red(x, y);
  return cov;
}

}  // namespace

TEST(Rasterizer, SquareAtIntegerOffsetsCoversWholePixels) {
  auto cov = coverageOf([](Rastra2D& gc) { square(gc, 2, 2, 12, 12); }, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Pixel x spans x to x + 1, so an edge at 12 ends with pixel 11 and pixel 12 stays
      // untouched.
      bool inside = x >= 2 && x <= 11 && y >= 2 && y <= 11;
      ASSERT_EQ(cov[y][x], inside ? 255 : 0) << x << "," << y;
    }
}

TEST(Rasterizer, SquareAtHalfPixelOffsetsHasHalfEdgesAndQuarterCorners) {
  auto cov = coverageOf([](Rastra2D& gc) { square(gc, 2.5, 2.5, 12.5, 12.5); }, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      bool edgeX = x == 2 || x == 12, edgeY = y == 2 || y == 12;
      bool inX = x >= 2 && x <= 12, inY = y >= 2 && y <= 12;
      int expected = 0;
      // Pixel 2 is inside from 2.5 to 3 and pixel 12 from 12 to 12.5. A side pixel therefore has
      // half its area covered and reads 128, while a corner has half of a half and reads 64.
      if (inX && inY) expected = edgeX && edgeY ? 64 : (edgeX || edgeY ? 128 : 255);
      ASSERT_EQ(cov[y][x], expected) << x << "," << y;
    }
}

TEST(Rasterizer, DiagonalEdgeHalvesThePixelsItCrosses) {
  // Right triangle (0,0) (8,0) (0,8): pixels on the hypotenuse are half in.
  auto cov = coverageOf(
      [](Rastra2D& gc) {
        gc.MoveTo(0, 0);
        gc.LineTo(8, 0);
        gc.LineTo(0, 8);
        gc.ClosePolygon();
      },
      10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The hypotenuse is the line x + y = 8. A pixel's far corner sums to x + y + 2, so sums up
      // to 6 lie wholly inside. At sum 7 the line cuts from corner to corner: pixel (3,4) is
      // crossed from (4,4) to (3,5), leaving exactly half.
      int expected = x + y < 7 ? 255 : (x + y == 7 ? 128 : 0);
      ASSERT_EQ(cov[y][x], expected) << x << "," << y;
    }
}

TEST(Rasterizer, FillRulesDifferOnDoubleCoverage) {
  auto twice = [](Rastra2D& gc) {
    square(gc, 2, 2, 12, 12);
    square(gc, 2, 2, 12, 12);
  };
  auto nonZero = coverageOf(twice, 16, 16, false);
  auto evenOdd = coverageOf(twice, 16, 16, true);
  // Both squares wind the same way, so the winding number at (6,6) is 2: not zero, hence filled,
  // but even, hence a hole under the other rule.
  EXPECT_EQ(nonZero[6][6], 255);
  EXPECT_EQ(evenOdd[6][6], 0);
  // A single square is filled under both rules.
  EXPECT_EQ(coverageOf([](Rastra2D& gc) { square(gc, 2, 2, 12, 12); }, 16, 16, true)[6][6], 255);
}

TEST(Rasterizer, LinesLongerThanTheFixedPointLimitAreSplitExactly) {
  // 40000 pixels wide, far beyond one walk's limit, clipped to a tiny buffer.
  auto cov = coverageOf([](Rastra2D& gc) { square(gc, -20000, 1, 20000, 3); }, 8, 4);
  // The vertical sides lie about 20000 pixels from the visible columns, so all cover seen here is
  // carried in from beyond the buffer. Rows 1 and 2 are full because the shape runs from y = 1 to
  // y = 3.
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(cov[0][x], 0);
    EXPECT_EQ(cov[1][x], 255);
    EXPECT_EQ(cov[2][x], 255);
    EXPECT_EQ(cov[3][x], 0);
  }
}

TEST(Rasterizer, ShapesBeyondTheBufferNeverWriteOutsideIt) {
  TestCanvas canvas(6, 5);
  Rastra2D gc;
  canvas.attach(gc);
  gc.SetLineWidth(3);
  // Both shapes overrun the 6 by 5 buffer on all four sides, with fractional coordinates and a
  // stroke widening them further. Only the guard bytes are checked, not the colours.
  gc.RoundedRectVariableRadii(-7.3, -4.1, 9.6, 8.2, 6, 6, 6, 6);
  square(gc, -100.5, -3, 100.5, 50);
  gc.DrawPath(rastra::rastra2d::DrawMode::FillStroke);
  EXPECT_TRUE(canvas.guardsIntact());
}

TEST(Rasterizer, NegativeStrideRunsRowsBottomUp) {
  std::vector<std::uint8_t> mem(4 * 4 * 4, 0);
  Rastra2D gc;
  // The pointer passed is the lowest address even though the stride is negative. Row 0 then starts
  // at byte 48, the last 16-byte row in memory, and later rows move down towards byte 0.
  gc.Attach(mem.data(), 4, 4, -16);
  square(gc, 0, 0, 4, 1);  // row 0 only
  gc.DrawPath(rastra::rastra2d::DrawMode::Fill);
  for (int memRow = 0; memRow < 4; ++memRow) {
    int expected = memRow == 3 ? 255 : 0;
    for (int x = 0; x < 4; ++x) EXPECT_EQ(mem[memRow * 16 + x * 4], expected) << memRow;
  }
}

TEST(Blender, BlendPixelCoverValues) {
  struct Case {
    std::array<std::uint8_t, 4> pixel;
    unsigned cover;
    std::array<std::uint8_t, 4> expected;
  };
  // Worked for red: over opaque black, 236 * 128 / 255 is 118.46, stored as 118. Over a
  // transparent pixel the same 118 is divided by the new alpha, 118 * 255 / 128 = 235, so one step
  // is lost to rounding against the source 236. Over white at cover 64, 255 - 19 * 64 / 255 gives
  // 250.
  const Case cases[] = {
      {{0, 0, 0, 255}, 128, {118, 117, 115, 255}},  // opaque: plain interpolation
      {{0, 0, 0, 0}, 128, {235, 233, 229, 128}},    // transparent: colour after demultiply
      {{0, 0, 0, 255}, 0, {0, 0, 0, 255}},          // no cover, no change
      {{255, 255, 255, 255}, 64, {250, 250, 249, 255}},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 4> p = c.pixel;
    PlainRgbaBlender::BlendPixelCover(p.data(), 236, 234, 230, 255, c.cover);
    EXPECT_EQ(p, c.expected) << "cover " << c.cover;
  }
  // 255 stands for one, so multiplying by it leaves the other factor unchanged. Lerp must hit both
  // ends exactly: weight 255 yields the second value and weight 0 the first.
  EXPECT_EQ(PlainRgbaBlender::Multiply(255, 128), 128u);
  EXPECT_EQ(PlainRgbaBlender::Lerp(200, 100, 255), 100u);
  EXPECT_EQ(PlainRgbaBlender::Lerp(100, 200, 0), 100u);
}

TEST(Blender, FullCoverOfAnOpaqueColourCopiesIt) {
  // One nearly transparent and one opaque pixel, to show that the result does not depend on what
  // was there before, alpha included.
  std::array<std::uint8_t, 8> px = {9, 9, 9, 10, 0, 0, 0, 255};
  rastra::pixfmt::RgbaPixels pixels({px.data(), 2, 1, 8});
  const std::uint8_t covers[2] = {255, 255};
  pixels.BlendSpan(0, 0, 2, Rgba8{236, 234, 230, 255}, covers);
  EXPECT_EQ(px, (std::array<std::uint8_t, 8>{236, 234, 230, 255, 236, 234, 230, 255}));
}

TEST(ClipRenderer, BoxesNarrowerThanTwoPixelsDrawNothing) {
  std::vector<std::uint8_t> px(10 * 10 * 4, 0);
  rastra::pixfmt::RgbaPixels pixels({px.data(), 10, 10, 40});
  rastra::renderer::ClipRenderer ren(&pixels);
  std::vector<std::uint8_t> covers(10, 255);
  const Rgba8 white{255, 255, 255, 255};

  // The bounds are inclusive, so 3 to 3 is a single column. The refused box must also take effect
  // as an empty one: spans on all ten rows leave the buffer at zero.
  EXPECT_FALSE(ren.ClipBox(3, 0, 3, 9));
  for (int y = 0; y < 10; ++y) ren.BlendSpan(0, y, 10, white, covers.data());
  EXPECT_EQ(std::count(px.begin(), px.end(), 255), 0);

  // The same for a box one row high.
  EXPECT_FALSE(ren.ClipBox(0, 4, 9, 4));
  for (int y = 0; y < 10; ++y) ren.BlendSpan(0, y, 10, white, covers.data());
  EXPECT_EQ(std::count(px.begin(), px.end(), 255), 0);

  // Two pixels wide (inclusive 3..4) is accepted and clips spans to it.
  EXPECT_TRUE(ren.ClipBox(4, 9, 3, 0));
  EXPECT_EQ(ren.X1(), 3);
  EXPECT_EQ(ren.X2(), 4);
  // The span runs from -2 to 9, and only its sixth and seventh pixels, at 3 and 4, fall in the
  // box.
  ren.BlendSpan(-2, 5, 12, white, covers.data());
  for (int x = 0; x < 10; ++x) EXPECT_EQ(px[(5 * 10 + x) * 4], (x == 3 || x == 4) ? 255 : 0) << x;
}

TEST(ClipRenderer, ContextClipBoxOfOnePixelDrawsNothing) {
  TestCanvas canvas(10, 10);
  Rastra2D gc;
  canvas.attach(gc);
  // Unlike the renderer's box, these are edges and not inclusive pixels: 3 to 4 holds one column,
  // which is too narrow, while 3 to 5 below holds columns 3 and 4.
  gc.ClipBox(3, 0, 4, 10);
  square(gc, 0, 0, 10, 10);
  gc.DrawPath(rastra::rastra2d::DrawMode::Fill);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(canvas.red(x, y), 0);
  gc.ClipBox(3, 2, 5, 10);
  square(gc, 0, 0, 10, 10);
  gc.DrawPath(rastra::rastra2d::DrawMode::Fill);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(canvas.red(x, y), (x == 3 || x == 4) && y >= 2 ? 255 : 0);
}

TEST(ClipRenderer, ContextClipBoxIsOrderedBeforeRoundingAndEmptyBoxesStayEmpty) {
  struct Case {
    double x1, y1, x2, y2;
    int fromX, toX, fromY, toY;  // inclusive pixels drawn; fromX > toX for none
  };
  // The lower edge rounds down and the upper one up: 2.5 to 6.25 becomes 2 to 7, which is pixels 2
  // to 6. Rounding before ordering would turn the reversed pair 6.25 and 2.5 into 6 and 3 and lose
  // the outer columns. The 1, 0 pairs make the inside test false for every pixel.
  const Case cases[] = {
      {3, 2, 6, 8, 3, 5, 2, 7},           {6, 8, 3, 2, 3, 5, 2, 7},            // reversed corners: the same pixels
      {6, 2, 3, 8, 3, 5, 2, 7},           {2.5, 1.5, 6.25, 7.75, 2, 6, 1, 7},  // partly covered pixels are inside
      {6.25, 7.75, 2.5, 1.5, 2, 6, 1, 7}, {5, 0, 4, 10, 1, 0, 1, 0},  // one column either way round: too narrow
      {5, 5, 5, 5, 1, 0, 1, 0},                                       // no area
      {5, 2, 5, 9, 1, 0, 1, 0},                                       // no width
      {2, 6, 9, 6, 1, 0, 1, 0},                                       // no height
  };
  for (const Case& c : cases) {
    TestCanvas canvas(10, 10);
    Rastra2D gc;
    canvas.attach(gc);
    gc.ClipBox(c.x1, c.y1, c.x2, c.y2);
    square(gc, 0, 0, 10, 10);
    gc.DrawPath(rastra::rastra2d::DrawMode::Fill);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        bool inside = x >= c.fromX && x <= c.toX && y >= c.fromY && y <= c.toY;
        ASSERT_EQ(canvas.red(x, y), inside ? 255 : 0)
            << "box " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " at " << x << "," << y;
      }
  }
}

TEST(Rasterizer, UpscaleRoundsHalfAwayFromZeroAndClamps) {
  using rastra::rasterizer::Upscale;
  // Upscale counts in 1/256 of a pixel, so 0.5 / 256 is exactly half a unit.
  EXPECT_EQ(Upscale(0.5 / 256), 1);
  EXPECT_EQ(Upscale(-0.5 / 256), -1);
  // Just below one half subpixel: adding 0.5 before truncating would round
  // that sum up to 1.
  EXPECT_EQ(Upscale(0.0019531249999999998), 0);
  EXPECT_EQ(Upscale(-0.0019531249999999998), 0);
  EXPECT_EQ(Upscale(1.5 / 256), 2);
  // Tells this rule from rounding half to even, which would give -2.
  EXPECT_EQ(Upscale(-2.5 / 256), -3);
  EXPECT_EQ(Upscale(1.25), 320);
  // The clamp is symmetric: the lower limit is one above the smallest 32-bit value, so a clamped
  // result can be negated without overflow.
  EXPECT_EQ(Upscale(1e300), 2147483647);
  EXPECT_EQ(Upscale(-1e300), -2147483647);
}
