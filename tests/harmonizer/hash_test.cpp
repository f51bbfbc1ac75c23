// The exact output, pinned by hashes: both classes, every program, three rates, four block sizes
// and a few shift and window settings, with automation inside blocks and a stretch of non-finite
// and extreme input, through the format-free instance (so that every format's adapter answers to
// the same table) and, for part of the table, through the built VST3 module. Any change to the
// arithmetic of the signal path, the pipeline or the engine shows here. BREVIK_HASH_RECORD=1
// prints the table for today's output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "harmonizer/processor.h"
#include "harmonizer/rig.h"
#include "instance/rig.h"

namespace {

// A three-note chord, re-struck every 90 ms with a decaying envelope, over a little noise; the
// last tenth carries NaN, infinities and values near the float limit.
rig::Stereo Music(std::size_t n, double rate) {
  rig::Stereo s{std::vector<float>(n), std::vector<float>(n)};
  std::uint32_t x = 2024;
  const auto strike = static_cast<std::size_t>(rate * 0.09);
  for (std::size_t j = 0; j < n; ++j) {
    const double t = static_cast<double>(j) / rate;
    const double env = std::exp(-static_cast<double>(j % strike) / (rate * 0.03));
    x = x * 1664525u + 1013904223u;
    const double noise = 0.01 * (static_cast<double>(x >> 8) / 8388608.0 - 1.0);
    s.l[j] = static_cast<float>(env * (0.3 * std::sin(2 * M_PI * 261.63 * t) + 0.2 * std::sin(2 * M_PI * 329.63 * t)) +
                                noise);
    s.r[j] = static_cast<float>(env * (0.3 * std::sin(2 * M_PI * 392.0 * t) + 0.1 * std::sin(2 * M_PI * 1046.5 * t)) -
                                noise);
  }
  const std::size_t odd = n - n / 10;
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.0e38f, -3.0e38f};
  for (std::size_t k = 0; k < 5; ++k) {
    s.l[odd + 37 * k] = specials[k];
    s.r[odd + 53 * k + 11] = specials[(k + 2) % 5];
  }
  s.l[odd + 400] = s.r[odd + 400] = 3.0e38f;  // both channels at once overflow the mix
  return s;
}

struct Change {
  double at;  // seconds
  const char* title;
  double plain;
};

// The settings a case starts from (sent at the first sample) and what changes while it plays.
struct Setting {
  const char* name;
  std::vector<Change> changes;
};

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = {
      {"program", {{0.0213, "Mix A", 40}, {0.0571, "Semi Tones B", -700}, {0.0931, "Delay A", 12.5}}},
      {"shifted",
       {{0, "Semi Tones A", 700},
        {0, "Semi Tones B", -1900},
        {0.0137, "Mix B", -30},
        {0.0459, "Lowpass Filter A", 3000},
        {0.0459, "Delay B", 3},
        {0.0802, "Encoding", 1},
        {0.0802, "Semi Tones A", -20},
        {0.1213, "Use Quick Seek", 1}}},
      {"windows",
       {{0, "Use Auto Settings", 0},
        {0, "Sequence", 40},
        {0, "Seek Window", 15},
        {0, "Overlap", 8},
        {0, "Semi Tones A", 300},
        {0.0377, "Use AntiAlias Filter", 0},
        {0.0611, "Sequence", 61},
        {0.0611, "Overlap", 20},
        {0.1017, "Use Auto Settings", 1},
        {0.1017, "Mix A", 100}}},
  };
  return settings;
}

