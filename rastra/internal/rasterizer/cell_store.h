// Accumulation of exact-area coverage cells from line segments.
//
// Coordinates are 24.8 fixed-point subpixels. Each cell records the signed
// vertical extent (`Cover`) and the signed trapezoid area term (`Area`) of all
// edge pieces that cross it; the sweep turns them into per-pixel coverage.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace rastra::rasterizer {

inline constexpr int SubpixelShift = 8;
inline constexpr int SubpixelScale = 1 << SubpixelShift;
inline constexpr int SubpixelMask = SubpixelScale - 1;

// 24.8 fixed point: v × 256 rounded half away from zero, clamped to the int
// range (NaN becomes 0).
std::int64_t Upscale(double v);
inline double Downscale(std::int64_t v) { return static_cast<double>(v) / SubpixelScale; }

struct Cell {
  int X = 0, Y = 0;
  int Cover = 0;
  int Area = 0;
};

class CellStore {
 public:
  static constexpr std::size_t BlockSize = 4096;
  static constexpr std::size_t BlockTableStep = 256;
  static constexpr std::size_t BlockLimit = 256;  // 1,048,576 cells

  CellStore();

  // Empties the store; blocks stay allocated for reuse.
  void Reset();
  void Line(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);
  // Stores the current cell, then indexes rows and sorts each row by x.
  void SortCells();

  bool Sorted() const { return sorted_; }
  std::size_t TotalCells() const { return numCells_; }
  int MinX() const { return minX_; }
  int MinY() const { return minY_; }
  int MaxX() const { return maxX_; }
  int MaxY() const { return maxY_; }
  // After SortCells: the cells of row y in x order.
  unsigned RowCount(int y) const;
  const Cell* const* RowCells(int y) const;

 private:
  void SetCurrentCell(int x, int y);
  void StoreCurrentCell();
  void AddToCurrent(std::int64_t cover, std::int64_t area) {
    current_.Cover += static_cast<int>(cover);
    current_.Area += static_cast<int>(area);
  }
  void WalkRowSegment(int ey, std::int64_t x1, int y1, std::int64_t x2, int y2);

  struct RowIndex {
    unsigned start = 0;
    unsigned num = 0;
  };

  std::vector<std::unique_ptr<Cell[]>> blocks_;
  std::size_t numCells_ = 0;
  Cell current_;
  int minX_, minY_, maxX_, maxY_;
  bool sorted_ = false;
  std::vector<const Cell*> sortedCells_;
  std::vector<RowIndex> sortedY_;
};

}  // namespace rastra::rasterizer
