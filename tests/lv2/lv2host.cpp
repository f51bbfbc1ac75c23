/*
 * Drives LV2 plug-ins from tests through lilv. One process-wide World owns the lilv world, the
 * URID map and the preset nodes, and each Host borrows from it to look up a plug-in, build its
 * features and instantiate it. Control values live in one array whose slots the instance is
 * connected to, so setting a port, restoring a state and applying a preset all come down to writes
 * that the next run reads. Audio buffers are instead connected anew for each block. A Host has to
 * be activated before it runs, and its bool conversion tells whether instantiation worked.
 */
#include "lv2/lv2host.h"

#include <gtest/gtest.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace lv2test {

// ---------------------------------------------------------------------------------------------
// World

namespace {
std::string scratchDir;
// Unlinks the symlink, not the bundle it points to, and does so first because rmdir only removes
// an empty directory.
void removeScratch() {
  if (scratchDir.empty()) return;
  std::remove((scratchDir + "/Brevik.lv2").c_str());
  rmdir(scratchDir.c_str());
}
}  // namespace

World& World::Get() {
  static World world;
  return world;
}

World::World() {
  char dir[] = "/tmp/brevik-lv2-XXXXXX";
  if (mkdtemp(dir) == nullptr) return;
  scratchDir = dir;
  // Registered while the static World is still being constructed, so at exit the World's
  // destructor runs first and the directory outlives the lilv world.
  std::atexit(removeScratch);
  if (symlink(BREVIK_LV2_BUNDLE, (scratchDir + "/Brevik.lv2").c_str()) != 0) return;
  // Has to precede lilv_world_load_all, which searches LV2_PATH for bundles. An earlier return
  // leaves world_ null.
  setenv("LV2_PATH", scratchDir.c_str(), 1);
  world_ = lilv_world_new();
  lilv_world_load_all(world_);
}

World::~World() {
  for (LilvNodes* nodes : keep_) lilv_nodes_free(nodes);
  if (world_ != nullptr) lilv_world_free(world_);
}

const LilvPlugin* World::plugin(const std::string& uri) const {
  LilvNode* node = lilv_new_uri(world_, uri.c_str());
  const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
  lilv_node_free(node);
  return p;
}

// The returned nodes belong to collections held in keep_ until the World is destroyed, so callers
// must not free them. Presets without a label are left out, and if two share a label the later one
// replaces the earlier.
std::map<std::string, const LilvNode*> World::presets(const LilvPlugin* plugin) const {
  std::map<std::string, const LilvNode*> out;
  LilvNode* preset = lilv_new_uri(world_, LV2_PRESETS__Preset);
  LilvNode* label = lilv_new_uri(world_, LILV_NS_RDFS "label");
  LilvNodes* related = lilv_plugin_get_related(plugin, preset);
  const_cast<World*>(this)->keep_.push_back(related);
  LILV_FOREACH(nodes, i, related) {
    const LilvNode* p = lilv_nodes_get(related, i);
    // Loads the preset's own data file into the world, since the label looked up next may be
    // stated only there.
    lilv_world_load_resource(world_, p);
    LilvNodes* labels = lilv_world_find_nodes(world_, p, label, nullptr);
    if (labels != nullptr && lilv_nodes_size(labels) > 0) out[lilv_node_as_string(lilv_nodes_get_first(labels))] = p;
    lilv_nodes_free(labels);
  }
  lilv_node_free(label);
  lilv_node_free(preset);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Host

Host::Host(const std::string& uri, double rate, std::uint32_t maxBlock)
    : maxBlock_(static_cast<std::int32_t>(maxBlock)) {
  World& w = World::Get();
  plugin_ = w.plugin(uri);
  if (plugin_ == nullptr) {
    ADD_FAILURE() << "no LV2 plug-in " << uri;
    return;
  }
  URIDs& ids = w.urids();
  const std::uint32_t ports = lilv_plugin_get_num_ports(plugin_);
  // Sized once and never resized: the instance keeps pointers to these elements, which a
  // reallocation would leave dangling.
  values_.assign(ports, 0.0f);
  std::vector<float> defaults(ports), minimum(ports), maximum(ports);
  lilv_plugin_get_port_ranges_float(plugin_, minimum.data(), maximum.data(), defaults.data());
  LilvNode* audio = w.uri(LILV_URI_AUDIO_PORT);
  LilvNode* input = w.uri(LILV_URI_INPUT_PORT);
  LilvNode* control = w.uri(LILV_URI_CONTROL_PORT);
  for (std::uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
    symbols_[lilv_node_as_string(lilv_port_get_symbol(plugin_, port))] = i;
    if (lilv_port_is_a(plugin_, port, audio)) {
      (lilv_port_is_a(plugin_, port, input) ? audioIn_ : audioOut_).push_back(i);
    } else if (lilv_port_is_a(plugin_, port, control)) {
      // lilv reports NaN for a port with no default; such a port stays at 0.
      if (!std::isnan(defaults[i])) values_[i] = defaults[i];
      // A control port that is not an input is taken as the latency output; with several, the
      // highest index wins.
      if (!lilv_port_is_a(plugin_, port, input)) latencyPort_ = i;
    }
  }
  lilv_node_free(control);
  lilv_node_free(input);
  lilv_node_free(audio);

  mapFeature_ = {LV2_URID__map, ids.mapFeature()};
  unmapFeature_ = {LV2_URID__unmap, ids.unmapFeature()};
  features_ = {&mapFeature_, &unmapFeature_};
  if (maxBlock_ > 0) {
    // The option points at the member maxBlock_, so the value lives as long as the Host. Both
    // entries are pushed before data() is taken, as growing the vector could move them. The zeroed
    // entry ends the array.
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, ids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
                        ids.map(LV2_ATOM__Int), &maxBlock_});
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
    features_.push_back(&optionsFeature_);
  }
  // LV2 feature arrays end with a null pointer.
  features_.push_back(nullptr);
  instance_ = lilv_plugin_instantiate(plugin_, rate, features_.data());
  if (instance_ == nullptr) return;
  for (std::uint32_t i = 0; i < ports; ++i) {
    // Audio ports are skipped here because runBlock connects them to the buffers of each call.
    if (std::find(audioIn_.begin(), audioIn_.end(), i) == audioIn_.end() &&
        std::find(audioOut_.begin(), audioOut_.end(), i) == audioOut_.end()) {
      lilv_instance_connect_port(instance_, i, &values_[i]);
    }
  }
}

