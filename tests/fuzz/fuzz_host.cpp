/*
 * Loads the pitch engine and the plug-in module once, creates instances and checks what a state
 * load does to them. Factory does the one-time setup and NewInstance takes its class IDs from it.
 * CheckStateLoad compares the component's saved state before and after a load, whichever face took
 * the bytes, and then tries the result on a fresh instance.
 */
#include "fuzz/fuzz_host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fuzz/check.h"

using namespace vst3;

namespace fuzz {

namespace {

// The test host reports through GoogleTest; outside a test a failure would only be printed.
class failuresAreFatal : public testing::EmptyTestEventListener {
  // Fatal and non-fatal failures both end the run, since Fail does not return; passing parts are
  // ignored.
  void OnTestPartResult(const testing::TestPartResult& r) override {
    if (!r.failed()) return;
    Fail(r.file_name() ? r.file_name() : "test host", r.line_number(), r.message());
  }
};

tresult load(testhost::Instance& inst, StateFace face, const std::vector<std::uint8_t>& bytes) {
  testhost::MemoryStream stream(bytes);
  switch (face) {
    case StateFace::Component:
      return inst.component->lpVtbl->setState(inst.component, stream.get());
    case StateFace::Controller:
      return inst.controller->lpVtbl->setState(inst.controller, stream.get());
    case StateFace::ControllerComponent:
      return inst.controller->lpVtbl->setComponentState(inst.controller, stream.get());
  }
  return kResultFalse;
}

}  // namespace

testhost::FactoryRef& Factory() {
  // The static initialiser runs once, ahead of the factory below, so the listener and the engine
  // are in place before the module is asked for. The listener list takes ownership of the new
  // object.
  static const bool prepared = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new failuresAreFatal);
    const std::string engine = testhost::BundlePath() + "/Contents/Resources/brevik/libnorvel-pitch.so";
    // RTLD_NODELETE keeps the engine mapped even after its last handle closes, and RTLD_NOW makes
    // an unresolved function fail here and not in the middle of an input.
    if (dlopen(engine.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) == nullptr) {
      Fail(__FILE__, __LINE__, std::string("cannot load the pitch engine: ") + dlerror());
    }
    return true;
  }();
  // Made after the module, so released before it is unloaded at exit.
  static testhost::FactoryRef factory(testhost::SharedModule().getPluginFactory());
  (void)prepared;
  return factory;
}

std::unique_ptr<testhost::Instance> NewInstance(bool early) {
  static const std::vector<int8> current = Factory().ClassID("Quellon");
  static const std::vector<int8> old = Factory().ClassID("Quellon (2009)");
  auto inst = std::make_unique<testhost::Instance>(Factory().get(), early ? old : current);
  FUZZ_CHECK(*inst && inst->processor && inst->controller);
  return inst;
}

std::vector<std::uint8_t> SavedState(testhost::Instance& inst) {
  testhost::MemoryStream stream;
  FUZZ_CHECK(inst.component->lpVtbl->getState(inst.component, stream.get()) == kResultOk);
  return stream.bytes;
}

tresult CheckStateLoad(testhost::Instance& inst, bool early, StateFace face, const std::vector<std::uint8_t>& bytes) {
  const std::vector<std::uint8_t> before = SavedState(inst);
  const tresult r = load(inst, face, bytes);
  // Refusing bytes is a normal outcome; any other result code counts as a broken invariant.
  FUZZ_CHECK(r == kResultOk || r == kResultFalse);
  const std::vector<std::uint8_t> after = SavedState(inst);
  if (r != kResultOk) {
    if (after != before) {
      // The four-iterator form stops at the shorter end, so differing lengths are fine: if 40
      // bytes become their own first 36, it reports byte 36 of 40.
      const auto at = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
      Fail(__FILE__, __LINE__,
           "a refused state changed the instance: its saved state differs from byte " +
               std::to_string(at.first - before.begin()) + " of " + std::to_string(before.size()));
    }
    return r;
  }
  IEditController* c = inst.controller;
  const int32 count = c->lpVtbl->getParameterCount(c);
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo info{};
    FUZZ_CHECK(c->lpVtbl->getParameterInfo(c, i, &info) == kResultOk);
    // A NaN fails both comparisons below, so it is caught as out of range too.
    const double v = c->lpVtbl->getParamNormalized(c, info.id);
    FUZZ_CHECK_MSG(v >= 0 && v <= 1, "a loaded parameter lies outside 0..1");
  }
  // The saved bytes came from the component's getState, so they go back through the component even
  // when the controller took the original load. The new instance must be of the same class.
  auto fresh = NewInstance(early);
  FUZZ_CHECK_MSG(load(*fresh, StateFace::Component, after) == kResultOk, "a saved state does not load");
  FUZZ_CHECK_MSG(SavedState(*fresh) == after, "a saved state does not load back unchanged");
  return r;
}

}  // namespace fuzz

// Before the first input, so that the fuzzer counts the module's coverage from the start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Factory();
  return 0;
}
