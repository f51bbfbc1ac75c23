// The harmonizer through the built bundle and the real pitch engine, as a host sees it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>

#include "harmonizer/rig.h"

namespace {

using rig::Plugin;
using rig::Stereo;
// Offsets such as 1199, 10000 and 12000 in the tests below assume this rate, where the latency is
// 5675 samples. Changing it means working them out again.
constexpr double kRate = 48000;

// The same seed gives the same samples within one build, so separate renders can be compared
// exactly. The standard does not fix the distribution's algorithm, so no expected value may depend
// on particular samples.
std::vector<float> noise(std::size_t n, unsigned seed, float amplitude = 0.5f) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-amplitude, amplitude);
  std::vector<float> v(n);
  for (auto& x : v) x = d(gen);
  return v;
}

// Frequency of a sine from its rising zero crossings. The engine may splice with a small phase
// jump now and then, which says nothing about pitch: the period comes from a least-squares line
// through the longest run of crossings without such a jump.
double frequencyOf(const std::vector<float>& x, std::size_t from, std::size_t to, double rate) {
  // Crossing times in fractional samples: the straight line between the two neighbours is cut at
  // zero. With x[j-1] = -0.2 and x[j] = 0.6 the crossing lies 0.25 of a sample after j - 1.
  std::vector<double> t;
  for (std::size_t j = from + 1; j < to; ++j) {
    if (x[j - 1] < 0 && x[j] >= 0) t.push_back(static_cast<double>(j - 1) + x[j - 1] / (x[j - 1] - x[j]));
  }
  // Two gaps are the least the code below works with. The 0 returned here turns into an infinite
  // cents error in the caller, so silence fails the pitch test.
  if (t.size() < 3) return 0;
  std::vector<double> d(t.size() - 1);
  for (std::size_t k = 0; k + 1 < t.size(); ++k) d[k] = t[k + 1] - t[k];
  // nth_element reorders its range, so it gets a copy: d must stay in time order for the search
  // for runs below.
  auto sorted = d;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double median = sorted[sorted.size() / 2];
  std::size_t bestStart = 0, bestLen = 0;
  // A run grows while its gaps stay within 1 % of the median, about 0.7 samples for a 72.8-sample
  // period. The gap that ends it is skipped by k = e + 1, which also moves the loop on when a run
  // is empty.
  for (std::size_t k = 0; k < d.size();) {
    std::size_t e = k;
    while (e < d.size() && std::fabs(d[e] - median) < 0.01 * median) ++e;
    if (e - k > bestLen) {
      bestLen = e - k;
      bestStart = k;
    }
    k = e + 1;
  }
  // This records a failure but does not return. The fit still has at least two points, because the
  // median gap itself always qualifies.
  EXPECT_GT(bestLen, 200u) << "no steady stretch of sine";
  double sk = 0, st = 0, skk = 0, skt = 0;
  // bestLen gaps join bestLen + 1 crossings, which is why the loop below includes i == bestLen.
  const double n = static_cast<double>(bestLen + 1);
  for (std::size_t i = 0; i <= bestLen; ++i) {
    const double k = static_cast<double>(i), ti = t[bestStart + i];
    sk += k;
    st += ti;
    skk += k * k;
    skt += k * ti;
  }
  // The least-squares slope of time over crossing number is the period in samples, (n*skt - sk*st)
  // / (n*skk - sk*sk). Frequency is rate over period, so the fraction stands upside down here.
  return rate * (n * skk - sk * sk) / (n * skt - sk * st);
}

// Amplitude of the component at `freq` over [from, to), by correlation with a sine and a cosine.
double amplitudeAt(const std::vector<float>& x, double freq, std::size_t from, std::size_t to, double rate) {
  // Correlating with both sine and cosine makes the result independent of phase, so the caller
  // need not allow for latency.
  double c = 0, s = 0;
  for (std::size_t j = from; j < to; ++j) {
    const double w = 2 * M_PI * freq * static_cast<double>(j) / rate;
    c += x[j] * std::cos(w);
    s += x[j] * std::sin(w);
  }
  // Sine squared averages one half, hence the factor 2. Other tones cancel fully only when the
  // window holds whole cycles of both.
  return 2 * std::hypot(c, s) / static_cast<double>(to - from);
}

