// The processing pipeline through the built module: chunks cut at parameter-change offsets,
// event windows and output notes, transport shifting, programs inside a block, and the host
// mistakes the pipeline must survive.
#include <algorithm>
#include <cmath>

#include "component/fixture.h"

using namespace vst3;
using testhost::EventList;
using testhost::Instance;
using testhost::ParameterChanges;
using testhost::ProcessBlock;

namespace coretest {
namespace {

constexpr double kRate = 48000;

class ProcessTest : public ModuleFixture {
 public:
  void SetUp() override {
    ModuleFixture::SetUp();
    inst = full();
    ASSERT_TRUE(*inst);
    ASSERT_EQ(inst->controller->lpVtbl->setParamNormalized(inst->controller, kRecord, 1), kResultOk);
    inst->start(kRate, 128);
  }

  tresult process(ProcessBlock& block) { return inst->processor->lpVtbl->process(inst->processor, block.get()); }
  double value(ParamID id) { return inst->controller->lpVtbl->getParamNormalized(inst->controller, id); }
  tresult set(ParamID id, double v) { return inst->controller->lpVtbl->setParamNormalized(inst->controller, id, v); }
  // The calls of the last block, oldest first.
  std::vector<CallRecord> lastCalls(std::uint64_t since) {
    Payload p = payloadOf(*inst);
    std::vector<CallRecord> out;
    const std::uint64_t first = p.totalCalls - p.calls.size();
    for (std::size_t i = 0; i < p.calls.size(); ++i) {
      if (first + i >= since) out.push_back(p.calls[i]);
    }
    return out;
  }
  std::uint64_t callsSoFar() { return payloadOf(*inst).totalCalls; }

  std::unique_ptr<Instance> inst;
};

TEST_F(ProcessTest, ChunksAtChangeOffsets) {
  ProcessBlock block(64);
  block.fill(1, 0);
  ParameterChanges changes;
  changes.queue(kGain).point(0, 0.1).point(16, 0.2);
  changes.queue(kGain).point(16, 0.3);  // the same offset again: applied after, so it wins
  block.data.inputParameterChanges = changes.get();
  const std::uint64_t before = callsSoFar();
  ASSERT_EQ(process(block), kResultOk);

  const std::vector<CallRecord> calls = lastCalls(before);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].numSamples, 16);
  EXPECT_EQ(calls[1].numSamples, 48);
  EXPECT_EQ(calls[0].inputChannels, 2);
  EXPECT_EQ(calls[0].outputChannels, 2);
  EXPECT_DOUBLE_EQ(calls[0].gain, 0.1);
  EXPECT_DOUBLE_EQ(calls[1].gain, 0.3);
  EXPECT_DOUBLE_EQ(calls[0].sampleRate, kRate);
  for (int k = 0; k < 64; ++k) {
    EXPECT_FLOAT_EQ(block.out[0][k], k < 16 ? 0.1f : 0.3f) << k;
    EXPECT_FLOAT_EQ(block.out[1][k], k < 16 ? 16.0f : 48.0f) << k;
  }
  // Every applied point reaches the automation capability, in order.
  const Payload p = payloadOf(*inst);
  ASSERT_GE(p.automation.size(), 3u);
  EXPECT_EQ(std::vector<std::uint32_t>(p.automation.end() - 3, p.automation.end()),
            (std::vector<std::uint32_t>{kGain, kGain, kGain}));
}

