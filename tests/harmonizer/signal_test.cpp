/*
 * Checks the signal code below the plug-in: the delay line, the one-pole low-pass, rounding, and
 * the block loops that take input in and mix voices. Small cases with worked values fix the
 * behaviour of single calls. The faster forms are then held to plain sample-by-sample versions:
 * runs through the delay line against single writes, and block loops against formulas written out
 * here. What is compared is the output and also the state left behind, because the next call
 * carries on from it.
 */
#include "harmonizer/signal/signal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "harmonizer/signal/blocks.h"

namespace {

using brevik::signal::finiteOr0;
using brevik::signal::lowpass;
using brevik::signal::ring;
using brevik::signal::roundHalfEven;

// write() stores a sample and returns the one it pushes out, stored `size` writes earlier. With
// size 3 the first three calls return the initial zeros and the fourth returns 1. reset() takes
// the capacity first, then the size.
TEST(Ring, DelaysByExactlyItsSize) {
  ring r;
  r.reset(8, 3);
  std::vector<float> out;
  for (int i = 1; i <= 6; ++i) out.push_back(r.write(static_cast<float>(i)));
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 2, 3}));
}

TEST(Ring, GrowingZeroesTheNewPartAndShrinkingKeepsTheRest) {
  ring r;
  r.reset(8, 4);
  for (int i = 1; i <= 6; ++i) r.write(static_cast<float>(i));  // holds 5 6 3 4, index 2
  // The line now holds 5 6 3 4 0 0 and the position stays at 2, so reading goes on with 3 4, then
  // the two new zeros, then wraps to 5 6.
  r.resize(6);
  EXPECT_EQ(r.index, 2u);
  std::vector<float> out;
  for (int i = 0; i < 6; ++i) out.push_back(r.write(0));
  EXPECT_EQ(out, (std::vector<float>{3, 4, 0, 0, 5, 6}));
  // Shrinking below the position starts over at 0, keeping the old samples there.
  for (int i = 1; i <= 3; ++i) r.write(static_cast<float>(10 + i));  // 0 0 11 12 13 0, index 5
  r.resize(3);
  // Position 5 no longer exists in a line of 3, so it goes back to 0, and the places kept are 0 0
  // 11.
  EXPECT_EQ(r.index, 0u);
  out.clear();
  for (int i = 0; i < 3; ++i) out.push_back(r.write(0));
  EXPECT_EQ(out, (std::vector<float>{0, 0, 11}));
  // The capacity bounds every length.
  r.resize(100);
  EXPECT_EQ(r.size, 8u);
}

