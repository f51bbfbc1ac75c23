// The LV2 bundle as a host finds and runs it, through lilv: every port against the parameter
// table, the pinned output hashes reproduced through the factory presets and port changes, the
// same output as the format-free instance for the same block-start changes, state saved and
// restored through lilv, damaged state refused, and the latency port against the VST3 module.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "harmonizer/hash_cases.h"
#include "harmonizer/layout.h"
#include "harmonizer/processor.h"
#include "harmonizer/rig.h"
#include "instance/rig.h"
#include "lv2/lv2host.h"

namespace {

using lv2test::Host;
using lv2test::PortChange;
using lv2test::World;

struct Class {
  const char* uri;
  const char* vst3Name;
  bool early;
};
const Class kClasses[] = {{lv2test::kCurrentURI, rig::kCurrent, false}, {lv2test::kEarlyURI, rig::kEarly, true}};

// A fresh format-free instance of the class, for its parameter table and as the reference.
std::unique_ptr<instancetest::Rig> Reference(bool early) {
  setenv("NORVEL_PITCH_LIBRARY", BREVIK_LV2_BUNDLE "/brevik/libnorvel-pitch.so", 1);
  return std::make_unique<instancetest::Rig>(std::make_unique<brevik::processor>(early));
}

// The port symbol of each parameter title of the class.
std::map<std::string, std::string> Symbols(bool early) {
  auto r = Reference(early);
  std::map<std::string, std::string> out;
  for (std::int32_t i = 0; i < r->instance.ParameterCount(); ++i) {
    const auto p = r->instance.Parameter(i);
    out[p->Title] = p->Symbol;
  }
  return out;
}

std::string UnitOf(const LilvPlugin* plugin, const LilvPort* port) {
  LilvNode* unit = World::Get().uri(LV2_UNITS__unit);
  LilvNodes* found = lilv_port_get_value(plugin, port, unit);
  std::string text = found && lilv_nodes_size(found) ? lilv_node_as_uri(lilv_nodes_get_first(found)) : "";
  lilv_nodes_free(found);
  lilv_node_free(unit);
  return text;
}

bool HasProperty(const LilvPlugin* plugin, const LilvPort* port, const char* property) {
  LilvNode* p = World::Get().uri(property);
  const bool has = lilv_port_has_property(plugin, port, p);
  lilv_node_free(p);
  return has;
}

bool Designated(const LilvPlugin* plugin, const LilvPort* port, const char* designation) {
  LilvNode* d = World::Get().uri(LV2_CORE__designation);
  LilvNodes* found = lilv_port_get_value(plugin, port, d);
  const bool is =
      found && lilv_nodes_size(found) && std::string(lilv_node_as_uri(lilv_nodes_get_first(found))) == designation;
  lilv_nodes_free(found);
  lilv_node_free(d);
  return is;
}

// What the table says each parameter's port must be.
struct Expected {
  const char* symbol;
  const char* unit;
  bool toggled, enumeration, logarithmic;
  std::vector<std::string> labels;
};
const Expected kPortTable[] = {
    {"encoding", "", false, true, false, {"L/R", "M/S"}}, {"semitones_a", LV2_UNITS__cent, false, false, false, {}},
    {"delay_a", LV2_UNITS__ms, false, false, false, {}},  {"lowpass_a", LV2_UNITS__hz, false, false, true, {}},
    {"mix_a", LV2_UNITS__pc, false, false, false, {}},    {"semitones_b", LV2_UNITS__cent, false, false, false, {}},
    {"delay_b", LV2_UNITS__ms, false, false, false, {}},  {"lowpass_b", LV2_UNITS__hz, false, false, true, {}},
    {"mix_b", LV2_UNITS__pc, false, false, false, {}},    {"use_antialias", "", true, false, false, {}},
    {"use_quick_seek", "", true, false, false, {}},       {"use_auto_settings", "", true, false, false, {}},
    {"sequence", LV2_UNITS__ms, false, false, false, {}}, {"seek_window", LV2_UNITS__ms, false, false, false, {}},
    {"overlap", LV2_UNITS__ms, false, false, false, {}},  {"zero_latency", "", true, false, false, {}},
};

// The ranges narrower than the VST3 ones: what the signal path applies.
struct AppliedRange {
  const char* symbol;
  double min, max;
};
const AppliedRange kApplied[] = {
    {"semitones_a", -1200, 1200}, {"semitones_b", -1200, 1200}, {"sequence", 8, 100}, {"overlap", 1, 32}};

TEST(LV2Ports, EveryPortIsItsParameterAsTheTableHasIt) {
  for (const Class& c : kClasses) {
    SCOPED_TRACE(c.uri);
    const LilvPlugin* plugin = World::Get().plugin(c.uri);
    ASSERT_NE(plugin, nullptr);
    auto r = Reference(c.early);
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(ports), maximum(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    std::size_t controls = 0;
    for (std::int32_t i = 0; i < r->instance.ParameterCount(); ++i) {
      const norvel::param::Parameter* p = r->instance.registry()->GetByIndex(i);
      if (p->Flags & (norvel::param::kIsProgramChange | norvel::param::kIsBypass)) continue;
      ++controls;
      SCOPED_TRACE(p->Symbol);
      LilvNode* symbol = lilv_new_string(World::Get().world(), p->Symbol.c_str());
      const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbol);
      lilv_node_free(symbol);
      ASSERT_NE(port, nullptr);
      const std::uint32_t at = lilv_port_get_index(plugin, port);
      LilvNode* name = lilv_port_get_name(plugin, port);
      EXPECT_STREQ(lilv_node_as_string(name), p->Name.c_str());
      lilv_node_free(name);
      // What the signal path applies, where the VST3 range is wider; the factory default exactly.
      double min = p->Min, max = p->Max;
      for (const AppliedRange& r : kApplied) {
        if (p->Symbol == r.symbol) min = r.min, max = r.max;
      }
      EXPECT_EQ(minimum[at], static_cast<float>(min));
      EXPECT_EQ(maximum[at], static_cast<float>(max));
      const double factory = std::round(p->Denormalize(p->DefaultValue) * 100) / 100;
      EXPECT_EQ(defaults[at], static_cast<float>(std::clamp(factory, min, max)));
      const Expected* e = nullptr;
      for (const Expected& row : kPortTable) {
        if (p->Symbol == row.symbol) e = &row;
      }
      ASSERT_NE(e, nullptr) << "a parameter the table does not know";
      EXPECT_EQ(UnitOf(plugin, port), e->unit);
      EXPECT_EQ(HasProperty(plugin, port, LV2_CORE__toggled), e->toggled);
      EXPECT_EQ(HasProperty(plugin, port, LV2_CORE__enumeration), e->enumeration);
      EXPECT_EQ(HasProperty(plugin, port, LV2_CORE__integer), e->toggled || e->enumeration);
      EXPECT_EQ(HasProperty(plugin, port, LV2_PORT_PROPS__logarithmic), e->logarithmic);
      LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
      std::vector<std::string> labels(e->labels.size());
      LILV_FOREACH(scale_points, k, points) {
        const LilvScalePoint* sp = lilv_scale_points_get(points, k);
        const auto v = static_cast<std::size_t>(lilv_node_as_float(lilv_scale_point_get_value(sp)));
        ASSERT_LT(v, labels.size());
        labels[v] = lilv_node_as_string(lilv_scale_point_get_label(sp));
        // A label is the parameter's text of its value, and reads back as it.
        const auto parsed = p->ParseValue(labels[v]);
        ASSERT_TRUE(parsed.ok()) << labels[v];
        EXPECT_EQ(p->Denormalize(*parsed), static_cast<double>(v)) << labels[v];
      }
      lilv_scale_points_free(points);
      EXPECT_EQ(labels, e->labels);
    }
    EXPECT_EQ(controls, c.early ? 10u : 16u);
    // Four audio ports, the controls, the enabled port, the latency, and "Zero Latency" after
    // them all, so that every port before it kept its index.
    EXPECT_EQ(ports, 4 + controls + 2);
    const LilvPort* enabled = lilv_plugin_get_port_by_index(plugin, ports - 3);
    EXPECT_TRUE(Designated(plugin, enabled, LV2_CORE__enabled));
    EXPECT_TRUE(HasProperty(plugin, enabled, LV2_CORE__toggled));
    EXPECT_EQ(defaults[ports - 3], 1.0f);
    const LilvPort* latency = lilv_plugin_get_port_by_index(plugin, ports - 2);
    EXPECT_TRUE(Designated(plugin, latency, LV2_CORE__latency));
    EXPECT_TRUE(HasProperty(plugin, latency, LV2_CORE__reportsLatency));
    EXPECT_TRUE(lilv_plugin_has_latency(plugin));
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), ports - 2);
    const LilvPort* zero = lilv_plugin_get_port_by_index(plugin, ports - 1);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, zero)), "zero_latency");
    EXPECT_TRUE(HasProperty(plugin, zero, LV2_PORT_PROPS__notAutomatic));
    EXPECT_EQ(defaults[ports - 1], 0.0f);
  }
}

