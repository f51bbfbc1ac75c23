// Conversion of RGBA frames into the pixel format of an X visual.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/error/error.h"
#include "native/native.h"

namespace norvel::native::pixfmt {

inline constexpr ErrorValue ErrUnsupportedFormat{"pixfmt: unsupported pixel format"};
inline constexpr ErrorValue ErrDestinationTooSmall{"pixfmt: destination too small"};
inline constexpr ErrorValue ErrSourceTooSmall{"pixfmt: source image too small"};

// Pixel format of a TrueColor visual as the server stores it in images.
struct Visual {
  std::uint8_t Depth = 0;
  std::uint8_t BitsPerPixel = 0;
  std::uint8_t ScanlinePad = 0;  // bits
  bool MSBFirst = false;         // image byte order
  std::uint32_t Red = 0, Green = 0, Bl = 0;
};

// Bytes per image row of `width` pixels, padded to the scanline pad (32
// bits when the pad is unknown).
std::size_t RowStride(const Visual& v, int width);

// Whether frames for `v` take the byte-shuffling path: 32 bits per pixel,
// least significant byte first, red/green/blue at 0xFF0000/0x00FF00/0x0000FF.
bool IsFastPath(const Visual& v);

// The pixel value of one 8-bit colour in `v` (alpha bits set at depth 32).
std::uint32_t PixelValue(const Visual& v, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Converts destination rows [y0, y1) of a dstWidth x dstHeight picture into
// `dst` (dstStride bytes per row, at least dstHeight rows). The source is
// scaled to the destination by nearest neighbour; its alpha is ignored.
Error Convert(const Visual& v, const Image& src, std::uint8_t* dst, std::size_t dstLength, int dstWidth, int dstHeight,
              std::size_t dstStride, int y0, int y1);

}  // namespace norvel::native::pixfmt
