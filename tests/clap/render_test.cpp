// Brevik.clap sounds and answers as the other ways in: the pinned output hashes rendered through
// it, automation at its frames included; in place as out of place; a saved and loaded state
// rendering the same; every parameter's range, group, default, texts and parses against the VST3
// module's; values beyond the ranges loading as the ends they act as; the same
// latency, told to the host only inside activate; and the status that lets a host sleep it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <random>
#include <thread>
#include <vector>

#include "claphost/host.h"
#include "harmonizer/hash_cases.h"
#include "harmonizer/rig.h"

namespace {

using claphost::Event;
using claphost::Host;
using claphost::Plugin;
using claphost::Stereo;

std::string ClassID(const char* cls) {
  return std::string(cls) == rig::kEarly ? "org.kovproject.brevik-2009" : "org.kovproject.brevik";
}

// A case of the hash table through the CLAP module: the points as plain value events.
std::uint64_t RenderClap(const char* cls, int program, double rate, std::uint32_t block,
                         const hashcases::Setting& setting) {
  Host host;
  Plugin p(host, ClassID(cls));
  p.start(rate, block);
  const std::size_t n = hashcases::LengthOf(rate, static_cast<std::int32_t>(block));
  const hashcases::Signal in = hashcases::Music(n, rate);
  std::vector<Event> events;
  const std::vector<clap::param_info_t> infos = p.params();
  for (const hashcases::Point& q : hashcases::PointsOf(program, rate, setting)) {
    for (const clap::param_info_t& info : infos) {
      if (q.title == info.name) events.push_back({static_cast<std::uint32_t>(q.at), info.id, q.plain});
    }
  }
  const Stereo out = p.run({in.l, in.r}, block, events);
  return hashcases::HashOf(out.l, out.r);
}

TEST(ClapRender, ThePinnedHashesComeOutOfTheModule) {
  struct Row {
    double rate;
    std::uint32_t block;
  };
  for (const Row row : {Row{48000, 64}, Row{48000, 512}, Row{44100, 4096}, Row{96000, 64}}) {
    for (const char* cls : {rig::kCurrent, rig::kEarly}) {
      for (int program = 0; program < 4; ++program) {
        for (const hashcases::Setting& setting : hashcases::Settings()) {
          const hashcases::Expected* e =
              hashcases::Find(cls, program, row.rate, static_cast<std::int32_t>(row.block), setting.name);
          ASSERT_NE(e, nullptr);
          EXPECT_EQ(RenderClap(cls, program, row.rate, row.block, setting), e->hash)
              << cls << " program " << program << " at " << row.rate << " Hz, blocks of " << row.block << ", "
              << setting.name;
        }
      }
    }
  }
}

Stereo Chord(double rate, double seconds) {
  const hashcases::Signal s = hashcases::Music(static_cast<std::size_t>(rate * seconds), rate);
  return {s.l, s.r};
}

TEST(ClapRender, InPlaceSoundsAsOutOfPlace) {
  const Stereo in = Chord(48000, 0.3);
  Host host;
  Plugin a(host, ClassID(rig::kCurrent)), b(host, ClassID(rig::kCurrent));
  a.start(48000, 256);
  b.start(48000, 256);
  const Stereo separate = a.run(in, 256);
  Stereo shared = in;
  for (std::size_t at = 0; at < in.l.size(); at += 256) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(256, in.l.size() - at));
    float* ch[2] = {shared.l.data() + at, shared.r.data() + at};
    EXPECT_NE(b.process(ch, ch, n), clap::kProcessError);
  }
  EXPECT_EQ(shared.l, separate.l);
  EXPECT_EQ(shared.r, separate.r);
}

