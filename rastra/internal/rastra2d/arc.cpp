/*
 * Approximates an elliptic arc by points at equal angle steps, appended to the caller's list, with
 * the end point computed from a2 itself.
 */
#include "rastra2d/geometry.h"

namespace rastra::rastra2d {

void AppendArc(double x, double y, double rx, double ry, double a1, double a2, bool ccw, double scale, PointList& out) {
  double ra = (std::fabs(rx) + std::fabs(ry)) / 2;
  double da = Pi - 2 * std::asin(ra / (ra + 0.125 / scale));
  if (!(da > 0)) {
    // A degenerate radius or scale: just the two end points.
    out.push_back({x + rx * std::cos(a1), y + ry * std::sin(a1)});
    out.push_back({x + rx * std::cos(a2), y + ry * std::sin(a2)});
    return;
  }
  if (ccw) {
    if (a2 < a1) a2 += 2 * Pi;
    // Stopping a quarter step early avoids a tiny last segment, since the end point is added
    // separately. Radius 10 at scale 1 gives steps of about 0.31 radians.
    for (double a = a1; a < a2 - da / 4; a += da) out.push_back({x + rx * std::cos(a), y + ry * std::sin(a)});
  } else {
    if (a2 > a1) a2 -= 2 * Pi;
    for (double a = a1; a > a2 + da / 4; a -= da) out.push_back({x + rx * std::cos(a), y + ry * std::sin(a)});
  }
  out.push_back({x + rx * std::cos(a2), y + ry * std::sin(a2)});
}

}  // namespace rastra::rastra2d
