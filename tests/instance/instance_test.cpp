// The format-free instance, driven as an adapter drives it, with no plug-in format in between:
// the block cut at its parameter changes, programs inside a block, values sent again, state
// round trips, the latency told to the host and the bypass.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "component/test_payload.h"
#include "component/test_processor.h"
#include "harmonizer/processor.h"
#include "instance/rig.h"

namespace {

using instancetest::Change;
using instancetest::Rig;
using instancetest::Stereo;
using namespace coretest;

coretest::Payload payloadOf(const norvel::Instance& instance) {
  coretest::Payload p;
  const auto state = instance.GetState();
  EXPECT_TRUE(state.ok());
  EXPECT_TRUE(state.ok() && coretest::DecodeState(*state, &p));
  return p;
}

// The test processor: left out = left in × gain, right out = the length of the chunk it ran.
struct FullRig : Rig {
  FullRig() : Rig(coretest::NewFullProcessor()) {
    start(48000, 256);
    EXPECT_FALSE(instance.SetNormalized(kRecord, 1));
  }
  Stereo ones(std::size_t n) { return {std::vector<float>(n, 1.0f), std::vector<float>(n, 0.0f)}; }
};

TEST(Instance, TheBlockIsCutAtItsChangeOffsets) {
  FullRig rig;
  // Out of order, and twice at one offset: sorted, and the later one at an offset wins.
  const Change changes[] = {{kGain, 16, 0.2}, {kGain, 0, 0.1}, {kGain, 16, 0.3}, {kGain, 500, 0.9}};
  const Stereo out = rig.block(rig.ones(64), changes);
  for (int k = 0; k < 64; ++k) {
    ASSERT_FLOAT_EQ(out.l[k], k < 16 ? 0.1f : 0.3f) << k;
    ASSERT_FLOAT_EQ(out.r[k], k < 16 ? 16.0f : 48.0f) << k;
  }
  // A change beyond the block applies at its end.
  EXPECT_DOUBLE_EQ(rig.instance.Normalized(kGain), 0.9);
  const coretest::Payload p = payloadOf(rig.instance);
  ASSERT_GE(p.automation.size(), 4u);
  EXPECT_EQ(std::vector<double>(p.automationValues.end() - 4, p.automationValues.end()),
            (std::vector<double>{0.1, 0.2, 0.3, 0.9}));
}

TEST(Instance, ProgramsInsideABlock) {
  FullRig rig;
  // Program 2 at offset 32 with another change there: the program first.
  const Change changes[] = {{kMode, 32, 1}, {kProgram, 32, 2.0 / 4}};
  const Stereo out = rig.block(rig.ones(64), changes);
  EXPECT_FLOAT_EQ(out.l[31], 0.5f);
  EXPECT_FLOAT_EQ(out.l[32], 0.2f);
  EXPECT_DOUBLE_EQ(rig.instance.Normalized(kMode), 1);
  EXPECT_EQ(payloadOf(rig.instance).appliedPrograms, (std::vector<std::int32_t>{2}));
  // Chosen on the main thread while processing: applied before the next block.
  EXPECT_FALSE(rig.instance.SetNormalized(kProgram, 3.0 / 4));
  EXPECT_EQ(payloadOf(rig.instance).appliedPrograms, (std::vector<std::int32_t>{2}));
  EXPECT_FLOAT_EQ(rig.block(rig.ones(8)).l[0], 0.3f);
  EXPECT_EQ(payloadOf(rig.instance).appliedPrograms, (std::vector<std::int32_t>{2, 3}));
}

// Hosts send every saved value again after restoring a project: neither that nor the same
// value from the audio thread is a change the processor hears of.
TEST(Instance, AValueSentAgainIsNoChange) {
  FullRig rig;
  EXPECT_FALSE(rig.instance.SetNormalized(kGain, 0.25));
  const Change once[] = {{kCutoff, 0, 0.75}};
  rig.block(rig.ones(16), once);
  const coretest::Payload before = payloadOf(rig.instance);
  EXPECT_FALSE(rig.instance.SetNormalized(kGain, static_cast<float>(0.25)));
  rig.block(rig.ones(16), once);
  const coretest::Payload after = payloadOf(rig.instance);
  EXPECT_EQ(after.controllerIDs, before.controllerIDs);
  EXPECT_EQ(after.automation, before.automation);
  // The editor's edit is applied even when it is the same, and told to the host as a gesture.
  norvel::EditorParameters edits(&rig.instance);
  EXPECT_FALSE(edits.BeginEdit(kGain));
  EXPECT_FALSE(edits.PerformEdit(kGain, 0.25));
  EXPECT_FALSE(edits.EndEdit(kGain));
  EXPECT_EQ(payloadOf(rig.instance).controllerIDs.size(), before.controllerIDs.size() + 1);
  EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"begin 1", "perform 1", "end 1"}));
  EXPECT_TRUE(edits.PerformEdit(999, 0.5));  // nobody's parameter: refused, nothing told
  EXPECT_EQ(rig.host.calls.size(), 3u);
}

TEST(Instance, StateRoundTripsAndADamagedOneChangesNothing) {
  FullRig a;
  EXPECT_FALSE(a.instance.SetNormalized(kProgram, 1.0 / 4));
  a.block(a.ones(8));
  EXPECT_FALSE(a.instance.SetNormalized(kCutoff, 0.125));
  const auto saved = a.instance.GetState();
  ASSERT_TRUE(saved.ok());

  Rig b(coretest::NewFullProcessor());
  ASSERT_FALSE(b.instance.SetState(*saved));
  EXPECT_DOUBLE_EQ(b.instance.Normalized(kCutoff), 0.125);
  EXPECT_DOUBLE_EQ(b.instance.Normalized(kProgram), 0.25);
  const auto again = b.instance.GetState();
  ASSERT_TRUE(again.ok());
  std::vector<std::uint8_t> damaged = *saved;
  damaged.resize(damaged.size() / 2);
  EXPECT_TRUE(b.instance.SetState(damaged));
  EXPECT_EQ(*b.instance.GetState(), *again);
}

