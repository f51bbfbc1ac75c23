// The CLAP face of one format-free instance: the host's plug-in object, its activation states and
// every call of it and of its extensions turned into calls on the instance; the instance's calls
// back (InstanceHost) turned into the host's. The C slots that reach these methods, each inside
// the fault guard, are in slots.cpp.
//
// States and threads, as hosts must keep them: created -> init -> inactive -> activate (main) ->
// active -> start_processing (audio) -> processing, and back by stop_processing (audio),
// deactivate and destroy (main). A call the states do not allow is refused: false, an error
// status, or nothing done. Parameter queries and state can come while processing; their effects
// reach the audio thread through the instance's atomics, and the editor's edits through a fixed
// ring (edit_queue.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "clap/clap.h"
#include "formats/clap/edit_queue.h"
#include "formats/clap/gui.h"
#include "framework/process/context.h"
#include "instance/instance.h"

namespace norvel {

// How long past the latency the input must have been silent before the plug-in lets the host put
// it to sleep: the voices' own delays (at most 200 ms), the engines' fades and the filters' decay.
inline constexpr double kSleepMarginSeconds = 2;
// Host events one flush applies at once; more are applied in turns.
inline constexpr std::size_t kFlushBatch = 256;

class clapPlugin final : public InstanceHost {
 public:
  enum class Phase : std::uint8_t { Created, Inactive, Active, Processing };

  clapPlugin(const clap::plugin_descriptor_t* descriptor, const clap::host_t* host,
             std::unique_ptr<Processor> processor);
  ~clapPlugin() override;
  clapPlugin(const clapPlugin&) = delete;
  clapPlugin& operator=(const clapPlugin&) = delete;

  // Registers the program and bypass parameters and indexes every parameter; the factory calls it
  // once, before the host sees the object.
  Error prepare();

  // The host's object: plugin_data points back here.
  const clap::plugin_t* object() const { return &object_; }
  Phase phase() const { return phase_.load(std::memory_order_acquire); }

  // The plug-in object's calls.
  bool init();
  // Before the object goes: deactivated if the host did not, terminated.
  void shutDown();
  bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
  void deactivate();
  bool startProcessing();
  void stopProcessing();
  void reset();
  clap::process_status process(const clap::process_t& p);
  void onMainThread();

  // Audio ports.
  std::uint32_t portCount(bool input) const;
  bool portInfo(std::uint32_t index, bool input, clap::audio_port_info_t& info) const;

  // Parameters, in plain values.
  std::uint32_t paramCount() const;
  bool paramInfo(std::uint32_t index, clap::param_info_t& info) const;
  bool paramValue(clap::clap_id id, double& value) const;
  bool valueToText(clap::clap_id id, double value, char* buffer, std::uint32_t capacity) const;
  bool textToValue(clap::clap_id id, const char* text, double& value) const;
  void flush(const clap::input_events_t* in, const clap::output_events_t* out);

  // State, latency, tail, render.
  bool saveState(const clap::ostream_t& stream) const;
  bool loadState(const clap::istream_t& stream);
  std::uint32_t latency();
  std::uint32_t tail() const { return instance_.TailSamples(); }
  bool setRenderMode(clap::plugin_render_mode mode) const;

  // Preset load (presets.cpp): a factory program by its load key, as the program parameter
  // selects it; anything else refused with the host told why.
  bool loadPreset(std::uint32_t kind, const char* location, const char* key);

  // InstanceHost: the editor's edits become output events of the next process or flush; latency
  // and dirty go to the host's extensions.
  void BeginEdit(std::uint32_t id) override;
  void PerformEdit(std::uint32_t id, double normalized) override;
  void EndEdit(std::uint32_t id) override;
  void LatencyChanged() override;
  void ValuesChanged() override;
  Error MarkDirty() override;

  Instance& instance() { return instance_; }
  // The editor (gui.h).
  clapGui& gui() { return gui_; }
  // Edits the ring could not take.
  std::uint64_t droppedEdits() const { return edits_.dropped(); }

 private:
  // A parameter by ID for the audio thread, without the registry's lock.
  param::Parameter* findParameter(std::uint32_t id) const;
  // The host's parameter value events of `in` as normalized changes, each passed to `add`.
  template <class Add>
  bool readParameterEvents(const clap::input_events_t* in, Add&& add) const;
  // The ring's edits as output events at time 0, while the host takes them.
  void sendEdits(const clap::output_events_t* out);
  void queueEdit(const clapEdit& edit);
  void fillTransport(process::Context& ctx, const clap::process_t& p) const;
  // Main thread: what the host must be told after a call that may have moved the latency.
  void afterMainThreadCall();
  // Audio thread: asks for on_main_thread once, where the latency is looked at again.
  void requestMainThreadCheck();
  void log(clap::log_severity severity, const std::string& message) const;
  bool onMainThreadAsDebugged() const;
  // Main thread: once the audio thread has applied a preset loaded while processing, the project
  // is marked changed as markDirtyIfBankChanged has it.
  void finishPendingPreset();
  // Main thread: the project marked changed when the processor's own data differs from
  // `before` (the bank took the edits of the program left). The values are rescanned as after
  // any applied program.
  void markDirtyIfBankChanged(std::span<const std::uint8_t> before);

  clap::plugin_t object_{};
  const clap::host_t* host_;
  Instance instance_;
  // Declared after the instance, so the editor goes first.
  clapGui gui_{instance_, host_};
  std::atomic<Phase> phase_{Phase::Created};

  // The host's extensions, fetched in init; any may be null.
  const clap::host_latency_t* hostLatency_ = nullptr;
  const clap::host_tail_t* hostTail_ = nullptr;
  // The tail as the host last heard of it: told again from the audio thread when a change moved it.
  std::uint32_t toldTail_ = 0;
  const clap::host_params_t* hostParams_ = nullptr;
  const clap::host_state_t* hostState_ = nullptr;
  const clap::host_log_t* hostLog_ = nullptr;
  const clap::host_thread_check_t* hostThreadCheck_ = nullptr;
  const clap::host_preset_load_t* hostPresetLoad_ = nullptr;

  // A preset loaded while processing, which the audio thread has yet to apply or the main thread
  // to finish.
  std::atomic<bool> presetPending_{false};
  std::vector<std::uint8_t> presetStateBefore_;  // the processor's own data before it (main thread)

  // Parameters by ID, sorted; built at creation, never changed.
  std::vector<std::pair<std::uint32_t, param::Parameter*>> params_;

  // Latency: inside activate the host may hear of a change at once; elsewhere it is asked for a
  // restart and hears of it in the next activate.
  bool activating_ = false;
  bool latencyToTell_ = false;
  std::atomic<bool> checkRequested_{false};

  std::uint32_t maxFrames_ = 0;
  double sampleRate_ = 0;
  // Sleep: consecutive frames of silent input without events, and how many make the output
  // certainly silent.
  std::uint64_t silentFrames_ = 0;
  std::uint64_t drainFrames_ = 0;

  spscRing<clapEdit, 1024> edits_;
  std::array<process::ParameterChange, kFlushBatch> flushChanges_{};
};

// The object of `plugin`, or null for one that is not ours.
clapPlugin* pluginOf(const clap::plugin_t* plugin);
// The slots of every instance's object (slots.cpp).
void fillPluginSlots(clap::plugin_t& object);

}  // namespace norvel
