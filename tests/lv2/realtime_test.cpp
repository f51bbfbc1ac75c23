// LV2's run allocates nothing: every control port changed in every block, the enabled port
// switched, and runs longer than the promised maximum (cut by the adapter), for both classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/alloc_counter.h"
#include "lv2/lv2host.h"

namespace {

TEST(LV2Realtime, RunAllocatesNothing) {
  if (!testhost::AllocationCountingAvailable()) GTEST_SKIP() << "allocation counting is off in sanitizer builds";
  for (const char* uri : {lv2test::kCurrentURI, lv2test::kEarlyURI}) {
    SCOPED_TRACE(uri);
    lv2test::Host h(uri, 48000, 512);
    ASSERT_TRUE(h);
    const LilvPlugin* plugin = h.plugin();
    std::vector<std::pair<std::string, std::pair<float, float>>> controls;
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(ports), maximum(ports);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), nullptr);
    LilvNode* input = lilv_new_uri(lv2test::World::Get().world(), LILV_URI_INPUT_PORT);
    LilvNode* control = lilv_new_uri(lv2test::World::Get().world(), LILV_URI_CONTROL_PORT);
    for (std::uint32_t i = 0; i < ports; ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
      if (!lilv_port_is_a(plugin, port, input) || !lilv_port_is_a(plugin, port, control)) continue;
      controls.push_back({lilv_node_as_string(lilv_port_get_symbol(plugin, port)), {minimum[i], maximum[i]}});
    }
    lilv_node_free(control);
    lilv_node_free(input);
    h.activate();

    std::mt19937 gen(11);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> l(1500), r(1500), outL(1500), outR(1500);
    for (std::size_t j = 0; j < l.size(); ++j) l[j] = unit(gen) - 0.5f, r[j] = unit(gen) - 0.5f;
    // Every block's values made before counting, as a host's automation would be.
    std::vector<std::vector<float>> blocks;
    for (int b = 0; b < 24; ++b) {
      std::vector<float> values;
      for (const auto& [symbol, range] : controls)
        values.push_back(range.first + unit(gen) * (range.second - range.first));
      blocks.push_back(std::move(values));
    }
    auto cycle = [&] {
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        for (std::size_t k = 0; k < controls.size(); ++k) h.value(controls[k].first) = blocks[b][k];
        const std::uint32_t n = b % 5 == 4 ? 1500 : 512;
        h.runBlock(l.data(), r.data(), outL.data(), outR.data(), n);
      }
    };
    cycle();  // the engines settle into every setting first
    cycle();
    testhost::AllocationScope scope;
    for (int i = 0; i < 6; ++i) cycle();
    EXPECT_EQ(scope.Count(), 0u);
  }
}

// Nothing names the engine library: the module finds it inside its own bundle, and plays.
TEST(LV2Realtime, TheModuleFindsItsEngineInItsBundle) {
  ASSERT_EQ(std::getenv("NORVEL_PITCH_LIBRARY"), nullptr);
  lv2test::Host h(lv2test::kCurrentURI, 48000, 512);
  ASSERT_TRUE(h);
  h.activate();
  std::vector<float> in(512), out(512);
  for (std::size_t j = 0; j < in.size(); ++j) in[j] = 0.5f * std::sin(0.05f * static_cast<float>(j));
  float peak = 0;
  for (int b = 0; b < 40; ++b) {
    h.runBlock(in.data(), in.data(), out.data(), out.data(), 512);
    for (float v : out) peak = std::max(peak, std::fabs(v));
  }
  EXPECT_GT(peak, 0.1f);
}

}  // namespace
