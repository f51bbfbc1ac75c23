// The drawing context: rounded-rectangle paths, strokes and state resets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "images/golden_image.h"
#include "rastra/test_canvas.h"

using namespace rastra::rastra2d;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TEST(RoundedRect, RadiusSixGivesFivePointsPerCornerInCounterClockwiseOrder) {
  Rastra2D gc;
  gc.RoundedRectVariableRadii(10, 20, 100, 80, 6, 6, 6, 6);
  const auto& path = gc.Path();
  ASSERT_EQ(path.size(), 21u);
  EXPECT_EQ(path[0].cmd, unsigned{PathMoveTo});
  for (std::size_t i = 1; i < 20; ++i) EXPECT_EQ(path[i].cmd, unsigned{PathLineTo}) << i;
  EXPECT_EQ(path[20].cmd, 88u);  // closed, counter-clockwise

  // Corner by corner: centre, and the arc's start and end points.
  struct Corner {
    double cx, cy, startX, startY, endX, endY;
  };
  const Corner corners[4] = {
      {16, 26, 10, 26, 16, 20},   // y1 edge, left: from π to 3π/2
      {94, 26, 94, 20, 100, 26},  // y1 edge, right: 3π/2 to 2π
      {94, 74, 100, 74, 94, 80},  // y2 edge, right: 0 to π/2
      {16, 74, 16, 80, 10, 74},   // y2 edge, left: π/2 to π
  };
  for (int c = 0; c < 4; ++c) {
    const auto& k = corners[c];
    const PathVertex& first = path[c * 5];
    const PathVertex& last = path[c * 5 + 4];
    EXPECT_NEAR(first.x, k.startX, 1e-9) << c;
    EXPECT_NEAR(first.y, k.startY, 1e-9) << c;
    EXPECT_NEAR(last.x, k.endX, 1e-9) << c;
    EXPECT_NEAR(last.y, k.endY, 1e-9) << c;
    double prevAngle = -1e9;
    for (int i = 0; i < 5; ++i) {
      const PathVertex& v = path[c * 5 + i];
      EXPECT_NEAR(std::hypot(v.x - k.cx, v.y - k.cy), 6, 1e-9);
      double a = std::atan2(v.y - k.cy, v.x - k.cx);
      if (c == 0 && a > 0) a -= 2 * kPi;  // the first corner starts at π
      if (i > 0) {
        double step = a - prevAngle;
        if (step < 0) step += 2 * kPi;
        EXPECT_GT(step, 0.2);
        EXPECT_LT(step, 0.41);
      }
      prevAngle = a;
    }
  }
}

TEST(RoundedRect, CornerOrderOfTheArgumentsDoesNotMatter) {
  TestCanvas a(24, 24), b(24, 24);
  Rastra2D ga, gb;
  a.attach(ga);
  b.attach(gb);
  ga.SetLineColor({200, 10, 10, 255});
  gb.SetLineColor({200, 10, 10, 255});
  ga.RoundedRectVariableRadii(10, 20, 5, 2, 3, 3, 3, 3);
  gb.RoundedRectVariableRadii(5, 2, 10, 20, 3, 3, 3, 3);
  EXPECT_EQ(ga.Path(), gb.Path());
  EXPECT_EQ(a.bytes, b.bytes);
}

TEST(RoundedRect, TransparentFillLeavesTheInsideUntouched) {
  TestCanvas canvas(40, 40, {10, 20, 30, 40});
  Rastra2D gc;
  canvas.attach(gc);
  gc.SetFillColor({255, 255, 255, 0});
  gc.SetLineColor({236, 234, 230, 255});
  gc.SetLineWidth(2);
  gc.RoundedRectVariableRadii(4, 4, 36, 36, 6, 6, 6, 6);
  // Everything inside the ring, corners included: the ring's inner edge lies
  // about 5 from the corner centres at 10 and 30 (a little less between the
  // arc's chords).
  for (int y = 6; y < 34; ++y)
    for (int x = 6; x < 34; ++x) {
      double cx = x < 10 ? 10 : (x >= 30 ? 30 : x + 0.5), cy = y < 10 ? 10 : (y >= 30 ? 30 : y + 0.5);
      double fx = x < 10 ? x : x + 1.0, fy = y < 10 ? y : y + 1.0;  // the pixel's far corner
      if (std::hypot(fx - cx, fy - cy) > 4.8) continue;
      const std::uint8_t* p = canvas.at(x, y);
      ASSERT_TRUE(p[0] == 10 && p[1] == 20 && p[2] == 30 && p[3] == 40) << x << "," << y;
    }
  EXPECT_EQ(canvas.red(20, 3), 236);  // the outline itself is drawn
}

