// One row of coverage: a byte per pixel and the spans that use them.
#pragma once

#include <cstdint>
#include <vector>

namespace rastra::scanline {

class CoverageScanline {
 public:
  struct Span {
    int x = 0;
    int len = 0;  // a negative length would mean one cover for -len pixels
    const std::uint8_t* covers = nullptr;
  };

  // Sizes the cover array for pixels minX..maxX (kept between rows and paths).
  void Reset(int minX, int maxX);
  void ResetSpans();
  void AddCell(int x, unsigned cover);
  void AddSpan(int x, int len, unsigned cover);
  void Finalize(int y) { y_ = y; }

  int Y() const { return y_; }
  std::size_t NumSpans() const { return numSpans_; }
  const Span* begin() const { return spans_.data(); }
  const Span* end() const { return spans_.data() + numSpans_; }

 private:
  int minX_ = 0;
  int lastX_ = 0x7FFFFFF0;
  int y_ = 0;
  std::vector<std::uint8_t> covers_;
  std::vector<Span> spans_;
  std::size_t numSpans_ = 0;
  std::size_t coversLen_ = 0;
};

}  // namespace rastra::scanline
