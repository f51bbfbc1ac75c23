/*
 * Converts between UTF-8 strings and the fixed UTF-16 text fields of the VST3 interface. Both
 * directions go through single code points: putUTF16 decodes UTF-8 and writes one unit or a
 * surrogate pair, and takeUTF16 joins pairs and encodes the result as UTF-8. Malformed input in
 * either direction turns into U+FFFD instead of failing. Both treat a field as kString128Units
 * units long.
 */
#include "utf16.h"

#include <cstdint>

namespace norvel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `s[i]`, advancing `i`; malformed input yields U+FFFD and
// consumes one byte, so every byte is accounted for.
char32_t decodeUTF8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  char32_t cp;
  char32_t min;
  // C0 and C1 could only begin overlong forms, and F5 upwards would exceed U+10FFFF, so neither
  // range counts as a lead byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<std::uint8_t>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past the Unicode range. E0 80 80 decodes to 0,
  // below the three-byte minimum of 0x800, and so yields three replacements, one per byte.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

void putUTF16(vst3::TChar* field, std::string_view text) {
  if (field == nullptr) return;
  // One unit more than fits, so that we know whether the last kept unit starts a pair.
  char16_t units[kString128Units + 1];
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size() && n < kString128Units;) {
    const char32_t cp = decodeUTF8(text, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves v = 0xF600, which gives the pair D83D DE00.
      const char32_t v = cp - 0x10000;
      units[n++] = static_cast<char16_t>(0xD800 + (v >> 10));
      units[n++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      units[n++] = static_cast<char16_t>(cp);
    }
  }
  // Keeps the last unit for the terminator. When the cut separates a pair, its high half is
  // dropped too, leaving 126 units.
  if (n > kString128Units - 1) {
    n = kString128Units - 1;
    if (isHigh(units[n - 1])) --n;
  }
  for (std::size_t k = 0; k < n; ++k) field[k] = units[k];
  field[n] = 0;
}

std::string takeUTF16(const vst3::TChar* field) {
  std::string out;
  if (field == nullptr) return out;
  std::size_t len = 0;
  while (len < kString128Units && field[len] != 0) ++len;
  for (std::size_t i = 0; i < len; ++i) {
    const char16_t u = field[i];
    // A high unit at the very end of the text has no partner and falls through to the replacement.
    if (isHigh(u) && i + 1 < len && isLow(field[i + 1])) {
      appendUTF8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(field[i + 1]) - 0xDC00));
      ++i;
    } else if (isHigh(u) || isLow(u)) {
      appendUTF8(out, kReplacement);
    } else {
      appendUTF8(out, u);
    }
  }
  return out;
}

}  // namespace norvel
