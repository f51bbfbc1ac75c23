/*
 * Builds the editor's picture on the CPU in two stages. newEditorArt makes the fixed background
 * once: grain, flat panels and outlines. Each render then copies that background over the panel,
 * draws every dial frame and caption on top, and resizes the result if the window differs from the
 * layout. The panel, caption canvas, sums and scaled image live in editorArt and are reused
 * between frames, so one editorArt can serve only one render at a time. The dial strip and the
 * fonts are shared by all of them and stay unchanged once loaded.
 */
#include "harmonizer/art/editor_art.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <sys/random.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "harmonizer/art/embedded_assets.h"
#include "harmonizer/art/png_codec.h"
#include "rastra/rastra.h"
#include "harmonizer/signal/signal.h"

namespace brevik::art {

rgbaImage newRGBAImage(int width, int height) {
  rgbaImage img;
  // A size that is not positive yields an image with empty pixels, which newEditorArt and render
  // test for before touching any.
  if (width <= 0 || height <= 0) return img;
  img.width = width;
  img.height = height;
  img.stride = width * 4;
  img.pix.assign(static_cast<std::size_t>(img.stride) * static_cast<std::size_t>(height), 0);
  return img;
}

// ---- Dial strip -----------------------------------------------------------

const rgbaImage& dialStrip() {
  // Decoded once, on first use. The size check matters because compositeFrame finds frame k at
  // column k · dialSize without checking the strip's bounds.
  static const rgbaImage strip = [] {
    std::optional<rgbaImage> img = decodePNG({dialPNG, dialPNGSize});
    if (!img || img->width != dialSize * dialFrames || img->height != dialSize) {
      throw std::runtime_error("unexpected Brevik dial image");
    }
    return std::move(*img);
  }();
  return strip;
}

double dialPosition(const editorDial& dial, double value) {
  double p = std::clamp((value - dial.min) / (dial.max - dial.min), 0.0, 1.0);
  if (!(p >= 0)) p = 0;  // NaN
  // The curve bends the travel: 0 gives exponent 1 and a linear dial, 1 squares the position (0.5
  // becomes 0.25), and -1 takes its square root (0.25 becomes 0.5).
  return std::pow(p, std::exp2(dial.curve));
}

int dialFrameIndex(const editorDial& dial, double value) {
  double k = std::trunc(dialFrames * dialPosition(dial, value));
  if (!(k >= 0)) return 0;
  // Position 1 would land one past the last frame. With 64 frames, 0.5 picks frame 32, while 1.0
  // gives 64 and is cut to 63.
  return static_cast<int>(std::min(k, double{dialFrames - 1}));
}

namespace {

// Source-over of straight-alpha src onto dst.
inline void blendOver(std::uint8_t* d, const std::uint8_t* s) {
  unsigned sa = s[3];
  if (sa == 0) return;
  if (sa == 255) {
    std::memcpy(d, s, 4);
    return;
  }
  unsigned da = d[3];
  if (da == 255) {
    // Adding 127 rounds to nearest. Source 200 at alpha 128 over 100 gives (25600 + 12700 + 127) /
    // 255 = 150. The destination's alpha is already 255 and stays so.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * sa + d[c] * (255 - sa) + 127) / 255);
    return;
  }
  // Both translucent. Everything is scaled by 255 to stay in integers:
  // a255 = out alpha × 255, and each colour is weighted by its alpha share.
  unsigned dw = da * (255 - sa);
  // With both alphas at 128, dw is 128 · 127 = 16256 and a255 is 32640 + 16256 = 48896, which
  // becomes an output alpha of 192. The largest numerator below, 255 · 65025, fits easily in 32
  // bits.
  unsigned a255 = sa * 255 + dw;
  if (a255 == 0) return;
  for (int c = 0; c < 3; ++c) {
    unsigned num = s[c] * sa * 255 + d[c] * dw;
    d[c] = static_cast<std::uint8_t>((num + a255 / 2) / a255);
  }
  d[3] = static_cast<std::uint8_t>((a255 + 127) / 255);
}

// Pixels outside the destination are skipped one by one, so a dial may hang over any edge.
void compositeFrame(rgbaImage& dst, const rgbaImage& strip, int frame, int left, int top) {
  for (int row = 0; row < dialSize; ++row) {
    int y = top + row;
    if (y < 0 || y >= dst.height) continue;
    for (int col = 0; col < dialSize; ++col) {
      int x = left + col;
      if (x < 0 || x >= dst.width) continue;
      blendOver(dst.at(x, y), strip.at(frame * dialSize + col, row));
    }
  }
}

// ---- Background -----------------------------------------------------------

// A small, fast uniform generator; the grain only needs to look random.
class grainRandom {
 public:
  explicit grainRandom(std::uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  // Uniform in [0, 1) with 24 random bits.
  float next() {
    std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
    // The output is mixed from the old state, whose top five bits choose how far the result is
    // rotated.
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<std::uint32_t>(old >> 59u);
    // The mask turns a left shift of 32, undefined for a 32-bit value, into 0 when rot is 0.
    std::uint32_t r = (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    // 24 bits fit a float exactly, so the largest result is 1 - 2^-24 and never rounds up to 1.
    return static_cast<float>(r >> 8) * (1.0f / 16777216.0f);
  }

 private:
  std::uint64_t state_;
};

// Eight bytes from the kernel's random source. getrandom is in every glibc since 2.25, so the
// module keeps loading on older systems (the C++ library's random device needs a newer one).
// Should the call be refused (a sandbox's system-call filter), the clock still gives each window
// its own grain: the texture needs variety, not secrecy.
std::uint64_t freshSeed() {
  std::uint64_t seed = 0;
  ssize_t got;
  do {
    // A signal may interrupt the call before it delivers anything; only that case is retried.
    got = getrandom(&seed, sizeof seed, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof seed)) {
    seed ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  return seed;
}

}  // namespace

editorArt newEditorArt(const editorLayout& layout) { return newEditorArt(layout, freshSeed()); }

// The same layout and seed give the same grain, since the generator has no other input.
editorArt newEditorArt(const editorLayout& layout, std::uint64_t seed) {
  const int W = layout.size.Width;
  const int H = editorHeight;
  editorArt art;
  art.background = newRGBAImage(W, H);
  art.panel = newRGBAImage(W, H);
  if (art.background.pix.empty()) return art;

  // Texture: low-passed noise around the panel colour.
  grainRandom rng(seed);
  float n = 0;
  for (int y = 0; y < H; ++y) {
    std::uint8_t* p = art.background.at(0, y);
    for (int x = 0; x < W; ++x, p += 4) {
      float u = rng.next();
      // Each value keeps 97 percent of its predecessor, which smears the noise along the row. The
      // weights add up to 1 and the input lies within -1..1, so n does too, and a channel strays
      // at most 14 from the panel colour. The state carries over from one row to the next.
      n = (2 * u - 1) * 0.03f + 0.97f * n;
      for (int c = 0; c < 3; ++c) {
        float v = static_cast<float>(panelRGB[c]) + 14.0f * n;
        // Half to even, whatever rounding mode the host left behind.
        v = signal::roundHalfEven(v);
        p[c] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
      }
      p[3] = 255;
    }
  }

  // Flat panels, one per channel row.
  for (int top : {8, 151}) {
    // Covers rows 15 to 108 and 158 to 251, cut off at the image height.
    for (int y = top + 7; y <= top + 100 && y < H; ++y) {
      for (int x = 10; x <= W - 11; ++x) {
        std::uint8_t* p = art.background.at(x, y);
        p[0] = panelRGB[0];
        p[1] = panelRGB[1];
        p[2] = panelRGB[2];
      }
    }
  }

  // Outlines; the narrow layout uses thinner lines so that they stay crisp
  // at its quarter-pixel insets.
  const bool narrow = W == 325;
  const double inset = narrow ? 0.75 : 1.0;
  const double l = narrow ? 8.75 : 9.0;
  const double r = narrow ? 317.25 : W - 9.0;
  rastra::Context ctx = rastra::NewContext(W, H);
  // The context is handed the background's own pixel memory, so that buffer must not be
  // reallocated while drawing goes on.
  ctx.rastra2d.Attach(art.background.pix.data(), W, H, art.background.stride);
  auto& gc = ctx.rastra2d.impl;
  // A fill with zero alpha leaves the grain and the flat panels inside the outline as they are.
  gc.SetFillColor({0, 0, 0, 0});
  gc.SetLineColor({236, 234, 230, 255});
  // The line is twice the inset wide and the path is moved in by one inset, so a stroke centred on
  // its path starts at y = 8 in both layouts.
  gc.SetLineWidth(2 * inset);
  gc.RoundedRectVariableRadii(l, 8 + inset, r, 114 - inset, 6, 6, 6, 6);
  gc.RoundedRectVariableRadii(l, 151 + inset, r, 258 - inset, 6, 6, 6, 6);
  return art;
}

// ---- Captions -------------------------------------------------------------

void paintCaption(editorArt& art, std::string_view text, int x, int y, int boxWidth, int font) {
  paintCaption(art, editorFonts(), text, x, y, boxWidth, font);
}

// Draws the text at four times the size in both directions on a scratch canvas, then averages each
// 4 × 4 block into one panel pixel. This lets glyphs start at quarter-pixel positions. A boxWidth
// of 0 or less means left-aligned at x; otherwise the text is centred in the box.
void paintCaption(editorArt& art, const captionFonts& fonts, std::string_view text, int x, int y, int boxWidth,
                  int font) {
  const int H = captionFontHeight[font];
  const int A = captionAdvance(fonts, text, font);
  // The last glyph's bitmap reaches 8 samples past its advance, so A + 8 samples are needed,
  // rounded up to whole pixels. An A of 50 gives 61 / 4 = 15 pixels, or 60 samples for the 58 in
  // use.
  const int w = (A + 11) / 4;
  const int cw = 4 * w, ch = 4 * H;
  const std::size_t need = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch) * 3;
  // The canvas only ever grows, so a shorter caption after a longer one uses just the front of it.
  // What the last caption left there is painted over below.
  if (art.caption.size() < need) art.caption.resize(need);
  std::uint8_t* canvas = art.caption.data();
  const std::size_t rowBytes = static_cast<std::size_t>(cw) * 3;
  for (std::size_t i = 0; i < rowBytes; i += 3) std::memcpy(canvas + i, panelRGB, 3);
  for (int row = 1; row < ch; ++row) std::memcpy(canvas + row * rowBytes, canvas, rowBytes);

  int offset = 0;
  for (char c : text) {
    const editorGlyph& g = fonts.glyphs[static_cast<std::size_t>(font)][static_cast<unsigned char>(c)];
    if (g.rgb) {
      const std::size_t gw = static_cast<std::size_t>(g.advance) + 8;
      for (int row = 0; row < ch; ++row) {
        const std::uint8_t* src = g.rgb + static_cast<std::size_t>(row) * gw * 3;
        std::uint8_t* dst = canvas + row * rowBytes + static_cast<std::size_t>(offset) * 3;
        const std::uint32_t r = g.firstRow + static_cast<std::uint32_t>(row);
        // Copying only the runs matters because neighbouring bitmaps overlap by 8 samples: whole
        // rows would let one glyph's blank margin erase the end of the glyph before it.
        for (std::uint32_t k = fonts.rowRuns[r]; k < fonts.rowRuns[r + 1]; ++k) {
          const glyphRun run = fonts.runs[k];
          std::memcpy(dst + run.col * 3, src + run.col * 3, static_cast<std::size_t>(run.len) * 3);
        }
      }
    }
    offset += g.advance;
  }

  // The extra pixel to the left makes up for 4 of the 8 samples by which a bitmap is wider than
  // its advance. With a box of 60 and an A of 160, the text is 40 pixels wide and starts at (60 -
  // 40) / 2 - 1 = 9.
  const int d = boxWidth <= 0 ? -1 : (boxWidth - A / 4) / 2 - 1;
  rgbaImage& panel = art.panel;
  if (art.captionSums.size() < rowBytes) art.captionSums.resize(rowBytes);
  std::uint16_t* sums = art.captionSums.data();
  for (int row = 0; row < H; ++row) {
    const int py = y + row;
    if (py < 0 || py >= panel.height) continue;
    // Sum each 4 × 4 block: first the four rows per sample column (a
    // contiguous loop the compiler vectorises), then four columns.
    const std::uint8_t* r0 = canvas + static_cast<std::size_t>(row) * 4 * rowBytes;
    const std::uint8_t* r1 = r0 + rowBytes;
    const std::uint8_t* r2 = r1 + rowBytes;
    const std::uint8_t* r3 = r2 + rowBytes;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= rowBytes; i += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + i));
      __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + i));
      __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + i));
      // Bytes are widened to 16 bits before adding, since four of them can reach 1020. The low and
      // high halves together yield 16 sums per step.
      __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                 _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(e, zero)));
      __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                                 _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(e, zero)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), hi);
    }
