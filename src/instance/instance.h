// One plug-in instance as every format sees it: set-up and activation, one process call over a
// plain block, parameters with their conversions, programs, state as bytes, latency, bypass and
// the editor's edits. A format adapter translates its host's calls into these and implements
// InstanceHost for the calls the instance makes back.
//
// Threads: the host's main thread makes the set-up, parameter, state and program calls; the audio
// thread makes the block calls (BeginBlock, RunBlock) and may make SetProcessing. The block calls
// read only atomics and per-instance lists that nothing else touches while processing runs; set-up,
// activation and termination serialise on one mutex. Nothing on the block path allocates, locks or
// logs once Setup has sized the lists.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/bus/bus.h"
#include "framework/error/error.h"
#include "framework/param/param.h"
#include "framework/process/context.h"
#include "instance/editor.h"
#include "instance/plugin.h"
#include "instance/programs.h"

namespace norvel {

inline constexpr ErrorValue ErrNoProcessor{"component has no processor"};
inline constexpr ErrorValue ErrNoRegistry{"processor has no parameter registry"};

inline constexpr std::int32_t kDefaultMaxBlockSize = 8192;
inline constexpr double kInitializeSampleRate = 48000;
inline constexpr std::int32_t kMinOutputEventCapacity = 128;
// Host events kept per block; more are dropped rather than growing lists on the audio thread.
inline constexpr std::size_t kBlockEventCapacity = 1024;

// A parameter as a host lists it.
struct ParameterInfo {
  std::uint32_t ID = 0;
  std::string Title;
  std::string ShortTitle;
  std::string Units;
  std::int32_t StepCount = 0;
  double DefaultValue = 0;
  std::int32_t UnitID = 0;
  std::uint32_t Flags = 0;  // param::kCanAutomate, kIsList, kIsProgramChange, kIsBypass
  // For the formats that name their parameters (LV2 port symbols, CLAP) and know real units;
  // VST3 shows Units instead.
  std::string Symbol;
  param::UnitKind Kind = param::UnitKind::None;
  std::string Group;  // where a host may file it (a CLAP module); empty: at the top
};

// The calls an instance makes to its host, implemented by the format adapter. Main thread only.
class InstanceHost {
 public:
  virtual ~InstanceHost() = default;
  // An edit from the instance's own editor, as a gesture the host can record and undo.
  virtual void BeginEdit(std::uint32_t id) = 0;
  virtual void PerformEdit(std::uint32_t id, double normalized) = 0;
  virtual void EndEdit(std::uint32_t id) = 0;
  // The latency the host last read is no longer the one in force.
  virtual void LatencyChanged() = 0;
  // Parameter values changed without the host setting them (a program was applied): it reads
  // them all again.
  virtual void ValuesChanged() = 0;
  // Asks the host to mark the project changed; an error when it cannot.
  virtual Error MarkDirty() = 0;
};

// Where a block's output notes go: the format adapter's event list. Audio thread.
class NoteOutput {
 public:
  virtual ~NoteOutput() = default;
  virtual void Note(std::int32_t offset, std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity, bool on) = 0;
};

// The capabilities a processor offers, detected once at creation.
struct processorCapabilities {
  TerminatingProcessor* terminating = nullptr;
  StatefulProcessor* stateful = nullptr;
  ProcessingStateProcessor* processingState = nullptr;
  AutomationParameterProcessor* automation = nullptr;
  ControllerParameterProcessor* controller = nullptr;
  BypassProvider* bypass = nullptr;
  TrailingParameterProvider* trailing = nullptr;
  MIDIControllerMapper* midiMapper = nullptr;
  OutputEventCapacityProvider* outputEventCapacity = nullptr;
  FactoryProgramProvider* factoryPrograms = nullptr;
  EditorStateProvider* editorState = nullptr;
  EditorProvider* editor = nullptr;
  HostCallObserver* hostCallObserver = nullptr;

