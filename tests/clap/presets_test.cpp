// The factory programs as CLAP presets through Brevik.clap: the discovery factory lists each
// class's four programs with their names, load keys and plug-in IDs; a preset loaded through
// preset-load renders, and keeps its edits, exactly as the same program selected in VST3, before
// activation and while processing, with the host told; whatever names no factory program of the
// plug-in is refused, with the host told why, and changes nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "claphost/host.h"
#include "claphost/presets.h"
#include "harmonizer/hash_cases.h"
#include "harmonizer/rig.h"

namespace {

using claphost::Host;
using claphost::Plugin;

struct Class {
  const char* vst3;  // the class's name in the VST3 module
  const char* id;
  std::size_t payload;  // the length of its state's custom payload: factory values and bank
};
const Class kClasses[] = {{rig::kCurrent, "org.kovproject.brevik", 644},
                          {rig::kEarly, "org.kovproject.brevik-2009", 292}};
const char* const kPrograms[] = {"Default", "FaderWear", "Mid/Side Adventure", "Distance Doppler"};

std::string Key(const Class& cls, int program) { return std::string(cls.id) + ":" + std::to_string(program); }

bool Load(Plugin& p, std::uint32_t kind, const char* location, const char* key) {
  return p.presetLoadExt->from_location(p.plugin, kind, location, key);
}
bool Load(Plugin& p, const std::string& key) {
  return Load(p, clap::kPresetDiscoveryLocationPlugin, nullptr, key.c_str());
}

std::vector<std::uint8_t> Vst3State(rig::Plugin& vst3) {
  testhost::MemoryStream stream;
  EXPECT_EQ(vst3.instance->component->lpVtbl->getState(vst3.instance->component, stream.get()), vst3::kResultOk);
  return stream.bytes;
}

// The end of a state: the class's own payload, where the bank keeps each program's values.
std::vector<std::uint8_t> BankOf(const Class& cls, const std::vector<std::uint8_t>& state) {
  return {state.end() - static_cast<std::ptrdiff_t>(cls.payload), state.end()};
}

TEST(ClapPresets, TheCurrentIdsAnswerAndTheOlderDraftsDoNot) {
  const clap::preset_discovery_factory_t* factory = claphost::PresetFactory(clap::kPresetDiscoveryFactoryId);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(claphost::PresetFactory(clap::kPresetDiscoveryFactoryIdCompat), factory);
  EXPECT_EQ(claphost::PresetFactory("clap.preset-discovery-factory/draft-1"), nullptr);

  Host host;
  Plugin p(host, kClasses[0].id);
  ASSERT_NE(p.presetLoadExt, nullptr);
  EXPECT_EQ(p.plugin->get_extension(p.plugin, clap::kExtPresetLoadCompat), p.presetLoadExt);
  for (const char* old : {"clap.preset-load.draft/0", "clap.preset-load.draft/1", "clap.preset-load"}) {
    EXPECT_EQ(p.plugin->get_extension(p.plugin, old), nullptr) << old;
  }
}

TEST(ClapPresets, DiscoveryListsEveryClassesFactoryPrograms) {
  const clap::preset_discovery_factory_t* f = claphost::PresetFactory(clap::kPresetDiscoveryFactoryId);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->count(f), 1u);
  EXPECT_EQ(f->get_descriptor(f, 1), nullptr);
  const clap::preset_discovery_provider_descriptor_t* d = f->get_descriptor(f, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(clap::IsCompatible(d->clap_version));
  EXPECT_STREQ(d->id, "org.kovproject.brevik.factory-programs");
  EXPECT_STREQ(d->name, "Brevik factory programs");
  EXPECT_STREQ(d->vendor, "KOV Project");

  claphost::Indexer indexer;
  EXPECT_EQ(f->create(f, indexer.get(), "org.kovproject.brevik"), nullptr);
  EXPECT_EQ(f->create(f, nullptr, d->id), nullptr);
  const clap::preset_discovery_provider_t* provider = f->create(f, indexer.get(), d->id);
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->desc, d);
  EXPECT_EQ(indexer.calls(), 0) << "the indexer was called before init";
  {
    claphost::Receiver early;
    EXPECT_FALSE(provider->get_metadata(provider, clap::kPresetDiscoveryLocationPlugin, nullptr, early.get()));
    EXPECT_TRUE(early.presets.empty());
  }
  ASSERT_TRUE(provider->init(provider));
  // One location, built in; nothing else to declare.
  ASSERT_EQ(indexer.locations.size(), 1u);
  EXPECT_EQ(indexer.locations[0].kind, clap::kPresetDiscoveryLocationPlugin);
  EXPECT_EQ(indexer.locations[0].location, std::nullopt);
  EXPECT_EQ(indexer.locations[0].flags, clap::kPresetDiscoveryIsFactoryContent);
  EXPECT_FALSE(indexer.locations[0].name.empty());
  EXPECT_EQ(indexer.filetypes + indexer.soundpacks, 0);