#endif
    // Finishes the bytes left over from the 16-byte steps, or does the whole row where SSE2 is not
    // available. The sums are the same either way.
    for (; i < rowBytes; ++i) {
      sums[i] = static_cast<std::uint16_t>(r0[i] + r1[i] + r2[i] + r3[i]);
    }
    for (int col = 0; col < w; ++col) {
      const int px = x + col + d;
      if (px < 0 || px >= panel.width) continue;
      // Twelve sums make one pixel: four sample columns of three channels, which is why the terms
      // below lie 3 apart.
      const std::uint16_t* s = sums + static_cast<std::size_t>(col) * 12;
      std::uint8_t* p = panel.at(px, py);
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0u + s[c] + s[3 + c] + s[6 + c] + s[9 + c];
        // Adds the caption's difference from the panel colour instead of overwriting. A block
        // without glyph pixels averages to exactly panelRGB and changes nothing, so no box shows
        // where a caption lies on grain. Over a flat panel the result is the plain average.
        int v = static_cast<int>(sum / 16) + p[c] - panelRGB[c];
        p[c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
    }
  }
}

// ---- Frame ----------------------------------------------------------------

std::span<const std::uint8_t> render(editorArt& art, layoutSize window, const editorLayout& layout,
                                     const editorValues& values) {
  if (art.panel.pix.empty()) return {};
  // Wipes the previous frame's dials and captions. Both images were created with the same size, so
  // one copy covers everything.
  std::memcpy(art.panel.pix.data(), art.background.pix.data(), art.panel.pix.size());

  const rgbaImage& strip = dialStrip();
  for (const editorDial& dial : layout.dials) {
    // An id outside the value array draws the dial as if its value were 0.
    double v =
        dial.id >= 0 && dial.id < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(dial.id)] : 0.0;
    compositeFrame(art.panel, strip, dialFrameIndex(dial, v), dial.x - dialSize / 2, dial.y - dialSize / 2);
    paintCaption(art, dial.title, dial.titleLeft, dial.titleTop, dial.titleWidth, titleFont);
    paintCaption(art, caption(dial, v), dial.valueLeft, dial.valueTop, dial.valueWidth, valueFont);
  }
  const bool narrow = layout.size.Width == 325;
  paintCaption(art, "Encoding:", narrow ? 39 : 85, 120, 0, titleFont);
  paintCaption(art, values[0] >= 0.5 ? "Mid / Side" : "Left / Right", layout.encoding.Min.X, 120,
               layout.encoding.Max.X - layout.encoding.Min.X, titleFont);

  const int W = art.panel.width, H = art.panel.height;
  // The result is a view into art, here of the panel and below of the scaled copy. Its contents
  // last only until the next render into the same art.
  if (window.Width == W && window.Height == H) return art.panel.pix;
  if (window.Width <= 0 || window.Height <= 0) return {};

  const std::size_t bytes = static_cast<std::size_t>(window.Width) * static_cast<std::size_t>(window.Height) * 4;
  if (art.scaled.size() != bytes) art.scaled.assign(bytes, 0);
  // Nearest neighbour: destination (x, y) takes source (x·W/W', y·H/H').
  // Columns step exactly with a remainder instead of a division per pixel;
  // a row that maps to the same source row as the one before is copied.
  std::uint8_t* dst = art.scaled.data();
  const std::size_t rowBytes = static_cast<std::size_t>(window.Width) * 4;
  // No source row is -1, so the first row is always built and never copied from in front of the
  // buffer.
  int previousSource = -1;
  for (int y = 0; y < window.Height; ++y, dst += rowBytes) {
    // Widened to 64 bits so that the product cannot overflow for tall windows.
    int sy = static_cast<int>(static_cast<std::int64_t>(y) * H / window.Height);
    if (sy == previousSource) {
      std::memcpy(dst, dst - rowBytes, rowBytes);
      continue;
    }
    previousSource = sy;
    const std::uint8_t* srcRow = art.panel.at(0, sy);
    int sx = 0, rem = 0;
    std::uint8_t* out = dst;
    for (int x = 0; x < window.Width; ++x, out += 4) {
      std::memcpy(out, srcRow + static_cast<std::size_t>(sx) * 4, 4);
      rem += W;
      // A loop, not a single test, because shrinking can skip several source columns at once. From
      // 3 columns to 2, x = 0 reads column 0, the remainder 3 steps once, and x = 1 reads column
      // 1. After the last pixel sx may pass the row's end, but it is not read again.
      while (rem >= window.Width) {
        rem -= window.Width;
        ++sx;
      }
    }
  }
  return art.scaled;
}

}  // namespace brevik::art
