/*
 * Checks the time stretcher's derived lengths, its overlap handling, its best-offset search and
 * how much output it gives for an input. Most tests build an instance through one helper, set a
 * tempo or lengths in milliseconds, and compare the resulting frame counts with numbers worked out
 * by hand. The search test instead fills the overlap buffer, loads the input FIFO directly and
 * compares the chosen offsets with plain scalar searches over the same memory. CPU switches
 * changed by a test outlive its stretcher, so they are put back before the test ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu_extensions.h"
#include "pitchengine/fifo_capacity_scope.h"
#include "pitchengine/test_signals.h"
#include "time_stretcher.h"

using pitchengine::TimeStretcher;

namespace {

// The -1 arguments leave the automatic lengths and the 8 ms overlap in place; later tests count on
// that, for instance on 352 overlap frames at 44100 Hz.
std::unique_ptr<TimeStretcher> makeStretcher(int rate, int channels = 2,
                                             unsigned capacity = 1 << 17) {
    FifoCapacityScope scope(capacity);
    std::unique_ptr<TimeStretcher> s(TimeStretcher::create());
    s->setParameters(rate, -1, -1, -1);
    s->setChannels(channels);
    return s;
}

// The correlations and searches written out the long way, one candidate and
// one product at a time.
double referenceMono(const float* ref, const float* c, int length) {
    // Starting at 1 loses nothing, because the weight applied to the reference is zero at frame 0.
    // Products are rounded to float before they are added in double.
    double sum = 0.0;
    for (int i = 1; i < length; ++i) sum += static_cast<double>(ref[i] * c[i]);
    return sum;
}

double referenceStereoSSE(const float* ref, const float* c, int length) {
    // A candidate off a 16-byte boundary scores below the searches' starting value of -2147483648,
    // so it can never win. A stereo float frame takes 8 bytes, so every second offset is skipped.
    if (reinterpret_cast<std::uintptr_t>(c) % 16 != 0) return -1e50;
    float lane[4] = {0, 0, 0, 0};
    // Four running float sums stand for the lanes of one vector. Float addition depends on its
    // order, so both the lanes and their final left-to-right sum must keep this order for close
    // candidates to rank alike.
    for (int i = 0; i < 2 * length; ++i) lane[i % 4] = lane[i % 4] + ref[i] * c[i];
    return static_cast<double>(((lane[0] + lane[1]) + lane[2]) + lane[3]);
}

// Holds a weighted copy of the overlap but only borrows the input, so the FIFO must stay untouched
// while the searches run.
struct Reference {
    std::vector<float> ref;
    int length, channels, seekFrames;
    const float* input;

    double correlate(int offset) const {
        return channels == 2 ? referenceStereoSSE(ref.data(), input + 2 * offset, length)
                             : referenceMono(ref.data(), input + offset, length);
    }
    int full() const {
        double best = -2147483648.0;
        int bestOffset = 0;
        for (int o = 0; o < seekFrames; ++o) {
            const double c = correlate(o);
            // The strict comparison keeps the earliest offset on a tie.
            if (c > best) best = c, bestOffset = o;
        }
        return bestOffset;
    }
    // Searches coarse to fine: the first row holds absolute offsets, and each later row holds
    // distances from the best offset so far. If 372 wins the first row, the second tries 272 to
    // 472 in steps of 25, leaving out 372 itself, which is already scored.
    int quick() const {
        static const std::vector<std::vector<int>> rows = {
            {124, 186, 248, 310,  372,  434,  496,  558,  620,  682,  744, 806,
             868, 930, 992, 1054, 1116, 1178, 1240, 1302, 1364, 1426, 1488},
            {-100, -75, -50, -25, 25, 50, 75, 100},
            {-20, -15, -10, -5, 5, 10, 15, 20},
            {-4, -3, -2, -1, 1, 2, 3, 4}};
        double best = -2147483648.0;
        int bestOffset = 0, base = 0;
        for (const auto& row : rows) {
            for (int entry : row) {
                const int o = base + entry;
                // Rows ascend, so nothing after this entry can fit either, whereas a negative
                // offset may still be followed by valid ones. With 120 seek frames the first row
                // ends at once on 124 and the second starts from base 0, trying 25, 50, 75 and
                // 100.
                if (o >= seekFrames) break;
                if (o < 0) continue;
                const double c = correlate(o);
                if (c > best) best = c, bestOffset = o;
            }
            // The base moves only after a whole row, so entries within a row share one centre.
            base = bestOffset;
        }
        return bestOffset;
    }
};

}  // namespace

// At 44100 Hz, 22 ms is 970.2 frames, cut to 970, and 8 ms is 352.8, cut to the multiple of eight
// 352. The skip is 4410 - 352 = 4058, and the required input is 970 + 4410 = 5380.
TEST(PitchStretcher, ConstructionDefaults) {
    FifoCapacityScope scope(1 << 16);
    std::unique_ptr<TimeStretcher> s(TimeStretcher::create());
    EXPECT_NE(dynamic_cast<pitchengine::TimeStretcherSSE*>(s.get()), nullptr);
    EXPECT_EQ(s->getSequenceMs(), 100);
    EXPECT_EQ(s->getSeekWindowMs(), 22);
    EXPECT_EQ(s->getOverlapLength(), 352);
    EXPECT_EQ(s->getSequenceFrames(), 4410);
    EXPECT_EQ(s->getSeekFrames(), 970);
    EXPECT_EQ(s->getSkipPerSequence(), 4058.0f);
    EXPECT_EQ(s->getFramesRequired(), 5380);
    EXPECT_EQ(s->getChannels(), 2);
    EXPECT_FALSE(s->isQuickSeekEnabled());
}

TEST(PitchStretcher, OnlyTheFactoryBuildsOne) {
    struct Direct : TimeStretcher {};
    try {
        // The constructor is expected to throw, in which case new releases the memory itself and
        // the delete is never reached.
        delete new Direct;
        FAIL() << "direct construction was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TimeStretcher: construct it with create()");
    }
    pitchengine::disableCpuExtensions(pitchengine::CpuSse);
    std::unique_ptr<TimeStretcher> plain(TimeStretcher::create());
    // Cleared before the check so that later tests get the SSE variant again.
    pitchengine::disableCpuExtensions(0);
    EXPECT_EQ(dynamic_cast<pitchengine::TimeStretcherSSE*>(plain.get()), nullptr);
}

TEST(PitchStretcher, AutomaticLengthsFollowTheTempo) {
    struct Case {
        float tempo;
        int sequenceMs, seekMs;
    };
    // Between tempo 0.5 and 2.0 the sequence shrinks linearly from 125 to 50 ms and the seek
    // window from 25 to 15 ms, rounded to whole milliseconds. Tempos outside that range get the
    // values of the nearer end.
    const Case cases[] = {{0.5f, 125, 25}, {1.0f, 100, 22}, {1.5f, 75, 18},
                          {2.0f, 50, 15},  {3.0f, 50, 15},  {0.25f, 125, 25}};
    auto s = makeStretcher(44100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        s->setTempo(c.tempo);
        EXPECT_EQ(s->getSequenceMs(), c.sequenceMs);
        EXPECT_EQ(s->getSeekWindowMs(), c.seekMs);
        EXPECT_EQ(s->getSequenceFrames(), 44100 * c.sequenceMs / 1000);
        EXPECT_EQ(s->getSeekFrames(), 44100 * c.seekMs / 1000);
        const float skip = c.tempo * static_cast<float>(s->getSequenceFrames() - 352);
        EXPECT_EQ(s->getSkipPerSequence(), skip);
        // Either side of the maximum can win. At tempo 2 the skip is 2 * (2205 - 352) = 3706, and
        // 3706 + 352 exceeds the sequence; at 0.5 the 5512-frame sequence is the larger.
        const int intSkip = static_cast<int>(skip + 0.5);
        EXPECT_EQ(s->getFramesRequired(),
                  s->getSeekFrames() + std::max(intSkip + 352, s->getSequenceFrames()));
    }
}

TEST(PitchStretcher, OverlapLengths) {
    struct Case {
        int rate, ms, frames;
    };
    // Lengths are cut to a multiple of eight with a floor of 16: 1 ms at 8000 Hz is 8 frames and
    // becomes 16, while 7 ms at 44100 Hz is 308.7 and becomes 304.
    const Case cases[] = {{8000, 1, 16},      {8000, 2, 16},   {8000, 3, 24},  {48000, 8, 384},
                          {192000, 32, 6144}, {44100, 7, 304}, {44100, 8, 352}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate * 100 + c.ms);
        auto s = makeStretcher(c.rate);
        s->setParameters(0, 0, 0, c.ms);
        EXPECT_EQ(s->getOverlapLength(), c.frames);
    }
}

TEST(PitchStretcher, ZeroParametersKeepRateAndOverlapAndGoAutomatic) {
    auto s = makeStretcher(48000);
    s->setParameters(0, 40, 10, 12);
    int rate, seq, seek, ovl;
    s->getParameters(&rate, &seq, &seek, &ovl);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(seq, 40);
    EXPECT_EQ(seek, 10);
    EXPECT_EQ(ovl, 12);
    // Zero means two things here: keep the current value for rate and overlap, but return to
    // automatic for sequence and seek window.
    s->setParameters(0, 0, 0, 0);
    s->getParameters(&rate, &seq, &seek, &ovl);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(seq, 0);
    EXPECT_EQ(seek, 0);
    EXPECT_EQ(ovl, 12);
    EXPECT_EQ(s->getSequenceMs(), 100);
    EXPECT_EQ(s->getOverlapLength(), 576);
    // Null outputs must be accepted; returning normally is the whole check.
    s->getParameters(nullptr, nullptr, nullptr, nullptr);
}

TEST(PitchStretcher, RaisingTheOverlapClearsItLoweringKeepsIt) {
    auto s = makeStretcher(44100, 1);
    const auto tone = testsignals::sine(440, 44100, 400, 1);
    // 400 frames are more than the 352 the overlap needs, so it is certainly filled.
    s->putFrames(tone.data(), 400);
    ASSERT_TRUE(s->isOverlapFilled());
    const std::vector<float> before(s->getOverlapBuffer(), s->getOverlapBuffer() + 352);

    s->setParameters(0, 0, 0, 4);  // lower: contents stay
    EXPECT_EQ(s->getOverlapLength(), 176);
    EXPECT_TRUE(s->isOverlapFilled());
    EXPECT_EQ(std::vector<float>(s->getOverlapBuffer(), s->getOverlapBuffer() + 352), before);

    s->setParameters(0, 0, 0, 9);  // raise: zeroed, refilled from the next input
    EXPECT_EQ(s->getOverlapLength(), 392);
    EXPECT_FALSE(s->isOverlapFilled());
    for (int i = 0; i < 2 * 392; ++i) ASSERT_EQ(s->getOverlapBuffer()[i], 0.0f) << i;
}

// The searches (full and quick, mono and stereo) against the one-candidate
// definitions, over windows that do and do not fill whole vector batches,
// both frame parities of the stereo input, and a seek window too short for
// the coarse pass.
TEST(PitchStretcher, SearchesPickTheDefinedBestOffset) {
    struct Case {
        int rate, seq, seek, ovl, channels;
        bool oddStart;
    };
    const Case cases[] = {{44100, 0, 0, 8, 1, false}, {44100, 40, 9, 5, 1, false},
                          {8000, 0, 15, 8, 1, false}, {48000, 50, 0, 32, 1, false},
                          {44100, 0, 0, 8, 2, false}, {44100, 0, 0, 8, 2, true},
                          {44100, 40, 9, 5, 2, true}, {8000, 0, 15, 8, 2, false}};
    std::uint32_t seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.seq << " " << c.seek << " " << c.ovl
                                        << " ch" << c.channels << (c.oddStart ? " odd" : ""));
        auto s = makeStretcher(c.rate, c.channels);
        s->setParameters(0, c.seq, c.seek, c.ovl);
        const int length = s->getOverlapLength();
        const unsigned ch = static_cast<unsigned>(c.channels);
        // A tone with noise: correlation peaks that are distinct but close.
        const unsigned frames = static_cast<unsigned>(s->getFramesRequired()) + 1;
        auto tone = testsignals::sine(311.0, c.rate, frames + length, ch);
        const auto n = testsignals::noise(static_cast<unsigned>(tone.size()), ++seed);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] += 0.3f * n[i];

        s->putFrames(tone.data(), static_cast<unsigned>(length));  // fills the overlap only
        ASSERT_TRUE(s->isOverlapFilled());
        // Writing to the FIFO directly bypasses processing, so the window stays in place for the
        // searches.
        s->input().putFrames(tone.data() + ch * length, frames);
        // Dropping one stereo frame moves the read position by 8 bytes and so swaps which offsets
        // are aligned.
        if (c.oddStart) s->input().takeFrames(1);

        Reference r;
        r.length = length;
        r.channels = c.channels;
        r.seekFrames = s->getSeekFrames();
        r.input = s->input().readPtr();
        r.ref.resize(ch * length);
        for (int i = 0; i < length; ++i) {
            // The weight is zero at frame 0 and peaks mid-overlap.
            const float w = static_cast<float>(i) * static_cast<float>(length - i);
            for (unsigned k = 0; k < ch; ++k)
                r.ref[ch * i + k] = s->getOverlapBuffer()[ch * i + k] * w;
        }

        // Both vector widths of the mono search.
        int full = 0, quick = 0;
        for (bool wide : {true, false}) {
            pitchengine::allowWideVectors(wide);
            s->enableQuickSeek(false);
            full = s->findBestOffset(r.input);
            EXPECT_EQ(full, r.full()) << "wide " << wide;
            s->enableQuickSeek(true);
            quick = s->findBestOffset(r.input);
            EXPECT_EQ(quick, r.quick()) << "wide " << wide;
        }
        // Restored for the tests that follow.
        pitchengine::allowWideVectors(true);
        EXPECT_GE(quick, 0);
        EXPECT_LT(quick, r.seekFrames);
        if (c.channels == 2) {
            // Only candidates on 16-byte boundaries take part.
            EXPECT_EQ((reinterpret_cast<std::uintptr_t>(r.input + 2 * full) % 16), 0u);
        }
    }
}

TEST(PitchStretcher, OutputLengthFollowsInputOverTempo) {
    for (int channels : {1, 2}) {
        for (float tempo : {0.5f, 0.8f, 1.0f, 1.25f, 2.0f}) {
            for (bool quick : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "ch" << channels << " tempo " << tempo << " quick " << quick);
                auto s = makeStretcher(44100, channels);
                s->setTempo(tempo);
                s->enableQuickSeek(quick);
                const unsigned total = 44100 * 3;
                const auto tone = testsignals::sine(440, 44100, total, channels);
                unsigned out = 0;
                std::vector<float> sink(1 << 16);
                for (unsigned pos = 0; pos + 1000 <= total; pos += 1000) {
                    s->putFrames(tone.data() + pos * channels, 1000);
                    // Draining after every block keeps the output from piling up; the sink holds
                    // 32768 stereo frames.
                    out += s->output().takeFrames(sink.data(), 1 << 15);
                }
                const double expected = total / tempo;
                // Input still held back at the end accounts for the tolerance, converted to output
                // frames by the tempo.
                EXPECT_NEAR(out, expected, s->getFramesRequired() / tempo + 1000);
            }
        }
    }
}

TEST(PitchStretcher, SequenceShorterThanTwoOverlapsStillKeepsTheDuration) {
    // 10 ms sequences with 8 ms overlaps: a sequence is stretched to hold
    // both overlaps, so every cycle emits as much as it consumes.
    auto s = makeStretcher(44100, 1);
    s->setParameters(0, 10, 0, 8);
    // 10 ms is only 441 frames, so the length is raised to 704.
    EXPECT_EQ(s->getSequenceFrames(), 2 * 352);
    const unsigned total = 44100 * 2;
    const auto tone = testsignals::sine(440, 44100, total, 1);
    unsigned out = 0;
    std::vector<float> sink(1 << 16);
    for (unsigned pos = 0; pos + 512 <= total; pos += 512) {
        s->putFrames(tone.data() + pos, 512);
        out += s->output().takeFrames(sink.data(), 1 << 15);
    }
    EXPECT_NEAR(out, total, s->getFramesRequired() + 512);
}
