// The host object a plug-in instance receives at creation: who the host is, its extensions by ID
// and its three requests.
#pragma once

#include "clap/base.h"

namespace clap {

struct host_t {
  version_t clap_version;
  void* host_data;  // the host's own; never touched by the plug-in
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  // Thread-safe; null for an extension the host does not offer.
  const void* (*get_extension)(const host_t* host, const char* extension_id);
  // Thread-safe: deactivate and activate again, please.
  void (*request_restart)(const host_t* host);
  // Thread-safe: activate and process, please (a wake from sleep).
  void (*request_process)(const host_t* host);
  // Thread-safe: call on_main_thread soon, please.
  void (*request_callback)(const host_t* host);
};
CLAP_PIN(host_t, 88, 8);
CLAP_AT(host_t, clap_version, 0);
CLAP_AT(host_t, host_data, 16);
CLAP_AT(host_t, name, 24);
CLAP_AT(host_t, vendor, 32);
CLAP_AT(host_t, url, 40);
CLAP_AT(host_t, version, 48);
CLAP_AT(host_t, get_extension, 56);
CLAP_AT(host_t, request_restart, 64);
CLAP_AT(host_t, request_process, 72);
CLAP_AT(host_t, request_callback, 80);

}  // namespace clap
