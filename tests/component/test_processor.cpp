/*
 * Builds two audio processors and a product with one plugin class for each. The full processor
 * leaves a trace of what it is asked to do: ProcessAudio fills a ring of call records, the
 * notification methods append to atomic logs, and stopping or deactivating takes a snapshot of the
 * last context. SaveCustomState writes all of this in the order DecodeState reads it, while
 * LoadCustomState takes back just the persistent word. Call records and snapshots depend on the
 * record parameter; the other logs do not. The plain processor only scales its input by a volume.
 */
#include "component/test_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "instance/fault.h"
#include "framework/io/io.h"

namespace coretest {

namespace {

using norvel::Error;
using norvel::ErrorValue;
namespace param = norvel::param;
namespace process = norvel::process;
namespace io = norvel::io;
namespace state = norvel::state;
namespace bus = norvel::bus;

inline constexpr ErrorValue ErrRefused{"refused by the test processor"};
inline constexpr ErrorValue ErrBadRate{"invalid sample rate"};
inline constexpr ErrorValue ErrBadPayload{"not a test payload"};
const char* const kMagic = kPayloadMagic;

// Both are shared by all full processors in the process. terminations only grows and leaves out
// refused calls; liveFull follows construction and destruction.
std::atomic<std::uint32_t> terminations{0};
std::atomic<std::uint32_t> liveFull{0};

// Turns a build error into an exception, so a wrong parameter definition stops the constructor
// instead of leaving a null parameter behind.
std::shared_ptr<param::Parameter> must(param::Builder b) {
  param::BuildResult r = b.TryBuild();
  if (r.err) throw std::logic_error(r.err.Message());
  return r.param;
}

// A log whose entries are written by one thread and read by another without a lock.
template <std::size_t N, class T>
struct atomicLog {
  std::array<std::atomic<T>, N> entries{};
  // Counts all additions ever made, not the entries held, so it also gives the next slot as count
  // % N.
  std::atomic<std::uint32_t> count{0};
  // For a single writer: count is loaded and stored in separate steps, so two concurrent calls
  // would take the same slot. The release store comes after the entry, so a reader that sees the
  // new count also sees the value.
  void add(T v) {
    const std::uint32_t i = count.load(std::memory_order_relaxed);
    entries[i % N].store(v, std::memory_order_relaxed);
    count.store(i + 1, std::memory_order_release);
  }
  // Returns at most N entries, oldest first. With N = 64 and 70 additions, i runs from 6 to 69,
  // reading slots 6 to 63 and then 0 to 5.
  std::vector<T> recent() const {
    const std::uint32_t n = count.load(std::memory_order_acquire);
    std::vector<T> out;
    for (std::uint32_t i = n > N ? n - static_cast<std::uint32_t>(N) : 0; i < n; ++i) {
      out.push_back(entries[i % N].load(std::memory_order_relaxed));
    }
    return out;
  }
};

// The parameters that steer behaviour are also kept as members, so the audio thread reads them
// without a lookup by ID. kProgram is not added in the constructor; it is named in
// FactoryPrograms.
class fullProcessor final : public norvel::BaseProcessor,
                            public norvel::TerminatingProcessor,
                            public norvel::StatefulProcessor,
                            public norvel::ProcessingStateProcessor,
                            public norvel::AutomationParameterProcessor,
                            public norvel::ControllerParameterProcessor,
                            public norvel::MIDIControllerMapper,
                            public norvel::OutputEventCapacityProvider,
                            public norvel::FactoryProgramProvider {
 public:
  fullProcessor()
      : BaseProcessor(bus::NewBuilder()
                          .WithStereoInput("Stereo In")
                          .WithStereoOutput("Stereo Out")
                          .WithEventInput("Events In")
                          .WithEventOutput("Notes Out")
                          .MustBuild()) {
    gain_ = must(param::New(kGain, "Gain").Range(0, 1).Default(0.5).Unit("%"));
    fault_ = must(param::New(kFault, "Fault")
                      .Formatter([](double) -> std::string { throw std::runtime_error("format fault"); }, nullptr));
    latency_ = must(param::New(kLatency, "Latency").Range(0, 100).Steps(100).Unit("samples"));
    record_ = must(param::New(kRecord, "Record").Range(0, 1).Steps(1));
    refuse_ = must(param::New(kRefuse, "Refuse").Range(0, 1).Steps(1));
    Error err = params->Add({
        gain_,
        must(param::New(kCutoff, "Cutoff").Range(20, 20000).Default(1000).Unit("Hz").Logarithmic(1000)),
        must(param::Choice(kMode, "Mode", {{0, "Off", {}}, {1, "On", {"yes"}}})),
        fault_,
        latency_,
        record_,
        refuse_,
    });
    if (err) throw std::logic_error(err.Message());
    onInitialize = [this](double rate, std::int32_t) {
      lastCtx_.store(nullptr, std::memory_order_release);  // set-up replaces the context
      // The comparison is also false for NaN, which is therefore refused along with zero and
      // negative rates.
      return rate > 0 ? Error{} : Error(ErrBadRate);
    };
    onSetActive = [this](bool active) {
      // With logging off, the snapshot of an earlier deactivation stays in place.
      if (!active && logging()) atDeactivation_ = snapshot();
      return Error{};
    };
    // Makes room up front, so that collecting up to 1024 events does not allocate on the audio
    // thread.
    scratch_.reserve(1024);
    // Comes last because a constructor that throws never runs its destructor; counting earlier
    // would leave liveFull one too high after a failure.
    liveFull.fetch_add(1);
  }
  ~fullProcessor() override { liveFull.fetch_sub(1); }

  void ProcessAudio(process::Context& ctx) override {
    // Read once, so that a change of the parameter during the call cannot split the decision
    // between storing the context and writing the record.
    const bool record = logging();
    if (record) lastCtx_.store(&ctx, std::memory_order_release);
    // This path throws before the record is written: a faulting call is missing from calls_ and
    // total_, although lastCtx_ already points to its context.
    if (fault_->GetNormalized() > 0.5) {
      // The notes are queued before the fault, so nothing gets to send them.
      scratch_.clear();
      ctx.Events.Input.AppendAllEvents(scratch_);
      for (const process::Event& e : scratch_) ctx.Events.Output.Add(e);
      throw norvel::Fault("injected fault in ProcessAudio");
    }
    const std::int32_t n = ctx.NumSamples();
    const float gain = static_cast<float>(gain_->GetNormalized());
    if (!ctx.Output.empty()) {
      std::span<float> out = ctx.Output[0];
      const std::span<float> in = ctx.Input.empty() ? std::span<float>() : ctx.Input[0];
      // A missing or shorter input counts as silence, so the whole output span is written in any
      // case.
      for (std::size_t k = 0; k < out.size(); ++k) out[k] = (k < in.size() ? in[k] : 0.0f) * gain;
    }
    // A chunk of 100 samples fills the right channel with 100.0, which makes the splitting of a
    // block visible in the audio.
    if (ctx.Output.size() > 1) std::fill(ctx.Output[1].begin(), ctx.Output[1].end(), static_cast<float>(n));

    scratch_.clear();
    ctx.Events.Input.AppendAllEvents(scratch_);
    for (const process::Event& e : scratch_) {
      ctx.Events.Output.Add(e);
      // Only Data1 is compared, so a note-off for note 100 or 101 gets its extra copy too. The
      // valid copy is queued first.
      if (e.Data1 == 100) {
        process::Event bad = e;
        bad.Channel = 16;
        ctx.Events.Output.Add(bad);
      }
      if (e.Data1 == 101) {
        process::Event late = e;
        // Offsets within the chunk run from 0 to n - 1, so n is the first one outside it.
        late.Offset = n;
        ctx.Events.Output.Add(late);
      }
    }

    if (record) {
      const std::uint64_t i = total_.load(std::memory_order_relaxed);
      // The ring overwrites its oldest record: with 512 slots, call index 600 lands in slot 88.
      CallRecord& r = calls_[i % calls_.size()];
      // Clears what an older call left in the slot; otherwise a call with one event would show
      // stale values in the other three event entries.
      r = CallRecord{};
      r.numSamples = n;
      r.inputChannels = static_cast<std::int32_t>(ctx.Input.size());
      r.outputChannels = static_cast<std::int32_t>(ctx.Output.size());
      // The full number of events, which may exceed the four whose details are kept below.
      r.eventCount = static_cast<std::int32_t>(scratch_.size());
      for (std::size_t k = 0; k < scratch_.size() && k < 4; ++k) {
        r.eventOffsets[k] = scratch_[k].Offset;
        r.eventNotes[k] = scratch_[k].Data1;
        r.eventVelocities[k] = scratch_[k].Data2;
        r.eventTypes[k] = static_cast<std::uint8_t>(scratch_[k].Type);
      }
      r.projectTimeSamples = ctx.Transport.ProjectTimeSamples;
      r.continuousTimeSamples = ctx.Transport.ContinuousTimeSamples;
      r.projectTimeMusic = ctx.Transport.ProjectTimeMusic;
      r.barPositionMusic = ctx.Transport.BarPositionMusic;
      r.tempo = ctx.Transport.Tempo;
      r.sampleRate = ctx.SampleRate;
      r.playing = ctx.Transport.IsPlaying ? 1 : 0;
      r.gain = gain_->GetNormalized();
      r.maxBlockSize = ctx.MaxBlockSize();
      r.coalescedChanges = static_cast<std::uint32_t>(ctx.CoalescedParameterChanges());
      r.droppedChanges = static_cast<std::uint32_t>(ctx.DroppedParameterChanges());
      // Stored after the fields and paired with the acquire load in SaveCustomState; the other way
      // round, a save could count a record that is still being filled.
      total_.store(i + 1, std::memory_order_release);
    }
  }

  // Rounds because a stepped value may fall just short of a whole number: 28.999999999999996 must
  // give 29, where a plain cast would give 28.
  std::uint32_t GetLatencySamples() override { return static_cast<std::uint32_t>(std::lround(latency_->GetPlain())); }

  Error Terminate() override {
    if (refuse_->GetNormalized() > 0.5) return ErrRefused;
    terminations.fetch_add(1);
    return {};
  }

  // Works in two steps: the stream is read and checked here, and persistent_ changes only when the
  // returned function runs. An error therefore leaves the processor as it was. The function
  // captures this, so it must not outlive the processor.
  norvel::Result<state::CommitFunc> LoadCustomState(io::Reader& reader) override {
    char magic[4];
    if (Error err = io::ReadFull(reader, std::span(reinterpret_cast<std::uint8_t*>(magic), 4))) return err;
    if (std::memcmp(magic, kMagic, 4) != 0) return ErrBadPayload;
    std::uint32_t persistent = 0;
    if (Error err = io::ReadU32(reader, persistent)) return err;
    // The logs are this instance's own and are not restored.
    return state::CommitFunc([this, persistent] { persistent_.store(persistent); });
  }

  // The first write error sticks in err: the helpers below then do nothing, and the error is
  // returned at the end. Fields can so be listed without a check after each one.
  Error SaveCustomState(io::Writer& w) override {
    Error err = io::WriteAll(w, std::span(reinterpret_cast<const std::uint8_t*>(kMagic), 4));
    auto u32 = [&](std::uint32_t v) {
      if (!err) err = io::WriteU32(w, v);
    };
    auto u64 = [&](std::uint64_t v) {
      if (!err) err = io::WriteU64(w, v);
    };
    auto f64 = [&](double v) {
      if (!err) err = io::WriteF64(w, v);
    };
    u32(persistent_.load());
    const std::uint64_t total = total_.load(std::memory_order_acquire);
    u64(total);
    // After 600 calls first is 88 and 512 records follow; after 3 calls first is 0 and 3 follow.
    // The total is written separately, so a reader can tell how many were overwritten.
    const std::uint64_t first = total > calls_.size() ? total - calls_.size() : 0;
    u32(static_cast<std::uint32_t>(total - first));
    for (std::uint64_t i = first; i < total; ++i) {
      const CallRecord& r = calls_[i % calls_.size()];
      u32(static_cast<std::uint32_t>(r.numSamples));
      u32(static_cast<std::uint32_t>(r.inputChannels));
      u32(static_cast<std::uint32_t>(r.outputChannels));
      u32(static_cast<std::uint32_t>(r.eventCount));
      for (std::size_t k = 0; k < 4; ++k) {
        u32(static_cast<std::uint32_t>(r.eventOffsets[k]));
        // One byte each for note, velocity and type, from the lowest up; DecodeState unpacks them
        // with the same shifts.
        u32(r.eventNotes[k] | (r.eventVelocities[k] << 8) | (r.eventTypes[k] << 16));
      }
      u64(static_cast<std::uint64_t>(r.projectTimeSamples));
      u64(static_cast<std::uint64_t>(r.continuousTimeSamples));
      f64(r.projectTimeMusic);
      f64(r.barPositionMusic);
      f64(r.tempo);
      f64(r.sampleRate);
      u32(r.playing);
      f64(r.gain);
      u32(static_cast<std::uint32_t>(r.maxBlockSize));
      u32(r.coalescedChanges);
      u32(r.droppedChanges);
    }
    // Applied programs come before MIDI queries; both lists look alike in the stream, so swapping
    // them would go unnoticed by the decoder.
    for (const std::vector<std::int32_t>& list : {programs_.recent(), midi_.recent()}) {
      u32(static_cast<std::uint32_t>(list.size()));
      for (std::int32_t v : list) u32(static_cast<std::uint32_t>(v));
    }
    for (auto [ids, values] : {std::pair{automation_.recent(), automationValues_.recent()},
                               std::pair{controller_.recent(), controllerValues_.recent()}}) {
      u32(static_cast<std::uint32_t>(ids.size()));
      for (std::size_t k = 0; k < ids.size(); ++k) {
        u32(ids[k]);
        // IDs and values live in separate logs, and an ID is added before its value. A save in
        // between can find one value fewer, and 0 then keeps the pairs in the stream complete.
        f64(k < values.size() ? values[k] : 0);
      }
    }
    u32(terminations.load());
    u32(liveFull.load());
    for (const ContextSnapshot* s : {&atStop_, &atDeactivation_}) {
      for (std::uint32_t v : {s->changes, s->coalesced, s->dropped, s->inputEvents, s->outputEvents}) u32(v);
    }
    return err;
  }

  Error SetProcessing(bool processing) override {
    // Refuses starting as well as stopping, and does so before the snapshot, so a refused stop
    // leaves atStop_ unchanged.
    if (refuse_->GetNormalized() > 0.5) return ErrRefused;
    if (!processing && logging()) atStop_ = snapshot();
    return {};
  }

  void AutomationParameterChanged(std::uint32_t id, double normalized) override {
    automation_.add(id);
    automationValues_.add(normalized);
  }

  void ControllerParameterChanged(std::uint32_t id, double normalized) override {
    controller_.add(id);
    controllerValues_.add(normalized);
  }

  // Each query is logged, including those that end without a mapping. The first two arguments are
  // ignored, so the answer depends on the controller number alone.
  norvel::MIDIControllerMapping MIDIControllerAssignment(std::int32_t, std::int32_t, std::int32_t controller) override {
    midi_.add(controller);
    switch (controller) {
      case 7:
        return {kGain, true};
      case 129:
        return {kCutoff, true};
      case 1:
        return {99, true};  // not registered
      case 2:
        return {0xFFFFFFFFu, true};
      default:
        return {0, false};
    }
  }

  std::int32_t OutputEventCapacity(std::int32_t) override { return 256; }

  norvel::FactoryProgramList FactoryPrograms() override {
    return {kProgramListID, kProgramListName, kProgram, kProgramNames, kDefaultProgram};
  }

  // Program 3 sets the normalized gain to 0.3 and the persistent word to 0xC0DE0003, so the choice
  // shows up in the saved state and survives a restore.
  void ApplyFactoryProgram(std::int32_t index) override {
    gain_->SetNormalized(index / 10.0);
    programs_.add(index);
    persistent_.store(0xC0DE0000u | static_cast<std::uint32_t>(index));
  }

 private:
  bool logging() const { return record_->GetNormalized() > 0.5; }

  // Read on the main thread while the audio thread is idle (stopped or deactivated).
  ContextSnapshot snapshot() const {
    const process::Context* ctx = lastCtx_.load(std::memory_order_acquire);
    // No logged call has run since set-up, so all counts are reported as zero.
    if (ctx == nullptr) return {};
    return {static_cast<std::uint32_t>(ctx->ParameterChangeCount()),
            static_cast<std::uint32_t>(ctx->CoalescedParameterChanges()),
            static_cast<std::uint32_t>(ctx->DroppedParameterChanges()),
            static_cast<std::uint32_t>(ctx->Events.Input.Len()), static_cast<std::uint32_t>(ctx->Events.Output.Len())};
  }

  std::shared_ptr<param::Parameter> gain_, fault_, latency_, record_, refuse_;
  std::vector<process::Event> scratch_;
  // Part of the object itself, so logging a call never allocates. The records are not atomic;
  // total_ publishes them.
  std::array<CallRecord, 512> calls_{};
  std::atomic<std::uint64_t> total_{0};
  atomicLog<64, std::int32_t> programs_;
  atomicLog<64, std::int32_t> midi_;
  atomicLog<256, std::uint32_t> automation_;
  atomicLog<256, double> automationValues_;
  atomicLog<256, std::uint32_t> controller_;
  atomicLog<256, double> controllerValues_;
  // Not owned. onInitialize resets it, so that no snapshot follows a pointer to a replaced
  // context.
  std::atomic<const process::Context*> lastCtx_{nullptr};  // the last one logged calls ran with
  ContextSnapshot atStop_, atDeactivation_;
  std::atomic<std::uint32_t> persistent_{0};
};

// Pan is registered but has no effect on the audio.
class plainProcessor final : public norvel::BaseProcessor {
 public:
  plainProcessor() {
    volume_ = must(param::New(kPlainGain, "Volume").Range(0, 1).Default(1));
    // The last two titles test long names: one has 130 UTF-16 units, the other 126 plus a two-unit
    // pair, 128 in all, so a cut after 127 would split the pair.
    Error err = params->Add({
        volume_,
        must(param::New(kPlainPan, "Pan").Range(-1, 1).Default(0)),
        must(param::New(12, std::string(130, 'T'))),
        // The 127th unit would be the first half of a surrogate pair.
        must(param::New(13, std::string(126, 'S') + "\xF0\x9F\x98\x80")),
    });
    if (err) throw std::logic_error(err.Message());
  }

