// Projects through the built module: a damaged state that is refused leaves no trace, and the
// values a host sends again after restoring a project change nothing.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <thread>

#include "harmonizer/released_filter.h"
#include "harmonizer/rig.h"

namespace {

using rig::Plugin;
using rig::Stereo;
using Bytes = std::vector<std::uint8_t>;
constexpr double kRate = 48000;
constexpr std::int32_t kBlock = 512;

// Where the fields of a saved state lie.
struct Layout {
  std::size_t params;      // records
  std::size_t aliases;     // factory values ahead of the bank
  std::size_t bankValues;  // programs × controls
  std::size_t markerAt() const { return 14 + 12 * params; }
  std::size_t customAt() const { return markerAt() + 4 + 8; }
  std::size_t bankAt() const { return customAt() + 8 * aliases; }
  std::size_t customSize() const { return 8 * aliases + 4 + 8 * bankValues; }
};

// Controls, the program, the bypass and "Zero Latency".
Layout layoutOf(const std::string& cls) { return cls == rig::kEarly ? Layout{12, 0, 4 * 9} : Layout{18, 4, 4 * 19}; }

enum class Expect { Rejected, LoadsAsSaved, Either };

struct Mutation {
  std::string name;
  Bytes bytes;
  Expect expect;
};

std::vector<Mutation> mutations(const Bytes& good, const Layout& l) {
  std::vector<Mutation> m;
  auto with = [&](std::size_t at, const void* v, std::size_t n) {
    Bytes b = good;
    std::memcpy(b.data() + at, v, n);
    return b;
  };
  auto u32 = [&](std::size_t at, std::uint32_t v) { return with(at, &v, 4); };
  auto u64 = [&](std::size_t at, std::uint64_t v) { return with(at, &v, 8); };
  auto f64 = [&](std::size_t at, double v) { return with(at, &v, 8); };
  auto add = [&](std::string name, Bytes b, Expect e) { m.push_back({std::move(name), std::move(b), e}); };

  // Cut short at every field boundary and inside a few fields.
  std::vector<std::size_t> cuts = {0, 3, 6, 8, 10, 12};
  for (std::size_t k = 0; k <= l.params; ++k) {
    cuts.push_back(14 + 12 * k);
    if (k < l.params) cuts.insert(cuts.end(), {14 + 12 * k + 4, 14 + 12 * k + 9});
  }
  cuts.insert(cuts.end(), {l.markerAt() + 2, l.markerAt() + 4, l.markerAt() + 8});
  for (std::size_t i = 0; i <= l.aliases; ++i) cuts.push_back(l.customAt() + 8 * i);
  cuts.insert(cuts.end(), {l.bankAt() + 2, l.bankAt() + 4});
  for (std::size_t j = 1; j < l.bankValues; ++j) cuts.push_back(l.bankAt() + 4 + 8 * j);
  cuts.push_back(good.size() - 1);
  for (std::size_t c : cuts)
    add("cut at " + std::to_string(c), Bytes(good.begin(), good.begin() + c), Expect::Rejected);

  // Bytes after the custom block are not read.
  Bytes longer = good;
  longer.push_back(0x5A);
  add("one trailing byte", longer, Expect::LoadsAsSaved);
  longer.insert(longer.end(), 63, 0xA5);
  add("64 trailing bytes", longer, Expect::LoadsAsSaved);

  // The custom length, too big and too small.
  const std::uint64_t size = l.customSize();
  const std::size_t lengthAt = l.markerAt() + 4;
  add("custom length one past the data", u64(lengthAt, size + 1), Expect::Rejected);
  Bytes padded = u64(lengthAt, size + 1);
  padded.push_back(0);
  add("custom length and data one byte longer", padded, Expect::Rejected);
  padded = u64(lengthAt, size + 8);
  padded.insert(padded.end(), 8, 0);
  add("custom length and data eight bytes longer", padded, Expect::Rejected);
  add("custom length one short", u64(lengthAt, size - 1), Expect::Rejected);
  add("custom length eight short", u64(lengthAt, size - 8), Expect::Rejected);
  add("custom length 0", u64(lengthAt, 0), l.aliases > 0 ? Expect::Rejected : Expect::Either);
  if (l.aliases > 0) add("custom length: factory values only", u64(lengthAt, 8 * l.aliases), Expect::Either);
  add("custom length at the limit", u64(lengthAt, 67108864), Expect::Rejected);
  add("custom length over the limit", u64(lengthAt, 67108865), Expect::Rejected);
  add("custom length -1", u64(lengthAt, ~0ull), Expect::Rejected);
  add("custom length with the top bit", u64(lengthAt, 1ull << 63), Expect::Rejected);

  // The parameter count.
  add("count -1", u32(10, 0xFFFFFFFFu), Expect::Rejected);
  add("count most negative", u32(10, 0x80000000u), Expect::Rejected);
  add("count most positive", u32(10, 0x7FFFFFFFu), Expect::Rejected);
  add("count one more", u32(10, static_cast<std::uint32_t>(l.params + 1)), Expect::Either);
  add("count one fewer", u32(10, static_cast<std::uint32_t>(l.params - 1)), Expect::Either);
  add("count 0", u32(10, 0), Expect::Either);

  // Header fields and magic bytes.
  add("version 0", u32(6, 0), Expect::Rejected);
  add("version 3", u32(6, 3), Expect::Rejected);
  add("version 1", u32(6, 1), Expect::Either);
  add("state magic", u32(0, 0x4C524F4E), Expect::Rejected);
  add("bank magic", with(l.bankAt(), "PB02", 4), Expect::Rejected);
  add("marker 0", u32(l.markerAt(), 0), Expect::Either);
  add("marker 2", u32(l.markerAt(), 2), Expect::LoadsAsSaved);

  // Values out of range, negative, not a number or infinite.
  const double inf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  for (double v : {std::nan(""), inf, -inf}) {
    add("parameter value " + std::to_string(v), f64(14 + 12 * 2 + 4, v), Expect::Either);  // ignored on load
  }
  for (std::size_t i = 0; i < l.aliases; ++i) {
    for (double v : {std::nan(""), inf, -inf, -0.5, -tiny, 1.5, 1 + 1e-15}) {
      add("factory value " + std::to_string(i) + " = " + std::to_string(v), f64(l.customAt() + 8 * i, v),
          Expect::Rejected);
    }
  }
  for (std::size_t j : {std::size_t{0}, l.bankValues / 2, l.bankValues - 1}) {
    for (double v : {std::nan(""), inf, -inf, -1.0, -tiny, 1 + 1e-15}) {
      add("bank value " + std::to_string(j) + " = " + std::to_string(v), f64(l.bankAt() + 4 + 8 * j, v),
          Expect::Rejected);
    }
  }

  // A sweep: bytes changed, cuts, data appended with a longer length.
  std::mt19937 gen(20250610);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen); };
  for (int i = 0; i < 600; ++i) {
    Bytes b = good;
    switch (i % 3) {
      case 0:
        for (std::size_t n = 1 + pick(3); n > 0; --n) b[pick(b.size())] ^= static_cast<std::uint8_t>(1 + pick(255));
        break;
      case 1:
        b.resize(pick(b.size()));
        break;
      default: {
        const std::size_t extra = 1 + pick(16);
        b = u64(lengthAt, size + pick(extra + 1));
        b.insert(b.end(), extra, static_cast<std::uint8_t>(pick(256)));
      }
    }
    add("sweep " + std::to_string(i), b, Expect::Either);
  }
  return m;
}