TEST(ClapRender, AStateSavedAndLoadedRendersTheSame) {
  const Stereo in = Chord(48000, 0.3);
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    Host host;
    Plugin source(host, ClassID(cls));
    // Values of its own, set through a flush before activation.
    const std::vector<Event> edits = {
        {0, source.id("Semi Tones A"), 350}, {0, source.id("Delay B"), 17.5}, {0, source.id("Mix A"), -40}};
    claphost::InputEvents events(edits);
    source.paramsExt->flush(source.plugin, events.get(), nullptr);
    EXPECT_NEAR(source.value(source.id("Semi Tones A")), 350, 1e-3);
    // Streams that move a few bytes at a time.
    const std::vector<std::uint8_t> saved = source.save(7);
    EXPECT_EQ(source.save(), saved);

    Plugin restored(host, ClassID(cls));
    ASSERT_TRUE(restored.load(saved, 5));
    EXPECT_EQ(restored.save(), saved);
    source.start(48000, 512);
    restored.start(48000, 512);
    const Stereo a = source.run(in, 512), b = restored.run(in, 512);
    EXPECT_EQ(a.l, b.l) << cls;
    EXPECT_EQ(a.r, b.r) << cls;

    // A damaged state is refused and changes nothing.
    std::vector<std::uint8_t> damaged(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(saved.size() / 2));
    Plugin fresh(host, ClassID(cls));
    const std::vector<std::uint8_t> before = fresh.save();
    EXPECT_FALSE(fresh.load(damaged, 3));
    EXPECT_FALSE(fresh.load(std::vector<std::uint8_t>(64, 0xee)));
    EXPECT_EQ(fresh.save(), before);
  }
}

TEST(ClapRender, TheStateIsTheVst3ComponentState) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    rig::Plugin vst3(cls);
    Host host;
    Plugin p(host, ClassID(cls));
    testhost::MemoryStream stream;
    ASSERT_EQ(vst3.instance->component->lpVtbl->getState(vst3.instance->component, stream.get()), vst3::kResultOk);
    EXPECT_EQ(p.save(), stream.bytes) << cls;
  }
}

// Normalized points of each parameter: its ends, the middle, a few in between (beyond what is
// applied, for the ranges wider than it), and each step of a stepped one.
std::vector<double> PointsOf(const vst3::ParameterInfo& info) {
  std::vector<double> points = {0, 0.02, 0.1, 0.25, 1.0 / 3, 0.5, 0.77, 0.999, 1};
  for (std::int32_t s = 0; s <= info.stepCount && info.stepCount > 0; ++s) points.push_back(double(s) / info.stepCount);
  return points;
}

// What a CLAP host offers of each parameter where it differs from the whole VST3 range: what
// the signal path applies.
struct ClapRange {
  const char* name;
  double min, max;
};
const ClapRange kApplied[] = {
    {"Semi Tones A", -1200, 1200}, {"Semi Tones B", -1200, 1200}, {"Sequence", 8, 100}, {"Overlap", 1, 32}};

