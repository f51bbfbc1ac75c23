#include "harmonizer/signal/blocks.h"

#include <atomic>

namespace brevik::signal {

namespace {

bool detectAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

const bool avx2Available = detectAvx2();
std::atomic<bool> wideAllowed{true};

// The loop bodies, written once: inlined into a plain function, built for the baseline, and into
// one built for AVX2, which the compiler vectorises eight lanes wide. -ffp-contract=off keeps it
// from fusing a product into a sum in either.

[[gnu::always_inline]] inline void takeChannelBody(const float* __restrict in, float* __restrict line,
                                                   float* __restrict dry, float* __restrict voice, std::size_t n) {
  if (line == nullptr) {
    for (std::size_t j = 0; j < n; ++j) dry[j] = voice[j] = finiteOr0(in[j]);
    return;
  }
  for (std::size_t j = 0; j < n; ++j) {
    const float x = finiteOr0(in[j]);
    dry[j] = line[j];
    line[j] = x;
    voice[j] = x;
  }
}

[[gnu::always_inline]] inline void encodeMidSideBody(float* __restrict mid, float* __restrict side, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    const double l = mid[j], r = side[j];
    mid[j] = static_cast<float>((l + r) * 0.5);
    side[j] = static_cast<float>((l - r) * 0.5);
  }
}

[[gnu::always_inline]] inline void mixVoiceBody(float* __restrict out, const float* __restrict dry,
                                                const float* __restrict wet, std::size_t n, gains g) {
  const double dg = g.dry, wg = g.wet;
  for (std::size_t j = 0; j < n; ++j) {
    const double w = finiteOr0(wet[j]);
    out[j] = finiteOr0(static_cast<float>(static_cast<double>(dry[j]) * dg + w * wg));
  }
}

[[gnu::always_inline]] inline void mixMidSideBody(float* out0, float* out1, const float* __restrict dry0,
                                                  const float* __restrict dry1, const float* __restrict mid,
                                                  const float* __restrict side, std::size_t n, gains g0, gains g1) {
  const double dg0 = g0.dry, wg0 = g0.wet, dg1 = g1.dry, wg1 = g1.wet;
  for (std::size_t j = 0; j < n; ++j) {
    const double a = finiteOr0(mid[j]), b = finiteOr0(side[j]);
    out0[j] = finiteOr0(static_cast<float>(static_cast<double>(dry0[j]) * dg0 + (a + b) * wg0));
    out1[j] = finiteOr0(static_cast<float>(static_cast<double>(dry1[j]) * dg1 + (a - b) * wg1));
  }
}

[[gnu::always_inline]] inline void keepFiniteBody(float* __restrict to, const float* __restrict from, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) to[j] = finiteOr0(from[j]);
}

void takeChannel(const float* in, float* line, float* dry, float* voice, std::size_t n) {
  takeChannelBody(in, line, dry, voice, n);
}
__attribute__((target("avx2"))) void takeChannelWide(const float* in, float* line, float* dry, float* voice,
                                                     std::size_t n) {
  takeChannelBody(in, line, dry, voice, n);
}

void encodeMidSide(float* mid, float* side, std::size_t n) { encodeMidSideBody(mid, side, n); }
__attribute__((target("avx2"))) void encodeMidSideWide(float* mid, float* side, std::size_t n) {
  encodeMidSideBody(mid, side, n);
}

void mixVoicePlain(float* out, const float* dry, const float* wet, std::size_t n, gains g) {
  mixVoiceBody(out, dry, wet, n, g);
}
__attribute__((target("avx2"))) void mixVoiceWide(float* out, const float* dry, const float* wet, std::size_t n,
                                                  gains g) {
  mixVoiceBody(out, dry, wet, n, g);
}

void mixMidSidePlain(float* out0, float* out1, const float* dry0, const float* dry1, const float* mid,
                     const float* side, std::size_t n, gains g0, gains g1) {
  mixMidSideBody(out0, out1, dry0, dry1, mid, side, n, g0, g1);
}
__attribute__((target("avx2"))) void mixMidSideWide(float* out0, float* out1, const float* dry0, const float* dry1,
                                                    const float* mid, const float* side, std::size_t n, gains g0,
                                                    gains g1) {
  mixMidSideBody(out0, out1, dry0, dry1, mid, side, n, g0, g1);
}