TEST(ModuleProject, AStateThatFailsToLoadChangesNothing) {
  for (const std::string cls : {rig::kCurrent, rig::kEarly}) {
    // The project that was saved: another program, edited, and (current class) one of its
    // factory values below the Lowpass minimum still in place.
    Plugin source(cls);
    source.edit("Program", 3);
    source.edit("Delay B", 12.5);
    source.edit("Program", 2);
    source.edit("Mix A", -33);
    const Bytes good = source.instance->componentState();
    const auto all = mutations(good, layoutOf(cls));

    for (const bool controllerFace : {false, true}) {
      Plugin target(cls);
      target.start(kRate, kBlock);
      target.edit("Program", 1);
      target.edit("Delay A", 42);
      target.edit("Program", 0);
      target.edit("Semi Tones B", -333);
      if (cls == rig::kCurrent) target.edit("Lowpass Filter B", 700);
      const Bytes before = target.instance->componentState();
      const std::string program = target.display("Program");
      ASSERT_NE(before, good);

      for (const Mutation& mu : all) {
        const std::string where = cls + (controllerFace ? ", controller: " : ", component: ") + mu.name;
        const vst3::tresult r = controllerFace ? target.instance->setControllerState(mu.bytes)
                                               : target.instance->setComponentState(mu.bytes);
        if (mu.expect != Expect::Either) {
          EXPECT_EQ(r, mu.expect == Expect::Rejected ? vst3::kResultFalse : vst3::kResultOk) << where;
        }
        const Bytes after = target.instance->componentState();
        if (r == vst3::kResultOk) {
          if (mu.expect == Expect::LoadsAsSaved) {
            EXPECT_EQ(after, good) << where;
          }
        } else {
          EXPECT_EQ(after, before) << where;
          EXPECT_EQ(target.instance->controllerState(), before) << where;
          EXPECT_EQ(target.display("Program"), program) << where;
        }
        // Each row starts from the same instance.
        if (after != before) {
          ASSERT_EQ(target.instance->setComponentState(before), vst3::kResultOk);
        }
      }
    }
  }
}

