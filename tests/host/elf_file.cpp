/*
 * Reads a 64-bit ELF file into memory and collects, by way of its section headers, the dynamic
 * symbols it defines and imports, its DT_NEEDED entries and the symbol versions it requires. The
 * bounds of the header and the sections are checked first, since later steps copy bytes from those
 * offsets. Version needs are gathered before the symbol table is walked, because an import finds
 * its version through them. A failed check returns an ElfInfo holding nothing but the error.
 */
#include "host/elf_file.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace testhost {

ElfInfo ReadElf(const std::string& path) {
  ElfInfo info;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Starts again from an empty ElfInfo, so results gathered before the failure are not returned
  // beside the error.
  auto fail = [&](const char* why) {
    info = ElfInfo{};
    info.error = std::string(why) + ": " + path;
    return info;
  };
  if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) return fail("not ELF");
  Elf64_Ehdr eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  if (eh.e_ident[EI_CLASS] != ELFCLASS64) return fail("not 64-bit ELF");
  // The offset is checked before it is subtracted, so neither the difference nor a sum of large
  // values can wrap around.
  if (eh.e_shoff > file.size() || std::size_t(eh.e_shnum) * sizeof(Elf64_Shdr) > file.size() - eh.e_shoff) {
    return fail("truncated");
  }
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  std::memcpy(sections.data(), file.data() + eh.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  auto inside = [&](const Elf64_Shdr& sh) {
    return sh.sh_offset <= file.size() && sh.sh_size <= file.size() - sh.sh_offset;
  };
  for (const Elf64_Shdr& sh : sections) {
    // SHT_NOBITS sections occupy no bytes in the file, so their size may run past its end.
    if (!inside(sh) && sh.sh_type != SHT_NOBITS) return fail("truncated");
  }

  // Every string a table refers to lies in the string section named by its sh_link.
  struct Strings {
    const char* data = nullptr;
    std::size_t size = 0;
    // A terminating zero must come before the section ends, because at() builds its string from a
    // bare char pointer.
    bool ok(std::size_t offset) const { return offset < size && std::memchr(data + offset, 0, size - offset); }
    std::string at(std::size_t offset) const { return ok(offset) ? std::string(data + offset) : std::string(); }
  };
  auto stringsOf = [&](const Elf64_Shdr& sh, Strings* out) {
    if (sh.sh_link >= sections.size()) return false;
    const Elf64_Shdr& strtab = sections[sh.sh_link];
    if (strtab.sh_type != SHT_STRTAB) return false;
    *out = Strings{file.data() + strtab.sh_offset, strtab.sh_size};
    return true;
  };
  auto read = [&](const Elf64_Shdr& sh, std::size_t offset, void* out, std::size_t n) {
    if (offset > sh.sh_size || n > sh.sh_size - offset) return false;
    std::memcpy(out, file.data() + sh.sh_offset + offset, n);
    return true;
  };

  const Elf64_Shdr* dynsym = nullptr;
  const Elf64_Shdr* versym = nullptr;
  const Elf64_Shdr* verneed = nullptr;
  for (const Elf64_Shdr& sh : sections) {
    if (sh.sh_type == SHT_DYNSYM) dynsym = &sh;
    if (sh.sh_type == SHT_GNU_versym) versym = &sh;
    if (sh.sh_type == SHT_GNU_verneed) verneed = &sh;
    if (sh.sh_type == SHT_DYNAMIC) {
      Strings strings;
      if (!stringsOf(sh, &strings)) return fail("bad string table");
      for (std::size_t i = 0; i < sh.sh_size / sizeof(Elf64_Dyn); ++i) {
        Elf64_Dyn dyn;
        read(sh, i * sizeof dyn, &dyn, sizeof dyn);
        if (dyn.d_tag == DT_NEEDED) info.needed.insert(strings.at(dyn.d_un.d_val));
      }
    }
  }

  // The versions required of each library, by the index the symbol version table uses.
  struct Need {
    std::string file, version;
  };
  std::map<unsigned, Need> needs;
  if (verneed != nullptr) {
    Strings strings;
    if (!stringsOf(*verneed, &strings)) return fail("bad string table");
    std::size_t at = 0;
    for (;;) {
      Elf64_Verneed vn;
      if (!read(*verneed, at, &vn, sizeof vn)) return fail("bad version needs");
      std::size_t aux = at + vn.vn_aux;
      for (unsigned k = 0; k < vn.vn_cnt; ++k) {
        Elf64_Vernaux vna;
        if (!read(*verneed, aux, &vna, sizeof vna)) return fail("bad version needs");
        Need need{strings.at(vn.vn_file), strings.at(vna.vna_name)};
        info.versionNeeds.push_back({need.file, need.version});
        // The top bit of a version index is a flag, not part of the number, so it is masked off
        // here and in the lookup below: 0x8003 and 3 both mean entry 3.
        needs[vna.vna_other & 0x7fff] = std::move(need);
        if (vna.vna_next == 0) break;
        // The next fields are byte distances from the current record, and zero ends the chain.
        aux += vna.vna_next;
      }
      if (vn.vn_next == 0) break;
      at += vn.vn_next;
    }
  }

  if (dynsym != nullptr) {
    Strings strings;
    if (!stringsOf(*dynsym, &strings)) return fail("bad string table");
    // Entry 0 of an ELF symbol table is the reserved null symbol.
    for (std::size_t i = 1; i < dynsym->sh_size / sizeof(Elf64_Sym); ++i) {
      Elf64_Sym sym;
      read(*dynsym, i * sizeof sym, &sym, sizeof sym);
      const unsigned bind = ELF64_ST_BIND(sym.st_info);
      const std::string name = strings.at(sym.st_name);
      if (sym.st_shndx != SHN_UNDEF) {
        if (bind == STB_GLOBAL || bind == STB_WEAK) info.defined.insert(name);
        continue;
      }
      ElfImport import{name, "", ""};
      Elf64_Half index = 0;
      // The version table runs parallel to the symbol table, so the same i serves both. An index
      // that is not in needs leaves version and file empty.
      if (versym != nullptr && read(*versym, i * sizeof index, &index, sizeof index)) {
        const auto need = needs.find(index & 0x7fff);
        if (need != needs.end()) {
          import.version = need->second.version;
          import.file = need->second.file;
        }
      }
      info.imports.push_back(std::move(import));
    }
  }
  return info;
}

}  // namespace testhost
