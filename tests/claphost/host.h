// A small CLAP host of our own for end-to-end tests: it loads the built Brevik.clap exactly as a
// host does (dlopen, the clap_entry record, init, the plug-in factory) and talks to it only
// through the C ABI (include/clap). Its host object offers latency, thread check, parameters, log
// and state, and records every call the plug-in makes to it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "clap/clap.h"
#include "offlinehost/clap_module.h"

namespace claphost {

// The module built by this build tree, or $BREVIK_CLAP when set.
std::string ModulePath();

// A loaded module, entered with init; deinit and dlclose when it goes (the offline host's loading,
// as hosts do it).
using Module = offlinehost::ClapModuleFile;

// ModulePath's module, loaded once for the whole test program; a failure fails the test that asks.
Module& SharedModule();

// What the plug-in asked of the host.
struct Calls {
  int latencyChanged = 0;         // inside activate
  int latencyChangedOutside = 0;  // anywhere else: a fault of the plug-in
  int restarts = 0;
  int processRequests = 0;
  int callbacks = 0;
  int flushRequests = 0;
  int rescans = 0;
  int dirty = 0;
  int offThreadCalls = 0;  // main-thread host calls made from another thread
  std::vector<std::string> logs;
};

class Host {
 public:
  // `offer`: whether get_extension answers the extensions a host may offer.
  explicit Host(bool offer = true);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const clap::host_t* get() const { return &host_; }
  Calls calls;
  bool offer;
  bool activating = false;  // set by Plugin::activate around the call
  std::thread::id mainThread = std::this_thread::get_id();

 private:
  clap::host_t host_{};
};

// A parameter value event for a block.
struct Event {
  std::uint32_t time;
  clap::clap_id id;
  double plain;
};

// The host's input event list over a block's events.
class InputEvents {
 public:
  explicit InputEvents(std::span<const Event> events);
  const clap::input_events_t* get() const { return &list_; }

 private:
  std::vector<clap::event_param_value_t> events_;
  clap::input_events_t list_{};
};

// An output event list that keeps copies of what the plug-in pushes.
class OutputEvents {
 public:
  OutputEvents();
  const clap::output_events_t* get() const { return &list_; }
  // Each pushed event's bytes.
  std::vector<std::vector<std::uint8_t>> events;
  std::size_t capacity = SIZE_MAX;  // pushes beyond it are refused

 private:
  clap::output_events_t list_{};
};

struct Stereo {
  std::vector<float> l, r;
};

// One plug-in instance: created from the shared module's factory and initialized; destroyed
// (deactivated first, as a host does) when it goes.
class Plugin {
 public:
  Plugin(Host& host, const std::string& id, bool initialize = true);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  explicit operator bool() const { return plugin != nullptr; }

  bool activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames);
  void deactivate();
  bool startProcessing();
  void stopProcessing();
  // activate and start_processing.
  void start(double rate, std::uint32_t maxFrames);

  std::vector<clap::param_info_t> params() const;
  // The ID of the parameter named `name`; fails the test when there is none.
  clap::clap_id id(const std::string& name) const;
  double value(clap::clap_id id) const;
  std::string text(clap::clap_id id, double plain) const;
  bool parse(clap::clap_id id, const std::string& text, double* plain) const;
  std::uint32_t latency() const;

  // One block over the caller's channels; the events' times are frames of the block.
  clap::process_status process(float* const* in, float* const* out, std::uint32_t frames,
                               std::span<const Event> events = {}, OutputEvents* output = nullptr);
  // A whole signal in blocks of `block`, the events' times counted from its start.
  Stereo run(const Stereo& in, std::uint32_t block, std::span<const Event> events = {});

  // The state through streams that move at most `chunk` bytes a call.
  std::vector<std::uint8_t> save(std::size_t chunk = SIZE_MAX) const;
  bool load(std::span<const std::uint8_t> bytes, std::size_t chunk = SIZE_MAX);

  Host& host;
  const clap::plugin_t* plugin = nullptr;
  const clap::plugin_params_t* paramsExt = nullptr;
  const clap::plugin_state_t* stateExt = nullptr;
  const clap::plugin_latency_t* latencyExt = nullptr;
  const clap::plugin_audio_ports_t* portsExt = nullptr;
  const clap::plugin_tail_t* tailExt = nullptr;
  const clap::plugin_render_t* renderExt = nullptr;
  bool active = false;
  bool processing = false;
  std::int64_t steadyTime = 0;
};

}  // namespace claphost
