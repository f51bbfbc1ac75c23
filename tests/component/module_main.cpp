// Start-up code and exported functions of the test-only module CoreTest.vst3: the same three
// entry points as the product's module, registering the test product instead.
#include "bridge.h"
#include "test_processor.h"

namespace {

struct Startup {
  Startup() {
    norvel::BeginStartup();
    norvel::MustRegister(coretest::Product());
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
