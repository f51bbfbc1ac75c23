// The per-block processing context handed to a processor: channels, sample
// rate, transport, parameter changes and event queues. Everything is sized
// when the context is created; the audio thread never makes it allocate.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/bus/bus.h"
#include "framework/param/param.h"
#include "framework/process/events.h"

namespace norvel::process {

struct ParameterChange {
  std::uint32_t ParamID = 0;
  double Value = 0;  // normalized
  std::int32_t SampleOffset = 0;
};

struct TransportInfo {
  bool IsPlaying = false;
  bool IsRecording = false;
  bool IsCycling = false;
  double Tempo = 0;
  std::int32_t TimeSigNumerator = 0;
  std::int32_t TimeSigDenominator = 0;
  double ProjectTimeMusic = 0;
  double BarPositionMusic = 0;
  double CycleStartMusic = 0;
  double CycleEndMusic = 0;
  std::int64_t ProjectTimeSamples = 0;
  std::int64_t ContinuousTimeSamples = 0;
  std::int32_t SamplesToNextClock = 0;
  bool HasTempo = false;
  bool HasTimeSignature = false;
  bool HasMusicalTime = false;
  bool HasBarPosition = false;
  bool HasCycle = false;
  bool HasContinuousTime = false;
};

using Channel = std::span<float>;

struct BusBuffer {
  std::vector<Channel> Channels;
  const bus::Info* Info = nullptr;
};

class Context;

// A context seen bus by bus.
struct MultiBusContext {
  Context* Ctx = nullptr;
  std::vector<BusBuffer> InputBuses;
  std::vector<BusBuffer> OutputBuses;
  const bus::Configuration* BusConfig = nullptr;
};

class Context {
 public:
  static constexpr std::size_t kSampleScratchCapacity = 32;
  static constexpr std::size_t kEventScratchCapacity = 64;
  static constexpr std::size_t kEventQueueCapacity = 128;
  static constexpr std::int32_t kMinParameterChanges = 128;
  static constexpr std::int32_t kMaxParameterChanges = 16384;

  // Work and temp buffers of max(maxBlockSize, 0) samples; room for
  // clamp(maxBlockSize, 128, 16384) parameter changes.
  Context(std::int32_t maxBlockSize, param::Registry* registry);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The main buses' channels (views into the host's buffers).
  std::vector<Channel> Input;
  std::vector<Channel> Output;
  double SampleRate = 0;
  // Present once AttachBuses was called.
  std::unique_ptr<MultiBusContext> Buses;
  TransportInfo Transport;
  EventBuffer Events;
  // Scratch lists with reserved capacity for per-sample and event work.
  std::vector<float> SampleIn;
  std::vector<float> SampleOut;
  std::vector<Event> EventScratch;
  std::vector<Event> DispatchScratch;

  // Builds one bus record per audio bus of each direction, in bus order,
  // and reserves the channel lists for the configuration's channel totals.
  void AttachBuses(const bus::Configuration* config);

  // The explicit count when set; otherwise the length of the first input
  // channel when it is not empty, else of the first output channel, else 0.
  std::int32_t NumSamples() const;
  void SetNumSamples(std::int32_t n);

  std::span<float> WorkBuffer() { return work_; }
  std::span<float> TempBuffer() { return temp_; }
  std::int32_t MaxBlockSize() const { return maxBlockSize_; }
  param::Registry* Registry() const { return registry_; }

  // Stores a change; a full table coalesces it into the newest pending
  // change of the same ID, or drops it.
  void AddParameterChange(std::uint32_t id, double value, std::int32_t offset);
  // Stable sort by sample offset.
  void SortParameterChanges();
  // Applies the change to the registry parameter (param::Parameter::ApplyChange); unknown IDs
  // are ignored.
  void ApplyParameterChange(const ParameterChange& change) const;
  void ResetParameterChanges();
  std::span<const ParameterChange> ParameterChanges() const { return {changes_.data(), changeCount_}; }
  std::size_t ParameterChangeCount() const { return changeCount_; }
  std::size_t ParameterChangeCapacity() const { return changes_.size(); }
  std::uint64_t CoalescedParameterChanges() const { return coalesced_; }
  std::uint64_t DroppedParameterChanges() const { return dropped_; }

 private:
  std::int32_t maxBlockSize_;
  param::Registry* registry_;
  std::int32_t numSamples_ = 0;
  bool numSamplesSet_ = false;
  std::vector<float> work_;
  std::vector<float> temp_;
  std::vector<ParameterChange> changes_;
  std::vector<ParameterChange> sortScratch_;
  std::size_t changeCount_ = 0;
  std::uint64_t coalesced_ = 0;
  std::uint64_t dropped_ = 0;
};

inline std::unique_ptr<Context> NewContext(std::int32_t maxBlockSize, param::Registry* registry) {
  return std::make_unique<Context>(maxBlockSize, registry);
}

}  // namespace norvel::process
