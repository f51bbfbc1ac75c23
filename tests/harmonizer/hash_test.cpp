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

#include "harmonizer/hash_cases.h"
#include "harmonizer/processor.h"
#include "harmonizer/hash_cases.h"
#include "harmonizer/rig.h"
#include "instance/rig.h"

namespace {

using namespace hashcases;

// Through the format-free instance, as every format's adapter drives it.
std::uint64_t Render(const char* cls, int program, double rate, std::int32_t block, const Setting& setting) {
  // Outside a bundle the processor finds the engine library by the variable.
  static const bool engine = setenv("NORVEL_PITCH_LIBRARY", NORVEL_PITCH_LIBRARY_FILE, 1) == 0;
  EXPECT_TRUE(engine);
  const bool early = std::string(cls) == rig::kEarly;
  instancetest::Rig r(std::make_unique<brevik::processor>(early));
  r.start(rate, block);
  const std::size_t n = LengthOf(rate, block);
  const Signal in = Music(n, rate);
  std::vector<instancetest::Change> changes;
  for (const Point& p : PointsOf(program, rate, setting)) {
    if (early && !r.has(p.title)) continue;
    const std::uint32_t id = r.id(p.title);
    changes.push_back({id, static_cast<std::int32_t>(p.at), r.instance.ToNormalized(id, p.plain)});
  }
  const instancetest::Stereo out = r.run({in.l, in.r}, static_cast<std::size_t>(block), changes);
  return HashOf(out.l, out.r);
}

// Through the built module and the VST3 ABI, as a host runs it: `n` frames.
Signal RenderModule(const char* cls, int program, double rate, std::int32_t block, const Setting& setting,
                    std::size_t n) {
  rig::Plugin p(cls);
  if (!p.instance || !*p.instance) return {};
  p.start(rate, block);
  const Signal in = Music(n, rate);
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
  return {outL, outR};
}

std::uint64_t RenderModule(const char* cls, int program, double rate, std::int32_t block, const Setting& setting) {
  const Signal out = RenderModule(cls, program, rate, block, setting, LengthOf(rate, block));
  return HashOf(out.l, out.r);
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

// Where the host's blocks begin changes nothing: through the VST3 ABI, every program with the
// table's settings and with changes once the voices sound (a shift too large to glide into, one
// that glides, a program, inside a block of 512 or on the last frame of one) gives the same
// samples in blocks of 1, 17 and 4096 frames as in blocks of 512.
TEST(ModuleOutputHashes, EveryBlockSizeGivesTheSameSamples) {
  const double rate = 48000;
  const std::size_t n = LengthOf(rate, 512);
  std::vector<Setting> settings = Settings();
  // Half a frame on, so that each falls on its frame.
  settings.push_back({"late shift", {{0, "Semi Tones A", -20}, {12300.5 / rate, "Semi Tones A", 300}}});
  settings.push_back({"late glide", {{0, "Semi Tones A", -20}, {13000.5 / rate, "Semi Tones A", -25}}});
  settings.push_back({"late program", {{12287.5 / rate, "Program", 1}}});
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    for (int program = 0; program < 4; ++program) {
      for (const Setting& setting : settings) {
        const Signal reference = RenderModule(cls, program, rate, 512, setting, n);
        for (std::int32_t block : {1, 17, 4096}) {
          const Signal out = RenderModule(cls, program, rate, block, setting, n);
          EXPECT_EQ(HashOf(out.l, out.r), HashOf(reference.l, reference.r))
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
