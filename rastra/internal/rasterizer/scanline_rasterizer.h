// Turns contours into cells and sweeps them row by row into coverage
// scanlines, applying the fill rule and the gamma table.
#pragma once

#include <array>
#include <cstdint>

#include "rasterizer/cell_store.h"
#include "scanline/coverage_scanline.h"

namespace rastra::rasterizer {

enum FillingRule { FillNonZero = 0, FillEvenOdd = 1 };

class ScanlineRasterizer {
 public:
  ScanlineRasterizer();

  void Reset();
  void SetFillingRule(FillingRule rule) { fillingRule_ = rule; }
  FillingRule GetFillingRule() const { return fillingRule_; }
  void SetAutoClose(bool on) { autoClose_ = on; }
  // Segments are never clipped here (clipping happens per pixel later), so
  // the box only resets the rasterizer.
  void ClipBox(double, double, double, double) { Reset(); }
  void SetGamma(const std::array<std::uint8_t, 256>& table) { gamma_ = table; }

  // A path command as stored in a path: move-to, line-to (2..7) or an
  // end-of-polygon entry (closes the contour when it has the close flag).
  void AddVertex(unsigned cmd, double x, double y);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void ClosePolygon();

  // Closes the open contour, sorts the cells and positions the sweep at the
  // first row; false when there is nothing to draw.
  bool StartSweep();
  // Fills `sl` with the next row that has at least one span.
  bool SweepRow(scanline::CoverageScanline& sl);

  int MinX() const { return outline_.MinX(); }
  int MaxX() const { return outline_.MaxX(); }
  int MinY() const { return outline_.MinY(); }
  int MaxY() const { return outline_.MaxY(); }
  const CellStore& Cells() const { return outline_; }

  // Coverage of an accumulated area value after fill rule and gamma.
  unsigned Alpha(std::int64_t area) const;

 private:
  enum Status { StatusInitial = 0, StatusMoveTo = 1, StatusLineTo = 2, StatusClosed = 3 };

  CellStore outline_;
  FillingRule fillingRule_ = FillNonZero;
  bool autoClose_ = true;
  std::int64_t startX_ = 0, startY_ = 0;
  std::int64_t lastX_ = 0, lastY_ = 0;
  Status status_ = StatusInitial;
  int scanY_ = 0;
  std::array<std::uint8_t, 256> gamma_{};
};

}  // namespace rastra::rasterizer
