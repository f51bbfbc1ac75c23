// rastra: anti-aliased vector drawing into 8-bit RGBA pixel buffers.
//
// This header is the library level: a `Context` over a buffer of its own and
// the `rastra::Rastra2D` wrapper, which holds the drawing context
// `rastra2d::Rastra2D` (rastra/rastra2d.h) as `impl` and remembers the buffer
// and geometry it was last attached to.
//
// Typical use:
//     rastra::Context ctx = rastra::NewContext(w, h);   // owns a zeroed buffer
//     ctx.rastra2d.Attach(myPixels, w, h, w * 4);       // or draw into yours
//     auto& gc = ctx.rastra2d.impl;
//     gc.SetFillColor({0, 0, 0, 0});
//     gc.SetLineColor({236, 234, 230, 255});
//     gc.SetLineWidth(2);
//     gc.RoundedRectVariableRadii(9, 9, 405, 113, 6, 6, 6, 6);
#pragma once

#include <cstdint>
#include <vector>

#include "rastra/rastra2d.h"

namespace rastra {

using Color = rastra2d::Color;
// The library level's own black, equal to rastra2d::Black.
inline constexpr Color Black{0, 0, 0, 255};

// A view of an RGBA buffer.
struct Image {
  std::uint8_t* Pix = nullptr;
  int Width = 0, Height = 0, Stride = 0;
};

// The drawing context together with the buffer and geometry it was last
// attached to.
class Rastra2D {
 public:
  rastra2d::Rastra2D impl;
  std::uint8_t* attachedBuffer = nullptr;
  int attachedWidth = 0, attachedHeight = 0, attachedStride = 0;

  // Attaches the drawing context and records the geometry.
  void Attach(std::uint8_t* buffer, int width, int height, int stride);
};

struct Context {
  Rastra2D rastra2d;
  Image image;
  int width = 0, height = 0;
  double lineWidth = 1;
  // The zeroed buffer the context starts with; `image` views it.
  std::vector<std::uint8_t> buffer;
};

// A drawing context over a fresh zeroed width × height buffer with line
// width 1 and black fill and line colours.
Context NewContext(int width, int height);

}  // namespace rastra
