// A small LV2 host on lilv: finds the built bundle through a scratch LV2_PATH that holds only it,
// instantiates a class by URI with urid:map and the block-length options, keeps every control
// port's value and runs whole signals in blocks, with port values set at chosen frames (each
// starts a block). State is saved and restored through lilv, presets applied through lilv.
#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "offlinehost/lv2_urids.h"

namespace lv2test {

inline constexpr const char* kCurrentURI = "https://kovproject.org/brevik";
inline constexpr const char* kEarlyURI = "https://kovproject.org/brevik-2009";

struct Stereo {
  std::vector<float> l, r;
};

// A port value set when the signal reaches frame `at`.
struct PortChange {
  std::size_t at;
  std::string symbol;
  float value;
};

// URIDs for the host and for lilv's state code.
using URIDs = offlinehost::URIDMap;

// The world of the built bundle alone, loaded once per process.
class World {
 public:
  static World& Get();
  ~World();
  LilvWorld* world() const { return world_; }
  const LilvPlugin* plugin(const std::string& uri) const;
  // The bundle's presets of a class, by label.
  std::map<std::string, const LilvNode*> presets(const LilvPlugin* plugin) const;
  URIDs& urids() { return urids_; }
  LilvNode* uri(const char* text) const { return lilv_new_uri(world_, text); }

 private:
  World();
  LilvWorld* world_ = nullptr;
  URIDs urids_;
  std::vector<LilvNodes*> keep_;
};

class Host {
 public:
  // `maxBlock` is what the options promise as bufsz:maxBlockLength (0: no options at all).
  Host(const std::string& uri, double rate, std::uint32_t maxBlock);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  explicit operator bool() const { return instance_ != nullptr; }
  const LilvPlugin* plugin() const { return plugin_; }
  LilvInstance* instance() const { return instance_; }

  std::uint32_t index(const std::string& symbol) const;
  float& value(const std::string& symbol) { return values_[index(symbol)]; }
  float latency() const { return values_[latencyPort_]; }

  void activate();
  void deactivate();

  // Runs `in` through in blocks of `block`, cut also at every change's frame (the changes apply
  // at the start of the block from it on); `inPlace` hands the plug-in the output buffers as its
  // input too.
  Stereo run(const Stereo& in, std::size_t block, const std::vector<PortChange>& changes = {}, bool inPlace = false);
  // One block over the caller's buffers, as a host's audio thread runs it.
  void runBlock(const float* inL, const float* inR, float* outL, float* outR, std::uint32_t n);

  // Through lilv: the instance's state and the port values, as a state snapshot.
  LilvState* save();
  // Through lilv: the snapshot's properties into the instance, then its port values.
  void restore(const LilvState* state);
  void applyPreset(const std::string& label);

 private:
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  std::vector<float> values_;
  std::map<std::string, std::uint32_t> symbols_;
  std::vector<std::uint32_t> audioIn_, audioOut_;
  std::uint32_t latencyPort_ = 0;
  std::int32_t maxBlock_ = 0;
  std::vector<LV2_Options_Option> options_;
  LV2_Feature mapFeature_{}, unmapFeature_{}, optionsFeature_{};
  std::vector<const LV2_Feature*> features_;
  bool active_ = false;
};

}  // namespace lv2test
