// The report's measurements must see what they claim to see: a known detuning, a known phase
// step, a known click, a known distortion and a known delay, in signals made for the purpose.
#include "quality/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "quality/signals.h"

namespace {

using namespace quality;

constexpr double fs = 48000;
constexpr double twoPi = 2 * std::numbers::pi;

std::vector<float> Tone(const std::vector<double>& freqs, std::size_t n, double jumpAt = -1, double jump = 0) {
  std::vector<float> x(n, 0.0f);
  for (double f : freqs) {
    for (std::size_t i = 0; i < n; ++i) {
      const double p =
          twoPi * f * static_cast<double>(i) / fs + (static_cast<double>(i) >= jumpAt && jumpAt >= 0 ? jump : 0);
      x[i] += static_cast<float>(0.3 * std::sin(p));
    }
  }
  return x;
}

double Cents(double f, double c) { return f * std::pow(2.0, c / 1200); }

}  // namespace

TEST(QualityAnalysis, PitchErrorOfEachPartialIsTheDetuning) {
  struct Case {
    std::vector<double> partials;
    double cents;
  };
  // Lone sines, and partials as close as a chord's (57 Hz apart) or a sawtooth's harmonics.
  const Case cases[] = {
      {{440}, 0.05}, {{110}, -1.07}, {{1000}, 3.0}, {{220, 277.18, 329.63}, -0.5}, {{108.7, 217.4, 326.1}, 0.2}};
  for (const Case& c : cases) {
    std::vector<double> played;
    for (double f : c.partials) played.push_back(Cents(f, c.cents));
    const auto x = Tone(played, 5 * 48000);
    double spacing = 2 * c.partials[0];
    for (std::size_t k = 1; k < c.partials.size(); ++k) {
      spacing = std::min(spacing, c.partials[k] - c.partials[k - 1]);
    }
    for (double f : c.partials) {
      const PartialTrack t = TrackPartial(x, fs, f, 0, x.size(), WindowForSpacing(fs, spacing), 240);
      EXPECT_NEAR(t.centsError, c.cents, 0.002) << f << " Hz";
      EXPECT_NEAR(t.level, 0.3, 0.003) << f << " Hz";
    }
  }
}

TEST(QualityAnalysis, PhaseStepIsTheJumpAndNothingOnASteadyTone) {
  for (double jumpDeg : {0.0, 20.0, 90.0}) {
    const auto x = Tone({440}, 2 * 48000, 48000, jumpDeg * std::numbers::pi / 180);
    const std::size_t window = WindowForSpacing(fs, 880);
    const PartialTrack t = TrackPartial(x, fs, 440, 0, x.size(), window, 240);
    EXPECT_NEAR(LargestPhaseStep(t, (window + 239) / 240) * 180 / std::numbers::pi, jumpDeg, 0.5 + 0.02 * jumpDeg);
  }
}

TEST(QualityAnalysis, ClicksAreBreaksInTheTonesCourse) {
  const std::vector<double> chord = {220, 277.18, 329.63};
  auto x = Tone(chord, 48000);
  EXPECT_EQ(CountClicks(x, fs, chord, 0, x.size(), 0.05, 480), 0u);
  // A 30-sample dropout, and a splice a quarter period out of phase, half a second apart.
  for (std::size_t i = 12000; i < 12030; ++i) x[i] = 0.0f;
  const auto shifted = Tone(chord, 48000, 0, std::numbers::pi / 2);
  for (std::size_t i = 36000; i < x.size(); ++i) x[i] = shifted[i];
  EXPECT_EQ(CountClicks(x, fs, chord, 0, x.size(), 0.05, 480), 2u);
  // A 1 % jump is below the threshold of 5 %.
  auto y = Tone({440}, 48000);
  for (std::size_t i = 24000; i < y.size(); ++i) y[i] += 0.003f;
  EXPECT_EQ(CountClicks(y, fs, {440}, 0, y.size(), 0.05, 480), 0u);
}

TEST(QualityAnalysis, ThdPlusNoiseOfAKnownHarmonic) {
  for (double level : {0.1, 0.01, 0.001}) {
    std::vector<float> x(1 << 17);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double p = twoPi * 1000 * static_cast<double>(i) / fs;
      x[i] = static_cast<float>(0.5 * std::sin(p) + 0.5 * level * std::sin(3 * p));
    }
    const double expected = 10 * std::log10(level * level / (1 + level * level));
    EXPECT_NEAR(ThdPlusNoise(x, fs, 0, x.size(), {1000}), expected, 0.3) << level;
  }
}

// A fault that lasts a moment stands out in the short window that holds it and leaves the others
// as clean as the tone.
TEST(QualityAnalysis, ShortWindowsFindAMomentaryFault) {
  auto x = Tone({440}, 4 * 48000);
  const std::vector<double> clean = WindowedThdPlusNoise(x, fs, 0, x.size(), 4096, {440});
  ASSERT_EQ(clean.size(), 2 * x.size() / 4096 - 1);
  for (double v : clean) EXPECT_LT(v, -80.0);
  // 10 ms of the tone a quarter period out of phase, two seconds in.
  const auto turned = Tone({440}, x.size(), 0, std::numbers::pi / 2);
  for (std::size_t i = 96000; i < 96480; ++i) x[i] = turned[i];
  const std::vector<double> faulty = WindowedThdPlusNoise(x, fs, 0, x.size(), 4096, {440});
  ASSERT_EQ(faulty.size(), clean.size());
  std::size_t loud = 0;
  for (std::size_t k = 0; k < faulty.size(); ++k) {
    const std::size_t from = k * 2048, to = from + 4096;
    if (to <= 96000 || from >= 96480) {
      EXPECT_LT(faulty[k], -80.0) << k;
    } else if (faulty[k] > -40.0) {
      ++loud;
    }
  }
  EXPECT_GE(loud, 1u);
  EXPECT_LT(ThdPlusNoise(x, fs, 0, 1 << 17, {440}), *std::max_element(faulty.begin(), faulty.end()) - 10.0);
}

TEST(QualityAnalysis, DelayFromTremoloEnvelopeAndBurstOnsets) {
  const std::size_t n = 6 * 48000;
  for (double delayMs : {-4.0, 0.0, 7.5, 60.0}) {
    const auto shift = static_cast<std::ptrdiff_t>(std::lround(delayMs * 48));
    const auto delayed = [&](const std::vector<float>& a) {
      std::vector<float> b(a.size(), 0.0f);
      for (std::size_t i = 0; i < a.size(); ++i) {
        const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) - shift;
        if (j >= 0 && j < static_cast<std::ptrdiff_t>(a.size())) b[i] = a[static_cast<std::size_t>(j)];
      }
      return b;
    };
    // The delayed tremolo has another carrier, as a shifted voice has.
    const Signal x = Tremolo(440, fs, n);
    Signal y = Tremolo(452, fs, n);
    y.samples = delayed(y.samples);
    for (double d : EnvelopeDelays(x.samples, 440, y.samples, 452, fs, tremoloRate, 48000, n, 24000)) {
      EXPECT_NEAR(d * 1000, delayMs, 0.1);
    }
    const Signal bursts = NoiseBursts(fs, n);
    const auto later = delayed(bursts.samples);
    const auto onsets = OnsetDelays(bursts.samples, later, fs, 24000, n);
    EXPECT_GE(onsets.size(), 10u);
    for (double d : onsets) EXPECT_NEAR(d * 1000, delayMs, 1.0);
  }
}