TEST(Instance, TheHostIsToldOfALatencyItNoLongerHas) {
  Rig rig(coretest::NewFullProcessor());
  EXPECT_FALSE(rig.instance.SetNormalized(kLatency, 0.2));
  rig.instance.AnnounceChanges();  // never read: nothing to tell
  EXPECT_TRUE(rig.host.calls.empty());
  EXPECT_EQ(rig.instance.ReadLatency(), 20u);
  EXPECT_FALSE(rig.instance.SetNormalized(kLatency, 0.3));
  rig.instance.AnnounceChanges();
  rig.instance.AnnounceChanges();  // once per change
  EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"latency"}));
}

// A program changes values behind the host's back: it is told once per announcement that
// follows one, whether the main thread applied it or the audio thread did (then at the next
// main-thread call), and not for a program already shown.
TEST(Instance, TheHostIsToldOfValuesAProgramChanged) {
  Rig rig(coretest::NewFullProcessor());
  auto told = [&] { return std::count(rig.host.calls.begin(), rig.host.calls.end(), "values"); };
  EXPECT_FALSE(rig.instance.SetNormalized(kProgram, 0.5));  // not processing: applied at once
  EXPECT_TRUE(rig.instance.ValuesToTell());
  rig.instance.AnnounceChanges();
  rig.instance.AnnounceChanges();
  EXPECT_EQ(told(), 1);
  EXPECT_FALSE(rig.instance.ValuesToTell());
  EXPECT_FALSE(rig.instance.SetNormalized(kProgram, 0.5));  // the program shown already
  rig.instance.AnnounceChanges();
  EXPECT_EQ(told(), 1);

  rig.start(48000, 256);
  EXPECT_FALSE(rig.instance.SetNormalized(kProgram, 0.25));  // left to the audio thread
  rig.instance.AnnounceChanges();
  EXPECT_EQ(told(), 1);
  const Stereo silence{std::vector<float>(16), std::vector<float>(16)};
  rig.block(silence);
  EXPECT_TRUE(rig.instance.ValuesToTell());
  const Change fromHost[] = {{kProgram, 4, 1.0}, {kProgram, 8, 0.75}};  // two in one block
  rig.block(silence, fromHost);
  EXPECT_EQ(told(), 1);
  rig.instance.AnnounceChanges();  // the next main-thread call: once for all three
  EXPECT_EQ(told(), 2);
  EXPECT_FALSE(rig.instance.ValuesToTell());
}

// The harmonizer through the instance alone: its bypass comes after every control and the program,
// followed only by "Zero Latency", and bypassed it passes the input on at the latency, to the bit.
TEST(Instance, TheHarmonizersBypass) {
  setenv("NORVEL_PITCH_LIBRARY", NORVEL_PITCH_LIBRARY_FILE, 1);
  for (bool early : {false, true}) {
    SCOPED_TRACE(early ? "2009" : "current");
    Rig rig(std::make_unique<brevik::processor>(early));
    EXPECT_EQ(rig.instance.Parameter(rig.instance.ParameterCount() - 1)->Title, "Zero Latency");
    const auto last = rig.instance.Parameter(rig.instance.ParameterCount() - 2);
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(last->Title, "Bypass");
    EXPECT_EQ(last->Flags & norvel::param::kIsBypass, norvel::param::kIsBypass);
    EXPECT_FALSE(rig.instance.SetNormalized(last->ID, 1));
    rig.start(48000, 512);
    Stereo in{std::vector<float>(12000), std::vector<float>(12000)};
    for (std::size_t j = 0; j < in.l.size(); ++j) {
      in.l[j] = static_cast<float>(std::sin(0.05 * static_cast<double>(j)));
      in.r[j] = static_cast<float>(std::cos(0.031 * static_cast<double>(j)));
    }
    const Stereo out = rig.run(in, 512);
    const std::size_t latency = rig.instance.ReadLatency();
    for (std::size_t j = 0; j < in.l.size(); ++j) {
      ASSERT_EQ(out.l[j], j < latency ? 0.0f : in.l[j - latency]) << j;
      ASSERT_EQ(out.r[j], j < latency ? 0.0f : in.r[j - latency]) << j;
    }
  }
  unsetenv("NORVEL_PITCH_LIBRARY");
}

// What the formats that name their parameters need: every parameter of both classes, the program
// and the bypass included, has a valid symbol of its own.
TEST(Instance, EveryParameterOfTheHarmonizerHasASymbol) {
  for (bool early : {false, true}) {
    Rig rig(std::make_unique<brevik::processor>(early));
    std::set<std::string> seen;
    for (std::int32_t i = 0; i < rig.instance.ParameterCount(); ++i) {
      const auto p = rig.instance.Parameter(i);
      ASSERT_TRUE(p.ok());
      EXPECT_TRUE(norvel::param::IsValidSymbol(p->Symbol)) << p->Title;
      EXPECT_TRUE(seen.insert(p->Symbol).second) << p->Symbol;
    }
    EXPECT_TRUE(seen.count("program") && seen.count("bypass"));
  }
}

}  // namespace
