// The voices as a host hears them, through the built module and the real engine: a steady tone
// comes out shifted without a break, starts cleanly, and nothing of the signal before a stop
// comes out after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>

#include "harmonizer/rig.h"

namespace {

struct Tone {
  double maxPhaseStep = 0;  // radians between hops of one period, after the start-up
  double minLevel = 1e9, maxLevel = 0;
  double firstStep = 0;   // largest sample step in the first second of output
  double steadyStep = 0;  // and after it
  std::size_t firstSound = 0;
};

// Follows a tone of `freq` through `x` by demodulating it over four periods.
Tone follow(const std::vector<float>& x, double freq, double rate) {
  Tone t;
  const double w = 2 * M_PI * freq / rate;
  const auto window = static_cast<std::size_t>(std::lround(4 * rate / freq));
  while (t.firstSound < x.size() && x[t.firstSound] == 0) ++t.firstSound;
  std::vector<std::complex<double>> avg(x.size());
  std::complex<double> acc = 0;
  for (std::size_t j = 0; j < x.size(); ++j) {
    acc += static_cast<double>(x[j]) * std::polar(1.0, -w * static_cast<double>(j));
    if (j >= window) acc -= static_cast<double>(x[j - window]) * std::polar(1.0, -w * static_cast<double>(j - window));
    avg[j] = acc / static_cast<double>(window);
  }
  const auto second = static_cast<std::size_t>(rate);
  for (std::size_t j = t.firstSound + 1; j < x.size(); ++j) {
    const double step = std::fabs(x[j] - x[j - 1]);
    (j < t.firstSound + second ? t.firstStep : t.steadyStep) =
        std::max(j < t.firstSound + second ? t.firstStep : t.steadyStep, step);
  }
  // After the fade-in and the averaging window have passed.
  const std::size_t start = t.firstSound + static_cast<std::size_t>(rate * 0.02) + window;
  const std::size_t hop = window / 4;
  for (std::size_t j = start + hop; j < x.size(); j += hop) {
    t.maxPhaseStep =
        std::max(t.maxPhaseStep, std::fabs(std::remainder(std::arg(avg[j]) - std::arg(avg[j - hop]), 2 * M_PI)));
    const double level = 2 * std::abs(avg[j]);
    t.minLevel = std::min(t.minLevel, level);
    t.maxLevel = std::max(t.maxLevel, level);
  }
  return t;
}

struct Case {
  const char* cls;
  bool midSide;
  double rate;
  int block;
  double centsA, centsB;
  bool manual;
};

std::string name(const Case& c) {
  return std::string(c.cls) + (c.midSide ? " M/S " : " L/R ") + std::to_string(static_cast<int>(c.rate)) +
         " Hz, block " + std::to_string(c.block) + ", " + std::to_string(c.centsA) + "/" + std::to_string(c.centsB) +
         " cents" + (c.manual ? ", manual windows" : "");
}

// Fully wet, both voices: a 440 Hz tone comes out as one continuous shifted tone. Left/right: the
// left channel is voice A, the right voice B. Mid/side with the tone on the left only: mid and
// side are the same, so with equal voices the left channel is their shifted sum and the right
// their difference, silence.
TEST(Voices, SteadyToneComesOutShiftedWithoutABreak) {
  const Case cases[] = {
      {rig::kCurrent, false, 48000, 512, -20, 20, false},    {rig::kCurrent, true, 48000, 333, -15, -15, false},
      {rig::kEarly, false, 44100, 1024, 700, -1200, false},  {rig::kEarly, true, 96000, 512, -20, -20, false},
      {rig::kCurrent, false, 44100, 64, 15, -15, true},      {rig::kCurrent, true, 96000, 1024, 700, 700, false},
      {rig::kEarly, false, 48000, 1, -20, 15, false},        {rig::kCurrent, false, 48000, 333, 700, -20, true},
      {rig::kEarly, true, 44100, 64, 15, 15, false},         {rig::kCurrent, false, 96000, 64, -1200, 20, false},
      {rig::kCurrent, false, 44100, 512, 1200, -700, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name(c));
    rig::Plugin p(c.cls);
    const bool early = std::string(c.cls) == rig::kEarly;
    p.start(c.rate, c.block);
    p.automate("Encoding", c.midSide ? 1 : 0);
    p.automate("Semi Tones A", c.centsA);
    p.automate("Semi Tones B", c.centsB);
    p.automate("Delay A", 0);
    p.automate("Delay B", 0);
    p.automate("Mix A", 100);
    p.automate("Mix B", 100);
    if (!early) {
      p.automate("Lowpass Filter A", 20000);
      p.automate("Lowpass Filter B", 20000);
      if (c.manual) {
        p.automate("Use Auto Settings", 0);
        p.automate("Sequence", 40);
        p.automate("Seek Window", 15);
        p.automate("Overlap", 8);
      }
    }
    const auto n = static_cast<std::size_t>(c.rate * (c.block == 1 ? 1.5 : 4));
    rig::Stereo in{rig::Sine(n, 440, c.rate), rig::Sine(n, 440, c.rate)};
    if (c.midSide) std::fill(in.r.begin(), in.r.end(), 0.0f);
    const auto out = p.run(in);

    const double fa = 440 * std::exp2(std::clamp(c.centsA, -1200.0, 1200.0) / 1200);
    const double fb = 440 * std::exp2(std::clamp(c.centsB, -1200.0, 1200.0) / 1200);
    std::vector<std::pair<const std::vector<float>*, double>> tones = {{&out.l, fa}};
    if (!c.midSide)
      tones.push_back({&out.r, fb});
    else
      EXPECT_TRUE(std::all_of(out.r.begin(), out.r.end(), [](float x) { return x == 0; }));
    for (const auto& [x, f] : tones) {
      const Tone t = follow(*x, f, c.rate);
      // A splice of the stretcher moves the phase by a few hundredths of a radian; the input of
      // a block the engine had not finished, or a gap, moves it by far more.
      EXPECT_LT(t.maxPhaseStep, 0.15) << f;
      EXPECT_GT(t.minLevel, 0.45) << f;
      EXPECT_LT(t.maxLevel, 0.55) << f;
      // Silent until the engine's first frames, then faded in: no step larger than the tone's own.
      EXPECT_GT(t.firstSound, 0u);
      EXPECT_LE(t.firstStep, t.steadyStep * 1.02 + 1e-6) << f;
    }
  }
}

// Output of a whole signal through `p`, whose state the caller prepared.
rig::Stereo noiseThrough(rig::Plugin& p, std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  rig::Stereo in{std::vector<float>(n), std::vector<float>(n)};
  for (std::size_t j = 0; j < n; ++j) in.l[j] = d(gen), in.r[j] = d(gen);
  return p.run(in);
}

// What hosts do around an export or a locate: after setActive(false) and setActive(true) the
// instance sounds exactly like a new one with the same parameters; after setProcessing(false) and
// setProcessing(true) alone nothing of the signal before comes out.
TEST(Voices, AStopStartsTheSignalOver) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    for (int program : {0, 2}) {
      SCOPED_TRACE(std::string(cls) + " program " + std::to_string(program));
      auto prepare = [&](rig::Plugin& p) {
        p.start(48000, 512);
        p.automate("Program", program / 3.0);
        p.automate("Mix A", 60);
        p.automate("Mix B", -30);
      };
      rig::Plugin fresh(cls), used(cls);
      prepare(fresh);
      prepare(used);
      noiseThrough(used, 48000 * 3, 1);  // sound in every delay line, filter and engine

      auto* a = used.instance->processor;
      auto* comp = used.instance->component;
      ASSERT_EQ(a->lpVtbl->setProcessing(a, 0), vst3::kResultOk);
      ASSERT_EQ(comp->lpVtbl->setActive(comp, 0), vst3::kResultOk);
      ASSERT_EQ(comp->lpVtbl->setActive(comp, 1), vst3::kResultOk);
      ASSERT_EQ(a->lpVtbl->setProcessing(a, 1), vst3::kResultOk);
      // `fresh` got the program and mixes with its first block; give `used` the same.
      used.automate("Program", program / 3.0);
      used.automate("Mix A", 60);
      used.automate("Mix B", -30);
      const auto want = noiseThrough(fresh, 48000 * 2, 2);
      const auto got = noiseThrough(used, 48000 * 2, 2);
      EXPECT_EQ(got.l, want.l);
      EXPECT_EQ(got.r, want.r);

      // Processing off and on alone: silence in, silence out, from the first sample.
      noiseThrough(used, 48000, 3);
      ASSERT_EQ(a->lpVtbl->setProcessing(a, 0), vst3::kResultOk);
      ASSERT_EQ(a->lpVtbl->setProcessing(a, 1), vst3::kResultOk);
      const rig::Stereo quiet{std::vector<float>(48000), std::vector<float>(48000)};
      const auto after = used.run(quiet);
      EXPECT_TRUE(std::all_of(after.l.begin(), after.l.end(), [](float x) { return x == 0; }));
      EXPECT_TRUE(std::all_of(after.r.begin(), after.r.end(), [](float x) { return x == 0; }));
    }
  }
}

