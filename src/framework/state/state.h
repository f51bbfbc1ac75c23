// The plug-in state stream: every registered parameter's normalized value by
// ID, then an optional block of plug-in data. Loading reads and checks the
// whole stream first, the plug-in data included, and changes nothing until
// every step has succeeded: then it applies the plug-in data and, last, the
// parameter values. A stream that fails to load leaves everything as it was.
//
// Layout (little-endian): "NORVEL", u32 version (2), i32 count N, N records
// of u32 ID + f64 normalized value, u32 custom marker (0/1), and with a
// nonzero marker u64 length L + L bytes. Version 1 has no length: the custom
// data is the rest of the stream.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "framework/error/error.h"
#include "framework/io/io.h"
#include "framework/param/param.h"

namespace norvel::state {

inline constexpr ErrorValue ErrNilRegistry{"state manager requires a parameter registry"};
inline constexpr ErrorValue ErrInvalidFormat{"invalid state format"};
inline constexpr ErrorValue ErrUnsupportedVersion{"unsupported state version"};
inline constexpr ErrorValue ErrNoCustomLoader{"state contains custom data but no custom load function is registered"};

inline constexpr char kMagic[6] = {'N', 'O', 'R', 'V', 'E', 'L'};
inline constexpr std::uint32_t kVersion = 2;
inline constexpr std::uint64_t kMaxCustomStateLength = 67108864;  // 64 MiB

using SaveFunc = std::function<Error(io::Writer&)>;
// Applies plug-in data that has been read and checked in full. It cannot fail.
using CommitFunc = std::function<void()>;
// Reads and checks the plug-in data without changing anything and returns what
// applies it (empty: nothing to apply). It runs only once the rest of the
// stream has proved sound too.
using LoadFunc = std::function<Result<CommitFunc>(io::Reader&)>;

class Manager {
 public:
  explicit Manager(param::Registry* registry) : registry_(registry) {}

  void SetCustomSaveFunc(SaveFunc save) { save_ = std::move(save); }
  void SetCustomLoadFunc(LoadFunc load) { load_ = std::move(load); }

  Error Save(io::Writer& writer) const;
  // On success the result may still be ErrNoCustomLoader: the parameters
  // were restored but the custom data had no one to read it.
  Error Load(io::Reader& reader) const;

  // Byte-buffer forms of the two.
  Result<std::vector<std::uint8_t>> SaveBytes() const;
  Error LoadBytes(std::span<const std::uint8_t> bytes) const;

 private:
  param::Registry* registry_;
  SaveFunc save_;
  LoadFunc load_;
};

inline Manager NewManager(param::Registry* registry) { return Manager(registry); }

}  // namespace norvel::state
