/*
 * Plays a CLAP host to the plug-in module under test. The module is loaded once, each plug-in
 * instance gets a table of host callbacks, and the instance's C calls are wrapped for use from
 * tests. The callbacks mostly count or store what the plug-in asked for and leave it to the test
 * to act on it. Blocks may be processed only after activate and startProcessing have succeeded,
 * and the destructor undoes whichever of the two is still in force. A Host has to outlive its
 * Plugins, which keep a reference to it and reach its state from inside their calls.
 */
#include "claphost/host.h"

#include <poll.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace claphost {

// A variable that is set but empty counts as unset, so both cases fall back to the path built in
// at compile time.
std::string ModulePath() {
  const char* env = std::getenv("BREVIK_CLAP");
  return env != nullptr && *env != '\0' ? env : BREVIK_DEFAULT_CLAP;
}

// The static is initialised by the first call, and later calls get the same module. A failed load
// aborts the whole test program, because there is no module to return a reference to.
Module& SharedModule() {
  static std::unique_ptr<Module> shared = [] {
    std::string error;
    auto m = Module::Load(ModulePath(), &error);
    if (!m) ADD_FAILURE() << error;
    return m;
  }();
  if (!shared) {
    ADD_FAILURE() << "the module did not load";
    std::abort();
  }
  return *shared;
}

// ---------------------------------------------------------------------------------------------
// The host object