// Where a host files each parameter.
std::string ModuleOf(const std::string& name) {
  if (name.size() > 2 && name.compare(name.size() - 2, 2, " A") == 0) return "Voice A";
  if (name.size() > 2 && name.compare(name.size() - 2, 2, " B") == 0) return "Voice B";
  if (name == "Use AntiAlias Filter" || name == "Use Quick Seek") return "Engine";
  if (name == "Use Auto Settings" || name == "Sequence" || name == "Seek Window" || name == "Overlap") return "Windows";
  return "";
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A text as people type it back: as shown, in other cases, with blanks around, and for a number
// with its unit taken off or put on (never "kHz", which would change the number).
std::vector<std::string> TypedForms(const std::string& text, const std::string& unit) {
  std::vector<std::string> forms = {text, Upper(text), " \t" + text + "  "};
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  forms.push_back(lower);
  const std::string suffix = " " + unit;
  if (!unit.empty() && unit != "kHz" && text.size() > suffix.size() &&
      text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
    forms.push_back(text.substr(0, text.size() - suffix.size()));
  }
  return forms;
}

// The unit a CLAP text of a number carries, from its text at the maximum; "" for names.
std::string UnitOfText(const std::string& text) {
  const std::size_t space = text.find(' ');
  if (space == std::string::npos || text.find_first_of("-0123456789") != 0) return "";
  const std::string rest = text.substr(space + 1);
  return rest.substr(0, rest.find(' '));
}

// Every parameter of both classes, at its ends, between them, beyond what is applied and at
// every step: CLAP offers the applied range, its group and an exact default; its text and the
// VST3 display each parse back, as typed in every form, to a value that shows the same text, in
// both formats; a value beyond the range shows itself after the end in force.
TEST(ClapRender, EveryParameterParsesItsOwnTextsInBothFormats) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    rig::Plugin vst3(cls);
    vst3::IEditController* c = vst3.controller();
    Host host;
    Plugin p(host, ClassID(cls));
    const std::vector<clap::param_info_t> infos = p.params();
    ASSERT_EQ(infos.size(), vst3.infos.size());
    auto vst3Text = [&](vst3::ParamID id, double n) {
      vst3::String128 shown{};
      EXPECT_EQ(c->lpVtbl->getParamStringByValue(c, id, n, shown), vst3::kResultOk);
      return testhost::FromU16(shown);
    };
    auto vst3Parse = [&](vst3::ParamID id, const std::string& text, double* n) {
      std::u16string s = testhost::ToU16(text);
      return c->lpVtbl->getParamValueByString(c, id, s.data(), n) == vst3::kResultOk;
    };
    for (std::size_t k = 0; k < infos.size(); ++k) {
      const vst3::ParameterInfo& v = vst3.infos[k];
      const clap::param_info_t& info = infos[k];
      const std::string name = info.name;
      SCOPED_TRACE(std::string(cls) + " " + name);
      EXPECT_EQ(info.id, v.id);
      EXPECT_EQ(name, testhost::FromU16(v.title));
      EXPECT_EQ(std::string(info.module), ModuleOf(name));
      double min = c->lpVtbl->normalizedParamToPlain(c, v.id, 0), max = c->lpVtbl->normalizedParamToPlain(c, v.id, 1);
      for (const ClapRange& r : kApplied) {
        if (name == r.name) min = r.min, max = r.max;
      }
      EXPECT_EQ(info.min_value, min);
      EXPECT_EQ(info.max_value, max);
      // Exactly the factory value (every one of them has at most two decimals), within the range.
      const double plainDefault = c->lpVtbl->normalizedParamToPlain(c, v.id, v.defaultNormalizedValue);
      EXPECT_EQ(info.default_value, std::clamp(std::round(plainDefault * 100) / 100, min, max));
      EXPECT_EQ(p.value(info.id), info.default_value);
      EXPECT_EQ((info.flags & clap::kParamIsStepped) != 0, v.stepCount > 0);
      EXPECT_EQ((info.flags & clap::kParamIsAutomatable) != 0, (v.flags & vst3::kCanAutomate) != 0);
      EXPECT_EQ((info.flags & clap::kParamIsBypass) != 0, (v.flags & vst3::kIsBypass) != 0);
      EXPECT_EQ((info.flags & clap::kParamIsEnum) != 0, (v.flags & vst3::kIsList) != 0);
      const std::string unit = UnitOfText(p.text(info.id, max));
      for (double n : PointsOf(v)) {
        SCOPED_TRACE(n);
        // The value stored through CLAP as the VST3 build would store it, beyond the range too.
        const double stored = c->lpVtbl->normalizedParamToPlain(c, v.id, n);
        const std::vector<Event> set = {{0, info.id, stored}};
        claphost::InputEvents events(set);
        p.paramsExt->flush(p.plugin, events.get(), nullptr);
        // The VST3 build in the same state: what is in force may follow other values.
        ASSERT_EQ(c->lpVtbl->setParamNormalized(c, v.id, n), vst3::kResultOk);
        const double value = p.value(info.id);
        EXPECT_FLOAT_EQ(value, std::clamp(stored, min, max));  // the processor keeps single precision
        const std::string clapText = p.text(info.id, value);
        const std::string vst3Shown = vst3Text(v.id, n);
        EXPECT_EQ(clapText.find("e+"), std::string::npos) << clapText;  // never an exponent
        EXPECT_EQ(clapText.find("e-"), std::string::npos) << clapText;
        // Beyond what is applied: the end in force, then the stored value.
        const bool beyond = stored < min || stored > max;
        EXPECT_EQ(clapText.find(" (") != std::string::npos, beyond || vst3Shown.find(" (") != std::string::npos)
            << clapText;
        EXPECT_EQ(vst3Shown.find(" (") != std::string::npos, clapText.find(" (") != std::string::npos) << vst3Shown;
        for (const std::string& typed : TypedForms(clapText, unit)) {
          double clapValue = 0, vst3Value = 0;
          ASSERT_TRUE(p.parse(info.id, typed, &clapValue)) << "\"" << typed << "\"";
          EXPECT_EQ(p.text(info.id, clapValue), clapText) << "\"" << typed << "\"";
          ASSERT_TRUE(vst3Parse(v.id, typed, &vst3Value)) << "\"" << typed << "\"";
          EXPECT_EQ(vst3Text(v.id, vst3Value), vst3Shown) << "\"" << typed << "\"";
        }
        for (const std::string& typed : TypedForms(vst3Shown, "")) {
          double clapValue = 0, vst3Value = 0;
          ASSERT_TRUE(vst3Parse(v.id, typed, &vst3Value)) << "\"" << typed << "\"";
          EXPECT_EQ(vst3Text(v.id, vst3Value), vst3Shown) << "\"" << typed << "\"";
          ASSERT_TRUE(p.parse(info.id, typed, &clapValue)) << "\"" << typed << "\"";
          EXPECT_EQ(p.text(info.id, clapValue), clapText) << "\"" << typed << "\"";
        }
      }
    }
    double ignored = 0;
    EXPECT_FALSE(p.parse(9999, "1", &ignored));
    EXPECT_FALSE(p.parse(infos[1].id, "loud", &ignored));
    char small[4];
    EXPECT_FALSE(p.paramsExt->value_to_text(p.plugin, 9999, 0, small, sizeof small));
  }
}

