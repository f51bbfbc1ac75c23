// Manual windows and the bypass through the built bundle: the latency the host is told is the one
// the plug-in delays by, it is told once per change and only on the main thread, and the bypass
// is the input delayed by that latency.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "harmonizer/rig.h"

namespace {

using rig::Plugin;
using rig::Stereo;

struct Windows {
  double sequence, seek, overlap;
};

void setWindows(Plugin& p, const Windows& w) {
  p.edit("Use Auto Settings", 0);
  p.edit("Sequence", w.sequence);
  p.edit("Seek Window", w.seek);
  p.edit("Overlap", w.overlap);
}

// Fully dry against fully wet, as the other latency tests do, with manual windows set before the
// host starts the instance. The dry path comes exactly at the latency; the voices within 4 ms of
// it with seek windows up to 8 ms. A longer seek window leaves more room: the splice search may
// take each new sequence from anywhere in its window, and the figure counts on the middle of it,
// so there within half the window, and 1 ms for the bursts' edges, where the search leans to the
// louder end of the window.
TEST(LiveLatency, ManualWindowsReportTheVoicesDelayAtEveryRate) {
  const Windows windows[] = {{100, 22, 8}, {40, 15, 8}, {20, 11, 9}, {20, 8, 4}, {12, 4, 3}, {8, 2, 2}};
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    const std::vector<float> x = rig::Bursts(rate, 4);
    for (const Windows& w : windows) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(w.sequence) + "/" + std::to_string(w.seek) + "/" +
                   std::to_string(w.overlap) + " ms");
      auto render = [&](double mix) {
        Plugin p(rig::kCurrent);
        setWindows(p, w);
        p.edit("Mix A", mix);
        p.edit("Delay A", 0);
        p.edit("Lowpass Filter A", 20000);
        p.start(rate, 512);
        return std::make_pair(p.run({x, x}).l, p.latency());
      };
      const auto [dry, latency] = render(-100);
      for (std::size_t j = 0; j < x.size(); ++j) ASSERT_EQ(dry[j], j < latency ? 0.0f : x[j - latency]) << j;
      const double offset = rig::WetAfterDry(dry, render(100).first, rate);
      EXPECT_LT(std::fabs(offset), w.seek <= 8 ? 4.0 : w.seek / 2 + 1) << "wet after dry by " << offset << " ms";
    }
  }
}

// The short windows' figure, as the README gives it: 8/2/2 ms at 44.1 kHz holds back 563 frames
// (an overlap of 88, a cycle of 440 and the resampler's 35), plus 110 of reserve, less a lead of
// 88 (half the seek window and half the overlap).
TEST(LiveLatency, ShortWindowsAt44100) {
  Plugin p(rig::kCurrent);
  setWindows(p, {8, 2, 2});
  p.start(44100, 512);
  EXPECT_EQ(p.latency(), 585u);
  p.edit("Use Auto Settings", 1);
  EXPECT_EQ(p.latency(), 5384u);  // the automatic figure stays
}