TEST_F(ProcessTest, OffsetsOutsideTheBlock) {
  struct Case {
    std::int32_t offset;
    std::vector<std::int32_t> chunks;
    float firstSampleGain;
  };
  // At or past the end: one full chunk, then the change (it takes effect next block).
  // Negative: applied before the first chunk.
  for (const Case& c : {Case{64, {64}, 0.5f}, Case{500, {64}, 0.5f}, Case{-5, {64}, 0.9f}}) {
    ASSERT_EQ(set(kGain, 0.5), kResultOk);
    ProcessBlock block(64);
    block.fill(1, 0);
    ParameterChanges changes;
    changes.queue(kGain).point(c.offset, 0.9);
    block.data.inputParameterChanges = changes.get();
    const std::uint64_t before = callsSoFar();
    ASSERT_EQ(process(block), kResultOk);
    const std::vector<CallRecord> calls = lastCalls(before);
    ASSERT_EQ(calls.size(), c.chunks.size()) << c.offset;
    EXPECT_EQ(calls[0].numSamples, c.chunks[0]);
    EXPECT_FLOAT_EQ(block.out[0][0], c.firstSampleGain) << c.offset;
    EXPECT_DOUBLE_EQ(value(kGain), 0.9);
  }
}

TEST_F(ProcessTest, NotProcessingLeavesEverythingAlone) {
  ASSERT_EQ(inst->processor->lpVtbl->setProcessing(inst->processor, 0), kResultOk);
  ProcessBlock block(64);
  block.fill(1, -3);
  ParameterChanges changes;
  changes.queue(kGain).point(0, 0.9);
  block.data.inputParameterChanges = changes.get();
  const std::uint64_t before = callsSoFar();
  EXPECT_EQ(process(block), kResultOk);
  EXPECT_EQ(callsSoFar(), before);
  EXPECT_FLOAT_EQ(block.out[0][0], -3.0f);
  EXPECT_DOUBLE_EQ(value(kGain), 0.5);
}

TEST_F(ProcessTest, BadProcessData) {
  EXPECT_EQ(inst->processor->lpVtbl->process(inst->processor, nullptr), kResultFalse);
  ProcessBlock block(64);
  block.data.symbolicSampleSize = kSample64;
  EXPECT_EQ(process(block), kResultFalse);

  // Negative sample counts read as empty blocks; missing or mismatched buses as absent.
  const std::uint64_t before = callsSoFar();
  ProcessBlock empty(64);
  empty.data.numSamples = -10;
  EXPECT_EQ(process(empty), kResultOk);
  ProcessBlock mono(64, 1, 1);
  mono.fill(1, -2);
  EXPECT_EQ(process(mono), kResultOk);
  EXPECT_FLOAT_EQ(mono.out[0][0], -2.0f);
  ProcessBlock holes(64);
  holes.fill(1, -2);
  holes.outPtrs[1] = nullptr;
  EXPECT_EQ(process(holes), kResultOk);
  EXPECT_FLOAT_EQ(holes.out[0][0], -2.0f);
  ProcessBlock noBuses(64);
  noBuses.data.numInputs = 3;  // more than there are, with no array at all
  noBuses.data.inputs = nullptr;
  noBuses.data.numOutputs = 0;
  EXPECT_EQ(process(noBuses), kResultOk);
  const std::vector<CallRecord> calls = lastCalls(before);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].numSamples, 0);
  EXPECT_EQ(calls[1].inputChannels + calls[1].outputChannels, 0);
  EXPECT_EQ(calls[2].inputChannels, 2);
  EXPECT_EQ(calls[2].outputChannels, 0);
  EXPECT_EQ(calls[3].inputChannels + calls[3].outputChannels, 0);
}

TEST_F(ProcessTest, HostQueuesThatFailOrAreMissing) {
  ProcessBlock block(64);
  ParameterChanges changes;
  changes.queue(kGain).point(0, 0.9).failPoints = true;
  changes.addNullQueue();
  changes.queue(kCutoff).point(8, 0.1);
  changes.queue(999).point(4, 0.7);  // not registered: ignored, but still cuts the block
  block.data.inputParameterChanges = changes.get();
  const std::uint64_t before = callsSoFar();
  ASSERT_EQ(process(block), kResultOk);
  EXPECT_DOUBLE_EQ(value(kGain), 0.5);
  EXPECT_DOUBLE_EQ(value(kCutoff), 0.1);
  const std::vector<CallRecord> calls = lastCalls(before);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].numSamples, 4);
  EXPECT_EQ(calls[1].numSamples, 4);
  EXPECT_EQ(calls[2].numSamples, 56);
}

