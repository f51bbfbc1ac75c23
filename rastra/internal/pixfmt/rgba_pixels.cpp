/*
 * Paints one colour into straight-alpha RGBA bytes, either mixed with what is there or written
 * over it. Spans, runs and single pixels are clipped to the buffer before a pixel address is
 * formed; opaque, fully covered pixels are stored directly and the rest go through the integer
 * blender, which does no bounds checks itself.
 */
#include "pixfmt/rgba_pixels.h"

#include <algorithm>

namespace rastra::pixfmt {

void PlainRgbaBlender::BlendPixelCover(std::uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a,
                                       unsigned cover) {
  unsigned alpha = Multiply(a, cover);
  if (alpha == 0) return;
  unsigned da = p[3];
  unsigned pr = Multiply(p[0], da);
  unsigned pg = Multiply(p[1], da);
  unsigned pb = Multiply(p[2], da);
  unsigned nr = Lerp(pr, r, alpha);
  unsigned ng = Lerp(pg, g, alpha);
  unsigned nb = Lerp(pb, b, alpha);
  unsigned na = alpha + da - Multiply(da, alpha);
  if (na == 0) {
    nr = ng = nb = 0;
  } else if (na != 255) {
    // Dividing by the new alpha undoes the premultiplication. Colour 200 at alpha 128 over an
    // empty pixel interpolates to 100, and 100 * 255 / 128 stores 199.
    nr = std::min(255u, nr * 255 / na);
    ng = std::min(255u, ng * 255 / na);
    nb = std::min(255u, nb * 255 / na);
  }
  p[0] = static_cast<std::uint8_t>(nr);
  p[1] = static_cast<std::uint8_t>(ng);
  p[2] = static_cast<std::uint8_t>(nb);
  p[3] = static_cast<std::uint8_t>(na);
}

void RgbaPixels::BlendSpan(int x, int y, int len, Rgba8 c, const std::uint8_t* covers) {
  if (y < 0 || y >= buf_.height || len <= 0 || c.a == 0) return;
  if (x < 0) {
    len += x;
    // x is negative, so this moves the covers forward; it must run before x is zeroed. With x = -3
    // and len = 10, seven pixels remain, starting at covers[3].
    covers -= x;
    x = 0;
  }
  if (x + len > buf_.width) len = buf_.width - x;
  if (len <= 0) return;
  std::uint8_t* p = buf_.Pixel(x, y);
  for (int i = 0; i < len; ++i, p += 4) {
    unsigned cover = covers[i];
    if (cover == 0) continue;
    if (c.a == 255 && cover == 255) {
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    } else {
      PlainRgbaBlender::BlendPixelCover(p, c.r, c.g, c.b, c.a, cover);
    }
  }
}

void RgbaPixels::BlendRun(int x, int y, int len, Rgba8 c, unsigned cover) {
  if (y < 0 || y >= buf_.height || len <= 0 || c.a == 0 || cover == 0) return;
  if (x < 0) {
    len += x;
    x = 0;
  }
  if (x + len > buf_.width) len = buf_.width - x;
  if (len <= 0) return;
  std::uint8_t* p = buf_.Pixel(x, y);
  for (int i = 0; i < len; ++i, p += 4) {
    if (c.a == 255 && cover == 255) {
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    } else {
      PlainRgbaBlender::BlendPixelCover(p, c.r, c.g, c.b, c.a, cover);
    }
  }
}

void RgbaPixels::BlendPixel(int x, int y, Rgba8 c, unsigned cover) {
  // Capped before narrowing, since a cover of 256 would otherwise wrap to 0.
  std::uint8_t cv = static_cast<std::uint8_t>(std::min(cover, 255u));
  BlendSpan(x, y, 1, c, &cv);
}

void RgbaPixels::CopyPixel(int x, int y, Rgba8 c) {
  if (x < 0 || y < 0 || x >= buf_.width || y >= buf_.height) return;
  std::uint8_t* p = buf_.Pixel(x, y);
  // Alpha is overwritten too, so a transparent colour erases the pixel here, while the blend
  // methods ignore it.
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

}  // namespace rastra::pixfmt