// A VST3 project with values beyond the CLAP ranges: CLAP reads the ends they act as, shows the
// stored values beside them, renders what the VST3 build renders, and what a new instance set to
// those ends renders; a host that writes back every value it read saves the same state.
TEST(ClapRender, ValuesBeyondTheRangesLoadAsTheEndsTheyActAs) {
  const Stereo in = Chord(48000, 0.4);
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    SCOPED_TRACE(cls);
    const bool early = std::string(cls) == rig::kEarly;
    rig::Plugin vst3(cls);
    for (const hashcases::Beyond& b : hashcases::BeyondTheRanges(early)) vst3.edit(b.title, b.plain);
    testhost::MemoryStream stream;
    ASSERT_EQ(vst3.instance->component->lpVtbl->getState(vst3.instance->component, stream.get()), vst3::kResultOk);
    const std::vector<std::uint8_t> project = stream.bytes;

    Host host;
    Plugin loaded(host, ClassID(cls)), fresh(host, ClassID(cls));
    ASSERT_TRUE(loaded.load(project));
    for (const hashcases::Beyond& b : hashcases::BeyondTheRanges(early)) {
      const clap::clap_id id = loaded.id(b.title);
      EXPECT_FLOAT_EQ(loaded.value(id), b.end) << b.title;
      // The stored value after the end in force, as the VST3 display has it.
      const std::string text = loaded.text(id, loaded.value(id)), shown = vst3.display(b.title);
      const std::size_t open = shown.find(" (");
      EXPECT_EQ(open != std::string::npos, b.end != b.plain) << shown;
      if (open != std::string::npos) {
        EXPECT_EQ(text.substr(text.find(" (")), shown.substr(open)) << text;
      }
    }
    // Every value written back as read, and into the new instance.
    std::vector<Event> echo;
    for (const clap::param_info_t& info : loaded.params()) echo.push_back({0, info.id, loaded.value(info.id)});
    claphost::InputEvents events(echo);
    loaded.paramsExt->flush(loaded.plugin, events.get(), nullptr);
    fresh.paramsExt->flush(fresh.plugin, events.get(), nullptr);
    EXPECT_EQ(loaded.save(), project);
    for (const hashcases::Beyond& b : hashcases::BeyondTheRanges(early)) {
      EXPECT_FLOAT_EQ(fresh.value(fresh.id(b.title)), b.end) << b.title;
    }

    vst3.start(48000, 512);
    loaded.start(48000, 512);
    fresh.start(48000, 512);
    const rig::Stereo want = vst3.run({in.l, in.r});
    const Stereo a = loaded.run(in, 512), b = fresh.run(in, 512);
    EXPECT_EQ(a.l, want.l);
    EXPECT_EQ(a.r, want.r);
    EXPECT_EQ(b.l, want.l);
    EXPECT_EQ(b.r, want.r);
  }
}

struct Windows {
  const char* name;
  double sequence, seek, overlap;  // 0: automatic
};
const Windows kWindows[] = {{"automatic", 0, 0, 0}, {"live", 20, 11, 9}, {"long", 61, 15, 20}};

TEST(ClapRender, TheLatencyIsTheVst3Figure) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
      for (const Windows& w : kWindows) {
        if (w.sequence > 0 && std::string(cls) == rig::kEarly) continue;
        SCOPED_TRACE(std::string(cls) + " " + std::to_string(rate) + " " + w.name);
        rig::Plugin vst3(cls);
        Host host;
        Plugin p(host, ClassID(cls));
        if (w.sequence > 0) {
          vst3.edit("Use Auto Settings", 0);
          vst3.edit("Sequence", w.sequence);
          vst3.edit("Seek Window", w.seek);
          vst3.edit("Overlap", w.overlap);
          const std::vector<Event> events = {{0, p.id("Use Auto Settings"), 0},
                                             {0, p.id("Sequence"), w.sequence},
                                             {0, p.id("Seek Window"), w.seek},
                                             {0, p.id("Overlap"), w.overlap}};
          claphost::InputEvents in(events);
          p.paramsExt->flush(p.plugin, in.get(), nullptr);
        }
        vst3.start(rate, 512);
        p.start(rate, 512);
        EXPECT_EQ(p.latency(), vst3.latency());
      }
    }
  }
}

