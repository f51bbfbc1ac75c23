#include "native/pixfmt.h"

#include <cstring>
#include <vector>

namespace norvel::native::pixfmt {

namespace {

// Scales an 8-bit channel to the width of `mask` with rounding and shifts it
// into place. 64-bit arithmetic: a 32-bit mask times 255 overflows 32 bits.
std::uint32_t field(std::uint32_t mask, std::uint8_t c) {
  if (mask == 0) return 0;
  const std::uint64_t m = mask & (~mask + 1);  // lowest set bit
  const std::uint64_t max = mask / m;
  return static_cast<std::uint32_t>(m * ((max * c + 127) / 255));
}

// Source column (or row) for each destination column (or row).
void sourceIndex(std::vector<int>& out, int dst, int src) {
  out.resize(static_cast<std::size_t>(dst));
  for (int i = 0; i < dst; i++) {
    out[static_cast<std::size_t>(i)] = dst == src ? i : static_cast<int>(static_cast<std::int64_t>(i) * src / dst);
  }
}

}  // namespace

std::size_t RowStride(const Visual& v, int width) {
  const std::size_t pad = v.ScanlinePad != 0 ? v.ScanlinePad : 32;
  const std::size_t bits = static_cast<std::size_t>(width < 0 ? 0 : width) * v.BitsPerPixel;
  return pad * ((bits + pad - 1) / pad) / 8;
}

bool IsFastPath(const Visual& v) {
  return v.BitsPerPixel == 32 && !v.MSBFirst && v.Red == 0xFF0000 && v.Green == 0x00FF00 && v.Bl == 0x0000FF;
}

std::uint32_t PixelValue(const Visual& v, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::uint32_t px = field(v.Red, r) | field(v.Green, g) | field(v.Bl, b);
  if (v.Depth == 32) px |= ~(v.Red | v.Green | v.Bl);
  return px;
}

Error Convert(const Visual& v, const Image& src, std::uint8_t* dst, std::size_t dstLength, int dstWidth, int dstHeight,
              std::size_t dstStride, int y0, int y1) {
  const int bpp = v.BitsPerPixel;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return ErrUnsupportedFormat;
  const std::size_t bytesPerPixel = static_cast<std::size_t>(bpp / 8);
  if (dstWidth < 0 || dstHeight < 0 || y0 < 0 || y0 > y1 || y1 > dstHeight ||
      dstStride < static_cast<std::size_t>(dstWidth) * bytesPerPixel ||
      dstLength / (dstStride == 0 ? 1 : dstStride) < static_cast<std::size_t>(dstHeight) ||
      (dstHeight > 0 && dst == nullptr && dstStride != 0)) {
    return ErrDestinationTooSmall;
  }
  if (y0 == y1 || dstWidth == 0) return {};
  // Nearest-neighbour sampling reads anywhere in the source, so it must
  // really hold its rows; an empty source has nothing to sample at all.
  if (src.Width <= 0 || src.Height <= 0 || src.Pixels == nullptr ||
      src.Stride < static_cast<std::size_t>(src.Width) * 4 ||
      src.Length < src.Stride * static_cast<std::size_t>(src.Height - 1) + static_cast<std::size_t>(src.Width) * 4) {
    return ErrSourceTooSmall;
  }

  std::vector<int> cols;
  const bool sameWidth = src.Width == dstWidth;
  if (!sameWidth) sourceIndex(cols, dstWidth, src.Width);

  if (IsFastPath(v)) {
    const std::uint32_t alpha = v.Depth == 32 ? 0xFF000000u : 0;
    for (int y = y0; y < y1; y++) {
      const int sy =
          src.Height == dstHeight ? y : static_cast<int>(static_cast<std::int64_t>(y) * src.Height / dstHeight);
      const std::uint8_t* s = src.Pixels + static_cast<std::size_t>(sy) * src.Stride;
      std::uint8_t* d = dst + static_cast<std::size_t>(y) * dstStride;
      if (sameWidth) {
        // R G B A bytes become B G R X: read and write whole 32-bit words so
        // the compiler can turn the loop into vector shuffles.
        for (int x = 0; x < dstWidth; x++) {
          std::uint32_t p;
          std::memcpy(&p, s + 4 * static_cast<std::size_t>(x), 4);
          const std::uint32_t q = ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu) | alpha;
          std::memcpy(d + 4 * static_cast<std::size_t>(x), &q, 4);
        }
      } else {
        for (int x = 0; x < dstWidth; x++) {
          const std::uint8_t* sp = s + 4 * static_cast<std::size_t>(cols[static_cast<std::size_t>(x)]);
          std::uint8_t* dp = d + 4 * static_cast<std::size_t>(x);
          dp[0] = sp[2];
          dp[1] = sp[1];
          dp[2] = sp[0];
          dp[3] = static_cast<std::uint8_t>(alpha >> 24);
        }
      }
    }
    return {};
  }

  // Per-channel tables: three lookups and two ORs per pixel instead of
  // three divisions.
  std::uint32_t red[256], green[256], blue[256];
  const std::uint32_t extra = v.Depth == 32 ? ~(v.Red | v.Green | v.Bl) : 0;
  for (int c = 0; c < 256; c++) {
    red[c] = field(v.Red, static_cast<std::uint8_t>(c)) | extra;
    green[c] = field(v.Green, static_cast<std::uint8_t>(c));
    blue[c] = field(v.Bl, static_cast<std::uint8_t>(c));
  }
  for (int y = y0; y < y1; y++) {
    const int sy =
        src.Height == dstHeight ? y : static_cast<int>(static_cast<std::int64_t>(y) * src.Height / dstHeight);
    const std::uint8_t* s = src.Pixels + static_cast<std::size_t>(sy) * src.Stride;
    std::uint8_t* d = dst + static_cast<std::size_t>(y) * dstStride;
    for (int x = 0; x < dstWidth; x++) {
      const int sx = sameWidth ? x : cols[static_cast<std::size_t>(x)];
      const std::uint8_t* sp = s + 4 * static_cast<std::size_t>(sx);
      const std::uint32_t px = red[sp[0]] | green[sp[1]] | blue[sp[2]];
      std::uint8_t* dp = d + bytesPerPixel * static_cast<std::size_t>(x);
      for (std::size_t i = 0; i < bytesPerPixel; i++) {
        const std::size_t shift = 8 * (v.MSBFirst ? bytesPerPixel - 1 - i : i);
        dp[i] = static_cast<std::uint8_t>(px >> shift);
      }
    }
  }
  return {};
}

}  // namespace norvel::native::pixfmt
