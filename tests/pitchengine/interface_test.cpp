/*
 * Drives the C interface of a pitch stream from creation to destruction and compares each answer
 * with the state of the object behind the handle. StreamPtr owns the streams that the C create
 * calls return, and streamOf gives the RealtimeStream behind one, so a test can see whether a
 * refused call changed anything. The capacity behind norvel_pitch_fifo_capacity() outlives a
 * single test: several tests expect to find 32 there, so whatever changes it has to put 32 back.
 * Refusals and failure are kept apart throughout: a refused argument leaves the stream usable,
 * while a failed stream refuses later changes and processing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "norvel_pitch.h"
#include "realtime_stream.h"
#include "sample_fifo.h"
#include "pitchengine/stream_handle.h"
#include "pitchengine/test_signals.h"

using pitchengine::RealtimeStream;

TEST(PitchInterface, VersionAndRealtimeSettings) {
    EXPECT_EQ(norvel_pitch_version(), 10401);
    EXPECT_EQ(norvel_pitch_version(), NORVEL_PITCH_VERSION);
    EXPECT_EQ(norvel_pitch_realtime_settings(), 1);
}

TEST(PitchInterface, CreateChecksItsArgumentsAndRestoresTheCapacity) {
    struct Case {
        unsigned rate, channels, maxBlock;
        bool ok;
    };
    // The accepted rows sit on the limits (8000 and 192000 Hz, 1 and 2 channels, 1 and 16384
    // frames) and the refused ones just outside them. Each refused row has a single bad argument,
    // so a wrong answer points at one check. The casts stand for a caller that passes a negative
    // int: -44100 arrives as 4294923196 and has to fail the upper limit.
    const Case cases[] = {{8000, 1, 1, true},
                          {192000, 2, 16384, true},
                          {44100, 2, 512, true},
                          {7999, 1, 512, false},
                          {192001, 1, 512, false},
                          {44100, 0, 512, false},
                          {44100, 3, 512, false},
                          {44100, 1, 0, false},
                          {44100, 1, 16385, false},
                          {static_cast<unsigned>(-44100), 1, 512, false},
                          {44100, static_cast<unsigned>(-1), 512, false},
                          {44100, 1, static_cast<unsigned>(-512), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.channels << " " << c.maxBlock);
        StreamPtr s(norvel_pitch_create(c.rate, c.channels, c.maxBlock));
        EXPECT_EQ(s != nullptr, c.ok);
        // Checked after refused creates as well as successful ones, because either path must leave
        // the capacity as it found it.
        EXPECT_EQ(norvel_pitch_fifo_capacity(), 32u);
        if (s) {
            EXPECT_EQ(streamOf(s.get())->maxBlockFrames, c.maxBlock);
            EXPECT_EQ(streamOf(s.get())->getStretcher().getChannels(),
                      static_cast<int>(c.channels));
        }
    }
    // A refused create leaves a changed capacity alone.
    norvel_pitch_fifo_capacity() = 77;
    EXPECT_EQ(norvel_pitch_create(7999, 1, 1), nullptr);
    EXPECT_EQ(norvel_pitch_fifo_capacity(), 77u);
    // Later tests compare the capacity with 32, so the 77 must not outlive this one.
    norvel_pitch_fifo_capacity() = 32;
    // There is no result to compare; the check is that destroying null returns normally.
    norvel_pitch_destroy(nullptr);
}

// The options choose the anti-alias filter's design for the stream's life; a plain create, and
// options 0, keep the released one. Bits the library does not know are refused, not ignored.
TEST(PitchInterface, CreateWithOptionsChoosesTheFilterDesign) {
    using pitchengine::AntiAliasDesign;
    StreamPtr plain(norvel_pitch_create(48000, 1, 512));
    ASSERT_TRUE(plain);
    EXPECT_EQ(streamOf(plain.get())->getResampler().antiAliasFilter().getDesign(),
              AntiAliasDesign::Released);
    // The last row joins a known bit with an unknown one, so a known option does not rescue a
    // value that also holds a strange bit. In refused rows the design is a filler that is never
    // compared.
    const struct {
        unsigned options;
        bool ok;
        AntiAliasDesign design;
    } cases[] = {
        {0, true, AntiAliasDesign::Released},
        {NORVEL_PITCH_OPTION_CENTRED_ANTI_ALIAS, true, AntiAliasDesign::CentreAtCutoff},
        {2, false, AntiAliasDesign::Released},
        {NORVEL_PITCH_OPTION_CENTRED_ANTI_ALIAS | 0x80000000u, false, AntiAliasDesign::Released},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        StreamPtr s(norvel_pitch_create_with_options(48000, 2, 512, c.options));
        ASSERT_EQ(s != nullptr, c.ok);
        // The assertion above has already confirmed that the refusal was expected, and there is no
        // stream to look into.
        if (!s) continue;
        EXPECT_EQ(streamOf(s.get())->getResampler().antiAliasFilter().getDesign(), c.design);
        // A pitch change designs the filter anew, in the stream's design.
        ASSERT_EQ(norvel_pitch_pitch(s.get(), 2.0f), 1);
        EXPECT_EQ(streamOf(s.get())->getResampler().antiAliasFilter().getDesign(), c.design);
    }
    // The other arguments are checked as by a plain create.
    EXPECT_EQ(norvel_pitch_create_with_options(7999, 1, 512, 0), nullptr);
    EXPECT_EQ(norvel_pitch_create_with_options(48000, 3, 512, 1), nullptr);
    EXPECT_EQ(norvel_pitch_create_with_options(48000, 1, 0, 1), nullptr);
}

TEST(PitchInterface, FreshStreamSettings) {
    StreamPtr s(norvel_pitch_create(44100, 1, 512));
    const int expected[] = {1, 32, 0, 0, 0, 8};
    for (int id = 0; id < 6; ++id)
        EXPECT_EQ(norvel_pitch_get_setting(s.get(), id), expected[id]) << id;
    // An unknown id answers 0, which is also the true value of ids 2, 3 and 4 here. A caller
    // therefore cannot use get_setting to find out whether an id exists.
    EXPECT_EQ(norvel_pitch_get_setting(s.get(), 6), 0);
    EXPECT_EQ(norvel_pitch_get_setting(s.get(), -1), 0);
    EXPECT_EQ(streamOf(s.get())->getRequestedPitch(), 1.0f);
    EXPECT_EQ(streamOf(s.get())->getRequestedRate(), 1.0f);
    EXPECT_EQ(streamOf(s.get())->getRequestedTempo(), 1.0f);
}

TEST(PitchInterface, PitchLimits) {
    StreamPtr s(norvel_pitch_create(48000, 2, 256));
    RealtimeStream* rs = streamOf(s.get());
    EXPECT_EQ(norvel_pitch_pitch(s.get(), 0.5f), 1);
    EXPECT_EQ(rs->getRequestedPitch(), 0.5f);
    EXPECT_EQ(norvel_pitch_pitch(s.get(), 2.0f), 1);
    EXPECT_EQ(rs->getRequestedPitch(), 2.0f);
    // 2.0000002f rounds to the first float above 2, and 0.4999999f lies three floats below 0.5, so
    // the limits are tested without any slack. NaN needs its own case because it compares false
    // with everything: a check written as "below the minimum or above the maximum" would let it
    // through.
    for (float bad : {0.4999999f, 2.0000002f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), 0.0f, -1.0f}) {
        EXPECT_EQ(norvel_pitch_pitch(s.get(), bad), 0) << bad;
        // The last accepted ratio stays in force after each refusal.
        EXPECT_EQ(rs->getRequestedPitch(), 2.0f);
    }
    EXPECT_FALSE(rs->failed);
}

TEST(PitchInterface, SetSettingAnswers) {
    StreamPtr s(norvel_pitch_create(44100, 1, 512));
    norvel_pitch_stream* h = s.get();
    // Moves id 5 off its initial 8, so a refused value that reset the setting instead of leaving
    // it alone would show.
    EXPECT_EQ(norvel_pitch_set_setting(h, 5, 12), 1);
    struct Case {
        int id, value, result;
    };
    // Refused rows come first, then accepted ones at the upper ends: 125 for ids 3 and 4, 32 for
    // id 5, and 0 or 1 for ids 0 and 2. Of the three values tried for id 1, 32 alone is accepted.
    const Case cases[] = {{1, 32, 1},  {1, 64, 0},  {1, 0, 0},  {0, 2, 0}, {2, 2, 0},
                          {5, 33, 0},  {3, 126, 0}, {4, -1, 0}, {6, 0, 0}, {-1, 0, 0},
                          {3, 125, 1}, {4, 125, 1}, {0, 0, 1},  {2, 1, 1}, {5, 32, 1}};
    int expected[] = {1, 32, 0, 0, 0, 12};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.value);
        EXPECT_EQ(norvel_pitch_set_setting(h, c.id, c.value), c.result);
        if (c.result == 1 && c.id != 1) expected[c.id] = c.value;
        // All six settings are read after every row, so a call that spills into a neighbouring
        // setting is caught too.
        for (int id = 0; id < 6; ++id)
            EXPECT_EQ(norvel_pitch_get_setting(h, id), expected[id]) << id;
    }
    EXPECT_EQ(norvel_pitch_set_setting(h, 3, 0), 1);
    EXPECT_EQ(norvel_pitch_get_setting(h, 3), 0);
    // Id 5 accepts 0 but does not read back as 0 the way id 3 does: the 32 from the last row above
    // is still reported.
    EXPECT_EQ(norvel_pitch_set_setting(h, 5, 0), 1);
    EXPECT_EQ(norvel_pitch_get_setting(h, 5), 32);
    EXPECT_FALSE(streamOf(h)->failed);
}

TEST(PitchInterface, ProcessLimitsAndStartUp) {
    StreamPtr s(norvel_pitch_create(44100, 2, 512));
    norvel_pitch_stream* h = s.get();
    // Holds 600 frames, more than the 512 the stream was created for, so the refused call with 513
    // frames still names memory that exists.
    std::vector<float> buffer(2 * 600, 0.25f);
    EXPECT_EQ(norvel_pitch_process(h, buffer.data(), 0), 0);
    EXPECT_EQ(norvel_pitch_process(h, nullptr, 16), -1);
    EXPECT_EQ(norvel_pitch_process(h, buffer.data(), 513), -1);
    EXPECT_EQ(buffer[0], 0.25f);
    // Refused calls must not mark the stream as failed, or the processing below could not run.
    EXPECT_FALSE(streamOf(h)->failed);

    // Nothing comes out before the overlap and one processing frame are in.
    const unsigned firstOutput = 352 + 5380;
    const auto tone = testsignals::sine(440, 44100, 44100 * 2, 2);
    unsigned fed = 0, out = 0;
    // The tone has 88200 frames, which gives 172 whole blocks; the last 136 frames are left
    // unused.
    while (fed + 512 <= tone.size() / 2) {
        std::copy(tone.begin() + 2 * fed, tone.begin() + 2 * (fed + 512), buffer.begin());
        const int n = norvel_pitch_process(h, buffer.data(), 512);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 512);
        fed += 512;
        // fed already includes the block just processed. The bound is 352 + 5380 = 5732 frames, so
        // the first eleven calls (5632 frames) must return 0 and the twelfth may be the first with
        // output.
        if (fed < firstOutput) {
            ASSERT_EQ(n, 0) << fed;
        }
        out += static_cast<unsigned>(n);
    }
    EXPECT_GT(out, 0u);
    // The pitch is still 1, so as many frames come out as go in, apart from what the stream holds
    // back. The tolerance allows a difference of 6404 frames.
    EXPECT_NEAR(static_cast<double>(out), static_cast<double>(fed), 5380 + 1024);
    // Past the returned count the buffer keeps the input.
    std::fill(buffer.begin(), buffer.end(), 0.125f);
    const int n = norvel_pitch_process(h, buffer.data(), 512);
    ASSERT_GE(n, 0);
    // The sample looked at is the right channel of frame 511, which belongs to the output only
    // when all 512 frames are returned.
    if (n < 512) {
        EXPECT_EQ(buffer[2 * 512 - 1], 0.125f);
    }
}

// After any history, reset gives a stream that answers exactly like a new one: the same
// settings and the same input give the same output to the bit.
TEST(PitchInterface, ResetIsANewStream) {
    struct Case {
        const char* name;
        unsigned rate, channels;
        float before, after;  // pitch ratios
        int quick, antiAlias, sequence, seek, overlap;
        unsigned options = 0;  // kept by the reset
    };
    const Case cases[] = {
        {"lower, crossing 1", 48000, 1, 1.5f, 0.9885f, 1, 1, 0, 0, 0},
        {"raise, crossing 1", 44100, 1, 0.7f, 1.0116f, 0, 1, 0, 0, 0},
        {"stereo raise", 96000, 2, 2.0f, 1.4983f, 1, 0, 0, 0, 0},
        {"manual windows", 48000, 1, 0.5f, 1.2f, 0, 1, 40, 12, 16},
        {"stereo lower", 8000, 2, 1.1f, 0.5f, 0, 1, 0, 0, 0},
        {"centred filter, raise", 48000, 1, 0.5f, 2.0f, 1, 1, 0, 0, 0,
         NORVEL_PITCH_OPTION_CENTRED_ANTI_ALIAS},
        {"centred filter, stereo lower", 44100, 2, 1.5f, 0.7f, 0, 1, 0, 0, 0,
         NORVEL_PITCH_OPTION_CENTRED_ANTI_ALIAS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned block = 333;
        // noise takes a count of samples and sine a count of frames plus channels, so both signals
        // last one second.
        const auto noise = testsignals::noise(c.rate * c.channels, 7);
        const auto tone = testsignals::sine(440, c.rate, c.rate, c.channels);
        // Run on the new stream and again on the used one after its reset, in the same order. With
        // sequence 0 the window settings are not touched, so the comparison then also depends on
        // the reset having undone the 90 and 24 set earlier.
        auto settle = [&](norvel_pitch_stream* h) {
            ASSERT_EQ(norvel_pitch_pitch(h, c.after), 1);
            ASSERT_EQ(norvel_pitch_set_setting(h, 2, c.quick), 1);
            ASSERT_EQ(norvel_pitch_set_setting(h, 0, c.antiAlias), 1);
            if (c.sequence > 0) {
                ASSERT_EQ(norvel_pitch_set_setting(h, 3, c.sequence), 1);
                ASSERT_EQ(norvel_pitch_set_setting(h, 4, c.seek), 1);
                ASSERT_EQ(norvel_pitch_set_setting(h, 5, c.overlap), 1);
            }
        };
        auto run = [&](norvel_pitch_stream* h, const std::vector<float>& in) {
            std::vector<float> out, buffer(std::size_t{block} * c.channels);
            for (std::size_t pos = 0; pos + buffer.size() <= in.size(); pos += buffer.size()) {
                std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(pos), buffer.size(),
                            buffer.begin());
                const int n = norvel_pitch_process(h, buffer.data(), block);
                // The lambda returns a vector, and gtest's ASSERT macros compile only in functions
                // that return void. The max below keeps a -1 from putting the end of the range
                // before its beginning.
                EXPECT_GE(n, 0);
                out.insert(out.end(), buffer.begin(), buffer.begin() + std::max(n, 0) * c.channels);
            }
            return out;
        };
        StreamPtr fresh(norvel_pitch_create_with_options(c.rate, c.channels, block, c.options));
        settle(fresh.get());
        const auto expected = run(fresh.get(), tone);
        // Two empty outputs would compare equal and prove nothing.
        ASSERT_GT(expected.size(), 0u);

        StreamPtr used(norvel_pitch_create_with_options(c.rate, c.channels, block, c.options));
        // Gives the stream a past that differs from the final run in pitch, in id 2, in its
        // windows and in the signal, so leftovers of any of these could reach the comparison.
        ASSERT_EQ(norvel_pitch_pitch(used.get(), c.before), 1);
        ASSERT_EQ(norvel_pitch_set_setting(used.get(), 2, 1 - c.quick), 1);
        ASSERT_EQ(norvel_pitch_set_setting(used.get(), 5, 24), 1);
        ASSERT_EQ(norvel_pitch_set_setting(used.get(), 3, 90), 1);
        run(used.get(), noise);
        ASSERT_EQ(norvel_pitch_reset(used.get()), 1);
        const int initial[6] = {1, 32, 0, 0, 0, 8};
        for (int id = 0; id < 6; ++id)
            EXPECT_EQ(norvel_pitch_get_setting(used.get(), id), initial[id]) << id;
        settle(used.get());
        // Compares the length and then each float exactly. For the centred rows the reset also has
        // to keep the creation options, since the new stream was created with them.
        EXPECT_EQ(run(used.get(), tone), expected);
    }
    EXPECT_EQ(norvel_pitch_reset(nullptr), 0);
}

TEST(PitchInterface, NullHandlesAreRefused) {
    // A valid buffer and a count of 1 leave the null handle as the sole reason for process to
    // refuse.
    float frame[2] = {0, 0};
    EXPECT_EQ(norvel_pitch_pitch(nullptr, 1.0f), 0);
    EXPECT_EQ(norvel_pitch_set_setting(nullptr, 0, 1), 0);
    EXPECT_EQ(norvel_pitch_get_setting(nullptr, 0), 0);
    EXPECT_EQ(norvel_pitch_process(nullptr, frame, 1), -1);
}

// A FIFO that would have to grow ends the stream for good, while get_setting
// keeps answering and destroy frees everything (the memcheck run of this
// test proves the latter).
TEST(PitchStreamFailure, FrozenFifoThatMustGrowFailsTheStream) {
    for (unsigned channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        RealtimeStream* rs = pitchengine::createRealtimeStream(44100, channels, 512, 1024);
        ASSERT_NE(rs, nullptr);
        EXPECT_EQ(norvel_pitch_fifo_capacity(), 32u);
        // The C handle is the address of the RealtimeStream itself, so the stream can be driven
        // through the C calls while rs still reads its state.
        auto* h = reinterpret_cast<norvel_pitch_stream*>(rs);
        ASSERT_EQ(norvel_pitch_set_setting(h, 2, 1), 1);
        ASSERT_EQ(norvel_pitch_pitch(h, 1.2f), 1);

        const auto tone = testsignals::sine(440, 44100, 512 * 40, channels);
        std::vector<float> buffer(512 * channels);
        int result = 0;
        int calls = 0;
        // The tone holds exactly 40 blocks, so the call limit also keeps the copy inside it. The
        // assertion after the loop tells a failure from running out of input.
        while (result >= 0 && calls < 40) {
            std::copy(tone.begin() + calls * 512 * channels,
                      tone.begin() + (calls + 1) * 512 * channels, buffer.begin());
            result = norvel_pitch_process(h, buffer.data(), 512);
            ++calls;
        }
        ASSERT_EQ(result, -1);
        EXPECT_TRUE(rs->failed);

        EXPECT_EQ(norvel_pitch_process(h, buffer.data(), 1), -1);
        // A working stream answers 0 to a block of no frames; a failed one answers -1 even to
        // that.
        EXPECT_EQ(norvel_pitch_process(h, buffer.data(), 0), -1);
        EXPECT_EQ(norvel_pitch_pitch(h, 1.0f), 0);
        EXPECT_EQ(norvel_pitch_set_setting(h, 0, 0), 0);
        // Setting id 1 to 32 is accepted by a working stream, so this refusal can come from the
        // failure alone.
        EXPECT_EQ(norvel_pitch_set_setting(h, 1, 32), 0);
        EXPECT_EQ(rs->getRequestedPitch(), 1.2f);
        // Id 2 still holds the 1 set before the failure, and the refused write to id 0 has left
        // its 1 in place.
        const int expected[] = {1, 32, 1, 0, 0, 8};
        for (int id = 0; id < 6; ++id)
            EXPECT_EQ(norvel_pitch_get_setting(h, id), expected[id]) << id;
        norvel_pitch_destroy(h);
    }
}

TEST(PitchStreamFailure, CreateThatCannotBuildReturnsNull) {
    // A capacity no allocator can serve: the partly built stream is freed.
    EXPECT_EQ(pitchengine::createRealtimeStream(44100, 2, 512, 0x7FFFFFFFu), nullptr);
    // The capacity has to come back to 32 on the path where building the stream fails, too.
    EXPECT_EQ(norvel_pitch_fifo_capacity(), 32u);
}
