// The built Brevik.clap as a host finds it: one export, an entry record that takes repeated init
// and deinit, a factory with both classes described from the class registry, instances of both,
// and the activation states, with the call orders hosts may not make refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "claphost/host.h"
#include "harmonizer/registration.h"
#include "host/elf_file.h"

namespace {

using claphost::Host;
using claphost::Plugin;
using claphost::SharedModule;

// Written out instead of read from the registry, so that a changed ID there fails the factory test
// below.
const char* kCurrentID = "org.kovproject.brevik";

// Keeps the registry's order, which the factory test relies on when it compares descriptor i with
// entry i.
std::vector<norvel::plugin::Info> Classes() {
  std::vector<norvel::plugin::Info> infos;
  for (const auto& c : brevik::Product().Classes) infos.push_back(c->GetInfo());
  return infos;
}

TEST(ClapModule, ExportsOnlyItsEntryRecord) {
  // The error is checked first because a module that could not be read has no meaningful symbol
  // set. The sets are then compared whole: a missing entry record fails, and so does one extra
  // exported name.
  const testhost::ElfInfo elf = testhost::ReadElf(claphost::ModulePath());
  ASSERT_EQ(elf.error, "");
  EXPECT_EQ(elf.defined, (std::set<std::string>{"clap_entry"}));
}

// Three inits are balanced by three deinits, after which the factory must still be handed out, and
// at the same address as before.
TEST(ClapModule, TheEntryTakesRepeatedInitAndDeinit) {
  const clap::plugin_entry_t* entry = SharedModule().entry;
  EXPECT_EQ(entry->clap_version.major, 1u);
  EXPECT_EQ(entry->clap_version.minor, 2u);
  EXPECT_EQ(entry->clap_version.revision, 10u);
  const std::string path = claphost::ModulePath();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(entry->init(path.c_str()));
  for (int i = 0; i < 3; ++i) entry->deinit();
  EXPECT_EQ(entry->get_factory(clap::kPluginFactoryId), SharedModule().factory);
  // Near misses: an older draft, a known ID with a suffix, an empty string and another letter
  // case. They show that the whole ID is matched, case included, and not just its beginning.
  for (const char* other :
       {"clap.preset-discovery-factory/draft-1", "clap.plugin-factory.x", "", "CLAP.PLUGIN-FACTORY"}) {
    EXPECT_EQ(entry->get_factory(other), nullptr) << other;
  }
  // A null ID is answered with null, not read as a string.
  EXPECT_EQ(entry->get_factory(nullptr), nullptr);
}

TEST(ClapModule, TheFactoryDescribesBothClassesFromTheRegistry) {
  const clap::plugin_factory_t* f = SharedModule().factory;
  const std::vector<norvel::plugin::Info> infos = Classes();
  // An ASSERT, because the loop below uses one index for both lists.
  ASSERT_EQ(f->get_plugin_count(f), infos.size());
  for (std::uint32_t i = 0; i < infos.size(); ++i) {
    const clap::plugin_descriptor_t* d = f->get_plugin_descriptor(f, i);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(clap::IsCompatible(d->clap_version));
    EXPECT_EQ(std::string(d->id), infos[i].ID);
    EXPECT_EQ(std::string(d->name), infos[i].Name);
    EXPECT_EQ(std::string(d->vendor), "KOV Project");
    EXPECT_EQ(std::string(d->version), infos[i].Version);
    EXPECT_EQ(std::string(d->description), infos[i].Description);
    std::vector<std::string> features;
    // The feature list carries no length: a null pointer ends it, so the walk stops there.
    for (const char* const* w = d->features; *w != nullptr; ++w) features.emplace_back(*w);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "pitch-shifter", "stereo"}));
  }
  // The count is the first index out of range; for two classes that is index 2.
  EXPECT_EQ(f->get_plugin_descriptor(f, static_cast<std::uint32_t>(infos.size())), nullptr);
  // The current class must stay first in the registry, because descriptor 0 is expected to be it.
  EXPECT_EQ(std::string(f->get_plugin_descriptor(f, 0)->id), kCurrentID);
}

