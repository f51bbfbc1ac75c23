// The processor against the recording engine, whose process call hands every frame back
// unchanged: what comes out is the harmonizer's own signal path, sample for sample.
#include "processor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "process/context.h"
#include "recording.h"

namespace {

using brevik::processor;
using recording::Entry;
namespace io = norvel::io;

std::vector<float> noise(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-1, 1);
  std::vector<float> v(n);
  for (auto& x : v) x = d(gen);
  return v;
}

struct Rig {
  recording::Library lib;
  processor p;
  std::unique_ptr<norvel::process::Context> ctx;
  norvel::Error init;
  int block;

  explicit Rig(bool early, double rate = 48000, int block = 256) : p(early), block(block) {
    init = p.Initialize(rate, block);
    ctx = norvel::process::NewContext(block, p.GetParameters());
    ctx->SampleRate = rate;
  }
  // Host automation with a plain value.
  void set(std::uint32_t id, double plain) { p.AutomationParameterChanged(id, p.controls()[id]->Normalize(plain)); }

  // Runs `l`/`r` through in blocks; the outputs start out as garbage.
  std::array<std::vector<float>, 2> run(std::vector<float> l, std::vector<float> r) {
    std::array<std::vector<float>, 2> out{std::vector<float>(l.size(), 7.0f), std::vector<float>(r.size(), 7.0f)};
    std::size_t at = 0;
    do {  // an empty input is one block of no samples
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(block), l.size() - at);
      ctx->Input = {std::span<float>(l.data() + at, n), std::span<float>(r.data() + at, n)};
      ctx->Output = {std::span<float>(out[0].data() + at, n), std::span<float>(out[1].data() + at, n)};
      p.ProcessAudio(*ctx);
      at += n;
    } while (at < l.size());
    return out;
  }
  std::array<std::vector<float>, 2> run(std::size_t n) { return run(noise(n, 1), noise(n, 2)); }
};

bool silent(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float x) { return x == 0; });
}

TEST(ProcessorSetup, RejectedSetupsSayWhy) {
  recording::Library lib;
  const struct {
    double rate;
    int block;
    std::string library;
    std::string message;
  } cases[] = {
      {7999, 512, recording::Path(), "Brevik: unsupported sample rate 7999 or block size 512"},
      {192001, 512, recording::Path(), "Brevik: unsupported sample rate 192001 or block size 512"},
      {44100.5, 0, recording::Path(), "Brevik: unsupported sample rate 44100.5 or block size 0"},
      {48000, 16385, recording::Path(), "Brevik: unsupported sample rate 48000 or block size 16385"},
      {NAN, 512, recording::Path(), "Brevik: unsupported sample rate NaN or block size 512"},
      {48000, 512, "relative/lib.so", "pitch engine: set NORVEL_PITCH_LIBRARY to the absolute external library path"},
      {48000, 512, "/nonexistent/lib.so", "pitch engine: cannot load /nonexistent/lib.so"},
      {48000, 512, recording::NoRealtimePath(), "Brevik requires a pitch engine library with realtime settings support"},
  };
  for (const auto& c : cases) {
    setenv("NORVEL_PITCH_LIBRARY", c.library.c_str(), 1);
    processor p(false);
    EXPECT_EQ(p.Initialize(c.rate, c.block).Message(), c.message);
    EXPECT_FALSE(p.engine(0).IsOpen());
    EXPECT_FALSE(p.engine(1).IsOpen());
  }
  // Outside a bundle and without the variable, the bundle lookup's failure is named.
  unsetenv("NORVEL_PITCH_LIBRARY");
  processor p(false);
  const std::string prefix = "pitch engine: set NORVEL_PITCH_LIBRARY to the absolute external library path: ";
  EXPECT_EQ(p.Initialize(48000, 512).Message().rfind(prefix, 0), 0u);
}

