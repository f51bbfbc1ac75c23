// The anti-alias filter through the built module: the current class rejects what a shift folds
// into the audio band, the 2009 class keeps the released filter, and the current class's sound at
// detune depths changes by little against the released filter.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "harmonizer/released_filter.h"
#include "harmonizer/rig.h"

namespace {

using rig::Plugin;
using rig::Stereo;
constexpr double kRate = 48000;

// Amplitude of the component at `freq` from `from` on: the mean of its amplitude in Hann windows
// of 8192 frames (which keep the input's own line, a few kHz away, out of it), short enough that
// a component whose phase the splices turn is measured whole.
double amplitudeAt(const std::vector<float>& x, double freq, std::size_t from) {
  constexpr std::size_t window = 8192, hop = 4800;
  double sum = 0;
  int count = 0;
  for (std::size_t at = from; at + window <= x.size(); at += hop, ++count) {
    double c = 0, s = 0, w = 0;
    for (std::size_t j = 0; j < window; ++j) {
      const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(j) / window);
      const double a = 2 * M_PI * freq * static_cast<double>(at + j) / kRate;
      c += hann * x[at + j] * std::cos(a);
      s += hann * x[at + j] * std::sin(a);
      w += hann;
    }
    sum += 2 * std::hypot(c, s) / w;
  }
  return sum / count;
}

// Voice A alone, shifted by `cents` and fully wet on the left, low-pass open.
std::vector<float> Shifted(const char* cls, const std::vector<float>& in, double cents) {
  Plugin p(cls);
  p.start(kRate, 512);
  p.automate("Encoding", 0);
  p.automate("Mix A", 100);
  p.automate("Mix B", 0);
  p.automate("Delay A", 0);
  if (std::string(cls) == rig::kCurrent) p.automate("Lowpass Filter A", 20000);
  p.automate("Semi Tones A", cents);
  p.automate("Use AntiAlias Filter", 1);
  return p.run(Stereo{in, in}).l;
}

// A sine in the stop band of the shift's filter: raising, what the shift folds back below half
// the rate (the alias); lowering, the interpolation's image of the input. The current class
// leaves each 50 dB or more below the input; the 2009 class keeps the released filter, which
// barely filters, and its figures. Measured (dB against the input), current class / 2009 class:
//   18 kHz +1200 cents, alias at 12 kHz:       -58.1 / -9.5
//   15 kHz +1200 cents, alias at 18 kHz:       -55.2 / -9.6
//   20 kHz  +700 cents, alias at 18.03 kHz:    -66.8 / -17.3
//   10 kHz -1200 cents, image at 19 kHz:       -81.9 / -29.3
//   20 kHz  -700 cents, image at 18.69 kHz:    -70.8 / -23.8
// (the current class's low-pass, open at 20 kHz, takes 1 to 2.5 dB of that off).
TEST(ModuleAntiAlias, AShiftIntoTheStopBandLeavesItsAliasFarBelowTheSignal) {
  constexpr double fifth = 1.4983070768766815;  // 700 cents
  const struct {
    double input, cents, component;
    double early;  // the 2009 class's figure, within 1 dB
  } cases[] = {
      {18000, 1200, 12000, -9.5},   {15000, 1200, 18000, -9.6},          {20000, 700, 48000 - 20000 * fifth, -17.3},
      {10000, -1200, 19000, -29.3}, {20000, -700, 28000 / fifth, -23.8},
  };
  const std::size_t n = 3 * 48000;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << " Hz at " << c.cents << " cents");
    const auto in = rig::Sine(n, c.input, kRate, 0.5);
    const auto level = [&](const char* cls) {
      return 20 * std::log10(amplitudeAt(Shifted(cls, in, c.cents), c.component, 48000) / 0.5);
    };
    EXPECT_LE(level(rig::kCurrent), -50.0);
    EXPECT_NEAR(level(rig::kEarly), c.early, 1.0);
  }
}

// Against the released filter, the current class changes most near half the rate, where the
// two filters differ most, and hardly anywhere else; with no shift both are the same filter.
// Measured (dB of the difference against the released render), at -20 / +20 cents: a sine at
// 1 kHz -101 / -101, 10 kHz -99 / -100, 20 kHz -95 / -101, 21.5 kHz -75 / -77, 23.5 kHz -52 / -52;
// white noise -83 / -83 (the low-pass, open at 20 kHz, keeps most of the top octave's
// difference out).
TEST(ModuleAntiAlias, AtDetuneDepthsTheCurrentClassChangesLittle) {
  const std::size_t n = 3 * 48000;
  std::mt19937 g(7);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> noise(n);
  for (float& x : noise) x = d(g);
  const struct {
    const char* name;
    std::vector<float> in;
  } signals[] = {{"1 kHz", rig::Sine(n, 1000, kRate)},
                 {"20 kHz", rig::Sine(n, 20000, kRate)},
                 {"23.5 kHz", rig::Sine(n, 23500, kRate)},
                 {"noise", noise}};
  for (const auto& s : signals) {
    for (double cents : {-20.0, 0.0, 20.0}) {
      SCOPED_TRACE(testing::Message() << s.name << " at " << cents << " cents");
      std::vector<float> before;
      {
        releasedfilter::Scope scope;
        before = Shifted(rig::kCurrent, s.in, cents);
      }
      const auto after = Shifted(rig::kCurrent, s.in, cents);
      if (cents == 0) {
        EXPECT_EQ(after, before);
      } else {
        EXPECT_LE(releasedfilter::DifferenceDb(before, after, 48000), -50.0);
      }
    }
  }
}

}  // namespace