TEST(ClapModule, BothClassesAreMadeAndNothingElse) {
  Host host;
  for (const norvel::plugin::Info& info : Classes()) {
    // A new instance for each class, destroyed at the end of its pass. The host is declared
    // outside the loop and so outlives them all.
    Plugin p(host, info.ID);
    ASSERT_TRUE(p) << info.ID;
    EXPECT_EQ(std::string(p.plugin->desc->id), info.ID);
    EXPECT_NE(p.paramsExt, nullptr);
    EXPECT_NE(p.stateExt, nullptr);
    EXPECT_NE(p.latencyExt, nullptr);
    EXPECT_NE(p.portsExt, nullptr);
    EXPECT_NE(p.tailExt, nullptr);
    EXPECT_NE(p.renderExt, nullptr);
    EXPECT_NE(p.guiExt, nullptr);
    EXPECT_NE(p.timerExt, nullptr);
    EXPECT_NE(p.fdExt, nullptr);
    EXPECT_NE(p.presetLoadExt, nullptr);
    // The older preset drafts, and what an effect does not have.
    for (const char* other : {"clap.preset-load.draft/1", "clap.preset-load.draft/0", "clap.note-ports",
                              "clap.state-context/2", "clap.params.x", ""}) {
      EXPECT_EQ(p.plugin->get_extension(p.plugin, other), nullptr) << other;
    }
    // The voices go on after the input stops: the delay line, the engine and what it holds.
    EXPECT_GT(p.tailExt->get(p.plugin), 0u);
    EXPECT_FALSE(p.renderExt->has_hard_realtime_requirement(p.plugin));
    // Both render modes must be accepted, in either direction, on an instance that has not been
    // activated here.
    EXPECT_TRUE(p.renderExt->set(p.plugin, clap::kRenderOffline));
    EXPECT_TRUE(p.renderExt->set(p.plugin, clap::kRenderRealtime));
  }
  const clap::plugin_factory_t* f = SharedModule().factory;
  // An unknown ID, a null ID and a null host each yield no instance instead of a half-made one.
  EXPECT_EQ(f->create_plugin(f, host.get(), "org.kovproject.brevik-1999"), nullptr);
  EXPECT_EQ(f->create_plugin(f, host.get(), nullptr), nullptr);
  EXPECT_EQ(f->create_plugin(f, nullptr, kCurrentID), nullptr);
  // The plug-in calls nothing of the host while it is made.
  EXPECT_EQ(host.calls.logs.size(), 0u);
}

TEST(ClapModule, OneStereoMainPortEachWayAsAnInPlacePair) {
  Host host;
  Plugin p(host, kCurrentID);
  for (bool input : {true, false}) {
    ASSERT_EQ(p.portsExt->count(p.plugin, input), 1u);
    // Zeroed anew on each pass, so the output port cannot pass on values left from the input port.
    clap::audio_port_info_t info{};
    ASSERT_TRUE(p.portsExt->get(p.plugin, 0, input, &info));
    EXPECT_EQ(info.id, 0u);
    // Compared for equality, not as a bit test: the port must not announce 64-bit support or a
    // common sample size either.
    EXPECT_EQ(info.flags, clap::kAudioPortIsMain);
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_EQ(std::string(info.port_type), "stereo");
    // The pair is named by the ID of the port on the other side. Both ports have ID 0, so 0 is a
    // real partner here; no partner would be kInvalidId.
    EXPECT_EQ(info.in_place_pair, 0u);
    EXPECT_GT(std::strlen(info.name), 0u);
    EXPECT_FALSE(p.portsExt->get(p.plugin, 1, input, &info));
  }
}

// One step of a host's calls, and what the plug-in must answer.
enum class Op { Init, Activate, BadRate, BadFrames, HugeBlock, Deactivate, Start, Stop, Reset, Process };
// For Deactivate, Stop and Reset the answer is not looked at, since those calls return nothing;
// their rows hold true by convention. Their effect shows in the steps that follow.
struct Step {
  Op op;
  bool ok;  // the call's answer; for Process: a status other than an error
};
struct Order {
  const char* name;
  bool init;  // init made by the test host first
  std::vector<Step> steps;
};

