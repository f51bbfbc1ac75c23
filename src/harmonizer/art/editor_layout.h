// The fixed layouts of the harmonizer editor, in logical pixels (both
// classes are 267 high). The editor model hit-tests and maps values with
// these tables; the art draws from them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brevik::art {

// Width and height in pixels, the same shape as the framework's editor size.
struct layoutSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  friend bool operator==(const layoutSize&, const layoutSize&) = default;
};

struct layoutPoint {
  int X = 0, Y = 0;
};

// Half-open: Min is inside, Max is not.
struct layoutRect {
  layoutPoint Min, Max;
  bool Contains(int x, int y) const { return x >= Min.X && x < Max.X && y >= Min.Y && y < Max.Y; }
};

inline constexpr int editorHeight = 267;

struct editorDial {
  std::string title;  // "Detune", "Delay", "Lowpass" or "Mix"
  int x = 0, y = 0;   // centre of the 36 × 36 dial image
  double min = 0, max = 0;
  double curve = 0;  // position = linear fraction raised to 2^curve
  // Where a reset (a click with control held) puts the dial: no detune, no delay, an even mix and
  // an open filter, each held to the dial's travel.
  double neutral = 0;
  int id = 0;        // index of the parameter in the processor's controls
  int linkedID = 0;  // the same dial of the other channel
  int titleLeft = 0, titleTop = 0, titleWidth = 0;
  int valueLeft = 0, valueTop = 0, valueWidth = 0;
};

struct editorLayout {
  layoutSize size;
  std::vector<editorDial> dials;  // row by row, column by column
  layoutRect encoding;            // click area of the encoding switch
};

// The current class ("Quellon"): 414 × 267, Detune, Delay, Lowpass, Mix.
editorLayout modernEditorLayout();
// The 2009 class: 325 × 267, Detune, Delay, Mix.
editorLayout earlyEditorLayout();
inline editorLayout editorLayoutFor(bool early) { return early ? earlyEditorLayout() : modernEditorLayout(); }

// Index 0: the encoding parameter's normalized value; index n: the plain
// value shown by the dial whose id is n.
using editorValues = std::array<double, 9>;

}  // namespace brevik::art
