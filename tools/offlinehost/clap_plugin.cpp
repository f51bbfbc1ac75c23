// The CLAP back end, over the C ABI (include/clap): the file loaded and entered, each descriptor of
// its plug-in factory a class, parameters by name in plain values, the program as the stepped
// "Program" parameter. What is set before the start reaches the plug-in through the parameters'
// flush while it is inactive, so that activation (and the latency it reports) already knows it;
// processing runs in the offline render mode where the plug-in offers one.
#include <dlfcn.h>

#include <cstring>

#include "offlinehost/clap_module.h"
#include "offlinehost/offline_host.h"
#include "offlinehost/plugin.h"

namespace offlinehost {

// Each failure returns null, and dropping m then undoes just what was done: while entry is still
// null the library is only closed, and once it is set deinit runs first. So the members have to be
// filled as soon as their step has succeeded, not all together at the end.
std::unique_ptr<ClapModuleFile> ClapModuleFile::Load(const std::string& path, std::string* error) {
  std::unique_ptr<ClapModuleFile> m(new ClapModuleFile);
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return nullptr;
  };
  m->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m->handle == nullptr) return fail("dlopen " + path + ": " + dlerror());
  const auto* entry = static_cast<const clap::plugin_entry_t*>(dlsym(m->handle, "clap_entry"));
  if (entry == nullptr) return fail(path + " has no clap_entry");
  // The order matters: init is called through the record only once its version is known to be
  // compatible.
  if (!clap::IsCompatible(entry->clap_version) || !entry->init(path.c_str())) return fail(path + ": init failed");
  m->entry = entry;  // entered: deinit when it goes
  m->factory = static_cast<const clap::plugin_factory_t*>(entry->get_factory(clap::kPluginFactoryId));
  if (m->factory == nullptr) return fail(path + " has no plug-in factory");
  return m;
}

// deinit is code inside the library, so it has to run before dlclose. Both checks are needed
// because Load also drops partly entered objects here.
ClapModuleFile::~ClapModuleFile() {
  if (entry != nullptr) entry->deinit();
  if (handle != nullptr) dlclose(handle);
}

namespace {

constexpr const char* kProgramTitle = "Program";

// The host's side: the extensions a plug-in may tell things through, all taken note of and
// otherwise ignored (offline, nothing else runs beside the render).
const clap::host_latency_t kHostLatency{[](const clap::host_t*) {}};
// A rescan asked for here changes nothing, because clapInstance reads the parameter list once, in
// its constructor.
const clap::host_params_t kHostParams{[](const clap::host_t*, std::uint32_t) {},
                                      [](const clap::host_t*, clap::clap_id, std::uint32_t) {},
                                      [](const clap::host_t*) {}};

// One static record serves all instances, since a plug-in keeps the host pointer for its whole
// life. The last three entries (restart, process and callback requests) do nothing, so a plug-in
// that asks for a main-thread callback gets none.
const clap::host_t kHost{clap::kVersion,
                         nullptr,
                         "brevik offline host",
                         "KOV Project",
                         "",
                         "1",
                         [](const clap::host_t*, const char* id) -> const void* {
                           // strcmp needs a string, so a null name is answered first. Null at the
                           // end tells the plug-in that the host lacks that extension.
                           if (id == nullptr) return nullptr;
                           if (std::strcmp(id, clap::kExtLatency) == 0) return &kHostLatency;
                           if (std::strcmp(id, clap::kExtParams) == 0) return &kHostParams;
                           return nullptr;
                         },
                         [](const clap::host_t*) {},
                         [](const clap::host_t*) {},
                         [](const clap::host_t*) {}};

// An input list over a run of parameter value events.
struct eventList {
  // The callbacks are plain C functions and find this object again through ctx. That is the
  // address of this very object, so a copy would still read the old one; the list has to stay
  // where it was built.
  eventList() {
    list.ctx = this;
    list.size = [](const clap::input_events_t* l) {
      return static_cast<std::uint32_t>(static_cast<const eventList*>(l->ctx)->count);
    };
    // The index counts from the start of the run: with first 2 and count 3, index 0 gives
    // events[2] and index 3 gives null. The pointer leads into the vector, so events must not grow
    // while a plug-in reads the list.
    list.get = [](const clap::input_events_t* l, std::uint32_t i) -> const clap::event_header_t* {
      const auto* self = static_cast<const eventList*>(l->ctx);
      return i < self->count ? &self->events[self->first + i].header : nullptr;
    };
  }
  std::vector<clap::event_param_value_t> events;
  std::size_t first = 0, count = 0;  // the run of `events` the list holds
  clap::input_events_t list{};
};

class clapInstance final : public Plugin {
 public:
  clapInstance(const clap::plugin_factory_t* factory, const char* id) {
    plugin_ = factory->create_plugin(factory, &kHost, id);
    if (plugin_ == nullptr) throw HostError(std::string("the plug-in could not create an instance of ") + id);
    // CLAP wants a plug-in whose init failed to be destroyed by the host without any other call on
    // it.
    if (!plugin_->init(plugin_)) {
      plugin_->destroy(plugin_);
      plugin_ = nullptr;
      throw HostError(std::string(id) +
                      " failed to initialize (is its pitch engine library beside the file, or NORVEL_PITCH_LIBRARY set "
                      "to a working one?)");
    }
    // Extensions may be asked for only after init. Latency, tail and render are optional, and
    // their uses below check for null; the parameters are required.
    paramsExt_ = static_cast<const clap::plugin_params_t*>(plugin_->get_extension(plugin_, clap::kExtParams));
    latency_ = static_cast<const clap::plugin_latency_t*>(plugin_->get_extension(plugin_, clap::kExtLatency));
    tail_ = static_cast<const clap::plugin_tail_t*>(plugin_->get_extension(plugin_, clap::kExtTail));
    render_ = static_cast<const clap::plugin_render_t*>(plugin_->get_extension(plugin_, clap::kExtRender));
    if (paramsExt_ == nullptr) throw HostError(std::string(id) + " has no parameters");
    const std::uint32_t n = paramsExt_->count(plugin_);
    for (std::uint32_t i = 0; i < n; ++i) {
      clap::param_info_t info{};
      if (!paramsExt_->get_info(plugin_, i, &info)) continue;
      PluginParam p;
      // The name is a fixed array, and strnlen stops at its end even if no terminator is found.
      p.title = std::string(info.name, strnlen(info.name, sizeof info.name));
      // Steps count the intervals, not the values: a range of 0 to 7 gives 7 steps and 8 values.
      if (info.flags & clap::kParamIsStepped) p.steps = static_cast<std::int32_t>(info.max_value - info.min_value);
      p.min = info.min_value;
      p.max = info.max_value;
      p.defaultPlain = info.default_value;
      p.id = info.id;
      params_.push_back(p);
      // The position comes from params_ and not from i, because parameters whose info could not be
      // read are skipped and shift the rest.
      if ((info.flags & clap::kParamIsEnum) && p.title == kProgramTitle) program_ = params_.size() - 1;
    }
    if (program_ != SIZE_MAX) {
      const PluginParam& p = params_[program_];
      // The loop includes p.steps itself, so 7 steps give 8 names, each in the plug-in's own
      // wording for that value.
      for (int s = 0; s <= p.steps; ++s) programs_.push_back(Display(p, StepValue(p, s)));
    }
    pending_.events.reserve(params_.size() + 1);
    out_.ctx = nullptr;
    // Events from the plug-in are dropped, but true is returned so that it does not take the list
    // for full.
    out_.try_push = [](const clap::output_events_t*, const clap::event_header_t*) { return true; };
  }

