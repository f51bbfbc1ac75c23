// One thread processes Brevik.clap while the main thread loads presets, answers the plug-in's
// callbacks, reads values and saves the state: run under ThreadSanitizer (label tsan), this finds
// any unsynchronised sharing between the audio thread and the main thread's preset loads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "claphost/host.h"

namespace {

TEST(ClapThreads, PresetsLoadWhileAnotherThreadProcesses) {
  for (const char* id : {"org.kovproject.brevik", "org.kovproject.brevik-2009"}) {
    claphost::Host host;
    claphost::Plugin p(host, id);
    p.start(48000, 128);
    const clap::clap_id program = p.id("Program");
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
      std::vector<float> a(128, 0.25f), b(128, -0.25f), c(128), d(128);
      float* in[2] = {a.data(), b.data()};
      float* out[2] = {c.data(), d.data()};
      for (int i = 0; !stop.load() || i < 200; ++i) {
        EXPECT_NE(p.process(in, out, 128), clap::kProcessError);
        blocks.fetch_add(1);
      }
    });
    for (int i = 0; i < 200; ++i) {
      const std::string key = std::string(id) + ":" + std::to_string(i % 4);
      EXPECT_TRUE(p.presetLoadExt->from_location(p.plugin, clap::kPresetDiscoveryLocationPlugin, nullptr, key.c_str()));
      p.plugin->on_main_thread(p.plugin);
      p.value(program);
      p.save();
    }
    stop.store(true);
    audio.join();
    EXPECT_GE(blocks.load(), 200);
    // The last load is in force once a block has run and the host has answered the callback.
    std::vector<float> a(128), b(128), c(128), d(128);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {c.data(), d.data()};
    p.process(in, out, 128);
    p.plugin->on_main_thread(p.plugin);
    EXPECT_EQ(p.value(program), 3) << id;
    EXPECT_TRUE(host.calls.presetErrors.empty());
  }
}

}  // namespace
