// The composed editor frame: background, dials, captions and scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "harmonizer/art/editor_art.h"
#include "images/golden_image.h"

using namespace brevik::art;

namespace {

editorValues valuesAtMin(const editorLayout& layout) {
  editorValues v{};
  for (const auto& d : layout.dials) v[static_cast<std::size_t>(d.id)] = d.min;
  return v;
}

editorValues valuesAtMax(const editorLayout& layout) {
  editorValues v{};
  for (const auto& d : layout.dials) v[static_cast<std::size_t>(d.id)] = d.max;
  return v;
}

// The frame's pixels copied out (a render's span is only valid until the
// next render).
std::vector<std::uint8_t> frame(editorArt& art, layoutSize size, const editorLayout& layout, const editorValues& v) {
  auto px = render(art, size, layout, v);
  return {px.begin(), px.end()};
}

// Source-over of frame k of the strip onto an opaque background pixel.
std::array<std::uint8_t, 3> expectedDialPixel(const std::uint8_t* bg, int k, int col, int row) {
  const rgbaImage& strip = dialStrip();
  const std::uint8_t* s = strip.at(k * dialSize + col, row);
  std::array<std::uint8_t, 3> out;
  for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((s[c] * s[3] + bg[c] * (255 - s[3]) + 127) / 255);
  return out;
}

}  // namespace

TEST(DialStrip, HasSixtyFiveFramesThatDiffer) {
  const rgbaImage& strip = dialStrip();
  ASSERT_EQ(strip.width, 2340);
  ASSERT_EQ(strip.height, 36);
  auto frameBytes = [&](int k) {
    std::vector<std::uint8_t> out;
    for (int row = 0; row < dialSize; ++row)
      out.insert(out.end(), strip.at(k * dialSize, row), strip.at(k * dialSize, row) + dialSize * 4);
    return out;
  };
  for (int k = 1; k < dialFrames; ++k) EXPECT_NE(frameBytes(k), frameBytes(k - 1)) << k;
  EXPECT_EQ(strip.at(0, 0)[3], 0);  // the corners are transparent
}

TEST(DialStrip, FrameIndexFromValue) {
  const editorLayout layout = modernEditorLayout();
  const editorDial& detune = layout.dials[0];
  const editorDial& delay = layout.dials[1];
  const editorDial& lowpass = layout.dials[2];
  EXPECT_EQ(dialFrameIndex(detune, -20), 0);
  EXPECT_EQ(dialFrameIndex(detune, 20), 64);  // 65 × 1 is limited to 64
  EXPECT_EQ(dialFrameIndex(detune, 0), 32);
  EXPECT_EQ(dialFrameIndex(detune, 500), 64);
  EXPECT_EQ(dialFrameIndex(detune, -500), 0);
  EXPECT_EQ(dialFrameIndex(detune, std::nan("")), 0);
  EXPECT_EQ(dialFrameIndex(delay, delay.min), 0);
  EXPECT_EQ(dialFrameIndex(delay, 80), 64);
  // The curve spreads the low end: 10 ms of 80 sits well past an eighth.
  EXPECT_EQ(dialFrameIndex(delay, 10), 18);
  EXPECT_EQ(dialFrameIndex(lowpass, 20000), 64);
  EXPECT_EQ(dialFrameIndex(lowpass, 20), 0);
}

TEST(Render, DialsAtMinimumAndMaximumShowFramesZeroAndSixtyFour) {
  for (bool early : {false, true}) {
    const editorLayout layout = editorLayoutFor(early);
    editorArt art = newEditorArt(layout, 1);
    for (int k : {0, 64}) {
      auto px = frame(art, layout.size, layout, k == 0 ? valuesAtMin(layout) : valuesAtMax(layout));
      for (const auto& d : layout.dials) {
        for (int row = 0; row < dialSize; ++row)
          for (int col = 0; col < dialSize; ++col) {
            int x = d.x - 18 + col, y = d.y - 18 + row;
            const std::uint8_t* got = &px[(static_cast<std::size_t>(y) * layout.size.Width + x) * 4];
            auto want = expectedDialPixel(art.background.at(x, y), k, col, row);
            ASSERT_EQ(got[0], want[0]) << d.title << " frame " << k << " at " << col << "," << row;
            ASSERT_EQ(got[1], want[1]);
            ASSERT_EQ(got[2], want[2]);
            ASSERT_EQ(got[3], 255);
          }
      }
    }
  }
}