namespace {

// host_data holds the address the Host had when constructed, so a Host that was copied or moved
// would leave the callbacks working on the old object.
Host& hostOf(const clap::host_t* h) { return *static_cast<Host*>(h->host_data); }

// A call from the wrong thread is counted and still carried out, so a test that cares has to check
// offThreadCalls itself.
void onMain(const clap::host_t* h) {
  Host& host = hostOf(h);
  if (std::this_thread::get_id() != host.mainThread) ++host.calls.offThreadCalls;
}

const clap::host_latency_t kLatency{[](const clap::host_t* h) {
  onMain(h);
  Host& host = hostOf(h);
  // The conditional picks one of two counters and the increment applies to that one.
  // Plugin::activate holds the activating flag up for just the length of the plug-in's own
  // activate, which is how a change told at another time lands in the other counter.
  ++(host.activating ? host.calls.latencyChanged : host.calls.latencyChangedOutside);
}};
// The tail's own host slot belongs to the audio thread: counted where it came.
const clap::host_tail_t kTail{[](const clap::host_t* h) {
  Host& host = hostOf(h);
  ++(std::this_thread::get_id() == host.mainThread ? host.calls.tailChangedOnMain : host.calls.tailChanged);
}};
// There is no registered audio thread: whatever thread is not the main one answers as the audio
// thread. A plug-in processed on the test's main thread is therefore told that it is not on the
// audio thread.
const clap::host_thread_check_t kThreadCheck{
    [](const clap::host_t* h) { return std::this_thread::get_id() == hostOf(h).mainThread; },
    [](const clap::host_t* h) { return std::this_thread::get_id() != hostOf(h).mainThread; }};
const clap::host_params_t kParams{[](const clap::host_t* h, std::uint32_t flags) {
                                    onMain(h);
                                    ++hostOf(h).calls.rescans;
                                    // Flags of several rescans pile up in one mask, so a test
                                    // interested in a single operation clears the counters first.
                                    hostOf(h).calls.rescanFlags |= flags;
                                  },
                                  [](const clap::host_t* h, clap::clap_id, std::uint32_t) { onMain(h); },
                                  [](const clap::host_t* h) {
                                    Host& host = hostOf(h);
                                    ++host.calls.flushRequests;
                                    // The hook runs inside the plug-in's request, before that call
                                    // returns. Without a hook the request is only counted and no
                                    // flush follows.
                                    if (host.onFlushRequest) host.onFlushRequest();
                                  }};
const clap::host_log_t kLog{[](const clap::host_t* h, clap::log_severity, const char* msg) {
  hostOf(h).calls.logs.push_back(msg != nullptr ? msg : "");
}};
const clap::host_state_t kState{[](const clap::host_t* h) {
  onMain(h);
  ++hostOf(h).calls.dirty;
}};

// Only resize requests are recorded, with the answer chosen by the test through acceptResize.
// Requests to show or hide are refused, and the other two notices are ignored.
const clap::host_gui_t kGui{[](const clap::host_t*) {},
                            [](const clap::host_t* h, std::uint32_t width, std::uint32_t height) {
                              Host& host = hostOf(h);
                              host.calls.resizeRequests.emplace_back(width, height);
                              return host.acceptResize;
                            },
                            [](const clap::host_t*) { return false; }, [](const clap::host_t*) { return false; },
                            [](const clap::host_t*, bool) {}};
const clap::host_timer_support_t kTimers{[](const clap::host_t* h, std::uint32_t periodMs, clap::clap_id* id) {
                                           onMain(h);
                                           Host& host = hostOf(h);
                                           if (host.refuseTimers || id == nullptr) return false;
                                           *id = host.nextTimer++;
                                           // The id comes from a counter that only goes up here,
                                           // so a removed timer's id is not handed out again. The
                                           // period is kept for tests to read; fireTimers pays no
                                           // attention to it.
                                           host.timers.push_back({*id, periodMs});
                                           return true;
                                         },
                                         [](const clap::host_t* h, clap::clap_id id) {
                                           onMain(h);
                                           Host& host = hostOf(h);
                                           // erase_if returns how many entries went. Zero means
                                           // the plug-in gave an id that is not registered, which
                                           // is counted as well as refused.
                                           const auto gone = std::erase_if(
                                               host.timers, [&](const Host::Timer& t) { return t.id == id; });
                                           if (gone == 0) ++host.calls.badUnregisters;
                                           return gone != 0;
                                         }};
// A timer table with its second function missing, for a plug-in that must check both pointers
// before relying on timers. It copies from kTimers, which therefore has to be defined above it.
const clap::host_timer_support_t kHalfTimers{kTimers.register_timer, nullptr};
const clap::host_posix_fd_support_t kFds{
    [](const clap::host_t* h, int fd, clap::posix_fd_flags_t flags) {
      onMain(h);
      Host& host = hostOf(h);
      // A descriptor can be watched once at most, so changing or removing a watch by its number
      // finds a single entry.
      if (fd < 0 || std::any_of(host.fds.begin(), host.fds.end(), [&](const Host::Watch& w) { return w.fd == fd; })) {
        return false;
      }
      host.fds.push_back({fd, flags});
      return true;
    },
    [](const clap::host_t* h, int fd, clap::posix_fd_flags_t flags) {
      onMain(h);
      for (Host::Watch& w : hostOf(h).fds) {
        if (w.fd == fd) {
          // The new flags replace the old ones; they are not added to them.
          w.flags = flags;
          return true;
        }
      }
      return false;
    },
    [](const clap::host_t* h, int fd) {
      onMain(h);
      Host& host = hostOf(h);
      const auto gone = std::erase_if(host.fds, [&](const Host::Watch& w) { return w.fd == fd; });
      if (gone == 0) ++host.calls.badUnregisters;
      return gone != 0;
    }};

// Keeps a null pointer apart from an empty string, which a plain std::string could not do;
// building one from null is undefined.
std::optional<std::string> textOrNone(const char* text) {
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}
// Errors and successes are stored in the same record type. A success fills the error number with 0
// and the message with an empty text.
const clap::host_preset_load_t kPresetLoad{
    [](const clap::host_t* h, std::uint32_t kind, const char* location, const char* key, std::int32_t osError,
       const char* msg) {
      onMain(h);
      hostOf(h).calls.presetErrors.push_back(
          {kind, textOrNone(location), textOrNone(key), osError, msg != nullptr ? msg : ""});
    },
    [](const clap::host_t* h, std::uint32_t kind, const char* location, const char* key) {
      onMain(h);
      hostOf(h).calls.presetsLoaded.push_back({kind, textOrNone(location), textOrNone(key), 0, ""});
    }};

}  // namespace

