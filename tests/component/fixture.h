// Loads the test module CoreTest.vst3 through the test host, once per test program.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/objects.h"
#include "component/test_payload.h"

namespace coretest {

// Holds one loaded module per test suite in a static pointer, while each test gets a fresh factory
// reference and looks up both class IDs, from which full() and plain() build instances the caller
// owns.
class ModuleFixture : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    std::string error;
    module_ = testhost::Module::Load(CORETEST_BUNDLE, &error).release();
    ASSERT_NE(module_, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
  }
  void SetUp() override {
    // A failed ASSERT in SetUpTestSuite returns only from that function, so the pointer is tested
    // again before it is dereferenced.
    ASSERT_NE(module_, nullptr);
    factory_ = std::make_unique<testhost::FactoryRef>(module_->getPluginFactory());
    full_ = factory_->ClassID(kClassName);
    plain_ = factory_->ClassID(kPlainClassName);
  }

  vst3::IPluginFactory* factory() { return factory_->get(); }
  std::unique_ptr<testhost::Instance> full() { return std::make_unique<testhost::Instance>(factory(), full_); }
  std::unique_ptr<testhost::Instance> plain() { return std::make_unique<testhost::Instance>(factory(), plain_); }

  // The full class's payload from its current state.
  static Payload payloadOf(testhost::Instance& inst) {
    Payload p;
    // EXPECT does not stop the test: after a failed decode the caller still gets p.
    EXPECT_TRUE(DecodeState(inst.componentState(), &p));
    return p;
  }

  static inline testhost::Module* module_ = nullptr;
  // Members of a derived fixture are destroyed before this one, so instances held there go first.
  std::unique_ptr<testhost::FactoryRef> factory_;
  std::vector<vst3::int8> full_, plain_;
};

}  // namespace coretest
