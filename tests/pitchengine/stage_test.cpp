// Each stage of the engine alone against values worked out by hand from
// its definition, on inputs short enough to follow on paper, so that a
// change of the checksum can be traced to the stage that made it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pitchengine/fifo_capacity_scope.h"
#include "resampler.h"
#include "time_stretcher.h"

using pitchengine::AntiAliasFilter;
using pitchengine::FirFilter;
using pitchengine::Resampler;
using pitchengine::TimeStretcher;

namespace {

// A mono stretcher at 8000 Hz with 8 ms sequences (64 frames), a 1 ms seek
// window (8 candidate offsets) and the shortest overlap (16 frames): one
// cycle needs 8 + max(48 + 16, 64) = 72 frames after the 16 that fill the
// overlap, emits 64 - 16 = 48 and skips 48.
std::unique_ptr<TimeStretcher> smallStretcher() {
    FifoCapacityScope scope(1024);
    std::unique_ptr<TimeStretcher> s(TimeStretcher::create());
    s->setChannels(1);
    s->setParameters(8000, 8, 1, 1);
    return s;
}

std::vector<float> drain(pitchengine::SampleFifo& fifo, unsigned channels) {
    std::vector<float> out(std::size_t{fifo.numFrames()} * channels);
    fifo.takeFrames(out.data(), fifo.numFrames());
    return out;
}

std::vector<float> ramp(int from, int to) {
    std::vector<float> v;
    for (int k = from; k < to; ++k) v.push_back(static_cast<float>(k));
    return v;
}

}  // namespace

TEST(PitchStageStretcher, RampCrossFadesFromTheOverlapThenRunsOn) {
    auto s = smallStretcher();
    ASSERT_EQ(s->getSequenceFrames(), 64);
    ASSERT_EQ(s->getSeekFrames(), 8);
    ASSERT_EQ(s->getOverlapLength(), 16);
    ASSERT_EQ(s->getFramesRequired(), 72);

    // Frames 0..15 fill the overlap; 16..87 are one cycle's worth. Every
    // candidate correlates positively and the later ones more, so the last
    // offset, 7, wins: the cross-fade mixes i (overlap) with 23 + i (input)
    // as ((23 + i) i + i (16 - i)) / 16 = 39 i / 16, then the input frames
    // 39..70 follow, and 71..86 become the next overlap.
    const auto first = ramp(0, 88);
    s->putFrames(first.data(), 88);
    std::vector<float> out = drain(s->output(), 1);
    ASSERT_EQ(out.size(), 48u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(out[k], 39.0f * k / 16) << k;
    for (int k = 16; k < 48; ++k) EXPECT_EQ(out[k], k + 23.0f) << k;
    EXPECT_EQ(s->input().numFrames(), 24u);  // 72 - 48 skipped: frames 64..87 wait

    // The next cycle starts from frame 64: offset 7 again, where the
    // overlap 71..86 and the input agree, so the ramp runs on unbroken.
    const auto second = ramp(88, 136);
    s->putFrames(second.data(), 48);
    out = drain(s->output(), 1);
    ASSERT_EQ(out.size(), 48u);
    for (int k = 0; k < 48; ++k) EXPECT_EQ(out[k], 71.0f + k) << k;
}

TEST(PitchStageStretcher, SearchPicksWhereTheSlopedOverlapPeaks) {
    // An overlap of ones is weighted by i (16 - i), largest at i = 8. With a
    // single 2 at input frame 11 (after the overlap), offset o correlates
    // 2 (11 - o)(5 + o): 110, 120, 126, 128, 126, ... so offset 3 wins and
    // the spike lands on the middle of the cross-fade: (2 * 8 + 8) / 16.
    auto s = smallStretcher();
    std::vector<float> in(88, 0.0f);
    for (int k = 0; k < 16; ++k) in[k] = 1.0f;
    in[16 + 11] = 2.0f;
    s->putFrames(in.data(), 88);
    const std::vector<float> out = drain(s->output(), 1);
    ASSERT_EQ(out.size(), 48u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], i == 8 ? 1.5f : (16.0f - i) / 16) << i;
    for (int k = 16; k < 48; ++k) EXPECT_EQ(out[k], 0.0f) << k;
    // Skipping 48 from offset 0 of the held frames leaves 24, whatever the offset.
    EXPECT_EQ(s->input().numFrames(), 24u);
}

