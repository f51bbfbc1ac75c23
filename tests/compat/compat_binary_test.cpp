// Where the binaries we ship run: the oldest C library we support (2.35: Ubuntu 22.04, Debian 12,
// Fedora 36), only libraries every such system has, and any x86-64 processor.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/elf_file.h"
#include "compat/glibc_version.h"
#include "compat/link_map.h"

namespace {

const std::vector<int> kOldestGlibc = {2, 35};

struct Shipped {
  const char* name;
  const char* file;
  const char* linkMap;
  std::set<std::string> libraries;  // the DT_NEEDED entries it may have
};

// The C library (with its maths library and loader), and what the editor and the tool need.
const std::set<std::string> kModuleLibraries = {"libc.so.6",   "libm.so.6",      "ld-linux-x86-64.so.2",
                                                "libxcb.so.1", "libpng16.so.16", "libz.so.1"};

std::vector<Shipped> shipped() {
  std::set<std::string> render = kModuleLibraries;
  render.insert("libsndfile.so.1");
  return {{"Brevik.so", BREVIK_MODULE_FILE, BREVIK_MODULE_MAP, kModuleLibraries},
          {"libnorvel-pitch.so", NORVEL_PITCH_FILE, NORVEL_PITCH_MAP, kModuleLibraries},
          {"brevik-render", BREVIK_RENDER_FILE, BREVIK_RENDER_MAP, render}};
}

TEST(ShippedBinaries, NeedNoNewerCLibraryThanTheOldestSupported) {
  for (const Shipped& bin : shipped()) {
    const testhost::ElfInfo elf = testhost::ReadElf(bin.file);
    ASSERT_TRUE(elf.error.empty()) << elf.error;
    const compat::LinkMap map = compat::ReadLinkMap(bin.linkMap);  // only to say why
    bool glibc = false;
    for (const testhost::ElfVersionNeed& need : elf.versionNeeds) {
      if (!compat::IsGlibcVersion(need.version)) continue;
      glibc = true;
      const auto version = compat::GlibcVersion(need.version);
      if (version && *version <= kOldestGlibc) continue;
      std::string symbols;
      for (const testhost::ElfImport& import : elf.imports) {
        if (import.version != need.version || import.file != need.file) continue;
        symbols += "\n  " + import.symbol + "@" + import.version + ": " + compat::WhoRefersTo(map, import.symbol);
      }
      ADD_FAILURE() << bin.name << " requires " << need.version << " of " << need.file << ", newer than "
                    << compat::Dotted(kOldestGlibc) << (symbols.empty() ? " (no symbol uses it)" : symbols);
    }
    EXPECT_TRUE(glibc) << bin.name << " requires no version of the C library: not a file we built?";
  }
}

TEST(ShippedBinaries, LinkOnlyLibrariesEverySupportedSystemHas) {
  for (const Shipped& bin : shipped()) {
    const testhost::ElfInfo elf = testhost::ReadElf(bin.file);
    ASSERT_TRUE(elf.error.empty()) << elf.error;
    const compat::LinkMap map = compat::ReadLinkMap(bin.linkMap);  // only to say why
    EXPECT_TRUE(elf.needed.count("libc.so.6")) << bin.name;
    for (const std::string& lib : elf.needed) {
      EXPECT_TRUE(bin.libraries.count(lib)) << bin.name << " links " << lib << ": " << compat::WhatIsUsedFrom(map, lib);
    }
  }
}

// The instructions that an x86-64 processor may lack: everything past SSE2. The vector code the
// engine and the module pick at run time lives in functions named ...Wide; nothing else may use
// any of it.
const std::set<std::string> kPastBaseline = {
    // SSE3
    "addsubpd", "addsubps", "haddpd", "haddps", "hsubpd", "hsubps", "lddqu", "movddup", "movshdup", "movsldup",
    "fisttp", "monitor", "mwait",
    // SSSE3
    "pabsb", "pabsw", "pabsd", "palignr", "phaddw", "phaddd", "phaddsw", "phsubw", "phsubd", "phsubsw", "pmaddubsw",
    "pmulhrsw", "pshufb", "psignb", "psignw", "psignd",
    // SSE4.1 and SSE4.2
    "blendpd", "blendps", "blendvpd", "blendvps", "dppd", "dpps", "extractps", "insertps", "movntdqa", "mpsadbw",
    "packusdw", "pblendvb", "pblendw", "pcmpeqq", "pextrb", "pextrd", "pextrq", "phminposuw", "pinsrb", "pinsrd",
    "pinsrq", "pmaxsb", "pmaxsd", "pmaxud", "pmaxuw", "pminsb", "pminsd", "pminud", "pminuw", "pmovsxbw", "pmovsxbd",
    "pmovsxbq", "pmovsxwd", "pmovsxwq", "pmovsxdq", "pmovzxbw", "pmovzxbd", "pmovzxbq", "pmovzxwd", "pmovzxwq",
    "pmovzxdq", "pmuldq", "pmulld", "ptest", "roundpd", "roundps", "roundsd", "roundss", "pcmpestri", "pcmpestrm",
    "pcmpistri", "pcmpistrm", "pcmpgtq", "crc32",
    // bit manipulation, byte swaps, crypto
    "popcnt", "lzcnt", "andn", "bextr", "blsi", "blsmsk", "blsr", "bzhi", "mulx", "pdep", "pext", "rorx", "sarx",
    "shlx", "shrx", "movbe", "adcx", "adox", "aesenc", "aesenclast", "aesdec", "aesdeclast", "aesimc",
    "aeskeygenassist", "pclmulqdq", "sha1rnds4", "sha1nexte", "sha1msg1", "sha1msg2", "sha256rnds2", "sha256msg1",
    "sha256msg2"};

bool pastBaseline(const std::string& mnemonic) {
  // Every VEX or EVEX encoded instruction (AVX, AVX2, AVX-512, FMA, F16C) is spelt v...; verr and
  // verw are protected-mode segment checks.
  if (mnemonic.size() > 1 && mnemonic[0] == 'v' && mnemonic != "verr" && mnemonic != "verw") return true;
  return kPastBaseline.count(mnemonic) != 0;
}

// Function -> the instructions past the baseline it uses, from the disassembly.
std::map<std::string, std::set<std::string>> pastBaselineCode(const std::string& file, std::string* error) {
  std::map<std::string, std::set<std::string>> found;
  const std::string cmd = "'" OBJDUMP "' -d -C -M intel --no-show-raw-insn '" + file + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    *error = "cannot run " + cmd;
    return found;
  }
  const std::set<std::string> prefixes = {"rep",    "repz",   "repe", "repnz", "repne", "lock", "notrack", "bnd",
                                          "data16", "addr32", "cs",   "ds",    "es",    "fs",   "gs",      "ss"};
  std::string function, line;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) {
    line = buf;
    // "0000000000001139 <name(args)>:" opens a function; "    1139:\tmnemonic operands" is code.
    if (!line.empty() && line[0] != ' ' && line.find(">:") != std::string::npos) {
      const auto open = line.find('<');
      function = line.substr(open + 1, line.rfind(">:") - open - 1);
      continue;
    }
    const auto tab = line.find(":\t");
    if (tab == std::string::npos) continue;
    std::size_t at = tab + 2;
    std::string mnemonic;
    do {
      const auto end = line.find_first_of(" \t\n", at);
      mnemonic = line.substr(at, end - at);
      at = line.find_first_not_of(' ', end);
    } while (prefixes.count(mnemonic) && at != std::string::npos);
    if (pastBaseline(mnemonic)) found[function].insert(mnemonic);
  }
  if (pclose(p) != 0) *error = "objdump failed on " + file;
  return found;
}

