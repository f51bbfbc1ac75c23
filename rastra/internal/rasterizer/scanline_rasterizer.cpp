/*
 * Converts path commands into fixed-point lines for the cell store, then sweeps the sorted cells
 * from the lowest row number to the highest. Contours are added first, StartSweep closes and sorts
 * them, and SweepRow is called until it returns false. Within a row, a running cover sum carries
 * the winding from one cell to the next.
 */
#include "rasterizer/scanline_rasterizer.h"

#include "rastra/rastra2d.h"

namespace rastra::rasterizer {

ScanlineRasterizer::ScanlineRasterizer() {
  for (unsigned i = 0; i < 256; ++i) gamma_[i] = static_cast<std::uint8_t>(i);
}

void ScanlineRasterizer::Reset() {
  outline_.Reset();
  status_ = StatusInitial;
}

void ScanlineRasterizer::AddVertex(unsigned cmd, double x, double y) {
  if (cmd == rastra2d::PathMoveTo) {
    MoveTo(x, y);
  } else if (cmd >= 2 && cmd <= 7) {
    LineTo(x, y);
  } else if (rastra2d::IsEndPoly(cmd) && (cmd & rastra2d::PathFlagClose)) {
    ClosePolygon();
  }
}

void ScanlineRasterizer::MoveTo(double x, double y) {
  // Sorted cells belong to a finished shape, so a new contour starts from an empty store.
  if (outline_.Sorted()) Reset();
  // The previous contour must close before its start point is overwritten below.
  if (autoClose_) ClosePolygon();
  startX_ = lastX_ = Upscale(x);
  startY_ = lastY_ = Upscale(y);
  status_ = StatusMoveTo;
}

void ScanlineRasterizer::LineTo(double x, double y) {
  std::int64_t nx = Upscale(x), ny = Upscale(y);
  outline_.Line(lastX_, lastY_, nx, ny);
  lastX_ = nx;
  lastY_ = ny;
  status_ = StatusLineTo;
}

void ScanlineRasterizer::ClosePolygon() {
  if (status_ == StatusMoveTo || status_ == StatusLineTo) {
    outline_.Line(lastX_, lastY_, startX_, startY_);
    lastX_ = startX_;
    lastY_ = startY_;
    status_ = StatusClosed;
  }
}

bool ScanlineRasterizer::StartSweep() {
  if (autoClose_) ClosePolygon();
  outline_.SortCells();
  if (outline_.TotalCells() == 0) return false;
  scanY_ = outline_.MinY();
  return true;
}

unsigned ScanlineRasterizer::Alpha(std::int64_t area) const {
  std::int64_t c = area >> 9;
  if (c < 0) c = -c;
  if (fillingRule_ == FillEvenOdd) {
    // Coverage repeats every 512 and falls again past 256: 384 gives 128, and a double winding of
    // 512 gives 0.
    c &= 511;
    if (c > 256) c = 512 - c;
  }
  if (c > 255) c = 255;
  return gamma_[static_cast<std::size_t>(c)];
}

bool ScanlineRasterizer::SweepRow(scanline::CoverageScanline& sl) {
  if (outline_.TotalCells() == 0) return false;
  for (;;) {
    if (scanY_ > outline_.MaxY()) return false;
    sl.ResetSpans();
    unsigned n = outline_.RowCount(scanY_);
    if (n > 0) {
      const Cell* const* cells = outline_.RowCells(scanY_);
      std::int64_t cover = 0;
      unsigned i = 0;
      while (i < n) {
        const Cell* cur = cells[i];
        int x = cur->X;
        std::int64_t area = cur->Area;
        cover += cur->Cover;
        // Cells with the same x are summed.
        while (++i < n && cells[i]->X == x) {
          area += cells[i]->Area;
          cover += cells[i]->Cover;
        }
        if (area != 0) {
          // A vertical edge at fraction 64 over a full row has cover 256 and area 32768; 131072 -
          // 32768 shifted by 9 gives 192, three quarters of the pixel.
          unsigned a = Alpha(cover * 512 - area);
          if (a) sl.AddCell(x, a);
          // This pixel is done, so the span starts after it. With zero area the span includes it.
          ++x;
        }
        if (i < n && cells[i]->X > x) {
          unsigned a = Alpha(cover * 512);
          if (a) sl.AddSpan(x, cells[i]->X - x, a);
        }
      }
    }
    if (sl.NumSpans()) break;
    ++scanY_;
  }
  sl.Finalize(scanY_);
  ++scanY_;
  return true;
}

}  // namespace rastra::rasterizer
