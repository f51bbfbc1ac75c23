// The controller's setState and setComponentState with any bytes, in an initialised instance of
// each class (hosts restore the controller after initialize), the two calls one after the other.
#include "fuzz/check.h"
#include "fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  for (bool early : {false, true}) {
    auto inst = fuzz::NewInstance(early);
    FUZZ_CHECK(inst->component->lpVtbl->initialize(inst->component, nullptr) == vst3::kResultOk);
    fuzz::CheckStateLoad(*inst, early, fuzz::StateFace::ControllerComponent, bytes);
    fuzz::CheckStateLoad(*inst, early, fuzz::StateFace::Controller, bytes);
  }
  return 0;
}
