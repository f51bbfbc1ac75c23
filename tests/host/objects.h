// The host's side of the ABI for end-to-end tests: objects a host hands to a plug-in (streams,
// component handler, parameter changes, event lists, process data) and a helper that owns one
// plug-in instance's interfaces. Everything here is plain test code, not real-time safe unless
// said so: the pieces used inside process calls do not allocate once they are filled.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "vst3/vst3.h"

namespace testhost {

// An IBStream over a byte vector, with switchable failures.
class MemoryStream {
 public:
  MemoryStream();
  explicit MemoryStream(std::vector<std::uint8_t> bytes);
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  vst3::IBStream* get() { return &iface_.base; }
  int refs() const { return refs_.load(); }
  void rewind() { pos = 0; }

  std::vector<std::uint8_t> bytes;
  std::int64_t pos = 0;
  bool failSeek = false;                       // seek and tell answer kResultFalse
  std::int32_t writeLimit = -1;                // >= 0: each write stores at most this many bytes
  vst3::tresult readResult = vst3::kResultOk;  // anything else: reads fail with it
  int reads = 0, writes = 0, seeks = 0;

 private:
  struct Face {
    vst3::IBStream base;
    MemoryStream* self;
  } iface_;
  std::atomic<int> refs_{1};
  friend struct MemoryStreamAccess;
};

// A component handler that records every call; optionally without IComponentHandler2.
class RecordingHandler {
 public:
  struct Call {
    std::string method;  // "beginEdit", "performEdit", "endEdit", "restartComponent", "setDirty"
    vst3::ParamID id = 0;
    double value = 0;
    std::int32_t flags = 0;
    std::thread::id thread = std::this_thread::get_id();  // the thread the call came on
  };

  explicit RecordingHandler(bool withHandler2 = true);
  RecordingHandler(const RecordingHandler&) = delete;
  RecordingHandler& operator=(const RecordingHandler&) = delete;

  vst3::IComponentHandler* get() { return &face_.base; }
  // References held, the test's own included (1 when the plug-in holds none).
  int refs() const { return refs_.load(); }
  std::vector<Call> calls() const;
  void clear();

  vst3::tresult dirtyResult = vst3::kResultOk;

 private:
  struct Face {
    vst3::IComponentHandler base;
    RecordingHandler* self;
  } face_;
  struct Face2 {
    vst3::IComponentHandler2 base;
    RecordingHandler* self;
  } face2_;
  bool withHandler2_;
  std::atomic<int> refs_{1};
  mutable std::mutex mu_;
  std::vector<Call> calls_;
  void record(Call c);
  friend struct HandlerAccess;
};

// One parameter's points in a block.
class ParamValueQueue {
 public:
  explicit ParamValueQueue(vst3::ParamID id);
  vst3::IParamValueQueue* get() { return &face_.base; }
  ParamValueQueue& point(std::int32_t offset, double value);

  vst3::ParamID id;
  std::vector<std::pair<std::int32_t, double>> points;
  bool failPoints = false;  // getPoint answers kResultFalse

 private:
  struct Face {
    vst3::IParamValueQueue base;
    ParamValueQueue* self;
  } face_;
  friend struct QueueAccess;
};

// A block's parameter changes: queues in order; a null entry stands for a host slot that
// answers no queue.
class ParameterChanges {
 public:
  ParameterChanges();
  vst3::IParameterChanges* get() { return &face_.base; }
  ParamValueQueue& queue(vst3::ParamID id);
  void addNullQueue() { queues.push_back(nullptr); }
  void clear() { queues.clear(); }

  std::vector<std::unique_ptr<ParamValueQueue>> queues;

 private:
  struct Face {
    vst3::IParameterChanges base;
    ParameterChanges* self;
  } face_;
  friend struct ChangesAccess;
};

// An event list; addEvent appends (without allocating while below the reserved capacity).
class EventList {
 public:
  explicit EventList(bool nullGetEvent = false);
  vst3::IEventList* get() { return &face_.base; }
  EventList& noteOn(std::int32_t offset, std::int16_t channel, std::int16_t pitch, float velocity);
  EventList& noteOff(std::int32_t offset, std::int16_t channel, std::int16_t pitch, float velocity);
  EventList& add(const vst3::Event& e);

  std::vector<vst3::Event> events;

 private:
  struct Face {
    vst3::IEventList base;
    EventList* self;
  } face_;
  friend struct EventsAccess;
};

// The buffers and records of one process call: one input and one output audio bus.
class ProcessBlock {
 public:
  ProcessBlock(std::int32_t maxSamples, std::int32_t inChannels = 2, std::int32_t outChannels = 2);
  ProcessBlock(const ProcessBlock&) = delete;
  ProcessBlock& operator=(const ProcessBlock&) = delete;

  vst3::ProcessData* get() { return &data; }
  void setSamples(std::int32_t n) { data.numSamples = n; }
  // Fills the input with `value` and the output with `fill`.
  void fill(float input, float output);
  // A playing transport at `projectTime` samples and `ppq` quarter notes, tempo `bpm`.
  void transport(std::int64_t projectTime, double ppq, double bpm, double sampleRate);

  std::vector<std::vector<float>> in, out;
  std::vector<float*> inPtrs, outPtrs;
  vst3::AudioBusBuffers inBus{}, outBus{};
  vst3::ProcessContext context{};
  vst3::ProcessData data{};
};

// One plug-in instance created through a factory, with its three main faces.
class Instance {
 public:
  // createInstance(cid, IComponent); fails the test when the component cannot be made.
  Instance(vst3::IPluginFactory* factory, const std::vector<vst3::int8>& cid);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  explicit operator bool() const { return component != nullptr; }
  // initialize, setupProcessing (32-bit, realtime), setActive(true), setProcessing(true).
  void start(double sampleRate, std::int32_t maxBlock);
  void stop();  // setProcessing(false), setActive(false)
  std::vector<std::uint8_t> componentState();
  vst3::tresult setComponentState(const std::vector<std::uint8_t>& bytes);
  // The controller's own state (IEditController getState / setState).
  std::vector<std::uint8_t> controllerState();
  vst3::tresult setControllerState(const std::vector<std::uint8_t>& bytes);

  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* processor = nullptr;
  vst3::IEditController* controller = nullptr;
};

// The reference count of any face, read by an addRef/release pair.
std::uint32_t RefCount(vst3::FUnknown* face);
template <class I>
std::uint32_t RefCount(I* face) {
  return RefCount(reinterpret_cast<vst3::FUnknown*>(face));
}

std::u16string ToU16(const std::string& ascii);
std::string FromU16(const vst3::TChar* s);

}  // namespace testhost
