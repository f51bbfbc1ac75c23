// The LV2 back end, through lilv: a world of its own that loads only the given bundle, the
// classes and factory presets in the order the bundle's manifest lists them, and per instance
// the control ports as parameters (plain values, by port name), a program as its preset applied
// through lilv's state, and the latency port. liblilv is loaded when an LV2 bundle is, so that
// the programs built on this host run on systems without it as long as they are not asked for
// LV2.
#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "offlinehost/lv2_urids.h"
#include "offlinehost/offline_host.h"
#include "offlinehost/plugin.h"

namespace offlinehost {

namespace {

// The lilv calls this host makes, looked up in the library by name.
// clang-format off
#define OFFLINEHOST_LILV_CALLS(X) \
  X(world_new) X(world_free) X(world_load_bundle) X(world_load_resource) X(world_get_all_plugins) \
  X(world_find_nodes) X(new_uri) X(new_file_uri) X(node_free) X(node_as_string) X(node_as_uri) \
  X(node_as_float) X(plugins_begin) X(plugins_next) X(plugins_is_end) X(plugins_get) \
  X(plugin_get_uri) X(plugin_get_name) X(plugin_get_class) X(plugin_class_get_label) \
  X(plugin_get_author_name) X(plugin_get_num_ports) X(plugin_get_port_by_index) \
  X(plugin_get_port_ranges_float) X(plugin_get_related) X(plugin_get_required_features) \
  X(plugin_instantiate) X(instance_free) X(port_get_symbol) X(port_get_name) X(port_is_a) \
  X(port_has_property) X(port_get) X(port_get_scale_points) X(scale_points_begin) \
  X(scale_points_next) X(scale_points_is_end) X(scale_points_get) X(scale_points_free) \
  X(scale_point_get_label) X(scale_point_get_value) X(nodes_begin) X(nodes_next) X(nodes_is_end) \
  X(nodes_get) X(nodes_free) X(state_new_from_world) X(state_restore) X(state_free)
// clang-format on

struct lilvLibrary {
// Each slot takes its type from lilv's own header, and decltype alone does not make the program
// link to the library. The lilv_instance_ calls for connecting, running, activating and
// deactivating are not in the list because the header defines them inline.
#define OFFLINEHOST_LILV_SLOT(name) decltype(&::lilv_##name) name = nullptr;
  OFFLINEHOST_LILV_CALLS(OFFLINEHOST_LILV_SLOT)
#undef OFFLINEHOST_LILV_SLOT
};

// The library is loaded on first use. A throw leaves the static unset, so the next call tries
// again. The handle is not closed, so the pointers stay good until the process ends.
const lilvLibrary& lilv() {
  static const lilvLibrary library = [] {
    constexpr const char* kFile = "liblilv-0.so.0";
    void* handle = dlopen(kFile, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      throw HostError(std::string("LV2 hosting needs ") + kFile + " (Debian: liblilv-0-0): " + dlerror());
    }
    lilvLibrary l;
// A symbol that an installed lilv lacks is reported by name at load, instead of ending in a call
// through a null pointer later.
#define OFFLINEHOST_LILV_BIND(name)                                          \
  l.name = reinterpret_cast<decltype(l.name)>(dlsym(handle, "lilv_" #name)); \
  if (l.name == nullptr) throw HostError(std::string(kFile) + " lacks lilv_" #name);
    OFFLINEHOST_LILV_CALLS(OFFLINEHOST_LILV_BIND)
#undef OFFLINEHOST_LILV_BIND
    return l;
  }();
  return library;
}

// A node made here, freed when it goes.
struct ownedNode {
  // Takes the node over, so it must be one the caller has to free, such as the result of new_uri.
  // Copies are forbidden because both would free the same node.
  explicit ownedNode(LilvNode* n) : node(n) {}
  ~ownedNode() { lilv().node_free(node); }
  ownedNode(const ownedNode&) = delete;
  ownedNode& operator=(const ownedNode&) = delete;
  operator const LilvNode*() const { return node; }
  LilvNode* node;
};

// The nodes handed to f still belong to the collection, so f may keep a pointer only if the
// collection is kept as well.
template <class F>
void eachNode(const LilvNodes* nodes, F&& f) {
  const lilvLibrary& L = lilv();
  for (LilvIter* i = L.nodes_begin(nodes); !L.nodes_is_end(nodes, i); i = L.nodes_next(nodes, i))
    f(L.nodes_get(nodes, i));
}

// The short unit names of the units the bundle uses.
std::string unitName(const std::string& uri) {
  // Only the part after the last # counts: a URI ending in #hz gives "Hz", one ending in #db comes
  // back as "db", and one without # gives an empty name.
  const std::size_t hash = uri.rfind('#');
  const std::string unit = hash == std::string::npos ? "" : uri.substr(hash + 1);
  if (unit == "cent") return "cents";
  if (unit == "ms") return "ms";
  if (unit == "hz") return "Hz";
  if (unit == "pc") return "%";
  return unit;
}

// Nine significant digits are enough to tell any two floats apart, and the stream's default format
// drops trailing zeros, so 440 prints as "440".
std::string shortest(double v) {
  std::ostringstream s;
  s.precision(9);
  s << v;
  return s.str();
}

// Both kinds of pointer are borrowed: the plug-in belongs to the module's world, the preset nodes
// to the collections the module keeps in related_.
struct lv2Class {
  const LilvPlugin* plugin;
  std::vector<std::pair<std::string, const LilvNode*>> presets;  // label, preset
};

class lv2Module;

class lv2Plugin final : public Plugin {
 public:
  lv2Plugin(lv2Module& module, const lv2Class& c);
  ~lv2Plugin() override;

  std::string Display(const PluginParam& p, double plain) const override {
    // The port's values are floats, so plain is narrowed before it is compared; a double 0.1 would
    // not equal the float 0.1. The parameter's id is its port index, which is also the index into
    // scalePoints_.
    for (const auto& [value, label] : scalePoints_[p.id]) {
      if (value == static_cast<float>(plain)) return label;
    }
    return shortest(static_cast<float>(plain));
  }
  void SelectProgram(int index) override {
    if (index < 0 || index >= static_cast<int>(programs_.size()))
      throw HostError("no program " + std::to_string(index));
    if (instance_ != nullptr) throw HostError("a program is chosen before processing starts");
    // Programs take the negative numbers so that port 0 stays free for values: program 0 is stored
    // as -1 and program 3 as -4, which Start turns back with -1 - (-4) = 3.
    steps_.push_back({-1 - index, 0});
  }
  void Set(const PluginParam& p, double plain) override {
    if (instance_ != nullptr) throw HostError("parameters are set before processing starts");
    // The value is only noted here, because there is no instance yet; Start writes it to the port
    // in its turn.
    steps_.push_back({static_cast<int>(p.id), static_cast<float>(plain)});
  }
  void Start(double sampleRate, std::int32_t maxBlock) override;
  void Stop() override {
    // Only deactivates. The instance stays until the destructor, and since Start refuses to run
    // while there is one, a stopped plug-in cannot be started again.
    if (!active_) return;
    lilv_instance_deactivate(instance_);
    active_ = false;
  }
  std::uint32_t Latency() const override {
    // Without a latency port the index is UINT32_MAX, which fails the comparison and gives 0. A
    // NaN, infinite or negative report also gives 0, and 511.6 is rounded to 512.
    const float v = latencyPort_ < values_.size() ? values_[latencyPort_] : 0.0f;
    return std::isfinite(v) && v > 0 ? static_cast<std::uint32_t>(std::lround(v)) : 0;
  }
  std::uint32_t Tail() const override { return 0; }
  void Process(float* inL, float* inR, float* outL, float* outR, std::int32_t n) override {
    // The audio ports are connected anew for each block, as the caller may pass other buffers each
    // time. The control ports stay connected to values_ from Start on.
    lilv_instance_connect_port(instance_, audio_[0], inL);
    lilv_instance_connect_port(instance_, audio_[1], inR);
    lilv_instance_connect_port(instance_, audio_[2], outL);
    lilv_instance_connect_port(instance_, audio_[3], outR);
    lilv_instance_run(instance_, static_cast<std::uint32_t>(n));
  }

 private:
  void applyPreset(std::size_t index);

  lv2Module& module_;
  // Refers into the module's `classes`, so the module must outlive the instance and that vector
  // must not change once instances exist.
  const lv2Class& class_;
  LilvInstance* instance_ = nullptr;
  bool active_ = false;
  // Sized once in the constructor. Start hands the addresses of its elements to the instance, so
  // it must not be resized afterwards.
  std::vector<float> values_;  // every port's control value, connected
  // Finds a port's index by its symbol, the name under which presets store their values.
  std::map<std::string, std::uint32_t> symbols_;
  std::vector<std::vector<std::pair<float, std::string>>> scalePoints_;  // by port
  std::uint32_t audio_[4]{};                                             // in L, in R, out L, out R
  std::uint32_t latencyPort_ = UINT32_MAX;
  // What was chosen before the start, in order: a program (-1 - index) or a port and its value.
  std::vector<std::pair<int, float>> steps_;
  // A member and not a local, because the options handed to the instance point at it.
  std::int32_t blockLength_ = 0;
  std::vector<LV2_Options_Option> options_;
  LV2_Feature mapFeature_{}, unmapFeature_{}, optionsFeature_{}, boundedFeature_{};
  std::vector<const LV2_Feature*> features_;
};

class lv2Module final : public PluginModule {
 public:
  explicit lv2Module(const std::string& bundle) {
    const lilvLibrary& L = lilv();
    world_ = L.world_new();
    std::string dir = bundle;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // lilv expects a bundle's URI to end in a slash, so any slashes given are stripped and exactly
    // one is added.
    ownedNode uri(L.new_file_uri(world_, nullptr, (dir + "/").c_str()));
    L.world_load_bundle(world_, uri);

    // The manifest names the classes and their presets in the bundle's own order; lilv keeps
    // them sorted otherwise.
    std::string manifest;
    {
      // If the manifest cannot be read the text stays empty, every place is then 0, and the stable
      // sort leaves lilv's order as it is.
      std::ifstream f(dir + "/manifest.ttl");
      std::stringstream s;
      s << f.rdbuf();
      manifest = s.str();
    }
    // The angle brackets belong to the search, so that a URI which is the beginning of a longer
    // one does not match inside it. A URI that is not found goes to the end.
    auto place = [&](const LilvNode* n) {
      const std::size_t at = manifest.find("<" + std::string(L.node_as_uri(n)) + ">");
      return at == std::string::npos ? manifest.size() : at;
    };
    auto byPlace = [&](auto& list, auto key) {
      std::stable_sort(list.begin(), list.end(),
                       [&](const auto& a, const auto& b) { return place(key(a)) < place(key(b)); });
    };

    const LilvPlugins* all = L.world_get_all_plugins(world_);
    for (LilvIter* i = L.plugins_begin(all); !L.plugins_is_end(all, i); i = L.plugins_next(all, i)) {
      classes.push_back({L.plugins_get(all, i), {}});
    }
    if (classes.empty()) throw HostError(dir + " describes no LV2 plug-in");
    // Sorted before the loop below fills classes_, so that both lists share one order and Create
    // can use the same index.
    byPlace(classes, [&](const lv2Class& c) { return L.plugin_get_uri(c.plugin); });

    ownedNode presetClass(L.new_uri(world_, LV2_PRESETS__Preset));
    ownedNode label(L.new_uri(world_, LILV_NS_RDFS "label"));
    for (lv2Class& c : classes) {
      LilvNodes* related = L.plugin_get_related(c.plugin, presetClass);
      // The collection is kept for the module's life, because c.presets points at nodes inside it.
      related_.push_back(related);
      eachNode(related, [&](const LilvNode* preset) {
        // A manifest may hold little more than a pointer to the preset's own file, so that file is
        // loaded before its label is looked up. It also has to be in the world for applyPreset to
        // build a state from it.
        L.world_load_resource(world_, preset);
        LilvNodes* labels = L.world_find_nodes(world_, preset, label, nullptr);
        std::string name;
        eachNode(labels, [&](const LilvNode* l) {
          // The first non-empty label wins. A preset without one is left out and so gets no
          // program number.
          if (name.empty()) name = L.node_as_string(l);
        });
        L.nodes_free(labels);
        if (!name.empty()) c.presets.push_back({name, preset});
      });
      byPlace(c.presets, [](const auto& p) { return p.second; });

      LilvNode* name = L.plugin_get_name(c.plugin);
      const LilvPluginClass* kind = L.plugin_get_class(c.plugin);
      // A class without a name is listed under its URI, one without a kind under an empty text.
      classes_.push_back({name ? L.node_as_string(name) : L.node_as_uri(L.plugin_get_uri(c.plugin)),
                          kind ? L.node_as_string(L.plugin_class_get_label(kind)) : ""});
      L.node_free(name);
      if (vendor_.empty()) {
        if (LilvNode* author = L.plugin_get_author_name(c.plugin)) {
          vendor_ = L.node_as_string(author);
          L.node_free(author);
        }
      }
    }
  }

  ~lv2Module() override {
    // The collections were made from this world, so they are freed before it.
    for (LilvNodes* n : related_) lilv().nodes_free(n);
    lilv().world_free(world_);
  }

  // The instance keeps references to this module and to the class entry, so it has to be destroyed
  // first.
  std::unique_ptr<Plugin> Create(std::size_t classIndex) override {
    return std::make_unique<lv2Plugin>(*this, classes.at(classIndex));
  }

  LilvWorld* world_ = nullptr;
  // One map for the whole module, so that the options, the presets and the instances agree on the
  // number of each URI.
  URIDMap ids;
  std::vector<lv2Class> classes;

 private:
  std::vector<LilvNodes*> related_;
};

lv2Plugin::lv2Plugin(lv2Module& module, const lv2Class& c) : module_(module), class_(c) {
  const lilvLibrary& L = lilv();
  LilvWorld* w = module_.world_;
  const LilvPlugin* plugin = class_.plugin;
  const std::uint32_t ports = L.plugin_get_num_ports(plugin);
  values_.assign(ports, 0.0f);
  scalePoints_.resize(ports);
  std::vector<float> minimum(ports), maximum(ports), defaults(ports);
  // lilv fills in NaN for whatever a port does not declare, which is why the default is tested
  // before it is used below.
  L.plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
  ownedNode audio(L.new_uri(w, LILV_URI_AUDIO_PORT)), control(L.new_uri(w, LILV_URI_CONTROL_PORT));
  ownedNode input(L.new_uri(w, LILV_URI_INPUT_PORT)), output(L.new_uri(w, LILV_URI_OUTPUT_PORT));
  ownedNode integer(L.new_uri(w, LV2_CORE__integer)), toggled(L.new_uri(w, LV2_CORE__toggled));
  ownedNode enumeration(L.new_uri(w, LV2_CORE__enumeration)), latency(L.new_uri(w, LV2_CORE__reportsLatency));
  ownedNode unit(L.new_uri(w, "http://lv2plug.in/ns/extensions/units#unit"));
  std::vector<std::uint32_t> ins, outs;
  for (std::uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = L.plugin_get_port_by_index(plugin, i);
    // Noted for each port, before the audio and output ports are sorted out.
    symbols_[L.node_as_string(L.port_get_symbol(plugin, port))] = i;
    if (L.port_is_a(plugin, port, audio)) {
      (L.port_is_a(plugin, port, input) ? ins : outs).push_back(i);
      continue;
    }
    // Ports that are neither audio nor control give no parameter; their value stays 0.
    if (!L.port_is_a(plugin, port, control)) continue;
    if (!std::isnan(defaults[i])) values_[i] = defaults[i];
    // Control outputs are written by the plug-in, so they are no parameters; the one that reports
    // latency is remembered for Latency.
    if (L.port_is_a(plugin, port, output)) {
      if (L.port_has_property(plugin, port, latency)) latencyPort_ = i;
      continue;
    }
    PluginParam p;
    LilvNode* name = L.port_get_name(plugin, port);
    p.title = name ? L.node_as_string(name) : L.node_as_string(L.port_get_symbol(plugin, port));
    L.node_free(name);
    if (LilvNode* u = L.port_get(plugin, port, unit)) {
      p.units = unitName(L.node_as_uri(u));
      L.node_free(u);
    }
    p.min = minimum[i];
    p.max = maximum[i];
    p.defaultPlain = values_[i];
    // A toggle has one step whatever its range. For integers and enumerations the steps are the
    // intervals, so a range of 0 to 11 gives 11.
    if (L.port_has_property(plugin, port, toggled)) {
      p.steps = 1;
    } else if (L.port_has_property(plugin, port, integer) || L.port_has_property(plugin, port, enumeration)) {
      p.steps = static_cast<std::int32_t>(std::lround(p.max - p.min));
    }
    if (LilvScalePoints* points = L.port_get_scale_points(plugin, port)) {
      for (LilvIter* k = L.scale_points_begin(points); !L.scale_points_is_end(points, k);
           k = L.scale_points_next(points, k)) {
        const LilvScalePoint* sp = L.scale_points_get(points, k);
        scalePoints_[i].push_back(
            {L.node_as_float(L.scale_point_get_value(sp)), L.node_as_string(L.scale_point_get_label(sp))});
      }
      L.scale_points_free(points);
    }
    // The id is the port index, not the place in params_, which differs as soon as an audio or
    // output port comes before. Set and Display rely on this.
    p.id = i;
    params_.push_back(p);
  }
  // Process connects exactly two inputs and two outputs, taken as left and right in port order, so
  // other layouts are refused.
  if (ins.size() != 2 || outs.size() != 2) throw HostError("the LV2 plug-in is not a stereo effect");
  audio_[0] = ins[0];
  audio_[1] = ins[1];
  audio_[2] = outs[0];
  audio_[3] = outs[1];
  // The names keep the order of class_.presets, so a program's number is also the index
  // applyPreset uses.
  for (const auto& [label, preset] : class_.presets) programs_.push_back(label);
}

lv2Plugin::~lv2Plugin() {
  if (instance_ == nullptr) return;
  // LV2 wants an active instance to be deactivated before it is freed.
  Stop();
  lilv().instance_free(instance_);
}

void lv2Plugin::Start(double sampleRate, std::int32_t maxBlock) {
  const lilvLibrary& L = lilv();
  if (instance_ != nullptr) throw HostError("the LV2 plug-in is started once");
  URIDMap& ids = module_.ids;
  blockLength_ = maxBlock;
  const LV2_URID intType = ids.map(LV2_ATOM__Int);
  // Tells the plug-in the longest and the usual block length, here the same number. The entry of
  // zeros ends the list.
  options_ = {
      {LV2_OPTIONS_INSTANCE, 0, ids.map(LV2_BUF_SIZE__maxBlockLength), sizeof blockLength_, intType, &blockLength_},
      {LV2_OPTIONS_INSTANCE, 0, ids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof blockLength_, intType, &blockLength_},
      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
  // The features are members because the instance may keep pointers to them, and applyPreset
  // passes the same array again. The null at the end of features_ closes the list.
  mapFeature_ = {LV2_URID__map, ids.mapFeature()};
  unmapFeature_ = {LV2_URID__unmap, ids.unmapFeature()};
  optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
  boundedFeature_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
  features_ = {&mapFeature_, &unmapFeature_, &optionsFeature_, &boundedFeature_, nullptr};

  // Checked before instantiation so that the error can name the features; the loop gathers all
  // that are missing instead of stopping at the first.
  LilvNodes* required = L.plugin_get_required_features(class_.plugin);
  std::string missing;
  eachNode(required, [&](const LilvNode* f) {
    const std::string uri = L.node_as_uri(f);
    bool offered = false;
    for (const LV2_Feature* have : features_) offered = offered || (have != nullptr && uri == have->URI);
    if (!offered) missing += (missing.empty() ? "" : ", ") + uri;
  });
  L.nodes_free(required);
  if (!missing.empty()) throw HostError("the LV2 plug-in requires what this host does not offer: " + missing);

  instance_ = L.plugin_instantiate(class_.plugin, sampleRate, features_.data());
  if (instance_ == nullptr) {
    throw HostError("the LV2 plug-in could not be instantiated at " +
                    std::to_string(static_cast<long long>(sampleRate)) + " Hz in blocks of " +
                    std::to_string(maxBlock) + " (is its pitch engine library in the bundle?)");
  }
  // Connects each port except the audio ones to its own element of values_. Later writes to
  // values_, by a step or a preset, therefore reach the plug-in without another call.
  for (std::uint32_t i = 0; i < values_.size(); ++i) {
    if (std::find(std::begin(audio_), std::end(audio_), i) == std::end(audio_))
      lilv_instance_connect_port(instance_, i, &values_[i]);
  }
  // Replayed in the order chosen, so the later step wins: a value set before a program is
  // overwritten if the preset holds that port, and one set after it stays. It comes after
  // instantiation because restoring a preset needs the instance.
  for (const auto& [what, value] : steps_) {
    if (what < 0) {
      applyPreset(static_cast<std::size_t>(-1 - what));
    } else {
      values_[static_cast<std::size_t>(what)] = value;
    }
  }
  lilv_instance_activate(instance_);
  active_ = true;
  // A block of no frames takes the ports' values in, so the latency port tells what they make.
  float silence[1]{};
  // The one-element arrays only provide valid addresses, as a run of 0 frames has no samples to
  // read or write. Process connects the caller's buffers before the next run, so these are not
  // used again.
  float sink[2][1]{};
  Process(silence, silence, sink[0], sink[1], 0);
}

void lv2Plugin::applyPreset(std::size_t index) {
  const lilvLibrary& L = lilv();
  const auto& [label, preset] = class_.presets.at(index);
  LilvState* state = L.state_new_from_world(module_.world_, module_.ids.mapFeature(), preset);
  if (state == nullptr) throw HostError("the LV2 preset \"" + label + "\" does not load");
  // lilv calls this once for each port value in the preset. It captures nothing, so that it
  // converts to a C function pointer, and gets the instance through user. Symbols the plug-in does
  // not have are passed over.
  auto setPort = [](const char* symbol, void* user, const void* value, std::uint32_t size, std::uint32_t type) {
    auto* self = static_cast<lv2Plugin*>(user);
    auto it = self->symbols_.find(symbol);
    if (it == self->symbols_.end()) return;
    const LV2_URID floatType = self->module_.ids.map(LV2_ATOM__Float);
    const LV2_URID doubleType = self->module_.ids.map(LV2_ATOM__Double);
    const LV2_URID intType = self->module_.ids.map(LV2_ATOM__Int);
    float& port = self->values_[it->second];
    // The type and the size must both match before the bytes are read. A double or an integer is
    // converted to the port's float, and a value of another type leaves the port as it was. memcpy
    // is used because the pointer carries no promise of alignment.
    if (type == floatType && size == sizeof(float)) {
      std::memcpy(&port, value, sizeof port);
    } else if (type == doubleType && size == sizeof(double)) {
      double d;
      std::memcpy(&d, value, sizeof d);
      port = static_cast<float>(d);
    } else if (type == intType && size == sizeof(std::int32_t)) {
      std::int32_t n;
      std::memcpy(&n, value, sizeof n);
      port = static_cast<float>(n);
    }
  };
  // Port values go through setPort into values_, which the ports are already connected to. The
  // instance and features are passed as well, so that a plug-in with the state extension can
  // restore its other properties.
  L.state_restore(state, instance_, setPort, this, 0, features_.data());
  L.state_free(state);
}

}  // namespace

std::unique_ptr<PluginModule> LoadLV2(const std::string& bundle) { return std::make_unique<lv2Module>(bundle); }

}  // namespace offlinehost