TEST(ProcessorSetup, StreamsAndDelayLinesAreSizedForTheRate) {
  const struct {
    bool early;
    double rate;
    unsigned engineRate;
    std::size_t dryCapacity, dryLength, wetCapacity;
  } cases[] = {
      {false, 44100, 44100, 5384, 5384, 8821},  {false, 44100.5, 44100, 5384, 5384, 8821},
      {false, 44101.5, 44102, 5384, 5384, 8821}, {false, 96000, 96000, 9601, 5384, 19201},
      {true, 48000, 48000, 5248, 5248, 9601},
  };
  for (const auto& c : cases) {
    Rig rig(c.early, c.rate);
    ASSERT_FALSE(rig.init) << rig.init.Message();
    const auto creates = rig.lib.Of(recording::kCreate);
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(static_cast<unsigned>(creates[0].value), c.engineRate);
    EXPECT_EQ(creates[1].frames, 256u);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(rig.p.dryLine(ch).samples.size(), c.dryCapacity);
      EXPECT_EQ(rig.p.dryLine(ch).size, c.dryLength);
      EXPECT_EQ(rig.p.wetLine(ch).samples.size(), c.wetCapacity);
      EXPECT_EQ(rig.p.wetLine(ch).size, 0u);
      EXPECT_EQ(rig.p.filter(ch).gain, 0);
    }
  }
}

TEST(ProcessorSetup, RepeatedSetupRebuildsOnlyForANewFormat) {
  Rig rig(false);
  rig.lib.Clear();
  EXPECT_FALSE(rig.p.Initialize(48000, 256));
  EXPECT_TRUE(rig.lib.Entries().empty());
  EXPECT_FALSE(rig.p.Initialize(48000, 512));
  EXPECT_EQ(rig.lib.Of(recording::kCreate).size(), 2u);
  EXPECT_EQ(rig.lib.Of(recording::kDestroy).size(), 2u);
  EXPECT_EQ(rig.p.blockLength(), 512);

  // A failed setup keeps the working engines.
  setenv("NORVEL_PITCH_LIBRARY", "/nonexistent/lib.so", 1);
  EXPECT_TRUE(rig.p.Initialize(44100, 512));
  EXPECT_TRUE(rig.p.engine(0).IsOpen());
  EXPECT_EQ(rig.p.sampleRate, 48000);
  rig.set(brevik::kMixB, -100);
  EXPECT_FALSE(silent(rig.run(8000)[1]));

  rig.lib.Clear();
  EXPECT_FALSE(rig.p.Terminate());
  EXPECT_EQ(rig.lib.Of(recording::kDestroy).size(), 2u);
  EXPECT_FALSE(rig.p.Terminate());
  const auto out = rig.run(512);
  EXPECT_TRUE(silent(out[0]) && silent(out[1]));
}

std::vector<Entry> settingsOf(const recording::Library& lib, int stream) {
  std::vector<Entry> out;
  for (const auto& e : lib.Entries()) {
    if (e.stream == stream && (e.op == recording::kSet || e.op == recording::kPitch)) out.push_back(e);
  }
  return out;
}

void expectCalls(const std::vector<Entry>& got, const std::vector<std::pair<int, int>>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (want[i].first < 0) {
      EXPECT_EQ(got[i].op, recording::kPitch) << i;
      continue;
    }
    EXPECT_EQ(got[i].op, recording::kSet) << i;
    EXPECT_EQ(got[i].id, want[i].first) << i;
    EXPECT_EQ(got[i].value, want[i].second) << i;
  }
}