// The range is half open and must not be empty, since its length is the divisor.
double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double s = 0;
  for (std::size_t j = from; j < to; ++j) s += static_cast<double>(x[j]) * x[j];
  return std::sqrt(s / static_cast<double>(to - from));
}

// The "Semi Tones" parameters count in cents: 700 means a ratio of 2^(7/12), about 1.498, so 440
// Hz should come out near 659.3 Hz.
TEST(ModuleSound, VoiceAShiftsBySevenHundredCents) {
  Plugin p(rig::kCurrent);
  p.start(kRate, 512);
  p.automate("Mix A", 100);
  p.automate("Lowpass Filter A", 20000);
  p.automate("Semi Tones A", 700);
  const std::size_t n = 4 * 48000;
  const double f = 440;
  Stereo in{rig::Sine(n, f, kRate), std::vector<float>(n, 0.0f)};
  const auto out = p.run(in);
  // Skips the silence of the latency plus 100 ms for the output to settle.
  const std::size_t from = p.latency() + 4800;
  const double got = frequencyOf(out.l, from, n, kRate);
  const double cents = 1200 * std::log2(got / (f * std::exp2(700.0 / 1200)));
  EXPECT_LT(std::fabs(cents), 0.1) << got << " Hz";
  // A level check beside the pitch check, so that a faint residue at the right frequency does not
  // pass.
  EXPECT_GT(rms(out.l, from, n), 0.2);
}

// Noise has no period, so a delay wrong by even one sample shows at once, and the two seeds differ
// so that swapped channels would show too.
TEST(ModuleSound, FullyDryIsTheInputDelayedByTheLatencyBitForBit) {
  const struct {
    const char* cls;
    double rate;
    std::uint32_t latency;
  } cases[] = {{rig::kCurrent, 44100, 5384},
               {rig::kEarly, 44100, 5248},
               {rig::kCurrent, 96000, 11315},
               {rig::kEarly, 96000, 11315}};
  for (const auto& c : cases) {
    {
      const double rate = c.rate;
      Plugin p(c.cls);
      p.start(rate, 512);
      EXPECT_EQ(p.latency(), c.latency);
      p.automate("Mix A", -100);
      p.automate("Mix B", -100);
      // The shift is there to make any leak of the wet path audible: with voice A moved by 300
      // cents, a trace of it in a fully dry output breaks the exact comparison.
      p.automate("Semi Tones A", 300);
      // Must exceed the largest latency in the table. At 11315 samples, 18685 are left to compare
      // with the input.
      const std::size_t n = 30000;
      Stereo in{noise(n, 1), noise(n, 2)};
      const auto out = p.run(in);
      for (std::size_t j = 0; j < n; ++j) {
        ASSERT_EQ(out.l[j], j < c.latency ? 0.0f : in.l[j - c.latency]) << c.cls << " " << j;
        ASSERT_EQ(out.r[j], j < c.latency ? 0.0f : in.r[j - c.latency]) << c.cls << " " << j;
      }
    }
  }
}

