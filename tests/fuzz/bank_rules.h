// What the program bank and the custom state accept, written from their format, and a reader
// that hands its bytes over one at a time, as a host stream may.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "framework/io/io.h"

namespace fuzz {

// A "PB01" block of exactly `values` doubles, each within 0..1 (no NaN).
inline bool ValidBankBlock(std::span<const std::uint8_t> b, std::size_t values) {
  if (b.size() != 4 + 8 * values || std::memcmp(b.data(), "PB01", 4) != 0) return false;
  for (std::size_t i = 0; i < values; ++i) {
    const double v = std::bit_cast<double>(norvel::io::GetU64(b.data() + 4 + 8 * i));
    if (!(v >= 0 && v <= 1)) return false;
  }
  return true;
}

class TricklingReader final : public norvel::io::Reader {
 public:
  explicit TricklingReader(std::span<const std::uint8_t> data) : data_(data) {}
  norvel::io::IOResult Read(std::span<std::uint8_t> buffer) override {
    if (buffer.empty()) return {};
    if (pos_ >= data_.size()) return {0, norvel::io::ErrEOF};
    buffer[0] = data_[pos_++];
    return {1, {}};
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace fuzz
