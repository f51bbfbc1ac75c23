// Component instances: the core side of one plug-in instance (componentImpl), its entry in the
// process-wide handle table (componentWrapper), and the table itself.
//
// Threads: the host's main thread makes set-up, controller, state and program calls; the audio
// thread makes process calls. Process reads only atomics (processing, processCtx,
// sampleRateBits) and per-instance working lists that nothing else touches while processing
// runs; set-up, activation and termination serialise on `mu`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/bus/bus.h"
#include "core/entry.h"
#include "framework/error/error.h"
#include "framework/param/param.h"
#include "core/plugin.h"
#include "framework/process/context.h"
#include "core/programs.h"
#include "vst3/vst3.h"

namespace norvel {

inline constexpr ErrorValue ErrNilProcessSetup{"setup processing: nil process setup"};
inline constexpr ErrorValue ErrNilProcessData{"process: nil process data"};
inline constexpr ErrorValue ErrNotSetUp{"process: processing not set up"};
inline constexpr ErrorValue ErrUnsupportedSampleSize{"process: host requested an unsupported sample size"};
inline constexpr ErrorValue ErrNoProcessor{"component has no processor"};
inline constexpr ErrorValue ErrNoRegistry{"processor has no parameter registry"};

inline constexpr std::int32_t kDefaultMaxBlockSize = 8192;
inline constexpr double kInitializeSampleRate = 48000;
inline constexpr std::int32_t kMinOutputEventCapacity = 128;
// Host events kept per block; more are dropped rather than growing lists on the audio thread.
inline constexpr std::size_t kBlockEventCapacity = 1024;

// The host's process set-up, copied out of its record.
struct ProcessSetupRecord {
  std::int32_t ProcessMode = 0;
  std::int32_t SymbolicSampleSize = 0;
  std::int32_t MaxSamplesPerBlock = 0;
  double SampleRate = 0;
};

struct BusInfoRecord {
  std::int32_t MediaType = 0;
  std::int32_t Direction = 0;
  std::int32_t ChannelCount = 0;
  std::string Name;
  std::int32_t BusType = 0;
  std::uint32_t Flags = 0;
};

struct ParameterInfo {
  std::uint32_t ID = 0;
  std::string Title;
  std::string ShortTitle;
  std::string Units;
  std::int32_t StepCount = 0;
  double DefaultValue = 0;
  std::int32_t UnitID = 0;
  std::uint32_t Flags = 0;
};

// The VST3 speaker set of a bus with `channels` channels.
std::uint64_t speakerArrangement(std::int32_t channels);

// The core side of one instance: one operation per host method.
class Component {
 public:
  virtual ~Component() = default;
  virtual Error Initialize() = 0;
  virtual Error Terminate() = 0;
  virtual Error SetIOMode(std::int32_t mode) = 0;
  virtual std::int32_t GetBusCount(std::int32_t mediaType, std::int32_t direction) = 0;
  virtual Result<BusInfoRecord> GetBusInfo(std::int32_t mediaType, std::int32_t direction, std::int32_t index) = 0;
  virtual Error ActivateBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool state) = 0;
  virtual Error SetActive(bool state) = 0;
  virtual Error SetState(std::span<const std::uint8_t> bytes) = 0;
  virtual Result<std::vector<std::uint8_t>> GetState() = 0;
  virtual Error SetBusArrangements(std::span<const std::uint64_t> inputs, std::span<const std::uint64_t> outputs) = 0;
  virtual Result<std::uint64_t> GetBusArrangement(std::int32_t direction, std::int32_t index) = 0;
  virtual Error CanProcessSampleSize(std::int32_t size) = 0;
  virtual std::uint32_t GetLatencySamples() = 0;
  virtual Error SetupProcessing(const ProcessSetupRecord* setup) = 0;
  virtual Error SetProcessing(bool state) = 0;
  virtual Error Process(vst3::ProcessData* data) = 0;
  virtual std::uint32_t GetTailSamples() = 0;
  virtual std::int32_t GetParameterCount() = 0;
  virtual Result<ParameterInfo> GetParameterInfo(std::int32_t index) = 0;
  virtual Result<std::string> GetParamStringByValue(std::uint32_t id, double normalized) = 0;
  virtual Result<double> GetParamValueByString(std::uint32_t id, std::string_view text) = 0;
  virtual double NormalizedParamToPlain(std::uint32_t id, double normalized) = 0;
  virtual double PlainParamToNormalized(std::uint32_t id, double plain) = 0;
  virtual double GetParamNormalized(std::uint32_t id) = 0;
  virtual Error SetParamNormalized(std::uint32_t id, double normalized) = 0;
};

