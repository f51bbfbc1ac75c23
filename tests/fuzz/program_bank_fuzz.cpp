// The program bank block with any bytes, for the bank of each class (76 and 36 values), read in
// one piece and a byte at a time.
#include "fuzz/bank_rules.h"
#include "fuzz/check.h"
#include "harmonizer/processor.h"

namespace {

std::vector<std::uint8_t> saved(const brevik::programbank::Bank& bank) {
  norvel::io::BufferWriter w;
  FUZZ_CHECK(!bank.Save(w));
  return std::move(w).Bytes();
}

// Controls first, then aliases, in the same order on each call, so two snapshots can be compared
// position by position.
std::vector<double> live(const brevik::processor& p) {
  std::vector<double> v;
  for (const auto& c : p.controls()) v.push_back(c->GetNormalized());
  for (const auto& a : p.aliases()) v.push_back(a->GetNormalized());
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  for (bool early : {false, true}) {
    std::vector<std::uint8_t> results[2];
    bool accepted[2] = {};
    for (int trickle = 0; trickle < 2; ++trickle) {
      brevik::processor p(early);
      brevik::programbank::Bank& bank = p.bank();
      p.ApplyFactoryProgram(2);  // live values and slots that differ from a fresh bank's
      const std::vector<std::uint8_t> before = saved(bank);
      const std::vector<double> liveBefore = live(p);
      // Both readers start at the beginning of the input, but each pass uses only one, on a
      // processor of its own.
      norvel::io::BytesReader whole(input);
      fuzz::TricklingReader trickled(input);
      auto table = bank.Read(trickle ? static_cast<norvel::io::Reader&>(trickled) : whole);
      // Read only builds a table; the slots may change no earlier than Install, so a block that
      // fails halfway leaves no partial bank.
      FUZZ_CHECK_MSG(saved(bank) == before, "reading a bank changed the slots");
      // Taken before the table is moved from, since the checks below still need the outcome.
      const norvel::Error err = table.ok() ? norvel::Error{} : table.error();
      if (table.ok()) bank.Install(std::move(*table));
      const std::vector<std::uint8_t> after = saved(bank);
      const std::size_t values = static_cast<std::size_t>(bank.Count()) * static_cast<std::size_t>(bank.Controls());

      // Checks both directions: a valid block must be accepted and an invalid one refused. Empty
      // input counts as accepted.
      FUZZ_CHECK_MSG(!err == (size == 0 || fuzz::ValidBankBlock(input, values)), "accepted the wrong blocks");
      if (err) {
        FUZZ_CHECK(err.Is(brevik::programbank::ErrInvalidBank));
        FUZZ_CHECK_MSG(after == before, "a refused bank changed the slots");
      } else {
        // Empty input keeps the slots; any other accepted block must be saved again byte for byte,
        // without values being adjusted.
        FUZZ_CHECK_MSG(after == (size == 0 ? before : std::vector<std::uint8_t>(input.begin(), input.end())),
                       "an accepted bank is not what was loaded");
      }
      FUZZ_CHECK_MSG(live(p) == liveBefore, "loading a bank touched the live values");
      results[trickle] = after;
      accepted[trickle] = !err;
    }
    // A reader that returns fewer bytes than asked for must change neither the verdict nor the
    // slots.
    FUZZ_CHECK_MSG(accepted[0] == accepted[1] && results[0] == results[1], "the result depends on the reads");
  }
  return 0;
}
