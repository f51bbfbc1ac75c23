// The component's setState with any bytes, in a fresh instance of each class: a host may hand a
// project saved by any version, by the other class, or damaged on disk.
#include "fuzz/check.h"
#include "fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  for (bool early : {false, true}) {
    auto inst = fuzz::NewInstance(early);
    fuzz::CheckStateLoad(*inst, early, fuzz::StateFace::Component, bytes);
  }
  return 0;
}