class componentWrapper;

// The capabilities a processor offers, detected once at creation.
struct processorCapabilities {
  TerminatingProcessor* terminating = nullptr;
  StatefulProcessor* stateful = nullptr;
  ProcessingStateProcessor* processingState = nullptr;
  AutomationParameterProcessor* automation = nullptr;
  ControllerParameterProcessor* controller = nullptr;
  BypassProvider* bypass = nullptr;
  MIDIControllerMapper* midiMapper = nullptr;
  OutputEventCapacityProvider* outputEventCapacity = nullptr;
  FactoryProgramProvider* factoryPrograms = nullptr;
  EditorStateProvider* editorState = nullptr;
  HostCallObserver* hostCallObserver = nullptr;

  static processorCapabilities of(Processor* p);
};

class componentImpl final : public Component {
 public:
  explicit componentImpl(std::unique_ptr<Processor> processor);
  ~componentImpl() override;

  Error Initialize() override;
  Error Terminate() override;
  Error SetIOMode(std::int32_t mode) override;
  std::int32_t GetBusCount(std::int32_t mediaType, std::int32_t direction) override;
  Result<BusInfoRecord> GetBusInfo(std::int32_t mediaType, std::int32_t direction, std::int32_t index) override;
  Error ActivateBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool state) override;
  Error SetActive(bool state) override;
  Error SetState(std::span<const std::uint8_t> bytes) override;
  Result<std::vector<std::uint8_t>> GetState() override;
  Error SetBusArrangements(std::span<const std::uint64_t> inputs, std::span<const std::uint64_t> outputs) override;
  Result<std::uint64_t> GetBusArrangement(std::int32_t direction, std::int32_t index) override;
  Error CanProcessSampleSize(std::int32_t size) override;
  std::uint32_t GetLatencySamples() override;
  Error SetupProcessing(const ProcessSetupRecord* setup) override;
  Error SetProcessing(bool state) override;
  Error Process(vst3::ProcessData* data) override;
  std::uint32_t GetTailSamples() override;
  std::int32_t GetParameterCount() override;
  Result<ParameterInfo> GetParameterInfo(std::int32_t index) override;
  Result<std::string> GetParamStringByValue(std::uint32_t id, double normalized) override;
  Result<double> GetParamValueByString(std::uint32_t id, std::string_view text) override;
  double NormalizedParamToPlain(std::uint32_t id, double normalized) override;
  double PlainParamToNormalized(std::uint32_t id, double plain) override;
  double GetParamNormalized(std::uint32_t id) override;
  // From the host: the same value again (at single precision) changes nothing.
  Error SetParamNormalized(std::uint32_t id, double normalized) override;
  // From the instance's own editor, which decides itself what is an edit: applied even when the
  // value is the same, so that a forced edit still reaches the processor.
  Error EditParamNormalized(std::uint32_t id, double normalized);

  // Builds the factory-program state when the processor offers programs, then registers the
  // processor's bypass, last of all.
  Error initPrograms();

  Processor* processor() const { return processor_.get(); }
  const processorCapabilities& caps() const { return caps_; }
  factoryPrograms* programs() const { return programs_.get(); }
  param::Registry* registry() const { return registry_; }
  process::Context* processContext() const { return processCtx_.load(std::memory_order_acquire); }
  bool isProcessing() const { return processing_.load(std::memory_order_acquire); }
  bus::Configuration* busConfig() const { return busConfig_.load(std::memory_order_acquire); }
  // The stored configuration, or the processor's own before Initialize has stored it.
  bus::Configuration* buses() const;

  componentWrapper* wrapper = nullptr;

  // Tells a tracing processor about a host call.
  void trace(std::string_view method, std::int64_t a = 0, std::int64_t b = 0, std::int64_t c = 0, double f = 0) const;

 private:
  // A lock-free lookup for the audio thread: the registry's own lookups take its lock.
  param::Parameter* findParameter(std::uint32_t id) const;
  // A value set on the controller face; `always` applies it even when it is the same.
  Error setParamNormalized(std::uint32_t id, double normalized, bool always);
  void indexParameters();
  void publishContext(std::unique_ptr<process::Context> ctx);

  // The per-block steps of Process.
  void prepareProcessContext(process::Context& ctx);
  void updateTransport(process::Context& ctx, const vst3::ProcessContext* host);
  void mapAudioBuffers(process::Context& ctx, const vst3::ProcessData& data, std::int32_t numSamples);
  void collectInputEvents(vst3::IEventList* events);
  void collectParameterChanges(process::Context& ctx, vst3::IParameterChanges* changes);
  void processSampleAccurate(process::Context& ctx, vst3::IEventList* outputEvents, std::int32_t numSamples);
  void applyParameterChanges(process::Context& ctx, std::span<const process::ParameterChange> group);
  void processChunk(process::Context& ctx, vst3::IEventList* outputEvents, std::int32_t start, std::int32_t end,
                    std::int32_t numSamples);
  void publishInputEvents(process::Context& ctx, std::int32_t start, std::int32_t end);
  void sendOutputNotes(process::Context& ctx, vst3::IEventList* outputEvents, std::int32_t start);

  std::unique_ptr<Processor> processor_;
  processorCapabilities caps_;
  param::Registry* registry_ = nullptr;
  std::unique_ptr<factoryPrograms> programs_;

  std::atomic<process::Context*> processCtx_{nullptr};
  std::unique_ptr<process::Context> ctxOwner_;
  std::atomic<bus::Configuration*> busConfig_{nullptr};
  std::atomic<std::uint64_t> sampleRateBits_{0};
  std::atomic<bool> processing_{false};
  std::int32_t maxBlockSize_ = kDefaultMaxBlockSize;
  bool active_ = false;
  bool terminated_ = false;
  std::mutex mu_;

  // Parameters by ID, sorted, rebuilt in set-up calls.
  std::vector<std::pair<std::uint32_t, param::Parameter*>> paramIndex_;

  // Per-block working lists, sized in SetupProcessing and reused without allocation.
  std::vector<process::Channel> chunkInput_;
  std::vector<process::Channel> chunkOutput_;
  std::vector<process::BusBuffer> chunkInputBuses_;
  std::vector<process::BusBuffer> chunkOutputBuses_;
  std::vector<process::Event> blockEvents_;
  std::vector<process::Event> outputEvents_;
  const bus::Info* noteOutputBus_ = nullptr;

  // Cells the host accessors write into.
  std::int32_t cSampleOffset_ = 0;
  double cValue_ = 0;
  vst3::Event cEvent_{};
};

