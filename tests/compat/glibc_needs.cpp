// glibc-needs FILE...
// Prints the newest C library version that any FILE requires (e.g. "2.35"), read from the files'
// symbol version tables: the version a package of them depends on. Fails, saying why, when a file
// cannot be read or is bound to one build of the C library (GLIBC_PRIVATE).
#include <cstdio>
#include <string>
#include <vector>

#include "host/elf_file.h"
#include "compat/glibc_version.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: glibc-needs FILE...\n");
    return 2;
  }
  std::vector<int> newest;
  for (int i = 1; i < argc; ++i) {
    const testhost::ElfInfo elf = testhost::ReadElf(argv[i]);
    if (!elf.error.empty()) {
      std::fprintf(stderr, "glibc-needs: %s\n", elf.error.c_str());
      return 1;
    }
    for (const testhost::ElfVersionNeed& need : elf.versionNeeds) {
      if (!compat::IsGlibcVersion(need.version)) continue;
      const auto version = compat::GlibcVersion(need.version);
      if (!version) {
        std::fprintf(stderr, "glibc-needs: %s requires %s of %s\n", argv[i], need.version.c_str(), need.file.c_str());
        return 1;
      }
      if (*version > newest) newest = *version;
    }
  }
  if (newest.empty()) {
    std::fprintf(stderr, "glibc-needs: no file requires a version of the C library\n");
    return 1;
  }
  std::printf("%s\n", compat::Dotted(newest).c_str());
  return 0;
}