// The table's automation for a case as port changes: the program is the preset, applied before.
std::vector<PortChange> ChangesOf(bool early, int program, double rate, const hashcases::Setting& setting) {
  const auto symbols = Symbols(early);
  std::vector<PortChange> changes;
  for (const hashcases::Point& p : hashcases::PointsOf(program, rate, setting)) {
    if (p.title == "Program") continue;
    auto it = symbols.find(p.title);
    if (it == symbols.end()) continue;  // the 2009 class keeps its program's value
    changes.push_back({p.at, it->second, static_cast<float>(p.plain)});
  }
  return changes;
}

// The adapter's own state interface, called as a host does, with what a retrieve may hand it.
struct Saved {
  std::vector<std::uint8_t> bytes;
  std::uint32_t type = 0;
};

Saved SaveThrough(const Host& h) {
  const auto* iface =
      static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(h.instance(), LV2_STATE__interface));
  Saved s;
  auto store = [](LV2_State_Handle handle, std::uint32_t, const void* value, std::size_t size, std::uint32_t type,
                  std::uint32_t) -> LV2_State_Status {
    auto* out = static_cast<Saved*>(handle);
    out->bytes.assign(static_cast<const std::uint8_t*>(value), static_cast<const std::uint8_t*>(value) + size);
    out->type = type;
    return LV2_STATE_SUCCESS;
  };
  EXPECT_EQ(iface->save(lilv_instance_get_handle(h.instance()), store, &s, 0, nullptr), LV2_STATE_SUCCESS);
  return s;
}