Host::Host(bool offerExtensions) : offer(offerExtensions) {
  host_.clap_version = clap::kVersion;
  host_.host_data = this;
  host_.name = "Brevik test host";
  host_.vendor = "KOV Project";
  host_.url = "";
  host_.version = "1";
  host_.get_extension = [](const clap::host_t* h, const char* id) -> const void* {
    // The null test must come before the string_view below, which would read through the pointer.
    // With offer off, the plug-in sees a host without extensions.
    if (!hostOf(h).offer || id == nullptr) return nullptr;
    const std::string_view wanted(id);
    if (wanted == clap::kExtLatency) return &kLatency;
    if (wanted == clap::kExtTail) return &kTail;
    if (wanted == clap::kExtThreadCheck) return &kThreadCheck;
    if (wanted == clap::kExtParams) return &kParams;
    if (wanted == clap::kExtLog) return &kLog;
    if (wanted == clap::kExtState) return &kState;
    if (wanted == clap::kExtGui) return &kGui;
    // The switches are read at each query, so a test has to set them before the plug-in asks for
    // the extension.
    if (wanted == clap::kExtTimerSupport && hostOf(h).offerTimers)
      return hostOf(h).halfTimers ? &kHalfTimers : &kTimers;
    if (wanted == clap::kExtPosixFdSupport && hostOf(h).offerFds) return &kFds;
    if (wanted == clap::kExtPresetLoad) return &kPresetLoad;
    return nullptr;
  };
  // These three requests only count. The test itself must call on_main_thread, or deactivate and
  // activate again, to play the host's answer.
  host_.request_restart = [](const clap::host_t* h) { ++hostOf(h).calls.restarts; };
  host_.request_process = [](const clap::host_t* h) { ++hostOf(h).calls.processRequests; };
  host_.request_callback = [](const clap::host_t* h) { ++hostOf(h).calls.callbacks; };
}

// ---------------------------------------------------------------------------------------------
// Event lists

InputEvents::InputEvents(std::span<const Event> events) {
  // Events keep the caller's order and nothing sorts them, while CLAP expects times that do not go
  // down.
  for (const Event& e : events) {
    clap::event_param_value_t v{};
    v.header = {sizeof v, e.time, clap::kCoreEventSpaceId, clap::kEventParamValue, 0};
    v.param_id = e.id;
    // In CLAP, -1 in the note, port, channel and key fields matches everything, so the value
    // applies to the parameter as a whole.
    v.note_id = -1;
    v.port_index = v.channel = v.key = -1;
    v.value = e.plain;
    events_.push_back(v);
  }
  // The callbacks find their events through this address, so the object must stay where it is
  // while the plug-in uses the list.
  list_.ctx = this;
  list_.size = [](const clap::input_events_t* l) {
    return static_cast<std::uint32_t>(static_cast<const InputEvents*>(l->ctx)->events_.size());
  };
  list_.get = [](const clap::input_events_t* l, std::uint32_t i) -> const clap::event_header_t* {
    const auto& events = static_cast<const InputEvents*>(l->ctx)->events_;
    return i < events.size() ? &events[i].header : nullptr;
  };
}

OutputEvents::OutputEvents() {
  list_.ctx = this;
  list_.try_push = [](const clap::output_events_t* l, const clap::event_header_t* e) {
    auto* self = static_cast<OutputEvents*>(l->ctx);
    // A full list refuses the event, which lets a test with a small capacity see how the plug-in
    // copes.
    if (self->events.size() >= self->capacity) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(e);
    // The whole event is copied by the size in its header, since the plug-in's own memory need not
    // last beyond this call.
    self->events.emplace_back(bytes, bytes + e->size);
    return true;
  };
}