// In mid/side mode each voice's engine works on the mid or side signal, and the two results are
// decoded. A second instance in left/right mode, fed the mid and side signals (one sample late,
// where the mid/side voice delay puts them), runs its engines on exactly the same input, so the
// decoded output must be the sum and difference of its two outputs, bit for bit.
TEST(ModuleSound, MidSideEncodesAroundTheEnginesAndDecodes) {
  // Both instances get the same settings apart from "Encoding", since the engines must take
  // identical decisions for an exact comparison.
  Plugin ms(rig::kCurrent), lr(rig::kCurrent);
  for (Plugin* p : {&ms, &lr}) {
    p->start(kRate, 512);
    p->automate("Encoding", p == &ms ? 1 : 0);
    p->automate("Semi Tones A", 0);
    p->automate("Semi Tones B", 0);
    p->automate("Delay A", 0);
    p->automate("Delay B", 0);
    p->automate("Lowpass Filter A", 20000);
    p->automate("Lowpass Filter B", 20000);
    p->automate("Mix A", 100);
    p->automate("Mix B", 100);
  }
  const std::size_t n = 3 * 48000;
  // Left is a + b and right is a - b, so mid carries the 220 Hz tone and side the 330 Hz tone. The
  // peak stays at or below 0.7.
  const auto a = rig::Sine(n, 220, kRate, 0.4), b = rig::Sine(n, 330, kRate, 0.3);
  Stereo in{std::vector<float>(n), std::vector<float>(n)};
  // One element longer than the input, because sample j is written to j + 1. Element 0 stays zero,
  // and the last one is dropped afterwards to get back to n samples.
  Stereo midSide{std::vector<float>(n + 1), std::vector<float>(n + 1)};
  for (std::size_t j = 0; j < n; ++j) {
    in.l[j] = a[j] + b[j];
    in.r[j] = a[j] - b[j];
    // Sum and halving are done in double with one rounding to float at the end. Rounding in
    // between could change the last bit and with it the engine input.
    midSide.l[j + 1] = static_cast<float>((static_cast<double>(in.l[j]) + in.r[j]) * 0.5);
    midSide.r[j + 1] = static_cast<float>((static_cast<double>(in.l[j]) - in.r[j]) * 0.5);
  }
  midSide.l.pop_back();
  midSide.r.pop_back();
  const auto got = ms.run(in), voices = lr.run(midSide);
  // The loop stops one short of n because it reads voices at j + 1. In left/right mode the voice
  // delay sits behind the engine and is one sample even at 0 ms.
  for (std::size_t j = 0; j + 1 < n; ++j) {
    const double va = voices.l[j + 1], vb = voices.r[j + 1];  // behind their one-sample voice delay
    ASSERT_EQ(got.l[j], static_cast<float>(va + vb)) << j;
    ASSERT_EQ(got.r[j], static_cast<float>(va - vb)) << j;
  }
  // And what comes out is the input again, up to what the engines do at unit ratio.
  const std::size_t from = 48000;
  // The window is two seconds, 440 cycles of one tone and 660 of the other, so neither disturbs
  // the measurement of the other.
  for (const auto* ch : {&got.l, &got.r}) {
    EXPECT_NEAR(amplitudeAt(*ch, 220, from, n, kRate), 0.4, 0.02);
    EXPECT_NEAR(amplitudeAt(*ch, 330, from, n, kRate), 0.3, 0.02);
  }
}

// If the delay came before the engine, the engine would see its input at another position and
// could splice elsewhere. An exact copy moved by 1199 samples shows that it works on the same
// input whatever the delay.
TEST(ModuleSound, VoiceDelayFollowsThePitchShiftInLeftRightMode) {
  auto render = [](double delayMs) {
    Plugin p(rig::kCurrent);
    p.start(kRate, 512);
    p.automate("Mix A", 100);
    p.automate("Lowpass Filter A", 5000);
    p.automate("Semi Tones A", -150);
    p.automate("Delay A", delayMs);
    const std::size_t n = 30000;
    return p.run(Stereo{noise(n, 9), noise(n, 10)}).l;
  };
  // Each render uses a fresh instance and the same noise seeds, so the delay is the only
  // difference.
  const auto zero = render(0), later = render(25);
  // 0 ms is one sample of delay, 25 ms at 48 kHz is 1200.
  for (std::size_t j = 1199; j < zero.size(); ++j) ASSERT_EQ(later[j], zero[j - 1199]) << j;
  // Two silent renders would also match, so this checks that there was sound, starting well after
  // the latency.
  EXPECT_GT(rms(zero, 10000, zero.size()), 0.01);
}

// Measures one 4 kHz tone at two cutoffs and compares the ratio of the levels, which cancels the
// tone's own amplitude and any gain common to both renders.
TEST(ModuleSound, LowpassAttenuatesAsItsCoefficientsSay) {
  auto level = [](double cutoff) {
    Plugin p(rig::kCurrent);
    p.start(kRate, 512);
    p.automate("Mix A", 100);
    p.automate("Semi Tones A", 0);
    p.automate("Lowpass Filter A", cutoff);
    const std::size_t n = 48000;
    const auto out = p.run(Stereo{rig::Sine(n, 4000, kRate), std::vector<float>(n, 0.0f)});
    return rms(out.l, 12000, n);
  };
  auto magnitude = [](double fc, double f) {
    // The cap keeps w / 2 below pi / 2, where the tangent runs to infinity. It does not act here:
    // a 20000 Hz cutoff gives w of about 2.618.
    const double w = std::min(fc * 2 * M_PI / kRate, 3.141), t = std::tan(w / 2);
    const double g = t / (1 + t), a = (1 - t) / (1 + t), o = 2 * M_PI * f / kRate;
    // H(z) = g (1 + z^-1) / (1 - a z^-1)
    const double nr = g * (1 + std::cos(o)), ni = -g * std::sin(o);
    // Numerator and denominator are evaluated at z^-1 = cos(o) - i sin(o), split into real and
    // imaginary parts.
    const double dr = 1 - a * std::cos(o), di = a * std::sin(o);
    return std::hypot(nr, ni) / std::hypot(dr, di);
  };
  // The formula gives about 0.121 for the 500 Hz cutoff and 0.997 for 20000 Hz, so the ratio
  // should be near 0.122.
  const double ratio = level(500) / level(20000);
  const double want = magnitude(500, 4000) / magnitude(20000, 4000);
  EXPECT_NEAR(ratio / want, 1.0, 0.05) << ratio << " vs " << want;
}