TEST(ProcessorConfigure, SendsEachChangedValueOnce) {
  Rig rig(false);
  rig.run(0);  // a block of no samples still configures
  const auto a = settingsOf(rig.lib, 0), b = settingsOf(rig.lib, 1);
  expectCalls(a, {{-1, 0}, {0, 1}, {2, 1}});
  expectCalls(b, {{-1, 0}, {0, 1}, {2, 1}});
  EXPECT_EQ(a[0].ratio, static_cast<float>(std::exp2(-20.0 / 1200)));
  EXPECT_NEAR(a[0].ratio, 0.988514, 1e-6);
  EXPECT_EQ(b[0].ratio, static_cast<float>(std::exp2(10.0 / 1200)));
  EXPECT_EQ(rig.p.wetLine(0).size, 480u);  // 10 ms
  EXPECT_EQ(rig.p.wetLine(1).size, 1u);    // 0 ms is one sample
  brevik::signal::lowpass want;
  want.set(48000, 1);
  EXPECT_EQ(rig.p.filter(1).gain, want.gain);  // the factory value of 1 Hz
  EXPECT_LT(rig.p.filter(0).gain, 1e-13);      // 0 Hz

  rig.lib.Clear();
  rig.run(256);
  EXPECT_TRUE(settingsOf(rig.lib, 0).empty());
  EXPECT_TRUE(settingsOf(rig.lib, 1).empty());

  const struct {
    double cents;
    float ratio;
  } pitches[] = {{5000, 2.0f}, {-12000, 0.5f}, {1200, 2.0f}, {700, static_cast<float>(std::exp2(700.0 / 1200))}};
  for (const auto& c : pitches) {
    rig.lib.Clear();
    rig.set(brevik::kSemiTonesA, c.cents);
    rig.run(0);
    const auto got = settingsOf(rig.lib, 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].ratio, c.ratio, 1e-6) << c.cents;
    EXPECT_TRUE(settingsOf(rig.lib, 1).empty());
  }
  rig.set(brevik::kDelayB, 200);
  rig.run(0);
  EXPECT_EQ(rig.p.wetLine(1).size, 9600u);
}

TEST(ProcessorConfigure, ManualWindowSettings) {
  Rig rig(false);
  rig.run(0);
  rig.lib.Clear();
  rig.set(brevik::kUseAutoSettings, 0);
  rig.set(brevik::kSequence, 40);
  rig.set(brevik::kSeekWindow, 15);
  rig.set(brevik::kOverlap, 8);
  rig.run(0);
  // The engine starts with overlap 8: not smaller, so sequence and seek go first.
  expectCalls(settingsOf(rig.lib, 0), {{3, 40}, {4, 15}, {5, 8}});
  expectCalls(settingsOf(rig.lib, 1), {{3, 40}, {4, 15}, {5, 8}});
  EXPECT_EQ(rig.p.dryLine(0).size, 1920u);  // the dry path waits for the sequence
  EXPECT_EQ(rig.p.dryLine(1).size, 1920u);

  rig.lib.Clear();
  rig.set(brevik::kOverlap, 4);
  rig.run(0);
  expectCalls(settingsOf(rig.lib, 0), {{5, 4}, {3, 40}, {4, 15}});

  // The overlap is limited by what the sequence allows; the sequence by its minimum of 8.
  rig.lib.Clear();
  rig.set(brevik::kOverlap, 30);
  rig.set(brevik::kSequence, 3);
  rig.run(0);
  expectCalls(settingsOf(rig.lib, 1), {{5, 3}, {3, 8}, {4, 15}});
  EXPECT_EQ(rig.p.dryLine(0).size, 144u);

  rig.lib.Clear();
  rig.set(brevik::kUseAutoSettings, 1);
  rig.run(0);
  expectCalls(settingsOf(rig.lib, 0), {{3, 0}, {4, 0}});
  EXPECT_EQ(rig.p.dryLine(0).size, 144u);  // stays where manual mode left it

  // A sequence moved while automatic reaches nothing; turning automatic off alone sends it and
  // delays the dry path by it.
  rig.set(brevik::kSequence, 60);
  rig.run(0);
  EXPECT_EQ(rig.p.dryLine(0).size, 144u);
  rig.lib.Clear();
  rig.set(brevik::kUseAutoSettings, 0);
  rig.run(0);
  expectCalls(settingsOf(rig.lib, 0), {{3, 60}, {4, 15}, {5, 29}});
  EXPECT_EQ(rig.p.dryLine(0).size, 2880u);
  EXPECT_EQ(rig.p.dryLine(1).size, 2880u);
}

