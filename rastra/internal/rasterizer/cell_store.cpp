/*
 * Turns line segments into cells that hold the height and area which edges contribute to a pixel.
 * A line is cut at row borders, each row piece is cut at column borders, and the pieces add up in
 * one current cell that is stored when the walk moves to another pixel. One pixel may therefore be
 * stored several times. Sorting stores the last open cell and builds a per-row index, which the
 * row accessors read.
 */
#include "rasterizer/cell_store.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rastra::rasterizer {

namespace {
// Position of the current cell while there is none. Clamped coordinates shifted down by 8 reach at
// most 8388607, so no real cell can match it.
constexpr int NoCell = std::numeric_limits<int>::max();
constexpr std::int64_t CoordLimit = 2147483647;
// Longer lines are halved so that the fixed-point products of the walk stay
// inside 32 bits.
constexpr std::int64_t DxLimit = std::int64_t{16384} << SubpixelShift;

std::int64_t ClampCoord(std::int64_t v) { return std::clamp(v, -CoordLimit, CoordLimit); }

// Floor division and modulo with a positive divisor.
inline void DivMod(std::int64_t p, std::int64_t d, std::int64_t& q, std::int64_t& r) {
  q = p / d;
  r = p % d;
  // C++ division truncates toward zero: -7 / 3 gives -2 with remainder -1. The correction makes
  // that -3 and 2, so the remainder stays in [0, d), which the error accumulation in the walks
  // relies on.
  if (r < 0) {
    --q;
    r += d;
  }
}
}  // namespace

std::int64_t Upscale(double v) {
  double s = v * SubpixelScale;
  // Only NaN differs from itself. This test and the two limits come before the cast, because
  // converting an out-of-range double to an integer is undefined.
  if (!(s == s)) return 0;
  if (s >= static_cast<double>(CoordLimit)) return CoordLimit;
  if (s <= -static_cast<double>(CoordLimit)) return -CoordLimit;
  // Not s ± 0.5 and truncation: that sum itself rounds, so the largest value
  // below one half would become 1.
  return static_cast<std::int64_t>(std::round(s));
}

CellStore::CellStore() { Reset(); }

void CellStore::Reset() {
  numCells_ = 0;
  current_ = Cell{NoCell, NoCell, 0, 0};
  // The bounds start inverted, so the first line replaces them.
  minX_ = minY_ = std::numeric_limits<int>::max();
  maxX_ = maxY_ = std::numeric_limits<int>::min();
  sorted_ = false;
}

void CellStore::StoreCurrentCell() {
  // The OR is zero only when both terms are. A cell whose edges go up and down at different x has
  // zero cover but a non-zero area, and must be kept.
  if ((current_.Area | current_.Cover) == 0) return;
  std::size_t block = numCells_ / BlockSize;
  if (block >= blocks_.size()) {
    if (blocks_.size() >= BlockLimit) return;  // drawn incomplete rather than failing
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.size() + BlockTableStep);
    blocks_.push_back(std::make_unique<Cell[]>(BlockSize));
  }
  blocks_[block][numCells_ % BlockSize] = current_;
  ++numCells_;
}

void CellStore::SetCurrentCell(int x, int y) {
  if (current_.X != x || current_.Y != y) {
    // The old cell has to be stored before it is overwritten, or its sums are lost. Staying on the
    // same pixel keeps accumulating.
    StoreCurrentCell();
    current_ = Cell{x, y, 0, 0};
  }
}

