// rastra2d: the drawing context of rastra.
//
// `rastra2d::Rastra2D` fills and strokes paths made of straight segments with
// exact-area anti-aliasing. All coverage arithmetic is integer (24.8
// fixed-point subpixels), so a given path produces the same pixels on every
// machine. The library-level wrapper of the same name, which also remembers
// the buffer it was attached to, is in rastra/rastra.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rastra::rastra2d {

// Straight (not premultiplied) RGBA colour.
struct Color {
  std::uint8_t R = 0, G = 0, B = 0, A = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color Black{0, 0, 0, 255};
inline constexpr Color White{255, 255, 255, 255};

// Path commands. An end-of-polygon entry has the low four bits equal to
// PathEndPoly and carries the flags below.
enum : unsigned {
  PathStop = 0,
  PathMoveTo = 1,
  PathLineTo = 2,
  PathEndPoly = 0x08,
  PathFlagCCW = 0x10,
  PathFlagCW = 0x20,
  PathFlagClose = 0x40,
};

inline constexpr bool IsEndPoly(unsigned cmd) { return (cmd & 0x0F) == PathEndPoly; }

struct PathVertex {
  unsigned cmd = PathStop;
  double x = 0, y = 0;
  friend bool operator==(const PathVertex&, const PathVertex&) = default;
};

enum class LineCap { Butt = 0, Square = 1, Round = 2 };
// Miter joins fall back to a bevel beyond the miter limit, as is usual.
enum class LineJoin { Miter = 0, Round = 2, Bevel = 3 };

enum class DrawMode { Fill = 0, Stroke = 1, FillStroke = 2, FillWithLineColor = 3 };

struct ClipRect {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The drawing context. It keeps its path, rasterizer cells and scanline
// buffers between calls, so repeated drawing does not reallocate.
class Rastra2D {
 public:
  Rastra2D();
  ~Rastra2D();
  Rastra2D(Rastra2D&&) noexcept;
  Rastra2D& operator=(Rastra2D&&) noexcept;
  Rastra2D(const Rastra2D&) = delete;
  Rastra2D& operator=(const Rastra2D&) = delete;

  // Draws into the caller's bytes from now on (no copy; the caller keeps
  // ownership and the buffer must hold `height` rows of |stride| bytes).
  // A negative stride means row 0 is the last row in memory. Resets the whole
  // drawing state: identity transform, line width 1, black line, white fill,
  // round caps and joins, clip box = the buffer, master alpha 1, gamma 1.
  // A non-positive width or height leaves nothing to draw into.
  void Attach(std::uint8_t* buffer, int width, int height, int stride);

  void SetFillColor(Color c) noexcept;
  void SetLineColor(Color c) noexcept;
  Color FillColor() const noexcept;
  Color LineColor() const noexcept;
  void SetLineWidth(double w) noexcept;
  double LineWidth() const noexcept;
  void SetLineCap(LineCap cap) noexcept;
  void SetLineJoin(LineJoin join) noexcept;
  LineCap GetLineCap() const noexcept;
  LineJoin GetLineJoin() const noexcept;
  // Clamped to 0..1; a NaN is ignored.
  void SetMasterAlpha(double a) noexcept;
  double MasterAlpha() const noexcept;
  // Coverage is raised to 1/gamma; non-positive or NaN values are ignored.
  void SetAntiAliasGamma(double g) noexcept;
  void SetAntiAliasOff(bool off) noexcept;
  // Even-odd instead of non-zero winding for fills (strokes always use
  // non-zero).
  void SetEvenOdd(bool evenOdd) noexcept;
  bool EvenOdd() const noexcept;
  // Drawing is limited to the pixels whose square meets [x1, x2) × [y1, y2)
  // (corners in either order); a box without area, or one under two pixels
  // wide or high, draws nothing.
  void ClipBox(double x1, double y1, double x2, double y2) noexcept;
  ClipRect GetClipBox() const noexcept;
  // Affine transform applied to path coordinates: x' = sx*x + shx*y + tx,
  // y' = shy*x + sy*y + ty.
  void SetTransform(double sx, double shy, double shx, double sy, double tx, double ty) noexcept;
  void ResetTransform() noexcept;

  // The current path.
  void ResetPath() noexcept;
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  // Ends the current contour; the stroke joins its last vertex to its first.
  void ClosePolygon();
  const std::vector<PathVertex>& Path() const noexcept;

  // Replaces the current path with a rounded rectangle and fills and
  // strokes it. The corners on the y1 edge take (rxBottom, ryBottom), the
  // corners on the y2 edge (rxTop, ryTop); radii are used as given.
  void RoundedRectVariableRadii(double x1, double y1, double x2, double y2, double rxBottom, double ryBottom,
                                double rxTop, double ryTop);

  void DrawPath(DrawMode mode);
  // Same, with the raw mode number; modes other than 0..3 draw nothing.
  void DrawPath(int mode);

  struct State;

 private:
  std::unique_ptr<State> s_;
};

// A context with no buffer attached.
Rastra2D NewRastra2D();

}  // namespace rastra::rastra2d
