/*
 * Moves byte runs and little-endian values through the Reader and Writer interfaces. ReadFull,
 * ReadAll and Discard call Read until they have enough, count the delivered bytes before looking
 * at the error, and clamp the reported count to the space they offered. The typed functions build
 * on that: ReadF64 goes through ReadU64 to ReadFull, and WriteF64 through WriteU64 to WriteAll. A
 * typed read that fails leaves its output argument unchanged.
 */
#include "framework/io/io.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace norvel::io {

namespace {
// A reader that keeps answering "nothing, no error" would spin forever.
constexpr int kMaxEmptyReads = 100;
}  // namespace

IOResult BytesReader::Read(std::span<std::uint8_t> buffer) {
  // An empty request is no end of data, so it gives no error even when nothing is left.
  if (buffer.empty()) return {};
  if (pos_ >= data_.size()) return {0, ErrEOF};
  std::size_t n = std::min(buffer.size(), data_.size() - pos_);
  std::memcpy(buffer.data(), data_.data() + pos_, n);
  pos_ += n;
  return {n, Error()};
}

IOResult BufferWriter::Write(std::span<const std::uint8_t> data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return {data.size(), Error()};
}

IOResult LimitedReader::Read(std::span<std::uint8_t> buffer) {
  if (remaining_ == 0) return {0, ErrEOF};
  // Narrowing the buffer keeps the source from being read past the limit, so what follows stays
  // available to its other users.
  if (buffer.size() > remaining_) buffer = buffer.first(static_cast<std::size_t>(remaining_));
  IOResult r = source_.Read(buffer);
  // A source that overstates its count would otherwise make the unsigned remaining_ wrap around.
  r.n = std::min(r.n, buffer.size());
  remaining_ -= r.n;
  return r;
}

Error ReadFull(Reader& reader, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  int empty = 0;
  while (got < buffer.size()) {
    IOResult r = reader.Read(buffer.subspan(got));
    got += std::min(r.n, buffer.size() - got);
    // A full buffer counts as success, even if an error came with the last bytes.
    if (got == buffer.size()) return Error();
    if (r.err) {
      if (r.err.Is(ErrEOF)) return got == 0 ? Error(ErrEOF) : Error(ErrUnexpectedEOF);
      return r.err;
    }
    // Counts empty reads in a row; one read that delivers something starts the count again.
    if (r.n == 0 && ++empty >= kMaxEmptyReads) return ErrNoProgress;
    if (r.n != 0) empty = 0;
  }
  return Error();
}

Result<std::vector<std::uint8_t>> ReadAll(Reader& reader, std::size_t limit) {
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[4096];
  int empty = 0;
  // With limit 5000 and full reads, the requests are 4096 and then 904 bytes. Reaching the limit
  // is a success and does not tell whether more data follows.
  while (out.size() < limit) {
    std::size_t want = std::min(sizeof chunk, limit - out.size());
    IOResult r = reader.Read(std::span<std::uint8_t>(chunk, want));
    std::size_t n = std::min(r.n, want);
    out.insert(out.end(), chunk, chunk + n);
    if (r.err) {
      if (r.err.Is(ErrEOF)) break;
      // The bytes collected so far are dropped with any error other than the end of data.
      return r.err;
    }
    if (n == 0 && ++empty >= kMaxEmptyReads) return ErrNoProgress;
    if (n != 0) empty = 0;
  }
  return out;
}

Error Discard(Reader& reader, std::uint64_t count) {
  std::uint8_t chunk[4096];
  std::uint64_t done = 0;
  int empty = 0;
  while (done < count) {
    // The minimum is taken in 64 bits before narrowing, so a large count is not cut off where
    // size_t is smaller.
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, count - done));
    IOResult r = reader.Read(std::span<std::uint8_t>(chunk, want));
    done += std::min(r.n, want);
    if (done == count) return Error();
    if (r.err) {
      if (r.err.Is(ErrEOF)) return done == 0 ? Error(ErrEOF) : Error(ErrUnexpectedEOF);
      return r.err;
    }
    if (r.n == 0 && ++empty >= kMaxEmptyReads) return ErrNoProgress;
    if (r.n != 0) empty = 0;
  }
  return Error();
}

Error DiscardAll(Reader& reader) {
  std::uint8_t chunk[4096];
  int empty = 0;
  for (;;) {
    IOResult r = reader.Read(chunk);
    if (r.err) return r.err.Is(ErrEOF) ? Error() : r.err;
    if (r.n == 0 && ++empty >= kMaxEmptyReads) return ErrNoProgress;
    if (r.n != 0) empty = 0;
  }
}

Error WriteAll(Writer& writer, std::span<const std::uint8_t> data) {
  // The writer is not called at all for empty data.
  if (data.empty()) return Error();
  IOResult r = writer.Write(data);
  if (r.err) return r.err;
  // The rest is not retried after a short write.
  if (r.n < data.size()) return ErrShortWrite;
  return Error();
}

void PutU32(std::uint8_t* out, std::uint32_t v) {
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01, whatever the byte order of the
  // machine.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutU64(std::uint8_t* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* in) {
  std::uint32_t v = 0;
  // Starts at the last byte, the most significant one, and so undoes PutU32.
  for (int i = 3; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

std::uint64_t GetU64(const std::uint8_t* in) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

Error WriteU32(Writer& writer, std::uint32_t v) {
  std::uint8_t b[4];
  PutU32(b, v);
  return WriteAll(writer, b);
}

Error WriteI32(Writer& writer, std::int32_t v) { return WriteU32(writer, static_cast<std::uint32_t>(v)); }

Error WriteU64(Writer& writer, std::uint64_t v) {
  std::uint8_t b[8];
  PutU64(b, v);
  return WriteAll(writer, b);
}

// The bit pattern is written, not a converted number, so NaN payloads and negative zero survive.
Error WriteF64(Writer& writer, double v) { return WriteU64(writer, std::bit_cast<std::uint64_t>(v)); }

Error ReadU32(Reader& reader, std::uint32_t& v) {
  std::uint8_t b[4];
  if (Error err = ReadFull(reader, b)) return err;
  v = GetU32(b);
  return Error();
}

Error ReadI32(Reader& reader, std::int32_t& v) {
  std::uint32_t u = 0;
  if (Error err = ReadU32(reader, u)) return err;
  // The conversion wraps modulo 2^32, so 0xFFFFFFFF becomes -1 and WriteI32 is undone exactly.
  v = static_cast<std::int32_t>(u);
  return Error();
}

Error ReadU64(Reader& reader, std::uint64_t& v) {
  std::uint8_t b[8];
  if (Error err = ReadFull(reader, b)) return err;
  v = GetU64(b);
  return Error();
}

Error ReadF64(Reader& reader, double& v) {
  std::uint64_t u = 0;
  if (Error err = ReadU64(reader, u)) return err;
  v = std::bit_cast<double>(u);
  return Error();
}

}  // namespace norvel::io
