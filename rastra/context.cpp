/*
 * Builds a drawing context over its own zeroed pixels, and records each attached buffer's geometry
 * beside it.
 */
#include "rastra/rastra.h"

namespace rastra {

void Rastra2D::Attach(std::uint8_t* buffer, int width, int height, int stride) {
  impl.Attach(buffer, width, height, stride);
  attachedBuffer = buffer;
  attachedWidth = width;
  attachedHeight = height;
  attachedStride = stride;
}

Context NewContext(int width, int height) {
  Context ctx;
  ctx.rastra2d.impl = rastra2d::NewRastra2D();
  ctx.width = width;
  ctx.height = height;
  // Negative sizes would wrap to huge values in the size_t casts.
  if (width > 0 && height > 0) {
    ctx.buffer.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  }
  // Moving the vector keeps its storage, so pix outlives the return.
  std::uint8_t* pix = ctx.buffer.empty() ? nullptr : ctx.buffer.data();
  ctx.rastra2d.Attach(pix, width, height, width * 4);
  ctx.image = Image{pix, width, height, width * 4};
  ctx.lineWidth = 1;
  ctx.rastra2d.impl.SetLineWidth(1);  // half-width 0.5 for the stroker
  // Must follow Attach, which resets the fill to white.
  ctx.rastra2d.impl.SetFillColor(Black);
  ctx.rastra2d.impl.SetLineColor(Black);
  return ctx;
}

}  // namespace rastra
