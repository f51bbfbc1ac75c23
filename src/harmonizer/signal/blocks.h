// The harmonizer's loops over whole blocks: taking in the host's input, and mixing the voices
// back into it. Each does its arithmetic in exactly the order and precision of the per-sample
// formulas given with it; the vector forms only run more samples side by side.
#pragma once

#include <cstddef>

#include "harmonizer/signal/signal.h"

namespace brevik::signal {

// Whether the block loops may run eight lanes wide (AVX2, detected once at load). The plug-in
// must load and run on any x86-64 processor: code built for AVX2 lives only in functions named
// ...Wide that run behind this check. Tests switch it off to compare the two forms.
bool useWideVectors();
void allowWideVectors(bool allow);

// What the voices are fed: the channels themselves, mid and side, the channels through the
// voices' low-pass filters, or mid and side through the voices' delays and then their filters.
enum class voiceFeed { channels, midSide, lowpass, midSideLowpass };

// One run of the input, for both channels c: x = finiteOr0(in[c][j]) goes into the dry delay,
// whose line exchanges it at line[c][j] (the sample there comes out to dry[c][j]), and feeds
// the voice: voice[c][j] = x; or float((x0 + x1) * 0.5) and float((x0 - x1) * 0.5) in 64 bits;
// or float(filters[c].process(x)); or mid and side exchanged at voiceLine[c][j] and the sample
// that comes out of there through filters[c]. A line may be the dry block itself: a delay of no
// length (not with midSideLowpass, which needs all four lines).
struct inputRun {
  const float* in[2];
  float* line[2];
  float* dry[2];
  float* voice[2];
  std::size_t n;
  float* voiceLine[2] = {};
};
void takeInput(const inputRun& run, voiceFeed feed, lowpass* filters);

// x[c][j] = float(filters[c].process(x[c][j])) for both channels, side by side.
void lowpassPair(float* x0, float* x1, std::size_t n, lowpass* filters);

// A voice's gains, each rounded to single precision and kept widened for the 64-bit mix.
struct gains {
  double dry = 0;
  double wet = 0;
};

// out[j] = finiteOr0(float(dry[j] * g.dry + finiteOr0(wet[j]) * g.wet)), in 64 bits.
void mixVoice(float* out, const float* dry, const float* wet, std::size_t n, gains g);

// Mid and side decoded as they are mixed, with a = finiteOr0(mid[j]) and b = finiteOr0(side[j]):
// out0[j] = finiteOr0(float(dry0[j] * g0.dry + (a + b) * g0.wet)) and
// out1[j] = finiteOr0(float(dry1[j] * g1.dry + (a - b) * g1.wet)), in 64 bits.
void mixMidSide(float* out0, float* out1, const float* dry0, const float* dry1, const float* mid, const float* side,
                std::size_t n, gains g0, gains g1);

// to[j] = finiteOr0(from[j]).
void keepFinite(float* to, const float* from, std::size_t n);

}  // namespace brevik::signal