// Runs go through in whole spans; what comes out and what the line holds afterwards, sample by
// sample and place by place, must be what single writes give: a later resize sees the layout.
TEST(Ring, RunsMatchSingleWritesInOutputAndLayout) {
  for (std::size_t size : {0u, 1u, 2u, 3u, 7u, 16u}) {
    // A size of 0 still gets one start position, so the line without delay is covered as well. The
    // longest run, 40, wraps a line of 7 more than five times.
    for (std::size_t start = 0; start < std::max<std::size_t>(size, 1); ++start) {
      for (std::size_t n : {0u, 1u, 2u, 5u, 7u, 16u, 23u, 40u}) {
        SCOPED_TRACE(testing::Message() << "size " << size << " index " << start << " run " << n);
        ring single, runs, taken;
        // Room for a second line, and none.
        const std::size_t capacity = std::max<std::size_t>(size, 1) * ((start + n) % 2 == 0 ? 2 : 1);
        // The capacity is twice the size when start + n is even and just the size when it is odd:
        // size 7 with start 3 and run 5 gets 14 places, with start 2 it gets 7.
        single.reset(capacity, size);
        // Old samples start at 100 and the run's values stay at 40 or below, so a wrong output
        // shows which of the two it came from.
        for (std::size_t i = 0; i < capacity; ++i) single.samples[i] = 100.0f + static_cast<float>(i);
        single.index = start;
        runs = single;
        taken = single;
        std::vector<float> expected, got;
        for (std::size_t i = 0; i < n; ++i) expected.push_back(single.write(static_cast<float>(i + 1)));
        for (std::size_t i = 0; i < n; ++i) got.push_back(static_cast<float>(i + 1));
        // The same run taken where the delay holds it: every output exactly once, in order.
        std::vector<float> outputs(n, -1.0f);
        std::size_t next = 0;
        // delay() hands out spans of old samples through the first callback and stores the new
        // ones through the second. The first checks that each span begins where the last one
        // ended, so a gap or a repeat fails at once.
        taken.delay(
            got.data(), n,
            [&](const float* from, std::size_t at, std::size_t k) {
              EXPECT_EQ(at, next);
              for (std::size_t i = 0; i < k; ++i) outputs[at + i] = from[i];
              next = at + k;
            },
            [](float* to, const float* from, std::size_t k) { std::copy(from, from + k, to); });
        // Catches a run that stops early; for an empty run `next` stays 0.
        EXPECT_EQ(next, n);
        // Works in place: `got` goes in as the input and comes back as the output. That is why
        // delay() above, which reads the same buffer, has to run first.
        runs.process(got.data(), n);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(outputs, expected);
        // What lies beyond the size is never read (growing zeroes it first).
        for (const ring* r : {&runs, &taken}) {
          EXPECT_TRUE(std::equal(single.samples.begin(), single.samples.begin() + static_cast<std::ptrdiff_t>(size),
                                 r->samples.begin()));
          EXPECT_EQ(r->index, single.index);
        }
      }
    }
  }
}

TEST(Lowpass, BilinearCoefficients) {
  lowpass f;
  EXPECT_EQ(f.process(1), 0);  // mute before the first set
  f.set(44100, 1000);
  // The two coefficients belong together: gain is (1 - feedback) / 2, here (1 - 0.866788) / 2 =
  // 0.066606, which lets a constant signal through at its own level.
  EXPECT_NEAR(f.gain, 0.066606, 1e-6);
  EXPECT_NEAR(f.feedback, 0.866788, 1e-6);
  f.set(44100, 30000);  // above Nyquist: capped
  EXPECT_NEAR(f.gain, 0.999704, 1e-6);
  EXPECT_NEAR(f.feedback, -0.999408, 1e-6);
  f.set(48000, 0);  // a factory value of 0 Hz: practically closed
  EXPECT_LT(f.gain, 1e-13);
  // Impulse response of the recursion.
  lowpass g;
  // A fresh filter, because `f` has already processed a sample and the impulse needs an empty
  // history.
  g.set(44100, 1000);
  const double y0 = g.process(1);
  EXPECT_DOUBLE_EQ(y0, g.gain);
  // The input before counts with the same gain as the current one, so the second output is
  // 0.066606 + 0.866788 * 0.066606, about 0.12434, although the input is already 0.
  EXPECT_DOUBLE_EQ(g.process(0), g.gain + g.feedback * y0);
}

