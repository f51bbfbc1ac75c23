// The linker's map of a link (ld -Map with --cref): which archive members the link took in and
// why, and who refers to each symbol. It lets a failing check say which object asked for a
// library symbol, through the chain of run-time archive members, back to one of our own objects.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace compat {

struct LinkMap {
  // archive member -> (the file that referred to it, the symbol it referred to)
  std::map<std::string, std::pair<std::string, std::string>> takenInFor;
  // symbol -> the file that defines it, then the files that refer to it
  std::map<std::string, std::vector<std::string>> crossReferences;
  std::string error;  // empty when the map was read
};
LinkMap ReadLinkMap(const std::string& path);

// Both answer with the map's error when it could not be read.
// "random.o in libstdc++.a, taken in for cow-string-inst.o in libstdc++.a (std::...), ...,
// taken in for pitch_shifter.cpp.o (...)": who refers to `symbol`, and why the link has it.
std::string WhoRefersTo(const LinkMap& map, const std::string& symbol);

// A few symbols that the link took from `library` (a DT_NEEDED name such as "libstdc++.so.6")
// and who refers to them.
std::string WhatIsUsedFrom(const LinkMap& map, const std::string& library);

}  // namespace compat
