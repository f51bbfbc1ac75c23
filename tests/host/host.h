// A small VST3 host of our own for end-to-end tests: it loads the built bundle exactly as a host
// does (dlopen of Contents/x86_64-linux/<Name>.so, the three entry points, the factory) and
// talks to it only through the C ABI.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/elf_file.h"
#include "offlinehost/offline_host.h"
#include "vst3/vst3.h"

namespace testhost {

// The bundle built by this build tree, or $BREVIK_BUNDLE when set.
std::string BundlePath();
// Contents/x86_64-linux/<Name>.so inside a bundle directory <Name>.vst3.
using offlinehost::ModulePath;

// A loaded and entered module (the offline host's, which brevik-render uses too): Load dlopens it,
// resolves the three entry points and calls ModuleEntry, or returns null and says why; it goes with
// ModuleExit, then dlclose.
using Module = offlinehost::ModuleFile;
// The built bundle (BundlePath), loaded once for the whole test program, as a host keeps a module
// loaded while it runs; a failure to load fails the test that asked.
Module& SharedModule();

// A reference to a factory, released when it goes.
class FactoryRef {
 public:
  explicit FactoryRef(vst3::IPluginFactory* factory) : factory_(factory) {}
  ~FactoryRef();
  FactoryRef(const FactoryRef&) = delete;
  FactoryRef& operator=(const FactoryRef&) = delete;
  vst3::IPluginFactory* get() const { return factory_; }
  vst3::IPluginFactory* operator->() const { return factory_; }

  vst3::PFactoryInfo FactoryInfo() const;
  std::vector<vst3::PClassInfo> Classes() const;
  // The class identifier of the class with this name; fails the test when there is none.
  std::vector<vst3::int8> ClassID(const std::string& name) const;

 private:
  vst3::IPluginFactory* factory_;
};

}  // namespace testhost
