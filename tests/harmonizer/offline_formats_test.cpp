// The offline host's face over the three formats: its block call allocates nothing in any of them
// once running (what brevik-render and the benchmarks time is the plug-in's process, not the
// host's), and values and programs chosen before the start apply in the order given in each.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harmonizer/bundles.h"
#include "host/alloc_counter.h"
#include "offlinehost/plugin.h"

namespace {

using bundles::kFormats;

TEST(Realtime, TheOfflineHostProcessesEveryFormatWithoutAllocating) {
  if (!testhost::AllocationCountingAvailable()) GTEST_SKIP() << "allocation counting is off in sanitizer builds";
  std::vector<float> inL(512), inR(512), outL(512), outR(512);
  for (std::size_t j = 0; j < inL.size(); ++j) {
    inL[j] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(j)));
    inR[j] = -inL[j];
  }
  for (const auto& f : kFormats) {
    auto module = offlinehost::PluginModule::Load(f.format, f.path);
    for (std::size_t cls = 0; cls < module->Classes().size(); ++cls) {
      SCOPED_TRACE(std::string(offlinehost::FormatName(f.format)) + " " + module->Classes()[cls].name);
      auto p = module->Create(cls);
      p->SelectProgram(2);
      p->Set(*p->Find("Mix A"), 50);
      p->Start(48000, 512);
      for (int b = 0; b < 20; ++b) p->Process(inL.data(), inR.data(), outL.data(), outR.data(), b % 3 ? 512 : 100);
      testhost::AllocationScope scope;
      for (int b = 0; b < 50; ++b) p->Process(inL.data(), inR.data(), outL.data(), outR.data(), b % 3 ? 512 : 100);
      EXPECT_EQ(scope.Count(), 0u);
      p->Stop();
    }
  }
}

// A program overrides the values set before it, and values set after it override the program's.
TEST(OfflineHost, ValuesAndProgramsApplyInTheOrderGivenInEveryFormat) {
  // Longer than the latency, so that the voices come out.
  std::vector<float> in(16384);
  for (std::size_t j = 0; j < in.size(); ++j) in[j] = static_cast<float>(0.3 * std::sin(0.03 * static_cast<double>(j)));
  // Each step a parameter and its value, or the program (an empty title) and its index.
  using Steps = std::vector<std::pair<std::string, double>>;
  auto render = [&](const auto& f, const Steps& steps) {
    auto module = offlinehost::PluginModule::Load(f.format, f.path);
    auto p = module->Create(0);
    for (const auto& [title, value] : steps) {
      if (title.empty()) {
        p->SelectProgram(static_cast<int>(value));
      } else {
        p->Set(*p->Find(title), value);
      }
    }
    p->Start(48000, 512);
    std::vector<float> l(in.size()), r(in.size());
    for (std::size_t at = 0; at < in.size(); at += 512) p->Process(&in[at], &in[at], &l[at], &r[at], 512);
    l.insert(l.end(), r.begin(), r.end());
    return l;
  };
  const Steps before = {{"Mix A", 90}, {"", 1}, {"Delay B", 3}}, without = {{"", 1}, {"Delay B", 3}},
              after = {{"", 1}, {"Delay B", 3}, {"Mix A", 90}};
  const std::vector<float> program = render(kFormats[0], without);
  EXPECT_NE(render(kFormats[0], after), program);
  for (const auto& f : kFormats) {
    SCOPED_TRACE(offlinehost::FormatName(f.format));
    EXPECT_EQ(render(f, before), program);
    EXPECT_EQ(render(f, without), program);
    EXPECT_EQ(render(f, after), render(kFormats[0], after));
  }
}

}  // namespace
