// The editor's edits on their way to a CLAP host, with the adapter driven directly: as gesture and
// value events in plain values from the next flush or process, the host asked for a flush; what
// the host's list refuses comes in the next call, and a full ring drops rather than waits.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <memory>

#include "claphost/host.h"
#include "formats/clap/edit_queue.h"
#include "formats/clap/plugin.h"
#include "harmonizer/processor.h"

namespace {

struct Pushed {
  std::uint16_t type;
  std::uint32_t id;
  double plain;
};

// Each event is copied out of its byte buffer with memcpy, since the bytes carry no type or
// alignment of their own. The header is read first because its type decides which struct to copy
// next. Whatever is not a value is read as a gesture and gets a plain value of 0.
std::vector<Pushed> Decode(const claphost::OutputEvents& out) {
  std::vector<Pushed> all;
  for (const auto& bytes : out.events) {
    clap::event_header_t h;
    std::memcpy(&h, bytes.data(), sizeof h);
    EXPECT_EQ(h.size, bytes.size());
    EXPECT_EQ(h.time, 0u);
    EXPECT_EQ(h.space_id, clap::kCoreEventSpaceId);
    if (h.type == clap::kEventParamValue) {
      clap::event_param_value_t e;
      std::memcpy(&e, bytes.data(), sizeof e);
      // In CLAP, -1 is the wildcard: the value addresses the parameter as a whole, not one note or
      // channel.
      EXPECT_EQ(e.note_id, -1);
      EXPECT_EQ(e.port_index, -1);
      EXPECT_EQ(e.channel, -1);
      EXPECT_EQ(e.key, -1);
      all.push_back({h.type, e.param_id, e.value});
    } else {
      clap::event_param_gesture_t e;
      std::memcpy(&e, bytes.data(), sizeof e);
      all.push_back({h.type, e.param_id, 0});
    }
  }
  return all;
}

class ClapEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the processor is constructed, replacing any value from the caller's environment.
    setenv("NORVEL_PITCH_LIBRARY", NORVEL_PITCH_LIBRARY_FILE, 1);
    plugin = std::make_unique<norvel::clapPlugin>(&descriptor, host.get(), std::make_unique<brevik::processor>(false));
    // The two report success in opposite ways: prepare with a false result, init with true.
    ASSERT_FALSE(plugin->prepare());
    ASSERT_TRUE(plugin->init());
  }
  void TearDown() override { plugin->shutDown(); }

  // Declared before the plug-in, which holds pointers to both: members are destroyed in reverse
  // order, so these outlive it.
  clap::plugin_descriptor_t descriptor{};
  claphost::Host host;
  std::unique_ptr<norvel::clapPlugin> plugin;
};

TEST_F(ClapEdits, AnEditBecomesAGestureWithItsPlainValue) {
  norvel::Instance& i = plugin->instance();
  const std::uint32_t delay = 2;  // "Delay A", 0..200 ms
  ASSERT_FALSE(i.EditNormalized(delay, 0.25));
  plugin->BeginEdit(delay);
  plugin->PerformEdit(delay, 0.25);
  plugin->EndEdit(delay);
  // One request per call, though nothing has been flushed in between.
  EXPECT_EQ(host.calls.flushRequests, 3);
  claphost::OutputEvents out;
  plugin->flush(nullptr, out.get());
  const std::vector<Pushed> got = Decode(out);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].type, clap::kEventParamGestureBegin);
  EXPECT_EQ(got[1].type, clap::kEventParamValue);
  // 0.25 of the 0..200 ms range is 50 ms.
  EXPECT_EQ(got[1].plain, 50.0);
  EXPECT_EQ(got[2].type, clap::kEventParamGestureEnd);
  for (const Pushed& p : got) EXPECT_EQ(p.id, delay);
  // Handed out once.
  claphost::OutputEvents again;
  plugin->flush(nullptr, again.get());
  EXPECT_TRUE(again.events.empty());
}

TEST_F(ClapEdits, WhatTheHostRefusesComesInTheNextBlock) {
  // Queued while inactive; the edits must survive activation to reach the first block.
  plugin->BeginEdit(4);
  plugin->PerformEdit(4, 1.0);
  plugin->EndEdit(4);
  ASSERT_TRUE(plugin->activate(48000, 1, 64));
  ASSERT_TRUE(plugin->startProcessing());
  std::vector<float> a(64), b(64), c(64), d(64);
  float* in[2] = {a.data(), b.data()};
  float* out[2] = {c.data(), d.data()};
  clap::audio_buffer_t inputs{in, nullptr, 2, 0, 0}, outputs{out, nullptr, 2, 0, 0};
  claphost::OutputEvents first;
  // Room for two of the three events: begin and value fit, and the end is refused.
  first.capacity = 2;
  clap::process_t p{-1, 64, nullptr, &inputs, &outputs, 1, 1, nullptr, first.get()};
  EXPECT_EQ(plugin->process(p), clap::kProcessContinue);
  ASSERT_EQ(Decode(first).size(), 2u);
  claphost::OutputEvents second;
  // Only the output list is replaced, so the one event found there was held over from the first
  // block.
  p.out_events = second.get();
  plugin->process(p);
  const std::vector<Pushed> rest = Decode(second);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].type, clap::kEventParamGestureEnd);
  plugin->stopProcessing();
  plugin->deactivate();
}

TEST(ClapEditRing, AFullRingDropsAndCounts) {
  norvel::spscRing<norvel::clapEdit, 4> ring;
  // Four slots take ids 0 to 3; 4 and 5 are dropped, so the oldest entries survive.
  for (std::uint32_t k = 0; k < 6; ++k) ring.push({norvel::clapEdit::Kind::Value, k, double(k)});
  EXPECT_EQ(ring.dropped(), 2u);
  for (std::uint32_t k = 0; k < 4; ++k) {
    ASSERT_NE(ring.front(), nullptr);
    EXPECT_EQ(ring.front()->id, k);
    ring.pop();
  }
  EXPECT_EQ(ring.front(), nullptr);
  EXPECT_TRUE(ring.empty());
  // A drained ring accepts entries again, even after it has overflowed.
  ring.push({norvel::clapEdit::Kind::End, 9, 0});
  ASSERT_NE(ring.front(), nullptr);
  EXPECT_EQ(ring.front()->id, 9u);
}

}  // namespace
