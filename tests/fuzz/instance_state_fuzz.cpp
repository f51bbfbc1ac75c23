// The format-free instance's SetState with any bytes, in a fresh instance of each class: what
// every format's adapter hands on from its host. A refused state changes nothing; an accepted
// one leaves every parameter within 0..1 and saves a state that a fresh instance takes back
// unchanged.
#include <memory>

#include "fuzz/check.h"
#include "harmonizer/processor.h"
#include "instance/instance.h"

namespace {

std::unique_ptr<norvel::Instance> fresh(bool early) {
  auto inst = std::make_unique<norvel::Instance>(std::make_unique<brevik::processor>(early));
  FUZZ_CHECK(!inst->InitPrograms());
  return inst;
}

std::vector<std::uint8_t> saved(const norvel::Instance& inst) {
  auto bytes = inst.GetState();
  FUZZ_CHECK_MSG(bytes.ok(), "an instance cannot save its state");
  return *bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (bool early : {false, true}) {
    auto inst = fresh(early);
    const std::vector<std::uint8_t> before = saved(*inst);
    if (inst->SetState(bytes)) {
      FUZZ_CHECK_MSG(saved(*inst) == before, "a refused state changed the instance");
      continue;
    }
    for (std::int32_t i = 0; i < inst->ParameterCount(); ++i) {
      const auto p = inst->Parameter(i);
      FUZZ_CHECK(p.ok());
      const double v = inst->Normalized(p->ID);
      FUZZ_CHECK_MSG(v >= 0 && v <= 1, "a loaded parameter lies outside 0..1");
    }
    const std::vector<std::uint8_t> after = saved(*inst);
    auto other = fresh(early);
    FUZZ_CHECK_MSG(!other->SetState(after), "a saved state does not load");
    FUZZ_CHECK_MSG(saved(*other) == after, "a saved state does not load back unchanged");
  }
  return 0;
}
