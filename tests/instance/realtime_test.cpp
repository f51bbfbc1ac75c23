// The instance's block path allocates nothing in steady state: full automation of every
// parameter inside each block, program changes and the bypass switched, for both classes of the
// harmonizer, and processing switched off and on as a host's audio thread may do.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <random>

#include "harmonizer/processor.h"
#include "host/alloc_counter.h"
#include "instance/rig.h"

namespace {

TEST(InstanceRealtime, BlocksWithFullAutomationAndProgramsDoNotAllocate) {
  if (!testhost::AllocationCountingAvailable()) GTEST_SKIP() << "allocation counting is off in sanitizer builds";
  setenv("NORVEL_PITCH_LIBRARY", NORVEL_PITCH_LIBRARY_FILE, 1);
  for (bool early : {false, true}) {
    SCOPED_TRACE(early ? "2009" : "current");
    instancetest::Rig rig(std::make_unique<brevik::processor>(early));
    rig.start(48000, 512);
    const std::uint32_t program = rig.id("Program"), bypass = rig.id("Bypass");

    // Every block's changes made before counting, as an adapter keeps its host's queues.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> value(0, 1);
    std::uniform_int_distribution<int> offset(0, 511);
    std::vector<std::vector<instancetest::Change>> blocks;
    for (int b = 0; b < 24; ++b) {
      std::vector<instancetest::Change> changes;
      for (std::uint32_t id = 0; id < program; ++id) {
        changes.push_back({id, offset(gen), value(gen)});
        changes.push_back({id, 511, value(gen)});
      }
      if (b % 3 == 0) changes.push_back({program, offset(gen), ((b / 3) % 4) / 3.0});
      if (b % 4 == 1) changes.push_back({bypass, offset(gen), static_cast<double>((b / 4) % 2)});
      blocks.push_back(std::move(changes));
    }
    std::vector<float> l(512), r(512), outL(512), outR(512);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    for (std::size_t j = 0; j < l.size(); ++j) l[j] = sample(gen), r[j] = sample(gen);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {outL.data(), outR.data()};
    auto cycle = [&] {
      for (const auto& changes : blocks) rig.process(in, out, 512, changes);
    };
    cycle();  // the engines settle into every setting first
    cycle();
    std::size_t count = 0;
    {
      testhost::AllocationScope scope;
      for (int i = 0; i < 8; ++i) cycle();
      count = scope.Count();
    }
    EXPECT_EQ(count, 0u);
    {
      testhost::AllocationScope scope;
      for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(rig.instance.SetProcessing(false));
        ASSERT_FALSE(rig.instance.SetProcessing(true));
        cycle();
      }
      count = scope.Count();
    }
    EXPECT_EQ(count, 0u) << "around SetProcessing";
    // The counter does see what the instance allocates: saving state builds buffers.
    testhost::AllocationScope scope;
    EXPECT_TRUE(rig.instance.GetState().ok());
    EXPECT_GT(scope.Count(), 0u);
  }
  unsetenv("NORVEL_PITCH_LIBRARY");
}

}  // namespace