  static processorCapabilities of(Processor* p);
};

class Instance {
 public:
  explicit Instance(std::unique_ptr<Processor> processor);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Registers the program parameter, when the processor offers programs, then the processor's
  // bypass, then its trailing parameters, last of all.
  Error InitPrograms();
  // Not owned; may be null (nothing is told then). Set by the adapter before the host calls in.
  void SetHost(InstanceHost* host) { host_ = host; }

  // Set-up, main thread.
  Error Initialize();
  Error Terminate();
  Error Setup(double sampleRate, std::int32_t maxBlockSize);
  Error SetActive(bool active);
  // May come on the audio thread.
  Error SetProcessing(bool processing);

  // One block, audio thread. BeginBlock gives the block's context cleared, with its sample
  // count and rate, for the adapter to fill: channels, transport, parameter changes (through
  // AddParameterChange, in any order) and input events (AddInputEvent); null when not
  // processing. RunBlock then runs it: pending programs, the block cut at the change offsets,
  // each change applied once (programs first), the processor's ProcessAudio on every piece, the
  // output notes handed to `notes` (may be null), denormals flushed meanwhile.
  process::Context* BeginBlock(std::int32_t numSamples);
  // The host's `count` channels of audio bus `index` in `direction` (bus::kInput, kOutput), each
  // `numSamples` long. A bus that is off, has another channel count or misses a channel stays
  // absent; false then.
  bool MapBus(process::Context& ctx, std::int32_t direction, std::size_t index, float* const* channels,
              std::int32_t count, std::int32_t numSamples);
  void AddInputEvent(const process::Event& e);
  void RunBlock(process::Context& ctx, NoteOutput* notes);
  // Parameter changes without audio (a format's flush of its host's events between blocks or
  // while none run): applied at once as a block applies them, programs first, each once, without
  // locks or allocation. The audio thread, or the main thread while the instance is inactive.
  void ApplyParameterChanges(std::span<const process::ParameterChange> changes);
  bool IsProcessing() const { return processing_.load(std::memory_order_acquire); }

  // Parameters. Values set by the host: the same value again (at single precision) changes
  // nothing. An edit from the instance's own editor is applied even when the same, so that a
  // forced edit still reaches the processor.
  std::int32_t ParameterCount() const;
  Result<ParameterInfo> Parameter(std::int32_t index) const;
  Result<std::string> Text(std::uint32_t id, double normalized, param::TextStyle style = param::TextStyle::Bare) const;
  Result<double> Parse(std::uint32_t id, std::string_view text) const;
  double ToPlain(std::uint32_t id, double normalized) const;
  double ToNormalized(std::uint32_t id, double plain) const;
  double Normalized(std::uint32_t id) const;
  Error SetNormalized(std::uint32_t id, double normalized);
  Error EditNormalized(std::uint32_t id, double normalized);

  // State: the parameters and the processor's own data, as bytes. A state that fails to load
  // changes nothing.
  Error SetState(std::span<const std::uint8_t> bytes);
  Result<std::vector<std::uint8_t>> GetState() const;
  // The controller part: the processor's editor state when it has one, else the same state.
  Error SetControllerState(std::span<const std::uint8_t> bytes);
  Result<std::vector<std::uint8_t>> GetControllerState() const;

  // The latency now in force, in samples. Read marks it as what the host knows.
  std::uint32_t Latency() const { return processor_->GetLatencySamples(); }
  std::uint32_t ReadLatency();
  // Main thread, after a host call that may have changed what the latency depends on (a value,
  // a state, a program, the set-up, or a change the audio thread applied meanwhile): when the
  // figure is no longer the one the host last read, tells it, once; and when a program was
  // applied (on either thread) or a state restored since the host last heard of one, tells it
  // the values changed, once for however many.
  void AnnounceChanges();
  // Any thread: values changed that the host has not been told of yet, for an adapter that must
  // ask its host for a main-thread call.
  bool ValuesToTell() const;
  std::uint32_t TailSamples() const { return processor_->GetTailSamples(); }

