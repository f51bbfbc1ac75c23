// Caption fonts: the record format, painting arithmetic and value texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "harmonizer/art/editor_art.h"
#include "harmonizer/art/embedded_assets.h"

using namespace brevik::art;

namespace {

std::vector<std::uint8_t> embeddedFontData() { return gunzipCaptionData({captionData, captionDataSize}); }

void expectCaptionFault(std::vector<std::uint8_t> data) {
  try {
    unpackCaptionFonts(std::move(data));
    FAIL() << "malformed caption data was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unexpected Brevik caption data");
  }
}

// Caption data where every glyph has advance 0 except the given ones, whose
// bitmaps are painted by `pixel(font, col, row)` (RGB, panel = transparent).
struct syntheticGlyph {
  char ch;
  int advance;
  std::array<std::uint8_t, 3> (*pixel)(int col, int row);
};

std::vector<std::uint8_t> syntheticFontData(const std::vector<syntheticGlyph>& glyphs) {
  std::vector<std::uint8_t> data;
  for (int f = 0; f < 2; ++f) {
    const int H = captionFontHeight[f];
    for (char ch : captionAlphabet) {
      const syntheticGlyph* g = nullptr;
      for (const auto& s : glyphs)
        if (s.ch == ch) g = &s;
      int a = g ? g->advance : 0;
      data.push_back(static_cast<std::uint8_t>(a));
      for (int row = 0; row < 4 * H; ++row) {
        for (int col = 0; col < a + 8; ++col) {
          std::array<std::uint8_t, 3> rgb =
              g ? g->pixel(col, row) : std::array<std::uint8_t, 3>{panelRGB[0], panelRGB[1], panelRGB[2]};
          data.insert(data.end(), rgb.begin(), rgb.end());
        }
      }
    }
  }
  return data;
}

constexpr std::array<std::uint8_t, 3> white{255, 255, 255};
constexpr std::array<std::uint8_t, 3> panel{panelRGB[0], panelRGB[1], panelRGB[2]};

// An art whose panel is all panel colour, for painting tests.
editorArt flatArt(int w, int h) {
  editorArt art;
  art.panel = newRGBAImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = art.panel.at(x, y);
      p[0] = panelRGB[0];
      p[1] = panelRGB[1];
      p[2] = panelRGB[2];
      p[3] = 255;
    }
  return art;
}

bool isPanel(const editorArt& art, int x, int y) {
  const std::uint8_t* p = art.panel.at(x, y);
  return p[0] == panelRGB[0] && p[1] == panelRGB[1] && p[2] == panelRGB[2];
}

}  // namespace

TEST(CaptionData, EmbeddedFontsUnpackWithEveryCharacter) {
  const captionFonts& fonts = editorFonts();
  for (int f = 0; f < 2; ++f) {
    for (char ch : captionAlphabet) {
      const editorGlyph& g = fonts.glyphs[f][static_cast<unsigned char>(ch)];
      EXPECT_GT(g.advance, 0) << "font " << f << " '" << ch << "'";
      EXPECT_NE(g.rgb, nullptr);
    }
    EXPECT_EQ(fonts.glyphs[f]['#'].advance, 0);  // outside the alphabet
    EXPECT_EQ(fonts.glyphs[f]['#'].rgb, nullptr);
    // Digits share one advance, so changing values do not jitter.
    for (char d = '1'; d <= '9'; ++d) EXPECT_EQ(fonts.glyphs[f][d].advance, fonts.glyphs[f]['0'].advance);
  }
  EXPECT_EQ(&editorFonts(), &fonts);  // unpacked once
}

TEST(CaptionData, OneByteTooLongOrTooShortIsRejected) {
  std::vector<std::uint8_t> data = embeddedFontData();
  ASSERT_NO_THROW(unpackCaptionFonts(data));
  auto longer = data;
  longer.push_back(0);
  expectCaptionFault(longer);
  auto shorter = data;
  shorter.pop_back();
  expectCaptionFault(shorter);
  expectCaptionFault({});
}

TEST(CaptionData, BrokenGzipIsRejected) {
  std::vector<std::uint8_t> gz(captionData, captionData + captionDataSize);
  const std::vector<std::vector<std::uint8_t>> broken = {
      {},
      {'n', 'o', 't', ' ', 'g', 'z', 'i', 'p'},
      std::vector<std::uint8_t>(gz.begin(), gz.begin() + static_cast<long>(gz.size() / 2)),  // truncated
      [&] {
        auto g = gz;
        g.push_back(0x1f);
        return g;
      }(),  // trailing byte
  };
  for (const auto& b : broken) {
    try {
      gunzipCaptionData(b);
      FAIL() << "accepted " << b.size() << " bytes";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unexpected Brevik caption data");
    }
  }
}

TEST(PaintCaption, WidthCentringAndLeftAlignment) {
  // 'A': advance 8 (two output pixels), ink in the first output column only.
  auto data = syntheticFontData({{'A', 8, [](int col, int) { return col < 4 ? white : panel; }}});
  auto fonts = unpackCaptionFonts(std::move(data));
  ASSERT_EQ(captionAdvance(*fonts, "AAA", valueFont), 24);

  struct Case {
    std::string text;
    int box;
    std::vector<int> inked;  // columns relative to x
  };
  const Case cases[] = {
      {"A", 0, {-1}},           // box 0: one pixel left of x
      {"AAA", 0, {-1, 1, 3}},   // glyphs every two pixels
      {"A", 20, {8}},           // (20 − 8/4) / 2 − 1 = 8
      {"AAA", 21, {6, 8, 10}},  // (21 − 6) / 2 − 1 = 6
      {"AAA", 3, {-2, 0, 2}},   // box narrower than the text: (3 − 6) / 2 − 1 = −2
  };
  for (const Case& c : cases) {
    editorArt art = flatArt(60, 30);
    paintCaption(art, *fonts, c.text, 20, 5, c.box, valueFont);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 60; ++x) {
        bool inRows = y >= 5 && y < 5 + captionFontHeight[valueFont];
        bool expected = inRows && std::find(c.inked.begin(), c.inked.end(), x - 20) != c.inked.end();
        ASSERT_EQ(!isPanel(art, x, y), expected) << c.text << " box " << c.box << " at " << x << "," << y;
      }
  }
}

