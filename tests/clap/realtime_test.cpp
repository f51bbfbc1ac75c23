// Nothing in Brevik.clap's process allocates: blocks with parameter events at frames inside them,
// a program change among them, and the editor's edits handed out, counted on the calling thread;
// nor the block that applies a preset loaded while processing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "claphost/host.h"
#include "host/alloc_counter.h"

namespace {

TEST(ClapRealtime, ProcessAllocatesNothing) {
  if (!testhost::AllocationCountingAvailable()) GTEST_SKIP() << "sanitizer build";
  for (const char* id : {"org.kovproject.brevik", "org.kovproject.brevik-2009"}) {
    claphost::Host host;
    claphost::Plugin p(host, id);
    p.start(48000, 512);
    std::vector<float> a(512, 0.1f), b(512, -0.1f), c(512), d(512);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {c.data(), d.data()};
    const std::vector<claphost::Event> events = {{0, p.id("Program"), 2},    {17, p.id("Semi Tones A"), 300},
                                                 {17, p.id("Mix A"), 20},    {200, p.id("Delay A"), 40},
                                                 {333, p.id("Encoding"), 1}, {511, p.id("Bypass"), 1}};
    claphost::InputEvents input(events);
    claphost::OutputEvents output;
    output.events.reserve(64);
    clap::audio_buffer_t inputs{in, nullptr, 2, 0, 0}, outputs{out, nullptr, 2, 0, 0};
    clap::process_t block{0, 512, nullptr, &inputs, &outputs, 1, 1, input.get(), output.get()};
    // The first block sets the signal up after activation.
    p.plugin->process(p.plugin, &block);
    testhost::AllocationScope scope;
    for (int i = 0; i < 20; ++i) {
      block.steady_time += 512;
      EXPECT_NE(p.plugin->process(p.plugin, &block), clap::kProcessError);
    }
    p.paramsExt->flush(p.plugin, input.get(), output.get());
    EXPECT_EQ(scope.Count(), 0u) << id;
  }
}

// A preset loaded on the main thread while processing is applied by the next block, and that
// block allocates nothing either.
TEST(ClapRealtime, APresetLoadedWhileProcessingAppliesWithoutAllocating) {
  if (!testhost::AllocationCountingAvailable()) GTEST_SKIP() << "sanitizer build";
  for (const char* id : {"org.kovproject.brevik", "org.kovproject.brevik-2009"}) {
    claphost::Host host;
    claphost::Plugin p(host, id);
    p.start(48000, 512);
    std::vector<float> a(512, 0.1f), b(512, -0.1f), c(512), d(512);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {c.data(), d.data()};
    p.process(in, out, 512);
    for (int program : {2, 1, 3}) {
      const std::string key = std::string(id) + ":" + std::to_string(program);
      ASSERT_TRUE(p.presetLoadExt->from_location(p.plugin, clap::kPresetDiscoveryLocationPlugin, nullptr, key.c_str()));
      std::size_t count = 0;
      {
        testhost::AllocationScope scope;
        EXPECT_NE(p.process(in, out, 512), clap::kProcessError);
        count = scope.Count();
      }
      EXPECT_EQ(count, 0u) << id << " program " << program;
      EXPECT_EQ(p.value(p.id("Program")), program);
      p.plugin->on_main_thread(p.plugin);
    }
  }
}

}  // namespace
