/*
 * Gives tests the loaded plug-in module and checked answers from its factory. BundlePath picks the
 * bundle, SharedModule loads it on first use and keeps it, and FactoryRef turns factory calls that
 * fail into test failures.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testhost {

std::string BundlePath() {
  const char* env = std::getenv("BREVIK_BUNDLE");
  return env ? env : BREVIK_DEFAULT_BUNDLE;
}

Module& SharedModule() {
  static std::unique_ptr<Module> module = [] {
    std::string error;
    auto loaded = Module::Load(BundlePath(), &error);
    if (!loaded) ADD_FAILURE() << error;  // it names the module file
    return loaded;
  }();
  if (!module) std::abort();  // nothing can run without it; the failure above says why
  return *module;
}

FactoryRef::~FactoryRef() {
  if (factory_) factory_->lpVtbl->release(factory_);
}

vst3::PFactoryInfo FactoryRef::FactoryInfo() const {
  vst3::PFactoryInfo info;
  // Filled with a non-zero pattern, so a field that getFactoryInfo leaves unwritten shows up as
  // 0xAB bytes and not as a plausible zero.
  std::memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(factory_->lpVtbl->getFactoryInfo(factory_, &info), vst3::kResultOk);
  return info;
}

std::vector<vst3::PClassInfo> FactoryRef::Classes() const {
  int failures = 0;
  std::vector<vst3::PClassInfo> out = offlinehost::FactoryClasses(factory_, &failures);
  EXPECT_EQ(failures, 0) << "getClassInfo failed";
  return out;
}

std::vector<vst3::int8> FactoryRef::ClassID(const std::string& name) const {
  for (const vst3::PClassInfo& info : Classes()) {
    if (name == info.name) return std::vector<vst3::int8>(info.cid, info.cid + 16);
  }
  // The failure does not stop the test, so callers still get a vector of 16 bytes.
  ADD_FAILURE() << "no class named " << name;
  return std::vector<vst3::int8>(16, 0);
}

}  // namespace testhost
