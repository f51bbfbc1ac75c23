// The offline host's block call allocates nothing in any format once running: what brevik-render
// and the benchmarks time is the plug-in's process, not the host's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/alloc_counter.h"
#include "offlinehost/plugin.h"

namespace {

// Each format and class gets a fresh instance, warmed up with the block sizes that are then
// counted, so what loading, creating and starting allocate stays out of the result.
TEST(Realtime, TheOfflineHostProcessesEveryFormatWithoutAllocating) {
  if (!testhost::AllocationCountingAvailable()) GTEST_SKIP() << "allocation counting is off in sanitizer builds";
  const struct {
    offlinehost::Format format;
    const char* path;
  } formats[] = {{offlinehost::Format::VST3, BREVIK_BUNDLE_DIR},
                 {offlinehost::Format::LV2, BREVIK_LV2_BUNDLE_DIR},
                 {offlinehost::Format::CLAP, BREVIK_CLAP_FILE}};
  // 512 frames is both the largest block processed and the size passed to Start.
  std::vector<float> inL(512), inR(512), outL(512), outR(512);
  for (std::size_t j = 0; j < inL.size(); ++j) {
    inL[j] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(j)));
    inR[j] = -inL[j];
  }
  for (const auto& f : formats) {
    auto module = offlinehost::PluginModule::Load(f.format, f.path);
    for (std::size_t cls = 0; cls < module->Classes().size(); ++cls) {
      SCOPED_TRACE(std::string(offlinehost::FormatName(f.format)) + " " + module->Classes()[cls].name);
      auto p = module->Create(cls);
      p->SelectProgram(2);
      // Set after the program is selected, so that the program's own value does not replace it.
      p->Set(*p->Find("Mix A"), 50);
      p->Start(48000, 512);
      // Blocks 0, 3, 6 and so on have 100 frames, the others 512, so both sizes have run before
      // counting begins.
      for (int b = 0; b < 20; ++b) p->Process(inL.data(), inR.data(), outL.data(), outR.data(), b % 3 ? 512 : 100);
      testhost::AllocationScope scope;
      for (int b = 0; b < 50; ++b) p->Process(inL.data(), inR.data(), outL.data(), outR.data(), b % 3 ? 512 : 100);
      // Read before Stop, so stopping is not counted.
      EXPECT_EQ(scope.Count(), 0u);
      p->Stop();
    }
  }
}

}  // namespace
