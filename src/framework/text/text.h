// Text conversions shared by the module and the tools: UTF-8 and UTF-16 in both directions
// (surrogate pairs for everything outside the Basic Multilingual Plane) and ASCII case folding.
// Nothing here depends on the C locale, which a host may have changed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace norvel::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The length of the UTF-8 sequence at s[i] with its scalar value in `cp`, or 0 when the bytes
// there are not the shortest encoding of a scalar value (surrogates and values above U+10FFFF
// included). `i` must be below s.size().
std::size_t DecodeUTF8(std::string_view s, std::size_t i, char32_t& cp);

// Decodes the sequence at s[i] and moves `i` past it; a malformed sequence reads as U+FFFD and
// consumes one byte, so every byte is accounted for.
char32_t NextUTF8(std::string_view s, std::size_t& i);

// Appends the UTF-8 encoding of a scalar value.
void AppendUTF8(std::string& out, char32_t cp);

// Writes the UTF-16 form of a scalar value to `out` (room for two units); answers 1 or 2.
std::size_t EncodeUTF16(char32_t cp, char16_t* out);

inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-8 from UTF-16; an unpaired surrogate becomes U+FFFD.
std::string UTF16ToUTF8(std::u16string_view units);
// UTF-16 from UTF-8; each malformed byte becomes U+FFFD.
std::u16string UTF8ToUTF16(std::string_view s);

// 'A'..'Z' to 'a'..'z'; every other byte, UTF-8 sequences included, stays as it is.
inline char LowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string LowerASCII(std::string_view s);
// Equal after LowerASCII.
bool EqualFoldASCII(std::string_view a, std::string_view b);

}  // namespace norvel::text
