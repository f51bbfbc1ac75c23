// The test-only module CoreTest.vst3: the same three entry points as the product's module,
// registering the test product instead.
#include "formats/vst3/bridge/module_exports.h"
#include "component/test_processor.h"

NORVEL_VST3_MODULE(coretest::Product())