TEST(ClapRender, ANewLatencyIsToldOnlyInsideActivate) {
  Host host;
  Plugin p(host, ClassID(rig::kCurrent));
  // Read before activation at another rate: told from inside activate.
  const std::uint32_t before = p.latency();
  ASSERT_TRUE(p.activate(44100, 1, 512));
  EXPECT_EQ(host.calls.latencyChanged, 1);
  EXPECT_NE(p.latency(), before);
  ASSERT_TRUE(p.startProcessing());

  // Automation moves it while processing: the plug-in asks for the main thread, which asks for a
  // restart; the host hears of the figure in the next activate.
  std::vector<float> a(512), b(512), c(512), d(512);
  float* in[2] = {a.data(), b.data()};
  float* out[2] = {c.data(), d.data()};
  const std::vector<Event> live = {{0, p.id("Use Auto Settings"), 0}, {10, p.id("Sequence"), 20}};
  p.process(in, out, 512, live);
  EXPECT_EQ(host.calls.callbacks, 1);
  p.process(in, out, 512, live);
  EXPECT_EQ(host.calls.callbacks, 1);  // once until answered
  EXPECT_EQ(host.calls.restarts, 0);
  p.plugin->on_main_thread(p.plugin);
  EXPECT_EQ(host.calls.restarts, 1);
  EXPECT_EQ(host.calls.latencyChanged, 1);
  p.stopProcessing();
  p.deactivate();
  ASSERT_TRUE(p.activate(44100, 1, 512));
  EXPECT_EQ(host.calls.latencyChanged, 2);
  EXPECT_NE(p.latency(), 5384u);  // no longer the automatic figure at 44.1 kHz
  // Activated again with nothing changed: nothing to tell.
  p.deactivate();
  ASSERT_TRUE(p.activate(44100, 1, 512));
  EXPECT_EQ(host.calls.latencyChanged, 2);
  EXPECT_EQ(host.calls.latencyChangedOutside, 0);
  EXPECT_EQ(host.calls.restarts, 1);
}

// "Zero Latency" moves the latency as the windows do, and the host hears of it the same way.
TEST(ClapRender, ZeroLatencyIsToldAsAnyNewLatency) {
  Host host;
  Plugin p(host, ClassID(rig::kCurrent));
  ASSERT_TRUE(p.activate(48000, 1, 512));
  EXPECT_EQ(p.latency(), 5675u);
  ASSERT_TRUE(p.startProcessing());
  std::vector<float> a(512), b(512), c(512), d(512);
  float* in[2] = {a.data(), b.data()};
  float* out[2] = {c.data(), d.data()};
  const std::vector<Event> zero = {{100, p.id("Zero Latency"), 1}};
  p.process(in, out, 512, zero);
  p.plugin->on_main_thread(p.plugin);
  EXPECT_EQ(host.calls.restarts, 1);
  p.stopProcessing();
  p.deactivate();
  ASSERT_TRUE(p.activate(48000, 1, 512));
  EXPECT_EQ(host.calls.latencyChanged, 1);
  EXPECT_EQ(p.latency(), 0u);
  EXPECT_EQ(host.calls.latencyChangedOutside, 0);
}