TEST_F(ProcessTest, MorePointsThanTheChangeTableHolds) {
  // Set up for 128 samples: the table holds 128 changes.
  ProcessBlock block(128);
  ParameterChanges changes;
  testhost::ParamValueQueue& gain = changes.queue(kGain);
  for (int i = 0; i < 200; ++i) gain.point(std::min(i, 127), i / 1000.0);
  changes.queue(kCutoff).point(3, 0.123);  // no room and nothing to merge with: dropped
  block.data.inputParameterChanges = changes.get();
  ASSERT_EQ(process(block), kResultOk);
  // The newest stored gain change took the last point's value and offset.
  EXPECT_DOUBLE_EQ(value(kGain), 0.199);
  EXPECT_NE(value(kCutoff), 0.123);
}

TEST_F(ProcessTest, AFullChangeTableCoalescesIntoTheStoredEntry) {
  // Set up for 128 samples: the table holds 128 changes. 127 cutoff points and the first gain
  // point fill it; the second gain point moves that entry to offset 40 with its value, and the
  // mode point, whose parameter has no entry, is dropped.
  ProcessBlock block(128);
  ParameterChanges changes;
  testhost::ParamValueQueue& cutoff = changes.queue(kCutoff);
  for (int i = 0; i < 127; ++i) cutoff.point(0, i / 1000.0);
  changes.queue(kGain).point(10, 0.1).point(40, 0.4);
  changes.queue(kMode).point(20, 1);
  block.data.inputParameterChanges = changes.get();
  const std::uint64_t before = callsSoFar();
  ASSERT_EQ(process(block), kResultOk);

  const std::vector<CallRecord> calls = lastCalls(before);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].numSamples, 40);
  EXPECT_EQ(calls[1].numSamples, 88);
  EXPECT_DOUBLE_EQ(calls[0].gain, 0.5);
  EXPECT_DOUBLE_EQ(calls[1].gain, 0.4);
  for (const CallRecord& c : calls) {
    EXPECT_EQ(c.coalescedChanges, 1u);
    EXPECT_EQ(c.droppedChanges, 1u);
  }
  EXPECT_DOUBLE_EQ(value(kMode), 0);
  EXPECT_DOUBLE_EQ(value(kCutoff), 0.126);
}

TEST_F(ProcessTest, AutomationIsToldClampedFiniteValuesOfKnownParameters) {
  ProcessBlock block(64);
  ParameterChanges changes;
  changes.queue(kGain).point(0, 1.5).point(8, std::nan("")).point(16, -0.25).point(24, 0.75);
  changes.queue(999).point(4, 0.5);  // not registered
  block.data.inputParameterChanges = changes.get();
  ASSERT_EQ(process(block), kResultOk);
  const Payload p = payloadOf(*inst);
  EXPECT_EQ(p.automation, (std::vector<std::uint32_t>{kGain, kGain, kGain}));
  EXPECT_EQ(p.automationValues, (std::vector<double>{1.0, 0.0, 0.75}));
}

TEST_F(ProcessTest, AValueSentAgainIsNoChange) {
  ASSERT_EQ(set(kGain, 0.1), kResultOk);
  ProcessBlock block(64);
  ParameterChanges changes;
  changes.queue(kGain).point(0, 0.1).point(8, static_cast<float>(0.1)).point(16, 0.3);
  block.data.inputParameterChanges = changes.get();
  const std::size_t told = payloadOf(*inst).automation.size();
  ASSERT_EQ(process(block), kResultOk);
  const Payload p = payloadOf(*inst);
  ASSERT_EQ(p.automation.size(), told + 1);
  EXPECT_EQ(p.automationValues.back(), 0.3);
  EXPECT_EQ(value(kGain), 0.3);
  // The stored double stays as it was, not its single-precision neighbour.
  changes.clear();
  changes.queue(kGain).point(0, static_cast<float>(0.3));
  ASSERT_EQ(process(block), kResultOk);
  EXPECT_EQ(value(kGain), 0.3);
  EXPECT_EQ(payloadOf(*inst).automation.size(), told + 1);
}

