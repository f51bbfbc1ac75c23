// Small geometric helpers shared by the arc generator and the stroker.
#pragma once

#include <cmath>
#include <vector>

namespace rastra::rastra2d {

struct Point {
  double x = 0, y = 0;
};

using PointList = std::vector<Point>;

inline constexpr double Pi = 3.14159265358979323846;
// Vertices closer than this are one vertex.
inline constexpr double VertexDistEpsilon = 1e-14;
inline constexpr double IntersectionEpsilon = 1.0e-30;

inline double Distance(double x1, double y1, double x2, double y2) {
  double dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

// Which side of the line a→b the point p lies on (sign only matters).
inline double CrossProduct(double ax, double ay, double bx, double by, double px, double py) {
  return (px - bx) * (by - ay) - (py - by) * (bx - ax);
}

// Intersection of the lines through a, b and through c, d.
inline bool Intersection(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy,
                         double& x, double& y) {
  double num = (ay - cy) * (dx - cx) - (ax - cx) * (dy - cy);
  double den = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
  if (std::fabs(den) < IntersectionEpsilon) return false;
  double r = num / den;
  x = ax + r * (bx - ax);
  y = ay + r * (by - ay);
  return true;
}

// Points of an elliptic arc from angle a1 to a2 (x + rx cos a, y + ry sin a),
// with the angular step that keeps the chord within 1/8 pixel at the given
// approximation scale. The first and last points are exactly at a1 and a2.
void AppendArc(double x, double y, double rx, double ry, double a1, double a2, bool ccw, double scale, PointList& out);

}  // namespace rastra::rastra2d
