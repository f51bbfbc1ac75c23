/*
 * Moves plug-in state through the host's CLAP streams, looping because a callback may transfer
 * only part of what was asked. Both loops check an answer's range before using it as a count, and
 * a failed read discards the bytes gathered so far.
 */
#include "formats/clap/streams.h"

#include <algorithm>

namespace norvel {

Result<std::vector<std::uint8_t>> ReadStream(const clap::istream_t& stream) {
  if (stream.read == nullptr) return ErrStreamRead;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[4096];
  for (;;) {
    const std::int64_t n = stream.read(&stream, chunk, sizeof chunk);
    if (n == 0) return bytes;
    if (n < 0 || static_cast<std::uint64_t>(n) > sizeof chunk) return ErrStreamRead;
    // Checked before the insert, so the buffer stays within the limit. Exactly kMaxStateBytes
    // still passes if the next read returns 0.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxStateBytes) return ErrStreamTooLong;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

Error WriteStream(const clap::ostream_t& stream, std::span<const std::uint8_t> bytes) {
  if (stream.write == nullptr) return ErrStreamWrite;
  // A stream that takes nothing this many times in a row has stopped.
  constexpr int kStalls = 64;
  int stalls = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::uint64_t asked = bytes.size() - at;
    const std::int64_t n = stream.write(&stream, bytes.data() + at, asked);
    if (n < 0 || static_cast<std::uint64_t>(n) > asked) return ErrStreamWrite;
    if (n == 0) {
      if (++stalls == kStalls) return ErrStreamWrite;
      continue;
    }
    stalls = 0;
    at += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace norvel