// A jump that makes the engine hold back far more (0 to +1200 cents) fades the voice out and
// back in around a short silence: no click on a steady tone.
TEST(Voices, AJumpThatRefillsTheEngineFadesInsteadOfClicking) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    SCOPED_TRACE(cls);
    rig::Plugin p(cls);
    p.start(48000, 512);
    p.automate("Semi Tones A", 0);
    p.automate("Mix A", 100);
    p.automate("Delay A", 0);
    if (std::string(cls) == rig::kCurrent) p.automate("Lowpass Filter A", 20000);
    const std::size_t n = 48000 * 2;
    const rig::Stereo in{rig::Sine(n, 440, 48000), rig::Sine(n, 440, 48000)};
    const auto before = p.run(in);
    p.automate("Semi Tones A", 1200);  // normalized 0.5 to 0.55
    const auto after = p.run(in);
    const Tone settled = follow(before.l, 440, 48000);
    double largest = 0;
    for (std::size_t j = 1; j < n; ++j)
      largest = std::max(largest, static_cast<double>(std::fabs(after.l[j] - after.l[j - 1])));
    // The step of the raised tone itself is twice the old one.
    EXPECT_LE(largest, 2 * settled.steadyStep * 1.02);
  }
}

// Where two renders differ, if they do: the first frame, how many differ, the largest difference.
std::string difference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  std::size_t first = a.size(), count = 0;
  double largest = 0;
  for (std::size_t j = 0; j < a.size(); ++j) {
    if (std::bit_cast<std::uint32_t>(a[j]) == std::bit_cast<std::uint32_t>(b[j])) continue;
    first = std::min(first, j);
    ++count;
    largest = std::max(largest, static_cast<double>(std::fabs(a[j] - b[j])));
  }
  if (count == 0) return "none";
  char largestText[32];
  std::snprintf(largestText, sizeof largestText, "%.3g", largest);
  return std::to_string(count) + " frames from " + std::to_string(first) + ", by up to " + largestText;
}

