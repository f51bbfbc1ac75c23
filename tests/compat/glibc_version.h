// The C library's symbol versions ("GLIBC_2.35") as numbers that compare in release order.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace compat {

// {2, 35} for "GLIBC_2.35", {2, 2, 5} for "GLIBC_2.2.5"; nothing for a version of another library
// and for "GLIBC_PRIVATE", which binds a file to one build of the C library.
inline std::optional<std::vector<int>> GlibcVersion(const std::string& name) {
  const std::string prefix = "GLIBC_";
  if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::vector<int> parts;
  int part = -1;
  for (std::size_t i = prefix.size(); i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : '.';
    if (c >= '0' && c <= '9') {
      part = (part < 0 ? 0 : part * 10) + (c - '0');
    } else if (c == '.' && part >= 0) {
      parts.push_back(part);
      part = -1;
    } else {
      return std::nullopt;
    }
  }
  return parts;
}

inline bool IsGlibcVersion(const std::string& name) { return name.compare(0, 6, "GLIBC_") == 0; }

inline std::string Dotted(const std::vector<int>& version) {
  std::string out;
  for (int part : version) out += (out.empty() ? "" : ".") + std::to_string(part);
  return out;
}

}  // namespace compat