// One instance gets zeros where the other gets NaN or infinity, and the outputs must match
// throughout. The filter feeds back its own output, so a single NaN reaching it would spoil all
// that follows.
TEST(ModuleSound, NonFiniteInputIsSilence) {
  Plugin clean(rig::kCurrent), dirty(rig::kCurrent);
  const std::size_t n = 20000;
  Stereo in{noise(n, 3), noise(n, 4)};
  // Copied before the loop, so the two inputs differ only at the listed positions.
  Stereo bad = in;
  for (std::size_t j : {100u, 101u, 7000u, 7001u, 15000u}) {
    in.l[j] = in.r[j] = 0;
    bad.l[j] = NAN;
    bad.r[j] = j % 2 ? INFINITY : -INFINITY;
  }
  for (Plugin* p : {&clean, &dirty}) {
    p->start(kRate, 512);
    p->automate("Mix A", 50);
    p->automate("Mix B", 50);
    p->automate("Lowpass Filter A", 3000);
    p->automate("Lowpass Filter B", 3000);
    // Mid/side mixes the channels before the engines, so a bad sample on one side would reach both
    // voices.
    p->automate("Encoding", 1);
  }
  const auto want = clean.run(in), got = dirty.run(bad);
  EXPECT_EQ(got.l, want.l);
  EXPECT_EQ(got.r, want.r);
}

TEST(ModuleSound, MonoBusesGiveSilence) {
  Plugin p(rig::kCurrent);
  p.start(kRate, 512);
  testhost::ProcessBlock mono(512, 1, 2);
  mono.fill(0.5f, 7.0f);
  // Twenty blocks of 512 make 10240 samples, more than the latency of 5675, so a delayed 0.5 would
  // have arrived by the last block, the one examined below.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(p.instance->processor->lpVtbl->process(p.instance->processor, mono.get()), vst3::kResultOk);
  }
  for (const auto& ch : mono.out) {
    EXPECT_TRUE(std::all_of(ch.begin(), ch.end(), [](float x) { return x == 0; }));
  }
}

// Engine libraries that cannot serve make setup fail, and the instance stays usable.
TEST(ModuleSetup, AMissingOrWrongEngineFailsSetupAndTheHostCarriesOn) {
  const char* libs[] = {"/nonexistent/libnorvel-pitch.so", "relative/libnorvel-pitch.so", RECORDING_ENGINE_NORT};
  for (const char* lib : libs) {
    // Set before the instance is created, so that the path is in place whenever the library is
    // looked up.
    setenv("NORVEL_PITCH_LIBRARY", lib, 1);
    Plugin p(rig::kCurrent);
    auto* c = p.instance->component;
    auto* a = p.instance->processor;
    EXPECT_EQ(c->lpVtbl->initialize(c, nullptr), vst3::kResultFalse) << lib;
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, kRate};
    EXPECT_EQ(a->lpVtbl->setupProcessing(a, &setup), vst3::kResultFalse) << lib;
    unsetenv("NORVEL_PITCH_LIBRARY");
    // The same instance must succeed once the variable is gone, so a failed load must not be
    // remembered.
    EXPECT_EQ(a->lpVtbl->setupProcessing(a, &setup), vst3::kResultOk) << lib;
  }
  unsetenv("NORVEL_PITCH_LIBRARY");
}

// --- state ---------------------------------------------------------------------------------