TEST(Render, LogicalSizeReturnsThePanelItself) {
  const editorLayout layout = modernEditorLayout();
  editorArt art = newEditorArt(layout, 7);
  auto px = render(art, layout.size, layout, valuesAtMin(layout));
  EXPECT_EQ(px.data(), art.panel.pix.data());
  EXPECT_EQ(px.size(), 414u * 267 * 4);
  EXPECT_TRUE(art.scaled.empty());
  EXPECT_TRUE(render(art, {0, 0}, layout, valuesAtMin(layout)).empty());
}

TEST(Render, ScalingToTwiceTheSizeDoublesEveryPixel) {
  const editorLayout layout = modernEditorLayout();
  editorArt art = newEditorArt(layout, 7);
  const editorValues v = valuesAtMax(layout);
  auto small = frame(art, layout.size, layout, v);
  auto big = frame(art, {828, 534}, layout, v);
  ASSERT_EQ(big.size(), 828u * 534 * 4);
  for (int y = 0; y < 534; ++y)
    for (int x = 0; x < 828; ++x)
      ASSERT_EQ(std::memcmp(&big[(static_cast<std::size_t>(y) * 828 + x) * 4],
                            &small[(static_cast<std::size_t>(y / 2) * 414 + x / 2) * 4], 4),
                0)
          << x << "," << y;
}

TEST(Render, OddScalesPickTheNearestSourcePixelByIntegerDivision) {
  const editorLayout layout = earlyEditorLayout();
  editorArt art = newEditorArt(layout, 3);
  const editorValues v = valuesAtMin(layout);
  auto small = frame(art, layout.size, layout, v);
  const layoutSize sizes[] = {{488, 401}, {200, 100}, {1, 1}};
  for (layoutSize s : sizes) {
    auto big = frame(art, s, layout, v);
    ASSERT_EQ(big.size(), static_cast<std::size_t>(s.Width) * s.Height * 4);
    for (int y = 0; y < s.Height; ++y)
      for (int x = 0; x < s.Width; ++x) {
        int sx = x * 325 / s.Width, sy = y * 267 / s.Height;
        ASSERT_EQ(std::memcmp(&big[(static_cast<std::size_t>(y) * s.Width + x) * 4],
                              &small[(static_cast<std::size_t>(sy) * 325 + sx) * 4], 4),
                  0)
            << s.Width << "x" << s.Height << " at " << x << "," << y;
      }
  }
}

TEST(Background, FlatPanelsOpaqueTextureAndSeededGrain) {
  const editorLayout layout = modernEditorLayout();
  editorArt a = newEditorArt(layout, 11), b = newEditorArt(layout, 11), c = newEditorArt(layout, 12);
  EXPECT_EQ(a.background.pix, b.background.pix);
  EXPECT_NE(a.background.pix, c.background.pix);
  // (The outline's rounded corners reach into the flat area's corners.)
  for (int top : {8, 151})
    for (int y = top + 7; y <= top + 100; ++y)
      for (int x = 10; x <= 403; ++x) {
        bool nearCorner = (x < 16 || x > 397) && (y < top + 13 || y > top + 94);
        if (nearCorner) continue;
        const std::uint8_t* p = a.background.at(x, y);
        ASSERT_TRUE(p[0] == panelRGB[0] && p[1] == panelRGB[1] && p[2] == panelRGB[2]) << x << "," << y;
      }
  int varied = 0;
  for (int y = 0; y < 267; ++y)
    for (int x = 0; x < 414; ++x) {
      const std::uint8_t* p = a.background.at(x, y);
      ASSERT_EQ(p[3], 255);
      if (p[0] != panelRGB[0]) ++varied;
    }
  EXPECT_GT(varied, 1000);  // the texture shows between and around the panels
}