  ~clapInstance() override {
    // CLAP requires a plug-in to be deactivated before it is destroyed.
    Stop();
    if (plugin_ != nullptr) plugin_->destroy(plugin_);
  }

  std::string Display(const PluginParam& p, double plain) const override {
    char text[256] = {};
    if (!paramsExt_->value_to_text(plugin_, p.id, plain, text, sizeof text)) return "?";
    return text;
  }
  void SelectProgram(int index) override {
    if (program_ == SIZE_MAX || index < 0 || index >= static_cast<int>(programs_.size())) {
      throw HostError("no program " + std::to_string(index));
    }
    // The program joins the same queue as other values, so its place among the Set calls is kept
    // for Start.
    Set(params_[program_], index);
  }
  void Set(const PluginParam& p, double plain) override {
    if (active_) throw HostError("parameters are set before processing starts");
    clap::event_param_value_t e{};
    e.header = {sizeof e, 0, clap::kCoreEventSpaceId, clap::kEventParamValue, 0};
    e.param_id = p.id;
    // In CLAP -1 is the wildcard, so the value holds for the whole parameter and not for one note,
    // port, channel or key.
    e.note_id = -1;
    e.port_index = e.channel = e.key = -1;
    e.value = plain;
    pending_.events.push_back(e);
  }
  void Start(double sampleRate, std::int32_t maxBlock) override {
    if (active_) throw HostError("the plug-in is started once");
    // A flush applies its program first, whatever else it holds: a program chosen after other
    // values starts a flush of its own, so that it overrides them, as it does in the other formats.
    std::size_t from = 0;
    // Sends the events from `from` up to but not including `end`. An empty run is skipped, so a
    // program at the head of the queue causes no empty flush.
    const auto flushTo = [&](std::size_t end) {
      if (end == from) return;
      pending_.first = from;
      pending_.count = end - from;
      paramsExt_->flush(plugin_, &pending_.list, &out_);
      from = end;
    };
    // With a value, a program and another value queued, flushTo(1) sends the first value alone,
    // and the call after the loop sends the program together with the last value.
    for (std::size_t i = 0; i < pending_.events.size(); ++i) {
      if (program_ != SIZE_MAX && pending_.events[i].param_id == params_[program_].id) flushTo(i);
    }
    flushTo(pending_.events.size());
    // Processing gets this same list as its input events, so it is emptied here; otherwise each
    // block would apply the values again.
    pending_.first = pending_.count = 0;
    if (render_ != nullptr) render_->set(plugin_, clap::kRenderOffline);
    if (!plugin_->activate(plugin_, sampleRate, 1, static_cast<std::uint32_t>(maxBlock))) {
      throw HostError("the plug-in cannot process at " + std::to_string(static_cast<long long>(sampleRate)) +
                      " Hz in blocks of " + std::to_string(maxBlock));
    }
    // Set before start_processing is tried, so that Stop still deactivates the plug-in if that
    // fails.
    active_ = true;
    if (!plugin_->start_processing(plugin_)) throw HostError("the plug-in failed to start processing");
    processing_ = true;
    // The buffers refer to the member arrays in_ and outPtrs_, so Process only has to exchange the
    // channel pointers in them.
    inBuffer_ = {in_, nullptr, 2, 0, 0};
    outBuffer_ = {outPtrs_, nullptr, 2, 0, 0};
    process_ = clap::process_t{};
    process_.transport = nullptr;
    process_.audio_inputs = &inBuffer_;
    process_.audio_outputs = &outBuffer_;
    process_.audio_inputs_count = 1;
    process_.audio_outputs_count = 1;
    process_.in_events = &pending_.list;
    process_.out_events = &out_;
  }
  void Stop() override {
    // Undoes Start in reverse order. The flags make a second call, such as the destructor's, do
    // nothing.
    if (processing_) plugin_->stop_processing(plugin_);
    if (active_) plugin_->deactivate(plugin_);
    processing_ = active_ = false;
  }
  std::uint32_t Latency() const override { return latency_ != nullptr ? latency_->get(plugin_) : 0; }
  std::uint32_t Tail() const override { return tail_ != nullptr ? tail_->get(plugin_) : 0; }
  void Process(float* inL, float* inR, float* outL, float* outR, std::int32_t n) override {
    in_[0] = inL;
    in_[1] = inR;
    outPtrs_[0] = outL;
    outPtrs_[1] = outR;
    // The plug-in may have marked channels as constant in the block before, so the mask starts
    // clear each time.
    outBuffer_.constant_mask = 0;
    process_.steady_time = steadyTime_;
    process_.frames_count = static_cast<std::uint32_t>(n);
    if (plugin_->process(plugin_, &process_) == clap::kProcessError) throw HostError("the plug-in failed to process");
    steadyTime_ += n;
  }