// Current class: 15 controls, the program, the bypass and "Zero Latency".
constexpr std::size_t kCustomAt = 14 + 12 * 18 + 4 + 8;

// For the current class kCustomAt is 14 + 216 + 12 = 242. There follow four alias doubles (32
// bytes), the tag "PB01" and the bank, up to 886 bytes. The early class has no aliases, so its tag
// stands directly after the fixed part, at byte 170.
TEST(ModuleState, FreshStateSizesAndLayout) {
  Plugin modern(rig::kCurrent), early(rig::kEarly);
  const auto m = modern.instance->componentState();
  const auto e = early.instance->componentState();
  ASSERT_EQ(m.size(), 886u);
  ASSERT_EQ(e.size(), 14u + 12 * 12 + 4 + 8 + 292);
  EXPECT_EQ(std::memcmp(m.data(), "NORVEL", 6), 0);
  double alias0;
  std::memcpy(&alias0, m.data() + kCustomAt, 8);
  EXPECT_EQ(alias0, 0);  // no factory value lies below its parameter's minimum
  EXPECT_EQ(std::memcmp(m.data() + kCustomAt + 32, "PB01", 4), 0);
  EXPECT_EQ(std::memcmp(e.data() + 14 + 12 * 12 + 4 + 8, "PB01", 4), 0);
}

// The edit to program 2 is left in a slot that is not selected when saving, while program 1 holds
// the live edit. Restoring only the live values would lose the 42.
TEST(ModuleState, ProjectsRestoreLiveValuesAliasesAndEveryProgramSlot) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    Plugin a(cls);
    a.edit("Program", 2);
    a.edit("Delay A", 42);
    a.edit("Program", 1);
    a.edit("Semi Tones B", -333);
    const auto saved = a.instance->componentState();

    Plugin b(cls);
    ASSERT_EQ(b.instance->setComponentState(saved), vst3::kResultOk);
    // Saving again must give the same bytes, which also covers values that the named checks do not
    // look at.
    EXPECT_EQ(b.instance->componentState(), saved);
    EXPECT_NEAR(b.plain("Semi Tones B"), -333, 1e-3);
    b.edit("Program", 2);
    EXPECT_NEAR(b.plain("Delay A"), 42, 1e-3) << cls;
  }
  // A factory value below a minimum, as banks saved before hold them, survives too: 13.5 Hz
  // below the 20 Hz minimum.
  Plugin a(rig::kCurrent);
  // The value has to pass through load, program change, save and a second load. Clamping to the
  // minimum at one of these steps would show 20 instead of 13.5.
  ASSERT_EQ(a.instance->setComponentState(rig::SavedState("quellon-default.state")), vst3::kResultOk);
  a.edit("Program", 3);
  EXPECT_EQ(a.display("Lowpass Filter A"), "13.5");
  Plugin b(rig::kCurrent);
  ASSERT_EQ(b.instance->setComponentState(a.instance->componentState()), vst3::kResultOk);
  EXPECT_EQ(b.display("Lowpass Filter A"), "13.5");
}

TEST(ModuleState, InvalidCustomDataIsRejectedAndChangesNothing) {
  Plugin source(rig::kCurrent);
  source.edit("Mix A", 77);
  const auto good = source.instance->componentState();
  // Overwrites eight bytes in a copy of a valid state, so each case has exactly one bad value. The
  // bank starts at 242 + 36 = 278, which puts entry 40 at byte 598.
  auto withDouble = [&](std::size_t at, double v) {
    auto b = good;
    std::memcpy(b.data() + at, &v, 8);
    return b;
  };
  const std::vector<std::vector<std::uint8_t>> cases = {
      withDouble(kCustomAt + 8, 1.5),                // an alias out of range
      withDouble(kCustomAt + 32 + 4 + 8 * 40, NAN),  // a bank value
      withDouble(kCustomAt + 32 + 4 + 8 * 41, -1),   // a bank value
  };
  for (const auto& bytes : cases) {
    Plugin p(rig::kCurrent);
    // These edits differ from those in the rejected state, which has "Mix A" at 77. A load that
    // applied some values before finding the bad one would therefore change the bytes compared
    // below.
    p.edit("Program", 1);
    p.edit("Delay B", 5);
    const auto before = p.instance->componentState();
    EXPECT_EQ(p.instance->setComponentState(bytes), vst3::kResultFalse);
    EXPECT_EQ(p.instance->componentState(), before);
  }
}

