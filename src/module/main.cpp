// The module's start-up code and its three exported functions. Loading the module registers the
// product once; nothing else happens at load time.
#include "bridge.h"
#include "registration.h"

namespace {

struct Startup {
  Startup() {
    norvel::BeginStartup();
    norvel::MustRegister(brevik::Product());
    norvel::EndStartup();
  }
};
const Startup startup;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle) {
  return norvelModuleEntry(sharedLibraryHandle);
}

__attribute__((visibility("default"))) bool ModuleExit() { return norvelModuleExit(); }

__attribute__((visibility("default"))) vst3::IPluginFactory* GetPluginFactory() { return norvelGetPluginFactory(); }

}  // extern "C"
