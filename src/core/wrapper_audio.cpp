// The processing side of an instance: set-up, activation and the per-block pipeline that turns
// the host's ProcessData into ProcessAudio calls, cut into chunks at parameter-change offsets.
//
// Nothing here allocates, locks or logs once SetupProcessing has sized the lists: chunk views
// are sub-ranges of the host's buffers and every list is reset by length, never regrown.
#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "bridge/hostcalls.h"
#include "core/wrapper.h"

namespace norvel {

namespace {

// Maps a 0..1 float velocity to 0..127: 0.5 gives 63.5 and so 64, 1.0 gives 127. Values outside
// the range clamp to the nearer end.
std::uint8_t velocityToMIDI(float velocity) {
  // NaN has to leave here, since clamp would pass it through and converting NaN to an integer is
  // undefined.
  if (std::isnan(velocity)) return 0;
  const double v = std::round(static_cast<double>(velocity) * 127.0);  // halves away from zero
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 127.0));
}

// The configuration's channel total of one direction.
std::size_t channelTotal(const bus::Configuration& config, std::int32_t direction) {
  std::size_t total = 0;
  for (const bus::Info& b : config.AudioBuses) {
    // A negative channel count adds nothing; cast unclamped to size_t it would become a huge total
    // and a huge reserve.
    if (b.Direction == direction) total += static_cast<std::size_t>(std::max(b.ChannelCount, 0));
  }
  return total;
}

// Gives the chunk list the same records and channel capacity as the full list. processChunk swaps
// the two, so they must match in shape for a chunk to be sliced without allocating.
void sizeChunkBuses(std::vector<process::BusBuffer>& chunk, const std::vector<process::BusBuffer>& full) {
  chunk.clear();
  chunk.resize(full.size());
  for (std::size_t i = 0; i < full.size(); ++i) {
    chunk[i].Info = full[i].Info;
    // Capacity is copied rather than size, because the size only tells how many channels are
    // mapped at the moment.
    chunk[i].Channels.reserve(full[i].Channels.capacity());
  }
}

// Views of [start, min(length, end)) of each channel; channels not longer than start drop out.
void sliceChannels(std::vector<process::Channel>& out, const std::vector<process::Channel>& in, std::size_t start,
                   std::size_t end) {
  for (const process::Channel& c : in) {
    // Without this check the length below would wrap around. For the range [128, 256) a channel of
    // 512 samples yields 128 samples from 128 on, while one of 100 samples is left out.
    if (c.size() <= start) continue;
    out.push_back(c.subspan(start, std::min(c.size(), end) - start));
  }
}

}  // namespace

// Process reads the lists sized here without taking mu_, so set-up must not overlap a running
// block. The mutex only orders this call against the others that lock it, such as SetActive.
Error componentImpl::SetupProcessing(const ProcessSetupRecord* setup) {
  if (setup == nullptr) return ErrNilProcessSetup;
  trace("IAudioProcessor.setupProcessing", setup->MaxSamplesPerBlock, setup->ProcessMode, setup->SymbolicSampleSize,
        setup->SampleRate);
  std::lock_guard lock(mu_);
  // The rate travels as its bit pattern in an atomic, so that prepareProcessContext can read it
  // without the lock.
  sampleRateBits_.store(std::bit_cast<std::uint64_t>(setup->SampleRate), std::memory_order_release);
  // Zero or a negative maximum keeps the block size already held.
  if (setup->MaxSamplesPerBlock > 0) maxBlockSize_ = setup->MaxSamplesPerBlock;
  // On failure the call ends before the lists are resized or a context is published, so a context
  // from an earlier set-up stays in place.
  if (Error err = processor_->Initialize(setup->SampleRate, maxBlockSize_)) {
    return Error::Wrap("setup processing: initialize processor: " + err.Message(), err);
  }
  // The processor is asked for its buses only when no configuration is held yet; a repeated set-up
  // keeps the present one.
  if (busConfig() == nullptr) busConfig_.store(processor_->GetBuses(), std::memory_order_release);
  bus::Configuration* config = busConfig();

  auto ctx = process::NewContext(maxBlockSize_, registry_);
  blockEvents_.clear();
  blockEvents_.reserve(kBlockEventCapacity);
  ctx->Events.Input.Reserve(kBlockEventCapacity);
  // Cleared first, so that no pointer from an earlier set-up survives when there is no
  // configuration.
  noteOutputBus_ = nullptr;
  if (config != nullptr) {
    ctx->AttachBuses(config);
    chunkInput_.clear();
    // The flat chunk lists hold the channels of all buses of one direction in a row, hence the
    // total as their capacity.
    chunkInput_.reserve(channelTotal(*config, bus::kInput));
    chunkOutput_.clear();
    chunkOutput_.reserve(channelTotal(*config, bus::kOutput));
    sizeChunkBuses(chunkInputBuses_, ctx->Buses->InputBuses);
    sizeChunkBuses(chunkOutputBuses_, ctx->Buses->OutputBuses);
    // Looked up once here; sendOutputNotes then uses the cached pointer, and null means that notes
    // are not sent.
    noteOutputBus_ = config->FindBus(bus::kEvent, bus::kOutput, 0);
    if (noteOutputBus_ != nullptr) {
      std::size_t capacity = kMinOutputEventCapacity;
      if (caps_.outputEventCapacity != nullptr) {
        const std::int32_t wanted = caps_.outputEventCapacity->OutputEventCapacity(maxBlockSize_);
        // The processor may ask for more room than the minimum but never gets less. The scratch
        // list below is reserved to the same figure.
        capacity = static_cast<std::size_t>(std::max(kMinOutputEventCapacity, wanted));
        ctx->Events.ReserveOutputEvents(capacity);
      }
      outputEvents_.clear();
      outputEvents_.reserve(capacity);
    }
  }
  indexParameters();
  // Published last, when the context is complete, because Process picks it up without holding mu_.
  publishContext(std::move(ctx));
  return {};
}