TEST(Background, NarrowLayoutHasThinnerOutlines) {
  // Middle of the top edge of the upper panel: the outline is 2 pixels wide
  // (rows 8, 9) at 414, and 1.5 (row 8 full, row 9 half) at 325.
  const std::uint8_t line[3] = {236, 234, 230};
  editorArt wide = newEditorArt(modernEditorLayout(), 5);
  editorArt narrow = newEditorArt(earlyEditorLayout(), 5);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(wide.background.at(200, 8)[c], line[c]);
    EXPECT_EQ(wide.background.at(200, 9)[c], line[c]);
    EXPECT_LT(wide.background.at(200, 10)[c], 60);
    EXPECT_LT(wide.background.at(200, 7)[c], 60);
    EXPECT_EQ(narrow.background.at(160, 8)[c], line[c]);
    EXPECT_GT(narrow.background.at(160, 9)[c], 100);
    EXPECT_LT(narrow.background.at(160, 9)[c], 160);
    EXPECT_LT(narrow.background.at(160, 10)[c], 60);
  }
  // Left edges: x 8..9 at 414; x 8 full and 9 half at 325 (l = 8.75).
  EXPECT_EQ(wide.background.at(9, 60)[0], 236);
  EXPECT_EQ(narrow.background.at(8, 60)[0], 236);
  EXPECT_LT(narrow.background.at(9, 60)[0], 160);
  // Right edges: r = W − 9 = 405 at 414 (pixels 404, 405), 317.25 at 325.
  EXPECT_EQ(wide.background.at(404, 60)[0], 236);
  EXPECT_EQ(wide.background.at(405, 60)[0], 236);
  EXPECT_EQ(narrow.background.at(317, 60)[0], 236);
  EXPECT_LT(narrow.background.at(316, 60)[0], 160);
}

TEST(Render, EncodingCaptionsPlacementAndState) {
  for (bool early : {false, true}) {
    const editorLayout layout = editorLayoutFor(early);
    const int label = early ? 39 : 85;
    editorArt art = newEditorArt(layout, 9);
    editorValues v = valuesAtMin(layout);
    auto leftRight = frame(art, layout.size, layout, v);
    v[0] = 0.5;
    auto midSide = frame(art, layout.size, layout, v);
    int firstChanged = layout.size.Width, changedInBox = 0, stateDiffers = 0;
    for (int y = 120; y < 144; ++y)
      for (int x = 0; x < layout.size.Width; ++x) {
        std::size_t i = (static_cast<std::size_t>(y) * layout.size.Width + x) * 4;
        bool changed = std::memcmp(&leftRight[i], art.background.at(x, y), 3) != 0;
        if (changed && x < layout.encoding.Min.X) firstChanged = std::min(firstChanged, x);
        if (changed && x >= layout.encoding.Min.X) ++changedInBox;
        if (std::memcmp(&leftRight[i], &midSide[i], 3) != 0) {
          ++stateDiffers;
          EXPECT_GE(x, layout.encoding.Min.X);
          EXPECT_LT(x, layout.encoding.Max.X);
        }
      }
    EXPECT_GE(firstChanged, label - 1) << early;  // "Encoding:" starts one pixel left of its x
    EXPECT_LE(firstChanged, label + 2) << early;
    EXPECT_GT(changedInBox, 50);
    EXPECT_GT(stateDiffers, 50);  // "Left / Right" below 0.5, "Mid / Side" from 0.5
  }
}