// One piece of a line inside pixel row `ey`: from (x1, y1) to (x2, y2) with
// y1, y2 the subpixel heights inside the row (0..256).
void CellStore::WalkRowSegment(int ey, std::int64_t x1, int y1, std::int64_t x2, int y2) {
  // The arithmetic shift rounds down and the mask matches it: x = -1 is pixel -1 with fraction
  // 255, so negative coordinates need no special case.
  int ex1 = static_cast<int>(x1 >> SubpixelShift);
  int ex2 = static_cast<int>(x2 >> SubpixelShift);
  std::int64_t fx1 = x1 & SubpixelMask;
  std::int64_t fx2 = x2 & SubpixelMask;

  if (y1 == y2) {  // horizontal: only moves the current cell
    SetCurrentCell(ex2, ey);
    return;
  }
  if (ex1 == ex2) {  // inside one cell
    std::int64_t delta = y2 - y1;
    // The area term is twice the area between the cell's left side and the edge. Fractions 64 and
    // 192 over a full height of 256 give 65536, half of the full 131072.
    AddToCurrent(delta, (fx1 + fx2) * delta);
    return;
  }

  std::int64_t dy = y2 - y1;
  std::int64_t p = (SubpixelScale - fx1) * dy;
  std::int64_t first = SubpixelScale;
  int incr = 1;
  std::int64_t dx = x2 - x1;
  if (dx < 0) {
    p = fx1 * dy;
    first = 0;
    incr = -1;
    dx = -dx;
  }
  std::int64_t delta, mod;
  DivMod(p, dx, delta, mod);
  AddToCurrent(delta, (fx1 + first) * delta);

  ex1 += incr;
  SetCurrentCell(ex1, ey);
  std::int64_t yy = y1 + delta;

  if (ex1 != ex2) {
    std::int64_t lift, rem;
    // y2 - yy + delta is the whole height again, so lift is the rise per full column and rem its
    // error. For x 0 to 768 and y 0 to 100, the first column takes 33 with remainder 256; the
    // following ones take 33 and 34, the carry adding the extra unit, and the sum is exactly 100.
    DivMod(SubpixelScale * (y2 - yy + delta), dx, lift, rem);
    mod -= dx;
    while (ex1 != ex2) {
      delta = lift;
      mod += rem;
      if (mod >= 0) {
        mod -= dx;
        ++delta;
      }
      AddToCurrent(delta, SubpixelScale * delta);
      yy += delta;
      ex1 += incr;
      SetCurrentCell(ex1, ey);
    }
  }
  // The last cell takes whatever height is left, so the covers of the piece add up to y2 - y1
  // without rounding loss.
  delta = y2 - yy;
  AddToCurrent(delta, (fx2 + SubpixelScale - first) * delta);
}

void CellStore::Line(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
  x1 = ClampCoord(x1);
  y1 = ClampCoord(y1);
  x2 = ClampCoord(x2);
  y2 = ClampCoord(y2);
  std::int64_t dx = x2 - x1;
  // Both halves share the midpoint, so the outline stays connected. The recursion ends because
  // each half spans about half the width; even the full clamped range needs only about ten levels.
  if (dx >= DxLimit || dx <= -DxLimit) {
    std::int64_t cx = (x1 + x2) >> 1;
    std::int64_t cy = (y1 + y2) >> 1;
    Line(x1, y1, cx, cy);
    Line(cx, cy, x2, y2);
    return;
  }

  std::int64_t dy = y2 - y1;
  int ex1 = static_cast<int>(x1 >> SubpixelShift);
  int ex2 = static_cast<int>(x2 >> SubpixelShift);
  int ey1 = static_cast<int>(y1 >> SubpixelShift);
  int ey2 = static_cast<int>(y2 >> SubpixelShift);
  int fy1 = static_cast<int>(y1 & SubpixelMask);
  int fy2 = static_cast<int>(y2 & SubpixelMask);

  // The rows must be included here because SortCells sizes its index from minY_ and maxY_ and
  // subtracts minY_ from each cell's row.
  minX_ = std::min({minX_, ex1, ex2});
  maxX_ = std::max({maxX_, ex1, ex2});
  minY_ = std::min({minY_, ey1, ey2});
  maxY_ = std::max({maxY_, ey1, ey2});

  SetCurrentCell(ex1, ey1);

  if (ey1 == ey2) {  // the whole line lies in one row
    WalkRowSegment(ey1, x1, fy1, x2, fy2);
    return;
  }

  int incr = 1;
  if (dx == 0) {  // vertical: one cell per row, no walking across columns
    // Both x fractions are equal on a vertical line, so their sum is twice the fraction and is
    // computed once.
    std::int64_t twoFx = (x1 - (static_cast<std::int64_t>(ex1) << SubpixelShift)) << 1;
    std::int64_t first = SubpixelScale;
    if (dy < 0) {
      first = 0;
      incr = -1;
    }
    std::int64_t delta = first - fy1;
    AddToCurrent(delta, twoFx * delta);
    ey1 += incr;
    SetCurrentCell(ex1, ey1);
    // A full row contributes 256 when y grows and -256 when it falls.
    delta = first + first - SubpixelScale;
    std::int64_t area = twoFx * delta;
    while (ey1 != ey2) {
      AddToCurrent(delta, area);
      ey1 += incr;
      SetCurrentCell(ex1, ey1);
    }
    delta = fy2 - SubpixelScale + first;
    AddToCurrent(delta, twoFx * delta);
    return;
  }

  // General case: walk row by row, each row piece cell by cell.
  std::int64_t p = (SubpixelScale - fy1) * dx;
  int first = SubpixelScale;
  if (dy < 0) {
    p = fy1 * dx;
    first = 0;
    incr = -1;
    dy = -dy;
  }
  std::int64_t delta, mod;
  // The same division as in WalkRowSegment with the axes exchanged: delta is the x distance
  // covered up to the first row border.
  DivMod(p, dy, delta, mod);
  std::int64_t xFrom = x1 + delta;
  WalkRowSegment(ey1, x1, fy1, xFrom, first);
  ey1 += incr;
  SetCurrentCell(static_cast<int>(xFrom >> SubpixelShift), ey1);

  if (ey1 != ey2) {
    std::int64_t lift, rem;
    DivMod(SubpixelScale * dx, dy, lift, rem);
    mod -= dy;
    while (ey1 != ey2) {
      delta = lift;
      mod += rem;
      if (mod >= 0) {
        mod -= dy;
        ++delta;
      }
      std::int64_t xTo = xFrom + delta;
      // A piece enters at one row border and leaves at the other: 0 to 256 when y grows, 256 to 0
      // when it falls.
      WalkRowSegment(ey1, xFrom, SubpixelScale - first, xTo, first);
      xFrom = xTo;
      ey1 += incr;
      SetCurrentCell(static_cast<int>(xFrom >> SubpixelShift), ey1);
    }
  }
  // Ending at x2 itself absorbs the rounding left from the rows before.
  WalkRowSegment(ey1, xFrom, SubpixelScale - first, x2, fy2);
}