// The new state is recorded before the processor is told, so active_ changes even if the processor
// returns an error.
Error componentImpl::SetActive(bool state) {
  trace("IComponent.setActive", state ? 1 : 0);
  std::lock_guard lock(mu_);
  active_ = state;
  if (!state) {
    if (process::Context* ctx = processContext()) {
      // Changes and events left from the last block are dropped, so they do not linger in the
      // context while the instance is inactive.
      ctx->ResetParameterChanges();
      ctx->Events.ClearAll();
    }
  }
  return processor_->SetActive(state);
}

Error componentImpl::SetProcessing(bool state) {
  trace("IAudioProcessor.setProcessing", state ? 1 : 0);
  if (caps_.processingState != nullptr) {
    // A refusal by the processor returns before processing_ is touched, so the earlier state stays
    // in force.
    if (Error err = caps_.processingState->SetProcessing(state)) return err;
  }
  if (state) {
    // The running mark is set before processing_ goes up and cleared after it goes down, so it
    // covers the whole time in which Process lets blocks through.
    if (programs_) programs_->setRunning();
    processing_.store(true, std::memory_order_release);
  } else {
    processing_.store(false, std::memory_order_release);
    if (programs_) programs_->clearRunning();
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Process

Error componentImpl::Process(vst3::ProcessData* data) {
  if (data == nullptr) return ErrNilProcessData;
  if (!processing_.load(std::memory_order_acquire)) return {};
  trace("IAudioProcessor.process", data->numSamples, data->numInputs, data->numOutputs);
  process::Context* ctx = processContext();
  if (ctx == nullptr) return ErrNotSetUp;
  if (data->symbolicSampleSize != vst3::kSample32) return ErrUnsupportedSampleSize;

  prepareProcessContext(*ctx);
  const std::int32_t numSamples = std::max(data->numSamples, 0);
  ctx->SetNumSamples(numSamples);
  updateTransport(*ctx, data->processContext);
  if (ctx->Buses) mapAudioBuffers(*ctx, *data, numSamples);
  collectInputEvents(data->inputEvents);
  collectParameterChanges(*ctx, data->inputParameterChanges);
  // Runs after collection because it is handed the block's changes, and before the count below
  // decides which path the block takes.
  if (programs_) programs_->applyPending(ctx->ParameterChanges());

  if (ctx->ParameterChangeCount() > 0) {
    // processSampleAccurate groups neighbours with equal offsets and moves only forward, so the
    // list must be in offset order.
    ctx->SortParameterChanges();
    processSampleAccurate(*ctx, data->outputEvents, numSamples);
  } else {
    // With no changes the block goes through in one call on the full buffers, even when it has
    // zero samples.
    publishInputEvents(*ctx, 0, numSamples);
    processor_->ProcessAudio(*ctx);
    sendOutputNotes(*ctx, data->outputEvents, 0);
  }
  return {};
}

// Removes what the previous block left. The channel views point into that block's host buffers, so
// a bus that mapAudioBuffers skips must end up empty, not stale. Clearing the vectors keeps their
// capacity.
void componentImpl::prepareProcessContext(process::Context& ctx) {
  ctx.SampleRate = std::bit_cast<double>(sampleRateBits_.load(std::memory_order_acquire));
  ctx.ResetParameterChanges();
  ctx.Events.ClearAll();
  ctx.Input.clear();
  ctx.Output.clear();
  if (ctx.Buses) {
    for (process::BusBuffer& b : ctx.Buses->InputBuses) b.Channels.clear();
    for (process::BusBuffer& b : ctx.Buses->OutputBuses) b.Channels.clear();
  }
}

void componentImpl::updateTransport(process::Context& ctx, const vst3::ProcessContext* host) {
  process::TransportInfo& t = ctx.Transport;
  // Reset first, so that a field the host does not mark valid shows its default and not the last
  // block's value.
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
  // Taken without a flag test: VST3 defines no validity bit for the project time in samples.
  t.ProjectTimeSamples = host->projectTimeSamples;
  if (s & vst3::kContTimeValid) {
    t.HasContinuousTime = true;
    t.ContinuousTimeSamples = host->continousTimeSamples;
  }
  if (s & vst3::kClockValid) t.SamplesToNextClock = host->samplesToNextClock;
}

// Fills two matching sets of views onto the host's memory: per bus in the records and in one flat
// list per direction. Nothing is copied, so the views hold only for the current block.
void componentImpl::mapAudioBuffers(process::Context& ctx, const vst3::ProcessData& data, std::int32_t numSamples) {
  auto map = [&](std::vector<process::BusBuffer>& records, std::vector<process::Channel>& flat,
                 const vst3::AudioBusBuffers* host, std::int32_t hostCount) {
    if (host == nullptr) return;
    // The host may pass more or fewer buses than are configured; only indices present on both
    // sides are mapped.
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(hostCount, 0)), records.size());
    for (std::size_t i = 0; i < count; ++i) {
      const bus::Info* info = records[i].Info;
      const vst3::AudioBusBuffers& hb = host[i];
      if (!info->CurrentlyActive() || hb.numChannels != info->ChannelCount) continue;
      float** table = getChannelBuffers32(&hb);
      if (table == nullptr) continue;
      // Remembers where this bus begins in the flat list, so that an incomplete bus can be taken
      // back out.
      const std::size_t first = flat.size();
      for (std::int32_t c = 0; c < hb.numChannels; ++c) {
        if (table[c] == nullptr) continue;
        flat.push_back(process::Channel(table[c], static_cast<std::size_t>(numSamples)));
      }
      // For a stereo bus starting at index 2 with one null pointer, the list ends at 3; 3 - 2 is
      // not 2, so it shrinks back to 2.
      if (flat.size() - first == static_cast<std::size_t>(info->ChannelCount)) {
        records[i].Channels.assign(flat.begin() + static_cast<std::ptrdiff_t>(first), flat.end());
      } else {
        // A bus with missing channels is treated as absent.
        flat.resize(first);
      }
    }
  };
  map(ctx.Buses->InputBuses, ctx.Input, data.inputs, data.numInputs);
  map(ctx.Buses->OutputBuses, ctx.Output, data.outputs, data.numOutputs);
}

