// A small strict JSON reader for checking files we write: it keeps an object's members in file
// order, duplicates included, so that a checker can report them, and says where it failed by the
// path of keys and indices leading there.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace json {

struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;               // a string's contents, or a number as written
  std::vector<Value> items;       // an array's items, or an object's member values
  std::vector<std::string> keys;  // an object's keys, one for each of its items

  bool isInteger() const { return kind == Kind::Number && text.find_first_of(".eE") == std::string::npos; }
};

// "Classes[0].CID: expected ',' or '}' (line 20)": the path of what was being read when the text
// stopped being JSON, and the line.
struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole text must be one JSON value (RFC 8259, no comments or trailing commas).
Value Parse(const std::string& text);

}  // namespace json
