// The block: the adapter's filled context run through the processor, cut into chunks at the
// parameter-change offsets.
//
// Nothing here allocates, locks or logs once Setup has sized the lists: chunk views are
// sub-ranges of the host's buffers and every list is reset by length, never regrown.
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "instance/instance.h"

namespace norvel {

namespace {

// Denormal numbers in feedback paths cost hundreds of cycles each: flush them while the
// processor runs, and give the host its own floating-point mode back afterwards.
struct flushDenormals {
  unsigned saved = _mm_getcsr();
  flushDenormals() { _mm_setcsr(saved | 0x8040); }  // flush-to-zero, denormals-are-zero
  ~flushDenormals() { _mm_setcsr(saved); }
};

// Views of [start, min(length, end)) of each channel; channels not longer than start drop out.
void sliceChannels(std::vector<process::Channel>& out, const std::vector<process::Channel>& in, std::size_t start,
                   std::size_t end) {
  for (const process::Channel& c : in) {
    if (c.size() <= start) continue;
    out.push_back(c.subspan(start, std::min(c.size(), end) - start));
  }
}

}  // namespace

process::Context* Instance::BeginBlock(std::int32_t numSamples) {
  if (!processing_.load(std::memory_order_acquire)) return nullptr;
  process::Context* ctx = processContext();
  if (ctx == nullptr) return nullptr;
  ctx->SampleRate = std::bit_cast<double>(sampleRateBits_.load(std::memory_order_acquire));
  ctx->ResetParameterChanges();
  ctx->Events.ClearAll();
  ctx->Input.clear();
  ctx->Output.clear();
  if (ctx->Buses) {
    for (process::BusBuffer& b : ctx->Buses->InputBuses) b.Channels.clear();
    for (process::BusBuffer& b : ctx->Buses->OutputBuses) b.Channels.clear();
  }
  ctx->SetNumSamples(std::max(numSamples, 0));
  blockEvents_.clear();
  return ctx;
}

bool Instance::MapBus(process::Context& ctx, std::int32_t direction, std::size_t index, float* const* channels,
                      std::int32_t count, std::int32_t numSamples) {
  if (!ctx.Buses) return false;
  const bool input = direction == bus::kInput;
  std::vector<process::BusBuffer>& records = input ? ctx.Buses->InputBuses : ctx.Buses->OutputBuses;
  std::vector<process::Channel>& flat = input ? ctx.Input : ctx.Output;
  if (index >= records.size()) return false;
  const bus::Info* info = records[index].Info;
  if (!info->CurrentlyActive() || count != info->ChannelCount || channels == nullptr) return false;
  const std::size_t first = flat.size();
  for (std::int32_t c = 0; c < count; ++c) {
    if (channels[c] == nullptr) continue;
    flat.push_back(process::Channel(channels[c], static_cast<std::size_t>(std::max(numSamples, 0))));
  }
  if (flat.size() - first != static_cast<std::size_t>(info->ChannelCount)) {
    // A bus with missing channels is treated as absent.
    flat.resize(first);
    return false;
  }
  records[index].Channels.assign(flat.begin() + static_cast<std::ptrdiff_t>(first), flat.end());
  return true;
}

void Instance::AddInputEvent(const process::Event& e) {
  // Beyond the capacity sized at set-up, events are dropped instead of growing the list.
  if (blockEvents_.size() < blockEvents_.capacity()) blockEvents_.push_back(e);
}

void Instance::RunBlock(process::Context& ctx, NoteOutput* notes) {
  const flushDenormals ftz;
  const std::int32_t numSamples = ctx.NumSamples();
  if (programs_) programs_->applyPending(ctx.ParameterChanges());
  if (ctx.ParameterChangeCount() > 0) {
    ctx.SortParameterChanges();
    processSampleAccurate(ctx, notes, numSamples);
  } else {
    publishInputEvents(ctx, 0, numSamples);
    processor_->ProcessAudio(ctx);
    sendOutputNotes(ctx, notes, 0);
  }
}

void Instance::processSampleAccurate(process::Context& ctx, NoteOutput* notes, std::int32_t numSamples) {
  const std::span<const process::ParameterChange> changes = ctx.ParameterChanges();
  std::int32_t last = 0;
  std::size_t i = 0;
  while (i < changes.size()) {
    const std::int32_t offset = changes[i].SampleOffset;
    std::size_t j = i + 1;
    while (j < changes.size() && changes[j].SampleOffset == offset) ++j;
    const std::int32_t e = std::min(offset, numSamples);
    if (last < e) {
      processChunk(ctx, notes, last, e, numSamples);
      last = e;
    }
    ApplyParameterChanges(changes.subspan(i, j - i));
    i = j;
  }
  if (last < numSamples) processChunk(ctx, notes, last, numSamples, numSamples);
}

void Instance::ApplyParameterChanges(std::span<const process::ParameterChange> group) {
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
      caps_.automation->AutomationParameterChanged(c.ParamID, std::clamp(c.Value, 0.0, 1.0));
    }
  }
}