// Turns the host's notes into blockEvents_ with offsets relative to the block. The list stays
// whole for the block, and publishInputEvents picks each chunk's share from it.
void componentImpl::collectInputEvents(vst3::IEventList* events) {
  blockEvents_.clear();
  const std::int32_t count = getEventCount(events);
  for (std::int32_t i = 0; i < count; ++i) {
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
      // Only note-on and note-off are taken over; other event types are skipped.
      continue;
    }
    e.Offset = cEvent_.sampleOffset;
    // Beyond the capacity sized at set-up, events are dropped instead of growing the list.
    if (blockEvents_.size() < blockEvents_.capacity()) blockEvents_.push_back(e);
  }
}

// Flattens the host's per-parameter queues into the context's single list. Points come in queue by
// queue, so their offsets are not in order until Process sorts them.
void componentImpl::collectParameterChanges(process::Context& ctx, vst3::IParameterChanges* changes) {
  const std::int32_t queues = getParameterChangeCount(changes);
  for (std::int32_t q = 0; q < queues; ++q) {
    vst3::IParamValueQueue* queue = getParameterData(changes, q);
    if (queue == nullptr) continue;
    const vst3::ParamID id = getParameterId(queue);
    const std::int32_t points = getPointCount(queue);
    for (std::int32_t p = 0; p < points; ++p) {
      if (getPoint(queue, p, &cSampleOffset_, &cValue_) != vst3::kResultOk) continue;
      ctx.AddParameterChange(id, cValue_, cSampleOffset_);
    }
  }
}