std::vector<std::string> displays(const Plugin& p) {
  std::vector<std::string> out;
  for (const auto& info : p.infos) {
    vst3::String128 s{};
    auto* c = p.controller();
    EXPECT_EQ(c->lpVtbl->getParamStringByValue(c, info.id, c->lpVtbl->getParamNormalized(c, info.id), s),
              vst3::kResultOk);
    out.push_back(testhost::FromU16(s));
  }
  return out;
}

Stereo noise(std::size_t n) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  Stereo s{std::vector<float>(n), std::vector<float>(n)};
  for (std::size_t j = 0; j < n; ++j) {
    s.l[j] = d(gen);
    s.r[j] = d(gen);
  }
  return s;
}

// Restores a project the way a host does: the component state, then the controller's copy.
void restore(Plugin& p, const Bytes& saved) {
  ASSERT_EQ(p.instance->setComponentState(saved), vst3::kResultOk);
  ASSERT_EQ(p.instance->setControllerState(saved), vst3::kResultOk);
}

// Every parameter's value as the host read it, exactly and at single precision.
std::vector<std::pair<vst3::ParamID, double>> valuesOf(const Plugin& p) {
  std::vector<std::pair<vst3::ParamID, double>> out;
  for (const auto& info : p.infos) {
    const double v = p.controller()->lpVtbl->getParamNormalized(p.controller(), info.id);
    out.push_back({info.id, v});
    out.push_back({info.id, static_cast<double>(static_cast<float>(v))});
  }
  return out;
}

TEST(ModuleProject, ValuesSentAgainAfterARestoreChangeNothing) {
  const Stereo in = noise(32 * kBlock);
  for (const std::string cls : {rig::kCurrent, rig::kEarly}) {
    for (int program = 0; program < 4; ++program) {
      const std::string where = cls + ", program " + std::to_string(program);
      Plugin source(cls);
      source.edit("Program", program);
      const Bytes saved = source.instance->componentState();

      Plugin plain(cls);
      restore(plain, saved);
      plain.start(kRate, kBlock);
      const Stereo want = plain.run(in);

      Plugin again(cls);
      restore(again, saved);
      const auto sent = valuesOf(again);
      auto* c = again.controller();
      for (const auto& [id, v] : sent) ASSERT_EQ(c->lpVtbl->setParamNormalized(c, id, v), vst3::kResultOk);
      again.start(kRate, kBlock);
      for (const auto& [id, v] : sent) ASSERT_EQ(c->lpVtbl->setParamNormalized(c, id, v), vst3::kResultOk);
      for (const auto& [id, v] : sent) again.send(id, v);  // all at offset 0 of the first block
      const Stereo got = again.run(in);

      EXPECT_EQ(displays(again), displays(plain)) << where;
      EXPECT_EQ(again.instance->componentState(), saved) << where;
      EXPECT_EQ(plain.instance->componentState(), saved) << where;
      EXPECT_TRUE(got.l == want.l && got.r == want.r) << where;
    }
  }
}

