#include "harmonizer/signal/signal.h"

#include <gtest/gtest.h>

namespace {

using brevik::signal::lowpass;
using brevik::signal::ring;
using brevik::signal::roundHalfEven;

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
  r.resize(6);
  EXPECT_EQ(r.index, 2u);
  std::vector<float> out;
  for (int i = 0; i < 6; ++i) out.push_back(r.write(0));
  EXPECT_EQ(out, (std::vector<float>{3, 4, 0, 0, 5, 6}));
  // Shrinking below the position starts over at 0, keeping the old samples there.
  for (int i = 1; i <= 3; ++i) r.write(static_cast<float>(10 + i));  // 0 0 11 12 13 0, index 5
  r.resize(3);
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
    for (std::size_t start = 0; start < std::max<std::size_t>(size, 1); ++start) {
      for (std::size_t n : {0u, 1u, 2u, 5u, 7u, 16u, 23u, 40u}) {
        SCOPED_TRACE(testing::Message() << "size " << size << " index " << start << " run " << n);
        ring single, runs;
        // Room for a second line, and none.
        const std::size_t capacity = std::max<std::size_t>(size, 1) * ((start + n) % 2 == 0 ? 2 : 1);
        single.reset(capacity, size);
        for (std::size_t i = 0; i < capacity; ++i) single.samples[i] = 100.0f + static_cast<float>(i);
        single.index = start;
        runs = single;
        std::vector<float> expected, got;
        for (std::size_t i = 0; i < n; ++i) expected.push_back(single.write(static_cast<float>(i + 1)));
        for (std::size_t i = 0; i < n; ++i) got.push_back(static_cast<float>(i + 1));
        runs.process(got.data(), n);
        EXPECT_EQ(got, expected);
        // What lies beyond the size is never read (growing zeroes it first).
        EXPECT_TRUE(std::equal(single.samples.begin(), single.samples.begin() + static_cast<std::ptrdiff_t>(size),
                               runs.samples.begin()));
        EXPECT_EQ(runs.index, single.index);
      }
    }
  }
}

TEST(Lowpass, BilinearCoefficients) {
  lowpass f;
  EXPECT_EQ(f.process(1), 0);  // mute before the first set
  f.set(44100, 1000);
  EXPECT_NEAR(f.gain, 0.066606, 1e-6);
  EXPECT_NEAR(f.feedback, 0.866788, 1e-6);
  f.set(44100, 30000);  // above Nyquist: capped
  EXPECT_NEAR(f.gain, 0.999704, 1e-6);
  EXPECT_NEAR(f.feedback, -0.999408, 1e-6);
  f.set(48000, 0);  // a factory value of 0 Hz: practically closed
  EXPECT_LT(f.gain, 1e-13);
  // Impulse response of the recursion.
  lowpass g;
  g.set(44100, 1000);
  const double y0 = g.process(1);
  EXPECT_DOUBLE_EQ(y0, g.gain);
  EXPECT_DOUBLE_EQ(g.process(0), g.gain + g.feedback * y0);
}

TEST(Rounding, HalvesGoToEven) {
  const struct {
    double in, out;
  } cases[] = {{0.5, 0},    {1.5, 2},    {2.5, 2},         {-0.5, 0},        {-1.5, -2},
               {2.4999, 2}, {2.5001, 3}, {44100.5, 44100}, {44101.5, 44102}, {480, 480}};
  for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

}  // namespace
