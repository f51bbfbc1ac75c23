// Presets: the plug-in's preset-load extension, which loads a preset the host found, and the
// preset-discovery factory, through which a host's indexer lists the presets without an instance.
// A preset is named by where it lives (a location kind and a location) and, inside that, by a
// load key; built-in presets have the kind "plugin", no location and one load key each.
#pragma once

#include "clap/base.h"
#include "clap/host.h"
#include "clap/plugin.h"

namespace clap {

// Seconds since the Unix epoch.
using timestamp = std::uint64_t;
inline constexpr timestamp kTimestampUnknown = 0;

// A plug-in named across plug-in formats: the format's name ("clap") and the plug-in's ID in it.
struct universal_plugin_id_t {
  const char* abi;
  const char* id;
};
CLAP_PIN(universal_plugin_id_t, 16, 8);
CLAP_AT(universal_plugin_id_t, abi, 0);
CLAP_AT(universal_plugin_id_t, id, 8);

// ---------------------------------------------------------------------------------------------
// Where presets live, and what a preset is flagged as.

inline constexpr std::uint32_t kPresetDiscoveryLocationFile = 0;    // a file or folder path
inline constexpr std::uint32_t kPresetDiscoveryLocationPlugin = 1;  // built into the plug-in; no location

inline constexpr std::uint32_t kPresetDiscoveryIsFactoryContent = 1;
inline constexpr std::uint32_t kPresetDiscoveryIsUserContent = 2;
inline constexpr std::uint32_t kPresetDiscoveryIsDemoContent = 4;
inline constexpr std::uint32_t kPresetDiscoveryIsFavorite = 8;

// ---------------------------------------------------------------------------------------------
// Preset load: every slot on the main thread. The compatibility ID names the same table as hosts
// of the last draft ask for it; the older drafts had other slots and are not answered.

inline constexpr const char* kExtPresetLoad = "clap.preset-load/2";
inline constexpr const char* kExtPresetLoadCompat = "clap.preset-load.draft/2";

struct plugin_preset_load_t {
  bool (*from_location)(const plugin_t* plugin, std::uint32_t location_kind, const char* location,
                        const char* load_key);
};
CLAP_PIN(plugin_preset_load_t, 8, 8);
CLAP_AT(plugin_preset_load_t, from_location, 0);

struct host_preset_load_t {
  // os_error 0 when no system error applies.
  void (*on_error)(const host_t* host, std::uint32_t location_kind, const char* location, const char* load_key,
                   std::int32_t os_error, const char* msg);
  void (*loaded)(const host_t* host, std::uint32_t location_kind, const char* location, const char* load_key);
};
CLAP_PIN(host_preset_load_t, 16, 8);
CLAP_AT(host_preset_load_t, on_error, 0);
CLAP_AT(host_preset_load_t, loaded, 8);

// ---------------------------------------------------------------------------------------------
// Preset discovery: the factory from the entry's get_factory, a provider per indexing run, the
// host's indexer that the provider declares its locations to, and the receiver that a provider's
// get_metadata hands each preset to. Fast and never interactive: hosts may index in a background
// thread or process.

inline constexpr const char* kPresetDiscoveryFactoryId = "clap.preset-discovery-factory/2";
inline constexpr const char* kPresetDiscoveryFactoryIdCompat = "clap.preset-discovery-factory/draft-2";

struct preset_discovery_filetype_t {
  const char* name;
  const char* description;
  const char* file_extension;  // no dot; empty: any
};
CLAP_PIN(preset_discovery_filetype_t, 24, 8);
CLAP_AT(preset_discovery_filetype_t, name, 0);
CLAP_AT(preset_discovery_filetype_t, description, 8);
CLAP_AT(preset_discovery_filetype_t, file_extension, 16);

struct preset_discovery_location_t {
  std::uint32_t flags;
  const char* name;
  std::uint32_t kind;
  const char* location;  // null for kPresetDiscoveryLocationPlugin
};
CLAP_PIN(preset_discovery_location_t, 32, 8);
CLAP_AT(preset_discovery_location_t, flags, 0);
CLAP_AT(preset_discovery_location_t, name, 8);
CLAP_AT(preset_discovery_location_t, kind, 16);
CLAP_AT(preset_discovery_location_t, location, 24);

struct preset_discovery_soundpack_t {
  std::uint32_t flags;
  const char* id;
  const char* name;
  const char* description;
  const char* homepage_url;
  const char* vendor;
  const char* image_path;
  timestamp release_timestamp;
};
CLAP_PIN(preset_discovery_soundpack_t, 64, 8);
CLAP_AT(preset_discovery_soundpack_t, flags, 0);
CLAP_AT(preset_discovery_soundpack_t, id, 8);
CLAP_AT(preset_discovery_soundpack_t, name, 16);
CLAP_AT(preset_discovery_soundpack_t, description, 24);
CLAP_AT(preset_discovery_soundpack_t, homepage_url, 32);
CLAP_AT(preset_discovery_soundpack_t, vendor, 40);
CLAP_AT(preset_discovery_soundpack_t, image_path, 48);
CLAP_AT(preset_discovery_soundpack_t, release_timestamp, 56);

// The host's: a provider calls begin_preset per preset (name and load key required for presets
// without a file of their own), stops when it answers false, and then describes that preset.
struct preset_discovery_metadata_receiver_t {
  void* receiver_data;  // the host's own
  void (*on_error)(const preset_discovery_metadata_receiver_t* receiver, std::int32_t os_error,
                   const char* error_message);
  bool (*begin_preset)(const preset_discovery_metadata_receiver_t* receiver, const char* name, const char* load_key);
  void (*add_plugin_id)(const preset_discovery_metadata_receiver_t* receiver, const universal_plugin_id_t* plugin_id);
  void (*set_soundpack_id)(const preset_discovery_metadata_receiver_t* receiver, const char* soundpack_id);
  void (*set_flags)(const preset_discovery_metadata_receiver_t* receiver, std::uint32_t flags);
  void (*add_creator)(const preset_discovery_metadata_receiver_t* receiver, const char* creator);
  void (*set_description)(const preset_discovery_metadata_receiver_t* receiver, const char* description);
  void (*set_timestamps)(const preset_discovery_metadata_receiver_t* receiver, timestamp creation_time,
                         timestamp modification_time);
  void (*add_feature)(const preset_discovery_metadata_receiver_t* receiver, const char* feature);
  void (*add_extra_info)(const preset_discovery_metadata_receiver_t* receiver, const char* key, const char* value);
};
CLAP_PIN(preset_discovery_metadata_receiver_t, 88, 8);
CLAP_AT(preset_discovery_metadata_receiver_t, receiver_data, 0);
CLAP_AT(preset_discovery_metadata_receiver_t, on_error, 8);
CLAP_AT(preset_discovery_metadata_receiver_t, begin_preset, 16);
CLAP_AT(preset_discovery_metadata_receiver_t, add_plugin_id, 24);
CLAP_AT(preset_discovery_metadata_receiver_t, set_soundpack_id, 32);
CLAP_AT(preset_discovery_metadata_receiver_t, set_flags, 40);
CLAP_AT(preset_discovery_metadata_receiver_t, add_creator, 48);
CLAP_AT(preset_discovery_metadata_receiver_t, set_description, 56);
CLAP_AT(preset_discovery_metadata_receiver_t, set_timestamps, 64);
CLAP_AT(preset_discovery_metadata_receiver_t, add_feature, 72);
CLAP_AT(preset_discovery_metadata_receiver_t, add_extra_info, 80);

// The host's: what a provider declares from its init on, never before.
struct preset_discovery_indexer_t {
  version_t clap_version;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  void* indexer_data;  // the host's own
  bool (*declare_filetype)(const preset_discovery_indexer_t* indexer, const preset_discovery_filetype_t* filetype);
  bool (*declare_location)(const preset_discovery_indexer_t* indexer, const preset_discovery_location_t* location);
  bool (*declare_soundpack)(const preset_discovery_indexer_t* indexer, const preset_discovery_soundpack_t* soundpack);
  const void* (*get_extension)(const preset_discovery_indexer_t* indexer, const char* extension_id);
};
CLAP_PIN(preset_discovery_indexer_t, 88, 8);
CLAP_AT(preset_discovery_indexer_t, clap_version, 0);
CLAP_AT(preset_discovery_indexer_t, name, 16);
CLAP_AT(preset_discovery_indexer_t, vendor, 24);
CLAP_AT(preset_discovery_indexer_t, url, 32);
CLAP_AT(preset_discovery_indexer_t, version, 40);
CLAP_AT(preset_discovery_indexer_t, indexer_data, 48);
CLAP_AT(preset_discovery_indexer_t, declare_filetype, 56);
CLAP_AT(preset_discovery_indexer_t, declare_location, 64);
CLAP_AT(preset_discovery_indexer_t, declare_soundpack, 72);
CLAP_AT(preset_discovery_indexer_t, get_extension, 80);

struct preset_discovery_provider_descriptor_t {
  version_t clap_version;
  const char* id;
  const char* name;
  const char* vendor;
};
CLAP_PIN(preset_discovery_provider_descriptor_t, 40, 8);
CLAP_AT(preset_discovery_provider_descriptor_t, clap_version, 0);
CLAP_AT(preset_discovery_provider_descriptor_t, id, 16);
CLAP_AT(preset_discovery_provider_descriptor_t, name, 24);
CLAP_AT(preset_discovery_provider_descriptor_t, vendor, 32);

// One provider per create: init declares, get_metadata lists one location's (or file's) presets.
struct preset_discovery_provider_t {
  const preset_discovery_provider_descriptor_t* desc;
  void* provider_data;  // the plug-in's own
  bool (*init)(const preset_discovery_provider_t* provider);
  void (*destroy)(const preset_discovery_provider_t* provider);
  bool (*get_metadata)(const preset_discovery_provider_t* provider, std::uint32_t location_kind, const char* location,
                       const preset_discovery_metadata_receiver_t* metadata_receiver);
  const void* (*get_extension)(const preset_discovery_provider_t* provider, const char* extension_id);
};
CLAP_PIN(preset_discovery_provider_t, 48, 8);
CLAP_AT(preset_discovery_provider_t, desc, 0);
CLAP_AT(preset_discovery_provider_t, provider_data, 8);
CLAP_AT(preset_discovery_provider_t, init, 16);
CLAP_AT(preset_discovery_provider_t, destroy, 24);
CLAP_AT(preset_discovery_provider_t, get_metadata, 32);
CLAP_AT(preset_discovery_provider_t, get_extension, 40);

// Every slot thread-safe.
struct preset_discovery_factory_t {
  std::uint32_t (*count)(const preset_discovery_factory_t* factory);
  const preset_discovery_provider_descriptor_t* (*get_descriptor)(const preset_discovery_factory_t* factory,
                                                                  std::uint32_t index);
  // Null for an unknown provider ID. No indexer call happens here.
  const preset_discovery_provider_t* (*create)(const preset_discovery_factory_t* factory,
                                               const preset_discovery_indexer_t* indexer, const char* provider_id);
};
CLAP_PIN(preset_discovery_factory_t, 24, 8);
CLAP_AT(preset_discovery_factory_t, count, 0);
CLAP_AT(preset_discovery_factory_t, get_descriptor, 8);
CLAP_AT(preset_discovery_factory_t, create, 16);

}  // namespace clap
