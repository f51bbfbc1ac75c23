// Outline of a stroked path: offsets, joins and caps.
#pragma once

#include <vector>

#include "rastra/rastra2d.h"
#include "rastra2d/geometry.h"

namespace rastra::rastra2d {

enum class InnerJoin { Bevel = 0, Miter = 1 };

// The geometry of one offset vertex: joins and caps at half-width `width`.
class StrokeMath {
 public:
  void SetWidth(double w);
  double Width() const { return width_; }
  double WidthEps() const { return widthEps_; }
  void SetLineCap(LineCap c) { cap_ = c; }
  void SetLineJoin(LineJoin j) { join_ = j; }
  void SetInnerJoin(InnerJoin j) { innerJoin_ = j; }
  void SetMiterLimit(double l) { miterLimit_ = l; }
  void SetApproxScale(double s) { approxScale_ = s; }
  double ApproxScale() const { return approxScale_; }

  // The offset points at vertex v1 between segments v0→v1 (length len1) and
  // v1→v2 (length len2).
  void CalcJoin(PointList& out, Point v0, Point v1, Point v2, double len1, double len2) const;
  // The cap at v0 of the segment v0→v1 of length len.
  void CalcCap(PointList& out, Point v0, Point v1, double len) const;

 private:
  void CalcArc(PointList& out, double x, double y, double dx1, double dy1, double dx2, double dy2) const;
  void CalcMiter(PointList& out, Point v0, Point v1, Point v2, double dx1, double dy1, double dx2, double dy2,
                 double limit) const;

  double width_ = 0.5;
  double widthAbs_ = 0.5;
  double widthEps_ = 0.5 / 1024.0;
  int widthSign_ = 1;
  double miterLimit_ = 4.0;
  double innerMiterLimit_ = 1.01;
  double approxScale_ = 1.0;
  LineCap cap_ = LineCap::Round;
  LineJoin join_ = LineJoin::Round;
  InnerJoin innerJoin_ = InnerJoin::Miter;
};

// Builds the stroke outline of a path into path vertices. A closed contour
// gives two closed polygons (the left offset forward, then the right offset
// backward), which the non-zero rule fills as a ring; an open contour gives
// one polygon with caps at both ends.
class StrokeGenerator {
 public:
  StrokeMath& Math() { return math_; }
  const StrokeMath& Math() const { return math_; }

  // Appends the outline of `path` to `out` (which is cleared first).
  void Generate(const std::vector<PathVertex>& path, std::vector<PathVertex>& out);

 private:
  struct Vertex {
    double x, y, dist;
  };
  void AddVertex(double x, double y);
  void FlushContour(bool closed, std::vector<PathVertex>& out);
  void EmitPolygon(unsigned endCmd, std::vector<PathVertex>& out);

  StrokeMath math_;
  std::vector<Vertex> src_;
  PointList pts_;
};

}  // namespace rastra::rastra2d