// ---------------------------------------------------------------------------------------------
// The plug-in

Plugin::Plugin(Host& h, const std::string& id, bool initialize) : host(h) {
  const clap::plugin_factory_t* f = SharedModule().factory;
  plugin = f->create_plugin(f, host.get(), id.c_str());
  // The factory gives null for an id it does not know. The test can check plugin for that, and the
  // destructor then has nothing to do.
  if (plugin == nullptr) return;
  if (initialize && !plugin->init(plugin)) {
    ADD_FAILURE() << "init failed";
    plugin->destroy(plugin);
    // Cleared so that the destructor does not destroy the same instance a second time.
    plugin = nullptr;
    return;
  }
  // An extension the plug-in does not offer comes back null, so the optional ones need a check
  // before use.
  auto ext = [&](const char* name) { return plugin->get_extension(plugin, name); };
  paramsExt = static_cast<const clap::plugin_params_t*>(ext(clap::kExtParams));
  stateExt = static_cast<const clap::plugin_state_t*>(ext(clap::kExtState));
  latencyExt = static_cast<const clap::plugin_latency_t*>(ext(clap::kExtLatency));
  portsExt = static_cast<const clap::plugin_audio_ports_t*>(ext(clap::kExtAudioPorts));
  tailExt = static_cast<const clap::plugin_tail_t*>(ext(clap::kExtTail));
  renderExt = static_cast<const clap::plugin_render_t*>(ext(clap::kExtRender));
  guiExt = static_cast<const clap::plugin_gui_t*>(ext(clap::kExtGui));
  timerExt = static_cast<const clap::plugin_timer_support_t*>(ext(clap::kExtTimerSupport));
  fdExt = static_cast<const clap::plugin_posix_fd_support_t*>(ext(clap::kExtPosixFdSupport));
  presetLoadExt = static_cast<const clap::plugin_preset_load_t*>(ext(clap::kExtPresetLoad));
}

Plugin::~Plugin() {
  if (plugin == nullptr) return;
  // CLAP wants processing stopped before deactivation, and deactivation before destroy.
  if (processing) stopProcessing();
  if (active) deactivate();
  plugin->destroy(plugin);
}

bool Plugin::activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames) {
  host.activating = true;
  const bool ok = plugin->activate(plugin, rate, minFrames, maxFrames);
  host.activating = false;
  // A refused second activation does not clear the flag of one already in force, so the destructor
  // still deactivates.
  active = active || ok;
  return ok;
}

void Plugin::deactivate() {
  plugin->deactivate(plugin);
  active = processing = false;
}

bool Plugin::startProcessing() {
  const bool ok = plugin->start_processing(plugin);
  processing = processing || ok;
  return ok;
}

void Plugin::stopProcessing() {
  plugin->stop_processing(plugin);
  processing = false;
}

void Plugin::start(double rate, std::uint32_t maxFrames) {
  // A failed ASSERT returns from this function only; the calling test carries on. The minimum of 1
  // frame allows the short last block that run may send.
  ASSERT_TRUE(activate(rate, 1, maxFrames));
  ASSERT_TRUE(startProcessing());
}

std::vector<clap::param_info_t> Plugin::params() const {
  std::vector<clap::param_info_t> all(paramsExt->count(plugin));
  // An entry whose query fails is recorded as a failure and stays zeroed in the list.
  for (std::uint32_t i = 0; i < all.size(); ++i) EXPECT_TRUE(paramsExt->get_info(plugin, i, &all[i]));
  return all;
}

// Every lookup fetches the full parameter list again and takes the first exact match, so keep the
// id when it is needed in a loop.
clap::clap_id Plugin::id(const std::string& name) const {
  for (const clap::param_info_t& p : params()) {
    if (name == p.name) return p.id;
  }
  ADD_FAILURE() << "no parameter " << name;
  return clap::kInvalidId;
}

