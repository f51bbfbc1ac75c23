// Clipping in front of the pixel format: nothing outside the clip box is
// ever touched.
#pragma once

#include "pixfmt/rgba_pixels.h"

namespace rastra::renderer {

class ClipRenderer {
 public:
  ClipRenderer() = default;
  // The clip box starts as the whole buffer.
  explicit ClipRenderer(pixfmt::RgbaPixels* pixels);

  // Inclusive pixel box, ordered and clipped to the buffer. A box that is not
  // at least two pixels wide and high afterwards becomes empty and false is
  // returned.
  bool ClipBox(int x1, int y1, int x2, int y2);
  // No pixel is inside the box from now on.
  void ClearClipBox();
  int X1() const { return x1_; }
  int Y1() const { return y1_; }
  int X2() const { return x2_; }
  int Y2() const { return y2_; }

  void BlendSpan(int x, int y, int len, pixfmt::Rgba8 c, const std::uint8_t* covers);
  // A horizontal run of one cover value.
  void BlendRun(int x, int y, int len, pixfmt::Rgba8 c, unsigned cover);
  void BlendPixel(int x, int y, pixfmt::Rgba8 c, unsigned cover);
  void CopyPixel(int x, int y, pixfmt::Rgba8 c);

 private:
  bool Inside(int x, int y) const { return x >= x1_ && y >= y1_ && x <= x2_ && y <= y2_; }

  pixfmt::RgbaPixels* pixels_ = nullptr;
  int x1_ = 1, y1_ = 1, x2_ = 0, y2_ = 0;
};

}  // namespace rastra::renderer