TEST(ShippedBinaries, OnlyCodeChosenAtRunTimeUsesInstructionsPastTheBaseline) {
  for (const Shipped& bin : shipped()) {
    std::string error;
    const auto found = pastBaselineCode(bin.file, &error);
    ASSERT_TRUE(error.empty()) << error;
    std::string offenders;
    for (const auto& [function, mnemonics] : found) {
      const bool chosenAtRunTime = function.find("Wide(") != std::string::npos;
      if (chosenAtRunTime) continue;
      offenders += "\n  " + function + ":";
      for (const std::string& m : mnemonics) offenders += " " + m;
    }
    EXPECT_TRUE(offenders.empty()) << bin.name << " runs code past the x86-64 baseline unconditionally in" << offenders;
  }
}

#ifdef QEMU_X86_64
// Runs a shell command line; its exit status, or -1.
int run(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<float> samplesOf(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(f, samples.data(), info.frames);
  sf_close(f);
  return samples;
}
#endif

// The demo through both classes, once on this machine's processor and once on an emulated one
// with nothing past the x86-64 baseline (no AVX, no SSSE3 or later: the engine's wide paths are
// off because the processor says so, and any such instruction outside them would trap). The
// sound must be the same to the bit.
TEST(ShippedBinaries, SoundTheSameOnABaselineProcessor) {
#ifndef QEMU_X86_64
  GTEST_SKIP() << "no processor emulator (Debian: qemu-user)";
#else
  const struct {
    const char* name;
    const char* file;
  } classes[] = {{"Quellon", "quellon"}, {"Quellon (2009)", "quellon-2009"}};
  for (const auto& cls : classes) {
    SCOPED_TRACE(cls.name);
    // Named for this process: other builds of the tree may run this test at the same time.
    const std::string base = testing::TempDir() + "brevik-compat-" + std::to_string(getpid()) + "-" + cls.file;
    const std::string args = " --bundle '" BREVIK_BUNDLE_DIR "' --class '" + std::string(cls.name) + "' -q -o ";
    ASSERT_EQ(run("'" BREVIK_RENDER_FILE "'" + args + "'" + base + "-here.wav'"), 0);
    ASSERT_EQ(run("'" QEMU_X86_64 "' -cpu qemu64 '" BREVIK_RENDER_FILE "'" + args + "'" + base + "-baseline.wav'"), 0)
        << "(132: the emulated processor met an instruction it lacks)";
    const std::vector<float> here = samplesOf(base + "-here.wav");
    const std::vector<float> baseline = samplesOf(base + "-baseline.wav");
    ASSERT_GT(here.size(), 48000u);
    float peak = 0;
    for (float s : here) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.01f);
    ASSERT_EQ(baseline.size(), here.size());
    std::size_t firstDifference = 0;
    while (firstDifference < here.size() &&
           std::memcmp(&here[firstDifference], &baseline[firstDifference], sizeof(float)) == 0) {
      ++firstDifference;
    }
    EXPECT_EQ(firstDifference, here.size()) << "the renders differ first at sample " << firstDifference;
    std::remove((base + "-here.wav").c_str());
    std::remove((base + "-baseline.wav").c_str());
  }
#endif
}

}  // namespace
