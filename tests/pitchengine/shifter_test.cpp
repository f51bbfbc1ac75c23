/*
 * Checks a PitchShifter through its own interface: unit conversions, refusals before set-up, a
 * change of chain order, settings handed on to its stages, and flushing. The refusal test builds a
 * bare object to reach the error paths; the others take a mono or stereo shifter from one helper
 * that has already set sample rate and channel count. Audio goes in through putFrames and is then
 * counted, read in place or taken out, so frame counts before and after a call show what it did to
 * the stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "pitchengine/fifo_capacity_scope.h"
#include "pitch_shifter.h"
#include "pitchengine/test_signals.h"

using pitchengine::PitchShifter;

namespace {

// The capacity scope ends when this helper returns, so it covers construction and the two set-up
// calls; the settings and audio of a test come after it is gone.
std::unique_ptr<PitchShifter> makeShifter(unsigned rate, unsigned channels) {
    FifoCapacityScope scope(1 << 17);
    auto p = std::make_unique<PitchShifter>();
    p->setSampleRate(rate);
    p->setChannels(channels);
    return p;
}

}  // namespace

TEST(PitchShifter, VersionAndPitchUnits) {
    EXPECT_EQ(PitchShifter::versionId(), 10401);
    EXPECT_STREQ(PitchShifter::versionString(), "1.4.1");
    auto p = makeShifter(44100, 1);
    p->setPitchSemitones(12);
    EXPECT_NEAR(p->getRequestedPitch(), 2.0f, 1e-6);
    p->setPitchSemitones(7);
    EXPECT_NEAR(p->getRequestedPitch(), std::pow(2.0, 7.0 / 12.0), 1e-6);
    p->setPitchSemitones(-3.5f);
    EXPECT_NEAR(p->getRequestedPitch(), std::pow(2.0, -3.5 / 12.0), 1e-6);
    p->setPitchOctaves(-1);
    EXPECT_NEAR(p->getRequestedPitch(), 0.5f, 1e-6);
    // Changes are percentages around 1: 50 gives 1 + 50 / 100 = 1.5 and -25 gives 0.75. Both are
    // exact in binary, so they can be compared for equality.
    p->setRateChange(50);
    EXPECT_EQ(p->getRequestedRate(), 1.5f);
    p->setTempoChange(-25);
    EXPECT_EQ(p->getRequestedTempo(), 0.75f);
    // The octave call left the pitch at 0.5, so the effective rate is 0.5 * 1.5 = 0.75 and the
    // effective tempo 0.75 / 0.5 = 1.5.
    EXPECT_FLOAT_EQ(p->getEffectiveRate(), p->getRequestedPitch() * 1.5f);
    EXPECT_FLOAT_EQ(p->getEffectiveTempo(), 0.75f / p->getRequestedPitch());
}

TEST(PitchShifter, RefusesAudioBeforeItIsSetUp) {
    FifoCapacityScope scope(4096);
    PitchShifter p;
    const float frame[2] = {0, 0};
    try {
        p.putFrames(frame, 1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PitchShifter: sample rate not set");
    }
    // A missing rate is reported ahead of a missing channel count, so the rate must be set before
    // the second message can appear.
    p.setSampleRate(44100);
    try {
        p.putFrames(frame, 1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PitchShifter: channel count not set");
    }
    try {
        p.setChannels(3);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PitchShifter: channel count must be 1 or 2");
    }
    EXPECT_FALSE(p.setSetting(7, 1));
    EXPECT_EQ(p.getSetting(7), 0);
    EXPECT_FALSE(p.setSetting(-1, 1));
}

// A change of chain order keeps the finished frames, in order, at the head
// of the output, and the stream goes on without losing frames.
TEST(PitchShifter, ReorderingKeepsFinishedFrames) {
    for (unsigned channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        auto p = makeShifter(44100, channels);
        const auto tone = testsignals::sine(440, 44100, 44100 * 4, channels);
        std::size_t fed = 0, taken = 0;
        std::vector<float> sink(1 << 18);
        auto feed = [&](unsigned frames) {
            p->putFrames(tone.data() + fed * channels, frames);
            fed += frames;
        };
        auto checkSwitch = [&](float pitch, bool resamplerLast) {
            const unsigned ready = p->numFrames();
            // A failed ASSERT leaves this lambda but not the test, which then goes on feeding.
            ASSERT_GT(ready, 0u);
            // This has to be a copy: setPitch may rewrite or move the storage behind readPtr, and
            // the old samples are needed for the comparison.
            const std::vector<float> head(p->readPtr(), p->readPtr() + ready * channels);
            p->setPitch(pitch);
            EXPECT_EQ(p->isResamplerLast(), resamplerLast);
            ASSERT_GE(p->numFrames(), ready);
            EXPECT_EQ(std::vector<float>(p->readPtr(), p->readPtr() + ready * channels), head);
        };

        EXPECT_FALSE(p->isResamplerLast());
        for (int i = 0; i < 30; ++i) feed(1000);
        checkSwitch(1.5f, true);
        for (int i = 0; i < 30; ++i) feed(1000);
        checkSwitch(0.75f, false);
        for (int i = 0; i < 30; ++i) feed(1000);
        // By now 90000 frames are fed, and the sink has room for 262144 in mono or 131072 in
        // stereo, so a single call can empty the output.
        taken += p->takeFrames(sink.data(), static_cast<unsigned>(sink.size() / channels));
        EXPECT_TRUE(p->isEmpty());
        // The frames in flight are at most about one processing frame.
        EXPECT_NEAR(static_cast<double>(taken), static_cast<double>(fed), 44100 * 0.3);
    }
}

TEST(PitchShifter, SettingsReachTheStages) {
    auto p = makeShifter(48000, 2);
    EXPECT_TRUE(p->setSetting(0, 0));
    EXPECT_EQ(p->getSetting(0), 0);
    EXPECT_FALSE(p->getResampler().isAntiAliasEnabled());
    EXPECT_TRUE(p->setSetting(2, 1));
    EXPECT_TRUE(p->getStretcher().isQuickSeekEnabled());
    EXPECT_TRUE(p->setSetting(3, 60));
    EXPECT_TRUE(p->setSetting(4, 0));
    EXPECT_EQ(p->getSetting(3), 60);
    EXPECT_EQ(p->getSetting(4), 0);
    EXPECT_TRUE(p->setSetting(5, 12));
    // The other choices stay as they were, automatic included.
    EXPECT_EQ(p->getSetting(3), 60);
    EXPECT_EQ(p->getSetting(4), 0);
    EXPECT_EQ(p->getSetting(5), 12);
    // At 48 frames per millisecond, 60 ms make 2880 frames and 12 ms make 576.
    EXPECT_EQ(p->getStretcher().getSequenceFrames(), 2880);
    EXPECT_EQ(p->getStretcher().getOverlapLength(), 576);
    EXPECT_EQ(p->getSetting(1), 32);
}

TEST(PitchShifter, FlushPushesHeldFramesOut) {
    auto p = makeShifter(44100, 1);
    const auto tone = testsignals::sine(440, 44100, 20000, 1);
    p->putFrames(tone.data(), 20000);
    const unsigned ready = p->numFrames();
    p->flush();
    EXPECT_GT(p->numFrames(), ready);
    EXPECT_EQ(p->numPendingFrames(), 0u);
    p->clear();
    EXPECT_EQ(p->numFrames(), 0u);
}