TEST_F(ProcessTest, AnInactiveAudioBusIsAbsent) {
  inst->stop();
  ASSERT_EQ(inst->component->lpVtbl->activateBus(inst->component, kAudio, kInput, 0, 0), kResultOk);
  ASSERT_EQ(inst->component->lpVtbl->setActive(inst->component, 1), kResultOk);
  ASSERT_EQ(inst->processor->lpVtbl->setProcessing(inst->processor, 1), kResultOk);
  ProcessBlock block(64);
  block.fill(1, -2);
  const std::uint64_t before = callsSoFar();
  ASSERT_EQ(process(block), kResultOk);
  const std::vector<CallRecord> calls = lastCalls(before);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].inputChannels, 0);
  EXPECT_EQ(calls[0].outputChannels, 2);
  EXPECT_FLOAT_EQ(block.out[0][0], 0.0f);  // no input to scale
}

TEST_F(ProcessTest, DeactivationDiscardsChangeCountsAndQueuedEvents) {
  // A block that overflows the change table and faults in its first chunk, after queueing the
  // chunk's note as an output note: the context keeps counts and events in both queues.
  ASSERT_EQ(set(kFault, 1), kResultOk);
  ProcessBlock block(128);
  ParameterChanges changes;
  testhost::ParamValueQueue& gain = changes.queue(kGain);
  for (int i = 0; i < 129; ++i) gain.point(5, i / 1000.0);
  changes.queue(kCutoff).point(5, 0.3);
  block.data.inputParameterChanges = changes.get();
  EventList input;
  input.noteOn(1, 0, 60, 1.0f);
  block.data.inputEvents = input.get();
  testing::internal::CaptureStderr();
  EXPECT_EQ(process(block), kResultOk);
  testing::internal::GetCapturedStderr();

  inst->stop();  // setProcessing(false), then setActive(false)
  const Payload p = payloadOf(*inst);
  EXPECT_EQ(p.atStop, (ContextSnapshot{128, 1, 1, 1, 1}));
  EXPECT_EQ(p.atDeactivation, ContextSnapshot{});
}

TEST_F(ProcessTest, SetUpWithoutABlockSizeKeepsThePreviousOne) {
  inst->stop();
  for (int32 size : {0, -5}) {
    ProcessSetup setup{kRealtime, kSample32, size, kRate};
    ASSERT_EQ(inst->processor->lpVtbl->setupProcessing(inst->processor, &setup), kResultOk) << size;
  }
  ASSERT_EQ(inst->component->lpVtbl->setActive(inst->component, 1), kResultOk);
  ASSERT_EQ(inst->processor->lpVtbl->setProcessing(inst->processor, 1), kResultOk);
  ProcessBlock block(64);
  const std::uint64_t before = callsSoFar();
  ASSERT_EQ(process(block), kResultOk);
  const std::vector<CallRecord> calls = lastCalls(before);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].maxBlockSize, 128);
}

