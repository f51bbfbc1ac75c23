// The program bank: one slot of normalized values per factory program, so that switching from
// one program to another and back brings the first one back as the user left it. Slots are
// atomic words; a slot rewrite is bracketed by two increments of the table's revision, so a
// saver on another thread can copy a consistent table without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/error/error.h"
#include "framework/io/io.h"
#include "framework/param/param.h"

namespace brevik::programbank {

inline constexpr norvel::ErrorValue ErrInvalidBank{"invalid program bank state"};
inline constexpr char kMagic[4] = {'P', 'B', '0', '1'};

// The factory value (normalized) of control c in program p.
using DefaultValueFunc = std::function<double(int program, int control)>;

class Bank {
  struct slotValues;

 public:
  // A slot table read from a "PB01" block and checked in full, not in use yet. An empty one
  // (from an empty block) keeps the current table when installed.
  class Table {
   public:
    Table();
    ~Table();
    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;

   private:
    friend class Bank;
    std::unique_ptr<slotValues> values_;
  };

  Bank(std::vector<norvel::param::Parameter*> controls, std::int32_t count, const DefaultValueFunc& defaultValue);
  ~Bank();
  Bank(const Bank&) = delete;
  Bank& operator=(const Bank&) = delete;

  // The program parameter that shows the host the current program; may be null.
  void BindSelector(norvel::param::Parameter* selector) { selector_.store(selector, std::memory_order_release); }
  // Stores the live values into the slot of the program being left and loads the slot of
  // `index`. Selecting the current program, or an unknown one, does nothing. Real-time safe.
  void Select(std::int32_t index);
  // The "PB01" block: magic and count × controls values, program-major.
  norvel::Error Save(norvel::io::Writer& writer) const;
  // Reads and checks a "PB01" block; changes nothing. No data gives an empty table.
  norvel::Result<Table> Read(norvel::io::Reader& reader) const;
  // Replaces the slot table with one that Read gave; an empty one changes nothing. The live
  // values are not touched.
  void Install(Table table);

  std::int32_t Count() const { return count_; }
  std::int32_t Controls() const { return static_cast<std::int32_t>(controls_.size()); }
  std::int32_t Active() const { return active_.load(std::memory_order_acquire); }
  // One slot value, for inspection.
  double Value(std::int32_t program, std::int32_t control) const;
  // Size of the block Save writes.
  std::size_t BlockSize() const { return 4 + 8 * values(); }

 private:
  struct slotValues {
    explicit slotValues(std::size_t n) : values(new std::atomic<std::uint64_t>[n]) {}
    std::atomic<std::uint64_t> revision{0};
    std::unique_ptr<std::atomic<std::uint64_t>[]> values;
  };
  // Holds a table for the duration of a read or a slot rewrite, so Install knows when a table it
  // replaced is no longer in anybody's hands.
  class pin;

  std::size_t values() const { return static_cast<std::size_t>(count_) * controls_.size(); }

  std::vector<norvel::param::Parameter*> controls_;
  std::int32_t count_;
  std::atomic<norvel::param::Parameter*> selector_{nullptr};
  std::atomic<std::int32_t> active_{0};
  std::atomic<slotValues*> slots_;
  mutable std::atomic<std::int32_t> readers_{0};
};

}  // namespace brevik::programbank
