#include "host.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testhost {

std::string BundlePath() {
  const char* env = std::getenv("BREVIK_BUNDLE");
  return env ? env : BREVIK_DEFAULT_BUNDLE;
}

std::string ModulePath(const std::string& bundle) {
  std::string dir = bundle;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  const std::size_t slash = dir.find_last_of('/');
  std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
  return dir + "/Contents/x86_64-linux/" + name + ".so";
}

std::unique_ptr<Module> Module::Load(const std::string& bundle, std::string* error) {
  const std::string path = ModulePath(bundle);
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error) *error = dlerror();
    return nullptr;
  }
  std::unique_ptr<Module> module(new Module());
  module->handle_ = handle;
  module->moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
  module->moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
  module->getPluginFactory = reinterpret_cast<vst3::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
  if (!module->moduleEntry || !module->moduleExit || !module->getPluginFactory) {
    if (error) *error = "module lacks an entry point: " + path;
    module->moduleExit = nullptr;  // never entered
    return nullptr;
  }
  if (!module->moduleEntry(handle)) {
    if (error) *error = "ModuleEntry answered false";
    module->moduleExit = nullptr;
    return nullptr;
  }
  return module;
}

Module& SharedModule() {
  static std::unique_ptr<Module> module = [] {
    std::string error;
    auto loaded = Module::Load(BundlePath(), &error);
    if (!loaded) ADD_FAILURE() << "cannot load " << BundlePath() << ": " << error;
    return loaded;
  }();
  if (!module) std::abort();  // nothing can run without it; the failure above says why
  return *module;
}

Module::~Module() {
  if (moduleExit) moduleExit();
  if (handle_) dlclose(handle_);
}

FactoryRef::~FactoryRef() {
  if (factory_) factory_->lpVtbl->release(factory_);
}

vst3::PFactoryInfo FactoryRef::FactoryInfo() const {
  vst3::PFactoryInfo info;
  std::memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(factory_->lpVtbl->getFactoryInfo(factory_, &info), vst3::kResultOk);
  return info;
}

std::vector<vst3::PClassInfo> FactoryRef::Classes() const {
  std::vector<vst3::PClassInfo> out;
  const vst3::int32 count = factory_->lpVtbl->countClasses(factory_);
  for (vst3::int32 i = 0; i < count; ++i) {
    vst3::PClassInfo info;
    EXPECT_EQ(factory_->lpVtbl->getClassInfo(factory_, i, &info), vst3::kResultOk);
    out.push_back(info);
  }
  return out;
}

std::vector<vst3::int8> FactoryRef::ClassID(const std::string& name) const {
  for (const vst3::PClassInfo& info : Classes()) {
    if (name == info.name) return std::vector<vst3::int8>(info.cid, info.cid + 16);
  }
  ADD_FAILURE() << "no class named " << name;
  return std::vector<vst3::int8>(16, 0);
}

ElfInfo ReadElf(const std::string& path) {
  ElfInfo info;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto fail = [&](const char* why) {
    info.error = std::string(why) + ": " + path;
    return info;
  };
  if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) return fail("not ELF");
  Elf64_Ehdr eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  if (eh.e_ident[EI_CLASS] != ELFCLASS64) return fail("not 64-bit ELF");
  if (eh.e_shoff + std::size_t(eh.e_shnum) * sizeof(Elf64_Shdr) > file.size()) return fail("truncated");
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  std::memcpy(sections.data(), file.data() + eh.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  auto inside = [&](const Elf64_Shdr& sh) { return sh.sh_offset + sh.sh_size <= file.size(); };
  for (const Elf64_Shdr& sh : sections) {
    if (sh.sh_type != SHT_DYNSYM && sh.sh_type != SHT_DYNAMIC) continue;
    if (sh.sh_link >= sections.size()) return fail("bad string table");
    const Elf64_Shdr& strtab = sections[sh.sh_link];
    if (!inside(sh) || !inside(strtab)) return fail("truncated");
    const char* strings = file.data() + strtab.sh_offset;
    if (sh.sh_type == SHT_DYNSYM) {
      for (std::size_t i = 1; i < sh.sh_size / sizeof(Elf64_Sym); ++i) {
        Elf64_Sym sym;
        std::memcpy(&sym, file.data() + sh.sh_offset + i * sizeof sym, sizeof sym);
        const unsigned bind = ELF64_ST_BIND(sym.st_info);
        if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK)) {
          info.defined.insert(strings + sym.st_name);
        }
      }
    } else {
      for (std::size_t i = 0; i < sh.sh_size / sizeof(Elf64_Dyn); ++i) {
        Elf64_Dyn dyn;
        std::memcpy(&dyn, file.data() + sh.sh_offset + i * sizeof dyn, sizeof dyn);
        if (dyn.d_tag == DT_NEEDED) info.needed.insert(strings + dyn.d_un.d_val);
      }
    }
  }
  return info;
}

}  // namespace testhost
