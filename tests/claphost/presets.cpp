/*
 * Plays the host in preset discovery by filling C callback tables whose functions write what a
 * provider reports into C++ objects. Each constructor stores its own address in the table's data
 * pointer, and the callbacks, being lambdas without captures, find their object again through it.
 * An indexer takes declarations, while a receiver takes presets one at a time: begin_preset opens
 * an entry and the setters after it fill in the newest one.
 */
#include "claphost/presets.h"

#include "claphost/host.h"

namespace claphost {

const clap::preset_discovery_factory_t* PresetFactory(const char* id) {
  // The cast from the factory's untyped pointer checks nothing, so id must name a preset discovery
  // factory; a null answer stays null.
  return static_cast<const clap::preset_discovery_factory_t*>(SharedModule().entry->get_factory(id));
}

namespace {

// Valid only while the object stays at the address its constructor stored, which is why copying is
// deleted.
Indexer& indexerOf(const clap::preset_discovery_indexer_t* i) { return *static_cast<Indexer*>(i->indexer_data); }

Receiver& receiverOf(const clap::preset_discovery_metadata_receiver_t* r) {
  return *static_cast<Receiver*>(r->receiver_data);
}

}  // namespace

Indexer::Indexer() {
  indexer_.clap_version = clap::kVersion;
  indexer_.name = "Brevik test indexer";
  indexer_.vendor = "KOV Project";
  indexer_.url = "";
  indexer_.version = "1";
  indexer_.indexer_data = this;
  indexer_.declare_filetype = [](const clap::preset_discovery_indexer_t* i, const clap::preset_discovery_filetype_t*) {
    ++indexerOf(i).filetypes;
    return true;
  };
  indexer_.declare_location = [](const clap::preset_discovery_indexer_t* i,
                                 const clap::preset_discovery_location_t* l) {
    // A null name becomes an empty string, but a null location stays nullopt, so a test can tell
    // it from an empty one.
    Location copy{l->flags, l->name != nullptr ? l->name : "", l->kind, std::nullopt};
    if (l->location != nullptr) copy.location = l->location;
    indexerOf(i).locations.push_back(std::move(copy));
    return true;
  };
  indexer_.declare_soundpack = [](const clap::preset_discovery_indexer_t* i,
                                  const clap::preset_discovery_soundpack_t*) {
    ++indexerOf(i).soundpacks;
    return true;
  };
  indexer_.get_extension = [](const clap::preset_discovery_indexer_t* i, const char*) -> const void* {
    ++indexerOf(i).extensionQueries;
    return nullptr;
  };
}

Receiver::Receiver(std::size_t accept) : accept_(accept) {
  receiver_.receiver_data = this;
  receiver_.on_error = [](const clap::preset_discovery_metadata_receiver_t* r, std::int32_t, const char* message) {
    // A null message still adds an entry, so the size of errors counts the calls.
    receiverOf(r).errors.push_back(message != nullptr ? message : "");
  };
  receiver_.begin_preset = [](const clap::preset_discovery_metadata_receiver_t* r, const char* name, const char* key) {
    Receiver& self = receiverOf(r);
    DiscoveredPreset preset;
    preset.name = name != nullptr ? name : "";
    if (key != nullptr) preset.key = key;
    self.presets.push_back(std::move(preset));
    // Compared after the push, so a refused preset is recorded too: with accept_ 2, the third call
    // makes the size 3, closes the receiver and returns false.
    self.open_ = self.presets.size() <= self.accept_;
    if (!self.open_) ++self.refused;
    return self.open_;
  };
  receiver_.add_plugin_id = [](const clap::preset_discovery_metadata_receiver_t* r,
                               const clap::universal_plugin_id_t* id) {
    Receiver& self = receiverOf(r);
    // Checking open_ first also keeps back() from being called on an empty vector before any
    // begin_preset.
    if (!self.open_ || id == nullptr) {
      ++self.strayCalls;
      return;
    }
    self.presets.back().pluginIDs.emplace_back(id->abi != nullptr ? id->abi : "", id->id != nullptr ? id->id : "");
  };
  receiver_.set_flags = [](const clap::preset_discovery_metadata_receiver_t* r, std::uint32_t flags) {
    Receiver& self = receiverOf(r);
    if (!self.open_) {
      ++self.strayCalls;
      return;
    }
    self.presets.back().flags = flags;
  };
  receiver_.set_soundpack_id = [](const clap::preset_discovery_metadata_receiver_t* r, const char*) {
    // Counted whether or not a preset is open, so this setter and those below leave strayCalls
    // alone.
    ++receiverOf(r).otherCalls;
  };
  receiver_.add_creator = [](const clap::preset_discovery_metadata_receiver_t* r, const char*) {
    ++receiverOf(r).otherCalls;
  };
  receiver_.set_description = [](const clap::preset_discovery_metadata_receiver_t* r, const char*) {
    ++receiverOf(r).otherCalls;
  };
  receiver_.set_timestamps = [](const clap::preset_discovery_metadata_receiver_t* r, clap::timestamp, clap::timestamp) {
    ++receiverOf(r).otherCalls;
  };
  receiver_.add_feature = [](const clap::preset_discovery_metadata_receiver_t* r, const char*) {
    ++receiverOf(r).otherCalls;
  };
  receiver_.add_extra_info = [](const clap::preset_discovery_metadata_receiver_t* r, const char*, const char*) {
    ++receiverOf(r).otherCalls;
  };
}

}  // namespace claphost