// Each order runs on its own instance, and a refused step is usually followed by one that shows
// the state it left. After the bad activations, Start is refused because nothing became active,
// and a proper Activate still succeeds.
const Order kOrders[] = {
    {"the usual life",
     true,
     {{Op::Activate, true},
      {Op::Start, true},
      {Op::Process, true},
      {Op::Reset, true},
      {Op::Process, true},
      {Op::Stop, true},
      {Op::Start, true},
      {Op::Process, true},
      {Op::Stop, true},
      {Op::Deactivate, true},
      {Op::Activate, true},
      {Op::Start, true},
      {Op::Process, true}}},
    {"init twice", true, {{Op::Init, false}, {Op::Activate, true}}},
    {"activate before init", false, {{Op::Activate, false}, {Op::Init, true}, {Op::Activate, true}}},
    {"activate twice", true, {{Op::Activate, true}, {Op::Activate, false}, {Op::Start, true}, {Op::Process, true}}},
    {"bad activations change nothing",
     true,
     {{Op::BadRate, false}, {Op::BadFrames, false}, {Op::HugeBlock, false}, {Op::Start, false}, {Op::Activate, true}}},
    {"start before activate", true, {{Op::Start, false}, {Op::Process, false}, {Op::Activate, true}}},
    {"process before start",
     true,
     {{Op::Activate, true}, {Op::Process, false}, {Op::Start, true}, {Op::Process, true}}},
    {"start twice", true, {{Op::Activate, true}, {Op::Start, true}, {Op::Start, false}, {Op::Process, true}}},
    {"process after stop", true, {{Op::Activate, true}, {Op::Start, true}, {Op::Stop, true}, {Op::Process, false}}},
    {"deactivate while processing ends processing",
     true,
     {{Op::Activate, true},
      {Op::Start, true},
      {Op::Deactivate, true},
      {Op::Process, false},
      {Op::Activate, true},
      {Op::Process, false},
      {Op::Start, true},
      {Op::Process, true}}},
    {"stop, reset and deactivate out of turn do nothing",
     true,
     {{Op::Stop, true}, {Op::Reset, true}, {Op::Deactivate, true}, {Op::Activate, true}, {Op::Start, true}}},
    {"destroyed while processing", true, {{Op::Activate, true}, {Op::Start, true}, {Op::Process, true}}},
};

TEST(ClapModule, ActivationOrdersAllowedAndRefused) {
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.name);
    Host host;
    {
      // The inner scope destroys the plug-in before the host's counters are read, so calls made
      // during destruction are counted too.
      Plugin p(host, kCurrentID, order.init);
      ASSERT_TRUE(p);
      // 256 frames, the same as the largest block given to activate, so a refused Process step is
      // down to the state and not to the block's length.
      std::vector<float> l(256, 0.25f), r(256, -0.25f), ol(256), orr(256);
      float* in[2] = {l.data(), r.data()};
      float* out[2] = {ol.data(), orr.data()};
      const clap::plugin_t* o = p.plugin;
      for (const Step& s : order.steps) {
        switch (s.op) {
          case Op::Init:
            EXPECT_EQ(o->init(o), s.ok);
            break;
          case Op::Activate:
            EXPECT_EQ(p.activate(48000, 1, 256), s.ok);
            break;
          case Op::BadRate:
            EXPECT_EQ(p.activate(0, 1, 256), s.ok);
            break;
          case Op::BadFrames:
            // The smallest block, 300, is larger than the largest, 256: an empty range.
            EXPECT_EQ(p.activate(48000, 300, 256), s.ok);
            break;
          case Op::HugeBlock:
            // 1073741824 frames, which would be 4 GiB of float samples for a single channel. The
            // plug-in must answer false and stay usable.
            EXPECT_EQ(p.activate(48000, 1, 1u << 30), s.ok);
            break;
          case Op::Deactivate:
            // Called on the plug-in directly, so that it also arrives out of turn. The test host's
            // own flags are then set by hand to match what the plug-in was told.
            o->deactivate(o);
            p.active = p.processing = false;
            break;
          case Op::Start:
            EXPECT_EQ(p.startProcessing(), s.ok);
            break;
          case Op::Stop:
            o->stop_processing(o);
            p.processing = false;
            break;
          case Op::Reset:
            o->reset(o);
            break;
          case Op::Process:
            // Any status but an error counts as success, so a plug-in that asks to sleep or
            // reports a tail passes as well.
            EXPECT_EQ(p.process(in, out, 256) != clap::kProcessError, s.ok);
            break;
        }
      }
      // The last case is destroyed without the host's deactivation.
      if (std::string(order.name) == "destroyed while processing") p.active = p.processing = false;
    }
    // Checked for each order, after the instance is gone.
    EXPECT_EQ(host.calls.offThreadCalls, 0);
  }
}

// The buffers hold all 256 frames, so the refusal comes from the activated limit of 128. The
// second call shows that a refused block does not end processing: 128 frames, exactly the limit,
// are still accepted.
TEST(ClapModule, ABlockLongerThanActivatedIsRefused) {
  Host host;
  Plugin p(host, kCurrentID);
  p.start(48000, 128);
  std::vector<float> a(256), b(256), c(256), d(256);
  float* in[2] = {a.data(), b.data()};
  float* out[2] = {c.data(), d.data()};
  EXPECT_EQ(p.process(in, out, 256), clap::kProcessError);
  EXPECT_NE(p.process(in, out, 128), clap::kProcessError);
}

}  // namespace
