// The layout tables of both classes.
#include <gtest/gtest.h>

#include "harmonizer/art/editor_layout.h"

using namespace brevik::art;

// The encoding area is checked with points on either side of its limits, because an off-by-one
// there would not change the window size.
TEST(Layout, SizesAndEncodingAreas) {
  editorLayout modern = modernEditorLayout(), early = earlyEditorLayout();
  EXPECT_EQ(modern.size, (layoutSize{414, 267}));
  EXPECT_EQ(early.size, (layoutSize{325, 267}));
  EXPECT_TRUE(modern.encoding.Contains(196, 120));
  EXPECT_FALSE(modern.encoding.Contains(334, 120));  // half-open
  EXPECT_FALSE(modern.encoding.Contains(196, 144));
  EXPECT_TRUE(early.encoding.Contains(150, 143));
  EXPECT_FALSE(early.encoding.Contains(288, 130));
}

TEST(Layout, DialsOfBothClasses) {
  // One row per dial, in the order the layout lists them. The fields are filled by position, so a
  // new field must be added at the same place in each row of both tables.
  struct Row {
    const char* title;
    int x, y, id, linkedID, titleLeft, titleTop, titleWidth, valueLeft, valueTop;
  };
  // Links are mutual between the upper and lower rows: ids 1 to 4 pair with 5 to 8, so dial 4
  // links to 8 and 8 back to 4.
  const Row modern[] = {
      {"Detune", 67, 64, 1, 5, 24, 17, 87, 24, 84},        {"Delay", 160, 64, 2, 6, 117, 17, 87, 117, 84},
      {"Lowpass", 257, 64, 3, 7, 212, 17, 91, 214, 84},    {"Mix", 346, 64, 4, 8, 326, 16, 39, 303, 84},
      {"Detune", 67, 207, 5, 1, 24, 160, 87, 24, 227},     {"Delay", 160, 207, 6, 2, 117, 160, 87, 117, 227},
      {"Lowpass", 257, 207, 7, 3, 212, 160, 91, 214, 227}, {"Mix", 346, 208, 8, 4, 326, 160, 39, 303, 228},
  };
  // With three dials per row the link distance is 3 instead of 4, so Mix has id 3 and links to 6.
  const Row early[] = {
      {"Detune", 67, 64, 1, 4, 24, 17, 87, 24, 84},      {"Delay", 160, 64, 2, 5, 117, 17, 87, 117, 84},
      {"Mix", 253, 65, 3, 6, 210, 17, 87, 210, 85},      {"Detune", 67, 207, 4, 1, 24, 160, 87, 24, 227},
      {"Delay", 160, 207, 5, 2, 117, 160, 87, 117, 227}, {"Mix", 253, 208, 6, 3, 210, 160, 87, 210, 228},
  };
  auto check = [](const editorLayout& layout, const Row* rows, std::size_t n) {
    // A failed ASSERT returns from this lambda only. That keeps the loop from indexing past a
    // shorter dial list, while the other layout is still checked.
    ASSERT_EQ(layout.dials.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      const editorDial& d = layout.dials[i];
      const Row& r = rows[i];
      EXPECT_EQ(d.title, r.title) << i;
      EXPECT_EQ(d.x, r.x) << i;
      EXPECT_EQ(d.y, r.y) << i;
      EXPECT_EQ(d.id, r.id) << i;
      EXPECT_EQ(d.linkedID, r.linkedID) << i;
      EXPECT_EQ(d.titleLeft, r.titleLeft) << i;
      EXPECT_EQ(d.titleTop, r.titleTop) << i;
      EXPECT_EQ(d.titleWidth, r.titleWidth) << i;
      EXPECT_EQ(d.valueLeft, r.valueLeft) << i;
      EXPECT_EQ(d.valueTop, r.valueTop) << i;
      EXPECT_EQ(d.valueWidth, 87) << i;
    }
  };
  check(modernEditorLayout(), modern, std::size(modern));
  check(earlyEditorLayout(), early, std::size(early));
}

TEST(Layout, DialRangesAreTheSinglePrecisionConstants) {
  editorLayout layout = modernEditorLayout();
  const editorDial& detune = layout.dials[0];
  const editorDial& delay = layout.dials[1];
  const editorDial& lowpass = layout.dials[2];
  const editorDial& mix = layout.dials[3];
  EXPECT_EQ(detune.min, -20);
  EXPECT_EQ(detune.max, 20);
  EXPECT_EQ(detune.curve, 0);
  // This is 0.001 rounded to single precision and widened to double. The comparison is exact, so a
  // layout holding the double 0.001 would fail here; the curves below work the same way.
  EXPECT_EQ(delay.min, 0.0010000000474974513);
  EXPECT_EQ(delay.max, 80);
  EXPECT_EQ(delay.curve, -0.699999988079071);
  EXPECT_EQ(lowpass.min, 20);
  EXPECT_EQ(lowpass.max, 20000);
  EXPECT_EQ(lowpass.curve, -0.4000000059604645);
  EXPECT_EQ(mix.min, -100);
  EXPECT_EQ(mix.max, 100);
  EXPECT_EQ(mix.curve, 0);
}
