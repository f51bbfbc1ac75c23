/*
 * Builds the dial tables of the two editor panels from one shared grid. Each public function fills
 * in a panelShape, and build() walks its columns once per channel row to turn them into finished
 * dials. The mix dial takes its place from the shape instead of the shared tables.
 */
#include "harmonizer/art/editor_layout.h"

namespace brevik::art {

namespace {

// The values index columnX and columnLeft, so the order here and in those tables must match.
enum column { detune, delay, lowpass, mix };

constexpr int columnX[4] = {67, 160, 257, 346};
constexpr int columnLeft[4] = {24, 117, 214, 303};
constexpr int rowY[2] = {64, 207};

// Where the mix dial of each row sits, which differs between the classes' panels.
struct mixPlace {
  int x, titleLeft, titleWidth, valueLeft;
  int shiftY[2];         // the dial and its value, per row
  int shiftTitleTop[2];  // the title alone, per row
};

// What sets one class's panel apart.
struct panelShape {
  layoutSize size;
  layoutRect encoding;
  std::vector<column> columns;
  mixPlace mix;
};

editorLayout build(const panelShape& shape) {
  editorLayout layout;
  layout.size = shape.size;
  layout.encoding = shape.encoding;

  const int perRow = static_cast<int>(shape.columns.size());
  for (int row = 0; row < 2; ++row) {
    for (int c = 0; c < perRow; ++c) {
      const column col = shape.columns[static_cast<std::size_t>(c)];
      const int y = rowY[row];
      editorDial d;
      d.x = columnX[col];
      d.y = y;
      // Ids run from 1 along the first row and on through the second, leaving 0 for the encoding
      // switch. With four columns, Lowpass (c = 2) gets id 3 in row 0 and 7 in row 1, and each is
      // the other's linkedID.
      d.id = 1 + row * perRow + c;
      d.linkedID = 1 + (1 - row) * perRow + c;
      d.titleLeft = d.valueLeft = columnLeft[col];
      d.titleTop = y - 47;
      d.valueTop = y + 20;
      d.titleWidth = d.valueWidth = 87;
      switch (col) {
        case detune:
          d.title = "Detune";
          d.min = -20;
          d.max = 20;
          d.curve = 0;
          break;
        case delay:
          d.title = "Delay";
          d.min = static_cast<double>(0.001f);
          d.max = 80;
          d.curve = static_cast<double>(-0.7f);
          break;
        case lowpass:
          d.title = "Lowpass";
          d.min = 20;
          d.max = 20000;
          // The other dials keep a neutral of 0, which for Delay lies below min, so a reset has to
          // clamp it.
          d.neutral = d.max;
          d.curve = static_cast<double>(-0.4f);
          d.titleLeft = 212;
          d.titleWidth = 91;
          break;
        case mix:
          d.title = "Mix";
          d.min = -100;
          d.max = 100;
          d.curve = 0;
          d.x = shape.mix.x;
          d.titleLeft = shape.mix.titleLeft;
          d.titleWidth = shape.mix.titleWidth;
          d.valueLeft = shape.mix.valueLeft;
          // The shifts add to the grid position: in the modern panel's second row the dial moves
          // from 207 to 208 and its value from 227 to 228, while the title stays at 160.
          d.y += shape.mix.shiftY[row];
          d.valueTop += shape.mix.shiftY[row];
          d.titleTop += shape.mix.shiftTitleTop[row];
          break;
      }
      layout.dials.push_back(d);
    }
  }
  return layout;
}

}  // namespace

editorLayout modernEditorLayout() {
  return build(panelShape{
      .size = {414, editorHeight},
      .encoding = {{196, 120}, {334, 144}},
      .columns = {detune, delay, lowpass, mix},
      .mix = {.x = columnX[mix],
              .titleLeft = 326,
              .titleWidth = 39,
              .valueLeft = columnLeft[mix],
              .shiftY = {0, 1},
              .shiftTitleTop = {-1, 0}},
  });
}

editorLayout earlyEditorLayout() {
  return build(panelShape{
      .size = {325, editorHeight},
      .encoding = {{150, 120}, {288, 144}},
      .columns = {detune, delay, mix},
      .mix =
          {.x = 253, .titleLeft = 210, .titleWidth = 87, .valueLeft = 210, .shiftY = {1, 1}, .shiftTitleTop = {0, 0}},
  });
}

}  // namespace brevik::art
