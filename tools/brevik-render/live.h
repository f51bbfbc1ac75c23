// The window settings of brevik-render --live: the current class's manual windows at the lowest
// latency that still sounds clean at detune depths. The sound-quality report (brevik-quality
// --windows) measures them beside the other settings and says whether they still pass.
#pragma once

namespace brevik_render {

struct LiveWindows {
  double sequence, seekWindow, overlap;  // "Sequence", "Seek Window", "Overlap" (ms)
};

inline constexpr LiveWindows liveWindows{20, 11, 9};

}  // namespace brevik_render