// Every way the windows change tells the host once, on the main thread: the controller, the
// host's automation (told at the next main-thread call), a program, a state, the mode switch. A
// value sent again is no change.
TEST(LiveLatency, EveryChangeIsToldOnceAndOnlyOnTheMainThread) {
  Plugin p(rig::kCurrent);
  testhost::RecordingHandler handler;
  auto* c = p.controller();
  ASSERT_EQ(c->lpVtbl->setComponentHandler(c, handler.get()), vst3::kResultOk);
  p.start(48000, 512);
  const auto main = std::this_thread::get_id();
  // The restarts with `flags`, each on the main thread.
  auto restarts = [&](vst3::int32 flags) {
    int n = 0;
    for (const auto& call : handler.calls()) {
      if (call.method != "restartComponent") continue;
      EXPECT_TRUE(call.flags == vst3::kLatencyChanged || call.flags == vst3::kParamValuesChanged) << call.flags;
      EXPECT_EQ(call.thread, main);
      if (call.flags == flags) ++n;
    }
    return n;
  };
  auto told = [&] { return restarts(vst3::kLatencyChanged); };
  // The audio thread: two blocks, the first with the host's automation in it.
  auto audio = [&] {
    std::thread thread([&] { p.run(Stereo{std::vector<float>(1024), std::vector<float>(1024)}); });
    thread.join();
  };
  auto process = [&](const std::string& title, double plain) {
    p.automate(title, plain);
    audio();
  };

  EXPECT_EQ(p.latency(), 5675u);
  // The manual windows of a fresh instance are the engine's own: the mode alone changes nothing.
  p.edit("Use Auto Settings", 0);
  EXPECT_EQ(told(), 0);
  p.edit("Use Auto Settings", 1);
  p.edit("Sequence", 5);  // no latency of its own while automatic
  EXPECT_EQ(told(), 0);
  p.edit("Use Auto Settings", 0);  // controller: the mode
  EXPECT_EQ(told(), 1);
  p.edit("Use Auto Settings", 0);  // the same value again
  EXPECT_EQ(told(), 1);
  // A sequence of 5 ms raised to the least of 8, and the rest as the engine has them.
  const std::uint32_t manual = p.latency();
  EXPECT_LT(manual, 2000u);

  process("Sequence", 20);  // automation: nothing told from the audio thread...
  EXPECT_EQ(told(), 1);
  p.edit("Sequence", 20);  // ...the host's own copy of the value on the main thread carries it
  EXPECT_EQ(told(), 2);
  EXPECT_GT(p.latency(), manual);
  process("Sequence", 20);  // sent again
  p.normalized("Sequence");
  EXPECT_EQ(told(), 2);

  process("Overlap", 6);
  p.display("Mix A");  // any main-thread call carries it
  EXPECT_EQ(told(), 3);
  p.latency();

  const auto manualState = p.instance->componentState();
  p.edit("Program", 1);  // a program with automatic windows, applied by the audio thread
  audio();
  EXPECT_EQ(restarts(vst3::kParamValuesChanged), 0);
  p.normalized("Program");
  EXPECT_EQ(told(), 4);
  EXPECT_EQ(restarts(vst3::kParamValuesChanged), 1);  // and its values, once
  EXPECT_EQ(p.latency(), 5675u);
  ASSERT_EQ(p.instance->setComponentState(manualState), vst3::kResultOk);
  EXPECT_EQ(told(), 5);
  ASSERT_EQ(p.instance->setControllerState(manualState), vst3::kResultOk);  // the same again
  EXPECT_EQ(told(), 5);
  process("Use Auto Settings", 1);  // the mode, by automation
  p.normalized("Mix A");
  EXPECT_EQ(told(), 6);
  EXPECT_EQ(p.latency(), 5675u);

  // The host's stop and start around the change, with its own latency read: nothing more to tell.
  p.instance->stop();
  ASSERT_EQ(p.instance->component->lpVtbl->setActive(p.instance->component, 1), vst3::kResultOk);
  p.latency();
  ASSERT_EQ(p.instance->processor->lpVtbl->setProcessing(p.instance->processor, 1), vst3::kResultOk);
  EXPECT_EQ(told(), 6);
  ASSERT_EQ(c->lpVtbl->setComponentHandler(c, nullptr), vst3::kResultOk);
}

// After a change of the latency and the host's stop and start, the instance sounds exactly like
// a new one with the same values.
TEST(LiveLatency, TheRestartAfterAChangeSoundsLikeANewInstance) {
  const std::vector<float> l = rig::Sine(48000, 440, 48000), r = rig::Sine(48000, 330, 48000);
  Plugin changed(rig::kCurrent);
  changed.start(48000, 512);
  changed.run({l, r});
  changed.automate("Use Auto Settings", 0);
  changed.automate("Sequence", 12);
  changed.automate("Seek Window", 4);
  changed.automate("Overlap", 3);
  changed.run({l, r});
  changed.latency();
  changed.instance->stop();
  ASSERT_EQ(changed.instance->component->lpVtbl->setActive(changed.instance->component, 1), vst3::kResultOk);
  ASSERT_EQ(changed.instance->processor->lpVtbl->setProcessing(changed.instance->processor, 1), vst3::kResultOk);
  const Stereo after = changed.run({l, r});

  Plugin fresh(rig::kCurrent);
  setWindows(fresh, {12, 4, 3});
  fresh.start(48000, 512);
  EXPECT_EQ(fresh.latency(), changed.latency());
  const Stereo expected = fresh.run({l, r});
  EXPECT_EQ(after.l, expected.l);
  EXPECT_EQ(after.r, expected.r);
}

// The RMS of each 20 ms stretch of x from `from` on, against the RMS of the whole stretch.
double quietestStretch(const std::vector<float>& x, std::size_t from, std::size_t stretch) {
  double all = 0;
  for (std::size_t j = from; j < x.size(); ++j) all += x[j] * x[j];
  all = std::sqrt(all / static_cast<double>(x.size() - from));
  double quietest = 1e9;
  for (std::size_t at = from; at + stretch <= x.size(); at += stretch) {
    double e = 0;
    for (std::size_t j = at; j < at + stretch; ++j) e += x[j] * x[j];
    quietest = std::min(quietest, std::sqrt(e / static_cast<double>(stretch)));
  }
  return quietest / all;
}

