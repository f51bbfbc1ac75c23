// The basis of our declarations of the CLAP plug-in interface on Linux x86-64 (version 1.2.10):
// the basic types, the version record and the macros that pin every record's layout where it is
// declared. Every interface is a plain C record, some with data fields and function slots, the
// extension tables with slots only; the System V calling convention, natural alignment, one-byte
// bool. Nothing here may change without breaking hosts: a wrong size or offset does not build.
#pragma once

#include <cstddef>
#include <cstdint>

// The size and alignment of a record, and the offset of one of its fields, as hosts lay them out.
#define CLAP_PIN(T, size, align)                  \
  static_assert(sizeof(T) == (size), #T " size"); \
  static_assert(alignof(T) == (align), #T " alignment")
#define CLAP_AT(T, field, off) static_assert(offsetof(T, field) == (off), #T "." #field " offset")

namespace clap {

// Parameter, port and timer IDs.
using clap_id = std::uint32_t;
inline constexpr clap_id kInvalidId = 0xFFFFFFFF;

// Capacities of the fixed text arrays, terminator included.
inline constexpr std::size_t kNameSize = 256;
inline constexpr std::size_t kPathSize = 1024;

// Fixed point for beat and second positions: value x 2^31.
using beattime = std::int64_t;
using sectime = std::int64_t;
inline constexpr std::int64_t kBeattimeFactor = std::int64_t{1} << 31;
inline constexpr std::int64_t kSectimeFactor = std::int64_t{1} << 31;

struct version_t {
  std::uint32_t major;  // 0: pre-release series; 1: the stable one
  std::uint32_t minor;
  std::uint32_t revision;
};
CLAP_PIN(version_t, 12, 4);
CLAP_AT(version_t, major, 0);
CLAP_AT(version_t, minor, 4);
CLAP_AT(version_t, revision, 8);

// The version we are built against, written into the entry record, the descriptors and the host.
inline constexpr version_t kVersion{1, 2, 10};
// Any stable 1.x host or plug-in works with any other: nothing but the major version is compared.
constexpr bool IsCompatible(const version_t& v) { return v.major >= 1; }

static_assert(sizeof(bool) == 1, "bool is one byte on both sides");

}  // namespace clap
