// Renders a coverage scanline in one solid colour through the clipper.
#pragma once

#include "renderer/clip_renderer.h"
#include "scanline/coverage_scanline.h"

namespace rastra::renderer {

// Passes the spans of a row to ren_ in the colour last set. The pointer is kept but not owned, so
// the clipper must outlive this object.
class SolidSpanRenderer {
 public:
  explicit SolidSpanRenderer(ClipRenderer* ren) : ren_(ren) {}
  void SetColor(pixfmt::Rgba8 c) { color_ = c; }
  void Prepare() {}
  void Render(const scanline::CoverageScanline& sl) {
    int y = sl.Y();
    for (const auto& span : sl) {
      if (span.len > 0) {
        ren_->BlendSpan(span.x, y, span.len, color_, span.covers);
      } else {
        // A negative length stands for a run, so only the first cover byte is read.
        ren_->BlendRun(span.x, y, -span.len, color_, *span.covers);
      }
    }
  }

 private:
  ClipRenderer* ren_;
  pixfmt::Rgba8 color_;
};

}  // namespace rastra::renderer