// A long overlap from manual windows, then the engine's own windows, then a deep downward shift:
// the voice plays on, without fading out for a gap.
TEST(LiveLatency, LongOverlapThenAutomaticWindowsAndADeepShiftPlayOn) {
  const double rate = 48000;
  const auto x = rig::Sine(static_cast<std::size_t>(rate), 440, rate);
  Plugin p(rig::kCurrent);
  p.start(rate, 512);
  p.automate("Mix A", 100);
  p.automate("Use Auto Settings", 0);
  p.automate("Sequence", 70);
  p.automate("Overlap", 32);
  p.run({x, x});
  p.automate("Use Auto Settings", 1);
  p.run({x, x});
  p.automate("Semi Tones A", -1000);
  const std::vector<float> held = p.run({x, x}).l;
  const std::vector<float> later = p.run({x, x}).l;
  // Once the voice has taken the new shift in, every 20 ms of it sounds.
  EXPECT_GT(quietestStretch(held, static_cast<std::size_t>(rate * 0.2), 960), 0.5);
  EXPECT_GT(quietestStretch(later, 0, 960), 0.5);
}

// --- bypass ------------------------------------------------------------------------------------

TEST(LiveBypass, AnAutomatableToggleAfterEveryOtherParameter) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    SCOPED_TRACE(cls);
    Plugin p(cls);
    const vst3::ParameterInfo& last = p.infos[p.infos.size() - 2];
    EXPECT_EQ(testhost::FromU16(last.title), "Bypass");
    EXPECT_EQ(last.id, p.id("Program") + 1);  // 16 and 10: no saved ID moves
    EXPECT_EQ(p.infos[p.infos.size() - 3].id, p.id("Program"));
    EXPECT_EQ(last.flags & (vst3::kIsBypass | vst3::kCanAutomate), vst3::kIsBypass | vst3::kCanAutomate);
    EXPECT_EQ(last.stepCount, 1);
    EXPECT_EQ(last.defaultNormalizedValue, 0);
    // Not part of the programs or their memory.
    p.edit("Bypass", 1);
    p.edit("Program", 2);
    EXPECT_EQ(p.normalized("Bypass"), 1);
    p.edit("Program", 0);
    p.edit("Bypass", 0);
    p.edit("Program", 2);
    EXPECT_EQ(p.normalized("Bypass"), 0);
  }
}

// Bypassed, the output is the input delayed by the reported latency, to the bit, in either class
// and encoding, with the engine's windows or manual ones.
TEST(LiveBypass, BypassedIsTheInputAtTheLatency) {
  struct Case {
    const char* cls;
    bool midSide, manual;
  };
  const auto l = rig::Sine(24000, 440, 48000), r = rig::Sine(24000, 587, 48000, 0.3);
  for (const Case& c : {Case{rig::kCurrent, false, false}, Case{rig::kCurrent, true, true},
                        Case{rig::kEarly, false, false}, Case{rig::kEarly, true, false}}) {
    SCOPED_TRACE(std::string(c.cls) + (c.midSide ? " M/S" : " L/R") + (c.manual ? " manual" : ""));
    Plugin p(c.cls);
    if (c.midSide) p.edit("Encoding", 1);
    if (c.manual) setWindows(p, {20, 8, 4});
    p.edit("Bypass", 1);
    p.start(48000, 512);
    const Stereo out = p.run({l, r});
    const std::size_t latency = p.latency();
    for (std::size_t j = 0; j < l.size(); ++j) {
      ASSERT_EQ(out.l[j], j < latency ? 0.0f : l[j - latency]) << j;
      ASSERT_EQ(out.r[j], j < latency ? 0.0f : r[j - latency]) << j;
    }
  }
}

// Into bypass and back: a short crossfade, no step larger than the signal's own, and the voices
// never stopped: once the fade back is over, the output is the one of an instance that was never
// bypassed.
TEST(LiveBypass, SwitchesCrossfadeAndTheVoicesKeepRunning) {
  const double rate = 48000;
  const auto x = rig::Sine(static_cast<std::size_t>(rate), 220, rate);

  auto render = [&](bool switching) {
    Plugin p(rig::kCurrent);
    p.edit("Mix A", 100);  // voice A fully wet: as far from the dry signal as it gets
    p.edit("Semi Tones A", 700);
    p.start(rate, 512);
    Stereo out{{}, {}};
    for (int block = 0; block < 3; ++block) {
      if (switching && block == 1) p.automate("Bypass", 1);
      if (switching && block == 2) p.automate("Bypass", 0);
      const Stereo part = p.run({x, x});
      out.l.insert(out.l.end(), part.l.begin(), part.l.end());
    }
    return out.l;
  };
  const std::vector<float> switched = render(true), plain = render(false);
  const std::size_t second = static_cast<std::size_t>(rate), fade = static_cast<std::size_t>(rate / 100);
  // The signal's own steps: the input's and the shifted voice's.
  double own = 0;
  for (std::size_t j = 1; j < x.size(); ++j) own = std::max(own, static_cast<double>(std::fabs(x[j] - x[j - 1])));
  for (std::size_t j = second / 2; j < second; ++j) {
    own = std::max(own, static_cast<double>(std::fabs(plain[j] - plain[j - 1])));
  }
  for (std::size_t j = 1; j < switched.size(); ++j) {
    ASSERT_LE(std::fabs(switched[j] - switched[j - 1]), own * 1.25) << j;
  }
  for (std::size_t j = 0; j < switched.size(); ++j) {
    if (j < second || j >= 2 * second + fade) {
      ASSERT_EQ(switched[j], plain[j]) << j;
    }
  }
  // In between: the input delayed by the latency, once the fade in is over.
  const std::size_t latency = 5675;
  for (std::size_t j = second + fade; j < 2 * second; ++j) ASSERT_EQ(switched[j], x[(j - latency) % second]) << j;
}