TEST(Stroke, RingIsCentredOnThePathWithTheLineWidth) {
  struct Case {
    double width;
    int rows[4];  // red at rows 2..5 in the middle of the top edge (path at y = 4)
  };
  const Case cases[] = {
      {2.0, {0, 255, 255, 0}},  // 3..5
      {1.5, {0, 192, 192, 0}},  // 3.25..4.75
      {1.0, {0, 128, 128, 0}},  // 3.5..4.5
  };
  for (const Case& c : cases) {
    TestCanvas canvas(40, 40);
    Rastra2D gc;
    canvas.attach(gc);
    gc.SetFillColor({0, 0, 0, 0});
    gc.SetLineColor({255, 255, 255, 255});
    gc.SetLineWidth(c.width);
    gc.RoundedRectVariableRadii(4, 4, 36, 36, 6, 6, 6, 6);
    for (int r = 0; r < 4; ++r) {
      EXPECT_EQ(canvas.red(20, 2 + r), c.rows[r]) << "width " << c.width << " row " << 2 + r;
      // The left side is the closing segment of the path; same profile.
      EXPECT_EQ(canvas.red(2 + r, 20), c.rows[r]) << "width " << c.width << " column " << 2 + r;
    }
    EXPECT_EQ(canvas.red(20, 20), 0);
    EXPECT_TRUE(canvas.guardsIntact());
  }
}

TEST(Stroke, RoundCornersStayInsideTheOuterRadius) {
  TestCanvas canvas(40, 40);
  Rastra2D gc;
  canvas.attach(gc);
  gc.SetFillColor({0, 0, 0, 0});
  gc.SetLineColor({255, 255, 255, 255});
  gc.SetLineWidth(2);
  gc.RoundedRectVariableRadii(4, 4, 36, 36, 6, 6, 6, 6);
  // The corner pixel of the bounding box lies outside the rounded ring...
  EXPECT_EQ(canvas.red(3, 3), 0);
  // ...and the ring passes through the 45° point of the corner arc.
  double d = 10 - 6 / std::sqrt(2.0);
  EXPECT_GT(canvas.red(static_cast<int>(d), static_cast<int>(d)), 100);
}

TEST(Stroke, OpenPathGetsCaps) {
  TestCanvas canvas(20, 10);
  Rastra2D gc;
  canvas.attach(gc);
  gc.SetLineColor({255, 255, 255, 255});
  gc.SetLineWidth(2);
  gc.SetLineCap(LineCap::Butt);
  gc.MoveTo(5, 5);
  gc.LineTo(15, 5);
  gc.DrawPath(DrawMode::Stroke);
  EXPECT_EQ(canvas.red(4, 4), 0);
  EXPECT_EQ(canvas.red(5, 4), 255);
  EXPECT_EQ(canvas.red(14, 5), 255);
  EXPECT_EQ(canvas.red(15, 5), 0);
  EXPECT_EQ(canvas.red(10, 3), 0);

  TestCanvas round(20, 10);
  round.attach(gc);
  gc.SetLineColor({255, 255, 255, 255});
  gc.SetLineWidth(2);  // Attach reset the cap to round
  gc.MoveTo(5, 5);
  gc.LineTo(15, 5);
  gc.DrawPath(DrawMode::Stroke);
  EXPECT_GT(round.red(4, 4), 0);
  EXPECT_GT(round.red(15, 5), 0);
}

TEST(Context, AttachResetsColoursAndWidth) {
  TestCanvas canvas(8, 8);
  Rastra2D gc;
  gc.SetLineColor({1, 2, 3, 4});
  gc.SetFillColor({5, 6, 7, 8});
  gc.SetLineWidth(7);
  gc.SetMasterAlpha(0.5);
  canvas.attach(gc);
  EXPECT_EQ(gc.LineColor(), Black);
  EXPECT_EQ(gc.FillColor(), White);
  EXPECT_EQ(gc.LineWidth(), 1.0);
  EXPECT_EQ(gc.MasterAlpha(), 1.0);
  EXPECT_EQ(gc.GetLineCap(), LineCap::Round);
  EXPECT_EQ(gc.GetLineJoin(), LineJoin::Round);
  ClipRect box = gc.GetClipBox();
  EXPECT_EQ(box.x2, 8);
  EXPECT_EQ(box.y2, 8);
}