double Plugin::value(clap::clap_id id) const {
  double v = 0;
  EXPECT_TRUE(paramsExt->get_value(plugin, id, &v));
  return v;
}

std::string Plugin::text(clap::clap_id id, double plain) const {
  // Zeroed, so the returned text is empty and not garbage if the plug-in refuses and writes
  // nothing.
  char buffer[256] = {};
  EXPECT_TRUE(paramsExt->value_to_text(plugin, id, plain, buffer, sizeof buffer));
  return buffer;
}

bool Plugin::parse(clap::clap_id id, const std::string& text, double* plain) const {
  // The result is passed on unchecked, because tests also feed texts that must be refused.
  return paramsExt->text_to_value(plugin, id, text.c_str(), plain);
}

std::uint32_t Plugin::latency() const { return latencyExt->get(plugin); }

clap::process_status Plugin::process(float* const* in, float* const* out, std::uint32_t frames,
                                     std::span<const Event> events, OutputEvents* output) {
  // CLAP's buffer type takes non-const pointers for inputs too, hence the cast. Both sides may
  // name the same channels, which is how a test processes in place. The last zero marks no channel
  // as constant.
  clap::audio_buffer_t inputs{const_cast<float**>(in), nullptr, 2, 0, 0};
  clap::audio_buffer_t outputs{const_cast<float**>(out), nullptr, 2, 0, 0};
  InputEvents input(events);
  // Takes the plug-in's output events when the caller did not pass a list, as out_events must
  // point to one.
  OutputEvents discard;
  clap::process_t p{};
  p.steady_time = steadyTime;
  p.frames_count = frames;
  p.transport = nullptr;
  p.audio_inputs = &inputs;
  p.audio_outputs = &outputs;
  p.audio_inputs_count = 1;
  p.audio_outputs_count = 1;
  p.in_events = input.get();
  p.out_events = (output != nullptr ? output : &discard)->get();
  // p already holds the start time of this block, so moving the clock on here affects the next
  // call only.
  steadyTime += frames;
  return plugin->process(plugin, &p);
}