// A factory value below the seek window's minimum (possible from a stored state) would mean a
// negative window, which the engine refuses on every block: it becomes 0, automatic.
TEST(ProcessorConfigure, SeekWindowFactoryValueBelowZeroAsksForTheAutomaticWindow) {
  Rig rig(false);
  rig.run(0);
  rig.set(brevik::kUseAutoSettings, 0);
  rig.set(brevik::kSequence, 40);
  rig.set(brevik::kSeekWindow, 1);
  rig.set(brevik::kOverlap, 8);
  rig.p.aliases()[2]->SetNormalized(0.1);  // stands for 0.1 × 2 − 1 = −0.8 ms
  rig.lib.Clear();
  rig.set(brevik::kMixA, -100);
  const auto out = rig.run(4096);  // past the 1920-sample dry delay of the 40 ms sequence
  expectCalls(settingsOf(rig.lib, 0), {{3, 40}, {4, 0}, {5, 8}});
  EXPECT_FALSE(silent(out[0]));
}

TEST(ProcessorConfigure, ARefusedSettingSilencesTheBlockAndIsRetried) {
  Rig rig(false);
  rig.set(brevik::kMixA, -100);
  rig.lib.RefuseSetting(2);
  for (int i = 0; i < 2; ++i) {
    rig.lib.Clear();
    const auto out = rig.run(256);
    EXPECT_TRUE(silent(out[0]) && silent(out[1]));
    expectCalls(settingsOf(rig.lib, 0), {{-1, 0}, {0, 1}, {2, 1}});
  }
  rig.lib.RefuseSetting(-1);
  rig.run(256);
  rig.lib.Clear();
  rig.run(256);
  EXPECT_TRUE(settingsOf(rig.lib, 0).empty());
}

TEST(ProcessorAudio, FullyDryOutputIsTheInputDelayedByTheLatency) {
  for (bool early : {false, true}) {
    Rig rig(early);
    rig.set(early ? 3 : brevik::kMixA, -100);
    rig.set(early ? 6 : brevik::kMixB, -100);
    const std::size_t n = 12000, latency = rig.p.GetLatencySamples();
    auto l = noise(n, 3), r = noise(n, 4);
    const auto out = rig.run(l, r);
    for (std::size_t j = 0; j < n; ++j) {
      const float wl = j < latency ? 0 : l[j - latency], wr = j < latency ? 0 : r[j - latency];
      ASSERT_EQ(out[0][j], wl) << j;
      ASSERT_EQ(out[1][j], wr) << j;
    }
  }
}

TEST(ProcessorAudio, LeftRightVoiceIsFilteredThenDelayed) {
  Rig rig(false);
  rig.set(brevik::kMixA, 100);
  rig.set(brevik::kLowpassA, 1000);
  rig.set(brevik::kDelayA, 25);
  std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
  l[0] = 1;
  const auto out = rig.run(l, r);
  brevik::signal::lowpass want;
  want.set(48000, rig.p.values()[brevik::kLowpassA]);
  for (std::size_t j = 0; j < l.size(); ++j) {
    float expect = j < 1200 ? 0.0f : static_cast<float>(want.process(j == 1200 ? 1.0f : 0.0f));
    ASSERT_EQ(out[0][j], expect) << j;
  }
}

TEST(ProcessorAudio, MidSideEncodesDelaysAndDecodes) {
  Rig rig(true);  // no filters in the 2009 class
  rig.set(0, 1);
  rig.set(3, 100);
  rig.set(6, 100);
  rig.set(5, 10);  // Delay B as Delay A: 10 ms
  const std::size_t n = 3000;
  auto l = noise(n, 5), r = noise(n, 6);
  const auto out = rig.run(l, r);
  for (std::size_t j = 0; j < n; ++j) {
    const float wl = j < 480 ? 0 : l[j - 480], wr = j < 480 ? 0 : r[j - 480];
    ASSERT_NEAR(out[0][j], wl, 1e-6) << j;
    ASSERT_NEAR(out[1][j], wr, 1e-6) << j;
  }
}