Host::~Host() {
  if (instance_ == nullptr) return;
  if (active_) lilv_instance_deactivate(instance_);
  lilv_instance_free(instance_);
}

// An unknown symbol fails the test without stopping it and yields 0, so value() then refers to
// port 0.
std::uint32_t Host::index(const std::string& symbol) const {
  auto it = symbols_.find(symbol);
  EXPECT_NE(it, symbols_.end()) << "no port " << symbol;
  return it == symbols_.end() ? 0 : it->second;
}

void Host::activate() {
  lilv_instance_activate(instance_);
  active_ = true;
}

void Host::deactivate() {
  lilv_instance_deactivate(instance_);
  active_ = false;
}

// Needs a live instance with at least two audio inputs and two audio outputs, taken as left and
// right in port index order.
void Host::runBlock(const float* inL, const float* inR, float* outL, float* outR, std::uint32_t n) {
  lilv_instance_connect_port(instance_, audioIn_[0], const_cast<float*>(inL));
  lilv_instance_connect_port(instance_, audioIn_[1], const_cast<float*>(inR));
  lilv_instance_connect_port(instance_, audioOut_[0], outL);
  lilv_instance_connect_port(instance_, audioOut_[1], outR);
  lilv_instance_run(instance_, n);
}

// `changes` must be sorted by frame, `block` must be above 0, and both input channels need equal
// length. With 150 frames, blocks of 64 and a change at 100, the blocks are 0-64, 64-100 and
// 100-150, the last one with the new value. A change at or past the end of the signal is never
// applied.
Stereo Host::run(const Stereo& in, std::size_t block, const std::vector<PortChange>& changes, bool inPlace) {
  Stereo out{std::vector<float>(in.l.size()), std::vector<float>(in.r.size())};
  if (inPlace) out = in;
  std::size_t next = 0;
  for (std::size_t at = 0; at < in.l.size();) {
    for (; next < changes.size() && changes[next].at <= at; ++next) value(changes[next].symbol) = changes[next].value;
    std::size_t n = std::min(block, in.l.size() - at);
    // The loop above consumed every change up to `at`, so the distance to the next one is at least
    // 1 and the block cannot become empty.
    if (next < changes.size()) n = std::min(n, changes[next].at - at);
    const float* l = inPlace ? out.l.data() + at : in.l.data() + at;
    const float* r = inPlace ? out.r.data() + at : in.r.data() + at;
    runBlock(l, r, out.l.data() + at, out.r.data() + at, static_cast<std::uint32_t>(n));
    at += n;
  }
  return out;
}

// The caller owns the result and releases it with lilv_state_free. Port values come from values_
// through the callback, typed as atom floats, the one type restore accepts.
LilvState* Host::save() {
  World& w = World::Get();
  auto get = [](const char* symbol, void* user, std::uint32_t* size, std::uint32_t* type) -> const void* {
    auto* self = static_cast<Host*>(user);
    auto it = self->symbols_.find(symbol);
    if (it == self->symbols_.end()) return nullptr;
    *size = sizeof(float);
    *type = World::Get().urids().map(LV2_ATOM__Float);
    return &self->values_[it->second];
  };
  return lilv_state_new_from_instance(plugin_, instance_, w.urids().mapFeature(), nullptr, nullptr, nullptr, nullptr,
                                      get, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
}

void Host::restore(const LilvState* state) {
  auto set = [](const char* symbol, void* user, const void* value, std::uint32_t size, std::uint32_t type) {
    auto* self = static_cast<Host*>(user);
    auto it = self->symbols_.find(symbol);
    // Size and type are checked before the copy; a mismatch fails the test and skips that value,
    // while the remaining ones are still restored.
    if (it == self->symbols_.end() || size != sizeof(float) || type != World::Get().urids().map(LV2_ATOM__Float)) {
      ADD_FAILURE() << "a state value for " << symbol << " of another kind";
      return;
    }
    std::memcpy(&self->values_[it->second], value, sizeof(float));
  };
  lilv_state_restore(state, instance_, set, this, 0, features_.data());
}

void Host::applyPreset(const std::string& label) {
  World& w = World::Get();
  const auto presets = w.presets(plugin_);
  auto it = presets.find(label);
  // ASSERT_NE returns from this function on failure, so a missing or unloadable preset leaves the
  // instance and port values as they were.
  ASSERT_NE(it, presets.end()) << "no preset " << label;
  LilvState* state = lilv_state_new_from_world(w.world(), w.urids().mapFeature(), it->second);
  ASSERT_NE(state, nullptr) << "preset " << label << " does not load";
  restore(state);
  lilv_state_free(state);
}

}  // namespace lv2test