TEST(Context, NewContextOwnsAZeroedBufferAndDrawsIntoIt) {
  rastra::Context ctx = rastra::NewContext(12, 7);
  ASSERT_EQ(ctx.buffer.size(), 12u * 7 * 4);
  EXPECT_EQ(std::count(ctx.buffer.begin(), ctx.buffer.end(), 0), 12 * 7 * 4);
  EXPECT_EQ(ctx.image.Pix, ctx.buffer.data());
  EXPECT_EQ(ctx.image.Stride, 48);
  EXPECT_EQ(ctx.rastra2d.attachedBuffer, ctx.buffer.data());
  EXPECT_EQ(ctx.lineWidth, 1.0);
  EXPECT_EQ(ctx.rastra2d.impl.FillColor(), rastra::Black);
  EXPECT_EQ(ctx.rastra2d.impl.LineColor(), rastra::Black);

  auto& gc = ctx.rastra2d.impl;
  gc.SetFillColor({255, 0, 0, 255});
  gc.MoveTo(0, 0);
  gc.LineTo(12, 0);
  gc.LineTo(12, 7);
  gc.LineTo(0, 7);
  gc.ClosePolygon();
  gc.DrawPath(DrawMode::Fill);
  EXPECT_EQ(ctx.buffer[0], 255);
  EXPECT_EQ(ctx.buffer[3], 255);
}

TEST(Context, DetachedOrEmptyBuffersDrawNothing) {
  Rastra2D gc;  // never attached
  gc.RoundedRectVariableRadii(0, 0, 10, 10, 2, 2, 2, 2);
  std::vector<std::uint8_t> px(16, 7);
  gc.Attach(px.data(), 0, 2, 8);
  gc.RoundedRectVariableRadii(0, 0, 10, 10, 2, 2, 2, 2);
  EXPECT_EQ(std::count(px.begin(), px.end(), 7), 16);
}

TEST(Context, MasterAlphaScalesTheColour) {
  TestCanvas canvas(4, 4);
  Rastra2D gc;
  canvas.attach(gc);
  gc.SetMasterAlpha(0.0);
  gc.SetFillColor({255, 255, 255, 255});
  gc.MoveTo(0, 0);
  gc.LineTo(4, 0);
  gc.LineTo(4, 4);
  gc.ClosePolygon();
  gc.DrawPath(DrawMode::Fill);
  EXPECT_EQ(canvas.red(3, 1), 0);
  gc.SetMasterAlpha(1.0);
  gc.DrawPath(DrawMode::Fill);
  EXPECT_EQ(canvas.red(3, 1), 255);
  gc.DrawPath(7);  // unknown modes draw nothing
}

// The editor's two panel outlines, drawn exactly as the editor draws them but in white over
// opaque black so that red is the coverage. Any change in the arc points, the offsets, the joins or
// the coverage arithmetic moves these pixels.
TEST(Stroke, EditorPanelOutlinesMatchTheirReferencePictures) {
  struct Case {
    int width;
    double left, right, inset;
  };
  static const Case cases[] = {{414, 9, 405, 1}, {325, 8.75, 317.25, 0.75}};
  for (const Case& c : cases) {
    TestCanvas canvas(c.width, 267);
    rastra::Context ctx = rastra::NewContext(c.width, 267);
    ctx.rastra2d.Attach(canvas.pixels(), c.width, 267, c.width * 4);
    auto& gc = ctx.rastra2d.impl;
    gc.SetFillColor({0, 0, 0, 0});
    gc.SetLineColor({255, 255, 255, 255});
    gc.SetLineWidth(2 * c.inset);
    gc.RoundedRectVariableRadii(c.left, 8 + c.inset, c.right, 114 - c.inset, 6, 6, 6, 6);
    gc.RoundedRectVariableRadii(c.left, 151 + c.inset, c.right, 258 - c.inset, 6, 6, 6, 6);
    ASSERT_TRUE(canvas.guardsIntact());
    EXPECT_TRUE(goldenimage::Matches("rastra/panel-outlines-" + std::to_string(c.width) + ".png",
                                     {canvas.pixels(), std::size_t(c.width) * 267 * 4}, c.width, 267));
  }
}
