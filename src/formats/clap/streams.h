// The host's state streams, which may move fewer bytes than asked each time: read to the end and
// written in full, or refused.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "clap/ext.h"
#include "framework/error/error.h"

namespace norvel {

inline constexpr ErrorValue ErrStreamRead{"state stream: read failed"};
inline constexpr ErrorValue ErrStreamWrite{"state stream: write failed"};
inline constexpr ErrorValue ErrStreamTooLong{"state stream: longer than any state"};

// More than any state this plug-in writes: a stream that goes on is refused.
inline constexpr std::size_t kMaxStateBytes = std::size_t{16} << 20;

// Everything up to the stream's end (a read of 0); an error for a read of -1 or any other
// negative or too-large answer, and past kMaxStateBytes.
Result<std::vector<std::uint8_t>> ReadStream(const clap::istream_t& stream);
// All of `bytes`; an error for a write of -1, any other answer outside 1..asked, or a stream
// that stops taking bytes.
Error WriteStream(const clap::ostream_t& stream, std::span<const std::uint8_t> bytes);

}  // namespace norvel
