// One thread processes while another sets parameters, selects programs, swaps the component
// handler and saves and restores state: run under ThreadSanitizer (label tsan), this finds any
// unsynchronised sharing between the audio thread and the others.
#include <atomic>
#include <thread>

#include "component/fixture.h"

namespace coretest {
namespace {

using namespace vst3;

TEST_F(ModuleFixture, ProcessWhileTheControllerWorks) {
  auto inst = full();
  inst->start(48000, 128);
  // Taken before the audio thread starts, as a fixed state to return to later.
  const std::vector<std::uint8_t> initial = inst->componentState();
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};

  std::thread audio([&] {
    testhost::ProcessBlock block(128);
    block.fill(0.25f, 0);
    block.transport(0, 0, 100, 48000);
    testhost::EventList output;
    output.events.reserve(4096);
    block.data.outputEvents = output.get();
    testhost::EventList input;
    input.noteOn(4, 0, 60, 1.0f).noteOff(90, 0, 60, 0.0f);
    block.data.inputEvents = input.get();
    // Runs at least 200 blocks even if the other thread finishes early: with stop set at block 50,
    // it goes on until i reaches 200.
    for (int i = 0; !stop.load() || i < 200; ++i) {
      testhost::ParameterChanges changes;
      // The offset stays within the 128-sample block, from 0 to 127.
      changes.queue(kGain).point(i % 128, (i % 7) / 7.0);
      changes.queue(kProgram).point(64, (i % 5) / 4.0);
      block.data.inputParameterChanges = changes.get();
      EXPECT_EQ(inst->processor->lpVtbl->process(inst->processor, block.get()), kResultOk);
      // Clearing keeps the reserved capacity, so the list does not grow from block to block.
      output.events.clear();
      blocks.fetch_add(1);
    }
  });

  testhost::RecordingHandler a, b(false);
  for (int i = 0; i < 400; ++i) {
    IEditController* c = inst->controller;
    c->lpVtbl->setParamNormalized(c, kGain, (i % 10) / 10.0);
    c->lpVtbl->setParamNormalized(c, kLatency, (i % 3) / 10.0);
    c->lpVtbl->setParamNormalized(c, kProgram, (i % 5) / 4.0);
    // Cycles through a, b and no handler.
    c->lpVtbl->setComponentHandler(c, i % 3 == 0 ? a.get() : i % 3 == 1 ? b.get() : nullptr);
    TChar text[128];
    c->lpVtbl->getParamStringByValue(c, kCutoff, c->lpVtbl->getParamNormalized(c, kCutoff), text);
    const std::vector<std::uint8_t> saved = inst->componentState();
    // Odd rounds restore the state just saved, even rounds the initial one.
    EXPECT_EQ(inst->setComponentState(i % 2 ? saved : initial), kResultOk);
  }
  stop.store(true);
  // Joined before inst->stop(), so that no process call overlaps the shutdown.
  audio.join();
  EXPECT_GE(blocks.load(), 200);
  inst->stop();
  // The last round, i = 399, installed a; removing it must leave each handler with just the test's
  // own reference.
  EXPECT_EQ(inst->controller->lpVtbl->setComponentHandler(inst->controller, nullptr), kResultOk);
  EXPECT_EQ(a.refs(), 1);
  EXPECT_EQ(b.refs(), 1);
}

}  // namespace
}  // namespace coretest
