// A plug-in class's descriptor, the plug-in instance object, the factory that makes instances and
// the entry record the module exports.
#pragma once

#include "clap/base.h"
#include "clap/host.h"
#include "clap/process.h"

namespace clap {

struct plugin_descriptor_t {
  version_t clap_version;
  const char* id;    // mandatory, never blank
  const char* name;  // mandatory, never blank
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features;  // terminated by a null pointer
};
CLAP_PIN(plugin_descriptor_t, 88, 8);
CLAP_AT(plugin_descriptor_t, clap_version, 0);
CLAP_AT(plugin_descriptor_t, id, 16);
CLAP_AT(plugin_descriptor_t, name, 24);
CLAP_AT(plugin_descriptor_t, vendor, 32);
CLAP_AT(plugin_descriptor_t, url, 40);
CLAP_AT(plugin_descriptor_t, manual_url, 48);
CLAP_AT(plugin_descriptor_t, support_url, 56);
CLAP_AT(plugin_descriptor_t, version, 64);
CLAP_AT(plugin_descriptor_t, description, 72);
CLAP_AT(plugin_descriptor_t, features, 80);

// Feature words of the descriptors.
inline constexpr const char* kFeatureAudioEffect = "audio-effect";
inline constexpr const char* kFeaturePitchShifter = "pitch-shifter";
inline constexpr const char* kFeatureStereo = "stereo";

// One instance. Threads and states: init, destroy, activate, deactivate and on_main_thread on the
// main thread; start_processing, stop_processing, reset and process on the audio thread;
// get_extension on any.
struct plugin_t {
  const plugin_descriptor_t* desc;
  void* plugin_data;  // the plug-in's own
  bool (*init)(const plugin_t* plugin);
  void (*destroy)(const plugin_t* plugin);
  bool (*activate)(const plugin_t* plugin, double sample_rate, std::uint32_t min_frames_count,
                   std::uint32_t max_frames_count);
  void (*deactivate)(const plugin_t* plugin);
  bool (*start_processing)(const plugin_t* plugin);
  void (*stop_processing)(const plugin_t* plugin);
  void (*reset)(const plugin_t* plugin);
  process_status (*process)(const plugin_t* plugin, const process_t* process);
  const void* (*get_extension)(const plugin_t* plugin, const char* id);
  void (*on_main_thread)(const plugin_t* plugin);
};
CLAP_PIN(plugin_t, 96, 8);
CLAP_AT(plugin_t, desc, 0);
CLAP_AT(plugin_t, plugin_data, 8);
CLAP_AT(plugin_t, init, 16);
CLAP_AT(plugin_t, destroy, 24);
CLAP_AT(plugin_t, activate, 32);
CLAP_AT(plugin_t, deactivate, 40);
CLAP_AT(plugin_t, start_processing, 48);
CLAP_AT(plugin_t, stop_processing, 56);
CLAP_AT(plugin_t, reset, 64);
CLAP_AT(plugin_t, process, 72);
CLAP_AT(plugin_t, get_extension, 80);
CLAP_AT(plugin_t, on_main_thread, 88);

inline constexpr const char* kPluginFactoryId = "clap.plugin-factory";

// Every slot thread-safe.
struct plugin_factory_t {
  std::uint32_t (*get_plugin_count)(const plugin_factory_t* factory);
  const plugin_descriptor_t* (*get_plugin_descriptor)(const plugin_factory_t* factory, std::uint32_t index);
  const plugin_t* (*create_plugin)(const plugin_factory_t* factory, const host_t* host, const char* plugin_id);
};
CLAP_PIN(plugin_factory_t, 24, 8);
CLAP_AT(plugin_factory_t, get_plugin_count, 0);
CLAP_AT(plugin_factory_t, get_plugin_descriptor, 8);
CLAP_AT(plugin_factory_t, create_plugin, 16);

// The one symbol a module exports, as a data object named clap_entry.
struct plugin_entry_t {
  version_t clap_version;
  bool (*init)(const char* plugin_path);
  void (*deinit)();
  const void* (*get_factory)(const char* factory_id);
};
CLAP_PIN(plugin_entry_t, 40, 8);
CLAP_AT(plugin_entry_t, clap_version, 0);
CLAP_AT(plugin_entry_t, init, 16);
CLAP_AT(plugin_entry_t, deinit, 24);
CLAP_AT(plugin_entry_t, get_factory, 32);

}  // namespace clap
