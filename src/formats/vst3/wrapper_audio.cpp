// The processing side of the VST3 face: set-up and activation passed on, and each ProcessData
// turned into the instance's block: its channels, transport, events and parameter changes read
// through the accessors, its output notes written back. Nothing here allocates, locks or logs.
#include <algorithm>
#include <cmath>
#include <utility>

#include "formats/vst3/bridge/hostcalls.h"
#include "formats/vst3/wrapper.h"

namespace norvel {

namespace {

// NaN has to be dealt with first, because std::clamp would hand it through and converting it to an
// integer is undefined. The rest is scaled, rounded and then clamped, so 0.5 gives 63.5 and
// becomes 64, 1.2 ends at 127 and -0.1 at 0.
std::uint8_t velocityToMIDI(float velocity) {
  if (std::isnan(velocity)) return 0;
  const double v = std::round(static_cast<double>(velocity) * 127.0);  // halves away from zero
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 127.0));
}

// The block's output notes, into the host's event list.
class hostNotes final : public NoteOutput {
 public:
  explicit hostNotes(vst3::IEventList* list) : list_(list) {}
  void Note(std::int32_t offset, std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity, bool on) override {
    addOutputNote(list_, offset, channel, pitch, velocity, on ? 1 : 0);
  }

 private:
  // Borrowed from the host's ProcessData, so an adapter must not outlive the Process call that
  // made it.
  vst3::IEventList* list_;
};

}  // namespace

Error componentImpl::SetupProcessing(const ProcessSetupRecord* setup) {
  if (setup == nullptr) return ErrNilProcessSetup;
  trace("IAudioProcessor.setupProcessing", setup->MaxSamplesPerBlock, setup->ProcessMode, setup->SymbolicSampleSize,
        setup->SampleRate);
  // Only the rate and the largest block size go on to the instance. The sample size is checked in
  // Process, on each block.
  return instance_.Setup(setup->SampleRate, setup->MaxSamplesPerBlock);
}

Error componentImpl::SetActive(bool state) {
  trace("IComponent.setActive", state ? 1 : 0);
  return instance_.SetActive(state);
}

Error componentImpl::SetProcessing(bool state) {
  trace("IAudioProcessor.setProcessing", state ? 1 : 0);
  return instance_.SetProcessing(state);
}

// ---------------------------------------------------------------------------------------------
// Process

Error componentImpl::Process(vst3::ProcessData* data) {
  if (data == nullptr) return ErrNilProcessData;
  // A stopped instance answers success and leaves the block alone. This comes before the set-up
  // and sample size checks, so those errors show only while processing.
  if (!instance_.IsProcessing()) return {};
  trace("IAudioProcessor.process", data->numSamples, data->numInputs, data->numOutputs);
  if (processContext() == nullptr) return ErrNotSetUp;
  if (data->symbolicSampleSize != vst3::kSample32) return ErrUnsupportedSampleSize;

  // A negative count becomes 0, and a block of 0 samples still takes the whole path, so events and
  // parameter changes that come without audio are still delivered.
  const std::int32_t numSamples = std::max(data->numSamples, 0);
  process::Context* ctx = instance_.BeginBlock(numSamples);
  if (ctx == nullptr) return {};
  // Transport, channels, events and parameter changes must all be in place before RunBlock, which
  // works on what these steps gathered.
  updateTransport(*ctx, data->processContext);
  if (ctx->Buses) mapAudioBuffers(*ctx, *data, numSamples);
  collectInputEvents(data->inputEvents);
  collectParameterChanges(*ctx, data->inputParameterChanges);
  hostNotes notes(data->outputEvents);
  // The adapter sits on the stack and lives just long enough for this call. Without a host list
  // the instance gets null instead of an adapter around null.
  instance_.RunBlock(*ctx, data->outputEvents != nullptr ? &notes : nullptr);
  return {};
}

