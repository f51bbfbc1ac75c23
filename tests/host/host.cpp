#include "host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testhost {

std::string BundlePath() {
  const char* env = std::getenv("BREVIK_BUNDLE");
  return env ? env : BREVIK_DEFAULT_BUNDLE;
}

std::string ModulePath(const std::string& bundle) {
  std::string dir = bundle;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  const std::size_t slash = dir.find_last_of('/');
  std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
  return dir + "/Contents/x86_64-linux/" + name + ".so";
}

std::unique_ptr<Module> Module::Load(const std::string& bundle, std::string* error) {
  const std::string path = ModulePath(bundle);
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error) *error = dlerror();
    return nullptr;
  }
  std::unique_ptr<Module> module(new Module());
  module->handle_ = handle;
  module->moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
  module->moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
  module->getPluginFactory = reinterpret_cast<vst3::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
  if (!module->moduleEntry || !module->moduleExit || !module->getPluginFactory) {
    if (error) *error = "module lacks an entry point: " + path;
    module->moduleExit = nullptr;  // never entered
    return nullptr;
  }
  if (!module->moduleEntry(handle)) {
    if (error) *error = "ModuleEntry answered false";
    module->moduleExit = nullptr;
    return nullptr;
  }
  return module;
}

Module& SharedModule() {
  static std::unique_ptr<Module> module = [] {
    std::string error;
    auto loaded = Module::Load(BundlePath(), &error);
    if (!loaded) ADD_FAILURE() << "cannot load " << BundlePath() << ": " << error;
    return loaded;
  }();
  if (!module) std::abort();  // nothing can run without it; the failure above says why
  return *module;
}

Module::~Module() {
  if (moduleExit) moduleExit();
  if (handle_) dlclose(handle_);
}

FactoryRef::~FactoryRef() {
  if (factory_) factory_->lpVtbl->release(factory_);
}

vst3::PFactoryInfo FactoryRef::FactoryInfo() const {
  vst3::PFactoryInfo info;
  std::memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(factory_->lpVtbl->getFactoryInfo(factory_, &info), vst3::kResultOk);
  return info;
}

std::vector<vst3::PClassInfo> FactoryRef::Classes() const {
  std::vector<vst3::PClassInfo> out;
  const vst3::int32 count = factory_->lpVtbl->countClasses(factory_);
  for (vst3::int32 i = 0; i < count; ++i) {
    vst3::PClassInfo info;
    EXPECT_EQ(factory_->lpVtbl->getClassInfo(factory_, i, &info), vst3::kResultOk);
    out.push_back(info);
  }
  return out;
}

std::vector<vst3::int8> FactoryRef::ClassID(const std::string& name) const {
  for (const vst3::PClassInfo& info : Classes()) {
    if (name == info.name) return std::vector<vst3::int8>(info.cid, info.cid + 16);
  }
  ADD_FAILURE() << "no class named " << name;
  return std::vector<vst3::int8>(16, 0);
}

}  // namespace testhost
