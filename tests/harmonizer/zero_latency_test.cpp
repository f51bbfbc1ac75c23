// "Zero Latency" through the built modules of every format, as a player monitoring through the
// plug-in hears it: the dry sound is the input itself from the first frame, the voices come out
// where the aligned mode puts them, the host is told of no latency, and every format renders the
// same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "harmonizer/bundles.h"
#include "offlinehost/plugin.h"

namespace {

using bundles::kFormats;
using bundles::Render;
using bundles::Stereo;
using offlinehost::Plugin;

// Two different channels: tones over a little noise.
Stereo Music(std::size_t n, double rate) {
  Stereo s{std::vector<float>(n), std::vector<float>(n)};
  std::uint32_t x = 77;
  for (std::size_t j = 0; j < n; ++j) {
    const double t = static_cast<double>(j) / rate;
    x = x * 1664525u + 1013904223u;
    const double noise = 0.01 * (static_cast<double>(x >> 8) / 8388608.0 - 1.0);
    s.l[j] = static_cast<float>(0.3 * std::sin(2 * M_PI * 261.63 * t) + noise);
    s.r[j] = static_cast<float>(0.2 * std::sin(2 * M_PI * 392.0 * t) - 0.1 * std::sin(2 * M_PI * 1046.5 * t) + noise);
  }
  return s;
}

void Set(Plugin& p, const std::string& title, double plain) {
  const offlinehost::PluginParam* param = p.Find(title);
  ASSERT_NE(param, nullptr) << title;
  p.Set(*param, plain);
}

// The live windows of brevik-render --live, or the automatic ones.
void Windows(Plugin& p, bool live) {
  if (!live) return;
  Set(p, "Use Auto Settings", 0);
  Set(p, "Sequence", 20);
  Set(p, "Seek Window", 11);
  Set(p, "Overlap", 9);
}

// With the voices out of the mix, the output is the input itself, from the first frame, and the
// host is told of no latency: left and right as they came in, in either encoding (the dry path
// is never encoded), with either windows, at every rate, in both classes and every format.
TEST(ZeroLatency, TheDryPathIsTheInputItself) {
  for (const auto& f : kFormats) {
    auto module = offlinehost::PluginModule::Load(f.format, f.path);
    for (std::size_t cls = 0; cls < module->Classes().size(); ++cls) {
      for (double rate : {44100.0, 48000.0, 96000.0}) {
        const Stereo in = Music(static_cast<std::size_t>(rate * 0.3), rate);
        for (int midSide = 0; midSide < 2; ++midSide) {
          for (bool live : {false, true}) {
            auto p = module->Create(cls);
            if (live && p->Find("Use Auto Settings") == nullptr) continue;
            SCOPED_TRACE(std::string(offlinehost::FormatName(f.format)) + " " + module->Classes()[cls].name + " " +
                         std::to_string(rate) + (midSide ? " M/S" : " L/R") + (live ? " live" : " automatic"));
            Set(*p, "Encoding", midSide);
            Set(*p, "Mix A", -100);
            Set(*p, "Mix B", -100);
            Windows(*p, live);
            Set(*p, "Zero Latency", 1);
            const Stereo out = Render(*p, in, rate, 512);
            EXPECT_EQ(p->Latency(), 0u);
            EXPECT_TRUE(out.l == in.l);
            EXPECT_TRUE(out.r == in.r);
          }
        }
      }
    }
  }
}

// Bypassed with the mode on, the output is the input itself, from the first frame (LV2 calls the
// bypass its "Enabled" port, inverted).
TEST(ZeroLatency, BypassedTheOutputIsTheInput) {
  const double rate = 48000;
  const Stereo in = Music(static_cast<std::size_t>(rate * 0.3), rate);
  for (const auto& f : kFormats) {
    auto module = offlinehost::PluginModule::Load(f.format, f.path);
    for (std::size_t cls = 0; cls < module->Classes().size(); ++cls) {
      SCOPED_TRACE(std::string(offlinehost::FormatName(f.format)) + " " + module->Classes()[cls].name);
      auto p = module->Create(cls);
      if (f.format == offlinehost::Format::LV2) {
        Set(*p, "Enabled", 0);
      } else {
        Set(*p, "Bypass", 1);
      }
      Set(*p, "Zero Latency", 1);
      const Stereo out = Render(*p, in, rate, 512);
      EXPECT_TRUE(out.l == in.l && out.r == in.r);
    }
  }
}

// Where the energy of `x` lies, in frames: its centroid.
double Centroid(const std::vector<float>& x) {
  double sum = 0, weighted = 0;
  for (std::size_t j = 0; j < x.size(); ++j) {
    const double e = static_cast<double>(x[j]) * x[j];
    sum += e;
    weighted += e * static_cast<double>(j);
  }
  return weighted / sum;
}

// Switching the mode moves the dry path, never the voices: fully wet, the output is the same to
// the bit either way. A tone burst comes out of them about where the aligned mode's latency says:
// the splice search takes each sequence from anywhere in its seek window, and with quick seek and
// a tone they come up to half an overlap early (4.5 ms with the live windows), at 44.1 kHz in the
// current class 3.8 ms more, where the class keeps its released figure. Prints the delays.
TEST(ZeroLatency, TheVoicesStayWhereTheAlignedModePutsThem) {
  auto module = offlinehost::PluginModule::Load(kFormats[0].format, kFormats[0].path);
  for (std::size_t cls = 0; cls < module->Classes().size(); ++cls) {
    for (bool live : {false, true}) {
      for (double rate : {44100.0, 48000.0, 96000.0}) {
        // 400 ms of 440 Hz with edges of 20 ms, after a tenth of a second of silence: long against
        // the windows, so that its energy's centroid comes out where its middle does.
        const std::size_t n = static_cast<std::size_t>(rate * 0.9), start = static_cast<std::size_t>(rate * 0.1);
        const std::size_t length = static_cast<std::size_t>(rate * 0.4), edge = static_cast<std::size_t>(rate * 0.02);
        Stereo burst{std::vector<float>(n), std::vector<float>(n)};
        for (std::size_t j = 0; j < length; ++j) {
          const std::size_t e = std::min(j, length - 1 - j);
          const double g =
              e >= edge ? 1 : 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(e) / static_cast<double>(edge));
          burst.l[start + j] = burst.r[start + j] =
              static_cast<float>(0.5 * g * std::sin(2 * M_PI * 440 * static_cast<double>(j) / rate));
        }
        Stereo out[2];
        std::uint32_t aligned = 0;
        bool skipped = false;
        for (int zero = 0; zero < 2; ++zero) {
          auto p = module->Create(cls);
          if (live && p->Find("Use Auto Settings") == nullptr) {
            skipped = true;
            break;
          }
          Set(*p, "Mix A", 100);
          Set(*p, "Mix B", 100);
          Set(*p, "Delay A", 0);
          Set(*p, "Delay B", 0);
          Windows(*p, live);
          Set(*p, "Zero Latency", zero);
          out[zero] = Render(*p, burst, rate, 512);
          if (zero == 0) aligned = p->Latency();
        }
        if (skipped) continue;
        const std::string where =
            module->Classes()[cls].name + (live ? " live " : " automatic ") + std::to_string(rate);
        EXPECT_TRUE(out[1].l == out[0].l && out[1].r == out[0].r) << where;
        for (const std::vector<float>* voice : {&out[1].l, &out[1].r}) {
          const double delay = Centroid(*voice) - Centroid(burst.l);
          EXPECT_NEAR(delay, static_cast<double>(aligned), rate * 0.008) << where;
          std::printf("%s: voice %c %.1f ms behind the dry note (aligned latency %.1f ms)\n", where.c_str(),
                      voice == &out[1].l ? 'A' : 'B', 1000 * delay / rate, 1000 * aligned / rate);
        }
      }
    }
  }
}