  claphost::Receiver all;
  ASSERT_TRUE(provider->get_metadata(provider, clap::kPresetDiscoveryLocationPlugin, nullptr, all.get()));
  std::vector<claphost::DiscoveredPreset> expected;
  for (const Class& cls : kClasses) {
    for (int program = 0; program < 4; ++program) {
      expected.push_back(
          {kPrograms[program], Key(cls, program), {{"clap", cls.id}}, clap::kPresetDiscoveryIsFactoryContent});
    }
  }
  ASSERT_EQ(all.presets.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(all.presets[i].name, expected[i].name) << i;
    EXPECT_EQ(all.presets[i].key, expected[i].key) << i;
    EXPECT_EQ(all.presets[i].pluginIDs, expected[i].pluginIDs) << i;
    EXPECT_EQ(all.presets[i].flags, expected[i].flags) << i;
  }
  EXPECT_EQ(all.strayCalls + all.otherCalls + static_cast<int>(all.errors.size()), 0);

  // The names are the ones each class's program parameter shows.
  for (const Class& cls : kClasses) {
    Host host;
    Plugin p(host, cls.id);
    for (int program = 0; program < 4; ++program) {
      EXPECT_EQ(p.text(p.id("Program"), program), kPrograms[program]) << cls.id;
    }
  }

  // A receiver that has enough stops the listing; a location of another kind has nothing.
  claphost::Receiver three(3);
  EXPECT_TRUE(provider->get_metadata(provider, clap::kPresetDiscoveryLocationPlugin, nullptr, three.get()));
  EXPECT_EQ(three.presets.size(), 4u);
  EXPECT_EQ(three.refused, 1);
  EXPECT_EQ(three.strayCalls, 0);
  claphost::Receiver files;
  EXPECT_FALSE(provider->get_metadata(provider, clap::kPresetDiscoveryLocationFile, "/tmp", files.get()));
  EXPECT_TRUE(files.presets.empty());
  provider->destroy(provider);
}

