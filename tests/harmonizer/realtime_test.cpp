// The whole plug-in's process call allocates nothing once running, even while the host
// automates every parameter sample-accurately and switches programs inside blocks, nor on its way
// into a rest on silence and out of it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "host/alloc_counter.h"
#include "harmonizer/rig.h"

namespace {

TEST(Realtime, ProcessWithFullAutomationAndProgramChangesDoesNotAllocate) {
  if (!testhost::AllocationCountingAvailable()) GTEST_SKIP() << "allocation counting is off in sanitizer builds";
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    rig::Plugin p(cls);
    p.start(48000, 512);
    // The controls come first, then the program, the bypass and "Zero Latency".
    const auto controls = static_cast<vst3::ParamID>(p.infos.size() - 3);
    const vst3::ParamID program = p.id("Program");
    const vst3::ParamID bypass = p.id("Bypass");
    const vst3::ParamID zeroLatency = p.id("Zero Latency");
    ASSERT_EQ(program, controls);
    ASSERT_EQ(bypass, controls + 1);
    ASSERT_EQ(zeroLatency, controls + 2);

    // A cycle of blocks, each with two points for every control and some with a program change;
    // built before counting, as a host prepares its queues.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> value(0, 1);
    std::uniform_int_distribution<int> offset(0, 511);
    std::vector<std::unique_ptr<testhost::ParameterChanges>> blocks;
    for (int b = 0; b < 24; ++b) {
      auto changes = std::make_unique<testhost::ParameterChanges>();
      for (vst3::ParamID id = 0; id < controls; ++id) {
        changes->queue(id).point(offset(gen), value(gen)).point(511, value(gen));
      }
      if (b % 3 == 0) changes->queue(program).point(offset(gen), ((b / 3) % 4) / 3.0);
      if (b % 4 == 1) changes->queue(bypass).point(offset(gen), (b / 4) % 2);
      // Switched while processing: the signal starts over with the dry path moved.
      if (b % 5 == 2) changes->queue(zeroLatency).point(offset(gen), (b / 5) % 2);
      blocks.push_back(std::move(changes));
    }
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    for (auto& ch : p.data->in) {
      for (auto& x : ch) x = sample(gen);
    }

    auto* a = p.instance->processor;
    auto runCycle = [&] {
      for (auto& changes : blocks) {
        p.data->data.inputParameterChanges = changes->get();
        ASSERT_EQ(a->lpVtbl->process(a, p.data->get()), vst3::kResultOk);
      }
    };
    runCycle();  // first pass: engines settle into every setting
    runCycle();
    std::size_t count = 0;
    {
      testhost::AllocationScope scope;
      for (int i = 0; i < 8; ++i) runCycle();
      count = scope.Count();
    }
    EXPECT_EQ(count, 0u) << cls;
    p.data->data.inputParameterChanges = nullptr;

    // Processing switched off and on, as a host may do on its audio thread, and the block after
    // it that starts the signal over.
    {
      testhost::AllocationScope scope;
      for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(a->lpVtbl->setProcessing(a, 0), vst3::kResultOk);
        ASSERT_EQ(a->lpVtbl->setProcessing(a, 1), vst3::kResultOk);
        runCycle();
      }
      count = scope.Count();
    }
    EXPECT_EQ(count, 0u) << cls << " around setProcessing";

    // Digital silence long enough to come to rest, a value changed while at rest (which settles
    // again), and the sound after it.
    std::vector<std::vector<float>> sound;
    for (const auto& ch : p.data->in) sound.push_back(ch);
    for (auto& ch : p.data->in) std::fill(ch.begin(), ch.end(), 0.0f);
    testhost::ParameterChanges change;
    change.queue(0).point(0, 0.25);
    {
      testhost::AllocationScope scope;
      for (int i = 0; i < 2 * 48000 / 512; ++i) ASSERT_EQ(a->lpVtbl->process(a, p.data->get()), vst3::kResultOk);
      p.data->data.inputParameterChanges = change.get();
      ASSERT_EQ(a->lpVtbl->process(a, p.data->get()), vst3::kResultOk);
      p.data->data.inputParameterChanges = nullptr;
      for (int i = 0; i < 48000 / 512; ++i) ASSERT_EQ(a->lpVtbl->process(a, p.data->get()), vst3::kResultOk);
      for (std::size_t c = 0; c < sound.size(); ++c) std::copy(sound[c].begin(), sound[c].end(), p.data->in[c].begin());
      for (int i = 0; i < 8; ++i) ASSERT_EQ(a->lpVtbl->process(a, p.data->get()), vst3::kResultOk);
      count = scope.Count();
    }
    EXPECT_EQ(count, 0u) << cls << " through a rest";

    // The counter does see what the module allocates: saving state builds buffers inside it.
    testhost::MemoryStream stream;
    stream.bytes.reserve(1 << 16);
    testhost::AllocationScope scope;
    ASSERT_EQ(p.instance->component->lpVtbl->getState(p.instance->component, stream.get()), vst3::kResultOk);
    EXPECT_GT(scope.Count(), 0u);
  }
}

// The host's audio thread processes while its main thread edits, switches programs, saves and
// restores: values cross between the threads only through the parameters' atomic words and the
// bank's slots (the ThreadSanitizer run watches this one).
TEST(Threads, ControllerWorkBesideTheAudioThread) {
  rig::Plugin p(rig::kCurrent);
  p.start(48000, 256);
  const auto saved = p.instance->componentState();
  std::atomic<bool> stop{false};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    auto* a = p.instance->processor;
    for (auto& ch : p.data->in) {
      for (std::size_t j = 0; j < ch.size(); ++j) ch[j] = static_cast<float>(0.3 * std::sin(0.05 * j));
    }
    while (!stop.load()) {
      if (a->lpVtbl->process(a, p.data->get()) != vst3::kResultOk) finite = false;
      for (const auto& ch : p.data->out) {
        for (float x : ch) {
          if (!std::isfinite(x)) finite = false;
        }
      }
    }
  });
  auto* c = p.controller();
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> value(0, 1);
  for (int round = 0; round < 300; ++round) {
    for (const auto& info : p.infos) c->lpVtbl->setParamNormalized(c, info.id, value(gen));
    c->lpVtbl->setParamNormalized(c, p.id("Program"), (round % 4) / 3.0);
    if (round % 50 == 0) {
      EXPECT_FALSE(p.instance->componentState().empty());
      EXPECT_EQ(p.instance->setComponentState(saved), vst3::kResultOk);
    }
  }
  stop = true;
  audio.join();
  EXPECT_TRUE(finite.load());
}

}  // namespace