// Alternates between rendering up to an offset and applying its changes. With 512 samples and
// changes at 0, 128, 128 and 600: the first applies at once, [0, 128) is rendered, both changes at
// 128 apply together, [128, 512) is rendered, and the last applies after it.
void componentImpl::processSampleAccurate(process::Context& ctx, vst3::IEventList* outputEvents,
                                          std::int32_t numSamples) {
  // This is a view into the context's list, so nothing in the loop may add or reset changes.
  const std::span<const process::ParameterChange> changes = ctx.ParameterChanges();
  std::int32_t last = 0;
  std::size_t i = 0;
  while (i < changes.size()) {
    const std::int32_t offset = changes[i].SampleOffset;
    std::size_t j = i + 1;
    while (j < changes.size() && changes[j].SampleOffset == offset) ++j;
    // An offset past the end is cut to the block length, so its change still lands, after the last
    // sample. A negative one renders nothing and applies before the first sample.
    const std::int32_t e = std::min(offset, numSamples);
    if (last < e) {
      processChunk(ctx, outputEvents, last, e, numSamples);
      last = e;
    }
    applyParameterChanges(ctx, changes.subspan(i, j - i));
    i = j;
  }
  // Renders the rest after the last change. With zero samples no chunk runs at all, yet the
  // changes have been applied.
  if (last < numSamples) processChunk(ctx, outputEvents, last, numSamples, numSamples);
}

void componentImpl::applyParameterChanges(process::Context& ctx, std::span<const process::ParameterChange> group) {
  (void)ctx;
  // Program changes go first, so whatever applyIndex sets, an ordinary parameter change at the
  // same offset comes later and wins.
  if (programs_) {
    for (const process::ParameterChange& c : group) {
      if (c.ParamID != programs_->ParameterID()) continue;
      if (const std::optional<std::int32_t> i = programs_->index(c.Value)) programs_->applyIndex(*i);
    }
  }
  for (const process::ParameterChange& c : group) {
    if (programs_ && c.ParamID == programs_->ParameterID()) continue;
    param::Parameter* p = findParameter(c.ParamID);
    if (p == nullptr) continue;  // unknown IDs are ignored
    trace("IAudioProcessor.process.parameter", c.ParamID, c.SampleOffset, 0, c.Value);
    // A value sent again (hosts do so for every parameter after restoring a project) is no
    // change, and the processor does not hear of it.
    if (!p->ApplyChange(c.Value)) continue;
    if (caps_.automation != nullptr) {
      // The listener gets the value clamped to 0..1, whatever the host sent.
      caps_.automation->AutomationParameterChanged(c.ParamID, std::clamp(c.Value, 0.0, 1.0));
    }
  }
}