// The tail follows the settings, and the host hears of a new one from the audio thread, once per
// change, as CLAP has it.
TEST(ClapRender, ANewTailIsToldFromTheAudioThread) {
  Host host;
  Plugin p(host, ClassID(rig::kCurrent));
  ASSERT_TRUE(p.activate(48000, 1, 512));
  ASSERT_TRUE(p.startProcessing());
  const std::uint32_t before = p.tailExt->get(p.plugin);
  std::vector<float> a(512), b(512), c(512), d(512);
  float* in[2] = {a.data(), b.data()};
  float* out[2] = {c.data(), d.data()};
  auto audio = [&](const std::vector<Event>& events) { std::thread([&] { p.process(in, out, 512, events); }).join(); };
  const std::vector<Event> longer = {{3, p.id("Delay B"), 200}};
  audio(longer);
  EXPECT_EQ(host.calls.tailChanged, 1);
  const std::uint32_t after = p.tailExt->get(p.plugin);
  EXPECT_EQ(after, before + 190 * 48);  // 10 ms to 200 ms
  audio(longer);                        // the same again
  audio({});
  EXPECT_EQ(host.calls.tailChanged, 1);
  // With the latency gone, what the voices hold comes after the input alone.
  audio({{0, p.id("Zero Latency"), 1}});
  EXPECT_EQ(host.calls.tailChanged, 2);
  EXPECT_EQ(p.tailExt->get(p.plugin), after + 5675);
  EXPECT_EQ(host.calls.tailChangedOnMain, 0);
}

// After a state load every parameter, the program included, reads back what the state holds,
// whatever was written before saving or before loading, and the host rescans the values once.
TEST(ClapRender, ALoadReadsBackEveryValueAndTheHostRescans) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    SCOPED_TRACE(cls);
    std::mt19937 gen(13);
    std::uniform_real_distribution<double> share(0, 1);
    auto scramble = [&](Plugin& p) {
      std::vector<Event> events;
      for (int pass = 0; pass < 2; ++pass) {
        for (const clap::param_info_t& info : p.params()) {
          events.push_back({0, info.id, info.min_value + share(gen) * (info.max_value - info.min_value)});
        }
      }
      claphost::InputEvents in(events);
      p.paramsExt->flush(p.plugin, in.get(), nullptr);
    };
    Host host;
    Plugin a(host, ClassID(cls));
    scramble(a);
    const std::vector<std::uint8_t> saved = a.save();
    Host other;
    Plugin b(other, ClassID(cls));
    scramble(b);
    other.calls.rescans = 0;
    ASSERT_TRUE(b.load(saved));
    for (const clap::param_info_t& info : b.params()) EXPECT_EQ(b.value(info.id), a.value(info.id)) << info.name;
    EXPECT_EQ(b.save(), saved);
    EXPECT_EQ(other.calls.rescans, 1);
    EXPECT_EQ(other.calls.rescanFlags & clap::kParamRescanValues, clap::kParamRescanValues);
    EXPECT_EQ(other.calls.offThreadCalls, 0);
  }
}

TEST(ClapRender, SleepOnlyOnceSilenceHasDrained) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    Host host;
    Plugin p(host, ClassID(cls));
    const double rate = 48000;
    const std::uint32_t block = 512;
    p.start(rate, block);
    const std::uint32_t latency = p.latency();
    // Plain tones: the hash cases' extreme samples would leave the filters ringing far longer.
    const Stereo loud{rig::Sine(24000, 440, rate), rig::Sine(24000, 660, rate)};
    std::vector<float> l(block), r(block), ol(block), orr(block);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    for (std::size_t at = 0; at + block <= loud.l.size(); at += block) {
      std::copy_n(loud.l.begin() + static_cast<std::ptrdiff_t>(at), block, l.begin());
      std::copy_n(loud.r.begin() + static_cast<std::ptrdiff_t>(at), block, r.begin());
      EXPECT_EQ(p.process(in, out, block), clap::kProcessContinue);
    }
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    std::size_t silentFrames = 0;
    bool slept = false;
    bool heardAfterSilence = false;
    for (int i = 0; i < 400 && !slept; ++i) {
      const clap::process_status s = p.process(in, out, block);
      silentFrames += block;
      for (std::uint32_t j = 0; j < block; ++j) heardAfterSilence = heardAfterSilence || ol[j] != 0 || orr[j] != 0;
      if (s == clap::kProcessSleep) {
        slept = true;
        // Never before the latency's worth of output has come out.
        EXPECT_GT(silentFrames, latency) << cls;
      } else {
        EXPECT_EQ(s, clap::kProcessContinue);
      }
    }
    EXPECT_TRUE(slept) << cls;
    EXPECT_TRUE(heardAfterSilence) << cls << ": the held sound came out after the input went silent";
    // A parameter event wakes it.
    const std::vector<Event> change = {{0, p.id("Mix A"), 10}};
    EXPECT_EQ(p.process(in, out, block, change), clap::kProcessContinue);
    // So does sound.
    l[100] = 0.5f;
    EXPECT_EQ(p.process(in, out, block), clap::kProcessContinue);
  }
}

}  // namespace