LV2_State_Status RestoreThrough(const Host& h, const Saved* given) {
  const auto* iface =
      static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(h.instance(), LV2_STATE__interface));
  auto retrieve = [](LV2_State_Handle handle, std::uint32_t, std::size_t* size, std::uint32_t* type,
                     std::uint32_t* flags) -> const void* {
    const auto* s = static_cast<const Saved*>(handle);
    if (s == nullptr) return nullptr;
    *size = s->bytes.size();
    *type = s->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return s->bytes.data();
  };
  return iface->restore(lilv_instance_get_handle(h.instance()), retrieve, const_cast<Saved*>(given), 0, nullptr);
}

std::uint64_t RenderLV2(const Class& c, int program, const hashcases::Setting& setting, bool throughState) {
  const double rate = 48000;
  const std::int32_t block = 512;
  Host h(c.uri, rate, block);
  if (!h) return 0;
  if (throughState) {
    // The preset in one instance, its state saved as text and restored into this one.
    Host first(c.uri, rate, block);
    first.applyPreset(brevik::programNames[program]);
    LilvState* saved = first.save();
    World& w = World::Get();
    char* text = lilv_state_to_string(w.world(), w.urids().mapFeature(), w.urids().unmapFeature(), saved,
                                      "urn:brevik:test", nullptr);
    lilv_state_free(saved);
    LilvState* loaded = lilv_state_new_from_string(w.world(), w.urids().mapFeature(), text);
    lilv_free(text);
    EXPECT_NE(loaded, nullptr);
    if (loaded == nullptr) return 0;
    h.restore(loaded);
    lilv_state_free(loaded);
  } else {
    h.applyPreset(brevik::programNames[program]);
  }
  h.activate();
  const std::size_t n = hashcases::LengthOf(rate, block);
  const hashcases::Signal in = hashcases::Music(n, rate);
  const lv2test::Stereo out = h.run({in.l, in.r}, block, ChangesOf(c.early, program, rate, setting));
  return hashcases::HashOf(out.l, out.r);
}