void keepFinitePlain(float* to, const float* from, std::size_t n) { keepFiniteBody(to, from, n); }
__attribute__((target("avx2"))) void keepFiniteWide(float* to, const float* from, std::size_t n) {
  keepFiniteBody(to, from, n);
}

// Both dry delays and both filters in one loop, and with ThroughDelays mid and side through the
// voice delays on their way to the filters. The two recursions wait on their own results from one
// sample to the next, three dependent steps each; everything else here depends on neither and
// runs in the time they leave free.
template <bool ThroughDelays>
void takeThroughLowpass(const inputRun& r, lowpass* filters) {
  const float* in0 = r.in[0];
  const float* in1 = r.in[1];
  float* line0 = r.line[0];
  float* line1 = r.line[1];
  float* dry0 = r.dry[0];
  float* dry1 = r.dry[1];
  float* held0 = r.voiceLine[0];
  float* held1 = r.voiceLine[1];
  float* voice0 = r.voice[0];
  float* voice1 = r.voice[1];
  lowpass f0 = filters[0], f1 = filters[1];
  for (std::size_t j = 0; j < r.n; ++j) {
    const float x0 = finiteOr0(in0[j]);
    const float x1 = finiteOr0(in1[j]);
    dry0[j] = line0[j];
    line0[j] = x0;
    dry1[j] = line1[j];
    line1[j] = x1;
    float a = x0, b = x1;
    if constexpr (ThroughDelays) {
      const double l = x0, rr = x1;
      a = held0[j];
      b = held1[j];
      held0[j] = static_cast<float>((l + rr) * 0.5);
      held1[j] = static_cast<float>((l - rr) * 0.5);
    }
    voice0[j] = static_cast<float>(f0.process(a));
    voice1[j] = static_cast<float>(f1.process(b));
  }
  filters[0].state = f0.state;
  filters[1].state = f1.state;
}

}  // namespace

bool useWideVectors() { return avx2Available && wideAllowed.load(std::memory_order_relaxed); }

void allowWideVectors(bool allow) { wideAllowed.store(allow, std::memory_order_relaxed); }

void takeInput(const inputRun& r, voiceFeed feed, lowpass* filters) {
  if (feed == voiceFeed::midSideLowpass) {
    takeThroughLowpass<true>(r, filters);
    return;
  }
  if (feed == voiceFeed::lowpass && r.line[0] != nullptr && r.line[1] != nullptr) {
    takeThroughLowpass<false>(r, filters);
    return;
  }
  const bool wide = useWideVectors();
  for (int c = 0; c < 2; ++c) (wide ? takeChannelWide : takeChannel)(r.in[c], r.line[c], r.dry[c], r.voice[c], r.n);
  if (feed == voiceFeed::midSide) (wide ? encodeMidSideWide : encodeMidSide)(r.voice[0], r.voice[1], r.n);
  if (feed == voiceFeed::lowpass) lowpassPair(r.voice[0], r.voice[1], r.n, filters);
}

void lowpassPair(float* x0, float* x1, std::size_t n, lowpass* filters) {
  lowpass f0 = filters[0], f1 = filters[1];
  for (std::size_t j = 0; j < n; ++j) {
    x0[j] = static_cast<float>(f0.process(x0[j]));
    x1[j] = static_cast<float>(f1.process(x1[j]));
  }
  filters[0].state = f0.state;
  filters[1].state = f1.state;
}

void mixVoice(float* out, const float* dry, const float* wet, std::size_t n, gains g) {
  (useWideVectors() ? mixVoiceWide : mixVoicePlain)(out, dry, wet, n, g);
}

void mixMidSide(float* out0, float* out1, const float* dry0, const float* dry1, const float* mid, const float* side,
                std::size_t n, gains g0, gains g1) {
  (useWideVectors() ? mixMidSideWide : mixMidSidePlain)(out0, out1, dry0, dry1, mid, side, n, g0, g1);
}

void keepFinite(float* to, const float* from, std::size_t n) {
  (useWideVectors() ? keepFiniteWide : keepFinitePlain)(to, from, n);
}

}  // namespace brevik::signal