std::uint64_t Fnv(std::uint64_t h, const std::vector<float>& v) {
  for (float f : v) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int b = 0; b < 4; ++b) {
      h ^= (bits >> (8 * b)) & 0xffu;
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

// The automation of a case: the program at the first sample, then the setting's changes, each as
// a normalized value at a frame; `normalize` maps a title and a plain value, null for a title the
// class does not have (it keeps its program's value).
struct Point {
  std::size_t at;
  std::string title;
  double plain;
};

std::vector<Point> PointsOf(int program, double rate, const Setting& setting) {
  std::vector<Point> points{{0, "Program", static_cast<double>(program)}};
  for (const Change& c : setting.changes) points.push_back({static_cast<std::size_t>(c.at * rate), c.title, c.plain});
  return points;
}

// Block-by-block runs cost a call per sample: keep them short, but past the latency.
std::size_t LengthOf(double rate, std::int32_t block) {
  return static_cast<std::size_t>((block == 1 ? 0.16 : 0.4) * rate);
}

std::uint64_t HashOf(const std::vector<float>& l, const std::vector<float>& r) {
  return Fnv(Fnv(0xcbf29ce484222325ull, l), r);
}

// Through the format-free instance, as every format's adapter drives it.
std::uint64_t Render(const char* cls, int program, double rate, std::int32_t block, const Setting& setting) {
  // Outside a bundle the processor finds the engine library by the variable.
  static const bool engine = setenv("NORVEL_PITCH_LIBRARY", NORVEL_PITCH_LIBRARY_FILE, 1) == 0;
  EXPECT_TRUE(engine);
  const bool early = std::string(cls) == rig::kEarly;
  instancetest::Rig r(std::make_unique<brevik::processor>(early));
  r.start(rate, block);
  const std::size_t n = LengthOf(rate, block);
  const rig::Stereo in = Music(n, rate);
  std::vector<instancetest::Change> changes;
  for (const Point& p : PointsOf(program, rate, setting)) {
    if (early && !r.has(p.title)) continue;
    const std::uint32_t id = r.id(p.title);
    changes.push_back({id, static_cast<std::int32_t>(p.at), r.instance.ToNormalized(id, p.plain)});
  }
  const instancetest::Stereo out = r.run({in.l, in.r}, static_cast<std::size_t>(block), changes);
  return HashOf(out.l, out.r);
}

// Through the built module and the VST3 ABI, as a host runs it.
std::uint64_t RenderModule(const char* cls, int program, double rate, std::int32_t block, const Setting& setting) {
  rig::Plugin p(cls);
  if (!p.instance || !*p.instance) return 0;
  p.start(rate, block);
  const std::size_t n = LengthOf(rate, block);
  const rig::Stereo in = Music(n, rate);
  std::vector<float> outL(n), outR(n);

  struct At {
    std::size_t at;
    vst3::ParamID id;
    double normalized;
  };
  std::vector<At> points;
  for (const Point& q : PointsOf(program, rate, setting)) {
    if (std::string(cls) == rig::kEarly && p.ids.count(q.title) == 0) continue;
    points.push_back({q.at, p.id(q.title), p.plainToNormalized(q.title, q.plain)});
  }

  auto& data = *p.data;
  std::size_t next = 0;
  for (std::size_t at = 0; at < n;) {
    const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(block), n - at);
    std::copy_n(in.l.begin() + static_cast<std::ptrdiff_t>(at), len, data.in[0].begin());
    std::copy_n(in.r.begin() + static_cast<std::ptrdiff_t>(at), len, data.in[1].begin());
    data.setSamples(static_cast<std::int32_t>(len));
    testhost::ParameterChanges changes;
    for (; next < points.size() && points[next].at < at + len; ++next) {
      changes.queue(points[next].id).point(static_cast<std::int32_t>(points[next].at - at), points[next].normalized);
    }
    data.data.inputParameterChanges = changes.queues.empty() ? nullptr : changes.get();
    EXPECT_EQ(p.instance->processor->lpVtbl->process(p.instance->processor, data.get()), vst3::kResultOk);
    data.data.inputParameterChanges = nullptr;
    std::copy_n(data.out[0].begin(), len, outL.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy_n(data.out[1].begin(), len, outR.begin() + static_cast<std::ptrdiff_t>(at));
    at += len;
  }
  return HashOf(outL, outR);
}

struct Expected {
  const char* cls;
  int program;
  double rate;
  std::int32_t block;
  const char* setting;
  std::uint64_t hash;
};

// Recorded from the module as it sounds; a change here is a change of the sound.
const Expected kTable[] = {
#include "harmonizer/hash_table.inc"
};

const Expected* Find(const char* cls, int program, double rate, std::int32_t block, const char* setting) {
  for (const Expected& e : kTable) {
    if (std::string(e.cls) == cls && e.program == program && e.rate == rate && e.block == block &&
        std::string(e.setting) == setting) {
      return &e;
    }
  }
  return nullptr;
}

// One class at one rate per test, so that they run side by side.
class ModuleOutputHashes : public ::testing::TestWithParam<std::tuple<const char*, double>> {};

TEST_P(ModuleOutputHashes, EveryProgramBlockSizeAndSettingIsUnchanged) {
  const auto [cls, rate] = GetParam();
  const bool record = std::getenv("BREVIK_HASH_RECORD") != nullptr;
  for (int program = 0; program < 4; ++program) {
    for (std::int32_t block : {1, 64, 512, 4096}) {
      for (const Setting& setting : Settings()) {
        const std::uint64_t hash = Render(cls, program, rate, block, setting);
        if (record) {
          std::printf("    {\"%s\", %d, %.0f, %d, \"%s\", 0x%016llxull},\n", cls, program, rate, block, setting.name,
                      static_cast<unsigned long long>(hash));
          continue;
        }
        const Expected* e = Find(cls, program, rate, block, setting.name);
        ASSERT_NE(e, nullptr) << "no recorded hash for " << cls << " " << program << " " << rate << " " << block;
        EXPECT_EQ(hash, e->hash) << cls << " program " << program << " at " << rate << " Hz, blocks of " << block
                                 << ", " << setting.name;
      }
    }
  }
}

// The module adds nothing of its own to the sound: through the VST3 ABI every program and setting
// comes out as the table has it, at one rate and two block sizes.
TEST(ModuleOutputHashes, TheModuleSoundsAsItsInstance) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    for (int program = 0; program < 4; ++program) {
      for (std::int32_t block : {64, 512}) {
        for (const Setting& setting : Settings()) {
          const Expected* e = Find(cls, program, 48000, block, setting.name);
          ASSERT_NE(e, nullptr);
          EXPECT_EQ(RenderModule(cls, program, 48000, block, setting), e->hash)
              << cls << " program " << program << ", blocks of " << block << ", " << setting.name;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ClassesAndRates, ModuleOutputHashes,
                         ::testing::Combine(::testing::Values(rig::kCurrent, rig::kEarly),
                                            ::testing::Values(44100.0, 48000.0, 96000.0)));

}  // namespace
