// The C slots a host calls: the plug-in object's, its extensions' and the factory's, and the entry
// record's init, deinit and get_factory. Each waits for the module's start-up and runs inside the
// one fault guard (instance/fault.h): whatever goes wrong is reported and answered with the
// slot's fixed answer (false, null, 0, an error status or nothing), never unwound into the host.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formats/clap/entry.h"
#include "formats/clap/plugin.h"
#include "formats/clap/presets.h"
#include "instance/fault.h"
#include "instance/registry.h"

namespace norvel {

namespace {

// Runs `body` on the instance of `p` as the slot `slot`; `answer` for an object that is not ours
// and after a fault.
template <class R, class Body>
R onPlugin(const char* slot, R answer, const clap::plugin_t* p, Body&& body) noexcept {
  // The wait stands before the guard, so pluginOf and the body run only once start-up is over. The
  // lambda runs before this call returns, which is why the slots below can capture their arguments
  // by reference.
  WaitForStartup();
  // `answer` serves twice: ContainFault gives it after a fault, and the lambda gives it for a null
  // or foreign object. R is deduced from `answer` alone and the body's result is converted to it,
  // so a slot must pass an answer of its exact return type.
  return ContainFault(slot, answer, [&]() -> R {
    clapPlugin* c = pluginOf(p);
    return c != nullptr ? body(*c) : answer;
  });
}

// The overload for slots that return nothing, picked by its three arguments instead of four. A
// foreign object is passed over without a word, as there is no answer to give.
template <class Body>
void onPlugin(const char* slot, const clap::plugin_t* p, Body&& body) noexcept {
  WaitForStartup();
  ContainFault(slot, [&] {
    if (clapPlugin* c = pluginOf(p)) body(*c);
  });
}

// ---------------------------------------------------------------------------------------------
// The plug-in object

bool pluginInit(const clap::plugin_t* p) {
  return onPlugin("clap_plugin.init", false, p, [](clapPlugin& c) { return c.init(); });
}

void pluginDestroy(const clap::plugin_t* p) {
  onPlugin("clap_plugin.destroy", p, [](clapPlugin& c) {
    // Takes back the ownership that factoryCreate released to the host. It is taken before
    // shutDown, so the instance is freed even when shutDown throws. The host's object is a member
    // of the instance, so `p` dangles once this body ends.
    std::unique_ptr<clapPlugin> owned(&c);
    c.shutDown();
  });
}

bool pluginActivate(const clap::plugin_t* p, double rate, std::uint32_t minFrames, std::uint32_t maxFrames) {
  return onPlugin("clap_plugin.activate", false, p,
                  [&](clapPlugin& c) { return c.activate(rate, minFrames, maxFrames); });
}

void pluginDeactivate(const clap::plugin_t* p) {
  onPlugin("clap_plugin.deactivate", p, [](clapPlugin& c) { c.deactivate(); });
}

bool pluginStartProcessing(const clap::plugin_t* p) {
  return onPlugin("clap_plugin.start_processing", false, p, [](clapPlugin& c) { return c.startProcessing(); });
}

void pluginStopProcessing(const clap::plugin_t* p) {
  onPlugin("clap_plugin.stop_processing", p, [](clapPlugin& c) { c.stopProcessing(); });
}

void pluginReset(const clap::plugin_t* p) {
  onPlugin("clap_plugin.reset", p, [](clapPlugin& c) { c.reset(); });
}

clap::process_status pluginProcess(const clap::plugin_t* p, const clap::process_t* data) {
  // process takes a reference, so a null record has to be stopped here. It gets the same error
  // status as a foreign object, and the instance's state is left untouched.
  return onPlugin("clap_plugin.process", clap::kProcessError, p,
                  [&](clapPlugin& c) { return data != nullptr ? c.process(*data) : clap::kProcessError; });
}

void pluginOnMainThread(const clap::plugin_t* p) {
  onPlugin("clap_plugin.on_main_thread", p, [](clapPlugin& c) { c.onMainThread(); });
}

// ---------------------------------------------------------------------------------------------
// Extensions

std::uint32_t portsCount(const clap::plugin_t* p, bool input) {
  // The zero is spelled as std::uint32_t because it fixes R. A plain 0 would make R an int, and
  // the count would pass through a signed type on its way out.
  return onPlugin("clap_plugin_audio_ports.count", std::uint32_t{0}, p,
                  [&](clapPlugin& c) { return c.portCount(input); });
}

bool portsGet(const clap::plugin_t* p, std::uint32_t index, bool input, clap::audio_port_info_t* info) {
  return onPlugin("clap_plugin_audio_ports.get", false, p,
                  [&](clapPlugin& c) { return info != nullptr && c.portInfo(index, input, *info); });
}

// The extension tables hold slots and no instance data, so one constant table serves all instances
// and its address stays valid while the module is loaded. The entries are matched by position to
// the CLAP struct, so their order must not change.
constexpr clap::plugin_audio_ports_t kAudioPorts{portsCount, portsGet};

std::uint32_t paramsCount(const clap::plugin_t* p) {
  return onPlugin("clap_plugin_params.count", std::uint32_t{0}, p, [](clapPlugin& c) { return c.paramCount(); });
}

bool paramsGetInfo(const clap::plugin_t* p, std::uint32_t index, clap::param_info_t* info) {
  return onPlugin("clap_plugin_params.get_info", false, p,
                  [&](clapPlugin& c) { return info != nullptr && c.paramInfo(index, *info); });
}

bool paramsGetValue(const clap::plugin_t* p, clap::clap_id id, double* value) {
  return onPlugin("clap_plugin_params.get_value", false, p,
                  [&](clapPlugin& c) { return value != nullptr && c.paramValue(id, *value); });
}

bool paramsValueToText(const clap::plugin_t* p, clap::clap_id id, double value, char* buffer, std::uint32_t capacity) {
  // Buffer and capacity go on as they came, since valueToText takes the raw pointer; a rule about
  // a null buffer or a small capacity belongs in that method, not here.
  return onPlugin("clap_plugin_params.value_to_text", false, p,
                  [&](clapPlugin& c) { return c.valueToText(id, value, buffer, capacity); });
}

bool paramsTextToValue(const clap::plugin_t* p, clap::clap_id id, const char* text, double* value) {
  // Only `value` is tested, because only it is dereferenced here. `text` reaches textToValue as
  // the host gave it.
  return onPlugin("clap_plugin_params.text_to_value", false, p,
                  [&](clapPlugin& c) { return value != nullptr && c.textToValue(id, text, *value); });
}

void paramsFlush(const clap::plugin_t* p, const clap::input_events_t* in, const clap::output_events_t* out) {
  // Either list may be null: readParameterEvents then reports no changes and sendEdits returns
  // with the edits still in the ring. flush itself tells the main thread from the audio thread by
  // the phase, so nothing is sorted out here.
  onPlugin("clap_plugin_params.flush", p, [&](clapPlugin& c) { c.flush(in, out); });
}

constexpr clap::plugin_params_t kParams{paramsCount,       paramsGetInfo,     paramsGetValue,
                                        paramsValueToText, paramsTextToValue, paramsFlush};

bool stateSave(const clap::plugin_t* p, const clap::ostream_t* stream) {
  return onPlugin("clap_plugin_state.save", false, p,
                  [&](clapPlugin& c) { return stream != nullptr && c.saveState(*stream); });
}

bool stateLoad(const clap::plugin_t* p, const clap::istream_t* stream) {
  return onPlugin("clap_plugin_state.load", false, p,
                  [&](clapPlugin& c) { return stream != nullptr && c.loadState(*stream); });
}

constexpr clap::plugin_state_t kState{stateSave, stateLoad};

std::uint32_t latencyGet(const clap::plugin_t* p) {
  return onPlugin("clap_plugin_latency.get", std::uint32_t{0}, p, [](clapPlugin& c) { return c.latency(); });
}

constexpr clap::plugin_latency_t kLatency{latencyGet};

std::uint32_t tailGet(const clap::plugin_t* p) {
  return onPlugin("clap_plugin_tail.get", std::uint32_t{0}, p, [](clapPlugin& c) { return c.tail(); });
}

constexpr clap::plugin_tail_t kTail{tailGet};

// Answers a constant without looking at the object, so it needs neither the wait nor the guard.
// The same holds for guiCanResize, guiSetTransient and guiSuggestTitle.
bool renderHasHardRealtimeRequirement(const clap::plugin_t*) { return false; }

bool renderSet(const clap::plugin_t* p, clap::plugin_render_mode mode) {
  return onPlugin("clap_plugin_render.set", false, p, [&](clapPlugin& c) { return c.setRenderMode(mode); });
}

constexpr clap::plugin_render_t kRender{renderHasHardRealtimeRequirement, renderSet};

// The editor (gui.h): GUI, its timers and its window's descriptor, all on the main thread.

bool guiIsApiSupported(const clap::plugin_t* p, const char* api, bool floating) {
  return onPlugin("clap_plugin_gui.is_api_supported", false, p,
                  [&](clapPlugin& c) { return c.gui().isApiSupported(api, floating); });
}

bool guiGetPreferredApi(const clap::plugin_t* p, const char** api, bool* floating) {
  return onPlugin("clap_plugin_gui.get_preferred_api", false, p,
                  [&](clapPlugin& c) { return c.gui().preferredApi(api, floating); });
}

bool guiCreate(const clap::plugin_t* p, const char* api, bool floating) {
  return onPlugin("clap_plugin_gui.create", false, p, [&](clapPlugin& c) {
    // The phase is tested first, so no editor is made before init has succeeded in leaving
    // Created. Inactive, Active and Processing all pass, which lets the editor open whether or not
    // audio is running.
    return c.phase() != clapPlugin::Phase::Created && c.gui().create(api, floating);
  });
}

void guiDestroy(const clap::plugin_t* p) {
  onPlugin("clap_plugin_gui.destroy", p, [](clapPlugin& c) { c.gui().destroy(); });
}

bool guiSetScale(const clap::plugin_t* p, double scale) {
  return onPlugin("clap_plugin_gui.set_scale", false, p, [&](clapPlugin& c) { return c.gui().setScale(scale); });
}

bool guiGetSize(const clap::plugin_t* p, std::uint32_t* width, std::uint32_t* height) {
  return onPlugin("clap_plugin_gui.get_size", false, p, [&](clapPlugin& c) { return c.gui().size(width, height); });
}

// The fixed size is told to the host here, yet the hints, adjust_size and set_size slots still go
// to the editor, which decides its own answers.
bool guiCanResize(const clap::plugin_t*) { return false; }

bool guiGetResizeHints(const clap::plugin_t* p, clap::gui_resize_hints_t* hints) {
  return onPlugin("clap_plugin_gui.get_resize_hints", false, p,
                  [&](clapPlugin& c) { return c.gui().resizeHints(hints); });
}

bool guiAdjustSize(const clap::plugin_t* p, std::uint32_t* width, std::uint32_t* height) {
  return onPlugin("clap_plugin_gui.adjust_size", false, p,
                  [&](clapPlugin& c) { return c.gui().adjustSize(width, height); });
}

bool guiSetSize(const clap::plugin_t* p, std::uint32_t width, std::uint32_t height) {
  return onPlugin("clap_plugin_gui.set_size", false, p, [&](clapPlugin& c) { return c.gui().setSize(width, height); });
}

bool guiSetParent(const clap::plugin_t* p, const clap::window_t* window) {
  return onPlugin("clap_plugin_gui.set_parent", false, p, [&](clapPlugin& c) { return c.gui().setParent(window); });
}

// Floating windows are not offered.
bool guiSetTransient(const clap::plugin_t*, const clap::window_t*) { return false; }
void guiSuggestTitle(const clap::plugin_t*, const char*) {}

bool guiShow(const clap::plugin_t* p) {
  return onPlugin("clap_plugin_gui.show", false, p, [](clapPlugin& c) { return c.gui().show(); });
}

bool guiHide(const clap::plugin_t* p) {
  return onPlugin("clap_plugin_gui.hide", false, p, [](clapPlugin& c) { return c.gui().hide(); });
}

// Fifteen slots matched by position. Several share a signature, such as create's neighbours show
// and hide, or get_size and adjust_size, so swapping two of those would still compile and call the
// wrong method.
constexpr clap::plugin_gui_t kGui{guiIsApiSupported, guiGetPreferredApi, guiCreate,         guiDestroy,    guiSetScale,
                                  guiGetSize,        guiCanResize,       guiGetResizeHints, guiAdjustSize, guiSetSize,
                                  guiSetParent,      guiSetTransient,    guiSuggestTitle,   guiShow,       guiHide};

void timerOnTimer(const clap::plugin_t* p, clap::clap_id id) {
  onPlugin("clap_plugin_timer_support.on_timer", p, [&](clapPlugin& c) { c.gui().onTimer(id); });
}

constexpr clap::plugin_timer_support_t kTimerSupport{timerOnTimer};

void fdOnFd(const clap::plugin_t* p, int fd, clap::posix_fd_flags_t flags) {
  onPlugin("clap_plugin_posix_fd_support.on_fd", p, [&](clapPlugin& c) { c.gui().onFd(fd, flags); });
}

constexpr clap::plugin_posix_fd_support_t kPosixFdSupport{fdOnFd};
bool presetLoadFromLocation(const clap::plugin_t* p, std::uint32_t kind, const char* location, const char* key) {
  // Location and key pass unchecked because null has a meaning in loadPreset: a built-in program
  // must come with a null location, while a null key is refused with a message to the host. A test
  // here would lose that message.
  return onPlugin("clap_plugin_preset_load.from_location", false, p,
                  [&](clapPlugin& c) { return c.loadPreset(kind, location, key); });
}

constexpr clap::plugin_preset_load_t kPresetLoad{presetLoadFromLocation};

const void* pluginGetExtension(const clap::plugin_t* p, const char* id) {
  // The body ignores the instance, but going through onPlugin still makes a foreign object get
  // null. The cast gives R the type const void*; a bare nullptr would make it std::nullptr_t,
  // which could not carry a table's address.
  return onPlugin("clap_plugin.get_extension", static_cast<const void*>(nullptr), p, [&](clapPlugin&) -> const void* {
    if (id == nullptr) return nullptr;
    // Built only after the null test, since a string_view of a null pointer is undefined. It makes
    // the comparisons below go by characters, not by the address of the host's string.
    const std::string_view wanted(id);
    if (wanted == clap::kExtAudioPorts) return &kAudioPorts;
    if (wanted == clap::kExtParams) return &kParams;
    if (wanted == clap::kExtState) return &kState;
    if (wanted == clap::kExtLatency) return &kLatency;
    if (wanted == clap::kExtTail) return &kTail;
    if (wanted == clap::kExtRender) return &kRender;
    if (wanted == clap::kExtGui) return &kGui;
    if (wanted == clap::kExtTimerSupport) return &kTimerSupport;
    if (wanted == clap::kExtPosixFdSupport) return &kPosixFdSupport;
    // Both IDs lead to the same table, so a host that knows only the compatibility ID reaches the
    // same preset load.
    if (wanted == clap::kExtPresetLoad || wanted == clap::kExtPresetLoadCompat) return &kPresetLoad;
    return nullptr;
  });
}

// ---------------------------------------------------------------------------------------------
// The factory

// Every registered class's descriptor, made once and kept for the life of the module.
struct descriptorSet {
  // The four vectors run in parallel: index i is the same class in each. factoryCreate relies on
  // this when it finds an ID in `infos` and takes the class and the descriptor at the same index.
  std::vector<const factoryClass*> classes;
  std::vector<plugin::Info> infos;
  std::vector<std::vector<const char*>> features;
  // These hold bare pointers into the strings of `infos` and the arrays of `features`, so neither
  // may grow or change once the descriptors are filled. A copy of the set would still point into
  // the one it was copied from.
  std::vector<clap::plugin_descriptor_t> descriptors;
};

const descriptorSet& descriptors() {
  // A local static is built once even when several threads arrive together; the others wait.
  // Leaving the lambda moves the vectors at most, which keeps their heap storage, so the pointers
  // in the descriptors stay good.
  static const descriptorSet set = [] {
    descriptorSet s;
    const factoryClassList* classes = RegisteredClasses();
    // The empty set is kept like a full one: the factory then counts 0 classes, and classes
    // registered after this first call are not picked up.
    if (classes == nullptr) return s;
    for (const factoryClass& cls : *classes) {
      s.classes.push_back(&cls);
      s.infos.push_back(cls.plugin->GetInfo());
    }
    for (const plugin::Info& info : s.infos) {
      std::vector<const char*> words;
      for (plugin::Feature f : info.Features) words.push_back(ClapFeatureWord(f));
      // The list has no length field, so a null ends it: a class with three features gets four
      // entries.
      words.push_back(nullptr);
      s.features.push_back(std::move(words));
    }
    // A loop of its own, begun when `infos` is complete. Taking c_str() while that vector still
    // grew would leave dangling pointers, because a short string may keep its characters inside
    // the string object, which moves on reallocation.
    for (std::size_t i = 0; i < s.infos.size(); ++i) {
      const plugin::Info& info = s.infos[i];
      s.descriptors.push_back(clap::plugin_descriptor_t{
          .clap_version = clap::kVersion,
          .id = info.ID.c_str(),
          .name = info.Name.c_str(),
          .vendor = info.Vendor.c_str(),
          .url = "",
          .manual_url = "",
          .support_url = "",
          .version = info.Version.c_str(),
          .description = info.Description.c_str(),
          .features = s.features[i].data(),
      });
    }
    return s;
  }();
  return set;
}

std::uint32_t factoryCount(const clap::plugin_factory_t*) {
  WaitForStartup();
  return ContainFault("clap_plugin_factory.get_plugin_count", std::uint32_t{0},
                      [] { return static_cast<std::uint32_t>(descriptors().descriptors.size()); });
}

const clap::plugin_descriptor_t* factoryDescriptor(const clap::plugin_factory_t*, std::uint32_t index) {
  WaitForStartup();
  return ContainFault("clap_plugin_factory.get_plugin_descriptor",
                      static_cast<const clap::plugin_descriptor_t*>(nullptr),
                      [&]() -> const clap::plugin_descriptor_t* {
                        const descriptorSet& s = descriptors();
                        // With two classes, indexes 0 and 1 give a descriptor and 2 gives null.
                        // The host may hold on to the pointer, as the set never changes.
                        return index < s.descriptors.size() ? &s.descriptors[index] : nullptr;
                      });
}

// No host call here: the host's object is only kept.
const clap::plugin_t* factoryCreate(const clap::plugin_factory_t*, const clap::host_t* host, const char* id) {
  WaitForStartup();
  return ContainFault("clap_plugin_factory.create_plugin", static_cast<const clap::plugin_t*>(nullptr),
                      [&]() -> const clap::plugin_t* {
                        // The version is tested before an instance is made, so an incompatible
                        // host costs nothing but this comparison. The null test of `host` has to
                        // precede it.
                        if (host == nullptr || id == nullptr || !clap::IsCompatible(host->clap_version)) {
                          return nullptr;
                        }
                        const descriptorSet& s = descriptors();
                        for (std::size_t i = 0; i < s.infos.size(); ++i) {
                          // A std::string against a C string compares characters, so the host may
                          // pass its own copy of the ID. The first match settles the call: a
                          // failure after it returns null and does not try later classes.
                          if (s.infos[i].ID != id) continue;
                          std::unique_ptr<Processor> processor = s.classes[i]->plugin->CreateProcessor();
                          if (!processor) return nullptr;
                          // The instance gets the address of the descriptor in the static set,
                          // which outlives it. `host` is passed along without being called.
                          auto c = std::make_unique<clapPlugin>(&s.descriptors[i], host, std::move(processor));
                          if (Error err = c->prepare()) {
                            // Goes to stderr because the host's log extension is fetched only in
                            // init, which has not run yet. Returning null lets the unique_ptr free
                            // the half-prepared instance.
                            std::fprintf(stderr, "norvel: %s\n", err.Message().c_str());
                            return nullptr;
                          }
                          // Ownership passes to the host here, and only pluginDestroy takes it
                          // back. The release comes last, so a fault in an earlier step still
                          // frees the instance.
                          return c.release()->object();
                        }
                        return nullptr;
                      });
}

constexpr clap::plugin_factory_t kFactory{factoryCount, factoryDescriptor, factoryCreate};

// ---------------------------------------------------------------------------------------------
// The entry record's calls: counted, working only on the first init and the last deinit.

std::mutex entryMu;
int entryCount = 0;  // guarded by entryMu

}  // namespace

clapPlugin* pluginOf(const clap::plugin_t* plugin) {
  // Our objects carry our slots.
  if (plugin == nullptr || plugin->init != pluginInit) return nullptr;
  // Reached only when init is this module's own function, which makes the cast valid. The test
  // tells our objects from foreign ones, not one instance from another, and it reads the object,
  // so it cannot recognise one already destroyed.
  return static_cast<clapPlugin*>(plugin->plugin_data);
}

// Fills the function slots only; the descriptor and plugin_data are left to the caller. Without
// the init slot pluginOf would take the object for a foreign one, and all the slots that go
// through it would give their fixed answers.
void fillPluginSlots(clap::plugin_t& object) {
  object.init = pluginInit;
  object.destroy = pluginDestroy;
  object.activate = pluginActivate;
  object.deactivate = pluginDeactivate;
  object.start_processing = pluginStartProcessing;
  object.stop_processing = pluginStopProcessing;
  object.reset = pluginReset;
  object.process = pluginProcess;
  object.get_extension = pluginGetExtension;
  object.on_main_thread = pluginOnMainThread;
}

const char* ClapFeatureWord(plugin::Feature feature) {
  // No default case, so a compiler that checks switches over enums can point out a feature added
  // without a word. The words are constants, so descriptors() may store the pointers without
  // copying.
  switch (feature) {
    case plugin::Feature::AudioEffect:
      return clap::kFeatureAudioEffect;
    case plugin::Feature::PitchShifter:
      return clap::kFeaturePitchShifter;
    case plugin::Feature::Stereo:
      return clap::kFeatureStereo;
  }
  return "";
}

bool ClapEntryInit(const char*) {
  WaitForStartup();
  return ContainFault("clap_entry.init", false, [] {
    std::lock_guard lock(entryMu);
    // The classes were registered as the module loaded; resources are found from the module's
    // own mapping, so the path is not needed.
    if (RegisteredClasses() == nullptr) return false;
    // Counted only on success, so an init that answered false has nothing to be undone by a
    // deinit.
    ++entryCount;
    return true;
  });
}

void ClapEntryDeinit() {
  WaitForStartup();
  ContainFault("clap_entry.deinit", [] {
    std::lock_guard lock(entryMu);
    // The test keeps a surplus deinit from taking the count below zero: init, deinit, deinit gives
    // 1, 0, 0, and the next init starts from 1 again.
    if (entryCount > 0) --entryCount;
  });
}

const void* ClapEntryGetFactory(const char* factoryID) {
  WaitForStartup();
  return ContainFault("clap_entry.get_factory", static_cast<const void*>(nullptr), [&]() -> const void* {
    if (factoryID == nullptr) return nullptr;
    // strcmp needs the null test above. An ID that is not the plug-in factory's goes on to the
    // preset factory, which knows two spellings of its own and answers null to others.
    if (std::strcmp(factoryID, clap::kPluginFactoryId) == 0) return &kFactory;
    return ClapPresetDiscoveryFactory(factoryID);
  });
}

}  // namespace norvel