// Each preset sounds as its program: the table's rows at 48 kHz, blocks of 512, every setting,
// the automation at the frames the table has it (each starts a block).
TEST(LV2Output, ThePresetsReproduceTheHashTable) {
  for (const Class& c : kClasses) {
    for (int program = 0; program < 4; ++program) {
      for (const hashcases::Setting& setting : hashcases::Settings()) {
        const hashcases::Expected* e = hashcases::Find(c.vst3Name, program, 48000, 512, setting.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(RenderLV2(c, program, setting, false), e->hash)
            << c.uri << " preset " << brevik::programNames[program] << ", " << setting.name;
      }
    }
  }
}

// A preset applied over ports the host had moved: the preset's port values and its state's factory
// values (below a parameter's minimum) both hold, and it sounds as its program.
TEST(LV2Output, APresetOverMovedPortsSoundsAsItsProgram) {
  const double rate = 48000;
  for (const Class& c : kClasses) {
    for (int program = 0; program < 4; ++program) {
      const hashcases::Setting& setting = hashcases::Settings()[program % 3];
      const hashcases::Expected* e = hashcases::Find(c.vst3Name, program, rate, 512, setting.name);
      ASSERT_NE(e, nullptr);
      Host h(c.uri, rate, 512);
      h.activate();
      for (const auto& [symbol, v] : std::vector<std::pair<std::string, float>>{{"semitones_a", 900},
                                                                                {"delay_b", 70},
                                                                                {"mix_a", -80},
                                                                                {"lowpass_a", 5000},
                                                                                {"lowpass_b", 3000},
                                                                                {"seek_window", 50},
                                                                                {"overlap", 30}}) {
        if (c.early && (symbol.rfind("lowpass", 0) == 0 || symbol == "seek_window" || symbol == "overlap")) continue;
        h.value(symbol) = v;
      }
      std::vector<float> in(512), out(512);
      h.runBlock(in.data(), in.data(), out.data(), out.data(), 512);
      h.deactivate();
      h.applyPreset(brevik::programNames[program]);
      h.activate();
      const std::size_t n = hashcases::LengthOf(rate, 512);
      const hashcases::Signal x = hashcases::Music(n, rate);
      const lv2test::Stereo got = h.run({x.l, x.r}, 512, ChangesOf(c.early, program, rate, setting));
      EXPECT_EQ(hashcases::HashOf(got.l, got.r), e->hash) << c.uri << " preset " << brevik::programNames[program];
    }
  }
}

// After a restore the control ports are the host's: one it leaves where it was before wins over
// the state's value.
TEST(LV2State, TheHostsPortValuesWinAfterARestore) {
  const double rate = 48000;
  const hashcases::Signal x = hashcases::Music(24000, rate);
  for (const Class& c : kClasses) {
    SCOPED_TRACE(c.uri);
    Host a(c.uri, rate, 512);
    a.activate();
    a.value("semitones_a") = 700;
    a.value("delay_a") = 90;
    std::vector<float> in(512), out(512);
    a.runBlock(in.data(), in.data(), out.data(), out.data(), 512);
    const Saved moved = SaveThrough(a);

    Host b(c.uri, rate, 512), plain(c.uri, rate, 512);
    b.activate();
    b.runBlock(in.data(), in.data(), out.data(), out.data(), 512);
    ASSERT_EQ(RestoreThrough(b, &moved), LV2_STATE_SUCCESS);
    b.deactivate();
    b.activate();
    plain.activate();
    const lv2test::Stereo got = b.run({x.l, x.r}, 512), want = plain.run({x.l, x.r}, 512);
    EXPECT_EQ(hashcases::HashOf(got.l, got.r), hashcases::HashOf(want.l, want.r));
  }
}

// A preset's state saved through lilv as text and restored into another instance sounds the same.
TEST(LV2Output, AStateSavedAndRestoredThroughLilvSoundsTheSame) {
  for (const Class& c : kClasses) {
    for (int program = 0; program < 4; ++program) {
      const hashcases::Setting& setting = hashcases::Settings()[program % 3];
      const hashcases::Expected* e = hashcases::Find(c.vst3Name, program, 48000, 512, setting.name);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(RenderLV2(c, program, setting, true), e->hash)
          << c.uri << " program " << program << ", " << setting.name;
    }
  }
}

// The same input, block-start changes and rate through LV2 and through the format-free instance,
// with blocks longer than the promised maximum (cut by the adapter), without any options, and in
// place: the same samples.
TEST(LV2Output, SoundsAsTheInstanceWithTheSameBlockStartChanges) {
  struct Case {
    double rate;
    std::uint32_t maxBlock;  // the option; 0: none
    std::size_t hostBlock;
    bool inPlace;
  };
  const Case cases[] = {{44100, 256, 700, false}, {96000, 0, 5000, true}, {48000, 512, 512, true}};
  for (const Class& c : kClasses) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(c.uri) + " at " + std::to_string(k.rate));
      const std::size_t n = static_cast<std::size_t>(0.5 * k.rate);
      const hashcases::Signal in = hashcases::Music(n, k.rate);
      // Values at block starts of the host's blocks; an owner moved off a factory value too.
      const std::size_t b = k.hostBlock;
      std::vector<PortChange> changes = {
          {0, "semitones_a", 350},       {0, "mix_b", 60},
          {b, "delay_a", 33.3f},         {b, "encoding", 1},
          {3 * b, "semitones_b", -1200}, {3 * b, "use_quick_seek", 0},
          {5 * b, "enabled", 0},         {7 * b, "enabled", 1},
      };
      if (!c.early) {
        changes.push_back({2 * b, "lowpass_a", 5000});
        changes.push_back({4 * b, "use_auto_settings", 0});
        changes.push_back({4 * b, "sequence", 20});
        changes.push_back({6 * b, "overlap", 9});
      }
      std::sort(changes.begin(), changes.end(), [](const PortChange& x, const PortChange& y) { return x.at < y.at; });
      Host h(c.uri, k.rate, k.maxBlock);
      ASSERT_TRUE(h);
      h.activate();
      const lv2test::Stereo lv2 = h.run({in.l, in.r}, b, changes, k.inPlace);

      auto r = Reference(c.early);
      r->start(k.rate, static_cast<std::int32_t>(b));
      std::map<std::string, std::uint32_t> ids;
      for (std::int32_t i = 0; i < r->instance.ParameterCount(); ++i)
        ids[r->instance.Parameter(i)->Symbol] = r->instance.Parameter(i)->ID;
      std::vector<instancetest::Change> points;
      for (const PortChange& p : changes) {
        const bool enabled = p.symbol == "enabled";
        const std::uint32_t id = ids.at(enabled ? "bypass" : p.symbol);
        const double plain = enabled ? 1.0 - p.value : p.value;
        points.push_back({id, static_cast<std::int32_t>(p.at), r->instance.ToNormalized(id, plain)});
      }
      const instancetest::Stereo ref = r->run({in.l, in.r}, b, points);
      EXPECT_EQ(hashcases::HashOf(lv2.l, lv2.r), hashcases::HashOf(ref.l, ref.r));
      EXPECT_NE(hashcases::HashOf(lv2.l, lv2.r), hashcases::HashOf(in.l, in.r));
    }
  }
}

