#include "art/editor_layout.h"

namespace brevik {

namespace {

enum column { detune, delay, lowpass, mix };

constexpr int columnX[4] = {67, 160, 257, 346};
constexpr int columnLeft[4] = {24, 117, 214, 303};
constexpr int rowY[2] = {64, 207};

editorLayout build(bool early) {
  editorLayout layout;
  layout.size = early ? layoutSize{325, editorHeight} : layoutSize{414, editorHeight};
  layout.encoding = early ? layoutRect{{150, 120}, {288, 144}} : layoutRect{{196, 120}, {334, 144}};

  const std::vector<column> columns =
      early ? std::vector<column>{detune, delay, mix} : std::vector<column>{detune, delay, lowpass, mix};
  const int perRow = static_cast<int>(columns.size());
  for (int row = 0; row < 2; ++row) {
    for (int c = 0; c < perRow; ++c) {
      const column col = columns[static_cast<std::size_t>(c)];
      const int y = rowY[row];
      editorDial d;
      d.x = columnX[col];
      d.y = y;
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
          d.curve = static_cast<double>(-0.4f);
          d.titleLeft = 212;
          d.titleWidth = 91;
          break;
        case mix:
          d.title = "Mix";
          d.min = -100;
          d.max = 100;
          d.curve = 0;
          if (early) {
            d.x = 253;
            d.titleLeft = d.valueLeft = 210;
            d.y += 1;
            d.valueTop += 1;
          } else {
            d.titleLeft = 326;
            d.titleWidth = 39;
            if (row == 0) {
              d.titleTop -= 1;
            } else {
              d.y += 1;
              d.valueTop += 1;
            }
          }
          break;
      }
      layout.dials.push_back(d);
    }
  }
  return layout;
}

}  // namespace

editorLayout modernEditorLayout() { return build(false); }
editorLayout earlyEditorLayout() { return build(true); }

}  // namespace brevik