// The program half way through a render (or before it starts): as a loaded preset in CLAP and as
// a controller selection in VST3, the same samples come out, and the host hears of the values
// only once they are in force.
TEST(ClapPresets, EachPresetRendersAsItsProgramInVst3) {
  const double rate = 48000;
  const std::uint32_t block = 512;
  const hashcases::Signal music = hashcases::Music(static_cast<std::size_t>(rate * 0.6), rate);
  const std::size_t half = music.l.size() / 2;
  auto part = [&](std::size_t from, std::size_t to) {
    return rig::Stereo{
        {music.l.begin() + static_cast<std::ptrdiff_t>(from), music.l.begin() + static_cast<std::ptrdiff_t>(to)},
        {music.r.begin() + static_cast<std::ptrdiff_t>(from), music.r.begin() + static_cast<std::ptrdiff_t>(to)}};
  };
  for (const Class& cls : kClasses) {
    for (int program = 0; program < 4; ++program) {
      for (const bool whileProcessing : {false, true}) {
        SCOPED_TRACE(std::string(cls.id) + " program " + std::to_string(program) +
                     (whileProcessing ? " while processing" : " before activation"));
        rig::Plugin vst3(cls.vst3);
        Host host;
        Plugin p(host, cls.id);
        const clap::clap_id programID = p.id("Program");
        std::vector<rig::Stereo> pieces = {part(0, music.l.size())};
        if (whileProcessing) {
          pieces = {part(0, half), part(half, music.l.size())};
          vst3.start(rate, block);
          p.start(rate, block);
        }
        std::vector<float> vst3Out, clapOut;
        auto render = [&](const rig::Stereo& in) {
          const rig::Stereo a = vst3.run(in);
          const claphost::Stereo b = p.run({in.l, in.r}, block);
          vst3Out.insert(vst3Out.end(), a.l.begin(), a.l.end());
          vst3Out.insert(vst3Out.end(), a.r.begin(), a.r.end());
          clapOut.insert(clapOut.end(), b.l.begin(), b.l.end());
          clapOut.insert(clapOut.end(), b.r.begin(), b.r.end());
        };
        if (whileProcessing) render(pieces.front());

        const std::vector<std::uint8_t> bankBefore = BankOf(cls, Vst3State(vst3));
        vst3.edit("Program", program);
        ASSERT_TRUE(Load(p, Key(cls, program)));
        ASSERT_EQ(host.calls.presetsLoaded.size(), 1u);
        const claphost::PresetCall& told = host.calls.presetsLoaded[0];
        EXPECT_EQ(told.kind, clap::kPresetDiscoveryLocationPlugin);
        EXPECT_EQ(told.location, std::nullopt);
        EXPECT_EQ(told.key, Key(cls, program));
        if (whileProcessing) {
          // Applied by the next block: the host reads the values after that.
          EXPECT_EQ(host.calls.rescans, 0);
          EXPECT_EQ(p.value(programID), 0);
          render(pieces.back());
          EXPECT_GE(host.calls.callbacks, 1);
          EXPECT_EQ(host.calls.rescans, 0);
          p.plugin->on_main_thread(p.plugin);
        } else {
          vst3.start(rate, block);
          p.start(rate, block);
          render(pieces.front());
        }
        // The program a fresh instance shows already changes no value: nothing to rescan.
        EXPECT_EQ(host.calls.rescans, program == 0 ? 0 : 1);
        if (program != 0) {
          EXPECT_EQ(host.calls.rescanFlags, clap::kParamRescanValues);
        }
        EXPECT_EQ(p.value(programID), program);
        EXPECT_EQ(clapOut, vst3Out);
        // Told once the bank took the program left, as the VST3 module's bank did.
        EXPECT_EQ(host.calls.dirty, BankOf(cls, Vst3State(vst3)) != bankBefore ? 1 : 0);
        EXPECT_EQ(p.save(), Vst3State(vst3));
        EXPECT_TRUE(host.calls.presetErrors.empty());
        EXPECT_EQ(host.calls.offThreadCalls + host.calls.latencyChangedOutside, 0);
      }
    }
  }
}

// Switching programs through presets keeps each program's edits as the bank does: after every
// step the state is the VST3 module's after the same selections and edit, and the host is asked
// to mark the project changed exactly when the bank (the state's custom payload, at its end)
// changed.
TEST(ClapPresets, APresetKeepsItsProgramsEditsAsVst3Does) {
  enum class Bank { Changes, Stays, AsItWas };  // AsItWas: whatever the fresh values make of it
  struct Step {
    int program;  // -1: the edit instead
    Bank bank;
  };
  const Step steps[] = {
      {1, Bank::AsItWas}, {-1, Bank::Stays}, {2, Bank::Changes}, {1, Bank::AsItWas}, {1, Bank::Stays}};
  for (const Class& cls : kClasses) {
    SCOPED_TRACE(cls.id);
    rig::Plugin vst3(cls.vst3);
    Host host;
    Plugin p(host, cls.id);
    const clap::clap_id mix = p.id("Mix A");
    for (const Step& step : steps) {
      const std::vector<std::uint8_t> before = Vst3State(vst3);
      const int dirty = host.calls.dirty;
      if (step.program < 0) {
        vst3.edit("Mix A", 7);
        const std::vector<claphost::Event> edit = {{0, mix, 7}};
        claphost::InputEvents events(edit);
        p.paramsExt->flush(p.plugin, events.get(), nullptr);
      } else {
        vst3.edit("Program", step.program);
        EXPECT_TRUE(Load(p, Key(cls, step.program)));
        EXPECT_EQ(p.value(p.id("Program")), step.program);
      }
      const std::vector<std::uint8_t> after = Vst3State(vst3);
      EXPECT_EQ(p.save(), after) << "after program " << step.program;
      const bool changed = BankOf(cls, before) != BankOf(cls, after);
      if (step.bank != Bank::AsItWas) {
        EXPECT_EQ(changed, step.bank == Bank::Changes) << "program " << step.program;
      }
      EXPECT_EQ(host.calls.dirty - dirty, changed ? 1 : 0) << "program " << step.program;
    }
    EXPECT_NEAR(p.value(mix), 7, 1e-3) << "program 1 came back as it was left";
    EXPECT_EQ(host.calls.presetsLoaded.size(), 4u);
  }
}