 private:
  const clap::plugin_t* plugin_ = nullptr;
  const clap::plugin_params_t* paramsExt_ = nullptr;
  const clap::plugin_latency_t* latency_ = nullptr;
  const clap::plugin_tail_t* tail_ = nullptr;
  const clap::plugin_render_t* render_ = nullptr;
  // SIZE_MAX means that no program parameter was found.
  std::size_t program_ = SIZE_MAX;
  eventList pending_;
  clap::output_events_t out_{};
  bool active_ = false, processing_ = false;
  float* in_[2]{};
  float* outPtrs_[2]{};
  clap::audio_buffer_t inBuffer_{}, outBuffer_{};
  clap::process_t process_{};
  std::int64_t steadyTime_ = 0;
};

class clapModule final : public PluginModule {
 public:
  explicit clapModule(const std::string& file) {
    std::string error;
    file_ = ClapModuleFile::Load(file, &error);
    if (!file_) throw HostError(error);
    const clap::plugin_factory_t* f = file_->factory;
    const std::uint32_t n = f->get_plugin_count(f);
    for (std::uint32_t i = 0; i < n; ++i) {
      const clap::plugin_descriptor_t* d = f->get_plugin_descriptor(f, i);
      // A skipped descriptor adds to neither classes_ nor ids_, so one index serves both.
      if (d == nullptr || d->id == nullptr) continue;
      std::string features;
      for (const char* const* s = d->features; s != nullptr && *s != nullptr; ++s) {
        // The features "audio-effect" and "stereo" become "audio-effect|stereo".
        features += (features.empty() ? "" : "|") + std::string(*s);
      }
      classes_.push_back({d->name ? d->name : d->id, features});
      ids_.push_back(d->id);
      if (vendor_.empty() && d->vendor != nullptr) vendor_ = d->vendor;
    }
  }
  ~clapModule() override = default;

  // The instance runs code of the loaded file, so it must be gone before this module is.
  std::unique_ptr<Plugin> Create(std::size_t classIndex) override {
    return std::make_unique<clapInstance>(file_->factory, ids_.at(classIndex).c_str());
  }

 private:
  std::unique_ptr<ClapModuleFile> file_;
  std::vector<std::string> ids_;
};

}  // namespace

std::unique_ptr<PluginModule> LoadCLAP(const std::string& file) { return std::make_unique<clapModule>(file); }

}  // namespace offlinehost
