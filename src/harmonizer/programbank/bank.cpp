/*
 * Keeps one row of normalized parameter values per program in a single flat table of 64-bit words
 * holding the bits of doubles. Selecting a program writes the live parameters into the row being
 * left, then loads the new row into them. Saving copies the table and retries if a row was
 * rewritten meanwhile. Loading has two steps: Read builds and checks a separate table, and Install
 * swaps it in and frees the old one once no pin is held.
 */
#include "harmonizer/programbank/bank.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

namespace brevik::programbank {

using norvel::Error;

class Bank::pin {
 public:
  // The count goes up before the pointer is loaded, and Install swaps before it reads the count.
  // So either Install sees this reader and waits, or the reader already gets the new table.
  explicit pin(const Bank& bank) : bank_(bank) {
    bank_.readers_.fetch_add(1, std::memory_order_seq_cst);
    table = bank_.slots_.load(std::memory_order_seq_cst);
  }
  ~pin() { bank_.readers_.fetch_sub(1, std::memory_order_release); }
  pin(const pin&) = delete;
  pin& operator=(const pin&) = delete;
  slotValues* table;

 private:
  const Bank& bank_;
};

Bank::Bank(std::vector<norvel::param::Parameter*> controls, std::int32_t count, const DefaultValueFunc& defaultValue)
    : controls_(std::move(controls)), count_(count < 0 ? 0 : count) {
  auto* table = new slotValues(values());
  const auto c = controls_.size();
  for (std::int32_t p = 0; p < count_; ++p) {
    for (std::size_t i = 0; i < c; ++i) {
      const double v = defaultValue ? defaultValue(p, static_cast<int>(i)) : 0.0;
      // Rows are program-major: with 5 controls, control 3 of program 2 is at 2 * 5 + 3 = 13.
      // Relaxed is enough, as the table is published only by the release store below.
      table->values[static_cast<std::size_t>(p) * c + i].store(std::bit_cast<std::uint64_t>(v),
                                                               std::memory_order_relaxed);
    }
  }
  slots_.store(table, std::memory_order_release);
}

Bank::~Bank() { delete slots_.load(std::memory_order_acquire); }

void Bank::Select(std::int32_t index) {
  if (index < 0 || index >= count_) return;
  std::int32_t previous = active_.exchange(index, std::memory_order_acq_rel);
  // A bound selector overrides active_ as the program being left, so it must still show the old
  // program when this runs.
  if (auto* selector = selector_.load(std::memory_order_acquire)) {
    previous = static_cast<std::int32_t>(std::trunc(selector->GetPlain()));
  }
  if (index == previous) return;

  pin held(*this);
  slotValues& t = *held.table;
  const std::size_t c = controls_.size();
  // With no valid program to leave, nothing is stored, but the new row is still loaded.
  if (previous >= 0 && previous < count_) {
    // Sequentially consistent throughout: a saver that sees any of these values also sees the
    // odd revision before them, without fences.
    t.revision.fetch_add(1, std::memory_order_seq_cst);
    for (std::size_t i = 0; i < c; ++i) {
      t.values[static_cast<std::size_t>(previous) * c + i].store(
          std::bit_cast<std::uint64_t>(controls_[i]->GetNormalized()), std::memory_order_seq_cst);
    }
    t.revision.fetch_add(1, std::memory_order_seq_cst);
  }
  for (std::size_t i = 0; i < c; ++i) {
    controls_[i]->SetNormalized(
        std::bit_cast<double>(t.values[static_cast<std::size_t>(index) * c + i].load(std::memory_order_relaxed)));
  }
}

// Indices are not checked: both must be in range.
double Bank::Value(std::int32_t program, std::int32_t control) const {
  pin held(*this);
  const std::size_t i = static_cast<std::size_t>(program) * controls_.size() + static_cast<std::size_t>(control);
  return std::bit_cast<double>(held.table->values[i].load(std::memory_order_relaxed));
}

Error Bank::Save(norvel::io::Writer& writer) const {
  const std::size_t n = values();
  std::vector<std::uint8_t> block(4 + 8 * n);
  std::memcpy(block.data(), kMagic, 4);
  {
    pin held(*this);
    const slotValues& t = *held.table;
    for (;;) {
      // An odd revision means a row is half rewritten. A copy counts only if the revision was even
      // before it and unchanged after.
      std::uint64_t before = t.revision.load(std::memory_order_seq_cst);
      while (before & 1) {
        std::this_thread::yield();
        before = t.revision.load(std::memory_order_seq_cst);
      }
      for (std::size_t i = 0; i < n; ++i) {
        norvel::io::PutU64(block.data() + 4 + 8 * i, t.values[i].load(std::memory_order_seq_cst));
      }
      if (t.revision.load(std::memory_order_seq_cst) == before) break;
    }
  }
  const auto written = writer.Write(block);
  if (written.err) return written.err;
  if (written.n != block.size()) return norvel::io::ErrShortWrite;
  return {};
}

Bank::Table::Table() = default;
Bank::Table::~Table() = default;
Bank::Table::Table(Table&&) noexcept = default;
Bank::Table& Bank::Table::operator=(Table&&) noexcept = default;

norvel::Result<Bank::Table> Bank::Read(norvel::io::Reader& reader) const {
  const std::size_t n = values();
  // One byte above the valid size, so an overlong block fails the size check instead of passing as
  // a cut one.
  auto data = norvel::io::ReadAll(reader, 8 * n + 5);
  if (!data.ok()) return data.error();
  const std::vector<std::uint8_t>& bytes = *data;
  Table read;
  if (bytes.empty()) return read;
  if (bytes.size() != 8 * n + 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) return ErrInvalidBank;
  read.values_ = std::make_unique<slotValues>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t bits = norvel::io::GetU64(bytes.data() + 4 + 8 * i);
    const double v = std::bit_cast<double>(bits);
    // Written as a negation so that NaN, which fails both comparisons, is rejected too.
    if (!(v >= 0 && v <= 1)) return ErrInvalidBank;
    read.values_->values[i].store(bits, std::memory_order_relaxed);
  }
  return read;
}

// The table's size is not checked here, so it must come from a bank of the same dimensions. The
// caller must hold no pin, or the wait never ends.
void Bank::Install(Table table) {
  if (!table.values_) return;
  slotValues* old = slots_.exchange(table.values_.release(), std::memory_order_seq_cst);
  // A Select or Save that picked up the old table just before the swap finishes with it first.
  while (readers_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  delete old;
}

}  // namespace brevik::programbank