TEST(ClapPresets, WhatIsNoFactoryProgramOfThePlugInIsRefusedAndChangesNothing) {
  struct Case {
    std::uint32_t kind;
    const char* location;
    const char* key;
  };
  const Case cases[] = {
      {clap::kPresetDiscoveryLocationFile, "/tmp/FaderWear.preset", "org.kovproject.brevik:1"},
      {clap::kPresetDiscoveryLocationFile, "/tmp/FaderWear.preset", nullptr},
      {7, nullptr, "org.kovproject.brevik:1"},
      {clap::kPresetDiscoveryLocationPlugin, "/usr/lib/clap/Brevik.clap", "org.kovproject.brevik:1"},
      {clap::kPresetDiscoveryLocationPlugin, nullptr, nullptr},
      {clap::kPresetDiscoveryLocationPlugin, nullptr, ""},
      {clap::kPresetDiscoveryLocationPlugin, nullptr, "1"},
      {clap::kPresetDiscoveryLocationPlugin, nullptr, "org.kovproject.brevik:4"},
      {clap::kPresetDiscoveryLocationPlugin, nullptr, "org.kovproject.brevik:01"},
      {clap::kPresetDiscoveryLocationPlugin, nullptr, "org.kovproject.brevik:-1"},
      {clap::kPresetDiscoveryLocationPlugin, nullptr, "org.kovproject.brevik:+1"},
      {clap::kPresetDiscoveryLocationPlugin, nullptr, "org.kovproject.brevik:1 "},
      {clap::kPresetDiscoveryLocationPlugin, nullptr, "org.kovproject.brevik:"},
      {clap::kPresetDiscoveryLocationPlugin, nullptr, "org.kovproject.brevik:99999999999999999999"},
      {clap::kPresetDiscoveryLocationPlugin, nullptr, "org.kovproject.brevik-2009:1"},
      {clap::kPresetDiscoveryLocationPlugin, nullptr, "org.kovproject.brevikX:1"},
  };
  for (const bool whileProcessing : {false, true}) {
    Host host;
    Plugin p(host, "org.kovproject.brevik");
    std::vector<float> a(512, 0.1f), b(512, -0.1f), c(512), d(512);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {c.data(), d.data()};
    if (whileProcessing) {
      p.start(48000, 512);
      p.process(in, out, 512);
    }
    const std::vector<std::uint8_t> before = p.save();
    for (const Case& k : cases) {
      SCOPED_TRACE(std::to_string(k.kind) + " " + (k.location ? k.location : "(null)") + " " +
                   (k.key ? k.key : "(null)") + (whileProcessing ? " while processing" : ""));
      host.calls.presetErrors.clear();
      EXPECT_FALSE(Load(p, k.kind, k.location, k.key));
      ASSERT_EQ(host.calls.presetErrors.size(), 1u);
      const claphost::PresetCall& e = host.calls.presetErrors[0];
      EXPECT_EQ(e.kind, k.kind);
      EXPECT_EQ(e.location, k.location ? std::optional<std::string>(k.location) : std::nullopt);
      EXPECT_EQ(e.key, k.key ? std::optional<std::string>(k.key) : std::nullopt);
      EXPECT_EQ(e.osError, 0);
      EXPECT_FALSE(e.message.empty());
      if (whileProcessing) p.process(in, out, 512);  // nothing was left pending either
      EXPECT_EQ(p.save(), before);
    }
    EXPECT_TRUE(host.calls.presetsLoaded.empty());
    EXPECT_EQ(host.calls.rescans + host.calls.dirty + host.calls.restarts, 0);
  }
}

}  // namespace