// A host feeds a stretch of silence before an export (Ardour pre-rolls 2 s), after whatever the
// instance processed since it was set up: a few blocks of silence in a new project, more in a
// reopened one, sound in between. What follows that silence comes out the same to the bit, in
// blocks of any size.
TEST(Voices, WhatFollowsALongSilenceDoesNotDependOnWhatCameBefore) {
  struct Setup {
    const char* cls;
    std::vector<std::pair<const char*, double>> values;
  };
  const Setup setups[] = {
      // The round trip's projects: the default program with one voice delay of 0.25 ms.
      {rig::kCurrent, {{"Delay A", 0.25}}},
      {rig::kEarly, {{"Delay B", 0.25}}},
      // An octave up: the engine holds back far more than at the default shift.
      {rig::kEarly, {{"Semi Tones A", 1200}, {"Mix A", 100}}},
      // Mid and side, short manual windows, both voices wet through 30 Hz low-passes.
      {rig::kCurrent,
       {{"Encoding", 1},
        {"Use Auto Settings", 0},
        {"Sequence", 8},
        {"Seek Window", 2},
        {"Overlap", 2},
        {"Lowpass Filter A", 30},
        {"Lowpass Filter B", 30},
        {"Mix A", 100},
        {"Mix B", 100}}},
  };
  // When the values come: with the first block, after the noise, or 1.6 s into the host's
  // silence, when the instance is already at rest.
  enum class Values { first, afterNoise, atRest };
  struct History {
    const char* what;
    std::size_t silence;  // frames before the host's silence
    bool noise;           // a second of noise before those
    Values values;
    int block;
  };
  const History histories[] = {
      {"nothing", 0, false, Values::first, 1024},
      {"7 blocks of silence", 7 * 1024, false, Values::first, 1024},
      {"47 blocks and 300 frames of silence, in blocks of 333", 47 * 1024 + 300, false, Values::first, 333},
      {"a second of noise", 0, true, Values::first, 1024},
      {"a second of noise at the default values, then the values", 0, true, Values::afterNoise, 512},
      {"the default values, the values only at rest", 0, false, Values::atRest, 1024},
  };
  constexpr double kRate = 48000;
  const auto preRoll = static_cast<std::size_t>(2 * kRate);
  const auto atRest = static_cast<std::size_t>(1.6 * kRate);
  const auto n = static_cast<std::size_t>(kRate);
  const rig::Stereo tone{rig::Sine(n, 220, kRate, 0.178), rig::Sine(n, 330, kRate, 0.178)};
  for (const Setup& setup : setups) {
    std::vector<float> wantL, wantR;
    for (const History& h : histories) {
      SCOPED_TRACE(std::string(setup.cls) + ", " + setup.values.front().first + ": after " + h.what);
      rig::Plugin p(setup.cls);
      p.start(kRate, h.block);
      auto setValues = [&] {
        for (const auto& [title, plain] : setup.values) p.automate(title, plain);
      };
      if (h.values == Values::first) setValues();
      if (h.noise) noiseThrough(p, n, 5);
      if (h.values == Values::afterNoise) setValues();
      std::size_t quiet = h.silence + preRoll;
      if (h.values == Values::atRest) {
        p.run(rig::Stereo{std::vector<float>(atRest), std::vector<float>(atRest)});
        setValues();
        quiet -= atRest;
      }
      rig::Stereo in{std::vector<float>(quiet), std::vector<float>(quiet)};
      in.l.insert(in.l.end(), tone.l.begin(), tone.l.end());
      in.r.insert(in.r.end(), tone.r.begin(), tone.r.end());
      const rig::Stereo out = p.run(in);
      const std::vector<float> l(out.l.end() - static_cast<std::ptrdiff_t>(n), out.l.end());
      const std::vector<float> r(out.r.end() - static_cast<std::ptrdiff_t>(n), out.r.end());
      ASSERT_GT(*std::max_element(l.begin(), l.end()), 0.01f);
      if (wantL.empty()) {
        wantL = l, wantR = r;
        continue;
      }
      EXPECT_EQ(difference(l, wantL), "none");
      EXPECT_EQ(difference(r, wantR), "none");
    }
  }
}