TEST(ProcessorAudio, MixGains) {
  // A voice at mix +20 gives 0.6 of the dry and 0.8 of the wet signal.
  Rig rig(true);
  rig.set(3, 20);
  rig.set(2, 0);
  std::vector<float> l(6000, 0.0f), r(6000, 0.0f);
  l[0] = 1;
  const auto out = rig.run(l, r);
  EXPECT_NEAR(out[0][1], 0.8f, 1e-6);     // wet, one sample of voice delay
  EXPECT_NEAR(out[0][5248], 0.6f, 1e-6);  // dry, after the latency
  EXPECT_EQ(out[0][0], 0);
}

TEST(ProcessorAudio, NonFiniteInputIsSilenceAndPoisonsNothing) {
  Rig clean(false), dirty(false);
  for (Rig* rig : {&clean, &dirty}) {
    rig->set(brevik::kMixA, 100);
    rig->set(brevik::kMixB, 0);
    rig->set(brevik::kLowpassA, 500);
    rig->set(brevik::kLowpassB, 500);
    rig->set(brevik::kEncoding, 1);
  }
  auto l = noise(8000, 7), r = noise(8000, 8);
  auto lDirty = l, rDirty = r;
  for (std::size_t j : {10u, 300u, 301u, 5000u}) {
    l[j] = r[j] = 0;
    lDirty[j] = NAN;
    rDirty[j] = j % 2 ? INFINITY : -INFINITY;
  }
  const auto want = clean.run(l, r);
  const auto got = dirty.run(lDirty, rDirty);
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[1], want[1]);
  EXPECT_FALSE(silent(got[0]));
}

TEST(ProcessorAudio, WhatTheEngineHasNotProducedYet) {
  // Current class and mid/side: the voice's own input fills in; 2009 class in left/right: silence.
  const struct {
    bool early;
    bool midSide;
    bool expectSilent;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    Rig rig(c.early);
    rig.lib.ProcessMode(1);
    rig.set(0, c.midSide ? 1 : 0);
    rig.set(c.early ? 3 : brevik::kMixA, 100);
    rig.set(c.early ? 6 : brevik::kMixB, 100);
    if (!c.early) rig.set(brevik::kLowpassA, 20000);
    const auto out = rig.run(2048);
    EXPECT_EQ(silent(out[0]), c.expectSilent) << c.early << c.midSide;
  }
}

TEST(ProcessorAudio, BlocksItCannotProcessAreSilent) {
  Rig rig(false);
  rig.set(brevik::kMixA, -100);
  std::vector<float> in(512, 0.5f), o0(512), o1(512);
  auto bind = [&](std::size_t inputs, std::size_t n) {
    rig.ctx->Input.clear();
    for (std::size_t c = 0; c < inputs; ++c) rig.ctx->Input.push_back(std::span<float>(in.data(), n));
    rig.ctx->Output = {std::span<float>(o0.data(), n), std::span<float>(o1.data(), n)};
    std::fill(o0.begin(), o0.end(), 7.0f);
    std::fill(o1.begin(), o1.end(), 7.0f);
  };
  auto silentFor = [&](processor& p, std::size_t n) {
    p.ProcessAudio(*rig.ctx);
    return std::all_of(o0.begin(), o0.begin() + static_cast<std::ptrdiff_t>(n), [](float x) { return x == 0; }) &&
           std::all_of(o1.begin(), o1.begin() + static_cast<std::ptrdiff_t>(n), [](float x) { return x == 0; });
  };
  bind(1, 256);
  EXPECT_TRUE(silentFor(rig.p, 256)) << "mono input";
  bind(2, 512);
  EXPECT_TRUE(silentFor(rig.p, 512)) << "block longer than set up";
  bind(2, 256);
  rig.ctx->SetNumSamples(300);
  EXPECT_TRUE(silentFor(rig.p, 256)) << "count beyond the channels";
  rig.ctx->SetNumSamples(256);
  rig.lib.ProcessMode(2);
  bind(2, 256);
  EXPECT_TRUE(silentFor(rig.p, 256)) << "engine failure";
  rig.lib.ProcessMode(0);
  bind(2, 256);
  EXPECT_FALSE(silentFor(rig.p, 256)) << "the next good block plays again (voice B's wet signal)";
  processor idle(false);
  bind(2, 256);
  EXPECT_TRUE(silentFor(idle, 256)) << "not initialized";
}

