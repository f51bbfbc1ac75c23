/*
 * Keeps a path and drawing settings, and turns them into pixels when the path is drawn. The
 * vertices, or a stroke outline generated from them, are transformed and fed to the rasterizer,
 * whose scanlines are painted through the clipping renderer. Setters mostly just store values, but
 * those affecting coverage also rebuild the gamma table. Attach binds the caller's buffer and
 * restores most settings; until it succeeds, drawing has no effect.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "rastra2d/state.h"

namespace rastra::rastra2d {

namespace {

pixfmt::Rgba8 ScaledColor(Color c, double masterAlpha) {
  // The master alpha as a byte scales the colour's own alpha.
  unsigned m = static_cast<unsigned>(static_cast<long long>(std::trunc(255 * masterAlpha)) % 256);
  // Only alpha is scaled, as the pixels hold straight alpha. Master alpha 0.5 becomes 127, and a
  // colour alpha of 200 becomes 200 * 127 / 255 = 99.
  return pixfmt::Rgba8{c.R, c.G, c.B, static_cast<std::uint8_t>(unsigned{c.A} * m / 255)};
}

int ClampToInt(double v) {
  // NaN would pass both comparisons below and reach a cast that is undefined for it.
  if (!(v == v)) return 0;
  if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

}  // namespace

// The table depends on masterAlpha, antiAliasGamma and antiAliasOff, so it must be rebuilt after a
// change to one of them.
void Rastra2D::State::UpdateGammaTable() {
  std::array<std::uint8_t, 256> table;
  for (int i = 0; i < 256; ++i) {
    double v;
    if (antiAliasOff) {
      // Every non-zero coverage gets the same value, which gives hard edges. Entry 0 stays 0 in
      // both modes, so untouched pixels are not painted.
      v = i == 0 ? 0 : 255 * masterAlpha;
    } else {
      double a = i / 255.0;
      if (a <= 0) {
        v = 0;
      } else if (a >= 1) {
        v = masterAlpha;
      } else {
        // With gamma 2 and master alpha 1, entry 64 becomes the root of 0.251 times 255, stored as
        // 127.
        v = std::pow(a, 1.0 / antiAliasGamma) * masterAlpha;
      }
      v *= 255;
    }
    v = std::clamp(v, 0.0, 255.0);
    table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
  }
  rasterizer.SetGamma(table);
}

void Rastra2D::State::UpdateScales() {
  double s = transform.Scale();
  stroker.Math().SetApproxScale(s);
}

void Rastra2D::State::FeedTransformed(const std::vector<PathVertex>& vertices) {
  for (const PathVertex& v : vertices) {
    double x = v.x, y = v.y;
    // End-of-polygon entries carry no position and pass through unchanged. The transform works on
    // local copies, so the stored path keeps its own coordinates.
    if (v.cmd == PathMoveTo || (v.cmd >= 2 && v.cmd <= 7)) transform.Transform(x, y);
    rasterizer.AddVertex(v.cmd, x, y);
  }
}

void Rastra2D::State::Render(Color c) {
  pixfmt::Rgba8 color = ScaledColor(c, masterAlpha);
  if (!built || color.a == 0) return;
  if (!rasterizer.StartSweep()) return;
  // The x range is read only after StartSweep, because closing the last contour may still add a
  // line.
  scanline.Reset(rasterizer.MinX(), rasterizer.MaxX());
  renderer::SolidSpanRenderer ren(&renBase);
  ren.SetColor(color);
  ren.Prepare();
  while (rasterizer.SweepRow(scanline)) ren.Render(scanline);
}

void Rastra2D::State::RenderFill(Color c) {
  rasterizer.Reset();
  rasterizer.SetFillingRule(evenOddFlag ? rasterizer::FillEvenOdd : rasterizer::FillNonZero);
  // Only straight segments exist, so the path goes to the rasterizer as is.
  FeedTransformed(path);
  Render(c);
}

void Rastra2D::State::RenderStroke() {
  rasterizer.Reset();
  // A stroke outline can overlap itself, and the even-odd rule would leave holes there, so the
  // caller's fill rule is not used.
  rasterizer.SetFillingRule(rasterizer::FillNonZero);
  StrokeMath& m = stroker.Math();
  m.SetWidth(lineWidth / 2);
  m.SetLineCap(lineCap);
  m.SetLineJoin(lineJoin);
  // The outline is built before the transform is applied, so the line width scales with the
  // drawing.
  stroker.Generate(path, strokeOutline);
  FeedTransformed(strokeOutline);
  Render(lineColor);
}

Rastra2D::Rastra2D() : s_(std::make_unique<State>()) { s_->UpdateGammaTable(); }
// State is complete in this file, which destroying it requires.
Rastra2D::~Rastra2D() = default;
Rastra2D::Rastra2D(Rastra2D&&) noexcept = default;
Rastra2D& Rastra2D::operator=(Rastra2D&&) noexcept = default;

Rastra2D NewRastra2D() { return Rastra2D(); }

// The path, the even-odd flag and the anti-aliasing switch survive a new attachment. The pixels
// are not copied, so the buffer must outlive the drawing done on it.
void Rastra2D::Attach(std::uint8_t* buffer, int width, int height, int stride) {
  State& s = *s_;
  s.buffer = pixfmt::PixelBuffer{buffer, width, height, stride};
  s.transform = Affine{};
  s.lineWidth = 1;
  s.stroker.Math().SetWidth(0.5);
  s.lineColor = Black;
  s.fillColor = White;
  s.lineCap = LineCap::Round;
  s.lineJoin = LineJoin::Round;
  s.masterAlpha = 1;
  s.antiAliasGamma = 1;
  s.built = buffer != nullptr && width > 0 && height > 0;
  if (s.built) {
    s.pixels = pixfmt::RgbaPixels(s.buffer);
    // The renderer keeps the address of pixels. That member lives in the heap-allocated State, so
    // moving the Rastra2D object leaves the pointer valid.
    s.renBase = renderer::ClipRenderer(&s.pixels);
  } else {
    s.pixels = pixfmt::RgbaPixels();
    s.renBase = renderer::ClipRenderer();
  }
  // This must follow the replacement of renBase, since it sets the clip box on that renderer.
  ClipBox(0, 0, width, height);
  s.UpdateGammaTable();
}

void Rastra2D::SetFillColor(Color c) noexcept { s_->fillColor = c; }
void Rastra2D::SetLineColor(Color c) noexcept { s_->lineColor = c; }
Color Rastra2D::FillColor() const noexcept { return s_->fillColor; }
Color Rastra2D::LineColor() const noexcept { return s_->lineColor; }

void Rastra2D::SetLineWidth(double w) noexcept {
  s_->lineWidth = w;
  s_->stroker.Math().SetWidth(w / 2);
}
double Rastra2D::LineWidth() const noexcept { return s_->lineWidth; }
void Rastra2D::SetLineCap(LineCap cap) noexcept { s_->lineCap = cap; }
void Rastra2D::SetLineJoin(LineJoin join) noexcept { s_->lineJoin = join; }
LineCap Rastra2D::GetLineCap() const noexcept { return s_->lineCap; }
LineJoin Rastra2D::GetLineJoin() const noexcept { return s_->lineJoin; }

void Rastra2D::SetMasterAlpha(double a) noexcept {
  // std::clamp would let NaN through, so it is dropped and the old value stays.
  if (!(a == a)) return;
  s_->masterAlpha = std::clamp(a, 0.0, 1.0);
  s_->UpdateGammaTable();
}
double Rastra2D::MasterAlpha() const noexcept { return s_->masterAlpha; }

void Rastra2D::SetAntiAliasGamma(double g) noexcept {
  // Rejects zero, negative values and NaN, as the table uses 1 / gamma.
  if (!(g > 0)) return;
  s_->antiAliasGamma = g;
  s_->UpdateGammaTable();
}

void Rastra2D::SetAntiAliasOff(bool off) noexcept {
  s_->antiAliasOff = off;
  s_->UpdateGammaTable();
}

void Rastra2D::SetEvenOdd(bool evenOdd) noexcept { s_->evenOddFlag = evenOdd; }
bool Rastra2D::EvenOdd() const noexcept { return s_->evenOddFlag; }

void Rastra2D::ClipBox(double x1, double y1, double x2, double y2) noexcept {
  State& s = *s_;
  // Stored before the corners are swapped, so GetClipBox returns them in the caller's order.
  s.clipBox = ClipRect{x1, y1, x2, y2};
  // Pixels whose square meets the box [x1, x2) × [y1, y2). The corners are
  // ordered first, since the low edge is rounded down and the high edge up;
  // a box without area must stay empty rather than be reordered later into
  // a two-pixel one.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (s.built) {
    int ix1 = ClampToInt(std::floor(x1)), iy1 = ClampToInt(std::floor(y1));
    // The high edge is exclusive: x from 1.5 to 4 gives pixels 1 to 3, and x from 2 to 2 gives 2
    // to 1, which counts as empty.
    int ix2 = ClampToInt(std::ceil(x2)) - 1, iy2 = ClampToInt(std::ceil(y2)) - 1;
    if (ix2 < ix1 || iy2 < iy1) {
      s.renBase.ClearClipBox();
    } else {
      s.renBase.ClipBox(ix1, iy1, ix2, iy2);
    }
  }
  s.rasterizer.ClipBox(x1, y1, x2, y2);
}

ClipRect Rastra2D::GetClipBox() const noexcept { return s_->clipBox; }

void Rastra2D::SetTransform(double sx, double shy, double shx, double sy, double tx, double ty) noexcept {
  // Replaces the old transform rather than combining with it. It is applied at draw time, so it
  // also affects vertices added earlier.
  s_->transform = Affine{sx, shy, shx, sy, tx, ty};
}
void Rastra2D::ResetTransform() noexcept { s_->transform = Affine{}; }

void Rastra2D::ResetPath() noexcept { s_->path.clear(); }
void Rastra2D::MoveTo(double x, double y) { s_->path.push_back({PathMoveTo, x, y}); }
void Rastra2D::LineTo(double x, double y) { s_->path.push_back({PathLineTo, x, y}); }
void Rastra2D::ClosePolygon() {
  auto& p = s_->path;
  // An empty or already ended path is left alone, so repeated calls add just one end entry.
  if (!p.empty() && !IsEndPoly(p.back().cmd)) p.push_back({PathEndPoly | PathFlagClose, 0, 0});
}
const std::vector<PathVertex>& Rastra2D::Path() const noexcept { return s_->path; }

void Rastra2D::RoundedRectVariableRadii(double x1, double y1, double x2, double y2, double rxBottom, double ryBottom,
                                        double rxTop, double ryTop) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  PointList pts;
  pts.reserve(32);
  AppendArc(x1 + rxBottom, y1 + ryBottom, rxBottom, ryBottom, Pi, Pi + Pi * 0.5, true, 1.0, pts);
  // The end angle 0 is below the start, so AppendArc adds a full turn and sweeps from 1.5 pi to 2
  // pi.
  AppendArc(x2 - rxBottom, y1 + ryBottom, rxBottom, ryBottom, Pi + Pi * 0.5, 0.0, true, 1.0, pts);
  AppendArc(x2 - rxTop, y2 - ryTop, rxTop, ryTop, 0.0, Pi * 0.5, true, 1.0, pts);
  AppendArc(x1 + rxTop, y2 - ryTop, rxTop, ryTop, Pi * 0.5, Pi, true, 1.0, pts);

  auto& path = s_->path;
  // The current path is replaced, and the rectangle remains as the path after drawing.
  path.clear();
  for (std::size_t i = 0; i < pts.size(); ++i) {
    path.push_back({i == 0 ? unsigned{PathMoveTo} : unsigned{PathLineTo}, pts[i].x, pts[i].y});
  }
  path.push_back({PathEndPoly | PathFlagClose | PathFlagCCW, 0, 0});
  DrawPath(DrawMode::FillStroke);
}

void Rastra2D::DrawPath(DrawMode mode) { DrawPath(static_cast<int>(mode)); }

void Rastra2D::DrawPath(int mode) {
  State& s = *s_;
  // SetTransform does not update the stroker's scale, so it is refreshed before each draw.
  s.UpdateScales();
  switch (mode) {
    case 0:
      s.RenderFill(s.fillColor);
      break;
    case 1:
      s.RenderStroke();
      break;
    case 2:
      s.RenderFill(s.fillColor);
      // The stroke comes second so that the line lies over the edge of the fill.
      s.RenderStroke();
      break;
    case 3:
      s.RenderFill(s.lineColor);
      break;
    default:
      break;
  }
}

}  // namespace rastra::rastra2d
