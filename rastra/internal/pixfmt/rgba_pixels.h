// RGBA pixel format with straight alpha, and the plain blender.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace rastra::pixfmt {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A caller's byte array seen as rows of RGBA pixels. `data` is the lowest
// address; with a negative stride rows run bottom-up and row 0 is the last
// row in memory.
struct PixelBuffer {
  std::uint8_t* data = nullptr;
  int width = 0, height = 0, stride = 0;

  std::uint8_t* Row(int y) const {
    std::uint8_t* start =
        stride >= 0 ? data : data + static_cast<std::ptrdiff_t>(height - 1) * -static_cast<std::ptrdiff_t>(stride);
    return start + static_cast<std::ptrdiff_t>(y) * stride;
  }
  std::uint8_t* Pixel(int x, int y) const { return Row(y) + static_cast<std::ptrdiff_t>(x) * 4; }
};

// Blending of one colour into straight-alpha pixels: the pixel is
// premultiplied, interpolated toward the colour and demultiplied again, all in
// integers so that results are identical everywhere.
struct PlainRgbaBlender {
  // x * y / 255, rounded.
  static constexpr unsigned Multiply(unsigned x, unsigned y) {
    unsigned t = x * y + 128;
    return ((t >> 8) + t) >> 8;
  }
  // p + (q - p) * alpha / 255, rounded.
  static constexpr unsigned Lerp(unsigned p, unsigned q, unsigned alpha) {
    std::int32_t t = (static_cast<std::int32_t>(q) - static_cast<std::int32_t>(p)) * static_cast<std::int32_t>(alpha) +
                     128 - (p > q ? 1 : 0);
    return static_cast<unsigned>(static_cast<std::int32_t>(p) + (((t >> 8) + t) >> 8));
  }
  static void BlendPixelCover(std::uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover);
};

class RgbaPixels {
 public:
  RgbaPixels() = default;
  explicit RgbaPixels(PixelBuffer buffer) : buf_(buffer) {}

  int Width() const { return buf_.width; }
  int Height() const { return buf_.height; }
  const PixelBuffer& Buffer() const { return buf_; }

  // Blends `len` pixels from (x, y) with one cover value per pixel; clips to
  // the buffer.
  void BlendSpan(int x, int y, int len, Rgba8 c, const std::uint8_t* covers);
  // Blends `len` pixels from (x, y) with one cover for all; clips to the
  // buffer.
  void BlendRun(int x, int y, int len, Rgba8 c, unsigned cover);
  void BlendPixel(int x, int y, Rgba8 c, unsigned cover);
  void CopyPixel(int x, int y, Rgba8 c);

 private:
  PixelBuffer buf_;
};

}  // namespace rastra::pixfmt
