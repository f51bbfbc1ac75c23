/*
 * Draws measurement results as PNG images: either curves over common axes with a legend, or a
 * stack of spectrograms with time across and frequency upwards. Both kinds start from a filled
 * pixel image, attach a drawing context to those same pixels, and map values to pixel positions
 * through an Area. Lines go through the context while captions and heat colours are put into the
 * image directly, so the order of calls decides what ends up on top. The finished image is encoded
 * and written last, and a failure there is reported as false.
 */
#include "quality/pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "quality/analysis.h"
#include "harmonizer/art/editor_art.h"
#include "harmonizer/art/png_codec.h"

namespace quality {

namespace {

using rastra::Color;

constexpr int width = 1000;
constexpr int left = 90, right = 20, top = 72, bottom = 56;
constexpr Color grid{60, 58, 52, 255};
constexpr Color axis{150, 146, 138, 255};

// An image in the editor's panel colour, which the captions are drawn against.
brevik::art::editorArt Canvas(int height) {
  brevik::art::editorArt art;
  art.panel = brevik::art::newRGBAImage(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = art.panel.at(x, y);
      p[0] = brevik::art::panelRGB[0];
      p[1] = brevik::art::panelRGB[1];
      p[2] = brevik::art::panelRGB[2];
      p[3] = 255;
    }
  }
  return art;
}

// The context works on the pixel buffer inside art, so art has to outlive it and the buffer must
// not be reallocated while it is in use.
rastra::rastra2d::Rastra2D Pen(brevik::art::editorArt& art) {
  rastra::rastra2d::Rastra2D gc = rastra::rastra2d::NewRastra2D();
  gc.Attach(art.panel.pix.data(), art.panel.width, art.panel.height, art.panel.stride);
  return gc;
}

void Line(rastra::rastra2d::Rastra2D& gc, double x1, double y1, double x2, double y2, Color c, double w) {
  gc.SetLineColor(c);
  gc.SetLineWidth(w);
  gc.ResetPath();
  gc.MoveTo(x1, y1);
  gc.LineTo(x2, y2);
  gc.DrawPath(rastra::rastra2d::DrawMode::Stroke);
}

void Text(brevik::art::editorArt& art, const std::string& s, int x, int y, int box = 0) {
  brevik::art::paintCaption(art, s, x, y, box, brevik::art::valueFont);
}

int TextWidth(const std::string& s) {
  return brevik::art::captionAdvance(brevik::art::editorFonts(), s, brevik::art::valueFont) / 4;
}

// Short tick labels: no more digits than the step needs.
std::string Tick(double v, double step) {
  char b[32];
  // Steps below 1 get just enough decimals: 0.5 and 0.2 give one, 0.05 gives two.
  const int digits = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  // Ticks are reached by repeated addition, so zero can come out as a tiny residue; without the
  // cut-off it could print as a negative zero.
  std::snprintf(b, sizeof b, "%.*f", digits, std::fabs(v) < 1e-12 ? 0.0 : v);
  return b;
}

// A step of 1, 2 or 5 times a power of ten that gives about `count` ticks over the span.
double NiceStep(double span, int count) {
  const double raw = span / count;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * p >= raw) return m * p;
  }
  // Reached only if rounding leaves 10 * p just under raw.
  return 10 * p;
}

