// The header's window arithmetic and its bound on what a stream holds back, against streams
// built through the C interface. The plug-in hands each voice's output out at that bound, so a
// bound that is too small makes a voice run dry.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "norvel_pitch.h"
#include "pitchengine/stream_handle.h"
#include "pitchengine/test_signals.h"

namespace {

// Window settings as the C interface takes them: sequence and seek window in ms (0 =
// automatic), overlap in ms (0 = left at the stream's initial overlap).
struct Windows {
    const char* name;
    int sequence, seek, overlap;
};

// A stream whose ratio and windows stay as given from its start.
bool setUp(norvel_pitch_stream* h, float ratio, const Windows& w) {
    return norvel_pitch_pitch(h, ratio) == 1 &&
           norvel_pitch_set_setting(h, NORVEL_PITCH_OVERLAP_MS, w.overlap) == 1 &&
           norvel_pitch_set_setting(h, NORVEL_PITCH_SEQUENCE_MS, w.sequence) == 1 &&
           norvel_pitch_set_setting(h, NORVEL_PITCH_SEEK_WINDOW_MS, w.seek) == 1;
}

}  // namespace

// The header computes exactly the windows the stretcher of such a stream works with, at rates
// that are and are not multiples of 1000, on both sides of ratio 1, for automatic and manual
// windows, sequences shorter than two overlaps and than one, and overlaps so short that they
// take the 16-frame floor.
TEST(PitchHold, WindowFramesAreTheStretchers) {
    const unsigned rates[] = {8000, 11025, 22050, 44100, 48000, 88200, 96000, 176400, 192000};
    const float ratios[] = {0.5f, 0.55f,   0.58f,   0.6f,  0.7071068f, 0.9f, 0.9999f,
                            1.0f, 1.0001f, 1.0116f, 1.19f, 1.5f,       1.7f, 2.0f};
    const int sequences[] = {0, 1, 10, 64, 125};
    const int seeks[] = {0, 1, 125};
    const int overlaps[] = {0, 1, 2, 8, 13, 32};
    // Thousands of cases: the first few that differ are shown, and how many do.
    int differing = 0;
    for (unsigned rate : rates) {
        StreamPtr s(norvel_pitch_create(rate, 1, 64));
        ASSERT_NE(s, nullptr);
        const pitchengine::TimeStretcher& st = streamOf(s.get())->getStretcher();
        for (float ratio : ratios) {
            for (int sequence : sequences) {
                for (int seek : seeks) {
                    for (int overlap : overlaps) {
                        ASSERT_EQ(norvel_pitch_reset(s.get()), 1);
                        ASSERT_TRUE(setUp(s.get(), ratio, {"", sequence, seek, overlap}));
                        const norvel_pitch_windows w =
                            norvel_pitch_window_frames(rate, ratio, sequence, seek, overlap);
                        const std::array header{w.sequence, w.seek, w.overlap, w.skip, w.required};
                        const std::array engine{st.getSequenceFrames(), st.getSeekFrames(),
                                                st.getOverlapLength(),
                                                static_cast<int>(st.getSkipPerSequence() + 0.5),
                                                st.getFramesRequired()};
                        if (header != engine && ++differing <= 10) {
                            ADD_FAILURE()
                                << rate << " Hz, ratio " << ratio << ", " << sequence << "/" << seek
                                << "/" << overlap << " ms: sequence, seek, overlap, skip, required "
                                << testing::PrintToString(header) << " in the header, "
                                << testing::PrintToString(engine) << " in the stream";
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

// Frames fed less frames returned, after every block, stay at or below norvel_pitch_hold_frames
// for the stream's settings, and the most held comes close to it.
TEST(PitchHold, FedLessReturnedStaysWithinThePromise) {
    const unsigned rates[] = {8000, 11025, 44100, 48000, 96000, 192000};
    const float ratios[] = {0.5f, 0.55f, 0.7071068f, 0.9999f, 1.0f, 1.0001f, 1.0116f, 1.5f, 2.0f};
    const Windows windows[] = {
        {"automatic", 0, 0, 0},
        {"automatic, longest overlap", 0, 0, 32},
        {"longest", 125, 125, 32},
        {"short", 8, 2, 2},
        {"sequence below two overlaps", 10, 5, 8},
        {"sequence below one overlap", 20, 4, 32},
    };
    const unsigned blocks[] = {64, 441, 4096};
    for (unsigned rate : rates) {
        for (float ratio : ratios) {
            for (const Windows& w : windows) {
                for (unsigned block : blocks) {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, ratio " << ratio << ", "
                                                    << w.name << ", blocks of " << block);
                    StreamPtr s(norvel_pitch_create(rate, 1, block));
                    ASSERT_NE(s, nullptr);
                    ASSERT_TRUE(setUp(s.get(), ratio, w));
                    // The search only picks where each splice starts; how much is held does not
                    // depend on it, and the quick one keeps the sweep short.
                    ASSERT_EQ(norvel_pitch_set_setting(s.get(), NORVEL_PITCH_USE_QUICK_SEEK, 1), 1);
                    const long promise =
                        norvel_pitch_hold_frames(rate, ratio, w.sequence, w.seek, w.overlap);

                    // The first output comes after about the promise; twice that again takes the
                    // stretcher through several more cycles.
                    const unsigned count = static_cast<unsigned>(3 * promise) / block + 4;
                    const auto input = testsignals::noise(count * block, rate + block);
                    std::vector<float> buffer(block);
                    long fed = 0, returned = 0, most = 0;
                    bool over = false;
                    for (unsigned b = 0; b < count; ++b) {
                        std::copy_n(input.begin() + std::ptrdiff_t{b} * block, block,
                                    buffer.begin());
                        const int n = norvel_pitch_process(s.get(), buffer.data(), block);
                        ASSERT_GE(n, 0);
                        fed += block;
                        returned += n;
                        most = std::max(most, fed - returned);
                        if (fed - returned > promise && !over) {
                            over = true;
                            ADD_FAILURE() << "after " << fed << " frames fed, " << fed - returned
                                          << " held, " << promise << " promised";
                        }
                    }
                    EXPECT_GT(returned, 0);
                    // The promise is the stretcher's frame (overlap and the frames one cycle
                    // needs, scaled by the ratio when lowering) plus 35 for the resampler. In the
                    // block before one in which a cycle runs, the stretcher lacks at most a block
                    // of input (lowering: a block's worth of resampled frames and one more), and
                    // the resampler's filter holds its 32 taps: 32 x ratio input frames when
                    // lowering, 32 / ratio when raising, at least 16. The skip's fraction and the
                    // interpolator's rounding take at most 3 x ratio lowering, 2 raising. So the
                    // most held comes within block + 21 of the promise; 3 more leave room for
                    // the rounding of the single-precision skip over the run.
                    EXPECT_GE(most + static_cast<long>(block) + 24, promise)
                        << "most held " << most;
                }
            }
        }
    }
}
