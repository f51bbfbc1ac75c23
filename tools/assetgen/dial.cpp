// The dial strip: a dark knob with a light pointer inside a 270° track whose
// lit part shows the value, lit from above, drawn analytically with 16 × 16
// samples per pixel.
#include <algorithm>
#include <cmath>

#include "assetgen/assetgen.h"

namespace assetgen {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Centre = DialSize / 2.0;
constexpr int Samples = 16;

struct Rgba {  // premultiplied, 0..1
  double r = 0, g = 0, b = 0, a = 0;
};

Rgba Solid(double r, double g, double b, double a = 1.0) { return Rgba{r / 255 * a, g / 255 * a, b / 255 * a, a}; }

void Over(Rgba& dst, const Rgba& src) {
  double k = 1 - src.a;
  dst.r = src.r + dst.r * k;
  dst.g = src.g + dst.g * k;
  dst.b = src.b + dst.b * k;
  dst.a = src.a + dst.a * k;
}

double SmoothStep(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

double Mix(double a, double b, double t) { return a + (b - a) * t; }

// Angle clockwise from straight up, in degrees (−180..180].
double AngleOf(double dx, double dy) { return std::atan2(dx, -dy) * 180 / Pi; }

struct Point2 {
  double x, y;
};

Point2 At(double degrees, double radius) {
  double a = degrees * Pi / 180;
  return {Centre + std::sin(a) * radius, Centre - std::cos(a) * radius};
}

// Distance from p to the arc of radius R between the angles from..to.
double ArcDistance(double px, double py, double R, double from, double to) {
  double dx = px - Centre, dy = py - Centre;
  double ang = AngleOf(dx, dy);
  if (ang >= from && ang <= to) return std::fabs(std::hypot(dx, dy) - R);
  Point2 a = At(from, R), b = At(to, R);
  return std::min(std::hypot(px - a.x, py - a.y), std::hypot(px - b.x, py - b.y));
}

double SegmentDistance(double px, double py, Point2 a, Point2 b) {
  double vx = b.x - a.x, vy = b.y - a.y;
  double t = std::clamp(((px - a.x) * vx + (py - a.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  return std::hypot(px - (a.x + t * vx), py - (a.y + t * vy));
}

constexpr double StartAngle = -135, Sweep = 270;
constexpr double TrackRadius = 14.7, TrackHalfWidth = 1.45;
constexpr double KnobRadius = 10.6, FaceRadius = 8.4;

Rgba Sample(double x, double y, int frame) {
  const double angle = StartAngle + Sweep * frame / (DialFrames - 1);
  Rgba c;
  double dx = x - Centre, dy = y - Centre;
  double r = std::hypot(dx, dy);

  // Soft shadow under the knob, a little below it.
  double shadow = 1 - SmoothStep(KnobRadius - 1.0, KnobRadius + 2.6, std::hypot(dx, dy - 1.3));
  if (shadow > 0) Over(c, Solid(0, 0, 0, 0.6 * shadow));

  // Track and the lit value arc.
  if (ArcDistance(x, y, TrackRadius, StartAngle, StartAngle + Sweep) <= TrackHalfWidth) {
    Over(c, Solid(58, 55, 50));
  }
  if (frame > 0 && ArcDistance(x, y, TrackRadius, StartAngle, angle) <= TrackHalfWidth) {
    Over(c, Solid(236, 150, 60));
  }

  // Knob: a bevelled rim lit from above around a slightly concave face.
  if (r <= KnobRadius) {
    double t = (dy + KnobRadius) / (2 * KnobRadius);  // 0 at the top
    Rgba body;
    if (r > FaceRadius) {
      double light = std::max(0.0, -dy / std::max(r, 1e-9));
      double v = Mix(92, 34, t) + 26 * light * SmoothStep(FaceRadius, KnobRadius, r);
      body = Solid(v, v * 0.965, v * 0.9);
      // A thin dark edge separates the knob from the panel.
      if (r > KnobRadius - 0.55) body = Solid(16, 15, 13);
    } else {
      double v = Mix(50, 66, t);
      body = Solid(v, v * 0.96, v * 0.9);
    }
    Over(c, body);
  }

  // Pointer.
  if (SegmentDistance(x, y, At(angle, 2.6), At(angle, 8.2)) <= 1.15) {
    Over(c, Solid(242, 240, 236));
  }
  return c;
}

}  // namespace

std::vector<std::uint8_t> RenderDialStrip() {
  const int width = DialSize * DialFrames;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width * DialSize * 4));
  for (int frame = 0; frame < DialFrames; ++frame) {
    for (int py = 0; py < DialSize; ++py) {
      for (int px = 0; px < DialSize; ++px) {
        Rgba sum;
        for (int sy = 0; sy < Samples; ++sy) {
          for (int sx = 0; sx < Samples; ++sx) {
            Rgba s = Sample(px + (sx + 0.5) / Samples, py + (sy + 0.5) / Samples, frame);
            sum.r += s.r;
            sum.g += s.g;
            sum.b += s.b;
            sum.a += s.a;
          }
        }
        const double n = Samples * Samples;
        double a = sum.a / n;
        std::uint8_t* p = &out[static_cast<std::size_t>((py * width + frame * DialSize + px) * 4)];
        long a8 = std::lround(a * 255);
        p[3] = static_cast<std::uint8_t>(std::clamp(a8, 0L, 255L));
        if (p[3] == 0) {
          p[0] = p[1] = p[2] = 0;
          continue;
        }
        double channels[3] = {sum.r / n, sum.g / n, sum.b / n};
        for (int ch = 0; ch < 3; ++ch) {
          long v = std::lround(channels[ch] / a * 255);
          p[ch] = static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
        }
      }
    }
  }
  return out;
}

}  // namespace assetgen