TEST(PaintCaption, AveragesBlocksAndAddsItsDifferenceFromThePanel) {
  // Left half of each output pixel's 4 × 4 block white: a quarter of a pixel
  // column per sample column, so the average is exactly (2·255 + 2·panel) / 4.
  auto data = syntheticFontData({{'B', 4, [](int col, int) { return col % 4 < 2 ? white : panel; }}});
  auto fonts = unpackCaptionFonts(std::move(data));
  editorArt art = flatArt(10, 30);
  std::uint8_t* base = art.panel.at(4, 6);
  base[0] = 250;  // a bright pixel saturates instead of wrapping
  paintCaption(art, *fonts, "B", 5, 6, 0, titleFont);
  for (int c = 0; c < 3; ++c) {
    int average = (8 * 255 + 8 * panelRGB[c]) / 16;
    if (c == 0) {
      EXPECT_EQ(art.panel.at(4, 6)[0], 255);
    } else {
      EXPECT_EQ(art.panel.at(4, 6)[c], average) << c;
    }
    EXPECT_EQ(art.panel.at(4, 7)[c], average) << c;
  }
  EXPECT_EQ(art.panel.at(4, 6)[3], 255);
}

TEST(PaintCaption, LaterGlyphsOverwriteEarlierOnesWhereTheyOverlap) {
  // 'A': advance 4, red over its whole 12-column bitmap, so it reaches 8
  // sample columns into the next glyph. 'B' at offset 4: blue from its third
  // bitmap column on; its first two are transparent and keep A's red.
  auto data = syntheticFontData({
      {'A', 4,
       [](int, int) {
         return std::array<std::uint8_t, 3>{200, 0, 0};
       }},
      {'B', 4,
       [](int col, int) {
         return col < 2 ? panel : std::array<std::uint8_t, 3>{0, 0, 200};
       }},
  });
  auto fonts = unpackCaptionFonts(std::move(data));
  editorArt art = flatArt(12, 30);
  paintCaption(art, *fonts, "AB", 5, 2, 0, valueFont);  // output columns 4..7
  // Sample columns 0..3: A alone; 4, 5: A under B's transparent columns;
  // 6..11: both, B on top; 12..15: B alone.
  const std::array<std::uint8_t, 3> expected[4] = {{200, 0, 0}, {100, 0, 100}, {0, 0, 200}, {0, 0, 200}};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < captionFontHeight[valueFont]; ++row) {
      const std::uint8_t* p = art.panel.at(4 + col, 2 + row);
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(p[c], expected[col][c]) << "column " << col << " row " << row << " channel " << c;
      }
    }
}

TEST(PaintCaption, NonAsciiTextIsAFault) {
  editorArt art = flatArt(10, 30);
  EXPECT_THROW(paintCaption(art, "\xC3\xA9", 0, 0, 0, titleFont), std::runtime_error);
}

TEST(ValueCaptions, TextsOfEachDial) {
  editorDial detune, delay, lowpass, mix;
  detune.title = "Detune";
  delay.title = "Delay";
  lowpass.title = "Lowpass";
  mix.title = "Mix";
  struct Case {
    const editorDial* dial;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {&lowpass, 20000, "20 kHz"},
      {&lowpass, 1234.5, "1.23 kHz"},
      {&lowpass, 1000, "1 kHz"},
      {&lowpass, 999, "999 Hz"},
      {&lowpass, 52.5, "52.5 Hz"},
      {&delay, 12.34, "12.3 ms"},
      {&delay, static_cast<double>(0.001f), "0 ms"},
      {&delay, 80, "80 ms"},
      {&delay, 0.25, "0.2 ms"},  // tenths round half to even
      {&mix, 33, "66.5 %"},
      {&mix, -100, "0 %"},
      {&mix, 100, "100 %"},
      {&detune, -12.5, "-12 Cent"},
      {&detune, 12.5, "12 Cent"},
      {&detune, 13.5, "14 Cent"},
      {&detune, -0.4, "0 Cent"},
      {&detune, 20, "20 Cent"},
  };
  for (const Case& c : cases) EXPECT_EQ(caption(*c.dial, c.value), c.text) << c.value;
}

TEST(ValueCaptions, EditorNumberUsesExponentsOnlyAtTheExtremes) {
  EXPECT_EQ(editorNumber(4, false, 123456), "1.235E+05");
  EXPECT_EQ(editorNumber(4, false, 1234), "1234");
  EXPECT_EQ(editorNumber(4, false, 0.0001234), "0.0001234");
  EXPECT_EQ(editorNumber(4, false, 0.00001234), "1.234E-05");
  EXPECT_EQ(editorNumber(3, false, 19.999), "20");
  EXPECT_EQ(editorNumber(4, true, 0.05), "0");  // 0.5 tenths → 0
  EXPECT_EQ(editorNumber(4, true, 0.15), "0.2");
}