// std::round would move halves away from zero and give 3 for 2.5 and 44101 for 44100.5. Values
// just beside a half still go to the nearest integer.
TEST(Rounding, HalvesGoToEven) {
  const struct {
    double in, out;
  } cases[] = {{0.5, 0},    {1.5, 2},    {2.5, 2},         {-0.5, 0},        {-1.5, -2},
               {2.4999, 2}, {2.5001, 3}, {44100.5, 44100}, {44101.5, 44102}, {480, 480}};
  for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

// The block loops against their per-sample formulas, bit for bit, in both the eight-lane and
// the baseline form: runs that are not a whole number of vectors, and samples that are not
// finite, extreme, subnormal or signed zeros.
TEST(BlockLoops, MatchTheirFormulasInBothForms) {
  namespace sig = brevik::signal;
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            3.4e38f,
                            -3.4e38f,
                            1e-40f,
                            -0.0f,
                            0.0f};
  // Five groups of eight and five samples over, so the loops also have to deal with a remainder.
  const std::size_t n = 45;
  auto signal = [&](std::uint32_t seed) {
    std::vector<float> v(n);
    for (std::size_t j = 0; j < n; ++j) {
      seed = seed * 1664525u + 1013904223u;
      // The upper 24 bits of the seed are scaled to -1 up to just under 1; a float holds 24 bits
      // exactly, so nothing is rounded here.
      v[j] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    // The eight special values land 5 places apart, beginning at 0 to 6 depending on the seed. The
    // last is at 41 at most, so none overwrites another.
    for (std::size_t k = 0; k < std::size(specials); ++k) v[(seed % 7 + 5 * k) % n] = specials[k];
    return v;
  };
  // Compares bits because == would call a NaN different from itself and -0 the same as 0.
  auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t j = 0; j < a.size(); ++j) {
      if (std::bit_cast<std::uint32_t>(a[j]) != std::bit_cast<std::uint32_t>(b[j])) return false;
    }
    return true;
  };
  const std::vector<float> in0 = signal(1), in1 = signal(2), wet0 = signal(3), wet1 = signal(4), dry0 = signal(5),
                           dry1 = signal(6), held0 = signal(7), held1 = signal(8);
  // What the voice delays hold is always finite: it was checked on the way in.
  std::vector<float> voiceHeld0 = dry0, voiceHeld1 = dry1;
  for (auto* held : {&voiceHeld0, &voiceHeld1}) {
    for (float& x : *held) x = finiteOr0(x);
  }
  const sig::gains g0{static_cast<float>(0.45), static_cast<float>(0.55)}, g1{static_cast<float>(0.7), 0.3};
  lowpass filters[2];
  filters[0].set(48000, 5000);
  filters[1].set(48000, 1200);
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "baseline");
    // The switch stays in force after this call, so the test turns it on again at the end for
    // whatever runs later.
    sig::allowWideVectors(wide);
    for (sig::voiceFeed feed :
         {sig::voiceFeed::channels, sig::voiceFeed::midSide, sig::voiceFeed::lowpass, sig::voiceFeed::midSideLowpass}) {
      for (bool delayed : {true, false}) {
        // Mid and side into the filters through the voice delays comes only with all four lines.
        const bool throughDelays = feed == sig::voiceFeed::midSideLowpass;
        if (throughDelays && !delayed) continue;
        SCOPED_TRACE(testing::Message() << "feed " << static_cast<int>(feed) << (delayed ? " delayed" : ""));
        std::vector<float> line0 = held0, line1 = held1, voiceLine0 = voiceHeld0, voiceLine1 = voiceHeld1,
                           dry[2] = {std::vector<float>(n), std::vector<float>(n)},
                           voice[2] = {std::vector<float>(n), std::vector<float>(n)};
        // Two equal sets of filters, one for the loop and one for the formulas, since each run
        // changes their state.
        lowpass f[2] = {filters[0], filters[1]}, expectedFilter[2] = {filters[0], filters[1]};
        sig::inputRun run{{in0.data(), in1.data()},
                          {delayed ? line0.data() : nullptr, delayed ? line1.data() : nullptr},
                          {dry[0].data(), dry[1].data()},
                          {voice[0].data(), voice[1].data()},
                          n,
                          {throughDelays ? voiceLine0.data() : nullptr, throughDelays ? voiceLine1.data() : nullptr}};
        sig::takeInput(run, feed, f);
        std::vector<float> eLine[2] = {held0, held1}, eVoiceLine[2] = {voiceHeld0, voiceHeld1},
                           eDry[2] = {std::vector<float>(n), std::vector<float>(n)},
                           eVoice[2] = {std::vector<float>(n), std::vector<float>(n)};
        for (std::size_t j = 0; j < n; ++j) {
          const float x[2] = {finiteOr0(in0[j]), finiteOr0(in1[j])};
          for (int c = 0; c < 2; ++c) {
            // The old sample is read before the new one replaces it; swapped, the dry output would
            // be the input without delay.
            eDry[c][j] = delayed ? eLine[c][j] : x[c];
            eLine[c][j] = x[c];
            // The filter runs only for this feed. Running it for the others would move its state
            // and break the comparison of states below.
            eVoice[c][j] = feed == sig::voiceFeed::lowpass ? static_cast<float>(expectedFilter[c].process(x[c])) : x[c];
          }
          if (feed == sig::voiceFeed::midSide || throughDelays) {
            // Double precision matters for the extreme samples: 3.4e38 + 3.4e38 overflows a float,
            // while half of the sum fits again.
            const double l = x[0], r = x[1];
            eVoice[0][j] = static_cast<float>((l + r) * 0.5);
            eVoice[1][j] = static_cast<float>((l - r) * 0.5);
          }
          if (throughDelays) {
            for (int c = 0; c < 2; ++c) {
              // With this feed the line stores mid and side unfiltered, and the filter works on
              // what comes out of it, so the filter comes after the delay.
              const float out = eVoiceLine[c][j];
              eVoiceLine[c][j] = eVoice[c][j];
              eVoice[c][j] = static_cast<float>(expectedFilter[c].process(out));
            }
          }
        }
        for (int c = 0; c < 2; ++c) {
          EXPECT_TRUE(same(dry[c], eDry[c])) << c;
          EXPECT_TRUE(same(voice[c], eVoice[c])) << c;
          EXPECT_EQ(f[c].state, expectedFilter[c].state) << c;
        }
        if (delayed) {
          EXPECT_TRUE(same(line0, eLine[0]) && same(line1, eLine[1]));
        }
        if (throughDelays) {
          EXPECT_TRUE(same(voiceLine0, eVoiceLine[0]) && same(voiceLine1, eVoiceLine[1]));
        }
      }
    }

    std::vector<float> out0(n), out1(n), e0(n), e1(n);
    sig::mixVoice(out0.data(), dry0.data(), wet0.data(), n, g0);
    for (std::size_t j = 0; j < n; ++j) {
      const double w = finiteOr0(wet0[j]);
      // The mix itself can leave the range of a float or take in a NaN from the dry side, so the
      // result is checked again after the conversion.
      e0[j] = finiteOr0(static_cast<float>(static_cast<double>(dry0[j]) * g0.dry + w * g0.wet));
    }
    EXPECT_TRUE(same(out0, e0));

    sig::mixMidSide(out0.data(), out1.data(), dry0.data(), dry1.data(), wet0.data(), wet1.data(), n, g0, g1);
    for (std::size_t j = 0; j < n; ++j) {
      const double a = finiteOr0(wet0[j]), b = finiteOr0(wet1[j]);
      // Left is mid plus side and right is mid minus side, without halving, since that was done on
      // the way in: 0.5 and -0.25 give 0.125 and 0.375, which add up to 0.5 and subtract to -0.25.
      e0[j] = finiteOr0(static_cast<float>(static_cast<double>(dry0[j]) * g0.dry + (a + b) * g0.wet));
      e1[j] = finiteOr0(static_cast<float>(static_cast<double>(dry1[j]) * g1.dry + (a - b) * g1.wet));
    }
    EXPECT_TRUE(same(out0, e0));
    EXPECT_TRUE(same(out1, e1));

    sig::keepFinite(out0.data(), wet0.data(), n);
    for (std::size_t j = 0; j < n; ++j) e0[j] = finiteOr0(wet0[j]);
    EXPECT_TRUE(same(out0, e0));
  }
  sig::allowWideVectors(true);
}

}  // namespace