// Any other value is a change: the owner of a factory value moves and the factory value goes,
// even when the new value is the smallest step above it at single precision (the smallest normal
// one: the audio thread flushes denormals to zero).
TEST(ModuleProject, AValueAStepAwayIsAChange) {
  for (const bool throughProcess : {false, true}) {
    // A project saved before, whose factory value of 0 Hz lies below the minimum.
    Plugin p(rig::kCurrent);
    ASSERT_EQ(p.instance->setComponentState(rig::SavedState("quellon-default.state")), vst3::kResultOk);
    p.start(kRate, kBlock);
    ASSERT_EQ(p.display("Lowpass Filter A"), "0");
    const vst3::ParamID id = p.id("Lowpass Filter A");
    const double next = std::numeric_limits<float>::min();
    if (throughProcess) {
      p.send(id, next);
      p.run(Stereo{std::vector<float>(kBlock), std::vector<float>(kBlock)});
    } else {
      ASSERT_EQ(p.controller()->lpVtbl->setParamNormalized(p.controller(), id, next), vst3::kResultOk);
    }
    EXPECT_EQ(p.normalized("Lowpass Filter A"), next) << throughProcess;
    EXPECT_EQ(p.display("Lowpass Filter A"), "20") << throughProcess;
  }
}

// Projects saved before the bypass existed (tests/harmonizer/states, written by the module as it
// was then), and the hash of what each sounded like: they load and sound as before, playing. The
// current class's anti-alias filter has been mended since: with the released filter its projects
// still give their hash, and with the mended one they differ from that by no more than the
// filters do at detune depths (the worst of which lies 50 dB down, near half the rate).
TEST(ModuleProject, OlderStatesLoadAndSoundAsBefore) {
  const struct {
    const char* cls;
    const char* file;
    std::uint64_t hash;
  } states[] = {
      {rig::kCurrent, "quellon-default.state", 0x7483d9e3fd107780ull},
      {rig::kCurrent, "quellon-edited.state", 0x12210a967d3c9164ull},
      {rig::kEarly, "quellon-2009-default.state", 0x6355b7337f119d20ull},
      {rig::kEarly, "quellon-2009-edited.state", 0xe4ef6a68feb6ca92ull},
  };
  const std::size_t n = 19200;
  Stereo tones{rig::Sine(n, 440, kRate, 0.3), rig::Sine(n, 330, kRate, 0.3)};
  const auto high = rig::Sine(n, 660, kRate, 0.1);
  for (std::size_t j = 0; j < n; ++j) tones.l[j] += high[j];
  for (const auto& s : states) {
    SCOPED_TRACE(s.file);
    const Bytes state = rig::SavedState(s.file);
    ASSERT_FALSE(state.empty());
    const auto render = [&] {
      Plugin p(s.cls);
      p.edit("Bypass", 1);  // an older state turns both off
      p.edit("Zero Latency", 1);
      EXPECT_EQ(p.instance->setComponentState(state), vst3::kResultOk);
      EXPECT_EQ(p.instance->setControllerState(state), vst3::kResultOk);
      EXPECT_EQ(p.normalized("Bypass"), 0);
      EXPECT_EQ(p.normalized("Zero Latency"), 0);
      p.start(kRate, kBlock);
      return p.run(tones);
    };
    const auto hashOf = [](const Stereo& out) {
      std::uint64_t h = 0xcbf29ce484222325ull;
      for (const auto* channel : {&out.l, &out.r}) {
        for (float f : *channel) {
          const auto bits = std::bit_cast<std::uint32_t>(f);
          for (int b = 0; b < 4; ++b) {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ull;
          }
        }
      }
      return h;
    };
    const Stereo out = render();
    if (s.cls == rig::kEarly) {
      EXPECT_EQ(hashOf(out), s.hash);
      continue;
    }
    Stereo before;
    {
      releasedfilter::Scope scope;
      before = render();
    }
    EXPECT_EQ(hashOf(before), s.hash);
    EXPECT_LE(releasedfilter::DifferenceDb(before.l, out.l, 0), -50.0);
    EXPECT_LE(releasedfilter::DifferenceDb(before.r, out.r, 0), -50.0);
  }
}

}  // namespace