  void ProcessAudio(process::Context& ctx) override {
    const float v = static_cast<float>(volume_->GetNormalized());
    for (std::size_t c = 0; c < ctx.Output.size(); ++c) {
      std::span<float> out = ctx.Output[c];
      const std::span<float> in = c < ctx.Input.size() ? ctx.Input[c] : std::span<float>();
      for (std::size_t k = 0; k < out.size(); ++k) out[k] = (k < in.size() ? in[k] : 0.0f) * v;
    }
  }

 private:
  std::shared_ptr<param::Parameter> volume_;
};

// Serves both identities: plain_, fixed at construction, picks the class ID, the name and the
// processor, so these always match.
class testClass final : public norvel::plugin::Plugin {
 public:
  explicit testClass(bool plain) : plain_(plain) {}
  norvel::plugin::Info GetInfo() const override {
    return {plain_ ? kPlainClassID : kClassID, plain_ ? kPlainClassName : kClassName, "1.0.0", "Core Test", "Fx"};
  }
  std::unique_ptr<norvel::Processor> CreateProcessor() const override {
    return plain_ ? NewPlainProcessor() : NewFullProcessor();
  }

 private:
  bool plain_;
};

}  // namespace

std::uint32_t TerminateCount() { return terminations.load(); }

std::unique_ptr<norvel::Processor> NewFullProcessor() { return std::make_unique<fullProcessor>(); }
std::unique_ptr<norvel::Processor> NewPlainProcessor() { return std::make_unique<plainProcessor>(); }

// The full class is registered first, the plain one second.
norvel::Product Product() {
  return norvel::Product{
      "CoreTest",
      norvel::FactoryInfo{"Core Test Vendor", "", ""},
      {std::make_shared<testClass>(false), std::make_shared<testClass>(true)},
  };
}

}  // namespace coretest