// The handle table's entry for one instance.
class componentWrapper {
 public:
  explicit componentWrapper(std::unique_ptr<componentImpl> impl) : component(std::move(impl)) {}
  ~componentWrapper();
  componentWrapper(const componentWrapper&) = delete;
  componentWrapper& operator=(const componentWrapper&) = delete;

  // Retains the new handler and releases the previous one.
  void setComponentHandler(vst3::IComponentHandler* handler);
  // Drops the retained handler (final release).
  void releaseComponentHandler();
  vst3::IComponentHandler* currentHandler();  // not retained; for tests and tracing

  void notifyParamBeginEdit(std::uint32_t id);
  void notifyParamPerformEdit(std::uint32_t id, double normalized);
  void notifyParamEndEdit(std::uint32_t id);
  void notifyLatencyChanged();
  // Main thread, after a host call that may have changed what the latency depends on (a value,
  // a state, a program, the set-up, or a change the audio thread applied meanwhile): when the
  // figure is no longer the one the host last read, tells it, once.
  void announceLatencyChange();
  // Asks the host to mark the project dirty; fails with ErrorOfCode(-1) when it cannot.
  Error markEditorDirty();

  // One method per instance entry point (entry_table.inc), taking the entry's C arguments after
  // the handle: each turns them into a call on the instance and its result into the C answer.
#define INSTANCE(Result, Entry, Method, Params, Args, NotFound, AfterFault) \
  Result Method NORVEL_ENTRY_AFTER_HANDLE Params;
#include "core/entry_table.inc"

  std::unique_ptr<componentImpl> component;
  vst3::IComponent* handle = nullptr;  // the C object
  CoreHandle id = 0;

 private:
  // The handler with one reference of the caller's, or null.
  vst3::IComponentHandler* acquireHandler();

  std::shared_mutex handlerMu_;
  vst3::IComponentHandler* componentHandler_ = nullptr;
  // The latency the host last read, or -1 before it first asked: a host that never asked has
  // nothing to be told.
  std::atomic<std::int64_t> toldLatency_{-1};
};

// The live instance for a handle, or null. Lock-free.
componentWrapper* getComponent(CoreHandle handle);
// Gives the wrapper the next handle and publishes it.
CoreHandle registerComponent(componentWrapper* wrapper);
// Removes the handle from the table and returns its wrapper, or null when it named none.
componentWrapper* unregisterComponent(CoreHandle handle);

}  // namespace norvel

namespace norvel {

// Wraps a new processor as an instance with a handle and its C object (one reference), or
// null when the instance cannot be made; nothing stays registered then.
vst3::IComponent* newInstance(std::unique_ptr<Processor> processor);

}  // namespace norvel
