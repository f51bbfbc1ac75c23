/*
 * Turns a JSON text into a tree of json::Value by recursive descent, in one pass and without
 * separate tokens. Parse makes a reader for a single call; document() reads one value and then
 * insists that only white space follows. value() picks a branch from the first character and calls
 * itself for members and items, handing down the path built so far, while string(), number() and
 * hex4() read the leaves. They share the cursor at_, which only moves forward. The first error
 * throws a ParseError from fail(), so no partial tree is returned.
 */
#include "moduleinfo/json.h"

#include <cstdint>
#include <string>

#include "framework/text/text.h"

namespace json {

namespace {

class reader {
 public:
  explicit reader(const std::string& text) : s_(text) {}

  Value document() {
    Value v = value("");
    space();
    if (at_ != s_.size()) fail("", "text after the end of the document");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& path, const std::string& what) const {
    int line = 1;
    for (std::size_t i = 0; i < at_ && i < s_.size(); ++i) line += s_[i] == '\n';
    throw ParseError((path.empty() ? std::string("(top)") : path) + ": " + what + " (line " + std::to_string(line) +
                     ")");
  }

  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }

  bool take(char c) {
    space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // Unlike take(), this skips no white space, because the second half of a surrogate pair must
  // follow the first directly. On a mismatch the cursor stays put.
  bool word(const char* w) {
    const std::string_view v(w);
    if (s_.compare(at_, v.size(), v) != 0) return false;
    at_ += v.size();
    return true;
  }

  Value value(const std::string& path) {
    space();
    if (at_ >= s_.size()) fail(path, "the text ends where a value should be");
    Value v;
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.kind = Value::Kind::Object;
      if (take('}')) return v;
      do {
        space();
        // Also reached after a comma, so {"a":1,} fails here instead of closing the object.
        if (at_ >= s_.size() || s_[at_] != '"') fail(path, "expected a key in double quotes");
        std::string key = string(path);
        const std::string inner = path.empty() ? key : path + "." + key;
        if (!take(':')) fail(inner, "expected ':'");
        Value member = value(inner);
        v.keys.push_back(std::move(key));
        v.items.push_back(std::move(member));
      } while (take(','));
      if (!take('}')) fail(path.empty() ? v.keys.back() : path + "." + v.keys.back(), "expected ',' or '}'");
    } else if (c == '[') {
      ++at_;
      v.kind = Value::Kind::Array;
      if (take(']')) return v;
      do {
        // The size before the push is the index of the item being read. In [1,] the second turn
        // meets ']' and number() rejects it at path [1].
        v.items.push_back(value(path + "[" + std::to_string(v.items.size()) + "]"));
      } while (take(','));
      if (!take(']')) fail(path + "[" + std::to_string(v.items.size() - 1) + "]", "expected ',' or ']'");
    } else if (c == '"') {
      v.kind = Value::Kind::String;
      v.text = string(path);
    } else if (word("true") || word("false")) {
      v.kind = Value::Kind::Bool;
      v.boolean = c == 't';
    } else if (word("null")) {
      v.kind = Value::Kind::Null;
    } else {
      v.kind = Value::Kind::Number;
      v.text = number(path);
    }
    return v;
  }

  std::string number(const std::string& path) {
    const std::size_t start = at_;
    auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ - from;
    };
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    // A leading zero must be the only whole digit: 0 and -0.5 pass, while 01 counts two and fails.
    const bool leadingZero = at_ < s_.size() && s_[at_] == '0';
    const std::size_t whole = digits();
    if (whole == 0 || (leadingZero && whole > 1)) fail(path, "not a JSON value");
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (digits() == 0) fail(path, "a number needs digits after its '.'");
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (digits() == 0) fail(path, "a number needs digits in its exponent");
    }
    return s_.substr(start, at_ - start);
  }

  std::uint32_t hex4(const std::string& path) {
    // One length check here lets the loop read four characters without testing the end each time.
    if (at_ + 4 > s_.size()) fail(path, "a \\u escape needs four hex digits");
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[at_++];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        v |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        v |= static_cast<std::uint32_t>(h - 'A' + 10);
      else
        fail(path, "a \\u escape needs four hex digits");
    }
    return v;
  }

  // At the opening quote.
  std::string string(const std::string& path) {
    ++at_;
    std::string out;
    while (true) {
      if (at_ >= s_.size()) fail(path, "the text ends inside a string");
      const char c = s_[at_++];
      if (c == '"') return out;
      // Without the cast, bytes of 0x80 and up would be negative where char is signed, and UTF-8
      // text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) fail(path, "a control character inside a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) fail(path, "the text ends inside a string");
      const char e = s_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp = hex4(path);
          if (cp >= 0xD800 && cp < 0xDC00) {
            if (!word("\\u")) fail(path, "a lone surrogate in a \\u escape");
            const std::uint32_t low = hex4(path);
            if (low < 0xDC00 || low >= 0xE000) fail(path, "a lone surrogate in a \\u escape");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            fail(path, "a lone surrogate in a \\u escape");
          }
          norvel::text::AppendUTF8(out, cp);
          break;
        }
        default:
          fail(path, std::string("unknown escape \\") + e);
      }
    }
  }

  // A reference, so the text must outlive the reader; Parse keeps both within one expression.
  const std::string& s_;
  std::size_t at_ = 0;
};

}  // namespace

Value Parse(const std::string& text) { return reader(text).document(); }

}  // namespace json