// A VST3 project with values beyond the port ranges, restored with the ports as a host sets
// them (the values the project's session saved, or those held to the new ranges): it renders
// what the VST3 build renders and what ports set to the ends render without it, and saves the
// same state back.
TEST(LV2State, ValuesBeyondThePortRangesLoadAsTheEndsTheyActAs) {
  const double rate = 48000;
  const hashcases::Signal x = hashcases::Music(19200, rate);
  for (const Class& c : kClasses) {
    SCOPED_TRACE(c.uri);
    rig::Plugin vst3(c.vst3Name);
    const std::vector<hashcases::Beyond> beyond = hashcases::BeyondTheRanges(c.early);
    for (const hashcases::Beyond& b : beyond) vst3.edit(b.title, b.plain);
    testhost::MemoryStream stream;
    ASSERT_EQ(vst3.instance->component->lpVtbl->getState(vst3.instance->component, stream.get()), vst3::kResultOk);
    // Every port as the project holds it, and held to the ends.
    std::map<std::string, float> held, ends;
    for (const auto& [title, symbol] : Symbols(c.early)) {
      if (symbol == "bypass" || symbol == "program" || symbol.empty()) continue;  // no ports
      held[symbol] = ends[symbol] = static_cast<float>(vst3.plain(title));
      for (const hashcases::Beyond& b : beyond) {
        if (title == b.title) ends[symbol] = static_cast<float>(b.end);
      }
    }
    vst3.start(rate, 512);
    const rig::Stereo want = vst3.run({x.l, x.r});

    for (const auto* ports : {&held, &ends}) {
      Host h(c.uri, rate, 512);
      Saved project = SaveThrough(h);
      project.bytes = stream.bytes;
      ASSERT_EQ(RestoreThrough(h, &project), LV2_STATE_SUCCESS);
      for (const auto& [symbol, v] : *ports) h.value(symbol) = v;
      h.activate();
      const lv2test::Stereo got = h.run({x.l, x.r}, 512);
      EXPECT_EQ(got.l, want.l);
      EXPECT_EQ(got.r, want.r);
      EXPECT_EQ(SaveThrough(h).bytes, stream.bytes);
    }
    Host fresh(c.uri, rate, 512);
    for (const auto& [symbol, v] : ends) fresh.value(symbol) = v;
    fresh.activate();
    const lv2test::Stereo got = fresh.run({x.l, x.r}, 512);
    EXPECT_EQ(got.l, want.l);
    EXPECT_EQ(got.r, want.r);
  }
}