TEST_F(ProcessTest, EventWindowsAndOutputNotes) {
  ProcessBlock block(64);
  ParameterChanges changes;
  changes.queue(kGain).point(16, 0.2);
  block.data.inputParameterChanges = changes.get();
  EventList input, output;
  input.noteOn(3, 1, 60, 1.0f).noteOn(21, 2, 100, 0.5f).noteOff(40, 2, 101, 0.0f);
  Event other{};
  other.type = kPolyPressureEvent;
  other.sampleOffset = 5;
  input.add(other);  // not a note: dropped
  block.data.inputEvents = input.get();
  block.data.outputEvents = output.get();
  const std::uint64_t before = callsSoFar();
  ASSERT_EQ(process(block), kResultOk);

  const std::vector<CallRecord> calls = lastCalls(before);
  ASSERT_EQ(calls.size(), 2u);
  ASSERT_EQ(calls[0].eventCount, 1);
  EXPECT_EQ(calls[0].eventOffsets[0], 3);
  EXPECT_EQ(calls[0].eventNotes[0], 60);
  EXPECT_EQ(calls[0].eventVelocities[0], 127);
  ASSERT_EQ(calls[1].eventCount, 2);
  EXPECT_EQ(calls[1].eventOffsets[0], 5);      // chunk-relative
  EXPECT_EQ(calls[1].eventVelocities[0], 64);  // 63.5 rounds away from zero
  EXPECT_EQ(calls[1].eventOffsets[1], 24);
  EXPECT_EQ(calls[1].eventTypes[1], 0);  // NoteOff

  // Echoed notes come back at block offsets; the copies on channel 16 and past the chunk do not.
  ASSERT_EQ(output.events.size(), 3u);
  EXPECT_EQ(output.events[0].type, kNoteOnEvent);
  EXPECT_EQ(output.events[0].sampleOffset, 3);
  EXPECT_EQ(output.events[0].noteOn.pitch, 60);
  EXPECT_FLOAT_EQ(output.events[0].noteOn.velocity, 1.0f);
  EXPECT_EQ(output.events[0].noteOn.noteId, -1);
  EXPECT_EQ(output.events[1].sampleOffset, 21);
  EXPECT_EQ(output.events[1].noteOn.channel, 2);
  EXPECT_FLOAT_EQ(output.events[1].noteOn.velocity, 64.0f / 127.0f);
  EXPECT_EQ(output.events[2].type, kNoteOffEvent);
  EXPECT_EQ(output.events[2].sampleOffset, 40);
  EXPECT_FLOAT_EQ(output.events[2].noteOff.velocity, 0.0f);

  // A deactivated note bus gets nothing; an event list without getEvent reads as empty.
  ASSERT_EQ(inst->component->lpVtbl->activateBus(inst->component, kEvent, kOutput, 0, 0), kResultOk);
  output.events.clear();
  ASSERT_EQ(process(block), kResultOk);
  EXPECT_TRUE(output.events.empty());
  EventList broken(true);
  broken.noteOn(1, 0, 60, 1.0f);
  block.data.inputEvents = broken.get();
  const std::uint64_t mark = callsSoFar();
  ASSERT_EQ(process(block), kResultOk);
  for (const CallRecord& c : lastCalls(mark)) EXPECT_EQ(c.eventCount, 0);
}

// A block keeps 1024 host events; those that arrive after them are dropped. The later arrivals
// sit at offset 0, so a kept one would be the first the processor sees.
TEST_F(ProcessTest, ABlockKeepsItsCapacityOfInputEvents) {
  constexpr int kCapacity = 1024;
  for (int sent : {kCapacity, kCapacity + 1}) {
    ProcessBlock block(64);
    EventList input;
    input.events.reserve(static_cast<std::size_t>(sent));
    for (int i = 0; i < sent; ++i) {
      if (i < kCapacity) {
        input.noteOn(1, 0, 60, 1.0f);
      } else {
        input.noteOn(0, 0, 61, 1.0f);
      }
    }
    block.data.inputEvents = input.get();
    const std::uint64_t before = callsSoFar();
    ASSERT_EQ(process(block), kResultOk) << sent;
    const std::vector<CallRecord> calls = lastCalls(before);
    ASSERT_EQ(calls.size(), 1u) << sent;
    EXPECT_EQ(calls[0].eventCount, kCapacity) << sent;
    EXPECT_EQ(calls[0].eventOffsets[0], 1) << sent;
    EXPECT_EQ(calls[0].eventNotes[0], 60) << sent;
  }
}