std::vector<std::uint8_t> customState(processor& p) {
  io::BufferWriter w;
  EXPECT_FALSE(p.SaveCustomState(w));
  return w.Bytes();
}

TEST(ProcessorState, CustomStateLayout) {
  processor modern(false), early(true);
  const auto m = customState(modern), e = customState(early);
  ASSERT_EQ(m.size(), 644u);
  ASSERT_EQ(e.size(), 292u);
  const double aliases[] = {1.0 / 21, 2.0 / 21, 0.5, 0.5};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::bit_cast<double>(io::GetU64(m.data() + 8 * i)), aliases[i]);
  EXPECT_EQ(std::memcmp(m.data() + 32, "PB01", 4), 0);
  EXPECT_EQ(std::memcmp(e.data(), "PB01", 4), 0);
  // Program 1, control 2 ("Delay A" 13.5 ms) in the bank.
  EXPECT_EQ(std::bit_cast<double>(io::GetU64(m.data() + 36 + 8 * (19 + 2))), 13.5 / 200);
  EXPECT_EQ(std::bit_cast<double>(io::GetU64(e.data() + 4 + 8 * (9 + 2))), 13.5 / 200);
}

TEST(ProcessorState, CustomStateRoundTrip) {
  for (bool early : {false, true}) {
    processor a(early), b(early);
    a.ApplyFactoryProgram(2);
    a.controls()[1]->SetNormalized(0.25);
    a.ApplyFactoryProgram(1);
    if (!early) a.AutomationParameterChanged(13, 0.75);
    const auto bytes = customState(a);
    io::BytesReader r(bytes);
    ASSERT_FALSE(b.LoadCustomState(r));
    EXPECT_EQ(customState(b), bytes);
    EXPECT_EQ(b.bank().Value(2, 1), 0.25);
  }
}

TEST(ProcessorState, InvalidCustomStateChangesNothing) {
  processor source(false);
  source.AutomationParameterChanged(3, 0.5);  // alias 0 now 0
  const auto good = customState(source);
  auto badAlias = good;
  io::PutU64(badAlias.data() + 8, std::bit_cast<std::uint64_t>(1.5));
  auto nanAlias = good;
  io::PutU64(nanAlias.data() + 16, std::bit_cast<std::uint64_t>(std::nan("")));
  const std::vector<std::uint8_t> shortBank(good.begin(), good.end() - 1);  // 611 bank bytes
  const std::vector<std::uint8_t> partial(good.begin(), good.begin() + 20);
  const struct {
    std::vector<std::uint8_t> bytes;
    std::string message;
  } cases[] = {
      {badAlias, "invalid Brevik factory values"},
      {nanAlias, "invalid Brevik factory values"},
      {shortBank, "invalid program bank state"},
      {partial, "unexpected EOF"},
  };
  for (const auto& c : cases) {
    processor p(false);
    p.ApplyFactoryProgram(3);
    const auto before = customState(p);
    io::BytesReader r(c.bytes);
    EXPECT_EQ(p.LoadCustomState(r).Message(), c.message);
    EXPECT_EQ(customState(p), before);
  }
  // The aliases alone load and keep the slots.
  processor p(false);
  p.ApplyFactoryProgram(3);
  const auto before = customState(p);
  const std::vector<std::uint8_t> aliasesOnly(good.begin(), good.begin() + 32);
  io::BytesReader r(aliasesOnly);
  ASSERT_FALSE(p.LoadCustomState(r));
  EXPECT_EQ(p.aliases()[0]->GetNormalized(), 0);
  const auto after = customState(p);
  EXPECT_TRUE(std::equal(after.begin() + 32, after.end(), before.begin() + 32));
}

}  // namespace