// An instance's state with its own port values, saved through lilv and restored into a new
// instance before it starts, sounds as the first one does after the same restart.
TEST(LV2State, RestoredIntoANewInstanceItSoundsTheSame) {
  for (const Class& c : kClasses) {
    SCOPED_TRACE(c.uri);
    const double rate = 48000;
    const hashcases::Signal x = hashcases::Music(24000, rate);
    Host a(c.uri, rate, 512);
    a.applyPreset(brevik::programNames[3]);
    a.activate();
    a.value("semitones_a") = 250;
    a.value("mix_a") = -40;
    a.value("encoding") = 1;
    a.run({x.l, x.r}, 512);
    LilvState* saved = a.save();
    a.deactivate();
    a.activate();
    const lv2test::Stereo want = a.run({x.l, x.r}, 512);

    Host b(c.uri, rate, 512);
    b.restore(saved);
    lilv_state_free(saved);
    EXPECT_EQ(b.value("semitones_a"), 250.0f);
    b.activate();
    const lv2test::Stereo got = b.run({x.l, x.r}, 512);
    EXPECT_EQ(hashcases::HashOf(got.l, got.r), hashcases::HashOf(want.l, want.r));

    Host fresh(c.uri, rate, 512);
    fresh.activate();
    const lv2test::Stereo plain = fresh.run({x.l, x.r}, 512);
    EXPECT_NE(hashcases::HashOf(got.l, got.r), hashcases::HashOf(plain.l, plain.r));
  }
}

