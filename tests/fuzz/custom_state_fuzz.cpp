// The harmonizer's custom state (factory values and program bank) with any bytes, for each
// class, read in one piece and a byte at a time.
#include "fuzz/bank_rules.h"
#include "fuzz/check.h"
#include "harmonizer/processor.h"

namespace {

constexpr std::size_t kAliasBytes = 32;

std::vector<std::uint8_t> saved(brevik::processor& p) {
  norvel::io::BufferWriter w;
  FUZZ_CHECK(!p.SaveCustomState(w));
  return std::move(w).Bytes();
}

// Factory values within 0..1, then an empty or a valid bank block.
bool acceptable(std::span<const std::uint8_t> in, bool early, std::size_t bankValues) {
  if (!early) {
    if (in.size() < kAliasBytes) return false;
    for (std::size_t i = 0; i < 4; ++i) {
      const double v = std::bit_cast<double>(norvel::io::GetU64(in.data() + 8 * i));
      if (!(v >= 0 && v <= 1)) return false;
    }
    in = in.subspan(kAliasBytes);
  }
  return in.empty() || fuzz::ValidBankBlock(in, bankValues);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  for (bool early : {false, true}) {
    std::vector<std::uint8_t> results[2];
    for (int trickle = 0; trickle < 2; ++trickle) {
      brevik::processor p(early);
      p.ApplyFactoryProgram(3);
      if (!early) p.aliases()[1]->SetNormalized(0.25);
      const std::vector<std::uint8_t> before = saved(p);
      norvel::io::BytesReader whole(input);
      fuzz::TricklingReader trickled(input);
      auto loaded = p.LoadCustomState(trickle ? static_cast<norvel::io::Reader&>(trickled) : whole);
      // Reading changes nothing; only the commit it hands back does.
      FUZZ_CHECK_MSG(saved(p) == before, "reading a custom state changed the instance");
      const norvel::Error err = loaded.ok() ? norvel::Error{} : loaded.error();
      if (loaded.ok()) (*loaded)();
      const std::vector<std::uint8_t> after = saved(p);
      const std::size_t values =
          static_cast<std::size_t>(p.bank().Count()) * static_cast<std::size_t>(p.bank().Controls());
      const std::size_t head = early ? 0 : kAliasBytes;

      FUZZ_CHECK_MSG(!err == acceptable(input, early, values), "accepted the wrong custom states");
      if (err) {
        FUZZ_CHECK_MSG(after == before, "a refused custom state changed the instance");
      } else {
        // The factory values as read; the bank as read, or kept when the block is empty.
        FUZZ_CHECK(std::equal(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(head), input.begin()));
        const bool emptyBank = size == head;
        FUZZ_CHECK_MSG(std::equal(after.begin() + static_cast<std::ptrdiff_t>(head), after.end(),
                                  (emptyBank ? before.data() : input.data()) + head),
                       "an accepted custom state is not what was loaded");
      }
      results[trickle] = after;
    }
    FUZZ_CHECK_MSG(results[0] == results[1], "the result depends on the reads");
  }
  return 0;
}
