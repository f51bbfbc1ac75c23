// The drawing state behind rastra2d::Rastra2D.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "pixfmt/rgba_pixels.h"
#include "rasterizer/scanline_rasterizer.h"
#include "rastra/rastra2d.h"
#include "rastra2d/stroke.h"
#include "renderer/clip_renderer.h"
#include "renderer/solid_span_renderer.h"
#include "scanline/coverage_scanline.h"

namespace rastra::rastra2d {

struct Affine {
  double sx = 1, shy = 0, shx = 0, sy = 1, tx = 0, ty = 0;
  void Transform(double& x, double& y) const {
    // The old x is kept because the y formula still needs it after x is overwritten.
    double t = x;
    x = t * sx + y * shx + tx;
    y = t * shy + y * sy + ty;
  }
  // Length of the transformed (1, 1) over √2: 1 for the identity.
  double Scale() const {
    // A uniform scaling by 2 maps (1, 1) to (2, 2), of length 2√2, and yields 2. A pure rotation
    // yields 1, and the translation plays no part.
    double x = sx + shx, y = shy + sy;
    return std::sqrt(x * x + y * y) / std::sqrt(2.0);
  }
};

// Settings, path and rendering stages share this one object. Since renBase points at pixels, a
// State must stay where it was created.
struct Rastra2D::State {
  pixfmt::PixelBuffer buffer;
  // True only while a non-null buffer with positive size is attached; Render paints nothing
  // otherwise.
  bool built = false;
  pixfmt::RgbaPixels pixels;
  renderer::ClipRenderer renBase;

  Affine transform;
  double lineWidth = 1;
  LineCap lineCap = LineCap::Round;
  LineJoin lineJoin = LineJoin::Round;
  Color fillColor = White;
  Color lineColor = Black;
  double masterAlpha = 1;
  double antiAliasGamma = 1;
  bool antiAliasOff = false;
  bool evenOddFlag = false;
  // The box as the caller gave it; the pixel box derived from it is held by renBase.
  ClipRect clipBox;

  std::vector<PathVertex> path;
  std::vector<PathVertex> strokeOutline;
  StrokeGenerator stroker;
  rasterizer::ScanlineRasterizer rasterizer;
  scanline::CoverageScanline scanline;

  void UpdateGammaTable();
  void UpdateScales();
  void RenderFill(Color c);
  void RenderStroke();
  void Render(Color c);
  void FeedTransformed(const std::vector<PathVertex>& vertices);
};

}  // namespace rastra::rastra2d
