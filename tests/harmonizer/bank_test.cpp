/*
 * Drives a bank of four programs by three controls through real parameters and checks what moves
 * between the live parameter values, the bank's slots and a saved block. A switch stores the live
 * values in the slot being left and then loads the slot entered, so an edit reaches its slot only
 * on leaving the program. Save writes the slots, Read turns a block into a separate table, and
 * Install puts that table in use without touching the parameters. The last test runs switches,
 * loads and saves on three threads at once.
 */
#include "harmonizer/programbank/bank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using brevik::programbank::Bank;
using brevik::programbank::ErrInvalidBank;
namespace param = norvel::param;
namespace io = norvel::io;

constexpr int kPrograms = 4;
constexpr int kControls = 3;

// The bank is given raw pointers to the parameters, so params is declared first and destroyed
// after the bank. Building the bank leaves the parameters at 0, not at program 0's values, so
// leaving program 0 without an edit stores three zeros in its slot.
struct Fixture {
  std::vector<std::shared_ptr<param::Parameter>> params;
  std::unique_ptr<Bank> bank;

  Fixture() {
    std::vector<param::Parameter*> raw;
    for (int c = 0; c < kControls; ++c) {
      params.push_back(param::New(c, "P" + std::to_string(c)).TryBuild().param);
      raw.push_back(params.back().get());
    }
    bank = std::make_unique<Bank>(raw, kPrograms, [](int p, int c) { return factory(p, c); });
  }
  // Program 3, control 2 gives 0.375 + 0.03125 = 0.40625. All twelve values lie within 0 to 1 and
  // differ from each other, so EXPECT_EQ can compare them and a mixed-up slot or control shows.
  static double factory(int p, int c) { return p * 0.125 + c * 0.015625; }  // exact in binary
  static std::vector<double> program(int p) { return {factory(p, 0), factory(p, 1), factory(p, 2)}; }
  std::vector<double> live() const {
    std::vector<double> v;
    for (const auto& p : params) v.push_back(p->GetNormalized());
    return v;
  }
  std::vector<std::uint8_t> save() const {
    io::BufferWriter w;
    EXPECT_FALSE(bank->Save(w));
    return w.Bytes();
  }
  // Reads a block and installs it when it is sound.
  norvel::Error load(const std::vector<std::uint8_t>& bytes) const {
    io::BytesReader r(bytes);
    auto table = bank->Read(r);
    if (!table.ok()) return table.error();
    bank->Install(std::move(*table));
    return {};
  }
};

TEST(Bank, SwitchingBackRestoresTheEditsOfAProgram) {
  Fixture f;
  f.bank->Select(1);
  EXPECT_EQ(f.live(), Fixture::program(1));
  // Only the live value changes here; slot 1 takes the 0.5 when Select(2) leaves it.
  f.params[0]->SetNormalized(0.5);
  f.bank->Select(2);
  EXPECT_EQ(f.live(), Fixture::program(2));
  f.bank->Select(1);
  auto edited = Fixture::program(1);
  edited[0] = 0.5;
  EXPECT_EQ(f.live(), edited);
  EXPECT_EQ(f.bank->Active(), 1);
  // Unknown programs are ignored.
  f.bank->Select(4);
  f.bank->Select(-1);
  EXPECT_EQ(f.live(), edited);
  EXPECT_EQ(f.bank->Active(), 1);
}

TEST(Bank, SelectingTheProgramTheSelectorShowsChangesNothing) {
  Fixture f;
  auto selector = param::New(3, "Program").Range(0, 3).Steps(3).TryBuild().param;
  selector->SetPlain(2);
  f.bank->BindSelector(selector.get());
  f.params[1]->SetNormalized(0.9);
  // The selector already puts the bank at program 2, so nothing is stored or loaded: slot 2 keeps
  // 0.265625 and the 0.9 stays live only.
  f.bank->Select(2);
  EXPECT_EQ(f.live(), (std::vector<double>{0, 0.9, 0}));
  EXPECT_EQ(f.bank->Value(2, 1), Fixture::factory(2, 1));
  // With the selector at 2, leaving for 0 stores the edits in slot 2, not in the last index.
  f.bank->Select(0);
  EXPECT_EQ(f.bank->Value(2, 1), 0.9);
  EXPECT_EQ(f.live(), Fixture::program(0));
}

