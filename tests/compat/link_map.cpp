#include "link_map.h"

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

std::string WhoRefersTo(const LinkMap& map, const std::string& symbol) {
  const auto refs = map.crossReferences.find(symbol);
  if (refs == map.crossReferences.end() || refs->second.size() < 2) return "no object of the link refers to it";
  std::string out;
  for (std::size_t i = 1; i < refs->second.size() && i <= 3; ++i) {
    if (!out.empty()) out += "; ";
    std::string file = refs->second[i];
    out += "referred to by " + shortName(file);
    for (int depth = 0; depth < 16; ++depth) {
      const auto why = map.takenInFor.find(file);
      if (why == map.takenInFor.end()) break;
      file = why->second.first;
      out += ", taken in for " + shortName(file) + " (" + why->second.second + ")";
    }
  }
  return out;
}

std::string WhatIsUsedFrom(const LinkMap& map, const std::string& library) {
  const std::string stem = libraryStem(library);
  std::string out;
  int shown = 0;
  for (const auto& [symbol, files] : map.crossReferences) {
    if (files.size() < 2 || libraryStem(files[0]) != stem || symbol.find('@') != std::string::npos) continue;
    if (!out.empty()) out += "; ";
    out += symbol + ", " + WhoRefersTo(map, symbol);
    if (++shown == 3) break;
  }
  return out.empty() ? "no symbol of it is referred to" : out;
}

}  // namespace compat