// The three formats render the same samples with the mode on, dry sound and voices together.
TEST(ZeroLatency, EveryFormatRendersTheSameSamples) {
  const double rate = 48000;
  const Stereo in = Music(static_cast<std::size_t>(rate * 0.5), rate);
  for (std::size_t cls = 0; cls < 2; ++cls) {
    std::vector<Stereo> outs;
    for (const auto& f : kFormats) {
      auto module = offlinehost::PluginModule::Load(f.format, f.path);
      auto p = module->Create(cls);
      Set(*p, "Zero Latency", 1);
      outs.push_back(Render(*p, in, rate, 256));
      EXPECT_EQ(p->Latency(), 0u);
    }
    for (std::size_t k = 1; k < outs.size(); ++k) {
      EXPECT_TRUE(outs[k].l == outs[0].l && outs[k].r == outs[0].r) << offlinehost::FormatName(kFormats[k].format);
    }
  }
}

}  // namespace

namespace {

// The tail a host gives the plug-in after the input stops: past the latency and the reported
// tail the output stays below -80 dB FS, with the longest voice delays and the lowest low-pass
// (where it has one), aligned and with "Zero Latency", in either encoding.
TEST(Tail, TheOutputIsSilentPastTheLatencyAndTheTail) {
  const double rate = 48000;
  // LV2 has no word for a tail.
  for (const auto& f : {kFormats[0], kFormats[2]}) {
    auto module = offlinehost::PluginModule::Load(f.format, f.path);
    for (std::size_t cls = 0; cls < module->Classes().size(); ++cls) {
      for (int midSide = 0; midSide < 2; ++midSide) {
        for (int zero = 0; zero < 4; ++zero) {
          // Noise, and a constant at full scale, which the low-pass lets through whole.
          const bool constant = zero >= 2;
          auto p = module->Create(cls);
          const std::string where = module->Classes()[cls].name + (midSide ? " M/S" : " L/R") +
                                    (zero % 2 ? " zero latency" : "") + (constant ? ", constant" : ", noise");
          Set(*p, "Encoding", midSide);
          Set(*p, "Delay A", 200);
          Set(*p, "Delay B", 200);
          Set(*p, "Mix A", 100);
          Set(*p, "Mix B", 100);
          if (p->Find("Lowpass Filter A") != nullptr) {
            Set(*p, "Lowpass Filter A", 20);
            Set(*p, "Lowpass Filter B", 20);
          }
          Set(*p, "Zero Latency", zero % 2);
          // Half a second of loud sound, then silence for longer than any tail.
          const std::size_t burst = static_cast<std::size_t>(rate / 2), n = static_cast<std::size_t>(rate * 3);
          Stereo in{std::vector<float>(n), std::vector<float>(n)};
          std::uint32_t x = 5;
          for (std::size_t j = 0; j < burst; ++j) {
            x = x * 1664525u + 1013904223u;
            in.l[j] = constant ? 1.0f : static_cast<float>(static_cast<double>(x >> 8) / 8388608.0 - 1.0);
            in.r[j] = constant ? -1.0f : -in.l[j] * 0.7f;
          }
          const Stereo out = Render(*p, in, rate, 512);
          // Read once processing has run, as hosts read it.
          p->Start(rate, 512);
          const std::size_t ends = burst + p->Latency() + p->Tail();
          p->Stop();
          std::size_t last = 0;
          for (std::size_t j = 0; j < n; ++j) {
            if (std::fabs(out.l[j]) >= 1e-4f || std::fabs(out.r[j]) >= 1e-4f) last = j;
          }
          EXPECT_LT(last, ends) << where;
          EXPECT_LT(ends, n) << where;
          std::printf("%s %s: sounds %zu frames past the input, latency %u + tail %zu\n",
                      offlinehost::FormatName(f.format), where.c_str(), last + 1 - burst, p->Latency(),
                      ends - burst - p->Latency());
        }
      }
    }
  }
}

}  // namespace