TEST_F(ProcessTest, TransportIsShiftedToEachChunk) {
  ProcessBlock block(64);
  block.transport(1000, 10.0, 120, kRate);
  ParameterChanges changes;
  changes.queue(kGain).point(16, 0.2);
  block.data.inputParameterChanges = changes.get();
  const std::uint64_t before = callsSoFar();
  ASSERT_EQ(process(block), kResultOk);
  const std::vector<CallRecord> calls = lastCalls(before);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].projectTimeSamples, 1000);
  EXPECT_EQ(calls[1].projectTimeSamples, 1016);
  EXPECT_EQ(calls[1].continuousTimeSamples, 2016);
  EXPECT_DOUBLE_EQ(calls[1].projectTimeMusic, 10.0 + 16.0 / (60.0 / 120 * kRate));
  EXPECT_DOUBLE_EQ(calls[1].barPositionMusic, 4);  // not shifted
  EXPECT_DOUBLE_EQ(calls[1].tempo, 120);

  // A stopped transport is not shifted.
  block.context.state &= ~static_cast<uint32>(kPlaying);
  const std::uint64_t mark = callsSoFar();
  ASSERT_EQ(process(block), kResultOk);
  const std::vector<CallRecord> stopped = lastCalls(mark);
  ASSERT_EQ(stopped.size(), 2u);
  EXPECT_EQ(stopped[1].projectTimeSamples, 1000);
  EXPECT_EQ(stopped[1].playing, 0);
}

TEST_F(ProcessTest, ProgramsInsideABlock) {
  ProcessBlock block(64);
  block.fill(1, 0);
  ParameterChanges changes;
  // Program 2 at offset 32 together with an ordinary gain change there: the program first.
  changes.queue(kProgram).point(32, 2.0 / 4);
  changes.queue(kMode).point(32, 1);
  block.data.inputParameterChanges = changes.get();
  ASSERT_EQ(process(block), kResultOk);
  EXPECT_FLOAT_EQ(block.out[0][31], 0.5f);
  EXPECT_FLOAT_EQ(block.out[0][32], 0.2f);
  EXPECT_DOUBLE_EQ(value(kProgram), 0.5);
  EXPECT_DOUBLE_EQ(value(kMode), 1);
  EXPECT_EQ(payloadOf(*inst).appliedPrograms, (std::vector<std::int32_t>{2}));

  // Selected on the controller while processing: pending, applied before the next block.
  ASSERT_EQ(set(kProgram, 3.0 / 4), kResultOk);
  EXPECT_EQ(payloadOf(*inst).appliedPrograms, (std::vector<std::int32_t>{2}));
  ProcessBlock next(64);
  next.fill(1, 0);
  ASSERT_EQ(process(next), kResultOk);
  EXPECT_FLOAT_EQ(next.out[0][0], 0.3f);
  EXPECT_EQ(payloadOf(*inst).appliedPrograms, (std::vector<std::int32_t>{2, 3}));

  // Pending 4 while the host's own change selects 4 at offset 10: applied once, at 10.
  ASSERT_EQ(set(kProgram, 1.0), kResultOk);
  ProcessBlock third(64);
  third.fill(1, 0);
  ParameterChanges same;
  same.queue(kProgram).point(10, 1.0);
  third.data.inputParameterChanges = same.get();
  ASSERT_EQ(process(third), kResultOk);
  EXPECT_FLOAT_EQ(third.out[0][9], 0.3f);
  EXPECT_FLOAT_EQ(third.out[0][10], 0.4f);
  EXPECT_EQ(payloadOf(*inst).appliedPrograms, (std::vector<std::int32_t>{2, 3, 4}));

  // Pending 1 while the host selects 0 in the block: the pending one waits for a later block.
  ASSERT_EQ(set(kProgram, 0.25), kResultOk);
  ParameterChanges another;
  another.queue(kProgram).point(0, 0.0);
  third.data.inputParameterChanges = another.get();
  ASSERT_EQ(process(third), kResultOk);
  EXPECT_EQ(payloadOf(*inst).appliedPrograms, (std::vector<std::int32_t>{2, 3, 4, 0}));
  third.data.inputParameterChanges = nullptr;
  ASSERT_EQ(process(third), kResultOk);
  EXPECT_EQ(payloadOf(*inst).appliedPrograms, (std::vector<std::int32_t>{2, 3, 4, 0, 1}));
}

