/*
 * Ends the run on a broken invariant and turns fuzz bytes into numbers and back. Wider integers
 * are built from two halves, low half first, down to u8, so the byte order is little-endian on any
 * host and the zeros past the end come from one place. Floating-point values travel as their bit
 * patterns.
 */
#include "fuzz/check.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what.c_str());
  // abort need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

std::uint8_t Reader::u8() { return pos_ < size_ ? data_[pos_++] : 0; }

std::uint16_t Reader::u16() {
  // Read in its own statement, since the operands of | have no fixed order. Bytes 34 12 give
  // 0x1234; a lone 34 gives 0x0034.
  const std::uint16_t lo = u8();
  return static_cast<std::uint16_t>(lo | (u8() << 8));
}

std::uint32_t Reader::u32() {
  const std::uint32_t lo = u16();
  return lo | (static_cast<std::uint32_t>(u16()) << 16);
}

std::uint64_t Reader::u64() {
  const std::uint64_t lo = u32();
  return lo | (static_cast<std::uint64_t>(u32()) << 32);
}

double Reader::f64() { return std::bit_cast<double>(u64()); }
float Reader::f32() { return std::bit_cast<float>(u32()); }

// Not padded, unlike the number reads: asking for 8 with 3 left returns 3.
std::vector<std::uint8_t> Reader::bytes(std::size_t n) {
  const std::size_t take = n < remaining() ? n : remaining();
  std::vector<std::uint8_t> b(data_ + pos_, data_ + pos_ + take);
  pos_ += take;
  return b;
}

Writer& Writer::u8(std::uint8_t v) {
  out.push_back(v);
  return *this;
}
Writer& Writer::u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
Writer& Writer::u32(std::uint32_t v) {
  return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
}
Writer& Writer::u64(std::uint64_t v) {
  return u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32));
}
Writer& Writer::f64(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }
Writer& Writer::f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
Writer& Writer::bytes(const std::vector<std::uint8_t>& b) {
  out.insert(out.end(), b.begin(), b.end());
  return *this;
}

}  // namespace fuzz
