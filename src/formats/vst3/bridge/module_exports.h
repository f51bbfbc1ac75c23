// The start-up code and the three exported functions every module built on this bridge has.
// Use once, in the module's own source file:
//
//     NORVEL_VST3_MODULE(brevik::Product())
//
// Loading the module says where its resources lie (a VST3 bundle's Contents/Resources) and
// registers the product before any entry point answers; the exported
// functions only delegate to the bridge. The module links with bridge/exports.map so that these
// three are all it exports.
#pragma once

#include "formats/vst3/bridge/bridge.h"
#include "formats/startup.h"

#define NORVEL_VST3_MODULE(product)                                                                                    \
  NORVEL_START_AT_LOAD(norvel::bundledata::Layout::VST3, product, norvelInstallBridge)                                 \
  extern "C" {                                                                                                         \
  __attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle) {                                 \
    return norvelModuleEntry(sharedLibraryHandle);                                                                     \
  }                                                                                                                    \
  __attribute__((visibility("default"))) bool ModuleExit() { return norvelModuleExit(); }                              \
  __attribute__((visibility("default"))) vst3::IPluginFactory* GetPluginFactory() { return norvelGetPluginFactory(); } \
  }
