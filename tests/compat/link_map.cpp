#include "compat/link_map.h"

#include <fstream>

namespace compat {

namespace {

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// "/usr/lib/x/libstdc++.a(random.o)" -> "random.o in libstdc++.a"; "dir/foo.o" -> "foo.o".
std::string shortName(const std::string& path) {
  const std::string base = path.substr(path.find_last_of('/') + 1);
  const auto open = base.find('(');
  if (open == std::string::npos || base.back() != ')') return base;
  return base.substr(open + 1, base.size() - open - 2) + " in " + base.substr(0, open);
}

// The stem a library has both in the linker's path and in its DT_NEEDED name: "libstdc++".
std::string libraryStem(const std::string& path) {
  const std::string base = path.substr(path.find_last_of('/') + 1);
  return base.substr(0, base.find(".so"));
}

// "file (symbol)" -> {file, symbol}; file names hold no " (".
std::pair<std::string, std::string> fileAndSymbol(const std::string& text) {
  const auto open = text.find(" (");
  if (open == std::string::npos || text.back() != ')') return {text, ""};
  return {text.substr(0, open), text.substr(open + 2, text.size() - open - 3)};
}

}  // namespace

LinkMap ReadLinkMap(const std::string& path) {
  LinkMap map;
  std::ifstream in(path);
  if (!in) {
    map.error = "cannot read the link map " + path;
    return map;
  }
  enum { kOther, kMembers, kCrossReferences } part = kOther;
  std::string line, member, symbol;
  bool seenEntry = false;
  while (std::getline(in, line)) {
    if (line.rfind("Archive member included", 0) == 0) {
      part = kMembers;
      seenEntry = false;
      continue;
    }
    if (line.rfind("Cross Reference Table", 0) == 0) {
      part = kCrossReferences;
      continue;
    }
    const bool continued = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    const std::string text = trimmed(line);
    if (part == kMembers) {
      if (text.empty()) {
        if (seenEntry) part = kOther;
        continue;
      }
      seenEntry = true;
      if (continued) {
        map.takenInFor[member] = fileAndSymbol(text);
      } else {
        // A short member name has the reason on its own line.
        const auto gap = text.find_first_of(" \t");
        member = text.substr(0, gap);
        if (gap != std::string::npos) map.takenInFor[member] = fileAndSymbol(trimmed(text.substr(gap)));
      }
    } else if (part == kCrossReferences && !text.empty()) {
      if (continued) {
        map.crossReferences[symbol].push_back(text);
      } else if (text.rfind("Symbol ", 0) != 0) {
        // The file is the last word; a long symbol (a C++ one has spaces) runs into it.
        const auto gap = text.find_last_of(" \t");
        if (gap == std::string::npos) continue;
        symbol = trimmed(text.substr(0, gap));
        map.crossReferences[symbol].push_back(text.substr(gap + 1));
      }
    }
  }
  return map;
}

namespace {

// The objects of the link (not the shared libraries it links against) that refer to `symbol`,
// each with the chain of reasons the link took it in.
std::vector<std::string> referrers(const LinkMap& map, const std::string& symbol) {
  std::vector<std::string> out;
  const auto refs = map.crossReferences.find(symbol);
  if (refs == map.crossReferences.end()) return out;
  for (std::size_t i = 1; i < refs->second.size() && out.size() < 3; ++i) {
    std::string file = refs->second[i];
    if (file.substr(file.find_last_of('/') + 1).find(".so") != std::string::npos) continue;
    std::string chain = "referred to by " + shortName(file);
    for (int depth = 0; depth < 16; ++depth) {
      const auto why = map.takenInFor.find(file);
      if (why == map.takenInFor.end()) break;
      file = why->second.first;
      chain += ", taken in for " + shortName(file) + " (" + why->second.second + ")";
    }
    out.push_back(std::move(chain));
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "; ") + part;
  return out;
}

}  // namespace

std::string WhoRefersTo(const LinkMap& map, const std::string& symbol) {
  if (!map.error.empty()) return map.error;
  const std::vector<std::string> found = referrers(map, symbol);
  return found.empty() ? "no object of the link refers to it" : joined(found);
}

std::string WhatIsUsedFrom(const LinkMap& map, const std::string& library) {
  if (!map.error.empty()) return map.error;
  const std::string stem = libraryStem(library);
  std::vector<std::string> uses;
  for (const auto& [symbol, files] : map.crossReferences) {
    if (libraryStem(files[0]) != stem || symbol.find('@') != std::string::npos) continue;
    const std::vector<std::string> found = referrers(map, symbol);
    if (!found.empty()) uses.push_back(symbol + ", " + found[0]);
    if (uses.size() == 3) break;
  }
  return uses.empty() ? "no object of the link refers to it" : joined(uses);
}

}  // namespace compat
