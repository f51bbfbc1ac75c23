// The host bridge: the C objects a VST3 host sees. Each forwards to the core's entry points.
#pragma once

#include "vst3/vst3.h"

extern "C" {

// The work behind the module's three exported functions.
bool norvelModuleEntry(void* sharedLibraryHandle);
bool norvelModuleExit();
vst3::IPluginFactory* norvelGetPluginFactory();

// Hands the core the bridge's side of the boundary (CoreBridgeCalls): the module's start-up code
// calls it before registration ends, so every entry point finds it installed.
void norvelInstallBridge();

}  // extern "C"