// A project saved bypassed reopens bypassed; a state from before the bypass existed loads playing.
TEST(LiveBypass, SavedWithTheStateAndOffInOlderStates) {
  Plugin saved(rig::kCurrent);
  saved.edit("Bypass", 1);
  const auto state = saved.instance->componentState();
  Plugin reopened(rig::kCurrent);
  ASSERT_EQ(reopened.instance->setComponentState(state), vst3::kResultOk);
  EXPECT_EQ(reopened.normalized("Bypass"), 1);

  // The same without its bypass and "Zero Latency" records, as states were written before: the
  // count two less and the last two records cut out.
  std::vector<std::uint8_t> older = state;
  older.erase(older.begin() + 14 + 12 * 16, older.begin() + 14 + 12 * 18);
  const std::int32_t count = 16;
  std::memcpy(older.data() + 10, &count, 4);
  reopened.edit("Zero Latency", 1);
  ASSERT_EQ(reopened.instance->setComponentState(older), vst3::kResultOk);
  EXPECT_EQ(reopened.normalized("Bypass"), 0);
  EXPECT_EQ(reopened.normalized("Zero Latency"), 0);
}

}  // namespace

namespace {

// --- zero latency ------------------------------------------------------------------------------

// The last parameter of both classes, after the bypass, so that no saved ID moves; a switch the
// host must not offer as an automation lane (it moves the latency), saved with the state and in
// no program. The host hears of each change of the latency once, on the main thread, whether the
// controller or its automation (told at the next main-thread call) switched it.
TEST(LiveZeroLatency, AStateSwitchOutsideThePrograms) {
  for (const char* cls : {rig::kCurrent, rig::kEarly}) {
    SCOPED_TRACE(cls);
    Plugin p(cls);
    const vst3::ParameterInfo& last = p.infos.back();
    EXPECT_EQ(testhost::FromU16(last.title), "Zero Latency");
    EXPECT_EQ(last.id, p.id("Program") + 2);  // 17 and 11
    EXPECT_EQ(last.flags & vst3::kCanAutomate, 0);
    EXPECT_EQ(last.stepCount, 1);
    EXPECT_EQ(last.defaultNormalizedValue, 0);

    testhost::RecordingHandler handler;
    auto* c = p.controller();
    ASSERT_EQ(c->lpVtbl->setComponentHandler(c, handler.get()), vst3::kResultOk);
    p.start(48000, 512);
    const auto main = std::this_thread::get_id();
    auto told = [&] {
      int n = 0;
      for (const auto& call : handler.calls()) {
        if (call.method != "restartComponent" || call.flags != vst3::kLatencyChanged) continue;
        EXPECT_EQ(call.thread, main);
        ++n;
      }
      return n;
    };
    EXPECT_EQ(p.latency(), 5675u);
    p.edit("Zero Latency", 1);
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(p.latency(), 0u);
    p.edit("Zero Latency", 1);  // the same again
    p.edit("Program", 2);       // not part of a program
    EXPECT_EQ(p.normalized("Zero Latency"), 1);
    EXPECT_EQ(told(), 1);
    p.automate("Zero Latency", 0);  // the host sends it anyway: taken
    std::thread([&] { p.run(Stereo{std::vector<float>(512), std::vector<float>(512)}); }).join();
    EXPECT_EQ(told(), 1);
    p.normalized("Mix A");
    EXPECT_EQ(told(), 2);
    EXPECT_EQ(p.latency(), 5675u);

    p.edit("Zero Latency", 1);
    const auto state = p.instance->componentState();
    Plugin reopened(cls);
    ASSERT_EQ(reopened.instance->setComponentState(state), vst3::kResultOk);
    EXPECT_EQ(reopened.normalized("Zero Latency"), 1);
    EXPECT_EQ(reopened.instance->componentState(), state);
    ASSERT_EQ(c->lpVtbl->setComponentHandler(c, nullptr), vst3::kResultOk);
  }
}

}  // namespace