TEST(LV2State, ADamagedStateIsRefusedAndChangesNothing) {
  const std::uint32_t chunk = World::Get().urids().map(LV2_ATOM__Chunk);
  for (const Class& c : kClasses) {
    SCOPED_TRACE(c.uri);
    Host h(c.uri, 48000, 512);
    h.applyPreset(brevik::programNames[2]);
    const Saved before = SaveThrough(h);
    EXPECT_EQ(before.type, chunk);
    Saved cut = before;
    cut.bytes.resize(cut.bytes.size() / 2);
    Saved flipped = before;
    flipped.bytes[0] ^= 0x55;
    Saved other = before;
    other.type = World::Get().urids().map(LV2_ATOM__String);
    const struct {
      const char* what;
      const Saved* state;
      LV2_State_Status want;
    } cases[] = {
        {"cut short", &cut, LV2_STATE_ERR_UNKNOWN},
        {"a damaged header", &flipped, LV2_STATE_ERR_UNKNOWN},
        {"of another type", &other, LV2_STATE_ERR_BAD_TYPE},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(k.what);
      EXPECT_EQ(RestoreThrough(h, k.state), k.want);
      EXPECT_EQ(SaveThrough(h).bytes, before.bytes);
    }
    // Without a value the host resets the plug-in: a new instance's state.
    Host fresh(c.uri, 48000, 512);
    EXPECT_EQ(RestoreThrough(h, nullptr), LV2_STATE_SUCCESS);
    EXPECT_EQ(SaveThrough(h).bytes, SaveThrough(fresh).bytes);
    EXPECT_NE(SaveThrough(h).bytes, before.bytes);
    EXPECT_EQ(RestoreThrough(h, &before), LV2_STATE_SUCCESS);
    EXPECT_EQ(SaveThrough(h).bytes, before.bytes);
  }
}

// The latency port holds what the VST3 module reports at the same rate and settings.
TEST(LV2Latency, ThePortHoldsTheVST3Figure) {
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, float>>>> settings = {
      {"automatic", {}},
      {"live", {{"Use Auto Settings", 0}, {"Sequence", 20}, {"Seek Window", 11}, {"Overlap", 9}}},
      {"manual", {{"Use Auto Settings", 0}, {"Sequence", 61}, {"Seek Window", 15}, {"Overlap", 20}}},
  };
  // Known figures, as the README has them.
  const std::map<std::tuple<std::string, std::string, double>, float> known = {
      {{rig::kCurrent, "automatic", 44100}, 5384}, {{rig::kEarly, "automatic", 44100}, 5248},
      {{rig::kCurrent, "automatic", 48000}, 5675}, {{rig::kCurrent, "live", 44100}, 1466},
      {{rig::kCurrent, "live", 48000}, 1595},
  };
  for (const Class& c : kClasses) {
    const auto symbols = Symbols(c.early);
    for (double rate : {44100.0, 48000.0, 96000.0}) {
      for (const auto& [name, values] : settings) {
        if (c.early && !values.empty()) continue;  // the 2009 class has no window settings
        SCOPED_TRACE(std::string(c.uri) + " " + name + " at " + std::to_string(rate));
        Host h(c.uri, rate, 512);
        ASSERT_TRUE(h);
        h.activate();
        // A block with the class's own values first: the settings then arrive as port changes.
        std::vector<float> in(512), out(512);
        h.runBlock(in.data(), in.data(), out.data(), out.data(), 512);
        for (const auto& [title, v] : values) h.value(symbols.at(title)) = v;
        h.runBlock(in.data(), in.data(), out.data(), out.data(), 512);

        rig::Plugin vst3(c.vst3Name);
        ASSERT_TRUE(vst3.instance && *vst3.instance);
        vst3.start(rate, 512);
        for (const auto& [title, v] : values) vst3.automate(title, v);
        vst3.run({std::vector<float>(512), std::vector<float>(512)});
        EXPECT_EQ(h.latency(), static_cast<float>(vst3.latency()));
        auto it = known.find({c.vst3Name, name, rate});
        if (it != known.end()) {
          EXPECT_EQ(h.latency(), it->second);
        }

        // The same settings restored into an instance that has run with its own: the figure
        // follows the state, though no port then moves.
        if (!values.empty()) {
          Host r(c.uri, rate, 512);
          r.activate();
          r.runBlock(in.data(), in.data(), out.data(), out.data(), 512);
          LilvState* saved = h.save();
          r.restore(saved);
          lilv_state_free(saved);
          r.runBlock(in.data(), in.data(), out.data(), out.data(), 512);
          EXPECT_EQ(r.latency(), h.latency());
        }
      }
    }
  }
}

}  // namespace
