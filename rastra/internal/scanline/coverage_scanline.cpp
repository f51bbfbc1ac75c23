/*
 * Collects one row of coverage and joins neighbouring pixels into spans that point into covers_.
 * Reset must size the arrays first, ResetSpans then starts a new row, and cells are expected from
 * left to right because merging looks only at the last x.
 */
#include "scanline/coverage_scanline.h"

#include <cstring>

namespace rastra::scanline {

void CoverageScanline::Reset(int minX, int maxX) {
  // The subtraction is done in 64 bits so a wide range cannot overflow. Pixels 10..19 need 12
  // entries; a reversed range needs none, and later cells are ignored.
  std::size_t need = maxX >= minX ? static_cast<std::size_t>(static_cast<std::int64_t>(maxX) - minX) + 3 : 0;
  if (covers_.size() < need) covers_.resize(need);
  // Every pixel can start its own span at worst.
  if (spans_.size() < need) spans_.resize(need);
  coversLen_ = need;
  minX_ = minX;
  ResetSpans();
}

void CoverageScanline::ResetSpans() {
  lastX_ = 0x7FFFFFF0;
  numSpans_ = 0;
}

void CoverageScanline::AddCell(int x, unsigned cover) {
  std::int64_t i = static_cast<std::int64_t>(x) - minX_;
  if (i < 0 || i >= static_cast<std::int64_t>(coversLen_)) return;
  covers_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(cover);
  if (numSpans_ > 0 && x == lastX_ + 1) {
    spans_[numSpans_ - 1].len++;
  } else {
    spans_[numSpans_++] = Span{x, 1, &covers_[static_cast<std::size_t>(i)]};
  }
  lastX_ = x;
}

void CoverageScanline::AddSpan(int x, int len, unsigned cover) {
  std::int64_t i = static_cast<std::int64_t>(x) - minX_;
  if (len <= 0 || i < 0 || i + len > static_cast<std::int64_t>(coversLen_)) return;
  std::memset(&covers_[static_cast<std::size_t>(i)], static_cast<int>(cover), static_cast<std::size_t>(len));
  if (numSpans_ > 0 && x == lastX_ + 1) {
    spans_[numSpans_ - 1].len += len;
  } else {
    spans_[numSpans_++] = Span{x, len, &covers_[static_cast<std::size_t>(i)]};
  }
  lastX_ = x + len - 1;
}

}  // namespace rastra::scanline