// The silence costs nothing of the sound before it: its tail comes out whole, exactly as into an
// input that never falls silent, and then nothing.
TEST(Voices, TheTailBeforeASilenceComesOutWhole) {
  constexpr double kRate = 48000;
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    for (const bool shortWindows : {false, true}) {
      if (shortWindows && std::string(cls) == rig::kEarly) continue;
      SCOPED_TRACE(std::string(cls) + (shortWindows ? ", short windows" : ""));
      auto prepare = [&](rig::Plugin& p) {
        p.start(kRate, 512);
        p.automate("Mix A", 100);
        p.automate("Mix B", 60);
        if (std::string(cls) == rig::kCurrent) {
          p.automate("Lowpass Filter A", 30);
          p.automate("Lowpass Filter B", 30);
        }
        if (shortWindows) {
          p.automate("Use Auto Settings", 0);
          p.automate("Sequence", 8);
          p.automate("Seek Window", 2);
          p.automate("Overlap", 2);
        }
        noiseThrough(p, static_cast<std::size_t>(kRate), 9);
      };
      rig::Plugin resting(cls), awake(cls);
      prepare(resting);
      prepare(awake);
      const auto n = static_cast<std::size_t>(3 * kRate);
      const auto quiet = resting.run(rig::Stereo{std::vector<float>(n), std::vector<float>(n)});
      // Not silence to the instance, and far below anything the tail holds.
      const auto faint = awake.run(rig::Stereo{std::vector<float>(n, 1e-30f), std::vector<float>(n, 1e-30f)});
      EXPECT_GT(std::fabs(quiet.l[100]), 1e-3f);
      double worst = 0;
      std::size_t last = 0;
      for (std::size_t j = 0; j < n; ++j) {
        worst = std::max({worst, static_cast<double>(std::fabs(quiet.l[j] - faint.l[j])),
                          static_cast<double>(std::fabs(quiet.r[j] - faint.r[j]))});
        if (quiet.l[j] != 0 || quiet.r[j] != 0) last = j;
      }
      EXPECT_LT(worst, 1e-20);
      // Nothing is left by the end of a host's pre-roll.
      EXPECT_LT(last, static_cast<std::size_t>(2 * kRate));
    }
  }
}

}  // namespace
