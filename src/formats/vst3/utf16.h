// Text in the host's UTF-16 fields (String128, and the 64-unit fields of the class records).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vst3/vst3.h"

namespace norvel {

inline constexpr std::size_t kString128Units = 128;

// Writes `utf8` (invalid bytes become U+FFFD) as UTF-16 into a field of `units` units (128, a
// String128, unless given; at most that): at most units - 1 of them, one fewer when the last
// would be the first half of a surrogate pair, then a zero unit. Units after the terminator are
// left as they were.
void putUTF16(vst3::TChar* field, std::string_view utf8, std::size_t units = kString128Units);

// Reads units up to the first zero unit, at most 128, as UTF-8; unpaired surrogates become
// U+FFFD. A null field reads as empty.
std::string takeUTF16(const vst3::TChar* field);

}  // namespace norvel
