// What follows a long silence does not depend on when, during it, a parameter changed or the
// host started the signal over. A host sends a value whenever its scheduling lets it (Ardour: the
// project's values some blocks after the plug-in was added, then a pre-roll of silence, then the
// export): the harmonizer comes to rest on the silence, and whatever moment of the rest, or of
// the settling into it, a change falls on, the sound after the silence comes out the same to the
// bit as with the value there from the start.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harmonizer/processor.h"
#include "instance/rig.h"

namespace {

using instancetest::Change;
using instancetest::Rig;
using instancetest::Stereo;

constexpr double kRate = 48000;
constexpr std::size_t kBlock = 1024;
// Ardour's first export of a new project: the first sound 2.67 s after the plug-in was added.
constexpr std::size_t kSilence = 128197;
constexpr std::size_t kSound = 24000;

Stereo afterSilence() {
  Stereo in{std::vector<float>(kSilence + kSound), std::vector<float>(kSilence + kSound)};
  for (std::size_t j = 0; j < kSound; ++j) {
    const double t = static_cast<double>(j) / kRate;
    in.l[kSilence + j] = static_cast<float>(0.178 * std::sin(2 * M_PI * 220 * t));
    in.r[kSilence + j] = static_cast<float>(0.178 * std::sin(2 * M_PI * 330 * t));
  }
  return in;
}

Stereo slice(const Stereo& s, std::size_t from, std::size_t to) {
  const auto a = static_cast<std::ptrdiff_t>(from), b = static_cast<std::ptrdiff_t>(to);
  return {{s.l.begin() + a, s.l.begin() + b}, {s.r.begin() + a, s.r.begin() + b}};
}

void append(Stereo& to, const Stereo& part) {
  to.l.insert(to.l.end(), part.l.begin(), part.l.end());
  to.r.insert(to.r.end(), part.r.begin(), part.r.end());
}

using Step = std::function<void(Rig&)>;

// The silence and the sound through a new instance of the class in blocks of kBlock: `first`
// before the first block, `changes` at their frames inside the blocks, `between` before the frame
// `at` (the block there cut in two, the later blocks lined up as before).
Stereo render(bool early, const Step& first, std::vector<Change> changes = {}, std::size_t at = 0,
              const Step& between = nullptr) {
  const Stereo in = afterSilence();
  Rig rig(std::make_unique<brevik::processor>(early));
  rig.start(kRate, static_cast<std::int32_t>(kBlock));
  first(rig);
  if (!between) return rig.run(in, kBlock, std::move(changes));
  Stereo out = rig.run(slice(in, 0, at), kBlock);
  between(rig);
  const std::size_t lined = std::min(in.l.size(), (at / kBlock + 1) * kBlock);
  append(out, rig.block(slice(in, at, lined)));
  append(out, rig.run(slice(in, lined, in.l.size()), kBlock));
  return out;
}

// The first frame from which the sound after the silence differs from `want`, or -1.
long firstDifference(const Stereo& got, const Stereo& want) {
  for (std::size_t j = kSilence; j < want.l.size(); ++j) {
    if (std::bit_cast<std::uint32_t>(got.l[j]) != std::bit_cast<std::uint32_t>(want.l[j]) ||
        std::bit_cast<std::uint32_t>(got.r[j]) != std::bit_cast<std::uint32_t>(want.r[j])) {
      return static_cast<long>(j);
    }
  }
  return -1;
}

TEST(HarmonizerSilence, WhateverMomentOfTheSilenceAChangeComesTheSoundAfterItIsTheSame) {
  setenv("NORVEL_PITCH_LIBRARY", NORVEL_PITCH_LIBRARY_FILE, 1);
  struct Case {
    bool early;
    const char* parameter;
    double plain;
  };
  // The round trip's settings, and a shift that makes the engine hold back far more.
  const Case cases[] = {{false, "Delay A", 0.25}, {true, "Delay B", 0.25}, {false, "Semi Tones A", 1200}};
  // Every 997th frame of the silence (every offset in a block comes round) and its last frames:
  // while the harmonizer still runs on it, around the block it settles in, at rest, and just
  // before the sound.
  std::vector<std::size_t> moments;
  for (std::size_t at = 0; at < kSilence; at += 997) moments.push_back(at);
  for (std::size_t back = 1; back <= 3; ++back) moments.push_back(kSilence - back);
  // At rest from 1.6 s on.
  const auto resting = static_cast<std::size_t>(1.6 * kRate);
  const Step nothing = [](Rig&) {};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.early ? "2009, " : "current, ") + c.parameter);
    const Step set = [&](Rig& rig) {
      const std::uint32_t id = rig.id(c.parameter);
      EXPECT_FALSE(rig.instance.SetNormalized(id, rig.instance.ToNormalized(id, c.plain)));
    };
    // The value there before the first block, as a reopened project has it.
    const Stereo want = render(c.early, set);
    ASSERT_GT(std::fabs(want.l.back()) + std::fabs(want.r.back()), 0.0f);
    for (std::size_t at : moments) {
      // As automation at its frame inside a block, and set from the host's main thread between
      // blocks.
      Rig probe(std::make_unique<brevik::processor>(c.early));
      const std::uint32_t id = probe.id(c.parameter);
      const Change change{id, static_cast<std::int32_t>(at), probe.instance.ToNormalized(id, c.plain)};
      EXPECT_EQ(firstDifference(render(c.early, nothing, {change}), want), -1) << "automated at frame " << at;
      EXPECT_EQ(firstDifference(render(c.early, nothing, {}, at, set), want), -1) << "set before frame " << at;
    }
    // Processing switched off and on at rest starts the signal over, and it settles again.
    const Step restart = [](Rig& rig) {
      EXPECT_FALSE(rig.instance.SetProcessing(false));
      EXPECT_FALSE(rig.instance.SetProcessing(true));
    };
    for (std::size_t at = resting; at < kSilence; at += 4999) {
      EXPECT_EQ(firstDifference(render(c.early, set, {}, at, restart), want), -1) << "restarted before frame " << at;
    }
    EXPECT_EQ(firstDifference(render(c.early, set, {}, kSilence - 1, restart), want), -1) << "restarted at the end";
  }
  unsetenv("NORVEL_PITCH_LIBRARY");
}

}  // namespace