void Instance::processChunk(process::Context& ctx, NoteOutput* notes, std::int32_t start, std::int32_t end,
                            std::int32_t numSamples) {
  const auto s = static_cast<std::size_t>(start);
  const auto e = static_cast<std::size_t>(end);
  const process::TransportInfo transport = ctx.Transport;
  process::MultiBusContext* multi = ctx.Buses.get();

  // Everything switched for the chunk is switched back on every exit, a contained fault included.
  struct restore {
    Instance& self;
    process::Context& ctx;
    process::MultiBusContext* multi;
    const process::TransportInfo& transport;
    std::int32_t numSamples;
    ~restore() {
      ctx.Transport = transport;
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
  ctx.Input.swap(chunkInput_);
  ctx.Output.swap(chunkOutput_);
  if (multi) {
    multi->InputBuses.swap(chunkInputBuses_);
    multi->OutputBuses.swap(chunkOutputBuses_);
  }
  restore guard{*this, ctx, multi, transport, numSamples};

  publishInputEvents(ctx, start, end);

  process::TransportInfo& t = ctx.Transport;
  if (start > 0 && t.IsPlaying) {
    t.ProjectTimeSamples += start;
    if (t.HasContinuousTime) t.ContinuousTimeSamples += start;
    if (t.HasMusicalTime && t.HasTempo && t.Tempo > 0 && ctx.SampleRate > 0) {
      t.ProjectTimeMusic += static_cast<double>(start) / (60.0 / t.Tempo * ctx.SampleRate);
    }
  }

  processor_->ProcessAudio(ctx);
  sendOutputNotes(ctx, notes, start);
}

void Instance::publishInputEvents(process::Context& ctx, std::int32_t start, std::int32_t end) {
  ctx.Events.Input.Clear();
  for (const process::Event& ev : blockEvents_) {
    if (ev.Offset < start || ev.Offset >= end) continue;
    process::Event shifted = ev;
    shifted.Offset -= start;
    ctx.Events.Input.Add(shifted);
  }
}

void Instance::sendOutputNotes(process::Context& ctx, NoteOutput* notes, std::int32_t start) {
  if (notes != nullptr && noteOutputBus_ != nullptr && noteOutputBus_->CurrentlyActive()) {
    const std::int32_t length = ctx.NumSamples();
    ctx.Events.Output.AppendAllEvents(outputEvents_);
    for (const process::Event& ev : outputEvents_) {
      const bool note = ev.Type == process::EventType::NoteOn || ev.Type == process::EventType::NoteOff;
      if (!note || ev.Offset < 0 || ev.Offset >= length || ev.Note() >= 128 || ev.Velocity() >= 128 ||
          ev.Channel > 15) {
        continue;
      }
      notes->Note(start + ev.Offset, ev.Channel, static_cast<std::uint8_t>(ev.Note()),
                  static_cast<std::uint8_t>(ev.Velocity()), ev.Type == process::EventType::NoteOn);
    }
    outputEvents_.clear();
  }
  // Events nobody can receive are dropped too, so the queue never grows across chunks.
  ctx.Events.Output.Clear();
}

}  // namespace norvel
