// Byte readers and writers shared by the state format, the host stream
// adapter and plug-in custom state.
//
// A Reader returns how many bytes it delivered and, at the end of its data,
// 0 bytes with ErrEOF. A Writer that writes fewer bytes than asked always
// returns an error with the count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "framework/error/error.h"

namespace norvel::io {

inline constexpr ErrorValue ErrEOF{"EOF"};
inline constexpr ErrorValue ErrUnexpectedEOF{"unexpected EOF"};
inline constexpr ErrorValue ErrShortWrite{"short write"};
inline constexpr ErrorValue ErrNoProgress{"multiple Read calls return no data or error"};

struct IOResult {
  std::size_t n = 0;
  Error err;
};

class Reader {
 public:
  virtual ~Reader() = default;
  virtual IOResult Read(std::span<std::uint8_t> buffer) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual IOResult Write(std::span<const std::uint8_t> data) = 0;
};

// Reads from a byte run it does not own.
class BytesReader final : public Reader {
 public:
  explicit BytesReader(std::span<const std::uint8_t> data) : data_(data) {}
  IOResult Read(std::span<std::uint8_t> buffer) override;
  std::size_t Remaining() const { return data_.size() - pos_; }
  std::size_t Position() const { return pos_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Appends everything written to a growing byte vector.
class BufferWriter final : public Writer {
 public:
  IOResult Write(std::span<const std::uint8_t> data) override;
  const std::vector<std::uint8_t>& Bytes() const& { return bytes_; }
  std::vector<std::uint8_t> Bytes() && { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Delivers at most `limit` bytes of another reader, then ErrEOF.
class LimitedReader final : public Reader {
 public:
  LimitedReader(Reader& source, std::uint64_t limit) : source_(source), remaining_(limit) {}
  IOResult Read(std::span<std::uint8_t> buffer) override;
  std::uint64_t Remaining() const { return remaining_; }

 private:
  Reader& source_;
  std::uint64_t remaining_;
};

// Fills `buffer` completely. Ends of data give ErrEOF when nothing was read
// and ErrUnexpectedEOF when only part of it was.
Error ReadFull(Reader& reader, std::span<std::uint8_t> buffer);

// Everything up to the end of data, or up to `limit` bytes. ErrEOF is the
// normal end and is not an error here.
Result<std::vector<std::uint8_t>> ReadAll(Reader& reader, std::size_t limit = std::numeric_limits<std::size_t>::max());

// Reads and drops exactly `count` bytes; a short stream gives ErrEOF (nothing
// skipped) or ErrUnexpectedEOF (part skipped).
Error Discard(Reader& reader, std::uint64_t count);

// Reads and drops everything up to the end of data.
Error DiscardAll(Reader& reader);

// Writes all of `data`; a writer that stops early without saying why gives
// ErrShortWrite.
Error WriteAll(Writer& writer, std::span<const std::uint8_t> data);

// Little-endian fixed-size values, IEEE-754 for floats.
Error WriteU32(Writer& writer, std::uint32_t v);
Error WriteI32(Writer& writer, std::int32_t v);
Error WriteU64(Writer& writer, std::uint64_t v);
Error WriteF64(Writer& writer, double v);
Error ReadU32(Reader& reader, std::uint32_t& v);
Error ReadI32(Reader& reader, std::int32_t& v);
Error ReadU64(Reader& reader, std::uint64_t& v);
Error ReadF64(Reader& reader, double& v);

void PutU32(std::uint8_t* out, std::uint32_t v);
void PutU64(std::uint8_t* out, std::uint64_t v);
std::uint32_t GetU32(const std::uint8_t* in);
std::uint64_t GetU64(const std::uint8_t* in);

}  // namespace norvel::io
