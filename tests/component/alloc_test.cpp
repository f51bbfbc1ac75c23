// Steady-state processing through the built module allocates nothing: the test host's
// allocation counter counts the test thread's calls into the C allocator during thousands of
// blocks with automation (more points than the change table holds), programs selected inside
// blocks and from the controller, events in and out, and transport.
#include <atomic>

#include "host/alloc_counter.h"
#include "component/fixture.h"

namespace coretest {
namespace {

using namespace vst3;

// A host's handler that only counts what it is told: what a host does then is its own business,
// and a recording one would allocate for it.
struct CountingHandler {
  IComponentHandler base;
  std::atomic<int> valuesChanged{0};
  static CountingHandler* self(IComponentHandler* h) { return reinterpret_cast<CountingHandler*>(h); }
  static tresult query(IComponentHandler*, const TUID, void** obj) {
    if (obj != nullptr) *obj = nullptr;
    return kNoInterface;
  }
  static uint32 ref(IComponentHandler*) { return 1; }
  static tresult edit(IComponentHandler*, ParamID) { return kResultOk; }
  static tresult perform(IComponentHandler*, ParamID, ParamValue) { return kResultOk; }
  static tresult restart(IComponentHandler* h, int32 flags) {
    if ((flags & kParamValuesChanged) != 0) ++self(h)->valuesChanged;
    return kResultOk;
  }
  static constexpr IComponentHandlerVtbl vtbl{query, ref, ref, edit, perform, edit, restart};
  CountingHandler() : base{&vtbl} {}
};

TEST_F(ModuleFixture, SteadyStateProcessingAllocatesNothing) {
  auto inst = full();
  CountingHandler handler;
  ASSERT_EQ(inst->controller->lpVtbl->setComponentHandler(inst->controller, &handler.base), kResultOk);
  constexpr std::int32_t kBlock = 256;
  inst->start(48000, kBlock);

  // Four block shapes, all built before counting starts.
  std::vector<std::unique_ptr<testhost::ProcessBlock>> blocks;
  std::vector<std::unique_ptr<testhost::ParameterChanges>> changes;
  std::vector<std::unique_ptr<testhost::EventList>> inputs;
  testhost::EventList output;
  output.events.reserve(1 << 16);
  for (int shape = 0; shape < 4; ++shape) {
    auto block = std::make_unique<testhost::ProcessBlock>(kBlock);
    block->fill(0.5f, 0);
    block->transport(48000 * shape, shape, 120, 48000);
    auto c = std::make_unique<testhost::ParameterChanges>();
    if (shape != 3) {
      testhost::ParamValueQueue& gain = c->queue(kGain);
      const int points = shape == 1 ? 400 : 20;  // 400 overflows the 256-entry table
      for (int i = 0; i < points; ++i) gain.point(std::min(i * kBlock / points, kBlock - 1), (i % 10) / 10.0);
      c->queue(kCutoff).point(7, 0.3).point(200, 0.6);
      c->queue(kProgram).point(100, (shape % 5) / 4.0);
    }
    auto in = std::make_unique<testhost::EventList>();
    for (int i = 0; i < 12; ++i)
      in->noteOn(i * 20, 0, static_cast<int16>(40 + i), 0.8f).noteOff(i * 20 + 5, 0, 40, 0.2f);
    block->data.inputParameterChanges = c->get();
    block->data.inputEvents = in->get();
    block->data.outputEvents = output.get();
    blocks.push_back(std::move(block));
    changes.push_back(std::move(c));
    inputs.push_back(std::move(in));
  }
  for (auto& b : blocks) ASSERT_EQ(inst->processor->lpVtbl->process(inst->processor, b->get()), kResultOk);

  testhost::AllocationScope scope;
  for (int i = 0; i < 4000; ++i) {
    if (i % 37 == 0) inst->controller->lpVtbl->setParamNormalized(inst->controller, kProgram, (i % 5) / 4.0);
    if (i % 11 == 0) inst->controller->lpVtbl->setParamNormalized(inst->controller, kMode, i % 2);
    testhost::ProcessBlock& b = *blocks[static_cast<std::size_t>(i) % blocks.size()];
    b.context.projectTimeSamples += kBlock;
    inst->processor->lpVtbl->process(inst->processor, b.get());
    output.events.clear();
  }
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_FALSE(payloadOf(*inst).appliedPrograms.empty());
  // The programs applied inside blocks were told to the host by the controller calls after them.
  EXPECT_GT(handler.valuesChanged.load(), 0);
  inst->stop();
  EXPECT_EQ(inst->controller->lpVtbl->setComponentHandler(inst->controller, nullptr), kResultOk);
}

// The counter sees allocations made inside the module: loading a state reads the stream into
// memory there.
TEST_F(ModuleFixture, CounterSeesTheModulesAllocations) {
  auto inst = full();
  testhost::MemoryStream stream(inst->componentState());
  testhost::AllocationScope scope;
  const tresult r = inst->component->lpVtbl->setState(inst->component, stream.get());
  const std::size_t made = scope.Count();
  EXPECT_EQ(r, kResultOk);
  EXPECT_GT(made, 0u);
}

}  // namespace
}  // namespace coretest
