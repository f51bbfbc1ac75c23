/*
 * Turns doubles and byte strings into text that does not depend on the locale, with std::to_chars
 * doing the digit work. FormatFloat takes the digits apart and lays them out itself, while
 * FormatFixed and FormatGeneral pass a precision on and return an empty string if the buffer is
 * too small. Quote walks its input one code point at a time and escapes what would not print.
 */
#include "framework/error/format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "framework/text/text.h"

namespace norvel {

std::string FormatFloat(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";

  // The shortest round-trip digits come from to_chars in scientific form;
  // the layout (plain or exponent) is chosen here so every caller prints
  // numbers the same way whatever the magnitude.
  char buf[64];
  // The shortest form of a double has at most 17 significant digits, so 64 bytes suffice and the
  // result code needs no check.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

  std::string out;
  std::size_t pos = 0;
  if (sci[pos] == '-') {
    out += '-';
    ++pos;
  }
  // Splits the text into bare digits and an exponent: "1.5e-07" becomes "15" and -7.
  std::size_t epos = sci.find('e', pos);
  std::string digits;
  for (std::size_t i = pos; i < epos; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  int exp = 0;
  // from_chars does not accept a leading plus, so it is stepped over.
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);

  // 123456 has exponent 5 and stays plain; 1000000 has exponent 6 and prints as "1e+06".
  if (exp < -4 || exp >= 6) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    int a = std::abs(exp);
    if (a < 10) out += '0';
    out += std::to_string(a);
    return out;
  }
  if (exp < 0) {
    out += "0.";
    // 0.00015 has digits "15" and exponent -4, so three zeros go in between.
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
    return out;
  }
  auto intDigits = static_cast<std::size_t>(exp) + 1;
  // 1500 has digits "15" and four integer places, so two zeros are added; 12.5 has "125" and two
  // places, so the point goes after "12".
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
  } else {
    out.append(digits, 0, intDigits);
    out += '.';
    out.append(digits, intDigits, std::string::npos);
  }
  return out;
}

std::string FormatG(double v) { return FormatFloat(v); }

namespace {

// Code points that do not print: C1 controls, invisible formatting
// characters, separators other than the plain space, private use and
// non-characters. Everything else that decodes is shown as it is.
bool isNonPrinting(char32_t cp) {
  if (cp >= 0x80 && cp <= 0x9F) return true;
  if (cp == 0xA0 || cp == 0xAD) return true;
  if (cp == 0x061C || cp == 0x180E) return true;
  if (cp >= 0x2000 && cp <= 0x200F) return true;
  if (cp >= 0x2028 && cp <= 0x202F) return true;
  if (cp >= 0x205F && cp <= 0x206F) return true;
  if (cp == 0x1680 || cp == 0x3000 || cp == 0xFEFF) return true;
  if (cp >= 0xE000 && cp <= 0xF8FF) return true;
  if (cp >= 0xFFF9 && cp <= 0xFFFB) return true;
  // The mask drops the lowest bit and the plane, so this matches the last two code points of each
  // plane, such as U+1FFFE and U+1FFFF.
  if ((cp & 0xFFFE) == 0xFFFE) return true;
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return true;
  if (cp >= 0xF0000) return true;
  return false;
}

void appendHex(std::string& out, std::uint32_t v, int width) {
  static const char hex[] = "0123456789abcdef";
  // Highest digit first: 0x1b with width 2 gives "1", then "b".
  for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) out += hex[(v >> shift) & 0xF];
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t len = text::DecodeUTF8(s, i, cp);
    // Length 0 means the byte at i does not decode. Advancing by that single byte keeps the loop
    // moving and lets decoding resume at the next one.
    if (len == 0) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
      ++i;
      continue;
    }
    switch (cp) {
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          out += "\\x";
          appendHex(out, cp, 2);
        } else if (cp >= 0x80 && isNonPrinting(cp)) {
          if (cp < 0x10000) {
            out += "\\u";
            appendHex(out, cp, 4);
          } else {
            out += "\\U";
            appendHex(out, cp, 8);
          }
        } else {
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string FormatFixed(double v, int decimals) {
  // The largest double has 309 integer digits, which with sign and point leaves room for 89
  // decimals.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return std::string();
  return std::string(buf, static_cast<std::size_t>(res.ptr - buf));
}

std::string FormatGeneral(double v, int precision) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
  if (res.ec != std::errc()) return std::string();
  return std::string(buf, static_cast<std::size_t>(res.ptr - buf));
}

}  // namespace norvel