// --- programs ------------------------------------------------------------------------------

TEST(ModulePrograms, EachProgramRemembersItsEdits) {
  // 13.5 and 23.1 are the factory values of "Delay A" in programs 1 and 2. The edit to 33 must
  // appear only in program 1 and still be there after a visit to program 2.
  Plugin p(rig::kCurrent);
  EXPECT_EQ(p.display("Program"), "Default");
  p.edit("Program", 1);
  EXPECT_EQ(p.display("Program"), "FaderWear");
  EXPECT_NEAR(p.plain("Delay A"), 13.5, 1e-9);
  p.edit("Delay A", 33);
  p.edit("Program", 2);
  EXPECT_NEAR(p.plain("Delay A"), 23.1, 1e-9);
  EXPECT_EQ(p.display("Encoding"), "M/S");
  p.edit("Program", 1);
  EXPECT_NEAR(p.plain("Delay A"), 33, 1e-3);
  // Choosing the program already shown keeps the edits.
  p.edit("Mix B", -40);
  p.edit("Program", 1);
  EXPECT_NEAR(p.plain("Mix B"), -40, 1e-3);
}

// Here the program change arrives as automation and takes effect through a processed block. The
// silent 256-sample runs serve only to deliver the changes.
TEST(ModulePrograms, ProgramChangesInsideProcessBlocks) {
  Plugin p(rig::kEarly);
  p.start(kRate, 256);
  p.automate("Program", 3);
  p.run(Stereo{std::vector<float>(256), std::vector<float>(256)});
  EXPECT_NEAR(p.plain("Mix A"), 13.5, 1e-9);
  EXPECT_NEAR(p.plain("Delay B"), 79.1, 1e-9);
  EXPECT_EQ(p.display("Use Quick Seek"), "0");
  // Gets a block of its own before the next program change, so the edit belongs clearly to program
  // 3 and must be found there on return, in place of the factory 13.5.
  p.automate("Mix A", 10);
  p.run(Stereo{std::vector<float>(256), std::vector<float>(256)});
  p.automate("Program", 0);
  p.run(Stereo{std::vector<float>(256), std::vector<float>(256)});
  EXPECT_NEAR(p.plain("Mix A"), 0, 1e-9);
  p.automate("Program", 3);
  p.run(Stereo{std::vector<float>(256), std::vector<float>(256)});
  EXPECT_NEAR(p.plain("Mix A"), 10, 1e-3);
}

// The current class lists 15 controls first, so the program has index and id 15. In the early
// class it has id 9.
TEST(ModuleParameters, DisplayAndFactoryValues) {
  Plugin p(rig::kCurrent);
  ASSERT_EQ(p.infos.size(), 18u);
  EXPECT_EQ(p.infos[15].id, 15u);
  EXPECT_EQ(p.infos[15].flags & vst3::kIsProgramChange, vst3::kIsProgramChange);
  // Filter values show four significant digits as printf's %.4g does: 1000 still fits in plain
  // notation, while 20000 needs five digits and turns to an exponent.
  EXPECT_EQ(p.display("Lowpass Filter A"), "2e+04");
  EXPECT_EQ(p.display("Lowpass Filter B"), "2e+04");
  EXPECT_EQ(p.display("Seek Window"), "22");
  EXPECT_EQ(p.display("Overlap"), "8");
  EXPECT_EQ(p.display("Semi Tones A"), "-20.00");
  EXPECT_EQ(p.display("Encoding"), "L/R");
  p.edit("Lowpass Filter A", 1000);
  EXPECT_EQ(p.display("Lowpass Filter A"), "1000");
  p.edit("Lowpass Filter A", 20);
  EXPECT_EQ(p.display("Lowpass Filter A"), "20");
  p.edit("Lowpass Filter A", 20000);
  EXPECT_EQ(p.display("Lowpass Filter A"), "2e+04");

  Plugin e(rig::kEarly);
  ASSERT_EQ(e.infos.size(), 12u);
  EXPECT_EQ(e.id("Mix B"), 6u);
  EXPECT_EQ(e.id("Program"), 9u);
  // The early class has no filter parameters, so tests that run on both classes must not set them
  // there.
  EXPECT_EQ(e.ids.count("Lowpass Filter A"), 0u);
}

}  // namespace

