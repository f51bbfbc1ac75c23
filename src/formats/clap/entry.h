// The module's side of the entry record: init and deinit counted as hosts may repeat them, and the
// plug-in factory over the registered classes. A module exports them through its clap_entry
// (module_exports.h).
#pragma once

#include "clap/clap.h"
#include "instance/plugin.h"

namespace norvel {

bool ClapEntryInit(const char* pluginPath);
void ClapEntryDeinit();
const void* ClapEntryGetFactory(const char* factoryID);

// A class feature's word in the descriptors' feature lists.
const char* ClapFeatureWord(plugin::Feature feature);

}  // namespace norvel
