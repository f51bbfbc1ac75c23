// Brevik.clap's state load with any bytes, through our CLAP host, the stream handing them over a
// few bytes at a time: a refused state changes nothing; an accepted one leaves every parameter
// within its range and saves a state that a fresh instance takes back unchanged.
#include <memory>

#include "claphost/host.h"
#include "fuzz/check.h"

namespace {

const char* const kClasses[] = {"org.kovproject.brevik", "org.kovproject.brevik-2009"};

claphost::Host& TheHost() {
  static claphost::Host host;
  return host;
}

// One instance of each class stays for the whole run, so that the pitch-engine library, which
// goes with its last stream, stays mapped with the coverage counters the fuzzer reads.
void KeepEngineMapped() {
  static claphost::Plugin keep(TheHost(), kClasses[0]);
  FUZZ_CHECK(static_cast<bool>(keep));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeepEngineMapped();
  const std::span<const std::uint8_t> bytes(data, size);
  const std::size_t chunk = 1 + (size > 0 ? data[0] % 13 : 0);
  for (const char* id : kClasses) {
    claphost::Plugin p(TheHost(), id);
    FUZZ_CHECK(static_cast<bool>(p));
    const std::vector<std::uint8_t> before = p.save();
    if (!p.load(bytes, chunk)) {
      FUZZ_CHECK_MSG(p.save() == before, "a refused state changed the instance");
      continue;
    }
    for (const clap::param_info_t& info : p.params()) {
      const double v = p.value(info.id);
      FUZZ_CHECK_MSG(v >= info.min_value && v <= info.max_value, "a loaded parameter lies outside its range");
    }
    const std::vector<std::uint8_t> after = p.save(chunk);
    claphost::Plugin other(TheHost(), id);
    FUZZ_CHECK_MSG(other.load(after, chunk), "a saved state does not load");
    FUZZ_CHECK_MSG(other.save() == after, "a saved state does not load back unchanged");
  }
  return 0;
}