TEST_F(ProcessTest, FaultInProcessAudioIsContained) {
  ASSERT_EQ(set(kFault, 1), kResultOk);
  ProcessBlock block(64);
  block.fill(1, -4);
  testing::internal::CaptureStderr();
  const tresult r = process(block);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, kResultOk);
  EXPECT_EQ(report.rfind("norvel: panic in CoreAudioProcess: injected fault in ProcessAudio\n", 0), 0u) << report;
  EXPECT_EQ(report.find("norvel: panic", 1), std::string::npos) << "one report per fault";

  // The instance stays usable, chunked blocks included.
  ASSERT_EQ(set(kFault, 0), kResultOk);
  ParameterChanges changes;
  changes.queue(kGain).point(8, 0.25);
  block.data.inputParameterChanges = changes.get();
  ASSERT_EQ(process(block), kResultOk);
  EXPECT_FLOAT_EQ(block.out[0][0], 0.5f);
  EXPECT_FLOAT_EQ(block.out[0][8], 0.25f);
  EXPECT_FLOAT_EQ(block.out[1][8], 56.0f);
}

TEST_F(ProcessTest, SetupAndProcessingErrors) {
  ProcessSetup bad{kRealtime, kSample32, 64, 0};  // the processor refuses a zero rate
  EXPECT_EQ(inst->processor->lpVtbl->setupProcessing(inst->processor, &bad), kResultFalse);
  EXPECT_EQ(inst->processor->lpVtbl->setupProcessing(inst->processor, nullptr), kResultFalse);

  // A processor that refuses to stop: the pending program word and the flag stay as they were.
  ASSERT_EQ(set(kRefuse, 1), kResultOk);
  EXPECT_EQ(inst->processor->lpVtbl->setProcessing(inst->processor, 0), kResultFalse);
  ASSERT_EQ(set(kProgram, 0.25), kResultOk);  // still running: pending
  EXPECT_EQ(payloadOf(*inst).appliedPrograms, (std::vector<std::int32_t>{}));
  ASSERT_EQ(set(kRefuse, 0), kResultOk);
  ASSERT_EQ(inst->processor->lpVtbl->setProcessing(inst->processor, 0), kResultOk);
  ASSERT_EQ(set(kProgram, 0.5), kResultOk);  // stopped: applied at once
  EXPECT_EQ(payloadOf(*inst).appliedPrograms, (std::vector<std::int32_t>{2}));
}

TEST_F(ModuleFixture, ProcessBeforeSetUpDoesNotCrash) {
  auto inst = full();
  ASSERT_EQ(inst->processor->lpVtbl->setProcessing(inst->processor, 1), kResultOk);
  ProcessBlock block(64);
  ParameterChanges changes;
  changes.queue(kGain).point(10, 0.1);
  block.data.inputParameterChanges = changes.get();
  EventList input;
  input.noteOn(3, 0, 60, 1.0f);
  block.data.inputEvents = input.get();
  EXPECT_EQ(inst->processor->lpVtbl->process(inst->processor, block.get()), kResultOk);
  EXPECT_DOUBLE_EQ(inst->controller->lpVtbl->getParamNormalized(inst->controller, kGain), 0.1);
}

}  // namespace
}  // namespace coretest