namespace {

// The programs of a project saved before the current class's factory programs were corrected are
// the project's own: switching programs after loading it brings back each one as it was then.
TEST(ModuleProject, OlderStatesKeepTheirOwnPrograms) {
  const char* names[] = {"Encoding",       "Semi Tones A",      "Delay A", "Mix A",
                         "Semi Tones B",   "Delay B",           "Mix B",   "Use AntiAlias Filter",
                         "Use Quick Seek", "Use Auto Settings", "Sequence"};
  // As the bank of "quellon-default.state" holds them, in the order of `names`, and what the
  // filters and windows below their minimum show.
  const double programs[4][11] = {
      {0, -20, 10, 20, 10, 0, 0, 1, 1, 1, 5},
      {0, -9, 13.5, 9, 14.1, 50, 0, 1, 1, 1, 5},
      {1, -6, 23.1, 6, 21.6, 50, 0, 1, 1, 1, 5},
      {0, 16, 48.2, -13, 79.1, 63.5, 0, 1, 1, 1, 5},
  };
  const char* lowpassA[] = {"0", "52.5", "52.5", "13.5"};
  Plugin p(rig::kCurrent);
  ASSERT_EQ(p.instance->setComponentState(rig::SavedState("quellon-default.state")), vst3::kResultOk);
  for (int program : {1, 2, 3, 0}) {
    SCOPED_TRACE(program);
    p.edit("Program", program);
    for (std::size_t k = 0; k < std::size(names); ++k)
      EXPECT_NEAR(p.plain(names[k]), programs[program][k], 1e-3) << names[k];
    EXPECT_EQ(p.display("Lowpass Filter A"), lowpassA[program]);
    EXPECT_EQ(p.display("Lowpass Filter B"), "1");
    EXPECT_EQ(p.display("Seek Window"), "0");
    EXPECT_EQ(p.display("Overlap"), "0");
  }
}

}  // namespace

namespace {

// After a restore every parameter, the program included, reads back what the state holds, whatever
// the host wrote before saving or before restoring, and the host is told the values changed.
TEST(ModuleProject, ARestoreReadsBackEveryValueAndTellsTheHost) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    SCOPED_TRACE(cls);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> value(0, 1);
    auto scramble = [&](Plugin& p) {
      for (int pass = 0; pass < 2; ++pass) {
        for (const vst3::ParameterInfo& info : p.infos) {
          ASSERT_EQ(p.controller()->lpVtbl->setParamNormalized(p.controller(), info.id, value(gen)), vst3::kResultOk);
        }
      }
    };
    Plugin a(cls);
    scramble(a);
    const Bytes saved = a.instance->componentState();
    Plugin b(cls);
    scramble(b);
    testhost::RecordingHandler handler;
    ASSERT_EQ(b.controller()->lpVtbl->setComponentHandler(b.controller(), handler.get()), vst3::kResultOk);
    ASSERT_EQ(b.instance->setComponentState(saved), vst3::kResultOk);
    ASSERT_EQ(b.instance->setControllerState(saved), vst3::kResultOk);
    for (const vst3::ParameterInfo& info : b.infos) {
      const std::string title = testhost::FromU16(info.title);
      EXPECT_EQ(b.normalized(title), a.normalized(title)) << title;
    }
    EXPECT_EQ(b.instance->componentState(), saved);
    int told = 0;
    for (const auto& call : handler.calls()) {
      told += call.method == "restartComponent" && (call.flags & vst3::kParamValuesChanged) != 0;
      EXPECT_EQ(call.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(told, 2);  // once for each restore
    ASSERT_EQ(b.controller()->lpVtbl->setComponentHandler(b.controller(), nullptr), vst3::kResultOk);
  }
}

}  // namespace