  // The host's side of an edit of the instance's own editor (EditorParameters).
  void BeginEdit(std::uint32_t id) const;
  void PerformEdit(std::uint32_t id, double normalized) const;
  void EndEdit(std::uint32_t id) const;
  Error MarkDirty() const;

  // A new editor of the processor's, or null when it has none. `context` brings the adapter's
  // resize and timer calls; its edits and dirty flag are filled in here.
  std::unique_ptr<EditorView> CreateEditor(EditorContext context);

  Processor* processor() const { return processor_.get(); }
  const processorCapabilities& caps() const { return caps_; }
  factoryPrograms* programs() const { return programs_.get(); }
  param::Registry* registry() const { return registry_; }
  process::Context* processContext() const { return processCtx_.load(std::memory_order_acquire); }
  bus::Configuration* busConfig() const { return busConfig_.load(std::memory_order_acquire); }
  // The stored configuration, or the processor's own before Initialize has stored it.
  bus::Configuration* buses() const;
  std::int32_t maxBlockSize() const { return maxBlockSize_; }

  // A tracing processor hears of every host call; the adapter names them.
  void trace(std::string_view method, std::int64_t a = 0, std::int64_t b = 0, std::int64_t c = 0, double f = 0) const;

 private:
  // A lock-free lookup for the audio thread: the registry's own lookups take its lock.
  param::Parameter* findParameter(std::uint32_t id) const;
  Error setNormalized(std::uint32_t id, double normalized, bool always);
  void indexParameters();
  void publishContext(std::unique_ptr<process::Context> ctx);

  void processSampleAccurate(process::Context& ctx, NoteOutput* notes, std::int32_t numSamples);
  void processChunk(process::Context& ctx, NoteOutput* notes, std::int32_t start, std::int32_t end,
                    std::int32_t numSamples);
  void publishInputEvents(process::Context& ctx, std::int32_t start, std::int32_t end);
  void sendOutputNotes(process::Context& ctx, NoteOutput* notes, std::int32_t start);

  std::unique_ptr<Processor> processor_;
  processorCapabilities caps_;
  param::Registry* registry_ = nullptr;
  std::unique_ptr<factoryPrograms> programs_;
  InstanceHost* host_ = nullptr;

  std::atomic<process::Context*> processCtx_{nullptr};
  std::unique_ptr<process::Context> ctxOwner_;
  std::atomic<bus::Configuration*> busConfig_{nullptr};
  std::atomic<std::uint64_t> sampleRateBits_{0};
  std::atomic<bool> processing_{false};
  std::int32_t maxBlockSize_ = kDefaultMaxBlockSize;
  bool active_ = false;
  bool terminated_ = false;
  std::mutex mu_;
  // The latency the host last read, or -1 before it first asked: a host that never asked has
  // nothing to be told.
  std::atomic<std::int64_t> toldLatency_{-1};
  // Programs applied and states restored, each a change of values the host did not make.
  std::uint64_t valueChanges() const;
  std::atomic<std::uint64_t> restores_{0};
  // valueChanges() when the host was last told of changed values.
  std::atomic<std::uint64_t> toldValues_{0};

  // Parameters by ID, sorted, rebuilt in set-up calls.
  std::vector<std::pair<std::uint32_t, param::Parameter*>> paramIndex_;

  // Per-block working lists, sized in Setup and reused without allocation.
  std::vector<process::Channel> chunkInput_;
  std::vector<process::Channel> chunkOutput_;
  std::vector<process::BusBuffer> chunkInputBuses_;
  std::vector<process::BusBuffer> chunkOutputBuses_;
  std::vector<process::Event> blockEvents_;
  std::vector<process::Event> outputEvents_;
  const bus::Info* noteOutputBus_ = nullptr;
};

}  // namespace norvel
