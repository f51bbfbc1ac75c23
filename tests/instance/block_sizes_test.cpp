// The harmonizer's output does not depend on where the host's blocks begin: a change at any frame,
// inside a block or at its edge, sounds the same to the bit in blocks of 1, 17, 512 or 4096
// frames, in both classes. Hosts play in one block size and export in another; a bounce must
// equal the playback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "harmonizer/hash_cases.h"
#include "harmonizer/processor.h"
#include "instance/rig.h"

namespace {

using instancetest::Change;
using instancetest::Rig;
using instancetest::Stereo;

constexpr double kRate = 48000;
constexpr std::size_t kBlocks[] = {1, 17, 512, 4096};

// A parameter's value from the first frame and the value it changes to.
struct Move {
  const char* title;
  double from, to;
};

// The first frame where `b` differs from `a` in any bit, with how many differ and by how much;
// "none".
std::string difference(const Stereo& a, const Stereo& b) {
  const auto same = [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); };
  std::size_t first = 0, count = 0;
  double largest = 0;
  for (std::size_t j = 0; j < a.l.size(); ++j) {
    if (same(a.l[j], b.l[j]) && same(a.r[j], b.r[j])) continue;
    if (count++ == 0) first = j;
    largest = std::max(
        {largest, std::fabs(static_cast<double>(a.l[j]) - b.l[j]), std::fabs(static_cast<double>(a.r[j]) - b.r[j])});
  }
  if (count == 0) return "none";
  char text[96];
  std::snprintf(text, sizeof text, "%zu frames from %zu, by up to %.3g", count, first, largest);
  return text;
}

// `in` through a new instance of the class in blocks of `block`, the moves' first values at the
// first frame and their second ones at `at`.
Stereo render(bool early, const Stereo& in, std::size_t block, const std::vector<Move>& moves, std::size_t at) {
  Rig rig(std::make_unique<brevik::processor>(early));
  rig.start(kRate, 4096);
  std::vector<Change> changes;
  for (const Move& m : moves) {
    const std::uint32_t id = rig.id(m.title);
    changes.push_back({id, 0, rig.instance.ToNormalized(id, m.from)});
    changes.push_back({id, static_cast<std::int32_t>(at), rig.instance.ToNormalized(id, m.to)});
  }
  return rig.run(in, block, changes);
}

class BlockSizes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("NORVEL_PITCH_LIBRARY", NORVEL_PITCH_LIBRARY_FILE, 1); }
  static void TearDownTestSuite() { unsetenv("NORVEL_PITCH_LIBRARY"); }

  // Each class that has every parameter of `moves`, at each frame of `offsets`: every block size
  // gives what blocks of 512 give.
  static void expectTheSame(const Stereo& in, const std::vector<Move>& moves,
                            std::initializer_list<std::size_t> offsets) {
    for (bool early : {false, true}) {
      Rig probe(std::make_unique<brevik::processor>(early));
      bool has = true;
      for (const Move& m : moves) has = has && probe.has(m.title);
      if (!has) continue;
      for (std::size_t at : offsets) {
        const Stereo reference = render(early, in, 512, moves, at);
        for (std::size_t block : kBlocks) {
          if (block == 512) continue;
          EXPECT_EQ(difference(reference, render(early, in, block, moves, at)), "none")
              << (early ? "Quellon (2009)" : "Quellon") << ", " << moves.front().title << " " << moves.front().from
              << " to " << moves.front().to << " at frame " << at << ", blocks of " << block;
        }
      }
    }
  }
};

// Every kind of change, once the voices sound: inside a block of 512 and of 4096, on the last
// frame of one and on the first after one. Larger shifts than the voice output can glide into
// fade out and in; smaller ones glide, and may leave the engine holding back a little more than
// its bound for a while; windows and the encoding move the latency and start the signal over.
TEST_F(BlockSizes, AChangeAtAnyFrameSoundsTheSameInEveryBlockSize) {
  const hashcases::Signal music = hashcases::Music(26000, kRate);
  const Stereo in{music.l, music.r};
  const std::vector<Move> moves[] = {
      {{"Semi Tones A", -20, 300}},
      {{"Semi Tones A", -20, -25}},
      {{"Semi Tones B", 10, -1200}},
      {{"Semi Tones B", 10, 1200}},
      {{"Delay A", 0, 12.5}},
      {{"Delay B", 100, 0}},
      {{"Mix A", 0, 100}},
      {{"Encoding", 0, 1}},
      {{"Encoding", 1, 0}},
      {{"Lowpass Filter A", 20000, 300}},
      {{"Use AntiAlias Filter", 1, 0}},
      {{"Use Quick Seek", 0, 1}},
      {{"Use Auto Settings", 1, 0}},
      {{"Use Auto Settings", 0, 1}, {"Sequence", 40, 80}, {"Overlap", 8, 20}},
      {{"Bypass", 0, 1}},
      {{"Program", 3, 1}},
      {{"Zero Latency", 0, 1}},
  };
  for (const auto& m : moves) expectTheSame(in, m, {12300, 12287, 12289, 13000});
}

// A silence long enough for the instance to rest, with a change while it rests and the sound
// coming back while the voices still settle, or once they have: the rest begins at the very
// frame the silence has lasted long enough, whatever the blocks.
TEST_F(BlockSizes, RestingAndSettlingFollowTheFramesNotTheBlocks) {
  const hashcases::Signal music = hashcases::Music(150000, kRate);
  for (std::size_t length : {62000, 70000}) {
    Stereo in{music.l, music.r};
    std::fill(in.l.begin() + 1000, in.l.begin() + 1000 + static_cast<std::ptrdiff_t>(length), 0.0f);
    std::fill(in.r.begin() + 1000, in.r.begin() + 1000 + static_cast<std::ptrdiff_t>(length), 0.0f);
    in.l.resize(length + 20000);
    in.r.resize(length + 20000);
    expectTheSame(in, {{"Semi Tones A", -20, 300}}, {40961});
    expectTheSame(in, {{"Mix A", 0, 100}}, {63100});
  }
}

}  // namespace