TEST(Bank, BlockRoundTrip) {
  Fixture f;
  f.bank->Select(3);
  f.params[2]->SetNormalized(1);
  // Leaving program 3 moves the edit from the parameter into slot 3, the slot looked up in the
  // block below.
  f.bank->Select(0);
  const auto bytes = f.save();
  ASSERT_EQ(bytes.size(), 4u + 8 * kPrograms * kControls);
  EXPECT_EQ(std::memcmp(bytes.data(), "PB01", 4), 0);
  // Values follow the 4-byte tag program by program, 8 bytes each: program 3, control 2 is value 3
  // * 3 + 2 = 11, at byte 92 of 100.
  EXPECT_EQ(std::bit_cast<double>(io::GetU64(bytes.data() + 4 + 8 * (3 * kControls + 2))), 1.0);

  Fixture g;
  io::BytesReader r(bytes);
  auto table = g.bank->Read(r);
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(g.bank->Value(3, 2), Fixture::factory(3, 2)) << "a table read is not in use yet";
  g.bank->Install(std::move(*table));
  for (int p = 0; p < kPrograms; ++p) {
    for (int c = 0; c < kControls; ++c) EXPECT_EQ(g.bank->Value(p, c), f.bank->Value(p, c));
  }
  // Loading replaces slots only: live values and the active index stay.
  EXPECT_EQ(g.live(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(g.bank->Active(), 0);
}

TEST(Bank, InvalidBlocksLeaveTheTableAlone) {
  Fixture source;
  const auto good = source.save();
  auto withValue = [&](double v) {
    auto b = good;
    // Value 5 is program 1, control 2, at byte 44. The rest of the block stays good, so only the
    // value itself can get it rejected.
    io::PutU64(b.data() + 4 + 8 * 5, std::bit_cast<std::uint64_t>(v));
    return b;
  };
  auto badMagic = good;
  badMagic[3] = '2';
  auto longer = good;
  longer.push_back(0);
  const std::vector<std::vector<std::uint8_t>> cases = {
      {good.begin(), good.end() - 1}, longer, badMagic, withValue(1.5), withValue(-0.25), withValue(NAN), {'P', 'B'},
  };
  for (const auto& bytes : cases) {
    Fixture f;
    f.bank->Select(2);
    f.bank->Select(1);
    const auto err = f.load(bytes);
    EXPECT_TRUE(err.Is(ErrInvalidBank)) << bytes.size();
    EXPECT_EQ(err.Message(), "invalid program bank state");
    EXPECT_EQ(f.bank->Value(3, 2), Fixture::factory(3, 2));
    EXPECT_EQ(f.bank->Value(2, 0), Fixture::factory(2, 0));
  }
  // No data at all keeps the table and is fine.
  Fixture f;
  EXPECT_FALSE(f.load({}));
  EXPECT_EQ(f.bank->Value(1, 1), Fixture::factory(1, 1));
}

// Takes up to accept bytes of a write and returns err beside the count. A default err means no
// failure; accept has no default and must be set before use.
struct failingWriter : io::Writer {
  std::size_t accept;
  norvel::Error err;
  io::IOResult Write(std::span<const std::uint8_t> data) override { return {std::min(accept, data.size()), err}; }
};

TEST(Bank, WriteFailures) {
  Fixture f;
  failingWriter shortWriter;
  // The block has 100 bytes, so with no error set the low count is the only sign of failure.
  shortWriter.accept = 10;
  EXPECT_EQ(f.bank->Save(shortWriter).Message(), "short write");
  static constexpr norvel::ErrorValue kBroken{"broken pipe"};
  failingWriter broken;
  broken.accept = 0;
  broken.err = kBroken;
  EXPECT_TRUE(f.bank->Save(broken).Is(kBroken));
}

// A saver running beside program switches always copies whole slots: every slot it sees holds
// one value in all of its controls, because each switch writes such a slot.
TEST(BankConcurrency, SaveNeverSeesAHalfWrittenSlot) {
  Fixture f;
  // Factory slots hold three different values, so each is first overwritten with zeros: Select(1)
  // does this to slot 0 on leaving it, and the final Select(0) to slot 3.
  for (int p : {1, 2, 3, 0}) {
    for (auto& q : f.params) q->SetNormalized(0);
    f.bank->Select(p);
  }
  std::atomic<bool> stop{false};
  std::thread switcher([&] {
    for (int i = 0; !stop.load(); ++i) {
      const double v = (i % 1000) / 1000.0;
      // Only this thread sets parameters and switches, so all three hold v when Select stores
      // them.
      for (auto& p : f.params) p->SetNormalized(v);
      f.bank->Select(i % kPrograms);
    }
  });
  std::thread loader([&] {
    // Switches may already be running when this block is taken; its slots must be uniform too, so
    // installing it repeatedly keeps the rule checked below.
    const auto block = f.save();
    for (int i = 0; i < 200 && !stop.load(); ++i) EXPECT_FALSE(f.load(block));
  });
  for (int round = 0; round < 2000; ++round) {
    const auto bytes = f.save();
    for (int p = 0; p < kPrograms; ++p) {
      const auto first = io::GetU64(bytes.data() + 4 + 8 * p * kControls);
      for (int c = 1; c < kControls; ++c) {
        ASSERT_EQ(io::GetU64(bytes.data() + 4 + 8 * (p * kControls + c)), first) << "program " << p;
      }
    }
  }
  stop = true;
  switcher.join();
  loader.join();
}

}  // namespace
