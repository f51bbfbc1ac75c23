// What every fuzz target shares: a broken invariant stops the run at once with a message, which
// the fuzzer reports as a crash together with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

[[noreturn]] void Fail(const char* file, int line, const std::string& what);

#define FUZZ_CHECK(cond)                                  \
  do {                                                    \
    if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, #cond); \
  } while (0)
#define FUZZ_CHECK_MSG(cond, msg)                         \
  do {                                                    \
    if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, (msg)); \
  } while (0)

// Reads a fuzz input front to back; past its end every read gives zeros, so any input is a
// complete script and a seed can be written with Writer below.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::size_t remaining() const { return empty() ? 0 : size_ - pos_; }
  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::uint64_t u64();
  double f64();  // any bit pattern: NaN, infinities and denormals included
  float f32();
  std::vector<std::uint8_t> bytes(std::size_t n);

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Writes what Reader reads, for generated seeds.
class Writer {
 public:
  Writer& u8(std::uint8_t v);
  Writer& u16(std::uint16_t v);
  Writer& u32(std::uint32_t v);
  Writer& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  Writer& u64(std::uint64_t v);
  Writer& f64(double v);
  Writer& f32(float v);
  Writer& bytes(const std::vector<std::uint8_t>& b);
  std::vector<std::uint8_t> out;
};

}  // namespace fuzz