void componentImpl::updateTransport(process::Context& ctx, const vst3::ProcessContext* host) {
  process::TransportInfo& t = ctx.Transport;
  // Start from defaults, so that nothing from an earlier block survives when the host gives no
  // context or leaves a valid bit clear.
  t = process::TransportInfo{};
  if (host == nullptr) return;
  const std::uint32_t s = host->state;
  t.IsPlaying = s & vst3::kPlaying;
  t.IsCycling = s & vst3::kCycleActive;
  t.IsRecording = s & vst3::kRecording;
  if (s & vst3::kTempoValid) {
    t.HasTempo = true;
    t.Tempo = host->tempo;
  }
  if (s & vst3::kTimeSigValid) {
    t.HasTimeSignature = true;
    t.TimeSigNumerator = host->timeSigNumerator;
    t.TimeSigDenominator = host->timeSigDenominator;
  }
  if (s & vst3::kProjectTimeMusicValid) {
    t.HasMusicalTime = true;
    t.ProjectTimeMusic = host->projectTimeMusic;
  }
  if (s & vst3::kBarPositionValid) {
    t.HasBarPosition = true;
    t.BarPositionMusic = host->barPositionMusic;
  }
  if (s & vst3::kCycleValid) {
    t.HasCycle = true;
    t.CycleStartMusic = host->cycleStartMusic;
    t.CycleEndMusic = host->cycleEndMusic;
  }
  // Copied without a test: VST3 defines the project time in samples as always valid, unlike the
  // fields guarded by a state bit.
  t.ProjectTimeSamples = host->projectTimeSamples;
  if (s & vst3::kContTimeValid) {
    t.HasContinuousTime = true;
    t.ContinuousTimeSamples = host->continousTimeSamples;
  }
  if (s & vst3::kClockValid) t.SamplesToNextClock = host->samplesToNextClock;
}

void componentImpl::mapAudioBuffers(process::Context& ctx, const vst3::ProcessData& data, std::int32_t numSamples) {
  // One routine for both directions. The position in the host's array is the bus index within that
  // direction, so inputs[1] maps to input bus 1. A null array is skipped whatever its count says.
  auto map = [&](std::int32_t direction, const vst3::AudioBusBuffers* host, std::int32_t hostCount) {
    if (host == nullptr) return;
    for (std::int32_t i = 0; i < hostCount; ++i) {
      const vst3::AudioBusBuffers& hb = host[i];
      instance_.MapBus(ctx, direction, static_cast<std::size_t>(i), getChannelBuffers32(&hb), hb.numChannels,
                       numSamples);
    }
  };
  map(bus::kInput, data.inputs, data.numInputs);
  map(bus::kOutput, data.outputs, data.numOutputs);
}

void componentImpl::collectInputEvents(vst3::IEventList* events) {
  const std::int32_t count = getEventCount(events);
  for (std::int32_t i = 0; i < count; ++i) {
    // cEvent_ is one member reused for each event, so its fields are copied into e before the next
    // read overwrites them. An event that can't be read is skipped and the others still go
    // through.
    if (getEvent(events, i, &cEvent_) != vst3::kResultOk) continue;
    process::Event e;
    const std::uint16_t type = getEventType(&cEvent_);
    if (type == vst3::kNoteOnEvent) {
      const vst3::NoteOnEvent* on = getNoteOnEvent(&cEvent_);
      e.Type = process::EventType::NoteOn;
      e.Channel = static_cast<std::uint8_t>(on->channel);
      e.Data1 = static_cast<std::uint8_t>(on->pitch);
      e.Data2 = velocityToMIDI(on->velocity);
    } else if (type == vst3::kNoteOffEvent) {
      const vst3::NoteOffEvent* off = getNoteOffEvent(&cEvent_);
      e.Type = process::EventType::NoteOff;
      e.Channel = static_cast<std::uint8_t>(off->channel);
      e.Data1 = static_cast<std::uint8_t>(off->pitch);
      e.Data2 = velocityToMIDI(off->velocity);
    } else {
      // Other event types stop here, before the offset is set and the event is queued.
      continue;
    }
    e.Offset = cEvent_.sampleOffset;
    instance_.AddInputEvent(e);
  }
}

void componentImpl::collectParameterChanges(process::Context& ctx, vst3::IParameterChanges* changes) {
  const std::int32_t queues = getParameterChangeCount(changes);
  for (std::int32_t q = 0; q < queues; ++q) {
    vst3::IParamValueQueue* queue = getParameterData(changes, q);
    if (queue == nullptr) continue;
    const vst3::ParamID id = getParameterId(queue);
    const std::int32_t points = getPointCount(queue);
    for (std::int32_t p = 0; p < points; ++p) {
      if (getPoint(queue, p, &cSampleOffset_, &cValue_) != vst3::kResultOk) continue;
      // Each point becomes a change of its own, added queue by queue. Offsets are therefore not
      // sorted across parameters: points at 0 and 64 in the first queue and 32 in the second are
      // added as 0, 64, 32.
      ctx.AddParameterChange(id, cValue_, cSampleOffset_);
    }
  }
}

}  // namespace norvel
