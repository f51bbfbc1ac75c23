// A small CLAP host of our own for end-to-end tests: it loads the built Brevik.clap exactly as a
// host does (dlopen, the clap_entry record, init, the plug-in factory) and talks to it only
// through the C ABI (include/clap). Its host object offers latency, thread check, parameters, log,
// state, GUI, timers, descriptor watches and preset load, and records every call the plug-in makes to it; the
// test runs the timers and watches as a host's run loop does (Plugin::fireTimers, pollFds).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// A preset-load call of the plug-in's: what it names, and why it failed.
struct PresetCall {
  std::uint32_t kind = 0;
  std::optional<std::string> location, key;  // none for null
  std::int32_t osError = 0;
  std::string message;
};

// What the plug-in asked of the host.
struct Calls {
  int latencyChanged = 0;         // inside activate
  int latencyChangedOutside = 0;  // anywhere else: a fault of the plug-in
  int tailChanged = 0;            // from the audio thread
  int tailChangedOnMain = 0;      // from the main thread: a fault of the plug-in
  int restarts = 0;
  int processRequests = 0;
  int callbacks = 0;
  int flushRequests = 0;
  int rescans = 0;
  std::uint32_t rescanFlags = 0;  // of every rescan, together
  int dirty = 0;
  int offThreadCalls = 0;  // main-thread host calls made from another thread
  int badUnregisters = 0;  // timers or descriptors unregistered that were not registered
  std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;
  std::vector<std::string> logs;
  std::vector<PresetCall> presetsLoaded, presetErrors;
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

  // The run loop's tables: registered timers and watched descriptors, in registration order.
  struct Timer {
    clap::clap_id id;
    std::uint32_t periodMs;
  };
  struct Watch {
    int fd;
    clap::posix_fd_flags_t flags;
  };
  std::vector<Timer> timers;
  std::vector<Watch> fds;
  clap::clap_id nextTimer = 1;
  bool offerTimers = true;    // clap.timer-support
  bool halfTimers = false;    // that table without unregister_timer: no usable timers
  bool refuseTimers = false;  // register_timer answers false
  bool offerFds = true;       // clap.posix-fd-support
  bool acceptResize = true;   // gui request_resize's answer
  // Run inside request_flush, as a host may do anything from inside its callbacks.
  std::function<void()> onFlushRequest;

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

  // One round of the host's run loop: every registered timer fires once.
  void fireTimers();
  // Waits up to `timeoutMs` for a watched descriptor to turn ready, then calls on_fd for each
  // ready one until none is; the number of on_fd calls.
  int pollFds(int timeoutMs);

  Host& host;
  const clap::plugin_t* plugin = nullptr;
  const clap::plugin_params_t* paramsExt = nullptr;
  const clap::plugin_state_t* stateExt = nullptr;
  const clap::plugin_latency_t* latencyExt = nullptr;
  const clap::plugin_audio_ports_t* portsExt = nullptr;
  const clap::plugin_tail_t* tailExt = nullptr;
  const clap::plugin_render_t* renderExt = nullptr;
  const clap::plugin_gui_t* guiExt = nullptr;
  const clap::plugin_timer_support_t* timerExt = nullptr;
  const clap::plugin_posix_fd_support_t* fdExt = nullptr;
  const clap::plugin_preset_load_t* presetLoadExt = nullptr;
  bool active = false;
  bool processing = false;
  std::int64_t steadyTime = 0;
};

}  // namespace claphost