namespace {

// The host learns the figure for the rate it set up, and hears of a change once.
TEST(ModuleLatency, FollowsTheSetUpRateAndTellsTheHostOfAChange) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    SCOPED_TRACE(cls);
    const bool early = std::string(cls) == rig::kEarly;
    Plugin p(cls);
    testhost::RecordingHandler handler;
    auto* c = p.controller();
    ASSERT_EQ(c->lpVtbl->setComponentHandler(c, handler.get()), vst3::kResultOk);
    auto* comp = p.instance->component;
    auto* a = p.instance->processor;
    ASSERT_EQ(comp->lpVtbl->initialize(comp, nullptr), vst3::kResultOk);
    auto setup = [&](double rate) {
      vst3::ProcessSetup s{vst3::kRealtime, vst3::kSample32, 512, rate};
      EXPECT_EQ(a->lpVtbl->setupProcessing(a, &s), vst3::kResultOk);
    };
    // Counts over all calls recorded so far, so the expected numbers are running totals: still 1
    // after the second setup at 96000. A call with further flags set would not be counted.
    auto restarts = [&] {
      int n = 0;
      for (const auto& call : handler.calls()) {
        if (call.method == "restartComponent" && call.flags == vst3::kLatencyChanged) ++n;
      }
      return n;
    };
    setup(44100);
    EXPECT_EQ(p.latency(), early ? 5248u : 5384u);
    // The first setup is not a change to report, even though it fixes the latency.
    EXPECT_EQ(restarts(), 0);
    setup(44100);  // the same rate: nothing to tell
    EXPECT_EQ(restarts(), 0);
    setup(96000);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(p.latency(), 11315u);
    setup(96000);
    EXPECT_EQ(restarts(), 1);
    // The handler is declared after the plugin and so destroyed before it. Detaching it here keeps
    // the controller from holding a pointer to a dead object.
    ASSERT_EQ(c->lpVtbl->setComponentHandler(c, nullptr), vst3::kResultOk);
  }
}

// Tone bursts through the voices, fully wet against fully dry: the dry path delays by exactly the
// reported latency at every rate, and the wet path lines up with it within 4 ms (the engine's
// splices move it a little with the signal and the rate).
TEST(ModuleLatency, DryAndWetLineUpAtEveryRate) {
  const struct {
    double rate;
    std::uint32_t current, early;
  } rates[] = {
      {44100, 5384, 5248}, {48000, 5675, 5675}, {88200, 10397, 10397}, {96000, 11315, 11315}, {192000, 22595, 22595}};
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    for (const auto& at : rates) {
      const double rate = at.rate;
      SCOPED_TRACE(std::string(cls) + " " + std::to_string(rate));
      const bool early = std::string(cls) == rig::kEarly;
      const std::vector<float> x = rig::Bursts(rate, 4);
      const std::size_t n = x.size();
      // Builds a new instance for each mix, so no engine or delay state carries over from the dry
      // render to the wet one.
      auto render = [&](double mix) {
        Plugin p(cls);
        p.start(rate, 512);
        p.automate("Mix A", mix);
        p.automate("Mix B", mix);
        // Matches the -20 that voice A has from the factory in the current class.
        p.automate("Semi Tones B", -20);
        p.automate("Delay A", 0);
        p.automate("Delay B", 0);
        if (!early) {
          p.automate("Lowpass Filter A", 20000);
          p.automate("Lowpass Filter B", 20000);
        }
        return std::make_pair(p.run({x, x}).l, p.latency());
      };
      const auto [dry, latency] = render(-100);
      EXPECT_EQ(latency, early ? at.early : at.current);
      for (std::size_t j = 0; j < n; ++j) ASSERT_EQ(dry[j], j < latency ? 0.0f : x[j - latency]) << j;
      const auto wet = render(100).first;
      // A positive result means that the wet signal comes later than the dry one.
      const double offset = rig::WetAfterDry(dry, wet, rate);
      // The limit is in milliseconds, so it covers more samples at higher rates: 192 at 48 kHz,
      // 768 at 192 kHz.
      EXPECT_LT(std::fabs(offset), 4.0) << "wet after dry by " << offset << " ms";
    }
  }
}

}  // namespace
