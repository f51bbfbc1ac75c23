/*
 * Turns calls on a host's IBStream into framework results, checking the stream, its table and the
 * needed table slot before calling through them. Read and Write limit a request to what a 32-bit
 * count can hold and bring the host's reported count under control. ReadAll measures the rest of
 * the stream with Tell and Seek, then fills one buffer through Read; when the stream cannot be
 * measured, it falls back to readChunked. The host stream holds the position they share, so
 * ReadAll must seek back after measuring.
 */
#include "formats/vst3/host_stream.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

namespace norvel::hostio {

namespace {
constexpr std::size_t kMaxCall = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}  // namespace

std::string StreamError::Message() const {
  // The text needs 11 bytes: "0x", eight digits and the terminator. The cast to unsigned prints a
  // negative code as its bit pattern, so -1 becomes 0xFFFFFFFF.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08" PRIX32, static_cast<std::uint32_t>(Code));
  return "vst3: stream " + Op + " failed with tresult " + hex;
}

norvel::Error StreamError::ToError() const { return norvel::Error::Wrap(Message(), ErrStreamFailure); }

norvel::Error StreamWrapper::check() const noexcept {
  if (stream_ == nullptr || stream_->lpVtbl == nullptr) return ErrNilStream;
  return norvel::Error();
}

io::IOResult StreamWrapper::Read(std::span<std::uint8_t> buffer) {
  if (norvel::Error err = check()) return {0, err};
  // An empty buffer succeeds without reaching the host. Its count of 0 looks like the end of the
  // stream, which is why ReadAll calls Read only while room remains.
  if (buffer.empty()) return {};
  if (stream_->lpVtbl->read == nullptr) return {0, ErrNotImplemented};
  // Capping before the cast keeps the count positive: a 3 GiB buffer asks for 2147483647 bytes,
  // and the caller must read again for the rest.
  const auto want = static_cast<vst3::int32>(std::min(buffer.size(), kMaxCall));
  vst3::int32 got = 0;
  vst3::tresult r = stream_->lpVtbl->read(stream_, buffer.data(), want, &got);
  if (r != vst3::kResultOk) return {0, StreamError{"read", r}.ToError()};
  // A count outside 0..want would make callers read or keep bytes that were
  // never written.
  if (got < 0 || got > want) return {0, ErrInvalidLength};
  return {static_cast<std::size_t>(got), norvel::Error()};
}

io::IOResult StreamWrapper::Write(std::span<const std::uint8_t> data) {
  if (norvel::Error err = check()) return {0, err};
  if (data.empty()) return {};
  if (stream_->lpVtbl->write == nullptr) return {0, ErrNotImplemented};
  const auto want = static_cast<vst3::int32>(std::min(data.size(), kMaxCall));
  vst3::int32 written = 0;
  // The ABI declares the buffer non-const; hosts only read it.
  vst3::tresult r = stream_->lpVtbl->write(stream_, const_cast<std::uint8_t*>(data.data()), want, &written);
  if (r != vst3::kResultOk) return {0, StreamError{"write", r}.ToError()};
  // Unlike Read, an out-of-range count is brought into 0..want and not rejected: -1 becomes a
  // short write of 0 bytes, and want + 5 a full write.
  written = std::clamp(written, 0, want);
  if (written < want) return {static_cast<std::size_t>(written), ErrShortWrite};
  return {static_cast<std::size_t>(written), norvel::Error()};
}

Result<std::int64_t> StreamWrapper::Seek(std::int64_t position, std::int32_t mode) {
  if (norvel::Error err = check()) return err;
  if (stream_->lpVtbl->seek == nullptr) return ErrNotImplemented;
  vst3::int64 result = 0;
  vst3::tresult r = stream_->lpVtbl->seek(stream_, position, mode, &result);
  if (r != vst3::kResultOk) return StreamError{"seek", r}.ToError();
  return static_cast<std::int64_t>(result);
}

Result<std::int64_t> StreamWrapper::Tell() {
  if (norvel::Error err = check()) return err;
  if (stream_->lpVtbl->tell == nullptr) return ErrNotImplemented;
  vst3::int64 pos = 0;
  vst3::tresult r = stream_->lpVtbl->tell(stream_, &pos);
  if (r != vst3::kResultOk) return StreamError{"tell", r}.ToError();
  return static_cast<std::int64_t>(pos);
}

Result<std::vector<std::uint8_t>> StreamWrapper::ReadAll() {
  if (norvel::Error err = check()) return err;

  auto start = Tell();
  if (!start.ok()) return readChunked();
  auto end = Seek(0, kSeekEnd);
  if (!end.ok()) return readChunked();

  const std::int64_t p = *start;
  // Overflow-safe e - p: positions are host-supplied.
  if (*end <= p) {
    // Measuring moved the stream to its end, so the position is restored even when there is
    // nothing to read.
    auto back = Seek(p, kSeekSet);
    if (!back.ok()) return back.error();
    return std::vector<std::uint8_t>();
  }
  // With p = -1 and an end of 2^63 - 1, a signed subtraction would overflow, while this gives
  // 2^63, which the limit below rejects. It relies on the end lying beyond p, as tested above.
  const std::uint64_t n = static_cast<std::uint64_t>(*end) - static_cast<std::uint64_t>(p);
  // The limit is applied before the allocation, so a huge reported size cannot cause a huge
  // buffer.
  if (n > static_cast<std::uint64_t>(kMaxReadAllBytes)) return ErrInvalidLength;
  if (!Seek(p, kSeekSet).ok()) return readChunked();

  std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
  std::size_t filled = 0;
  while (filled < out.size()) {
    io::IOResult r = Read(std::span<std::uint8_t>(out).subspan(filled));
    if (r.err) return r.err;
    // A stream that ends before its measured size is not an error; the resize below drops the
    // unfilled tail.
    if (r.n == 0) break;
    filled += r.n;
  }
  out.resize(filled);
  return out;
}

Result<std::vector<std::uint8_t>> StreamWrapper::readChunked() {
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[kReadChunkBytes];
  for (;;) {
    io::IOResult r = Read(chunk);
    if (r.err) return r.err;
    out.insert(out.end(), chunk, chunk + r.n);
    // Checked after each chunk, so the vector passes the limit by at most 4096 bytes before the
    // read is refused. Exactly 256 MiB is still accepted.
    if (out.size() > static_cast<std::size_t>(kMaxReadAllBytes)) return ErrInvalidLength;
    // A short chunk is taken as the end. A stream of 10000 bytes arrives as 4096, 4096 and 1808;
    // one of 8192 needs a third read that returns 0.
    if (r.n < sizeof chunk) break;
  }
  return out;
}

}  // namespace norvel::hostio
