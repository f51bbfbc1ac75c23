// The extensions this plug-in offers or uses, each a table of slots found by its ID: audio ports,
// parameters, state, latency, tail, render, and the host's thread check and log. Plug-in slots
// receive the plug-in object, host slots the host object, never the table.
#pragma once

#include "clap/base.h"
#include "clap/events.h"
#include "clap/host.h"
#include "clap/plugin.h"

namespace clap {

// ---------------------------------------------------------------------------------------------
// Audio ports: both plug-in slots on the main thread.

inline constexpr const char* kExtAudioPorts = "clap.audio-ports";
inline constexpr const char* kPortMono = "mono";
inline constexpr const char* kPortStereo = "stereo";

inline constexpr std::uint32_t kAudioPortIsMain = 1;
inline constexpr std::uint32_t kAudioPortSupports64Bits = 2;
inline constexpr std::uint32_t kAudioPortPrefers64Bits = 4;
inline constexpr std::uint32_t kAudioPortRequiresCommonSampleSize = 8;

inline constexpr std::uint32_t kAudioPortsRescanNames = 1;
inline constexpr std::uint32_t kAudioPortsRescanFlags = 2;
inline constexpr std::uint32_t kAudioPortsRescanChannelCount = 4;
inline constexpr std::uint32_t kAudioPortsRescanPortType = 8;
inline constexpr std::uint32_t kAudioPortsRescanInPlacePair = 16;
inline constexpr std::uint32_t kAudioPortsRescanList = 32;

struct audio_port_info_t {
  clap_id id;
  char name[kNameSize];
  std::uint32_t flags;
  std::uint32_t channel_count;
  const char* port_type;
  clap_id in_place_pair;  // kInvalidId when none
};
CLAP_PIN(audio_port_info_t, 288, 8);
CLAP_AT(audio_port_info_t, id, 0);
CLAP_AT(audio_port_info_t, name, 4);
CLAP_AT(audio_port_info_t, flags, 260);
CLAP_AT(audio_port_info_t, channel_count, 264);
CLAP_AT(audio_port_info_t, port_type, 272);
CLAP_AT(audio_port_info_t, in_place_pair, 280);

struct plugin_audio_ports_t {
  std::uint32_t (*count)(const plugin_t* plugin, bool is_input);
  bool (*get)(const plugin_t* plugin, std::uint32_t index, bool is_input, audio_port_info_t* info);
};
CLAP_PIN(plugin_audio_ports_t, 16, 8);
CLAP_AT(plugin_audio_ports_t, count, 0);
CLAP_AT(plugin_audio_ports_t, get, 8);

struct host_audio_ports_t {
  bool (*is_rescan_flag_supported)(const host_t* host, std::uint32_t flag);
  void (*rescan)(const host_t* host, std::uint32_t flags);
};
CLAP_PIN(host_audio_ports_t, 16, 8);
CLAP_AT(host_audio_ports_t, is_rescan_flag_supported, 0);
CLAP_AT(host_audio_ports_t, rescan, 8);

// ---------------------------------------------------------------------------------------------
// Parameters: values are plain, within [min_value, max_value].

inline constexpr const char* kExtParams = "clap.params";

inline constexpr std::uint32_t kParamIsStepped = 0x1;
inline constexpr std::uint32_t kParamIsPeriodic = 0x2;
inline constexpr std::uint32_t kParamIsHidden = 0x4;
inline constexpr std::uint32_t kParamIsReadonly = 0x8;
inline constexpr std::uint32_t kParamIsBypass = 0x10;
inline constexpr std::uint32_t kParamIsAutomatable = 0x20;
inline constexpr std::uint32_t kParamIsAutomatablePerNoteId = 0x40;
inline constexpr std::uint32_t kParamIsAutomatablePerKey = 0x80;
inline constexpr std::uint32_t kParamIsAutomatablePerChannel = 0x100;
inline constexpr std::uint32_t kParamIsAutomatablePerPort = 0x200;
inline constexpr std::uint32_t kParamIsModulatable = 0x400;
inline constexpr std::uint32_t kParamIsModulatablePerNoteId = 0x800;
inline constexpr std::uint32_t kParamIsModulatablePerKey = 0x1000;
inline constexpr std::uint32_t kParamIsModulatablePerChannel = 0x2000;
inline constexpr std::uint32_t kParamIsModulatablePerPort = 0x4000;
inline constexpr std::uint32_t kParamRequiresProcess = 0x8000;
inline constexpr std::uint32_t kParamIsEnum = 0x10000;

inline constexpr std::uint32_t kParamRescanValues = 1;
inline constexpr std::uint32_t kParamRescanText = 2;
inline constexpr std::uint32_t kParamRescanInfo = 4;
inline constexpr std::uint32_t kParamRescanAll = 8;

inline constexpr std::uint32_t kParamClearAll = 1;
inline constexpr std::uint32_t kParamClearAutomations = 2;
inline constexpr std::uint32_t kParamClearModulations = 4;

struct param_info_t {
  clap_id id;
  std::uint32_t flags;
  void* cookie;
  char name[kNameSize];
  char module[kPathSize];  // a '/'-separated group path, may be empty
  double min_value;
  double max_value;
  double default_value;
};
CLAP_PIN(param_info_t, 1320, 8);
CLAP_AT(param_info_t, id, 0);
CLAP_AT(param_info_t, flags, 4);
CLAP_AT(param_info_t, cookie, 8);
CLAP_AT(param_info_t, name, 16);
CLAP_AT(param_info_t, module, 272);
CLAP_AT(param_info_t, min_value, 1296);
CLAP_AT(param_info_t, max_value, 1304);
CLAP_AT(param_info_t, default_value, 1312);

// Main thread, but flush: on the audio thread while active, else on the main thread; never beside
// process.
struct plugin_params_t {
  std::uint32_t (*count)(const plugin_t* plugin);
  bool (*get_info)(const plugin_t* plugin, std::uint32_t param_index, param_info_t* param_info);
  bool (*get_value)(const plugin_t* plugin, clap_id param_id, double* out_value);
  bool (*value_to_text)(const plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                        std::uint32_t out_buffer_capacity);
  bool (*text_to_value)(const plugin_t* plugin, clap_id param_id, const char* param_value_text, double* out_value);
  void (*flush)(const plugin_t* plugin, const input_events_t* in, const output_events_t* out);
};
CLAP_PIN(plugin_params_t, 48, 8);
CLAP_AT(plugin_params_t, count, 0);
CLAP_AT(plugin_params_t, get_info, 8);
CLAP_AT(plugin_params_t, get_value, 16);
CLAP_AT(plugin_params_t, value_to_text, 24);
CLAP_AT(plugin_params_t, text_to_value, 32);
CLAP_AT(plugin_params_t, flush, 40);

// rescan and clear on the main thread; request_flush thread-safe but never the audio thread.
struct host_params_t {
  void (*rescan)(const host_t* host, std::uint32_t flags);
  void (*clear)(const host_t* host, clap_id param_id, std::uint32_t flags);
  void (*request_flush)(const host_t* host);
};
CLAP_PIN(host_params_t, 24, 8);
CLAP_AT(host_params_t, rescan, 0);
CLAP_AT(host_params_t, clear, 8);
CLAP_AT(host_params_t, request_flush, 16);

// ---------------------------------------------------------------------------------------------
// State: main thread, possibly while active. Streams may move fewer bytes than asked.

inline constexpr const char* kExtState = "clap.state";

struct istream_t {
  void* ctx;
  // Bytes read, 0 at the end, -1 on error.
  std::int64_t (*read)(const istream_t* stream, void* buffer, std::uint64_t size);
};
CLAP_PIN(istream_t, 16, 8);
CLAP_AT(istream_t, ctx, 0);
CLAP_AT(istream_t, read, 8);

struct ostream_t {
  void* ctx;
  // Bytes written, -1 on error.
  std::int64_t (*write)(const ostream_t* stream, const void* buffer, std::uint64_t size);
};
CLAP_PIN(ostream_t, 16, 8);
CLAP_AT(ostream_t, ctx, 0);
CLAP_AT(ostream_t, write, 8);

struct plugin_state_t {
  bool (*save)(const plugin_t* plugin, const ostream_t* stream);
  bool (*load)(const plugin_t* plugin, const istream_t* stream);
};
CLAP_PIN(plugin_state_t, 16, 8);
CLAP_AT(plugin_state_t, save, 0);
CLAP_AT(plugin_state_t, load, 8);

struct host_state_t {
  void (*mark_dirty)(const host_t* host);  // main thread
};
CLAP_PIN(host_state_t, 8, 8);
CLAP_AT(host_state_t, mark_dirty, 0);

// ---------------------------------------------------------------------------------------------
// Latency: get on the main thread while being activated or active (answered in every state);
// the host's changed on the main thread, only inside activate.

inline constexpr const char* kExtLatency = "clap.latency";

struct plugin_latency_t {
  std::uint32_t (*get)(const plugin_t* plugin);
};
CLAP_PIN(plugin_latency_t, 8, 8);
CLAP_AT(plugin_latency_t, get, 0);

struct host_latency_t {
  void (*changed)(const host_t* host);
};
CLAP_PIN(host_latency_t, 8, 8);
CLAP_AT(host_latency_t, changed, 0);

// ---------------------------------------------------------------------------------------------
// Tail: get on the main or the audio thread (INT32_MAX and above: infinite); changed on the audio
// thread.

inline constexpr const char* kExtTail = "clap.tail";

struct plugin_tail_t {
  std::uint32_t (*get)(const plugin_t* plugin);
};
CLAP_PIN(plugin_tail_t, 8, 8);
CLAP_AT(plugin_tail_t, get, 0);

struct host_tail_t {
  void (*changed)(const host_t* host);
};
CLAP_PIN(host_tail_t, 8, 8);
CLAP_AT(host_tail_t, changed, 0);

// ---------------------------------------------------------------------------------------------
// Render: both slots on the main thread.

inline constexpr const char* kExtRender = "clap.render";
using plugin_render_mode = std::int32_t;
inline constexpr plugin_render_mode kRenderRealtime = 0;
inline constexpr plugin_render_mode kRenderOffline = 1;

struct plugin_render_t {
  bool (*has_hard_realtime_requirement)(const plugin_t* plugin);
  bool (*set)(const plugin_t* plugin, plugin_render_mode mode);
};
CLAP_PIN(plugin_render_t, 16, 8);
CLAP_AT(plugin_render_t, has_hard_realtime_requirement, 0);
CLAP_AT(plugin_render_t, set, 8);

// ---------------------------------------------------------------------------------------------
// The host's thread check and log, both thread-safe.

inline constexpr const char* kExtThreadCheck = "clap.thread-check";

struct host_thread_check_t {
  bool (*is_main_thread)(const host_t* host);
  bool (*is_audio_thread)(const host_t* host);
};
CLAP_PIN(host_thread_check_t, 16, 8);
CLAP_AT(host_thread_check_t, is_main_thread, 0);
CLAP_AT(host_thread_check_t, is_audio_thread, 8);

inline constexpr const char* kExtLog = "clap.log";
using log_severity = std::int32_t;
inline constexpr log_severity kLogDebug = 0;
inline constexpr log_severity kLogInfo = 1;
inline constexpr log_severity kLogWarning = 2;
inline constexpr log_severity kLogError = 3;
inline constexpr log_severity kLogFatal = 4;
inline constexpr log_severity kLogHostMisbehaving = 5;
inline constexpr log_severity kLogPluginMisbehaving = 6;

struct host_log_t {
  void (*log)(const host_t* host, log_severity severity, const char* msg);
};
CLAP_PIN(host_log_t, 8, 8);
CLAP_AT(host_log_t, log, 0);

}  // namespace clap