// The resampler without its filter, through its own input and output: a
// straight line y = a (x + 1) must come out sampled every `rate` frames,
// starting from the zero before the first frame and going on seamlessly
// into the next block.
TEST(PitchStageResampler, LinesAreSampledEveryRateFrames) {
    struct Case {
        float rate;
        std::vector<float> first, second, expected;
    };
    const Case cases[] = {
        // Positions -1, 0.5, 2, 3.5, 5 | 6.5, 8 of y = 2 (x + 1).
        {1.5f, {2, 4, 6, 8, 10, 12}, {14, 16, 18}, {0, 3, 6, 9, 12, 15, 18}},
        // Positions -1, -0.25, 0.5, 1.25, 2 | 2.75, 3.5 of y = 4 (x + 1).
        {0.75f, {4, 8, 12}, {16, 20}, {0, 3, 6, 9, 12, 15, 18}},
        // Every other frame, and the first block's last frame carried over.
        {2.0f, {1, 2, 3, 4}, {5, 6, 7, 8}, {0, 2, 4, 6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        FifoCapacityScope scope(1024);
        std::unique_ptr<Resampler> r(Resampler::create());
        r->setChannels(1);
        r->enableAntiAlias(false);
        r->setRate(c.rate);
        r->putFrames(c.first.data(), static_cast<unsigned>(c.first.size()));
        r->putFrames(c.second.data(), static_cast<unsigned>(c.second.size()));
        EXPECT_EQ(drain(r->output(), 1), c.expected);
    }
}

namespace {

// The 32-tap filter designed for a cutoff of a quarter of the rate, as
// the resampler builds it for rates 2 and 0.5.
std::unique_ptr<FirFilter> quarterBandFilter() {
    AntiAliasFilter design(32);
    design.setCutoff(0.25);
    std::unique_ptr<FirFilter> fir(FirFilter::create());
    fir->setCoefficients(design.filter().getCoefficients(), 32, 14);
    return fir;
}

}  // namespace

// The anti-alias filter's impulse response, worked out from the design: tap
// n = i - 16 is w(n) h(n) 16384 / S rounded away by a half, with h(0) = 1,
// h(n) = sin(n P / 2) / (n P) and the Hamming window w(n) = 0.54 + 0.46
// cos(n 2P / 32); the weights sum to S = 1.49859. So the centre tap is
// 16384 / S + 0.5 = 10933.44, its neighbours w(1) / P = 0.315497 of that
// (+ 0.5), the taps at +-3 -0.0978779 of it (- 0.5), and the even taps only
// the half. An impulse at input 31 gives out[j] = tap(31 - j) / 16384.
TEST(PitchStageAntiAlias, ImpulseResponseIsTheWindowedSinc) {
    auto fir = quarterBandFilter();
    std::vector<float> in(64, 0.0f), out(64, -7.0f);
    in[31] = 1.0f;
    ASSERT_EQ(fir->evaluate(out.data(), in.data(), 64, 1), 32);
    EXPECT_NEAR(out[15], 10933.44 / 16384, 2e-6);  // the centre: input 31 - 16
    EXPECT_NEAR(out[14], 3449.80 / 16384, 2e-6);
    EXPECT_NEAR(out[16], 3449.80 / 16384, 2e-6);
    EXPECT_NEAR(out[12], -1070.59 / 16384, 2e-6);
    EXPECT_NEAR(out[18], -1070.59 / 16384, 2e-6);
    for (int j : {1, 3, 5, 7, 9, 11, 13, 17, 19, 21, 23, 25, 27, 29, 31}) {
        EXPECT_NEAR(std::fabs(out[j]), 0.5 / 16384, 1e-8)
            << j;  // even taps: only the rounding half
    }
    EXPECT_EQ(out[32], -7.0f);  // frames - 32 outputs, no more

    // Stereo (the vector filter): the same response on the left, nothing
    // leaking into the right, two frames per step.
    std::vector<float> st(128, 0.0f), sout(128, -7.0f);
    st[2 * 31] = 1.0f;
    ASSERT_EQ(fir->evaluate(sout.data(), st.data(), 64, 2), 32);
    for (int j = 0; j < 32; ++j) {
        EXPECT_NEAR(sout[2 * j], out[j], 1e-7) << j;
        EXPECT_EQ(sout[2 * j + 1], 0.0f) << j;
    }
}

TEST(PitchStageAntiAlias, ConstantPassesAtUnityGain) {
    // The taps sum to 16384 plus the rounding halves, which nearly cancel:
    // a constant comes out within 16 halves of 16384 of itself.
    auto fir = quarterBandFilter();
    std::vector<float> in(40, 0.5f), out(40, 0.0f);
    ASSERT_EQ(fir->evaluate(out.data(), in.data(), 40, 1), 8);
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(out[j], 0.5, 0.5 * 8 / 16384.0) << j;
}
