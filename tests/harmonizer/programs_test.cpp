// The factory programs as a user hears them, through the built module: the current class plays
// each as the 2009 class does, and its manual windows start where the automatic ones are.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harmonizer/rig.h"
#include "quality/analysis.h"

namespace {

constexpr double kRate = 48000;

std::vector<float> Sawtooth(std::size_t n, double freq, double amplitude) {
  std::vector<float> v(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double phase = std::fmod(freq * static_cast<double>(j) / kRate, 1.0);
    v[j] = static_cast<float>(amplitude * (2 * phase - 1));
  }
  return v;
}

double Db(double x) { return 20 * std::log10(x); }

// Each current-class program is the 2009 one with the filters open: with the 2009 class's
// switches ("Use Quick Seek" off) it comes out at the same level, its voices and all. The
// programs as they were sounded 3 to 3.6 dB quieter: the dry sound alone.
TEST(FactoryPrograms, EachSoundsAsIn2009) {
  const std::size_t n = static_cast<std::size_t>(kRate * 3);
  const rig::Stereo saw{Sawtooth(n, 220, 0.4), Sawtooth(n, 220 * 1.5, 0.3)};
  const std::size_t from = static_cast<std::size_t>(kRate * 1.5);
  for (int program = 0; program < 4; ++program) {
    SCOPED_TRACE(program);
    rig::Plugin modern(rig::kCurrent), early(rig::kEarly);
    modern.edit("Program", program);
    early.edit("Program", program);
    modern.edit("Use Quick Seek", 0);
    modern.start(kRate, 512);
    early.start(kRate, 512);
    const rig::Stereo a = modern.run(saw), b = early.run(saw);
    for (int c = 0; c < 2; ++c) {
      const std::vector<float>& x = c == 0 ? a.l : a.r;
      const std::vector<float>& y = c == 0 ? b.l : b.r;
      EXPECT_NEAR(Db(quality::Rms(x, from, n)), Db(quality::Rms(y, from, n)), 0.5) << "channel " << c;
    }
  }
}

// Turning the automatic windows off changes nothing audible in a fresh instance: the pitch within
// a cent of what the automatic windows give, and no partial they do not have. Manual
// windows of 8 ms with a 1 ms overlap came out 45.5 cents flat with a partial of the splice rate.
TEST(FactoryPrograms, ManualWindowsOfAFreshInstanceSoundAsTheAutomaticOnes) {
  const std::size_t n = static_cast<std::size_t>(kRate * 3);
  const double ratio = std::exp2(-20.0 / 1200);  // voice A of the default program
  const struct {
    const char* name;
    std::vector<float> signal;
    double fundamental;
    int partials;
  } signals[] = {{"440 Hz sine", rig::Sine(n, 440, kRate, 0.5), 440, 1},
                 {"110 Hz sawtooth", Sawtooth(n, 110, 0.5), 110, 60}};
  const std::size_t from = static_cast<std::size_t>(kRate * 1), size = 1 << 16;
  for (const auto& s : signals) {
    SCOPED_TRACE(s.name);
    std::vector<float> out[2];
    for (int manual = 0; manual < 2; ++manual) {
      rig::Plugin p(rig::kCurrent);
      p.edit("Mix A", 100);  // voice A alone
      if (manual == 1) p.edit("Use Auto Settings", 0);
      p.start(kRate, 512);
      out[manual] = p.run({s.signal, s.signal}).l;
    }
    const double shifted = s.fundamental * ratio;
    std::vector<double> partials;
    for (int k = 1; k <= s.partials && k * shifted < 20000; ++k) partials.push_back(k * shifted);
    double cents[2], rest[2];
    for (int manual = 0; manual < 2; ++manual) {
      const quality::PartialTrack t =
          quality::TrackPartial(out[manual], kRate, shifted, from, n, quality::WindowForSpacing(kRate, shifted), 1024);
      cents[manual] = t.centsError;
      rest[manual] = quality::ThdPlusNoise(out[manual], kRate, from, size, partials);
    }
    EXPECT_NEAR(cents[1], cents[0], 1);
    // What lies outside the partials: within a few dB of the automatic windows' own.
    EXPECT_LE(rest[1], rest[0] + 3) << "automatic " << rest[0] << " dB, manual " << rest[1] << " dB";
  }
}

}  // namespace