TEST(Background, TextureIsOneLowPassedGrainAroundThePanelColour) {
  // Each texture pixel is panelRGB[c] + 14n rounded half to even, with one n
  // shared by the three channels, |n| ≤ 0.03 / (1 − 0.97) = 1, and n moving
  // by at most 14 × 0.06 < 1 from one pixel to the next in memory order.
  for (bool early : {false, true}) {
    const editorLayout layout = editorLayoutFor(early);
    const int W = layout.size.Width;
    // This seed puts one pixel of each layout on a tie (14n = −0.5 there:
    // 18.5, 17.5 and 14.5 become 18, 18 and 14).
    editorArt art = newEditorArt(layout, 154);
    // Pixels beyond the outlines' outer edges (plus a pixel of margin); the
    // outline's outer edge lies at x = 8 and x = W − 8 (318 at 325), y = 8
    // and 114, 151 and 258.
    const int right = early ? 318 : W - 8;
    auto isTexture = [&](int x, int y) {
      bool inX = x >= 7 && x <= right;
      return !(inX && ((y >= 7 && y <= 114) || (y >= 150 && y <= 258)));
    };
    int count = 0, ties = 0, previous = 0;
    bool havePrevious = false;
    double sum = 0, sumSquares = 0;
    for (int y = 0; y < editorHeight; ++y)
      for (int x = 0; x < W; ++x) {
        if (!isTexture(x, y)) {
          havePrevious = false;
          continue;
        }
        const std::uint8_t* p = art.background.at(x, y);
        const int off[3] = {p[0] - panelRGB[0], p[1] - panelRGB[1], p[2] - panelRGB[2]};
        for (int c = 0; c < 3; ++c) ASSERT_LE(std::abs(off[c]), 14) << x << "," << y;
        if (off[0] != off[1] || off[1] != off[2]) {
          // Only 14n on a half can split the channels: each then takes the
          // even one of its two neighbours (R and B one way, G the other,
          // since 19 and 15 are odd and 18 even). Any channel that rounded
          // away from the rest must hold an even value.
          ++ties;
          const int lo = std::min({off[0], off[1], off[2]});
          for (int c = 0; c < 3; ++c) {
            ASSERT_TRUE(off[c] == lo || off[c] == lo + 1) << x << "," << y;
          }
          bool loEven = true, hiEven = true;
          for (int c = 0; c < 3; ++c) {
            if (p[c] % 2 != 0) (off[c] == lo ? loEven : hiEven) = false;
          }
          ASSERT_TRUE(loEven || hiEven) << x << "," << y;
          havePrevious = false;
        } else {
          if (havePrevious) {
            ASSERT_LE(std::abs(off[0] - previous), 1) << x << "," << y;
          }
          previous = off[0];
          havePrevious = true;
        }
        ++count;
        sum += off[0];
        sumSquares += off[0] * off[0];
      }
    ASSERT_GT(count, 15000);
    EXPECT_EQ(ties, 1) << early;  // half away from zero would make the channels agree
    // Its spread: n settles at a standard deviation of
    // 0.03 × sqrt((1/3) / (1 − 0.97²)) ≈ 0.071, so 14n at about 1.
    const double mean = sum / count;
    const double sd = std::sqrt(sumSquares / count - mean * mean);
    EXPECT_GT(sd, 0.75) << early;
    EXPECT_LT(sd, 1.35) << early;
  }
}

// The art as a whole: the dial strip, the static background of each class (a fixed grain) and a
// frame of each with every dial at its maximum.
TEST(Art, PicturesMatchTheirReferences) {
  const rgbaImage& strip = dialStrip();
  EXPECT_TRUE(goldenimage::Matches("art/dial-strip.png", strip.pix, strip.width, strip.height));
  for (bool early : {false, true}) {
    const editorLayout layout = editorLayoutFor(early);
    const std::string word = early ? "quellon-2009" : "quellon";
    editorArt art = newEditorArt(layout, 2009);
    EXPECT_TRUE(goldenimage::Matches("art/background-" + word + ".png", art.background.pix, art.background.width,
                                     art.background.height));
    EXPECT_TRUE(goldenimage::Matches("art/frame-" + word + "-max.png",
                                     frame(art, layout.size, layout, valuesAtMax(layout)), layout.size.Width,
                                     layout.size.Height));
  }
}