// Makes the context look like a block of its own covering [start, end): sliced buffers, shifted
// events and an advanced transport. The processor needs no knowledge of the split.
void componentImpl::processChunk(process::Context& ctx, vst3::IEventList* outputEvents, std::int32_t start,
                                 std::int32_t end, std::int32_t numSamples) {
  const auto s = static_cast<std::size_t>(start);
  const auto e = static_cast<std::size_t>(end);
  // A copy, declared ahead of the guard that refers to it, so it is still alive when the guard's
  // destructor runs.
  const process::TransportInfo transport = ctx.Transport;
  process::MultiBusContext* multi = ctx.Buses.get();

  // Everything switched for the chunk is switched back on every exit, a contained fault included.
  struct restore {
    componentImpl& self;
    process::Context& ctx;
    process::MultiBusContext* multi;
    const process::TransportInfo& transport;
    std::int32_t numSamples;
    ~restore() {
      ctx.Transport = transport;
      // Swapping a second time puts the full lists back into the context and the chunk lists back
      // into the members.
      ctx.Input.swap(self.chunkInput_);
      ctx.Output.swap(self.chunkOutput_);
      if (multi) {
        multi->InputBuses.swap(self.chunkInputBuses_);
        multi->OutputBuses.swap(self.chunkOutputBuses_);
      }
      ctx.SetNumSamples(numSamples);
    }
  };

  ctx.SetNumSamples(std::max(end - start, 0));
  chunkInput_.clear();
  chunkOutput_.clear();
  if (multi) {
    // Slices while the context still holds the full lists, which is why the swaps come afterwards.
    // The flat list receives the same views in bus order.
    auto slice = [&](std::vector<process::BusBuffer>& chunk, const std::vector<process::BusBuffer>& full,
                     std::vector<process::Channel>& flat) {
      for (std::size_t b = 0; b < full.size() && b < chunk.size(); ++b) {
        chunk[b].Channels.clear();
        sliceChannels(chunk[b].Channels, full[b].Channels, s, e);
        flat.insert(flat.end(), chunk[b].Channels.begin(), chunk[b].Channels.end());
      }
    };
    slice(chunkInputBuses_, multi->InputBuses, chunkInput_);
    slice(chunkOutputBuses_, multi->OutputBuses, chunkOutput_);
  } else {
    sliceChannels(chunkInput_, ctx.Input, s, e);
    sliceChannels(chunkOutput_, ctx.Output, s, e);
  }
  // Swapping exchanges the vectors' storage without copying or allocating.
  ctx.Input.swap(chunkInput_);
  ctx.Output.swap(chunkOutput_);
  if (multi) {
    multi->InputBuses.swap(chunkInputBuses_);
    multi->OutputBuses.swap(chunkOutputBuses_);
  }
  // Created only after the swaps, since its destructor swaps unconditionally and must find them
  // done.
  restore guard{*this, ctx, multi, transport, numSamples};

  publishInputEvents(ctx, start, end);

  process::TransportInfo& t = ctx.Transport;
  // Each chunk starts from the block's own transport, which the guard restores, so the full start
  // is added and not the distance from the previous chunk.
  if (start > 0 && t.IsPlaying) {
    t.ProjectTimeSamples += start;
    if (t.HasContinuousTime) t.ContinuousTimeSamples += start;
    if (t.HasMusicalTime && t.HasTempo && t.Tempo > 0 && ctx.SampleRate > 0) {
      // At 120 BPM and 48000 Hz a quarter note lasts 60 / 120 * 48000 = 24000 samples, so a start
      // of 12000 adds 0.5.
      t.ProjectTimeMusic += static_cast<double>(start) / (60.0 / t.Tempo * ctx.SampleRate);
    }
  }

  processor_->ProcessAudio(ctx);
  // Must run before the guard restores the context, because it reads the chunk's length from it.
  sendOutputNotes(ctx, outputEvents, start);
}

void componentImpl::publishInputEvents(process::Context& ctx, std::int32_t start, std::int32_t end) {
  ctx.Events.Input.Clear();
  for (const process::Event& ev : blockEvents_) {
    // The end is exclusive, so an event on a chunk boundary belongs to the later chunk, after the
    // parameter changes at that offset. In [128, 512) an event at 130 is handed on with offset 2.
    if (ev.Offset < start || ev.Offset >= end) continue;
    process::Event shifted = ev;
    shifted.Offset -= start;
    ctx.Events.Input.Add(shifted);
  }
}

// Moves the processor's notes to the host, turning chunk offsets back into block offsets: offset 2
// in a chunk starting at 128 goes out as 130.
void componentImpl::sendOutputNotes(process::Context& ctx, vst3::IEventList* outputEvents, std::int32_t start) {
  if (outputEvents != nullptr && noteOutputBus_ != nullptr && noteOutputBus_->CurrentlyActive()) {
    const std::int32_t length = ctx.NumSamples();
    ctx.Events.Output.AppendAllEvents(outputEvents_);
    for (const process::Event& ev : outputEvents_) {
      const bool note = ev.Type == process::EventType::NoteOn || ev.Type == process::EventType::NoteOff;
      // Drops what is not a note, lies outside the chunk or exceeds the MIDI ranges of 0..127 for
      // note and velocity and 0..15 for channel.
      if (!note || ev.Offset < 0 || ev.Offset >= length || ev.Note() >= 128 || ev.Velocity() >= 128 ||
          ev.Channel > 15) {
        continue;
      }
      addOutputNote(outputEvents, start + ev.Offset, ev.Channel, ev.Note(), ev.Velocity(),
                    ev.Type == process::EventType::NoteOn ? 1 : 0);
    }
    outputEvents_.clear();
  }
  // Events nobody can receive are dropped too, so the queue never grows across chunks.
  ctx.Events.Output.Clear();
}

}  // namespace norvel
