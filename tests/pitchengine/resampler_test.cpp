/*
 * Checks the resampling chain from the design of its filter to its finished output.
 * AntiAliasFilter computes 32 coefficients from a cutoff, FirFilter applies them, and Resampler
 * derives the cutoff from its rate and joins the filter to the interpolation. The vectorised code
 * is held to scalar references written out here, and their results must agree exactly, so the
 * order of the operations in those references is part of what is tested. allowWideVectors is a
 * switch that outlasts a call, and the test that turns it off turns it on again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "cpu_extensions.h"
#include "pitchengine/fifo_capacity_scope.h"
#include "resampler.h"
#include "pitchengine/test_signals.h"

using pitchengine::AntiAliasFilter;
using pitchengine::FirFilter;
using pitchengine::Resampler;
using pitchengine::ResamplerFloat;

namespace {

std::unique_ptr<Resampler> makeResampler(int channels) {
    // The scope lives until the function returns, so it covers both the creation and the change of
    // channels.
    FifoCapacityScope scope(1 << 16);
    std::unique_ptr<Resampler> r(Resampler::create());
    r->setChannels(channels);
    return r;
}

std::unique_ptr<FirFilter> makeFilter(double cutoff) {
    std::unique_ptr<AntiAliasFilter> design = std::make_unique<AntiAliasFilter>(32);
    design->setCutoff(cutoff);
    std::unique_ptr<FirFilter> fir(FirFilter::create());
    // The shift of 14 matches the coefficients' scale: 2 to the 14th is 16384, the divisor used in
    // the reference sums below.
    fir->setCoefficients(design->filter().getCoefficients(), 32, 14);
    return fir;
}

// The filter sums written out one output at a time.
float referenceMono(const float* src, const float* c, int j) {
    double sum = 0.0;
    // Each group of four products is added in float from left to right, and the eight group sums
    // are added in double. Float addition depends on its order, so regrouping these terms can
    // change the last bit and break the exact comparison.
    for (int k = 0; k < 32; k += 4) {
        const float g =
            ((src[j + k] * c[k] + src[j + k + 1] * c[k + 1]) + src[j + k + 2] * c[k + 2]) +
            src[j + k + 3] * c[k + 3];
        sum += static_cast<double>(g);
    }
    return static_cast<float>(sum * (1.0 / 16384.0f));
}

void referenceStereoSSE(const float* src, const float* c, int j, float* out) {
    float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
    // Yields two output frames at once: a gathers frame j and b frame j + 1. Lanes 0 and 1 hold
    // left and right of one input frame, lanes 2 and 3 those of the next, which is why each
    // coefficient stands twice in cp. Dividing by 16384, a power of two, loses no precision.
    for (int m = 0; m < 16; ++m) {
        const float cp[4] = {c[2 * m] / 16384.0f, c[2 * m] / 16384.0f, c[2 * m + 1] / 16384.0f,
                             c[2 * m + 1] / 16384.0f};
        for (int l = 0; l < 4; ++l) {
            a[l] = a[l] + src[2 * (j + 2 * m) + l] * cp[l];
            b[l] = b[l] + src[2 * (j + 1 + 2 * m) + l] * cp[l];
        }
    }
    // Folds the lanes of the even and odd taps together, giving left and right of frame j and then
    // of frame j + 1.
    out[0] = a[0] + a[2];
    out[1] = a[1] + a[3];
    out[2] = b[0] + b[2];
    out[3] = b[1] + b[3];
}

}  // namespace

TEST(PitchResampler, RateSetsTheCutoff) {
    auto r = makeResampler(2);
    EXPECT_EQ(r->getRate(), 1.0f);
    EXPECT_EQ(r->antiAliasFilter().getCutoff(), 0.5);
    // The cutoff is 0.5 divided by the rate above 1 and 0.5 times the rate below it, so 2 and 0.5
    // both give 0.25.
    r->setRate(2.0f);
    EXPECT_EQ(r->antiAliasFilter().getCutoff(), 0.25);
    r->setRate(0.5f);
    EXPECT_EQ(r->antiAliasFilter().getCutoff(), 0.25);
    r->setRate(1.0f);
    EXPECT_EQ(r->antiAliasFilter().getCutoff(), 0.5);
    r->setRate(1.25f);
    // The quotient is taken in float and widened afterwards; a division in double would give a
    // slightly different 0.4 and fail the exact comparison.
    EXPECT_EQ(r->antiAliasFilter().getCutoff(), static_cast<double>(0.5f / 1.25f));
}

TEST(PitchAntiAlias, CoefficientsAtHalfAndQuarterCutoff) {
    AntiAliasFilter filter(32);
    filter.setCutoff(0.5);
    const float* c = filter.filter().getCoefficients();
    // The design's pi is a little off, so the zero crossings of the sinc
    // leave a few millionths on top of the rounding half.
    for (int i = 0; i < 32; ++i) {
        // Tap 16 is the centre: 1.0 scaled by 16384, plus the rounding half.
        if (i == 16) {
            EXPECT_NEAR(c[i], 16384.5, 1e-3);
        } else {
            EXPECT_NEAR(c[i], i % 2 == 0 ? 0.5 : -0.5, 1e-4) << i;
        }
    }
    filter.setCutoff(0.25);
    EXPECT_NEAR(c[16], 10933.44, 0.01);
    EXPECT_NEAR(c[15], 3449.80, 0.01);
    EXPECT_NEAR(c[17], 3449.80, 0.01);
    // At cutoff 0.25 the sinc is zero at every second tap from the centre, so the even taps apart
    // from 16 hold little more than the rounding half, with either sign.
    for (int i = 0; i < 32; i += 2) {
        if (i != 16) {
            EXPECT_NEAR(std::fabs(c[i]), 0.5, 1e-4) << i;
        }
    }
}

namespace {

// The filter's gain in dB at `f` (a fraction of the rate), from its coefficients.
double gainDb(const float* c, double f) {
    // Sums the taps as a Fourier transform at the single frequency f and takes its magnitude.
    // Dividing by 16384 removes the coefficients' scale, so a gain of one reads as 0 dB.
    double re = 0.0, im = 0.0;
    for (int k = 0; k < 32; ++k) {
        re += c[k] / 16384.0 * std::cos(2.0 * M_PI * f * k);
        im += c[k] / 16384.0 * std::sin(2.0 * M_PI * f * k);
    }
    return 20.0 * std::log10(std::hypot(re, im));
}

}  // namespace

// The released design takes the centre tap as 1.0 where the sinc's limit is 2 x cutoff, so its
// stop band floors at -9.5 dB at an octave; with the centre at 2 x cutoff the windowed sinc
// rejects it by 56 dB. Both pass the band below the cutoff alike, and at cutoff 0.5 (no
// shift), where 2 x cutoff is 1, they are the same filter.
TEST(PitchAntiAlias, CentreAtCutoffRejectsTheStopBand) {
    using pitchengine::AntiAliasDesign;
    const struct {
        double cutoff;
        AntiAliasDesign design;
        double stop;  // the stop band's highest gain, within 1 dB
    } cases[] = {
        {0.25, AntiAliasDesign::Released, -9.5},  // an octave
        {0.25, AntiAliasDesign::CentreAtCutoff, -56.0},
        {0.5f / 1.4983071f, AntiAliasDesign::Released, -12.0},  // a fifth
        {0.5f / 1.4983071f, AntiAliasDesign::CentreAtCutoff, -56.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cutoff << " " << static_cast<int>(c.design));
        AntiAliasFilter filter(32);
        filter.setDesign(c.design);
        filter.setCutoff(c.cutoff);
        const float* taps = filter.filter().getCoefficients();
        // stop starts far below any expected level so that the maximum can rise to the real one.
        // pass starts at 0 dB and so records just the losses in the pass band.
        double stop = -200.0, pass = 0.0;
        // Walks from 0 to half the rate in steps of 1/4000.
        for (int k = 0; k <= 2000; ++k) {
            const double f = k / 4000.0;
            // The slope between the bands is left out, 0.08 on either side of the cutoff: for 0.25
            // the stop band counts from 0.33 and the pass band up to 0.17.
            if (f >= c.cutoff + 0.08) stop = std::max(stop, gainDb(taps, f));
            if (f <= c.cutoff - 0.08) pass = std::min(pass, gainDb(taps, f));
        }
        EXPECT_GT(stop, c.stop - 1.0);
        EXPECT_LT(stop, c.stop + 1.0);
        EXPECT_GT(pass, -0.02);
    }

    AntiAliasFilter filter(32);
    filter.setDesign(AntiAliasDesign::CentreAtCutoff);
    filter.setCutoff(0.25);
    // This pointer, like r below, is fetched once and read again after later design and cutoff
    // changes, so the test relies on the coefficients being rewritten in place.
    const float* c = filter.filter().getCoefficients();
    EXPECT_NEAR(c[16], 8204.06, 0.01);  // 16384 x 0.5 / 0.99859, + 0.5
    EXPECT_NEAR(c[15], 5176.89, 0.01);
    EXPECT_NEAR(c[17], 5176.89, 0.01);
    EXPECT_NEAR(c[13], -1606.39, 0.01);
    EXPECT_NEAR(c[19], -1606.39, 0.01);
    // Back to the released design: its coefficients to the bit.
    AntiAliasFilter released(32);
    released.setCutoff(0.25);
    // No setCutoff follows, so the change of design must by itself compute the coefficients again
    // for the cutoff already set.
    filter.setDesign(AntiAliasDesign::Released);
    const float* r = released.filter().getCoefficients();
    EXPECT_EQ(std::vector<float>(c, c + 32), std::vector<float>(r, r + 32));
    for (auto d : {AntiAliasDesign::Released, AntiAliasDesign::CentreAtCutoff}) {
        filter.setDesign(d);
        filter.setCutoff(0.5);
        released.setCutoff(0.5);
        EXPECT_EQ(std::vector<float>(c, c + 32), std::vector<float>(r, r + 32));
    }
}

TEST(PitchAntiAlias, HalfCutoffIsASixteenFrameDelay) {
    auto fir = makeFilter(0.5);
    const auto in = testsignals::sine(1000, 44100, 256, 1);
    std::vector<float> out(256);
    ASSERT_EQ(fir->evaluate(out.data(), in.data(), 256, 1), 224);
    // Tap 16 is about one and the others about half a step of 1/16384, so each output is the input
    // 16 frames on. For samples within 1, the 32 halves add up to at most 32 x 0.5 / 16384, or
    // 0.00098, just inside the tolerance.
    for (int j = 0; j < 224; ++j) EXPECT_NEAR(out[j], in[j + 16], 1e-3) << j;
}

TEST(PitchAntiAlias, OnlyThirtyTwoTaps) {
    AntiAliasFilter filter(32);
    filter.setCutoff(0.25);
    const std::vector<float> before(filter.filter().getCoefficients(),
                                    filter.filter().getCoefficients() + 32);
    // Written as try and catch because the message is compared as well as the type; FAIL covers
    // the case where nothing is thrown.
    try {
        filter.setLength(64);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Only the released 32-tap filter is supported");
    }
    // The refused length must leave both the old length and the old coefficients in force.
    EXPECT_EQ(filter.getLength(), 32u);
    EXPECT_EQ(std::vector<float>(filter.filter().getCoefficients(),
                                 filter.filter().getCoefficients() + 32),
              before);

    std::unique_ptr<FirFilter> fir(FirFilter::create());
    const float twelve[12] = {};
    try {
        fir->setCoefficients(twelve, 12, 14);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "FirFilter: length must be a multiple of 8");
    }
    // FirFilter objects come from create(), and a plain new must throw, even for a derived type.
    // The delete frees the object should new succeed after all.
    struct Direct : FirFilter {};
    EXPECT_THROW(delete new Direct, std::runtime_error);
}

TEST(PitchFirFilter, OutputCounts) {
    auto fir = makeFilter(0.25);
    // The -7 marks untouched output: if it survives, the filter did not write past the count it
    // returned.
    std::vector<float> in(200, 0.25f), out(200, -7.0f);
    EXPECT_EQ(fir->evaluate(out.data(), in.data(), 31, 1), 0);
    EXPECT_EQ(fir->evaluate(out.data(), in.data(), 31, 2), 0);
    EXPECT_EQ(out[0], -7.0f);
    EXPECT_EQ(fir->evaluate(out.data(), in.data(), 33, 1), 1);
    EXPECT_EQ(out[1], -7.0f);
    // The count is the number of frames less 32. Stereo rounds it down to an even number because
    // two frames are made at a time, so 35 frames give 3 in mono and 2 in stereo.
    EXPECT_EQ(fir->evaluate(out.data(), in.data(), 35, 1), 3);
    EXPECT_EQ(fir->evaluate(out.data(), in.data(), 35, 2), 2);
    EXPECT_EQ(fir->evaluate(out.data(), in.data(), 32, 2), 0);
}

// The vectorised filters against their one-output definitions, over lengths
// that leave every kind of remainder.
TEST(PitchFirFilter, VectorFiltersMatchTheirDefinitions) {
    for (double cutoff : {0.5, 0.25, 0.4}) {
        auto fir = makeFilter(cutoff);
        const float* c = fir->getCoefficients();
        const auto in = testsignals::noise(2 * 300, 99);
        // Less the 32 taps these leave 1, 3, 4, 5, 7, 8, 9, 15, 128 and 267 outputs, so there are
        // whole vectors as well as leftovers of different sizes.
        for (int frames : {33, 35, 36, 37, 39, 40, 41, 47, 160, 299}) {
            for (bool wide : {true, false}) {
                // Both settings are compared with the same references, so the result may not
                // depend on the vector width in use.
                pitchengine::allowWideVectors(wide);
                SCOPED_TRACE(testing::Message() << cutoff << " " << frames << " wide " << wide);
                std::vector<float> out(2 * 300);
                const int mono = fir->evaluate(out.data(), in.data(), frames, 1);
                ASSERT_EQ(mono, frames - 32);
                for (int j = 0; j < mono; ++j)
                    ASSERT_EQ(out[j], referenceMono(in.data(), c, j)) << j;

                const int stereo = fir->evaluate(out.data(), in.data(), frames, 2);
                ASSERT_EQ(stereo, (frames - 32) & ~1);
                // Steps by two because each call of the stereo reference yields two frames.
                for (int j = 0; j < stereo; j += 2) {
                    float expected[4];
                    referenceStereoSSE(in.data(), c, j, expected);
                    for (int l = 0; l < 4; ++l)
                        ASSERT_EQ(out[2 * j + l], expected[l]) << j << " " << l;
                }
            }
        }
        // Later tests expect wide vectors to be allowed again.
        pitchengine::allowWideVectors(true);
    }
}

// The interpolation as plainly written: the position gains `step` per output and drops by 1
// per input frame passed.
struct PlainInterpolation {
    // The state carried between runs: left and right are the last input frame seen, and phase is
    // the next output's position measured from that frame. It may be above 1 when the next outputs
    // lie further ahead.
    float phase, left, right;
    int run(float* dest, const float* src, int n, float step, int ch) {
        // An empty run must leave the state alone; the code below would read src[0] and the frame
        // before the start.
        if (n == 0) return 0;
        int emitted = 0;
        float p = phase;
        // Outputs between the carried frame and src[0] come first. A phase above 1 skips this
        // loop.
        while (p <= 1.0f) {
            dest[ch * emitted] = (1.0f - p) * left + p * src[0];
            if (ch == 2) dest[2 * emitted + 1] = (1.0f - p) * right + p * src[1];
            ++emitted;
            p += step;
        }
        // From here the position counts from src[0] instead of from the carried frame.
        p -= 1.0f;
        int used = 0;
        while (n > 1) {
            // The comparison is strict, so a position of exactly 1 is still emitted from the
            // current pair, where it equals the right-hand frame.
            while (p > 1.0f && used < n - 1) {
                p -= 1.0f;
                ++used;
            }
            // The next pair would need a frame beyond the last one, so the rest waits for the next
            // run.
            if (used >= n - 1) break;
            for (int c = 0; c < ch; ++c) {
                dest[ch * emitted + c] =
                    (1.0f - p) * src[ch * used + c] + p * src[ch * (used + 1) + c];
            }
            ++emitted;
            p += step;
        }
        // The last frame becomes the origin for the next run, which is what p is already measured
        // from at this point.
        left = src[ch * (n - 1)];
        if (ch == 2) right = src[2 * (n - 1) + 1];
        phase = p;
        return emitted;
    }
};

// Every output and the carried position, bit for bit, across the pitch range and beyond it,
// from positions the chain reaches and from ones only a seam sets.
TEST(PitchResamplerFloat, InterpolationMatchesThePlainFormBitForBit) {
    const std::vector<float> input = [] {
        std::vector<float> v(2 * 700);
        std::uint32_t x = 7;
        for (float& f : v) {
            x = x * 1664525u + 1013904223u;
            // The shift leaves 24 bits, which a float holds exactly, and the scaling puts them in
            // the range from -1 up to but not including 1. The fixed start value gives the same
            // input on every run.
            f = static_cast<float>(x >> 8) / 8388608.0f - 1.0f;
        }
        return v;
    }();
    const float steps[] = {0.3f,       0.5f,       0.70710677f, 0.98851394f, 1.0f,
                           1.0057929f, 1.4983071f, 2.0f,        2.6f};
    const float phases[] = {0.0f, 0.37f, 1.0f, 1.9999999f, 2.5f, 4.75f};
    for (int ch : {1, 2}) {
        // Each step and its lower neighbour: one of them has its last mantissa bit set, which is
        // where an inexact step - 1 or step - 2 would show.
        for (float nominal : steps) {
            for (float step : {nominal, std::nextafter(nominal, 0.0f)}) {
                for (float start : phases) {
                    SCOPED_TRACE(testing::Message()
                                 << ch << " channels, step " << step << ", phase " << start);
                    auto r = makeResampler(ch);
                    auto& f = static_cast<ResamplerFloat&>(*r);
                    f.setRate(step);
                    // Both sides start from the same position and last frame, so any later
                    // difference comes from the interpolation.
                    f.setInterpolationState(start, 0.25f, -0.25f);
                    PlainInterpolation plain{start, 0.25f, -0.25f};
                    // Room for 2400 stereo frames; the longest run, 373 frames at a step just
                    // under 0.3, gives about 1244.
                    std::vector<float> got(2 * 2400), expected(2 * 2400);
                    int at = 0;
                    // State passes from each run to the next. The lengths include none at all and
                    // a single frame, where no pair inside the block exists, and a second single
                    // frame follows a long run.
                    for (int n : {0, 1, 2, 3, 64, 257, 1, 373}) {
                        const int a = ch == 1 ? f.resampleMono(got.data(), input.data() + at, n)
                                              : f.resampleStereo(got.data(), input.data() + at, n);
                        const int b = plain.run(expected.data(), input.data() + at, n, step, ch);
                        ASSERT_EQ(a, b) << "run of " << n;
                        for (int i = 0; i < ch * a; ++i)
                            ASSERT_EQ(got[i], expected[i]) << "run of " << n << ", " << i;
                        // Compared exactly, because an error of one bit in the phase would be
                        // carried into all the runs after it.
                        ASSERT_EQ(f.getPhase(), plain.phase) << "run of " << n;
                        // Counts samples, not frames, and stays even in stereo, so left and right
                        // keep their places. Staying below 200, it lets the longest read end
                        // before sample 946 of the 1400.
                        at = (at + ch * n) % 200;
                    }
                }
            }
        }
    }
}

TEST(PitchResamplerFloat, LinearInterpolationCarriesPhaseAcrossBlocks) {
    auto r = makeResampler(1);
    auto& f = static_cast<ResamplerFloat&>(*r);
    float out[16];

    f.setRate(0.5f);
    const float a[] = {1, 2, 3};
    // The phase starts at 0 on a silent frame, so positions 0, 0.5 and 1 give 0, 0.5 and 1. The
    // two pairs inside the block give two outputs each, seven in all, and the next position lies
    // 0.5 past the last frame.
    ASSERT_EQ(f.resampleMono(out, a, 3), 7);
    const float expectedA[] = {0, 0.5f, 1, 1.5f, 2, 2.5f, 3};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], expectedA[i]) << i;
    EXPECT_EQ(f.getPhase(), 0.5f);
    EXPECT_EQ(f.getLastLeft(), 3.0f);

    // Clears the carried frame and the phase; otherwise the next run would begin from the 3 left
    // by the first.
    f.resetState();
    f.setRate(2.0f);
    const float b[] = {1, 2, 3, 4}, c[] = {5, 6, 7, 8};
    ASSERT_EQ(f.resampleMono(out, b, 4), 3);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 4.0f);
    // At step 2 the outputs fall on the carried frame and on the second and fourth inputs. The
    // next one lies two frames past the last, so the second block begins with its own second
    // frame, 6.
    EXPECT_EQ(f.getPhase(), 2.0f);
    ASSERT_EQ(f.resampleMono(out, c, 4), 2);
    EXPECT_EQ(out[0], 6.0f);
    EXPECT_EQ(out[1], 8.0f);

    // Stereo: the same per channel.
    auto s = makeResampler(2);
    auto& fs = static_cast<ResamplerFloat&>(*s);
    fs.setRate(0.5f);
    const float st[] = {1, -1, 2, -2, 3, -3};
    // A run of no frames returns 0 and must not disturb the state, since the next run still
    // expects the output of a new resampler.
    ASSERT_EQ(fs.resampleStereo(out, st, 0), 0);
    ASSERT_EQ(fs.resampleStereo(out, st, 3), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(out[2 * i], expectedA[i]);
        EXPECT_EQ(out[2 * i + 1], -expectedA[i]);
    }
    EXPECT_EQ(fs.getLastRight(), -3.0f);
}

TEST(PitchResampler, FilteredAndPlainPathsKeepTheRate) {
    struct Case {
        float rate;
        bool antiAlias;
        int channels;
    };
    const Case cases[] = {{0.5f, true, 1},  {0.5f, true, 2},    {0.7937f, false, 1},
                          {1.0f, true, 2},  {1.4983f, true, 1}, {2.0f, true, 2},
                          {2.0f, false, 2}, {0.9885f, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " aa " << c.antiAlias << " ch" << c.channels);
        auto r = makeResampler(c.channels);
        r->setRate(c.rate);
        r->enableAntiAlias(c.antiAlias);
        const unsigned total = 20000;
        const auto tone = testsignals::sine(300, 44100, total, c.channels);
        std::vector<float> out;
        for (unsigned pos = 0; pos < total; pos += 500) {
            r->putFrames(tone.data() + pos * c.channels, 500);
            // Takes whatever is ready after each block, so the pieces join into one continuous
            // signal across 40 blocks.
            const unsigned n = r->numFrames();
            const std::size_t at = out.size();
            out.resize(at + n * c.channels);
            r->takeFrames(out.data() + at, n);
        }
        const double frames = static_cast<double>(out.size()) / c.channels;
        // The frame count goes as one over the rate, 40000 at 0.5 and 10000 at 2, with 40 frames
        // allowed for what stays inside the chain.
        EXPECT_NEAR(frames, total / c.rate, 40);
        const double f = testsignals::zeroCrossingFrequency(
            out, c.channels, 0, 100, static_cast<std::size_t>(frames), 44100);
        // Fewer frames at an unchanged sample rate mean a higher tone: at rate 2 the 300 Hz are
        // heard as 600, and at 0.5 as 150.
        EXPECT_NEAR(f, 300 * c.rate, 0.5);
    }
}
