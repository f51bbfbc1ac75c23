/*
 * Runs synthetic tones through the norvel_pitch C interface block by block and judges the sound
 * that comes back. One group measures frequency and the lag between input and output totals,
 * another stresses extreme settings, a third hashes the output bit for bit, and the last looks for
 * clicks and wrong pitch around a pitch change. A stream is created, configured, fed in place
 * through a single buffer and destroyed. The CPU feature switches are shared by the whole process,
 * so the tests that change them put them back before going on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cpu_extensions.h"
#include "norvel_pitch.h"
#include "pitchengine/test_signals.h"

namespace {

struct ShiftRun {
    std::vector<float> output;
    long minLag = 1L << 40, maxLag = -(1L << 40);  // input total - output total, after start-up
    bool failed = false;
};

// Feeds a sine to a new stream in equal blocks and collects what comes back. The buffer that
// carries a block in also carries n frames out, so n must not exceed the block size, and a
// negative n ends the run as failed. A tail shorter than a block is not fed: 264600 frames in
// blocks of 512 make 516 calls and leave 408 frames out.
ShiftRun shift(unsigned rate, unsigned channels, float ratio, bool quick, double frequency,
               unsigned frames, unsigned block) {
    ShiftRun run;
    norvel_pitch_stream* s = norvel_pitch_create(rate, channels, block);
    if (s == nullptr || norvel_pitch_pitch(s, ratio) != 1 ||
        norvel_pitch_set_setting(s, 2, quick ? 1 : 0) != 1) {
        run.failed = true;
        norvel_pitch_destroy(s);
        return run;
    }
    const auto input = testsignals::sine(frequency, rate, frames, channels);
    std::vector<float> buffer(std::size_t{block} * channels);
    long in = 0, out = 0;
    for (unsigned pos = 0; pos + block <= frames; pos += block) {
        std::copy_n(input.begin() + std::size_t{pos} * channels, buffer.size(), buffer.begin());
        const int n = norvel_pitch_process(s, buffer.data(), block);
        if (n < 0) {
            run.failed = true;
            break;
        }
        run.output.insert(run.output.end(), buffer.begin(), buffer.begin() + n * channels);
        in += block;
        out += n;
        // The lag is sampled only once more than a second has gone in, since the frames held back
        // while the stream fills would widen the range that the drift check looks at.
        if (in > static_cast<long>(rate)) {
            run.minLag = std::min(run.minLag, in - out);
            run.maxLag = std::max(run.maxLag, in - out);
        }
    }
    norvel_pitch_destroy(s);
    return run;
}

struct SoundCase {
    const char* name;
    double cents;
    unsigned channels;
    bool quick;
};

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay beside the
// struct. Without it a failure would print the case as raw bytes.
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class PitchSound : public testing::TestWithParam<SoundCase> {};

}  // namespace

// The output is the input's tone times the ratio, and the duration stays:
// after start-up the output total trails the input total by a bounded lag.
TEST_P(PitchSound, ShiftsFrequencyAndKeepsDuration) {
    const SoundCase& c = GetParam();
    const unsigned rate = 44100;
    const double f0 = 440.0;
    // 1200 cents make an octave: 700 gives 2^(7/12), about 1.498, and -20 gives about 0.9885. That
    // smallest shift is 1.2 % away from 1, far outside the tolerance below, so a tone passed
    // through unshifted would fail.
    const float ratio = static_cast<float>(std::pow(2.0, c.cents / 1200.0));
    const ShiftRun run = shift(rate, c.channels, ratio, c.quick, f0, rate * 6, 512);
    ASSERT_FALSE(run.failed);
    const std::size_t frames = run.output.size() / c.channels;
    // Six seconds go in and the lag may reach 0.3 s, so more than five must come out. This also
    // makes sure there is enough steady tone to measure.
    ASSERT_GT(frames, std::size_t{rate} * 5);
    for (unsigned ch = 0; ch < c.channels; ++ch) {
        const double f =
            testsignals::zeroCrossingFrequency(run.output, c.channels, ch, rate, frames, rate);
        // 0.02 % is a third of a cent; the smallest shift tested is 20 cents.
        EXPECT_NEAR(f / (f0 * ratio), 1.0, 2e-4) << "channel " << ch << " measured " << f;
    }
    // A negative lag would mean more frames had come out than went in. The upper bound is 13230
    // frames, and the spread below must stay under 4410.
    EXPECT_GE(run.minLag, 0);
    EXPECT_LT(run.maxLag, static_cast<long>(rate) * 3 / 10);
    // No drift: the lag only wanders by about one processing cycle.
    EXPECT_LT(run.maxLag - run.minLag, static_cast<long>(rate) / 10);
}

// The last argument turns the case name into the test name, so names must be unique and keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    PitchRatios, PitchSound,
    testing::Values(
        SoundCase{"up20_mono", 20, 1, false}, SoundCase{"down20_mono", -20, 1, false},
        SoundCase{"up700_mono", 700, 1, false}, SoundCase{"down700_mono", -700, 1, false},
        SoundCase{"octave_up_mono", 1200, 1, false}, SoundCase{"octave_down_mono", -1200, 1, false},
        SoundCase{"up20_stereo", 20, 2, false}, SoundCase{"down20_stereo", -20, 2, false},
        SoundCase{"up700_stereo", 700, 2, false}, SoundCase{"down700_stereo", -700, 2, false},
        SoundCase{"octave_up_stereo", 1200, 2, false},
        SoundCase{"octave_down_stereo", -1200, 2, false},
        SoundCase{"down20_mono_quick", -20, 1, true}, SoundCase{"up700_mono_quick", 700, 1, true},
        SoundCase{"down700_stereo_quick", -700, 2, true},
        SoundCase{"octave_up_stereo_quick", 1200, 2, true}),
    [](const testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

TEST(PitchSoundPlain, VariantsWithoutVectorsShiftToo) {
    // This must come before shift(), which creates its stream inside, so that the whole life of
    // the stream falls under the restriction.
    pitchengine::disableCpuExtensions(pitchengine::CpuSse);
    const ShiftRun run = shift(48000, 2, 1.5f, false, 300.0, 48000 * 4, 256);
    // Restored ahead of the ASSERT, because a failure there returns at once and would leave the
    // extensions disabled for the tests that follow.
    pitchengine::disableCpuExtensions(0);
    ASSERT_FALSE(run.failed);
    const std::size_t frames = run.output.size() / 2;
    // The second channel is the one measured; 300 Hz times 1.5 should give 450 Hz.
    const double f = testsignals::zeroCrossingFrequency(run.output, 2, 1, 48000, frames, 48000);
    EXPECT_NEAR(f / 450.0, 1.0, 5e-4);
}

// Sequences of settings that stress the interface limits: the stream never
// fails, and the output keeps up with the input.
TEST(PitchSoundLimits, ExtremeSettingsStayInsideTheBuffers) {
    // The three integers go to settings 3, 4 and 5 in this order.
    struct Case {
        float ratio;
        int sequence, seek, overlap;
    };
    const Case cases[] = {{0.5f, 125, 125, 32}, {2.0f, 125, 125, 32}, {0.5f, 0, 0, 32},
                          {2.0f, 1, 1, 32},     {0.5f, 1, 125, 1},    {1.0f, 10, 0, 8}};
    for (unsigned channels : {1u, 2u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "ch" << channels << " " << c.ratio << " "
                                            << c.sequence << "/" << c.seek << "/" << c.overlap);
            norvel_pitch_stream* s = norvel_pitch_create(44100, channels, 4096);
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(norvel_pitch_pitch(s, c.ratio), 1);
            ASSERT_EQ(norvel_pitch_set_setting(s, 3, c.sequence), 1);
            ASSERT_EQ(norvel_pitch_set_setting(s, 4, c.seek), 1);
            ASSERT_EQ(norvel_pitch_set_setting(s, 5, c.overlap), 1);
            const auto tone = testsignals::sine(440, 44100, 44100 * 4, channels);
            std::vector<float> buffer(4096 * channels);
            long in = 0, out = 0;
            for (unsigned pos = 0; pos + 4096 <= 44100 * 4; pos += 4096) {
                std::copy_n(tone.begin() + pos * channels, buffer.size(), buffer.begin());
                const int n = norvel_pitch_process(s, buffer.data(), 4096);
                ASSERT_GE(n, 0) << pos;
                in += 4096;
                out += n;
            }
            // Only the final totals are compared. The allowance is 22050 + 12288 = 34338 frames,
            // half a second plus three blocks, out of 43 blocks or 176128 frames fed.
            EXPECT_LT(in - out, 44100 / 2 + 3 * 4096);
            norvel_pitch_destroy(s);
        }
    }
}

namespace {

// Folds bytes into a running hash, xor first and then multiply, with the product wrapping modulo
// 2^64. Passing the previous result as h chains calls, so both the values and their order count.
// Floats are hashed as raw bytes, so even 0.0 and -0.0 give different results.
std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// A fixed input through a fixed sequence of settings; the hash covers every
// returned count and every output bit.
std::uint64_t checksum(unsigned channels) {
    const unsigned rate = 44100;
    norvel_pitch_stream* s = norvel_pitch_create(rate, channels, 1024);
    if (s == nullptr) return 0;
    const unsigned total = rate * 8;
    auto input = testsignals::sine(523.25, rate, total, channels);
    const auto n = testsignals::noise(static_cast<unsigned>(input.size()), 12345);
    // The noise is indexed per interleaved sample, not per frame, so the left and right of a
    // stereo frame draw on different elements.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] += 0.1f * n[i];

    // A step takes effect just before the process call with its number. An id below 0 means a
    // pitch change and value is ignored; otherwise id and value go to set_setting and pitch is
    // ignored. Steps must be sorted by call, since the loop below looks only at the next one and a
    // step out of order would block those after it.
    struct Step {
        int call, id, value;
        float pitch;
    };
    const Step steps[] = {
        {0, -1, 0, 0.98851f}, {40, -1, 0, 1.49831f}, {80, 2, 1, 0},       {120, -1, 0, 0.5f},
        {160, 3, 60, 0},      {200, 4, 10, 0},       {240, -1, 0, 2.0f},  {280, 5, 12, 0},
        {320, 2, 0, 0},       {360, 0, 0, 0},        {400, -1, 0, 0.75f}, {440, 3, 0, 0},
        {480, 0, 1, 0},       {520, 4, 0, 0},        {560, -1, 0, 1.01f}, {600, 5, 8, 0}};
    std::uint64_t h = 1469598103934665603ull;
    std::vector<float> buffer(1024 * channels);
    unsigned pos = 0;
    std::size_t step = 0;
    for (int call = 0; pos < total; ++call) {
        while (step < std::size(steps) && steps[step].call == call) {
            if (steps[step].id < 0) {
                norvel_pitch_pitch(s, steps[step].pitch);
            } else {
                norvel_pitch_set_setting(s, steps[step].id, steps[step].value);
            }
            ++step;
        }
        // Block sizes run from 1 to 1024 in a scattered order: 1, 390, 779, 144 and so on. As 389
        // is odd, 1024 calls in a row use each size once. With a mean near 512, the 352800 frames
        // take roughly 690 calls, enough to reach the step at call 600. The min trims the last
        // block to what is left.
        const unsigned block =
            std::min(total - pos, 1u + (static_cast<unsigned>(call) * 389u) % 1024u);
        std::copy_n(input.begin() + std::size_t{pos} * channels, block * channels, buffer.begin());
        const int got = norvel_pitch_process(s, buffer.data(), block);
        // The count is hashed before its sign is looked at, so a negative return changes the
        // checksum too, though no samples are hashed for it.
        h = fnv(h, &got, sizeof got);
        if (got > 0) h = fnv(h, buffer.data(), sizeof(float) * got * channels);
        pos += block;
    }
    norvel_pitch_destroy(s);
    return h;
}

}  // namespace

// Pins the numeric results: any change to an order of operations, a
// rounding or a constant changes these values. Update them only for a
// deliberate change of the sound. The pitch crosses 1 five times, so the
// hand-over between the two chain orders is pinned as well.
TEST(PitchChecksum, FixedInputThroughFixedSettings) {
    // Both settings are held to the same constants, so the wide and the narrow code must agree to
    // the last bit. The checks are EXPECTs, which do not return early, so the switch is restored
    // after a mismatch. The checksum in the message is computed again only on failure.
    for (bool wide : {true, false}) {
        pitchengine::allowWideVectors(wide);
        EXPECT_EQ(checksum(1), 0x1435d8d7ea95a21cull)
            << std::hex << checksum(1) << " wide " << wide;
        EXPECT_EQ(checksum(2), 0xc7e42a8b7f31260eull)
            << std::hex << checksum(2) << " wide " << wide;
    }
    pitchengine::allowWideVectors(true);
}

namespace {

struct SwitchCase {
    const char* name;
    float from, to;
    unsigned channels;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class PitchSwitch : public testing::TestWithParam<SwitchCase> {};

// Largest jump between neighbouring frames of one channel. Starting at begin + 1 keeps both frames
// of a pair inside [begin, end); a range of fewer than two frames gives 0. A click shows up as a
// jump larger than the slope of the tone allows.
double maxStep(const std::vector<float>& x, unsigned channels, unsigned channel, std::size_t begin,
               std::size_t end) {
    double worst = 0.0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        worst = std::max(worst, std::fabs(static_cast<double>(x[i * channels + channel]) -
                                          x[(i - 1) * channels + channel]));
    }
    return worst;
}

// Frames in [begin, end) covered by periods (rising zero crossing to rising
// zero crossing) whose frequency is neither of the two expected ones.
double framesAtOtherFrequencies(const std::vector<float>& x, unsigned channels, unsigned channel,
                                std::size_t begin, std::size_t end, double sampleRate,
                                double expectedA, double expectedB) {
    double previous = -1.0, other = 0.0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        const double a = x[(i - 1) * channels + channel];
        const double b = x[i * channels + channel];
        if (!(a < 0.0 && b >= 0.0)) continue;
        // Places the crossing between the two samples by a straight line: a = -0.25 and b = 0.75
        // give a / (a - b) = 0.25 of a frame after i - 1. As a < 0 <= b, the divisor is never
        // zero. Whole-frame positions would add up to a frame of error to a period of about 100.
        const double t = static_cast<double>(i - 1) + a / (a - b);
        // Negative means no crossing seen yet, so the first one only opens a period. Pieces of a
        // period at either edge of the range are not counted.
        if (previous >= 0.0) {
            const double f = sampleRate / (t - previous);
            if (std::fabs(f / expectedA - 1.0) > 0.03 && std::fabs(f / expectedB - 1.0) > 0.03) {
                other += t - previous;
            }
        }
        previous = t;
    }
    return other;
}

}  // namespace

// A change of pitch that moves the resampler to the other end of the chain
// (the ratio crosses 1) must not click or replay audio at a wrong pitch: after
// the change the output steps no more than a steady tone does, and every
// period has the old or the new frequency but for a few milliseconds.
TEST_P(PitchSwitch, CrossingOneKeepsTheToneContinuous) {
    const SwitchCase& c = GetParam();
    const unsigned rate = 44100, block = 256, channels = c.channels;
    const double f0 = 440.0;
    // Rounded down to whole blocks, 88200 to 344 * 256 = 88064, because the loop compares pos with
    // it for equality and would otherwise step past the switch.
    const unsigned before = rate * 2 / block * block, after = rate * 2;
    const auto input = testsignals::sine(f0, rate, before + after, channels);
    norvel_pitch_stream* s = norvel_pitch_create(rate, channels, block);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(norvel_pitch_pitch(s, c.from), 1);
    std::vector<float> out, buffer(std::size_t{block} * channels);
    std::size_t switchedAt = 0;
    for (unsigned pos = 0; pos + block <= before + after; pos += block) {
        if (pos == before) {
            ASSERT_EQ(norvel_pitch_pitch(s, c.to), 1);
            // Counted in output frames, not input frames. Output already returned keeps the old
            // pitch, so whatever the change does can show only from here on.
            switchedAt = out.size() / channels;
        }
        std::copy_n(input.begin() + std::size_t{pos} * channels, buffer.size(), buffer.begin());
        const int n = norvel_pitch_process(s, buffer.data(), block);
        ASSERT_GE(n, 0);
        out.insert(out.end(), buffer.begin(), buffer.begin() + std::size_t(n) * channels);
    }
    norvel_pitch_destroy(s);
    const std::size_t frames = out.size() / channels;
    const std::size_t window = rate / 2;
    // The last window read below ends three windows, 1.5 s, after the switch; this keeps those
    // reads inside the output.
    ASSERT_GT(frames, switchedAt + 3 * window);
    for (unsigned ch = 0; ch < channels; ++ch) {
        SCOPED_TRACE(testing::Message() << "channel " << ch);
        // The step of a steady tone grows with its frequency, so the reference is the larger of
        // the half second before the switch and the half second that begins one second after it.
        // Going from 1.5 to 0.75, the old tone sets the limit; going the other way, the new one
        // does.
        const double steady =
            std::max(maxStep(out, channels, ch, switchedAt - window, switchedAt),
                     maxStep(out, channels, ch, switchedAt + 2 * window, switchedAt + 3 * window));
        const double worst = maxStep(out, channels, ch, switchedAt, switchedAt + window);
        EXPECT_LT(worst, 2.0 * steady) << "steady " << steady;
        const double other = framesAtOtherFrequencies(
            out, channels, ch, switchedAt, switchedAt + window, rate, f0 * c.from, f0 * c.to);
        // One hundredth of a second, 441 frames, or about four periods at 440 Hz.
        EXPECT_LT(other, rate * 0.01) << "frames at other frequencies";
    }
}

// For the detune cases 440.44 and 439.56 Hz both lie within the 3 % tolerance of each other, so
// there the period check catches glitches, not a missed change of pitch.
INSTANTIATE_TEST_SUITE_P(
    AcrossOne, PitchSwitch,
    testing::Values(SwitchCase{"detune_down_mono", 1.001f, 0.999f, 1},
                    SwitchCase{"detune_down_stereo", 1.001f, 0.999f, 2},
                    SwitchCase{"unity_up_mono", 1.0f, 1.01f, 1},
                    SwitchCase{"unity_up_stereo", 1.0f, 1.01f, 2},
                    SwitchCase{"fifth_to_fourth_down_mono", 1.5f, 0.75f, 1},
                    SwitchCase{"fifth_to_fourth_down_stereo", 1.5f, 0.75f, 2},
                    SwitchCase{"fourth_down_to_fifth_mono", 0.75f, 1.5f, 1},
                    SwitchCase{"fourth_down_to_fifth_stereo", 0.75f, 1.5f, 2},
                    // Not crossing: the same measure holds for an ordinary change.
                    SwitchCase{"within_up_mono", 1.2f, 1.5f, 1},
                    SwitchCase{"within_down_stereo", 0.8f, 0.9f, 2}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });
