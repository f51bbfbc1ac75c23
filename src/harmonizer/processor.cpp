#include "harmonizer/processor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "harmonizer/editor/editor.h"
#include "harmonizer/signal/blocks.h"
#include "framework/error/format.h"
#include "norvel_pitch.h"

namespace brevik {

using norvel::Error;
using signal::roundHalfEven;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool changed(float v, float last) { return std::isnan(v) || std::isnan(last) || v != last; }

// The ratio the engine is given for a pitch value in cents.
float ratioFor(float cents) {
  return static_cast<float>(
      std::exp2(std::clamp(static_cast<double>(cents), -kMaxShiftCents, kMaxShiftCents) / 1200.0));
}

// The most an engine can hold back at this rate with any settings the plug-in sends: the longest
// windows at either end of the pitch range.
std::size_t maxHold(int rate) {
  const auto r = static_cast<unsigned>(rate);
  return std::max(norvel_pitch_hold_frames(r, 2.0f, 125, 125, 32), norvel_pitch_hold_frames(r, 0.5f, 125, 125, 32));
}

// Delay lines at least this long join the input pass as they are; a shorter one would cut it into
// stretches too short to be worth it.
constexpr std::size_t kFusedLine = 64;

// The voice output's reserve beyond what the engine holds back: 2.5 ms.
unsigned reserveFrames(unsigned rate) { return rate / 400; }

// The engine is fed in calls of this many frames, counted from its start whatever the host's
// blocks (and in a shorter one just before its settings change). An engine call returns at most
// what it was fed, so what the engine has returned by a frame, and what it has come to hold back,
// depend on where its calls end: with the calls placed by the stream alone, so does everything
// the voice output decides. Its frames then arrive up to a call later than the frame that
// brought them, which three quarters of the reserve leaves room for.
std::size_t engineCallFrames(unsigned rate) { return std::max<std::size_t>(1, reserveFrames(rate) * 3 / 4); }

// The voices' delay at no shift with these windows (ms; 0 = the engine's own choice) at a whole
// rate: the voice output hands the engine's frames out at what the engine holds back plus the
// reserve, and the sound in them runs ahead of that by the engine's lead.
std::uint32_t voiceDelay(unsigned rate, int sequence, int seek, int overlap) {
  return norvel_pitch_hold_frames(rate, 1.0f, sequence, seek, overlap) + reserveFrames(rate) -
         norvel_pitch_lead_frames(rate, 1.0f, sequence, seek, overlap);
}

// The windows the engine is given with "Use Auto Settings" off.
struct windows {
  int sequence, seek, overlap;
};

static_assert(kMaxOverlapMs == NORVEL_PITCH_MAX_OVERLAP_MS);

windows manualWindows(const Values& v) {
  const int sequence = appliedSequence(v[kSequence]);
  return {sequence, appliedSeekWindow(v[kSeekWindow]), appliedOverlap(v[kOverlap], sequence)};
}

// Input the signal path takes as silence: zero, or not a finite number (taken as zero).
bool silent(float a, float b) { return signal::finiteOr0(a) == 0.0f && signal::finiteOr0(b) == 0.0f; }

// Gives the engine its own windows again, its own overlap included, as a new stream has them.
bool ownWindows(engine::Stream& e) {
  return e.SetSetting(engine::kSequenceMs, 0) && e.SetSetting(engine::kSeekWindowMs, 0) &&
         e.SetSetting(engine::kOverlapMs, NORVEL_PITCH_DEFAULT_OVERLAP_MS);
}

// The options the class's engines are opened with.
unsigned engineOptions(const classTraits& traits) {
  return traits.centredAntiAlias ? static_cast<unsigned>(engine::kCentredAntiAlias) : 0u;
}

// The frames after which a voice's low-pass, once its input has stopped, has decayed from full
// scale below -80 dB FS: its state falls by the feedback factor each frame. A filter that passes
// nothing (a factory value of 0 Hz) has nothing to decay.
double lowpassDecayFrames(double rate, float cutoff) {
  signal::lowpass f;
  f.set(rate, cutoff);
  const double feedback = std::fabs(f.feedback);
  if (f.gain < 1e-9) return 0;
  if (feedback < 1e-12) return 1;
  return std::ceil(std::log(1e-4) / std::log(feedback));
}

// The crossfade into and out of bypass: 10 ms.
std::size_t bypassFadeFrames(double rate) { return std::max<std::size_t>(1, static_cast<std::size_t>(rate / 100)); }

}  // namespace

processor::processor(bool early)
    : norvel::BaseProcessor(norvel::bus::NewEffectStereo()), traits_(classFor(early)), layout_(BuildLayout(traits_)) {
  if (!params) params = norvel::param::NewRegistry();
  if (Error err = params->Add(layout_.controls)) throw std::logic_error(err.Message());
  std::vector<norvel::param::Parameter*> slots;
  for (const auto& p : layout_.controls) slots.push_back(p.get());
  for (const auto& p : layout_.aliases) slots.push_back(p.get());
  bank_ = std::make_unique<programbank::Bank>(std::move(slots), kProgramCount,
                                              [this](int p, int c) { return FactoryValue(layout_, traits_, p, c); });
  // The host's switches, after every parameter ID of the class and its program parameter, so that
  // no saved ID moves.
  const auto hostSwitch = [](std::uint32_t id, const char* name, const char* symbol) {
    norvel::param::Builder b = norvel::param::New(id, name);
    b.Symbol(symbol).Range(0, 1).Default(0).Steps(1).Switch();
    return b;
  };
  const auto after = static_cast<std::uint32_t>(traits_.controls);
  bypass_ = hostSwitch(after + 1, "Bypass", "bypass").AddFlags(norvel::param::kIsBypass).TryBuild().param;
  zeroLatency_ =
      hostSwitch(after + 2, "Zero Latency", "zero_latency").RemoveFlags(norvel::param::kCanAutomate).TryBuild().param;
  for (int k = 0; k < kModernControls; ++k) {
    if (traits_.ids[k] >= 0) read_[static_cast<std::size_t>(k)] = layout_.controls[traits_.ids[k]].get();
  }
  for (int i = 0; i < traits_.aliases; ++i)
    read_[static_cast<std::size_t>(kModernControls + i)] = layout_.aliases[i].get();
  last_.fill(kNaN);
  latency_ = LatencyAt(48000);
}

processor::~processor() = default;

std::uint32_t processor::LatencyAt(double rate) const {
  // The engine runs at the nearest whole rate.
  const auto r = static_cast<unsigned>(roundHalfEven(rate));
  if (r == kLatencyRate) return traits_.latency;
  // With the windows the engine chooses itself.
  return voiceDelay(r, 0, 0, NORVEL_PITCH_DEFAULT_OVERLAP_MS);
}

std::uint32_t processor::LatencyFor(const Values& v) const {
  const double rate = sampleRate > 0 ? sampleRate : 48000;
  // NaN reads as automatic, as configure takes it.
  if (!traits_.windowSettings || !(v[kUseAutoSettings] < 0.5f)) return LatencyAt(rate);
  const windows w = manualWindows(v);
  return voiceDelay(static_cast<unsigned>(roundHalfEven(rate)), w.sequence, w.seek, w.overlap);
}

std::uint32_t processor::GetLatencySamples() { return dryDelay(LatencyFor(values())); }

std::uint32_t processor::GetTailSamples() {
  const Values v = values();
  const double rate = sampleRate > 0 ? sampleRate : 48000;
  const auto whole = static_cast<unsigned>(roundHalfEven(rate));
  windows w{0, 0, NORVEL_PITCH_DEFAULT_OVERLAP_MS};
  if (traits_.windowSettings && v[kUseAutoSettings] < 0.5f) w = manualWindows(v);
  double reach = 0;
  for (int i = 0; i < 2; ++i) {
    const voiceSlots& slots = kVoices[i];
    // What the engine holds back now, and what becomes of a frame spread over as much again.
    const std::size_t hold = norvel_pitch_hold_frames(whole, ratioFor(v[slots.pitch]), w.sequence, w.seek, w.overlap);
    const std::size_t output =
        std::max<std::size_t>(hold + reserveFrames(whole), outputDelay_[i].load(std::memory_order_relaxed));
    const double line = std::max(1.0, roundHalfEven(static_cast<double>(v[slots.delay]) * rate * 0.001));
    const double decay = traits_.voiceLowpass ? lowpassDecayFrames(rate, v[slots.lowpass]) : 0;
    reach = std::max(reach, line + static_cast<double>(output + hold) + decay);
  }
  const double latency = dryDelay(LatencyFor(v));
  return reach > latency ? static_cast<std::uint32_t>(reach - latency) : 0;
}

Error processor::Initialize(double rate, std::int32_t maxBlock) {
  if (!(rate >= 8000 && rate <= 192000) || maxBlock < 1 || maxBlock > 16384) {
    return Error::New("Brevik: unsupported sample rate " + norvel::FormatG(rate) + " or block size " +
                      std::to_string(maxBlock));
  }
  if (engine_[0].IsOpen() && rate == sampleRate && maxBlock == blockLength_) return {};

  auto path = engine::LibraryPath();
  if (!path.ok()) return path.error();

  const int engineRate = static_cast<int>(roundHalfEven(rate));
  const std::size_t call = engineCallFrames(static_cast<unsigned>(engineRate));
  const int engineBlock = std::max(maxBlock, static_cast<int>(call));
  std::array<engine::Stream, 2> fresh;
  for (auto& s : fresh) {
    auto opened = engine::Stream::Open(*path, engineRate, 1, engineBlock, engineOptions(traits_));
    if (!opened.ok()) return opened.error();  // streams opened so far close with `fresh`
    if (!opened->RealtimeSettings()) return ErrNoRealtimeSettings;
    s = std::move(*opened);
  }

  const double previousRate = sampleRate;
  if (Error err = norvel::BaseProcessor::Initialize(rate, maxBlock)) {
    sampleRate = previousRate;
    return err;
  }
  engine_ = std::move(fresh);
  bank_->BindSelector(params->Get(static_cast<std::uint32_t>(layout_.controls.size())));

  // The dry path waits exactly the reported latency; its room covers the latency with the
  // engine's windows and with the longest manual ones (the voices' delay grows with each).
  const std::uint32_t latency = dryDelay(LatencyFor(values()));
  const std::size_t dryRoom = std::max<std::size_t>(
      LatencyAt(rate), norvel_pitch_hold_frames(static_cast<unsigned>(engineRate), 1.0f, 100, 100, 32) +
                           reserveFrames(static_cast<unsigned>(engineRate)));
  for (int c = 0; c < 2; ++c) {
    dry_[c].reset(dryRoom, latency);
    wet_[c].reset(static_cast<std::size_t>(std::trunc(rate / 5)) + 1, 0);
    dryBlock_[c].assign(static_cast<std::size_t>(maxBlock), 0.0f);
    wetBlock_[c].assign(static_cast<std::size_t>(maxBlock), 0.0f);
    settleOut_[c].assign(static_cast<std::size_t>(maxBlock), 0.0f);
    filter_[c] = signal::lowpass{};
    // Fades of 5 ms and a reserve of 2.5 ms beyond what the engine holds back; a growth of up
    // to about 6 ms glides (more than any change between the factory programs needs), more
    // fades around a short silence.
    // Between two blocks the engine makes the block's whole calls, the one the block before
    // began, and one before a change of its settings.
    output_[c].reset(maxHold(engineRate), static_cast<std::size_t>(maxBlock) + call,
                     static_cast<std::size_t>(engineRate / 200), reserveFrames(static_cast<unsigned>(engineRate)),
                     static_cast<std::size_t>(engineRate / 160), static_cast<std::size_t>(maxBlock) / call + 3);
    staged_[c].assign(call, 0.0f);
    stagedCount_[c] = 0;
    discard_[c] = 0;
  }
  settleIn_.assign(static_cast<std::size_t>(maxBlock), 0.0f);
  blockLength_ = maxBlock;
  engineBlock_ = engineBlock;
  last_.fill(kNaN);
  seenValid_ = false;  // the latency follows the rate
  restartPending_.store(false);
  latency_ = latency;
  bypassFadeLength_ = bypassFadeFrames(rate);
  bypassKnown_ = false;
  activity_ = activity::running;
  quiet_ = 0;
  return {};
}

void processor::restart(bool mayAllocate, std::uint32_t latency) {
  if (!engine_[0].IsOpen()) return;
  latency_ = latency;
  bypassKnown_ = false;
  activity_ = activity::running;
  quiet_ = 0;
  for (int i = 0; i < 2; ++i) {
    dry_[i].restart(latency);
    wet_[i].restart(0);
    filter_[i] = signal::lowpass{};
    discard_[i] = 0;
    stagedCount_[i] = 0;  // never fed: starts over with the rest
    outputDelay_[i].store(0, std::memory_order_relaxed);
    const std::size_t held = output_[i].lag();
    output_[i].restart();
    if (engine_[i].Reset()) continue;
    if (mayAllocate) {
      auto path = engine::LibraryPath();
      if (path.ok()) {
        auto fresh = engine::Stream::Open(*path, static_cast<int>(roundHalfEven(sampleRate)), 1, engineBlock_,
                                          engineOptions(traits_));
        if (fresh.ok()) {
          engine_[i] = std::move(*fresh);
          continue;
        }
      }
    }
    // The engine keeps what it held: let that pass unheard. Its windows go back to its own, as
    // a new engine has them: the next configure takes that for granted. Pitch and the other
    // settings it sends again anyway.
    discard_[i] = held;
    if (traits_.windowSettings) ownWindows(engine_[i]);
  }
  last_.fill(kNaN);
}

Error processor::SetActive(bool active) {
  if (active) {
    restartPending_.store(false);
    restart(true, dryDelay(LatencyFor(values())));
  }
  return norvel::BaseProcessor::SetActive(active);
}

Error processor::SetProcessing(bool) {
  restartPending_.store(true);
  return {};
}

void processor::requireHold(int i) {
  engine::Stream& e = engine_[i];
  const auto [sequence, okSequence] = e.GetSetting(engine::kSequenceMs);
  const auto [seek, okSeek] = e.GetSetting(engine::kSeekWindowMs);
  const auto [overlap, okOverlap] = e.GetSetting(engine::kOverlapMs);
  if (!okSequence || !okSeek || !okOverlap) return;
  const float ratio = ratioFor(last_[kVoices[i].pitch]);
  output_[i].require(
      norvel_pitch_hold_frames(static_cast<unsigned>(roundHalfEven(sampleRate)), ratio, sequence, seek, overlap));
}

Error processor::Terminate() {
  engine_[0].Close();
  engine_[1].Close();
  return {};
}

processor::Normalized processor::normalized() const {
  Normalized n{};
  for (std::size_t k = 0; k < n.size(); ++k) {
    if (const norvel::param::Parameter* p = read_[k]) n[k] = p->GetNormalized();
  }
  return n;
}

Values processor::valuesOf(const Normalized& n) const {
  Values v{};
  for (int k = 0; k < kModernControls; ++k) {
    const int id = traits_.ids[k];
    if (id < 0) continue;
    v[k] = static_cast<float>(layout_.controls[id]->Denormalize(n[k]));
  }
  for (int i = 0; i < traits_.aliases; ++i) {
    const int k = aliasIDs[i];
    v[k] = static_cast<float>(ownerValue(v[k], layout_.controls[k]->Min, n[kModernControls + i]));
  }
  return v;
}

Values processor::values() const { return valuesOf(normalized()); }

const Values& processor::blockValues() {
  // The plain values follow from the normalized ones alone: while none of those changes, bit
  // for bit (most blocks), the last ones stand.
  const Normalized n = normalized();
  if (!seenValid_ || std::memcmp(n.data(), seenNormalized_.data(), sizeof n) != 0) {
    seenNormalized_ = n;
    seenValues_ = valuesOf(n);
    seenLatency_ = LatencyFor(seenValues_);
    seenValid_ = true;
  }
  return seenValues_;
}

bool processor::setWindows(engine::Stream& e, int sequence, int seek, int overlap) {
  const auto [current, ok] = e.GetSetting(engine::kOverlapMs);
  if (!ok) return false;
  if (overlap < current) {
    return e.SetSetting(engine::kOverlapMs, overlap) && e.SetSetting(engine::kSequenceMs, sequence) &&
           e.SetSetting(engine::kSeekWindowMs, seek);
  }
  return e.SetSetting(engine::kSequenceMs, sequence) && e.SetSetting(engine::kSeekWindowMs, seek) &&
         e.SetSetting(engine::kOverlapMs, overlap);
}

bool processor::configure(const Values& v) {
  // The values of the last block again (most blocks): nothing to send.
  if (std::memcmp(v.data(), last_.data(), sizeof(float) * v.size()) == 0 &&
      std::none_of(v.begin(), v.end(), [](float x) { return std::isnan(x); })) {
    return true;
  }
  const double rate = sampleRate;
  // The engine takes every frame that came in before a change of its settings first.
  bool engineSettings = false;
  for (int k : {kUseAntiAlias, kUseQuickSeek}) engineSettings = engineSettings || changed(v[k], last_[k]);
  if (traits_.windowSettings) {
    for (int k : {kUseAutoSettings, kSequence, kSeekWindow, kOverlap})
      engineSettings = engineSettings || changed(v[k], last_[k]);
  }
  for (int i = 0; i < 2; ++i) {
    const Control pitch = kVoices[i].pitch;
    if ((engineSettings || changed(v[pitch], last_[pitch])) && !feedStaged(i)) return false;
  }
  for (int i = 0; i < 2; ++i) {
    engine::Stream& e = engine_[i];
    const Control pitch = kVoices[i].pitch, delay = kVoices[i].delay, low = kVoices[i].lowpass;
    if (changed(v[pitch], last_[pitch])) {
      if (!e.SetPitch(ratioFor(v[pitch]))) return false;
    }
    if (changed(v[delay], last_[delay])) {
      const double n = std::max(1.0, roundHalfEven(static_cast<double>(v[delay]) * rate * 0.001));
      wet_[i].resize(static_cast<std::size_t>(n));
    }
    if (traits_.voiceLowpass && changed(v[low], last_[low])) filter_[i].set(rate, v[low]);
    if (changed(v[kUseAntiAlias], last_[kUseAntiAlias]) &&
        !e.SetSetting(engine::kUseAntiAlias, static_cast<int>(std::trunc(v[kUseAntiAlias])))) {
      return false;
    }
    if (changed(v[kUseQuickSeek], last_[kUseQuickSeek]) &&
        !e.SetSetting(engine::kUseQuickSeek, static_cast<int>(std::trunc(v[kUseQuickSeek])))) {
      return false;
    }
    if (!traits_.windowSettings) continue;
    if (v[kUseAutoSettings] < 0.5f) {
      if (changed(v[kUseAutoSettings], last_[kUseAutoSettings]) || changed(v[kSequence], last_[kSequence]) ||
          changed(v[kSeekWindow], last_[kSeekWindow]) || changed(v[kOverlap], last_[kOverlap])) {
        const windows w = manualWindows(v);
        if (!setWindows(e, w.sequence, w.seek, w.overlap)) return false;
      }
    } else if (last_[kUseAutoSettings] < 0.5f) {
      // The engine's own windows, its own overlap included: as a project saved in automatic mode
      // reopens, and as the automatic latency figure assumes.
      if (!ownWindows(e)) return false;
    }
  }
  const Values before = last_;
  last_ = v;
  bool windows = false;
  for (int k : {kUseAutoSettings, kSequence, kSeekWindow, kOverlap}) windows = windows || changed(v[k], before[k]);
  for (int i = 0; i < 2; ++i) {
    const Control pitch = kVoices[i].pitch;
    if (changed(v[pitch], before[pitch]) || (traits_.windowSettings && windows)) requireHold(i);
  }
  return true;
}

void processor::silence(norvel::process::Context& ctx) {
  for (auto& ch : ctx.Output) std::fill(ch.begin(), ch.end(), 0.0f);
}

void processor::ProcessAudio(norvel::process::Context& ctx) {
  const std::int32_t n = ctx.NumSamples();
  if (!engine_[0].IsOpen() || ctx.Input.size() != 2 || ctx.Output.size() != 2 || n > blockLength_) {
    silence(ctx);
    return;
  }
  const auto count = static_cast<std::size_t>(n);
  // A context whose channels are shorter than its sample count would make us read or write
  // outside the host's buffers.
  for (const auto* list : {&ctx.Input, &ctx.Output}) {
    for (const auto& ch : *list) {
      if (ch.size() < count) {
        silence(ctx);
        return;
      }
    }
  }

  const Values& v = blockValues();
  // Another latency starts the signal over, as the host's stop and start around the change would:
  // the dry path and the voices come in together at the new delay (the voices at their own
  // delay, the dry path at none, with "Zero Latency"). (The flag is read before it is taken: most
  // blocks find it clear, and the read costs less than the exchange.)
  const std::uint32_t latency = dryDelay(seenLatency_);
  const bool restarting =
      (restartPending_.load(std::memory_order_relaxed) && restartPending_.exchange(false)) || latency != latency_;
  if (activity_ == activity::resting &&
      (restarting || !std::equal(v.begin(), v.end(), restValues_.begin(), [](float a, float b) {
         return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
       }))) {
    // At rest with other values or before a restart: settle again as things are, at once, so
    // that the rest holds the same state whenever in it the change came.
    if (!settle(v, latency)) {
      silence(ctx);
      return;
    }
  } else if (restarting) {
    restart(false, latency);
  }
  if (!configure(v)) {
    silence(ctx);
    return;
  }

  const float* in0 = ctx.Input[0].data();
  const float* in1 = ctx.Input[1].data();
  float* out0 = ctx.Output[0].data();
  float* out1 = ctx.Output[1].data();
  // The block in stretches: at rest up to the first frame of sound, running from there to the
  // frame where the silence reaches a rest's length (whatever the blocks) or to the end.
  for (std::size_t at = 0; at < count;) {
    if (activity_ == activity::resting) {
      while (at < count && silent(in0[at], in1[at])) ++at;
      std::fill(out0, out0 + at, 0.0f);
      std::fill(out1, out1 + at, 0.0f);
      if (at == count) return;
      activity_ = activity::running;
      bypassKnown_ = false;  // the bypass stands where the parameter does, as after a restart
    }
    const std::size_t rest = restFrames();
    const std::size_t end = restPoint(in0, in1, at, count, rest);
    if (!render(v, in0 + at, in1 + at, out0 + at, out1 + at, end - at)) {
      silence(ctx);
      return;
    }
    std::size_t sound = end;  // one past the stretch's last frame of sound
    while (sound > at && silent(in0[sound - 1], in1[sound - 1])) --sound;
    quiet_ = sound > at ? end - sound : quiet_ + (end - at);
    at = end;
    // At the very frame: the settling runs on silence of its own, and the rest follows.
    if (quiet_ >= rest && !settle(v, latency_)) {
      std::fill(out0 + at, out0 + count, 0.0f);
      std::fill(out1 + at, out1 + count, 0.0f);
      return;
    }
  }
}

bool processor::settle(const Values& v, std::uint32_t latency) {
  restart(false, latency);
  restValues_ = v;
  if (!configure(v)) return false;
  // Silence through every delay line, engine and voice output until both voices would play
  // straight on, in pieces of at most a block: a seventh of a second with the engine's own
  // windows, 0.3 s at most. The bound only keeps an engine that never catches up from holding
  // the block.
  const auto bound = static_cast<std::size_t>(sampleRate);
  const auto piece = static_cast<std::size_t>(blockLength_);
  for (std::size_t done = 0; done < bound;) {
    const std::size_t left = std::max(output_[0].settling(), output_[1].settling());
    if (left == 0) break;
    const std::size_t n = std::min(left, piece);
    if (!render(v, settleIn_.data(), settleIn_.data(), settleOut_[0].data(), settleOut_[1].data(), n)) return false;
    done += n;
  }
  activity_ = activity::resting;
  return true;
}

std::size_t processor::restPoint(const float* in0, const float* in1, std::size_t at, std::size_t end,
                                 std::size_t rest) const {
  // Most blocks cannot reach it: no need to look.
  if (quiet_ + (end - at) < rest) return end;
  std::size_t quiet = quiet_;
  for (std::size_t j = at; j < end; ++j) {
    quiet = silent(in0[j], in1[j]) ? quiet + 1 : 0;
    if (quiet >= rest) return j + 1;
  }
  return end;
}

std::size_t processor::restFrames() const {
  // A voice's engine and output bring each frame out within their delay, and what a frame
  // becomes is spread over at most what the engine holds back, which the delay covers too. The
  // low-pass filters decay below single precision within a quarter of a second even at 20 Hz.
  // The longest delay the output may come to, not the one it has now, which may change in the
  // middle of a block: the figure must not depend on where blocks begin.
  std::size_t drain = latency_;
  for (int i = 0; i < 2; ++i) drain = std::max(drain, wet_[i].size + 2 * output_[i].maxDelay());
  drain += static_cast<std::size_t>(sampleRate / 4);
  return std::max(drain, static_cast<std::size_t>(sampleRate * 1.25));
}

bool processor::render(const Values& v, const float* in0, const float* in1, float* out0, float* out1,
                       std::size_t count) {
  const bool midSide = v[kEncoding] > 0.5f;
  float* dry0 = dryBlock_[0].data();
  float* dry1 = dryBlock_[1].data();
  float* wet0 = wetBlock_[0].data();
  float* wet1 = wetBlock_[1].data();
  // The input goes into the dry delays and, as the voices' input, into the wet blocks in one
  // pass: mid and side, or the channels themselves, through the voices' filters when they come
  // first. The pass runs in stretches over which both dry delays go on without a wrap.
  // With mid and side into the filters, the voice delays come in between; they join the pass
  // when all four lines are long enough to give it stretches of some length.
  const bool throughDelays = midSide && traits_.voiceLowpass && dry_[0].size >= kFusedLine &&
                             dry_[1].size >= kFusedLine && wet_[0].size >= kFusedLine && wet_[1].size >= kFusedLine;
  const signal::voiceFeed feed = throughDelays          ? signal::voiceFeed::midSideLowpass
                                 : midSide              ? signal::voiceFeed::midSide
                                 : traits_.voiceLowpass ? signal::voiceFeed::lowpass
                                                        : signal::voiceFeed::channels;
  for (std::size_t at = 0; at < count;) {
    signal::inputRun run{{in0 + at, in1 + at}, {}, {dry0 + at, dry1 + at}, {wet0 + at, wet1 + at}, count - at};
    for (int c = 0; c < 2; ++c) {
      std::size_t k = 0;
      float* line = dry_[c].next(count - at, k);
      // A delay of no length passes the input straight on.
      run.line[c] = k > 0 ? line : nullptr;
      if (k > 0) run.n = std::min(run.n, k);
      if (throughDelays) {
        run.voiceLine[c] = wet_[c].next(count - at, k);
        run.n = std::min(run.n, k);
      }
    }
    signal::takeInput(run, feed, filter_.data());
    for (int c = 0; c < 2; ++c) {
      if (run.line[c] != nullptr) dry_[c].skip(run.n);
      if (throughDelays) wet_[c].skip(run.n);
    }
    at += run.n;
  }
  if (midSide && !throughDelays) {
    // Mid and side through the voice delays, then the filters.
    wet_[0].process(wet0, count);
    wet_[1].process(wet1, count);
    if (traits_.voiceLowpass) signal::lowpassPair(wet0, wet1, count, filter_.data());
  }

  // The engine returns what it has finished, which may be less than it was fed; the voice's
  // output hands out exactly the block, at the delay the engine needs, and nothing else.
  for (int i = 0; i < 2; ++i) {
    if (!feedEngine(i, wetBlock_[i].data(), count)) return false;
    output_[i].play(wetBlock_[i].data(), count);
    const auto eventual = static_cast<std::uint32_t>(output_[i].eventualDelay());
    if (eventual != outputDelay_[i].load(std::memory_order_relaxed)) {
      outputDelay_[i].store(eventual, std::memory_order_relaxed);
    }
  }

  // Each gain is rounded to single precision and kept widened for the 64-bit mix.
  std::array<signal::gains, 2> gains{};
  for (int i = 0; i < 2; ++i) {
    const Control mix = kVoices[i].mix;
    const auto f = static_cast<float>(static_cast<double>(v[mix]) * 0.01);
    const double g = 1.5 - std::fabs(static_cast<double>(f)) * 0.5;
    gains[i].dry = static_cast<float>((g - f) * 0.5);
    gains[i].wet = static_cast<float>((g + f) * 0.5);
  }

  // The wet signal is checked for non-finite samples as it is mixed.
  if (midSide) {
    // Decoded as it is mixed; no delay after the engine.
    signal::mixMidSide(out0, out1, dry0, dry1, wet0, wet1, count, gains[0], gains[1]);
  } else {
    // The voice delays follow the pitch shift: each voice is mixed from where its delay holds
    // it, and the delay keeps the checked samples.
    const std::array<float*, 2> out{out0, out1};
    for (int c = 0; c < 2; ++c) {
      const float* dry = dryBlock_[c].data();
      wet_[c].delay(
          wetBlock_[c].data(), count,
          [&](const float* from, std::size_t at, std::size_t k) {
            signal::mixVoice(out[c] + at, dry + at, from, k, gains[c]);
          },
          [](float* to, const float* from, std::size_t k) { signal::keepFinite(to, from, k); });
    }
  }
  applyBypass(out0, out1, count);
  return true;
}

bool processor::callEngine(int i, float* frames, std::size_t n) {
  const auto [written, ok] = engine_[i].ProcessPrefix(frames, static_cast<int>(n));
  if (!ok) return false;
  auto returned = static_cast<std::size_t>(written);
  const std::size_t skipped = std::min(returned, discard_[i]);
  discard_[i] -= skipped;
  output_[i].push(frames + skipped, returned - skipped, n);
  return true;
}

bool processor::feedEngine(int i, float* x, std::size_t n) {
  const std::size_t call = staged_[i].size();
  std::size_t& staged = stagedCount_[i];
  std::size_t at = 0;
  if (staged > 0) {
    // First the call the last block began.
    at = std::min(call - staged, n);
    std::copy_n(x, at, staged_[i].data() + staged);
    staged += at;
    if (staged < call) return true;
    staged = 0;
    if (!callEngine(i, staged_[i].data(), call)) return false;
  }
  // Whole calls in place: each writes its returned frames over its own input only.
  for (; n - at >= call; at += call) {
    if (!callEngine(i, x + at, call)) return false;
  }
  std::copy_n(x + at, n - at, staged_[i].data());
  staged = n - at;
  return true;
}

bool processor::feedStaged(int i) {
  if (stagedCount_[i] == 0) return true;
  const std::size_t n = stagedCount_[i];
  stagedCount_[i] = 0;
  return callEngine(i, staged_[i].data(), n);
}

void processor::applyBypass(float* out0, float* out1, std::size_t n) {
  const bool on = bypass_->GetNormalized() > 0.5;
  const std::size_t full = bypassFadeLength_;
  if (!bypassKnown_) {
    bypassAt_ = on ? full : 0;
    bypassKnown_ = true;
  }
  if (!on && bypassAt_ == 0) return;
  const float* dry[2] = {dryBlock_[0].data(), dryBlock_[1].data()};
  float* out[2] = {out0, out1};
  if (on && bypassAt_ == full) {
    // Bypassed: the input as the dry path delays it, to the bit.
    for (int c = 0; c < 2; ++c) std::copy_n(dry[c], n, out[c]);
    return;
  }
  for (std::size_t j = 0; j < n; ++j) {
    if (on && bypassAt_ < full) ++bypassAt_;
    if (!on && bypassAt_ > 0) --bypassAt_;
    if (bypassAt_ == 0) continue;
    if (bypassAt_ == full) {
      out0[j] = dry[0][j];
      out1[j] = dry[1][j];
      continue;
    }
    // Raised cosine: both ends start and finish without a slope.
    const double g = 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(bypassAt_) / static_cast<double>(full));
    for (int c = 0; c < 2; ++c) {
      out[c][j] = static_cast<float>(static_cast<double>(out[c][j]) * (1 - g) + static_cast<double>(dry[c][j]) * g);
    }
  }
}

void processor::parameterChanged(std::uint32_t id, double normalized) {
  if (id >= layout_.controls.size()) return;
  layout_.controls[id]->SetNormalized(static_cast<float>(normalized));
  for (int i = 0; i < traits_.aliases; ++i) {
    if (static_cast<std::uint32_t>(aliasIDs[i]) == id) layout_.aliases[i]->SetNormalized(0);
  }
}

void processor::AutomationParameterChanged(std::uint32_t id, double normalized) { parameterChanged(id, normalized); }

void processor::ControllerParameterChanged(std::uint32_t id, double normalized) { parameterChanged(id, normalized); }

norvel::FactoryProgramList processor::FactoryPrograms() {
  norvel::FactoryProgramList list;
  list.ID = 0;
  list.Name = "Brevik";
  list.ParameterID = static_cast<std::uint32_t>(layout_.controls.size());
  list.Names.assign(programNames.begin(), programNames.end());
  list.DefaultIndex = 0;
  return list;
}

void processor::ApplyFactoryProgram(std::int32_t index) { bank_->Select(index); }

std::unique_ptr<norvel::EditorView> processor::CreateEditor(norvel::EditorContext context) {
  return editor::NewEditor(*this, std::move(context));
}

Error processor::SaveCustomState(norvel::io::Writer& writer) {
  if (traits_.aliases > 0) {
    std::uint8_t buf[8 * kAliasCount];
    for (int i = 0; i < kAliasCount; ++i) {
      norvel::io::PutU64(buf + 8 * i, std::bit_cast<std::uint64_t>(layout_.aliases[i]->GetNormalized()));
    }
    const auto written = writer.Write(buf);
    if (written.err) return written.err;
    if (written.n != sizeof buf) return norvel::io::ErrShortWrite;
  }
  return bank_->Save(writer);
}

norvel::Result<norvel::state::CommitFunc> processor::LoadCustomState(norvel::io::Reader& reader) {
  // What the data says, held until the whole state has loaded. Shared, because the function
  // that applies it must be copyable.
  struct pending {
    std::array<double, kAliasCount> aliases{};
    programbank::Bank::Table bank;
  };
  auto read = std::make_shared<pending>();
  if (traits_.aliases > 0) {
    std::uint8_t buf[8 * kAliasCount];
    if (Error err = norvel::io::ReadFull(reader, buf)) return err;
    for (int i = 0; i < kAliasCount; ++i) {
      read->aliases[i] = std::bit_cast<double>(norvel::io::GetU64(buf + 8 * i));
      if (!(read->aliases[i] >= 0 && read->aliases[i] <= 1)) return ErrInvalidFactoryValues;
    }
  }
  auto bank = bank_->Read(reader);
  if (!bank.ok()) return bank.error();
  read->bank = std::move(*bank);
  return norvel::state::CommitFunc([this, read] {
    // A state saved before the bypass or "Zero Latency" existed holds no value for them: it loads
    // playing, aligned. One that holds them sets them again once the parameters apply, after this.
    bypass_->SetNormalized(0);
    zeroLatency_->SetNormalized(0);
    bank_->Install(std::move(read->bank));
    for (int i = 0; i < traits_.aliases; ++i) layout_.aliases[i]->SetNormalized(read->aliases[i]);
  });
}

}  // namespace brevik
