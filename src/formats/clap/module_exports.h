// The start-up code and the entry record every CLAP module built on this adapter has. Use once, in
// the module's own source file:
//
//     NORVEL_CLAP_MODULE(brevik::Product())
//
// Loading the module says where its resources lie (beside the .clap file) and registers the
// product before any slot answers; the entry record only delegates to the adapter. The module
// links with formats/clap/exports.map so that clap_entry is all it exports: a data object, with C
// linkage and default visibility (a namespace-scope const object without the extern declaration
// would have internal linkage and export nothing).
#pragma once

#include "clap/clap.h"
#include "formats/clap/entry.h"
#include "formats/startup.h"

#define NORVEL_CLAP_MODULE(product)                                                                        \
  NORVEL_START_AT_LOAD(norvel::bundledata::Layout::CLAP, product)                                          \
  extern "C" {                                                                                             \
  extern __attribute__((visibility("default"))) const clap::plugin_entry_t clap_entry;                     \
  const clap::plugin_entry_t clap_entry = {clap::kVersion, norvel::ClapEntryInit, norvel::ClapEntryDeinit, \
                                           norvel::ClapEntryGetFactory};                                   \
  }
