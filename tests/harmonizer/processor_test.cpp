// The processor against the recording engine, whose process call hands every frame back
// unchanged: what comes out is the harmonizer's own signal path, sample for sample.
#include "harmonizer/processor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "framework/process/context.h"
#include "norvel_pitch.h"
#include "harmonizer/recording.h"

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
      {48000, 512, recording::NoRealtimePath(),
       "Brevik requires a pitch engine library with realtime settings support"},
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
    unsigned engineBlock;  // the block, or the engine's own calls (3/4 of 2.5 ms) where longer
  } cases[] = {
      // The dry lines have room for the latency with the longest manual windows (100/100/32 ms).
      {false, 44100, 44100, 10373, 5384, 8821, 256},   {false, 44100.5, 44100, 10373, 5384, 8821, 256},
      {false, 44101.5, 44102, 10373, 5216, 8821, 256}, {false, 96000, 96000, 22547, 11315, 19201, 256},
      {true, 48000, 48000, 11291, 5675, 9601, 256},    {false, 192000, 192000, 45059, 22595, 38401, 360},
  };
  for (const auto& c : cases) {
    Rig rig(c.early, c.rate);
    ASSERT_FALSE(rig.init) << rig.init.Message();
    const auto creates = rig.lib.Of(recording::kCreate);
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(static_cast<unsigned>(creates[0].value), c.engineRate);
    EXPECT_EQ(creates[1].frames, c.engineBlock);
    // The current class's engines filter aliases away; the 2009 class's keep the released filter.
    for (const auto& create : creates) {
      EXPECT_EQ(static_cast<unsigned>(create.id), c.early ? 0u : NORVEL_PITCH_OPTION_CENTRED_ANTI_ALIAS);
    }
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
  EXPECT_EQ(b[0].ratio, static_cast<float>(std::exp2(20.0 / 1200)));
  EXPECT_EQ(rig.p.wetLine(0).size, 480u);  // 10 ms
  EXPECT_EQ(rig.p.wetLine(1).size, 480u);
  brevik::signal::lowpass open;
  open.set(48000, 20000);
  EXPECT_EQ(rig.p.filter(0).gain, open.gain);  // both filters open
  EXPECT_EQ(rig.p.filter(1).gain, open.gain);

  rig.lib.Clear();
  rig.run(256);
  EXPECT_TRUE(settingsOf(rig.lib, 0).empty());
  EXPECT_TRUE(settingsOf(rig.lib, 1).empty());

  // The factory values of banks saved before, below the filters' minimum, still act: 0 Hz and
  // 1 Hz. No engine setting depends on them.
  rig.p.controls()[brevik::kLowpassA]->SetNormalized(0);
  rig.p.controls()[brevik::kLowpassB]->SetNormalized(0);
  rig.p.aliases()[0]->SetNormalized(1.0 / 21);
  rig.p.aliases()[1]->SetNormalized(2.0 / 21);
  rig.run(0);
  brevik::signal::lowpass want;
  want.set(48000, 1);
  EXPECT_EQ(rig.p.filter(1).gain, want.gain);
  EXPECT_LT(rig.p.filter(0).gain, 1e-13);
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

// The window settings alone, in the order they were sent.
std::vector<Entry> windowsOf(const recording::Library& lib, int stream) {
  std::vector<Entry> out;
  for (const auto& e : settingsOf(lib, stream)) {
    if (e.op == recording::kSet && e.id >= 3 && e.id <= 5) out.push_back(e);
  }
  return out;
}

TEST(ProcessorConfigure, ManualWindowSettings) {
  Rig rig(false);
  rig.run(0);
  EXPECT_EQ(rig.p.dryLine(0).size, 5675u);  // automatic windows at 48 kHz
  rig.lib.Clear();
  rig.set(brevik::kUseAutoSettings, 0);
  rig.set(brevik::kSequence, 40);
  rig.set(brevik::kSeekWindow, 15);
  rig.set(brevik::kOverlap, 8);
  rig.run(0);
  // Another latency starts the signal over. This engine has no reset of its own: its windows go
  // back to its own first, then every setting is sent again. The engine starts with overlap 8:
  // not smaller, so sequence and seek go first.
  expectCalls(settingsOf(rig.lib, 0), {{3, 0}, {4, 0}, {5, 8}, {-1, 0}, {0, 1}, {2, 1}, {3, 40}, {4, 15}, {5, 8}});
  expectCalls(settingsOf(rig.lib, 1), {{3, 0}, {4, 0}, {5, 8}, {-1, 0}, {0, 1}, {2, 1}, {3, 40}, {4, 15}, {5, 8}});
  // The dry path waits for the voices with these windows: 3059 frames held back plus 120 of
  // reserve, less the engine's lead of 552 (half a seek window and half an overlap).
  EXPECT_EQ(rig.p.GetLatencySamples(), 2627u);
  EXPECT_EQ(rig.p.dryLine(0).size, 2627u);
  EXPECT_EQ(rig.p.dryLine(1).size, 2627u);

  // The overlap counts too: a smaller one goes first, so the sequence always has room for it.
  rig.lib.Clear();
  rig.set(brevik::kOverlap, 4);
  rig.run(0);
  expectCalls(windowsOf(rig.lib, 0), {{3, 0}, {4, 0}, {5, 8}, {5, 4}, {3, 40}, {4, 15}});
  EXPECT_EQ(rig.p.dryLine(0).size, rig.p.GetLatencySamples());

  // The overlap is limited by what the sequence allows; the sequence by its minimum of 8.
  rig.lib.Clear();
  rig.set(brevik::kOverlap, 30);
  rig.set(brevik::kSequence, 3);
  rig.run(0);
  expectCalls(windowsOf(rig.lib, 1), {{3, 0}, {4, 0}, {5, 8}, {5, 3}, {3, 8}, {4, 15}});
  EXPECT_EQ(rig.p.GetLatencySamples(), 971u);
  EXPECT_EQ(rig.p.dryLine(0).size, 971u);

  // Back to automatic: the engine's own windows, its own overlap too, and the automatic figure.
  rig.lib.Clear();
  rig.set(brevik::kUseAutoSettings, 1);
  rig.run(0);
  expectCalls(windowsOf(rig.lib, 0), {{3, 0}, {4, 0}, {5, 8}});
  // Without the restart the mode switch alone sends them.
  rig.lib.Clear();
  rig.set(brevik::kUseAutoSettings, 0);
  rig.set(brevik::kSequence, 61);
  rig.set(brevik::kSeekWindow, 15);
  rig.set(brevik::kOverlap, 29);
  rig.run(0);
  rig.lib.Clear();
  rig.p.configure([&] {
    brevik::Values v = rig.p.values();
    v[brevik::kUseAutoSettings] = 1;
    return v;
  }());
  expectCalls(windowsOf(rig.lib, 0), {{3, 0}, {4, 0}, {5, 8}});
  rig.set(brevik::kUseAutoSettings, 1);
  rig.run(0);
  EXPECT_EQ(rig.p.GetLatencySamples(), 5675u);
  EXPECT_EQ(rig.p.dryLine(0).size, 5675u);

  // A sequence moved while automatic reaches nothing; turning automatic off alone sends it and
  // delays the dry path by the voices' delay with it.
  rig.lib.Clear();
  rig.set(brevik::kSequence, 60);
  rig.run(0);
  EXPECT_TRUE(settingsOf(rig.lib, 0).empty());
  EXPECT_EQ(rig.p.dryLine(0).size, 5675u);
  rig.lib.Clear();
  rig.set(brevik::kUseAutoSettings, 0);
  rig.set(brevik::kSequence, 60);
  rig.run(0);
  expectCalls(windowsOf(rig.lib, 0), {{3, 0}, {4, 0}, {5, 8}, {3, 60}, {4, 15}, {5, 29}});
  EXPECT_EQ(rig.p.GetLatencySamples(), 4091u);
  EXPECT_EQ(rig.p.dryLine(0).size, 4091u);
  EXPECT_EQ(rig.p.dryLine(1).size, 4091u);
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
  const auto out = rig.run(4096);  // past the dry delay of the 40 ms sequence (2795 samples)
  expectCalls(windowsOf(rig.lib, 0), {{3, 0}, {4, 0}, {5, 8}, {3, 40}, {4, 0}, {5, 8}});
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

// The voice's output runs behind its engine by what the engine may hold back (it hands frames
// back unchanged here), and fades in over its first 5 ms; an impulse after that comes out whole.
TEST(ProcessorAudio, LeftRightVoiceIsFilteredThenDelayed) {
  Rig rig(false);
  rig.set(brevik::kMixA, 100);
  rig.set(brevik::kLowpassA, 1000);
  rig.set(brevik::kDelayA, 25);
  const std::size_t at = 300, n = 12000;
  std::vector<float> l(n, 0.0f), r(n, 0.0f);
  l[at] = 1;
  const auto out = rig.run(l, r);
  const std::size_t hold = rig.p.voiceOutput(0).delay();
  // What the engine may hold at -20 cents, and a reserve of 2.5 ms.
  EXPECT_EQ(hold, norvel_pitch_hold_frames(48000, static_cast<float>(std::exp2(-20 / 1200.0)), 0, 0, 8) + 120);
  brevik::signal::lowpass want;
  want.set(48000, rig.p.values()[brevik::kLowpassA]);
  const std::size_t start = at + hold + 1200;
  for (std::size_t j = 0; j < n; ++j) {
    float expect = j < start ? 0.0f : static_cast<float>(want.process(j == start ? 1.0f : 0.0f));
    ASSERT_EQ(out[0][j], expect) << j;
  }
}

TEST(ProcessorAudio, MidSideEncodesDelaysAndDecodes) {
  Rig rig(true);  // no filters in the 2009 class
  rig.set(0, 1);
  rig.set(3, 100);
  rig.set(6, 100);
  rig.set(5, 10);   // Delay B as Delay A: 10 ms
  rig.set(4, -20);  // both voices hold back the same
  const std::size_t n = 12000, fade = 240;
  auto l = noise(n, 5), r = noise(n, 6);
  const auto out = rig.run(l, r);
  const std::size_t hold = rig.p.voiceOutput(0).delay();
  ASSERT_EQ(rig.p.voiceOutput(1).delay(), hold);
  const std::size_t d = hold + 480;
  for (std::size_t j = 0; j < n; ++j) {
    if (j < hold) {
      ASSERT_EQ(out[0][j], 0.0f) << j;
      ASSERT_EQ(out[1][j], 0.0f) << j;
    } else if (j >= d + fade) {
      ASSERT_NEAR(out[0][j], l[j - d], 1e-6) << j;
      ASSERT_NEAR(out[1][j], r[j - d], 1e-6) << j;
    }
  }
}

TEST(ProcessorAudio, MixGains) {
  // A voice at mix +20 gives 0.6 of the dry and 0.8 of the wet signal.
  Rig rig(true);
  rig.set(3, 20);
  rig.set(2, 0);
  const std::size_t at = 1000;
  std::vector<float> l(12000, 0.0f), r(12000, 0.0f);
  l[at] = 1;
  const auto out = rig.run(l, r);
  const std::size_t wet = at + rig.p.voiceOutput(0).delay() + 1;  // one sample of voice delay
  EXPECT_NEAR(out[0][wet], 0.8f, 1e-6);
  EXPECT_NEAR(out[0][at + 5675], 0.6f, 1e-6);  // dry, after the latency at 48 kHz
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

// Only what the engine returns reaches the wet path: never the voice's unshifted input.
TEST(ProcessorAudio, OnlyTheEngineOutputIsWet) {
  for (bool early : {false, true}) {
    for (bool midSide : {false, true}) {
      Rig rig(early);
      rig.lib.ProcessMode(1);
      rig.set(0, midSide ? 1 : 0);
      rig.set(early ? 3 : brevik::kMixA, 100);
      rig.set(early ? 6 : brevik::kMixB, 100);
      if (!early) rig.set(brevik::kLowpassA, 20000);
      const auto out = rig.run(20000);
      EXPECT_TRUE(silent(out[0]) && silent(out[1])) << early << midSide;
    }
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
  rig.ctx->SetNumSamples(256);
  bool played = false;
  for (int i = 0; i < 30 && !played; ++i) played = !silentFor(rig.p, 256);
  EXPECT_TRUE(played) << "the next good blocks play again (voice B's dry signal after the latency)";
  processor idle(false);
  bind(2, 256);
  EXPECT_TRUE(silentFor(idle, 256)) << "not initialized";
}

std::vector<std::uint8_t> customState(processor& p) {
  io::BufferWriter w;
  EXPECT_FALSE(p.SaveCustomState(w));
  return w.Bytes();
}

// As a state load does it: read and check everything, then apply.
norvel::Error loadCustomState(processor& p, const std::vector<std::uint8_t>& bytes) {
  io::BytesReader r(bytes);
  auto apply = p.LoadCustomState(r);
  if (!apply.ok()) return apply.error();
  (*apply)();
  return {};
}

TEST(ProcessorState, CustomStateLayout) {
  processor modern(false), early(true);
  const auto m = customState(modern), e = customState(early);
  ASSERT_EQ(m.size(), 644u);
  ASSERT_EQ(e.size(), 292u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::bit_cast<double>(io::GetU64(m.data() + 8 * i)), 0) << "alias " << i;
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
    const auto fresh = customState(b);
    io::BytesReader r(bytes);
    auto apply = b.LoadCustomState(r);
    ASSERT_TRUE(apply.ok());
    EXPECT_EQ(customState(b), fresh) << "reading alone changes nothing";
    (*apply)();
    EXPECT_EQ(customState(b), bytes);
    EXPECT_EQ(b.bank().Value(2, 1), 0.25);
  }
}

TEST(ProcessorState, InvalidCustomStateChangesNothing) {
  processor source(false);
  source.AutomationParameterChanged(3, 0.5);  // alias 0 now 0
  const auto good = customState(source);
  auto withAlias = [&](int i, double v) {
    auto b = good;
    io::PutU64(b.data() + 8 * i, std::bit_cast<std::uint64_t>(v));
    return b;
  };
  const std::vector<std::uint8_t> shortBank(good.begin(), good.end() - 1);  // 611 bank bytes
  const std::vector<std::uint8_t> partial(good.begin(), good.begin() + 20);
  const struct {
    std::vector<std::uint8_t> bytes;
    std::string message;
  } cases[] = {
      {withAlias(1, 1.5), "invalid Brevik factory values"},
      {withAlias(2, std::nan("")), "invalid Brevik factory values"},
      {withAlias(0, -0.5), "invalid Brevik factory values"},
      {withAlias(3, -std::numeric_limits<double>::denorm_min()), "invalid Brevik factory values"},
      {withAlias(1, std::numeric_limits<double>::infinity()), "invalid Brevik factory values"},
      {withAlias(1, -std::numeric_limits<double>::infinity()), "invalid Brevik factory values"},
      {shortBank, "invalid program bank state"},
      {partial, "unexpected EOF"},
  };
  for (const auto& c : cases) {
    processor p(false);
    p.ApplyFactoryProgram(3);
    const auto before = customState(p);
    EXPECT_EQ(loadCustomState(p, c.bytes).Message(), c.message);
    EXPECT_EQ(customState(p), before);
  }
  // The aliases alone load and keep the slots.
  processor p(false);
  p.ApplyFactoryProgram(3);
  const auto before = customState(p);
  const std::vector<std::uint8_t> aliasesOnly(good.begin(), good.begin() + 32);
  ASSERT_FALSE(loadCustomState(p, aliasesOnly));
  EXPECT_EQ(p.aliases()[0]->GetNormalized(), 0);
  const auto after = customState(p);
  EXPECT_TRUE(std::equal(after.begin() + 32, after.end(), before.begin() + 32));
}

}  // namespace

// With the real engine: automation that moves the pitch slowly, across a ratio of 1, and program
// changes while playing keep every voice's output going; the output only ever moves further
// behind, by gliding.
TEST(ProcessorVoices, SweepsAndProgramChangesNeverLeaveAGap) {
  setenv("NORVEL_PITCH_LIBRARY", NORVEL_PITCH_LIBRARY_FILE, 1);
  for (bool early : {false, true}) {
    SCOPED_TRACE(early);
    processor p(early);
    ASSERT_FALSE(p.Initialize(48000, 512));
    ASSERT_FALSE(p.SetActive(true));
    auto ctx = norvel::process::NewContext(512, p.GetParameters());
    ctx->SampleRate = 48000;
    std::vector<float> l(512), r(512), o0(512), o1(512);
    const std::uint32_t pitchA = 1, pitchB = early ? 4 : 5;
    auto set = [&](std::uint32_t id, double plain) {
      p.AutomationParameterChanged(id, p.controls()[id]->Normalize(plain));
    };
    const int blocks = 48000 * 8 / 512;
    std::size_t delayBefore = 0;
    for (int b = 0; b < blocks; ++b) {
      for (int j = 0; j < 512; ++j) {
        l[j] = r[j] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * (b * 512 + j) / 48000.0));
      }
      if (b < blocks / 2) {
        const double cents = -20 + 40.0 * b / (blocks / 2);  // -20 to +20 over 4 s
        set(pitchA, cents);
        set(pitchB, -cents);
      } else if (b == blocks / 2) {
        delayBefore = p.voiceOutput(0).delay();
        p.ApplyFactoryProgram(3);  // "Distance Doppler": both voices raised
      } else if (b == blocks * 3 / 4) {
        p.ApplyFactoryProgram(1);
      }
      ctx->Input = {std::span<float>(l), std::span<float>(r)};
      ctx->Output = {std::span<float>(o0), std::span<float>(o1)};
      p.ProcessAudio(*ctx);
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(p.voiceOutput(i).gaps(), 0u) << i;
    EXPECT_GE(p.voiceOutput(0).delay(), delayBefore);
    p.Terminate();
  }
  unsetenv("NORVEL_PITCH_LIBRARY");
}
