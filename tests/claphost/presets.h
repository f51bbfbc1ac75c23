// The host's side of preset discovery for the end-to-end tests: the module's discovery factory,
// an indexer that records what a provider declares, and a metadata receiver that records every
// preset a provider describes. (The host object's preset-load extension, which records the
// plug-in's loaded and on_error calls, is in host.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clap/clap.h"

namespace claphost {

// The shared module's answer to get_factory(id), as the discovery factory it should be.
const clap::preset_discovery_factory_t* PresetFactory(const char* id);

class Indexer {
 public:
  Indexer();
  Indexer(const Indexer&) = delete;
  Indexer& operator=(const Indexer&) = delete;
  const clap::preset_discovery_indexer_t* get() const { return &indexer_; }

  struct Location {
    std::uint32_t flags = 0;
    std::string name;
    std::uint32_t kind = 0;
    std::optional<std::string> location;
  };
  std::vector<Location> locations;
  int filetypes = 0;
  int soundpacks = 0;
  int extensionQueries = 0;
  // Every call the provider made, of any kind.
  int calls() const { return static_cast<int>(locations.size()) + filetypes + soundpacks + extensionQueries; }

 private:
  clap::preset_discovery_indexer_t indexer_{};
};

struct DiscoveredPreset {
  std::string name;
  std::optional<std::string> key;
  std::vector<std::pair<std::string, std::string>> pluginIDs;  // abi, id
  std::uint32_t flags = 0;
};

class Receiver {
 public:
  // Answers begin_preset with false after `accept` presets.
  explicit Receiver(std::size_t accept = SIZE_MAX);
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  const clap::preset_discovery_metadata_receiver_t* get() const { return &receiver_; }

  std::vector<DiscoveredPreset> presets;  // each begun, refused ones included
  std::vector<std::string> errors;
  int refused = 0;
  int strayCalls = 0;  // a setter before any preset was begun, or after one was refused
  // Setters of what the provider has no data for: sound packs, creators, descriptions, times,
  // features, extra information.
  int otherCalls = 0;

 private:
  std::size_t accept_;
  bool open_ = false;  // the last begin_preset was accepted
  clap::preset_discovery_metadata_receiver_t receiver_{};
};

}  // namespace claphost