void CellStore::SortCells() {
  if (sorted_) return;
  // The open cell must be stored before anything is counted, or the end of the last line would be
  // missing.
  StoreCurrentCell();
  current_ = Cell{NoCell, NoCell, 0, 0};
  if (numCells_ == 0) {
    sorted_ = true;
    return;
  }
  std::size_t rows = static_cast<std::size_t>(static_cast<std::int64_t>(maxY_) - minY_ + 1);
  sortedY_.assign(rows, RowIndex{});
  sortedCells_.resize(numCells_);

  auto forEachCell = [&](auto&& fn) {
    std::size_t left = numCells_;
    for (std::size_t b = 0; left > 0; ++b) {
      std::size_t n = std::min(left, BlockSize);
      const Cell* cells = blocks_[b].get();
      for (std::size_t i = 0; i < n; ++i) fn(&cells[i]);
      left -= n;
    }
  };
  forEachCell([&](const Cell* c) { sortedY_[static_cast<std::size_t>(c->Y - minY_)].start++; });
  unsigned start = 0;
  for (auto& row : sortedY_) {
    // Counts become start offsets: rows with 2, 0 and 3 cells start at 0, 2 and 2.
    unsigned n = row.start;
    row.start = start;
    start += n;
  }
  forEachCell([&](const Cell* c) {
    RowIndex& row = sortedY_[static_cast<std::size_t>(c->Y - minY_)];
    // num is the fill position during this pass and the row's cell count after it. The pointers
    // refer into the blocks, which do not move when the block table grows.
    sortedCells_[row.start + row.num++] = c;
  });
  for (const auto& row : sortedY_) {
    if (row.num > 1) {
      // Cells with equal X may end up in either order; the sweep sums them, so that does not
      // matter.
      std::sort(sortedCells_.begin() + row.start, sortedCells_.begin() + row.start + row.num,
                [](const Cell* a, const Cell* b) { return a->X < b->X; });
    }
  }
  sorted_ = true;
}

unsigned CellStore::RowCount(int y) const {
  if (!sorted_ || numCells_ == 0 || y < minY_ || y > maxY_) return 0;
  return sortedY_[static_cast<std::size_t>(y - minY_)].num;
}

const Cell* const* CellStore::RowCells(int y) const {
  // There is no range check here, so callers ask RowCount first and call this only for a non-zero
  // count.
  return sortedCells_.data() + sortedY_[static_cast<std::size_t>(y - minY_)].start;
}

}  // namespace rastra::rasterizer
