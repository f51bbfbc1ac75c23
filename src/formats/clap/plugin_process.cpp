// The CLAP face of one instance on the audio thread: the process record turned into the
// instance's block (the main ports' channels, the transport, the host's parameter events at their
// frames), the editor's edits handed out as output events, the flush of parameter events without
// audio, and the status that lets a host put the plug-in to sleep. Nothing here allocates, locks
// or logs.
#include <algorithm>
#include <cmath>
#include <limits>

#include "formats/clap/plugin.h"

namespace norvel {

namespace {

// Below one step of a 24-bit converter (-144 dB): what the current class's low-pass filters keep
// circulating long after the input went silent, never reaching zero, counts as silence.
constexpr float kSilence = 1.0f / 16777216.0f;

// Every sample of the port's channels lies below `floor` (denorm_min: is zero).
bool silent(const clap::audio_buffer_t& b, std::uint32_t frames, bool trustMask, float floor) {
  if (b.data32 == nullptr) return true;
  for (std::uint32_t c = 0; c < b.channel_count; ++c) {
    const float* ch = b.data32[c];
    if (ch == nullptr) continue;
    if (trustMask && c < 64 && (b.constant_mask >> c & 1u) != 0) {
      if (frames > 0 && !(std::fabs(ch[0]) < floor)) return false;
      continue;
    }
    for (std::uint32_t j = 0; j < frames; ++j) {
      if (!(std::fabs(ch[j]) < floor)) return false;
    }
  }
  return true;
}

double fromFixed(std::int64_t v) { return static_cast<double>(v) / static_cast<double>(clap::kBeattimeFactor); }

}  // namespace

template <class Add>
bool clapPlugin::readParameterEvents(const clap::input_events_t* in, Add&& add) const {
  if (in == nullptr || in->size == nullptr || in->get == nullptr) return false;
  bool any = false;
  const std::uint32_t count = in->size(in);
  for (std::uint32_t i = 0; i < count; ++i) {
    const clap::event_header_t* h = in->get(in, i);
    // Modulation, gestures, notes and transport events have nothing to do here.
    if (h == nullptr || h->space_id != clap::kCoreEventSpaceId || h->type != clap::kEventParamValue ||
        h->size < sizeof(clap::event_param_value_t)) {
      continue;
    }
    const auto* e = reinterpret_cast<const clap::event_param_value_t*>(h);
    const param::Parameter* p = findParameter(e->param_id);
    if (p == nullptr || !std::isfinite(e->value)) continue;
    // A value beyond the range stays itself when the host writes back the end it reads as.
    add(e->param_id, p->NormalizeApplied(e->value), h->time);
    any = true;
  }
  return any;
}

void clapPlugin::sendEdits(const clap::output_events_t* out) {
  if (out == nullptr || out->try_push == nullptr) return;
  while (const clapEdit* edit = edits_.front()) {
    bool taken;
    if (edit->kind == clapEdit::Kind::Value) {
      clap::event_param_value_t e{};
      e.header = {sizeof e, 0, clap::kCoreEventSpaceId, clap::kEventParamValue, 0};
      e.param_id = edit->id;
      e.cookie = nullptr;
      e.note_id = -1;
      e.port_index = -1;
      e.channel = -1;
      e.key = -1;
      e.value = edit->plain;
      taken = out->try_push(out, &e.header);
    } else {
      clap::event_param_gesture_t e{};
      const std::uint16_t type =
          edit->kind == clapEdit::Kind::Begin ? clap::kEventParamGestureBegin : clap::kEventParamGestureEnd;
      e.header = {sizeof e, 0, clap::kCoreEventSpaceId, type, 0};
      e.param_id = edit->id;
      taken = out->try_push(out, &e.header);
    }
    // What the host refuses now it gets in the next call.
    if (!taken) break;
    edits_.pop();
  }
}

void clapPlugin::fillTransport(process::Context& ctx, const clap::process_t& p) const {
  process::TransportInfo& t = ctx.Transport;
  t = process::TransportInfo{};
  if (p.steady_time >= 0) {
    t.HasContinuousTime = true;
    t.ContinuousTimeSamples = p.steady_time;
  }
  const clap::event_transport_t* host = p.transport;
  if (host == nullptr) return;
  const std::uint32_t f = host->flags;
  t.IsPlaying = f & clap::kTransportIsPlaying;
  t.IsRecording = f & clap::kTransportIsRecording;
  t.IsCycling = f & clap::kTransportIsLoopActive;
  if (f & clap::kTransportHasTempo) {
    t.HasTempo = true;
    t.Tempo = host->tempo;
  }
  if (f & clap::kTransportHasTimeSignature) {
    t.HasTimeSignature = true;
    t.TimeSigNumerator = host->tsig_num;
    t.TimeSigDenominator = host->tsig_denom;
  }
  if (f & clap::kTransportHasBeatsTimeline) {
    t.HasMusicalTime = true;
    t.ProjectTimeMusic = fromFixed(host->song_pos_beats);
    t.HasBarPosition = true;
    t.BarPositionMusic = fromFixed(host->bar_start);
    if (f & clap::kTransportIsLoopActive) {
      t.HasCycle = true;
      t.CycleStartMusic = fromFixed(host->loop_start_beats);
      t.CycleEndMusic = fromFixed(host->loop_end_beats);
    }
  }
  if (f & clap::kTransportHasSecondsTimeline) {
    t.ProjectTimeSamples = static_cast<std::int64_t>(std::llround(fromFixed(host->song_pos_seconds) * sampleRate_));
  }
}

clap::process_status clapPlugin::process(const clap::process_t& p) {
  if (phase() != Phase::Processing || p.frames_count > maxFrames_) return clap::kProcessError;
  const std::uint32_t frames = p.frames_count;
  const auto n = static_cast<std::int32_t>(frames);
  process::Context* ctx = instance_.BeginBlock(n);
  if (ctx == nullptr) return clap::kProcessError;

  // The main ports, 32-bit: the instance has no other.
  if (p.audio_outputs_count < 1 || p.audio_outputs == nullptr) return clap::kProcessError;
  clap::audio_buffer_t& out = p.audio_outputs[0];
  if (!instance_.MapBus(*ctx, bus::kOutput, 0, out.data32, static_cast<std::int32_t>(out.channel_count), n)) {
    return clap::kProcessError;
  }
  const clap::audio_buffer_t* in = p.audio_inputs_count > 0 ? p.audio_inputs : nullptr;
  if (in != nullptr)
    instance_.MapBus(*ctx, bus::kInput, 0, in->data32, static_cast<std::int32_t>(in->channel_count), n);
  // Read before the block runs: with an in-place pair the output overwrites it.
  const bool silentInput = in == nullptr || silent(*in, frames, true, std::numeric_limits<float>::denorm_min());
  fillTransport(*ctx, p);

  const bool changes = readParameterEvents(p.in_events, [&](std::uint32_t id, double normalized, std::uint32_t time) {
    ctx->AddParameterChange(id, normalized, static_cast<std::int32_t>(std::min(time, frames)));
  });
  sendEdits(p.out_events);
  instance_.RunBlock(*ctx, nullptr);
  // Only a change moves the tail (a delay, a pitch, the windows, a low-pass, the latency mode).
  if (changes && hostTail_ != nullptr && hostTail_->changed != nullptr) {
    const std::uint32_t tail = instance_.TailSamples();
    if (tail != toldTail_) {
      toldTail_ = tail;
      hostTail_->changed(host_);
    }
  }
  for (std::uint32_t i = 0; i < p.audio_outputs_count; ++i) p.audio_outputs[i].constant_mask = 0;
  // A change applied here may have moved the latency, and the values of a program applied here
  // (a loaded preset's among them) are the host's to read: the main thread looks.
  if (changes || presetPending_.load(std::memory_order_relaxed) || instance_.ValuesToTell()) requestMainThreadCheck();

  // Asleep only once the input has been all zeros, without events, for longer than anything the
  // plug-in holds takes to come out, and the block came out silent too.
  silentFrames_ = silentInput && !changes ? silentFrames_ + frames : 0;
  if (silentFrames_ >= drainFrames_ && edits_.empty() && silent(out, frames, false, kSilence))
    return clap::kProcessSleep;
  return clap::kProcessContinue;
}

void clapPlugin::flush(const clap::input_events_t* in, const clap::output_events_t* out) {
  const Phase now = phase();
  if (now == Phase::Created) return;
  // Applied as a block applies them, in turns of what the fixed list holds.
  std::size_t held = 0;
  const bool changes = readParameterEvents(in, [&](std::uint32_t id, double normalized, std::uint32_t) {
    flushChanges_[held++] = {id, normalized, 0};
    if (held == flushChanges_.size()) {
      instance_.ApplyParameterChanges({flushChanges_.data(), held});
      held = 0;
    }
  });
  if (held > 0) instance_.ApplyParameterChanges({flushChanges_.data(), held});
  sendEdits(out);
  if (!changes) return;
  if (now == Phase::Inactive) {
    afterMainThreadCall();  // on the main thread
  } else {
    requestMainThreadCheck();
  }
}

}  // namespace norvel