Stereo Plugin::run(const Stereo& in, std::uint32_t block, std::span<const Event> events) {
  Stereo out{std::vector<float>(in.l.size()), std::vector<float>(in.r.size())};
  std::vector<float> inL(block), inR(block), outL(block), outR(block);
  // Carried over from block to block, so events must be sorted by time. Those at or beyond the end
  // of the input are not sent.
  std::size_t next = 0;
  for (std::size_t at = 0; at < in.l.size(); at += block) {
    // The last block may be shorter: 14400 frames in blocks of 256 make 56 full blocks and one of
    // 64.
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, in.l.size() - at));
    std::copy_n(in.l.begin() + static_cast<std::ptrdiff_t>(at), n, inL.begin());
    std::copy_n(in.r.begin() + static_cast<std::ptrdiff_t>(at), n, inR.begin());
    std::vector<Event> here;
    for (; next < events.size() && events[next].time < at + n; ++next) {
      // Times count from the start of the input and become offsets into the block. With blocks of
      // 512, an event at 600 goes out with the second block at 600 - 512 = 88.
      here.push_back({static_cast<std::uint32_t>(events[next].time - at), events[next].id, events[next].plain});
    }
    float* i[2] = {inL.data(), inR.data()};
    float* o[2] = {outL.data(), outR.data()};
    EXPECT_NE(process(i, o, n, here), clap::kProcessError);
    // Only n frames are taken, since after a short last block the rest of the buffer still holds
    // the block before.
    std::copy_n(outL.begin(), n, out.l.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy_n(outR.begin(), n, out.r.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}

void Plugin::fireTimers() {
  // A copy: a timer may be unregistered (or another registered) from inside on_timer.
  const std::vector<Host::Timer> due = host.timers;
  // Each timer due is fired once, whatever its period. One registered during this loop waits for
  // the next call.
  for (const Host::Timer& t : due) {
    const bool still =
        std::any_of(host.timers.begin(), host.timers.end(), [&](const Host::Timer& x) { return x.id == t.id; });
    if (still) timerExt->on_timer(plugin, t.id);
  }
}

int Plugin::pollFds(int timeoutMs) {
  int calls = 0;
  // A plug-in that leaves its descriptor ready would make a real host spin: a fault.
  constexpr int kRounds = 1000;
  // Only the first round waits for the timeout; later rounds just collect what is ready already.
  // The list is rebuilt each time because on_fd may add, change or remove watches.
  for (int round = 0, wait = timeoutMs; round < kRounds; ++round, wait = 0) {
    std::vector<pollfd> set;
    for (const Host::Watch& w : host.fds) {
      const short events = static_cast<short>(((w.flags & clap::kPosixFdRead) != 0 ? POLLIN : 0) |
                                              ((w.flags & clap::kPosixFdWrite) != 0 ? POLLOUT : 0));
      set.push_back({w.fd, events, 0});
    }
    // With nothing watched, poll would merely sleep out the timeout. Zero from poll means nothing
    // became ready and a negative value an error; both end the loop.
    if (set.empty() || poll(set.data(), set.size(), wait) <= 0) return calls;
    for (const pollfd& p : set) {
      if (p.revents == 0) continue;
      clap::posix_fd_flags_t flags = 0;
      if ((p.revents & POLLIN) != 0) flags |= clap::kPosixFdRead;
      if ((p.revents & POLLOUT) != 0) flags |= clap::kPosixFdWrite;
      // poll reports these conditions even though they were not asked for, so a watch can get an
      // error call whatever its flags.
      if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) flags |= clap::kPosixFdError;
      fdExt->on_fd(plugin, p.fd, flags);
      ++calls;
    }
  }
  ADD_FAILURE() << "a watched descriptor stays ready after on_fd";
  return calls;
}

namespace {

struct byteSink {
  std::vector<std::uint8_t> bytes;
  std::size_t chunk;
};

struct byteSource {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  std::size_t chunk;
};

}  // namespace

std::vector<std::uint8_t> Plugin::save(std::size_t chunk) const {
  byteSink sink{{}, chunk};
  clap::ostream_t s{&sink, [](const clap::ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t {
                      auto* sink = static_cast<byteSink*>(s->ctx);
                      // Accepts at most chunk bytes per write, so the plug-in has to loop: with a
                      // chunk of 7, a write of 20 bytes goes through as 7, 7 and 6.
                      const std::size_t n = std::min<std::uint64_t>(size, sink->chunk);
                      const auto* b = static_cast<const std::uint8_t*>(buffer);
                      sink->bytes.insert(sink->bytes.end(), b, b + n);
                      return static_cast<std::int64_t>(n);
                    }};
  EXPECT_TRUE(stateExt->save(plugin, &s));
  return sink.bytes;
}

bool Plugin::load(std::span<const std::uint8_t> bytes, std::size_t chunk) {
  byteSource source{bytes, 0, chunk};
  clap::istream_t s{
      &source, [](const clap::istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
        auto* source = static_cast<byteSource*>(s->ctx);
        // The smallest of what is asked for, the chunk and what is left. Once all is read this
        // gives 0, CLAP's sign for the end of the stream; 12 bytes in chunks of 5 arrive as 5, 5,
        // 2 and then 0.
        const std::size_t n = std::min<std::uint64_t>({size, source->chunk, source->bytes.size() - source->at});
        std::memcpy(buffer, source->bytes.data() + source->at, n);
        source->at += n;
        return static_cast<std::int64_t>(n);
      }};
  // Returned without an expectation, so that tests can also load damaged states and check that
  // they are refused.
  return stateExt->load(plugin, &s);
}

}  // namespace claphost
