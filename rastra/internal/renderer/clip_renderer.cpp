/*
 * Trims pixels, spans and runs to an inclusive clip box before handing them to the pixel buffer.
 * The constructor, ClipBox and ClearClipBox set the box that the drawing methods test against, and
 * without a buffer those methods draw nothing.
 */
#include "renderer/clip_renderer.h"

#include <utility>

namespace rastra::renderer {

ClipRenderer::ClipRenderer(pixfmt::RgbaPixels* pixels) : pixels_(pixels) {
  x1_ = 0;
  y1_ = 0;
  x2_ = pixels->Width() - 1;
  y2_ = pixels->Height() - 1;
}

bool ClipRenderer::ClipBox(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (pixels_) {
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 > pixels_->Width() - 1) x2 = pixels_->Width() - 1;
    if (y2 > pixels_->Height() - 1) y2 = pixels_->Height() - 1;
  }
  if (pixels_ && x1 < x2 && y1 < y2) {
    x1_ = x1;
    y1_ = y1;
    x2_ = x2;
    y2_ = y2;
    return true;
  }
  ClearClipBox();
  return false;
}

void ClipRenderer::ClearClipBox() {
  // With the start beyond the end, no coordinate can pass the tests in the drawing methods.
  x1_ = 1;
  y1_ = 1;
  x2_ = 0;
  y2_ = 0;
}

void ClipRenderer::BlendSpan(int x, int y, int len, pixfmt::Rgba8 c, const std::uint8_t* covers) {
  if (!pixels_ || y < y1_ || y > y2_ || len <= 0) return;
  if (x < x1_) {
    int skip = x1_ - x;
    len -= skip;
    if (len <= 0) return;
    // The covers must advance with x: a span at 2 of length 10 against x1_ = 5 becomes 7 pixels
    // starting at the fourth cover.
    covers += skip;
    x = x1_;
  }
  if (x > x2_) return;
  if (x + len - 1 > x2_) len = x2_ - x + 1;
  pixels_->BlendSpan(x, y, len, c, covers);
}

void ClipRenderer::BlendRun(int x, int y, int len, pixfmt::Rgba8 c, unsigned cover) {
  if (!pixels_ || y < y1_ || y > y2_ || len <= 0) return;
  if (x < x1_) {
    len -= x1_ - x;
    if (len <= 0) return;
    x = x1_;
  }
  if (x > x2_) return;
  if (x + len - 1 > x2_) len = x2_ - x + 1;
  pixels_->BlendRun(x, y, len, c, cover);
}

void ClipRenderer::BlendPixel(int x, int y, pixfmt::Rgba8 c, unsigned cover) {
  if (pixels_ && Inside(x, y)) pixels_->BlendPixel(x, y, c, cover);
}

void ClipRenderer::CopyPixel(int x, int y, pixfmt::Rgba8 c) {
  if (pixels_ && Inside(x, y)) pixels_->CopyPixel(x, y, c);
}

}  // namespace rastra::renderer
