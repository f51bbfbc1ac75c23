// What an ELF shared object or program exports, links against and asks of the libraries it links
// against, read from the file itself (no tools, no loading). Used by the tests of our binaries'
// exports and by the check of the C library they need.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace testhost {

// A symbol the file takes from another one, with the version it asks for.
struct ElfImport {
  std::string symbol;
  std::string version;  // e.g. "GLIBC_2.34"; empty when the reference is unversioned
  std::string file;     // the library that must define that version, e.g. "libc.so.6"
};

// A symbol version the file requires of a library (.gnu.version_r). The dynamic loader refuses the
// file when a library lacks a version it requires, whether or not any symbol still uses it.
struct ElfVersionNeed {
  std::string file;
  std::string version;
};

struct ElfInfo {
  std::set<std::string> defined;             // global or weak symbols of the dynamic symbol table it defines
  std::set<std::string> needed;              // its DT_NEEDED entries
  std::vector<ElfImport> imports;            // undefined dynamic symbols, in table order
  std::vector<ElfVersionNeed> versionNeeds;  // in table order
  std::string error;                         // empty when the file was read
};
ElfInfo ReadElf(const std::string& path);

}  // namespace testhost
