#include "harmonizer/signal/blocks.h"

#include <emmintrin.h>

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

// The two filters side by side, one in each lane of a register pair of doubles: each lane does
// the scalar steps of lowpass::process exactly (in = gain * x; y = state + in; state = in +
// feedback * y), and a lane rounds as the scalar code does. The recursions wait on their own
// results from one sample to the next, three dependent steps each: they set the pace, and the
// loops around them keep their other work to a few vector instructions for every four samples,
// so that it runs in the time the recursions leave free.
struct filterPair {
  __m128d gain, feedback, state;

  explicit filterPair(const lowpass* f)
      : gain(_mm_set_pd(f[1].gain, f[0].gain)),
        feedback(_mm_set_pd(f[1].feedback, f[0].feedback)),
        state(_mm_set_pd(f[1].state, f[0].state)) {}

  void store(lowpass* f) const {
    f[0].state = _mm_cvtsd_f64(state);
    f[1].state = _mm_cvtsd_f64(_mm_unpackhi_pd(state, state));
  }

  // One sample of each: x holds the two inputs widened, the result the two outputs.
  __m128d step(__m128d x) {
    const __m128d in = _mm_mul_pd(gain, x);
    const __m128d y = _mm_add_pd(state, in);
    state = _mm_add_pd(in, _mm_mul_pd(feedback, y));
    return y;
  }

  // Four samples of each: a and b the two filters' inputs, returned as their outputs.
  void step4(__m128& a, __m128& b) {
    const __m128 lo = _mm_unpacklo_ps(a, b);  // a0 b0 a1 b1
    const __m128 hi = _mm_unpackhi_ps(a, b);  // a2 b2 a3 b3
    // One statement per sample: the samples go through in order.
    const __m128 y0 = _mm_cvtpd_ps(step(_mm_cvtps_pd(lo)));
    const __m128 y1 = _mm_cvtpd_ps(step(_mm_cvtps_pd(_mm_movehl_ps(lo, lo))));
    const __m128 y2 = _mm_cvtpd_ps(step(_mm_cvtps_pd(hi)));
    const __m128 y3 = _mm_cvtpd_ps(step(_mm_cvtps_pd(_mm_movehl_ps(hi, hi))));
    const __m128 y01 = _mm_movelh_ps(y0, y1);
    const __m128 y23 = _mm_movelh_ps(y2, y3);
    a = _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0));
    b = _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(3, 1, 3, 1));
  }

  // One sample of each, in single precision on both sides.
  void step1(float& a, float& b) {
    const __m128 y = _mm_cvtpd_ps(step(_mm_set_pd(b, a)));
    a = _mm_cvtss_f32(y);
    b = _mm_cvtss_f32(_mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
  }
};

// finiteOr0 on four samples.
inline __m128 finiteOr0x4(__m128 x) {
  const __m128i bits = _mm_castps_si128(x);
  const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7fffffff));
  const __m128i keep = _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x7f800000));
  return _mm_castsi128_ps(_mm_and_si128(bits, keep));
}

// Mid and side of four samples, float((l + r) * 0.5) and float((l - r) * 0.5) in 64 bits.
inline void midSide4(__m128 l, __m128 r, __m128& mid, __m128& side) {
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d l01 = _mm_cvtps_pd(l), l23 = _mm_cvtps_pd(_mm_movehl_ps(l, l));
  const __m128d r01 = _mm_cvtps_pd(r), r23 = _mm_cvtps_pd(_mm_movehl_ps(r, r));
  mid = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(l01, r01), half)),
                      _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(l23, r23), half)));
  side = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(l01, r01), half)),
                       _mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(l23, r23), half)));
}

// Both dry delays (or, with DryLines false, none: the input goes straight to the dry blocks)
// and both filters in one loop, and with ThroughDelays mid and side through the voice delays on
// their way to the filters.
template <bool DryLines, bool ThroughDelays>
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
  filterPair f(filters);
  std::size_t j = 0;
  for (; j + 4 <= r.n; j += 4) {
    __m128 a = finiteOr0x4(_mm_loadu_ps(in0 + j));
    __m128 b = finiteOr0x4(_mm_loadu_ps(in1 + j));
    if constexpr (DryLines) {
      _mm_storeu_ps(dry0 + j, _mm_loadu_ps(line0 + j));
      _mm_storeu_ps(line0 + j, a);
      _mm_storeu_ps(dry1 + j, _mm_loadu_ps(line1 + j));
      _mm_storeu_ps(line1 + j, b);
    } else {
      _mm_storeu_ps(dry0 + j, a);
      _mm_storeu_ps(dry1 + j, b);
    }
    if constexpr (ThroughDelays) {
      __m128 mid, side;
      midSide4(a, b, mid, side);
      a = _mm_loadu_ps(held0 + j);
      b = _mm_loadu_ps(held1 + j);
      _mm_storeu_ps(held0 + j, mid);
      _mm_storeu_ps(held1 + j, side);
    }
    f.step4(a, b);
    _mm_storeu_ps(voice0 + j, a);
    _mm_storeu_ps(voice1 + j, b);
  }
  for (; j < r.n; ++j) {
    const float x0 = finiteOr0(in0[j]);
    const float x1 = finiteOr0(in1[j]);
    if constexpr (DryLines) {
      dry0[j] = line0[j];
      line0[j] = x0;
      dry1[j] = line1[j];
      line1[j] = x1;
    } else {
      dry0[j] = x0;
      dry1[j] = x1;
    }
    float a = x0, b = x1;
    if constexpr (ThroughDelays) {
      const double l = x0, rr = x1;
      a = held0[j];
      b = held1[j];
      held0[j] = static_cast<float>((l + rr) * 0.5);
      held1[j] = static_cast<float>((l - rr) * 0.5);
    }
    f.step1(a, b);
    voice0[j] = a;
    voice1[j] = b;
  }
  f.store(filters);
}

}  // namespace

bool useWideVectors() { return avx2Available && wideAllowed.load(std::memory_order_relaxed); }

void allowWideVectors(bool allow) { wideAllowed.store(allow, std::memory_order_relaxed); }

void takeInput(const inputRun& r, voiceFeed feed, lowpass* filters) {
  if (feed == voiceFeed::midSideLowpass) {
    takeThroughLowpass<true, true>(r, filters);
    return;
  }
  if (feed == voiceFeed::lowpass && r.line[0] != nullptr && r.line[1] != nullptr) {
    takeThroughLowpass<true, false>(r, filters);
    return;
  }
  if (feed == voiceFeed::lowpass && r.line[0] == nullptr && r.line[1] == nullptr) {
    takeThroughLowpass<false, false>(r, filters);
    return;
  }
  const bool wide = useWideVectors();
  for (int c = 0; c < 2; ++c) (wide ? takeChannelWide : takeChannel)(r.in[c], r.line[c], r.dry[c], r.voice[c], r.n);
  if (feed == voiceFeed::midSide) (wide ? encodeMidSideWide : encodeMidSide)(r.voice[0], r.voice[1], r.n);
  if (feed == voiceFeed::lowpass) lowpassPair(r.voice[0], r.voice[1], r.n, filters);
}

void lowpassPair(float* x0, float* x1, std::size_t n, lowpass* filters) {
  filterPair f(filters);
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    __m128 a = _mm_loadu_ps(x0 + j), b = _mm_loadu_ps(x1 + j);
    f.step4(a, b);
    _mm_storeu_ps(x0 + j, a);
    _mm_storeu_ps(x1 + j, b);
  }
  for (; j < n; ++j) f.step1(x0[j], x1[j]);
  f.store(filters);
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
