/*
 * Turns a path into the outline of its stroke. Generate gathers one contour at a time in src_,
 * FlushContour measures its segments and walks its vertices, StrokeMath appends the join and cap
 * points to pts_, and EmitPolygon turns those into path commands. The offset of a point is (+dx,
 * -dy), taken from the direction of travel, so walking the same vertices backward yields the other
 * side of the stroke. The math divides by segment lengths, so near-duplicate points must be
 * dropped before it runs.
 */
#include "rastra2d/stroke.h"

#include <algorithm>
#include <cmath>

namespace rastra::rastra2d {

// A negative width moves the offset to the other side, so size and sign are kept apart: -2 gives
// widthAbs_ 2 and widthSign_ -1, while zero counts as positive.
void StrokeMath::SetWidth(double w) {
  width_ = w;
  widthAbs_ = std::fabs(w);
  widthSign_ = w < 0 ? -1 : 1;
  widthEps_ = w / 1024.0;
}

void StrokeMath::CalcArc(PointList& out, double x, double y, double dx1, double dy1, double dx2, double dy2) const {
  // The arc points below are scaled by the signed width_, which turns them half a circle when it
  // is negative. Multiplying by the sign here cancels that.
  double a1 = std::atan2(dy1 * widthSign_, dx1 * widthSign_);
  double a2 = std::atan2(dy2 * widthSign_, dx2 * widthSign_);
  // Angle step from the radius and the scale: width 1 at scale 1 gives 2 * acos(1 / 1.125), about
  // 0.95 radians. A larger scale gives shorter chords.
  double da = std::acos(widthAbs_ / (widthAbs_ + 0.125 / approxScale_)) * 2;

  out.push_back({x + dx1, y + dy1});
  // For a huge radius the ratio can round to 1 and the step to 0; then only the two end points are
  // written and nothing is divided by zero.
  if (da > 0) {
    if (widthSign_ > 0) {
      if (a1 > a2) a2 += 2 * Pi;
      int n = static_cast<int>((a2 - a1) / da);
      // Spreads the sweep evenly over n + 1 steps, so that the last step ends exactly on the
      // second offset point.
      da = (a2 - a1) / (n + 1);
      a1 += da;
      for (int i = 0; i < n; ++i) {
        out.push_back({x + std::cos(a1) * width_, y + std::sin(a1) * width_});
        a1 += da;
      }
    } else {
      if (a1 < a2) a2 -= 2 * Pi;
      int n = static_cast<int>((a1 - a2) / da);
      da = (a1 - a2) / (n + 1);
      a1 -= da;
      for (int i = 0; i < n; ++i) {
        out.push_back({x + std::cos(a1) * width_, y + std::sin(a1) * width_});
        a1 -= da;
      }
    }
  }
  out.push_back({x + dx2, y + dy2});
}

// Intersects the two offset lines and writes that single corner if it lies within limit times the
// width from v1; otherwise it writes both offset points, a bevel.
void StrokeMath::CalcMiter(PointList& out, Point v0, Point v1, Point v2, double dx1, double dy1, double dx2, double dy2,
                           double limit) const {
  double xi = v1.x, yi = v1.y;
  bool limitExceeded = true;
  if (Intersection(v0.x + dx1, v0.y - dy1, v1.x + dx1, v1.y - dy1, v1.x + dx2, v1.y - dy2, v2.x + dx2, v2.y - dy2, xi,
                   yi)) {
    if (Distance(v1.x, v1.y, xi, yi) <= widthAbs_ * limit) {
      out.push_back({xi, yi});
      limitExceeded = false;
    }
  } else {
    // Collinear segments: the offset point serves both when v0→v1 and v1→v2
    // see it on the same side.
    double px = v1.x + dx1, py = v1.y - dy1;
    // Where the path doubles back, the second segment runs the opposite way, the two signs differ,
    // and the two-point fallback below is used.
    if ((CrossProduct(v0.x, v0.y, v1.x, v1.y, px, py) < 0.0) == (CrossProduct(v1.x, v1.y, v2.x, v2.y, px, py) < 0.0)) {
      out.push_back({px, py});
      limitExceeded = false;
    }
  }
  if (limitExceeded) {
    out.push_back({v1.x + dx1, v1.y - dy1});
    out.push_back({v1.x + dx2, v1.y - dy2});
  }
}

void StrokeMath::CalcJoin(PointList& out, Point v0, Point v1, Point v2, double len1, double len2) const {
  double dx1 = width_ * (v1.y - v0.y) / len1;
  double dy1 = width_ * (v1.x - v0.x) / len1;
  double dx2 = width_ * (v2.y - v1.y) / len2;
  double dy2 = width_ * (v2.x - v1.x) / len2;

  // The sign tells which way the path turns. For (0,0), (10,0), (10,10) and width 1 the offset
  // point is (10,-1) and cp is -100, so this side is the outer one.
  double cp = (v1.y - v0.y) * (v2.x - v1.x) - (v2.y - v1.y) * (v1.x - v0.x);
  if (cp != 0 && (cp > 0) == (width_ > 0)) {
    // Inner join.
    if (innerJoin_ == InnerJoin::Miter) {
      // Lets the inner corner lie as far from v1 as the shorter segment is long: lengths 10 and 4
      // with width 2 give limit 2, a distance of 4.
      double limit = std::max(std::min(len1, len2) / widthAbs_, innerMiterLimit_);
      CalcMiter(out, v0, v1, v2, dx1, dy1, dx2, dy2, limit);
    } else {
      out.push_back({v1.x + dx1, v1.y - dy1});
      out.push_back({v1.x + dx2, v1.y - dy2});
    }
    return;
  }

  // Outer join. When the arc or bevel would deviate from the straight
  // continuation by less than the width epsilon, one point does.
  double mx = (dx1 + dx2) / 2;
  double my = (dy1 + dy2) / 2;
  // Distance from v1 to the middle of the bevel; it equals the width on a straight line and
  // shrinks as the turn sharpens.
  double dbevel = std::sqrt(mx * mx + my * my);
  if ((join_ == LineJoin::Round || join_ == LineJoin::Bevel) && approxScale_ * (widthAbs_ - dbevel) < widthEps_) {
    double xi, yi;
    if (Intersection(v0.x + dx1, v0.y - dy1, v1.x + dx1, v1.y - dy1, v1.x + dx2, v1.y - dy2, v2.x + dx2, v2.y - dy2, xi,
                     yi)) {
      out.push_back({xi, yi});
    } else {
      out.push_back({v1.x + dx1, v1.y - dy1});
    }
    return;
  }
  switch (join_) {
    case LineJoin::Miter:
      CalcMiter(out, v0, v1, v2, dx1, dy1, dx2, dy2, miterLimit_);
      break;
    case LineJoin::Round:
      // CalcArc adds both components to the centre, so dy is negated here to match the (+dx, -dy)
      // offset.
      CalcArc(out, v1.x, v1.y, dx1, -dy1, dx2, -dy2);
      break;
    case LineJoin::Bevel:
      out.push_back({v1.x + dx1, v1.y - dy1});
      out.push_back({v1.x + dx2, v1.y - dy2});
      break;
  }
}

void StrokeMath::CalcCap(PointList& out, Point v0, Point v1, double len) const {
  double dx1 = (v1.y - v0.y) / len * width_;
  double dy1 = (v1.x - v0.x) / len * width_;
  if (cap_ != LineCap::Round) {
    double dx2 = 0, dy2 = 0;
    if (cap_ == LineCap::Square) {
      // Moves both corners back by half the stroke's thickness. For (0,0) to (10,0) and width 1
      // they become (-1,1) and (-1,-1).
      dx2 = dy1 * widthSign_;
      dy2 = dx1 * widthSign_;
    }
    out.push_back({v0.x - dx1 - dx2, v0.y + dy1 - dy2});
    out.push_back({v0.x + dx1 - dx2, v0.y - dy1 - dy2});
    return;
  }
  double da = std::acos(widthAbs_ / (widthAbs_ + 0.125 / approxScale_)) * 2;
  int n = da > 0 ? static_cast<int>(Pi / da) : 0;
  // Half a circle in n + 1 equal steps: width 1 at scale 1 gives n = 3 and steps of Pi / 4.
  da = Pi / (n + 1);
  out.push_back({v0.x - dx1, v0.y + dy1});
  if (widthSign_ > 0) {
    double a1 = std::atan2(dy1, -dx1) + da;
    for (int i = 0; i < n; ++i) {
      out.push_back({v0.x + std::cos(a1) * width_, v0.y + std::sin(a1) * width_});
      a1 += da;
    }
  } else {
    double a1 = std::atan2(-dy1, dx1) - da;
    for (int i = 0; i < n; ++i) {
      out.push_back({v0.x + std::cos(a1) * width_, v0.y + std::sin(a1) * width_});
      a1 -= da;
    }
  }
  out.push_back({v0.x + dx1, v0.y - dy1});
}

void StrokeGenerator::AddVertex(double x, double y) {
  // Skipping a point this close to the last one keeps segment lengths away from zero.
  if (!src_.empty() && Distance(src_.back().x, src_.back().y, x, y) <= VertexDistEpsilon) return;
  src_.push_back({x, y, 0});
}

void StrokeGenerator::EmitPolygon(unsigned endCmd, std::vector<PathVertex>& out) {
  if (pts_.empty()) return;
  out.push_back({PathMoveTo, pts_[0].x, pts_[0].y});
  for (std::size_t i = 1; i < pts_.size(); ++i) out.push_back({PathLineTo, pts_[i].x, pts_[i].y});
  out.push_back({endCmd, 0, 0});
  pts_.clear();
}

void StrokeGenerator::FlushContour(bool closed, std::vector<PathVertex>& out) {
  if (closed) {
    // A contour that repeats its first point at the end would otherwise have a closing segment of
    // no length.
    while (src_.size() > 1 && Distance(src_.back().x, src_.back().y, src_[0].x, src_[0].y) <= VertexDistEpsilon) {
      src_.pop_back();
    }
  }
  std::size_t n = src_.size();
  // Contours with too few distinct points are dropped, so a lone point draws nothing.
  if (n < (closed ? 3u : 2u)) {
    src_.clear();
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Vertex& next = src_[(i + 1) % n];
    src_[i].dist = Distance(src_[i].x, src_[i].y, next.x, next.y);
  }
  auto pt = [&](std::size_t i) { return Point{src_[i].x, src_[i].y}; };
  pts_.clear();
  if (closed) {
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t prev = (i + n - 1) % n, next = (i + 1) % n;
      math_.CalcJoin(pts_, pt(prev), pt(i), pt(next), src_[prev].dist, src_[i].dist);
    }
    EmitPolygon(PathEndPoly | PathFlagClose | PathFlagCCW, out);
    for (std::size_t k = n; k-- > 0;) {
      std::size_t prev = (k + n - 1) % n, next = (k + 1) % n;
      // Travelling backward, the segment arriving at k is the one stored at k, and the one leaving
      // is stored at prev.
      math_.CalcJoin(pts_, pt(next), pt(k), pt(prev), src_[k].dist, src_[prev].dist);
    }
    EmitPolygon(PathEndPoly | PathFlagClose | PathFlagCW, out);
  } else {
    math_.CalcCap(pts_, pt(0), pt(1), src_[0].dist);
    for (std::size_t i = 1; i + 1 < n; ++i) {
      math_.CalcJoin(pts_, pt(i - 1), pt(i), pt(i + 1), src_[i - 1].dist, src_[i].dist);
    }
    math_.CalcCap(pts_, pt(n - 1), pt(n - 2), src_[n - 2].dist);
    // Stopping at 1 keeps the unsigned index from wrapping; with two points it starts at 0 and the
    // loop is skipped.
    for (std::size_t i = n - 2; i >= 1; --i) {
      math_.CalcJoin(pts_, pt(i + 1), pt(i), pt(i - 1), src_[i].dist, src_[i - 1].dist);
    }
    EmitPolygon(PathEndPoly | PathFlagClose | PathFlagCCW, out);
  }
  src_.clear();
}

void StrokeGenerator::Generate(const std::vector<PathVertex>& path, std::vector<PathVertex>& out) {
  out.clear();
  src_.clear();
  for (const PathVertex& v : path) {
    if (v.cmd == PathMoveTo) {
      // A new start ends the pending contour as an open one.
      FlushContour(false, out);
      AddVertex(v.x, v.y);
    } else if (v.cmd >= 2 && v.cmd <= 7) {
      AddVertex(v.x, v.y);
    } else if (IsEndPoly(v.cmd)) {
      FlushContour((v.cmd & PathFlagClose) != 0, out);
    } else if (v.cmd == PathStop) {
      break;
    }
  }
  FlushContour(false, out);
}

}  // namespace rastra::rastra2d
