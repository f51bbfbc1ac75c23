// Component instances, the VST3 face of one format-free instance (componentImpl), its entry in
// the process-wide handle table (componentWrapper), and the table itself.
//
// Threads: the host's main thread makes set-up, controller, state and program calls; the audio
// thread makes process calls, which read the host's records and hand the block to the instance
// (instance/instance.h says what each side may touch).
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/bus/bus.h"
#include "formats/vst3/entry.h"
#include "framework/error/error.h"
#include "framework/param/param.h"
#include "instance/instance.h"
#include "instance/plugin.h"
#include "framework/process/context.h"
#include "instance/programs.h"
#include "vst3/vst3.h"

namespace norvel {

inline constexpr ErrorValue ErrNilProcessSetup{"setup processing: nil process setup"};
inline constexpr ErrorValue ErrNilProcessData{"process: nil process data"};
inline constexpr ErrorValue ErrNotSetUp{"process: processing not set up"};
inline constexpr ErrorValue ErrUnsupportedSampleSize{"process: host requested an unsupported sample size"};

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

// The VST3 speaker set of a bus with `channels` channels.
std::uint64_t speakerArrangement(std::int32_t channels);

// The VST3 side of one instance: one operation per host method.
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

// The VST3 face of one instance: each host method turned into a call on the format-free
// instance, with the host's records read through the accessors.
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
  // The host reads it: what the instance then tells of a change is measured from this.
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

  Instance& instance() { return instance_; }
  Processor* processor() const { return instance_.processor(); }
  const processorCapabilities& caps() const { return instance_.caps(); }
  factoryPrograms* programs() const { return instance_.programs(); }
  param::Registry* registry() const { return instance_.registry(); }
  process::Context* processContext() const { return instance_.processContext(); }
  bool isProcessing() const { return instance_.IsProcessing(); }
  bus::Configuration* busConfig() const { return instance_.busConfig(); }
  bus::Configuration* buses() const { return instance_.buses(); }

  componentWrapper* wrapper = nullptr;

  // Tells a tracing processor about a host call.
  void trace(std::string_view method, std::int64_t a = 0, std::int64_t b = 0, std::int64_t c = 0, double f = 0) const {
    instance_.trace(method, a, b, c, f);
  }

 private:
  // The per-block steps of Process that read the host's records.
  void updateTransport(process::Context& ctx, const vst3::ProcessContext* host);
  void mapAudioBuffers(process::Context& ctx, const vst3::ProcessData& data, std::int32_t numSamples);
  void collectInputEvents(vst3::IEventList* events);
  void collectParameterChanges(process::Context& ctx, vst3::IParameterChanges* changes);

  Instance instance_;

  // Cells the host accessors write into.
  std::int32_t cSampleOffset_ = 0;
  double cValue_ = 0;
  vst3::Event cEvent_{};
};

// The handle table's entry for one instance, and the instance's way back to its host.
class componentWrapper final : public InstanceHost {
 public:
  explicit componentWrapper(std::unique_ptr<componentImpl> impl) : component(std::move(impl)) {}
  ~componentWrapper() override;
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
  void notifyValuesChanged();
  // Main thread, after a host call: the instance tells the host of a latency it no longer has,
  // and of values a program changed.
  void announceChanges() { component->instance().AnnounceChanges(); }

  // InstanceHost: the component handler's calls.
  void BeginEdit(std::uint32_t id) override { notifyParamBeginEdit(id); }
  void PerformEdit(std::uint32_t id, double normalized) override { notifyParamPerformEdit(id, normalized); }
  void EndEdit(std::uint32_t id) override { notifyParamEndEdit(id); }
  void LatencyChanged() override { notifyLatencyChanged(); }
  void ValuesChanged() override { notifyValuesChanged(); }
  // Asks the host to mark the project dirty; fails with ErrorOfCode(-1) when it cannot.
  Error MarkDirty() override;

  // One method per instance entry point (entry_table.inc), taking the entry's C arguments after
  // the handle: each turns them into a call on the instance and its result into the C answer.
#define INSTANCE(Result, Entry, Method, Params, Args, NotFound, AfterFault) \
  Result Method NORVEL_ENTRY_AFTER_HANDLE Params;
#include "formats/vst3/entry_table.inc"

  std::unique_ptr<componentImpl> component;
  vst3::IComponent* handle = nullptr;  // the C object
  CoreHandle id = 0;

 private:
  // The handler with one reference of the caller's, or null.
  vst3::IComponentHandler* acquireHandler();

  std::shared_mutex handlerMu_;
  vst3::IComponentHandler* componentHandler_ = nullptr;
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