bool Save(const brevik::art::editorArt& art, const std::string& path) {
  const std::vector<std::uint8_t> png = brevik::art::encodePNG(art.panel.pix, art.panel.width, art.panel.height);
  // Checked before the file is opened, so a failed encoding does not truncate an existing picture.
  if (png.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // result counts too, since buffered data may fail to reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

// Frame, grid and tick labels of one plot area.
struct Area {
  int x0, y0, x1, y1;  // pixels
  double xmin, xmax, ymin, ymax;
  double X(double v) const { return x0 + (v - xmin) / (xmax - xmin) * (x1 - x0); }
  double Y(double v) const { return y1 - (v - ymin) / (ymax - ymin) * (y1 - y0); }
};

void Axes(brevik::art::editorArt& art, rastra::rastra2d::Rastra2D& gc, const Area& a, bool yTicks, bool xTicks) {
  const double xs = NiceStep(a.xmax - a.xmin, 10), ys = NiceStep(a.ymax - a.ymin, 6);
  // Starts at the first multiple of the step inside the range: for a minimum of -1.16 and a step
  // of 0.5 that is -1. The small allowance at the end keeps a last tick that accumulated rounding
  // has pushed just past the maximum.
  for (double v = std::ceil(a.xmin / xs) * xs; v <= a.xmax + 1e-9; v += xs) {
    Line(gc, a.X(v), a.y0, a.X(v), a.y1, grid, 1);
    if (xTicks) {
      const std::string s = Tick(v, xs);
      Text(art, s, static_cast<int>(a.X(v)) - TextWidth(s) / 2, a.y1 + 6);
    }
  }
  for (double v = std::ceil(a.ymin / ys) * ys; v <= a.ymax + 1e-9; v += ys) {
    Line(gc, a.x0, a.Y(v), a.x1, a.Y(v), grid, 1);
    if (yTicks) {
      const std::string s = Tick(v, ys);
      Text(art, s, a.x0 - 8 - TextWidth(s), static_cast<int>(a.Y(v)) - 9);
    }
  }
  // The frame is stroked after the grid so that it covers the ends of the grid lines.
  gc.SetFillColor({0, 0, 0, 0});
  gc.SetLineColor(axis);
  gc.SetLineWidth(1);
  gc.ResetPath();
  gc.MoveTo(a.x0, a.y0);
  gc.LineTo(a.x1, a.y0);
  gc.LineTo(a.x1, a.y1);
  gc.LineTo(a.x0, a.y1);
  gc.ClosePolygon();
  gc.DrawPath(rastra::rastra2d::DrawMode::Stroke);
}

// Dark to bright through violet and orange, for 0..1.
std::array<std::uint8_t, 3> Heat(double v) {
  static constexpr double stops[][3] = {{0, 0, 4}, {60, 15, 110}, {180, 40, 100}, {250, 130, 30}, {252, 250, 170}};
  v = std::clamp(v, 0.0, 1.0) * 4;
  // The limit of 3 keeps i + 1 inside the table at v = 1, where f becomes 1 and the last stop is
  // returned exactly.
  const int i = std::min(3, static_cast<int>(v));
  const double f = v - i;
  std::array<std::uint8_t, 3> c{};
  for (int k = 0; k < 3; ++k) {
    c[k] = static_cast<std::uint8_t>(std::lround(stops[i][k] + f * (stops[i + 1][k] - stops[i][k])));
  }
  return c;
}

}  // namespace

bool WritePlot(const std::string& path, const std::string& title, const std::string& xLabel, const std::string& yLabel,
               const std::vector<Curve>& curves) {
  const int height = 520;
  brevik::art::editorArt art = Canvas(height);
  auto gc = Pen(art);
  // The x range starts out from 0, so the axis includes 0 even when the curves begin later.
  Area a{left, top, width - right, height - bottom, 0, 1, -1, 1};
  double ymin = std::numeric_limits<double>::max(), ymax = -ymin, xmax = 0;
  for (const Curve& c : curves) {
    for (double v : c.y) {
      ymin = std::min(ymin, v);
      ymax = std::max(ymax, v);
    }
    // Only the first and last x are looked at, so the x values of a curve must be in ascending
    // order.
    if (!c.x.empty()) xmax = std::max(xmax, c.x.back());
    a.xmin = c.x.empty() ? a.xmin : std::min(a.xmin, c.x.front());
  }
  // With no y values the limits are still crossed, and a default range of -1 to 1 takes their
  // place.
  if (ymin > ymax) ymin = -1, ymax = 1;
  // The floor on the padding gives a flat curve a range above zero, which Area::Y and NiceStep
  // both need.
  const double pad = std::max(1e-6, 0.08 * (ymax - ymin));
  a.ymin = ymin - pad;
  a.ymax = ymax + pad;
  a.xmax = xmax > a.xmin ? xmax : a.xmin + 1;
  Axes(art, gc, a, true, true);
  gc.ClipBox(a.x0, a.y0, a.x1 + 1, a.y1 + 1);
  for (const Curve& c : curves) {
    gc.SetLineColor(c.color);
    gc.SetLineWidth(1.5);
    gc.ResetPath();
    // Runs over x and indexes y alongside it, so y needs at least as many values as x.
    for (std::size_t k = 0; k < c.x.size(); ++k) {
      if (k == 0) {
        gc.MoveTo(a.X(c.x[k]), a.Y(c.y[k]));
      } else {
        gc.LineTo(a.X(c.x[k]), a.Y(c.y[k]));
      }
    }
    gc.DrawPath(rastra::rastra2d::DrawMode::Stroke);
  }
  // Opens the clip again so that the legend is not confined to the plot area.
  gc.ClipBox(0, 0, width, height);
  Text(art, title, left, 10);
  Text(art, xLabel, 0, height - 28, width);
  Text(art, yLabel, 8, top - 26);
  // Legend, top left inside the area, on a backing that keeps it readable over the curves.
  int legendWidth = 0;
  for (const Curve& c : curves) legendWidth = std::max(legendWidth, TextWidth(c.label));
  // The backing must be filled before the legend rows are drawn, or it would cover them. It grows
  // by 24 pixels a curve, matching the step of y below.
  gc.SetFillColor({brevik::art::panelRGB[0], brevik::art::panelRGB[1], brevik::art::panelRGB[2], 230});
  gc.ResetPath();
  gc.MoveTo(a.x0 + 4, a.y0 + 4);
  gc.LineTo(a.x0 + 60 + legendWidth, a.y0 + 4);
  gc.LineTo(a.x0 + 60 + legendWidth, a.y0 + 16 + 24 * static_cast<double>(curves.size()));
  gc.LineTo(a.x0 + 4, a.y0 + 16 + 24 * static_cast<double>(curves.size()));
  gc.ClosePolygon();
  gc.DrawPath(rastra::rastra2d::DrawMode::Fill);
  int y = a.y0 + 10;
  for (const Curve& c : curves) {
    Line(gc, a.x0 + 12, y + 10, a.x0 + 40, y + 10, c.color, 3);
    Text(art, c.label, a.x0 + 48, y);
    y += 24;
  }
  return Save(art, path);
}

bool WriteSpectrograms(const std::string& path, const std::string& title, const std::vector<Panel>& panels,
                       double sampleRate, double from, double to, double maxHz) {
  const int panelHeight = 300, gap = 56;
  const int height = top + static_cast<int>(panels.size()) * (panelHeight + gap) + 10;
  brevik::art::editorArt art = Canvas(height);
  auto gc = Pen(art);
  // Must be a power of two, because PowerSpectrum runs a radix-2 FFT on it.
  const std::size_t size = 8192;
  const double binHz = sampleRate / static_cast<double>(size);
  for (std::size_t p = 0; p < panels.size(); ++p) {
    const int y0 = top + static_cast<int>(p) * (panelHeight + gap);
    Area a{left, y0, width - right, y0 + panelHeight, from, to, 0, maxHz};
    const int columns = a.x1 - a.x0;
    // The samples pointer is dereferenced unchecked, so it must not be null.
    const std::vector<float>& x = *panels[p].samples;
    std::vector<std::vector<double>> db(static_cast<std::size_t>(columns));
    double loudest = -300;
    for (int c = 0; c < columns; ++c) {
      const double t = from + (to - from) * (c + 0.5) / columns;
      const double centre = t * sampleRate;
      // The window is centred on the column's time. Columns less than half a window from the start
      // all show the first 8192 samples, and past the end of the signal PowerSpectrum fills with
      // zeros.
      const std::size_t begin = centre > size / 2.0 ? static_cast<std::size_t>(centre - size / 2.0) : 0;
      const std::vector<double> power = PowerSpectrum(x, begin, size);
      auto& col = db[static_cast<std::size_t>(c)];
      col.resize(static_cast<std::size_t>(panelHeight));
      for (int r = 0; r < panelHeight; ++r) {
        // Each pixel row shows the strongest bin it covers, so that no partial falls between rows.
        const double f0 = maxHz * (panelHeight - r - 1) / panelHeight;
        const double f1 = maxHz * (panelHeight - r) / panelHeight;
        std::size_t k0 = static_cast<std::size_t>(f0 / binHz), k1 = static_cast<std::size_t>(f1 / binHz);
        // A row narrower than a bin still reads one bin. For rows above half the sample rate k0
        // lies beyond the last bin, so the loop is skipped and the row gets the -300 dB floor.
        k1 = std::min(std::max(k1, k0), power.size() - 1);
        double m = 0;
        for (std::size_t k = k0; k <= k1; ++k) m = std::max(m, power[k]);
        const double v = 10 * std::log10(m + 1e-30);
        col[static_cast<std::size_t>(r)] = v;
        loudest = std::max(loudest, v);
      }
    }
    // A second pass, because the loudest value is known only once the whole panel is computed.
    // Each panel is scaled to its own loudest point, so equal colours in two panels need not mean
    // equal levels.
    for (int c = 0; c < columns; ++c) {
      for (int r = 0; r < panelHeight; ++r) {
        // Maps the top 100 dB onto 0 to 1: the loudest point gives 1, 40 dB below it gives 0.6,
        // and whatever lies more than 100 dB down is clamped to the darkest colour in Heat.
        const double v = (db[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] - loudest + 100) / 100;
        const auto rgb = Heat(v);
        std::uint8_t* px = art.panel.at(a.x0 + c, a.y0 + r);
        px[0] = rgb[0];
        px[1] = rgb[1];
        px[2] = rgb[2];
      }
    }
    // Comes after the pixels, which would otherwise overwrite the grid.
    Axes(art, gc, a, true, true);
    Text(art, panels[p].label, left + 10, y0 + 8);
  }
  Text(art, title, left, 10);
  Text(art, "Hz", 8, top - 26);
  Text(art, "time in s        colour: 0 dB to -100 dB", 0, height - 30, width);
  return Save(art, path);
}

}  // namespace quality
