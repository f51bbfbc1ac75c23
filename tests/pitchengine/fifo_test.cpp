#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <numeric>
#include <vector>

#include "pitchengine/fifo_capacity_scope.h"
#include "realtime_stream.h"
#include "sample_fifo.h"

using pitchengine::SampleFifo;

namespace {

std::vector<float> ramp(unsigned count, float start = 1.0f) {
    std::vector<float> v(count);
    std::iota(v.begin(), v.end(), start);
    return v;
}

}  // namespace

TEST(PitchFifo, SizesFromThreadCapacityAndRefusesToGrow) {
    FifoCapacityScope scope(26210);
    SampleFifo fifo(2);
    EXPECT_EQ(fifo.getStorageBytes(), 212992u);
    EXPECT_EQ(fifo.getCapacity(), 26624u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fifo.readPtr()) % 16, 0u);

    const auto data = ramp(2 * 26624);
    fifo.putFrames(data.data(), 26624);
    EXPECT_THROW(fifo.putFrames(data.data(), 1), std::bad_alloc);
    EXPECT_THROW(fifo.writePtr(1), std::bad_alloc);
    ASSERT_EQ(fifo.numFrames(), 26624u);
    EXPECT_EQ(fifo.readPtr()[0], 1.0f);
    EXPECT_EQ(fifo.readPtr()[2 * 26624 - 1], static_cast<float>(2 * 26624));

    fifo.clear();
    fifo.setChannels(1);
    EXPECT_EQ(fifo.getCapacity(), 53248u);
    EXPECT_NO_THROW(fifo.writePtr(53248));
    EXPECT_THROW(fifo.writePtr(53249), std::bad_alloc);
}

TEST(PitchFifo, CapacityRuleGivesTheDocumentedSizes) {
    struct Case {
        unsigned rate, maxBlock, capacity, bytes, stereoFrames, monoFrames;
    };
    const Case cases[] = {{44100, 512, 24162, 196608, 24576, 49152},
                          {48000, 1024, 28160, 225280, 28160, 56320},
                          {192000, 16384, 161600, 1294336, 161792, 323584}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const unsigned capacity = pitchengine::fifoCapacityFor(c.rate, c.maxBlock);
        EXPECT_EQ(capacity, c.capacity);
        FifoCapacityScope scope(capacity);
        SampleFifo fifo(2);
        EXPECT_EQ(fifo.getStorageBytes(), c.bytes);
        EXPECT_EQ(fifo.getCapacity(), c.stereoFrames);
        fifo.setChannels(1);
        EXPECT_EQ(fifo.getCapacity(), c.monoFrames);
    }
}

// Mono frames stay where they are until the room behind them runs out; only then, or when the
// FIFO empties, does the read position go back to the front. Stereo frames move to the front on
// every write, which keeps the positions the stereo correlation sees as they always were.
TEST(PitchFifo, ReadsAdvanceAndHeldFramesMoveOnlyWhenTheRoomRunsOut) {
    FifoCapacityScope scope(64);
    SampleFifo fifo(1);
    const unsigned capacity = fifo.getCapacity();
    const float* start = fifo.readPtr();
    const auto data = ramp(capacity);
    fifo.putFrames(data.data(), 10);

    float out[4];
    EXPECT_EQ(fifo.takeFrames(out, 4), 4u);
    EXPECT_EQ(out[3], 4.0f);
    EXPECT_EQ(fifo.readPtr(), start + 4);
    fifo.putFrames(data.data(), 2);  // room enough: nothing moves
    EXPECT_EQ(fifo.readPtr(), start + 4);
    EXPECT_EQ(fifo.readPtr()[5], 10.0f);
    EXPECT_EQ(fifo.readPtr()[6], 1.0f);

    // Emptying starts over at the front.
    EXPECT_EQ(fifo.takeFrames(100), 8u);
    EXPECT_TRUE(fifo.isEmpty());
    EXPECT_EQ(fifo.readPtr(), start);

    // A write that needs more room than lies behind the held frames moves them first.
    fifo.putFrames(data.data(), capacity - 2);
    fifo.takeFrames(capacity - 12);
    float* w = fifo.writePtr(3);
    EXPECT_EQ(fifo.readPtr(), start);
    EXPECT_EQ(w, start + 10);
    EXPECT_EQ(fifo.readPtr()[0], data[capacity - 12]);
    EXPECT_EQ(fifo.readPtr()[9], data[capacity - 3]);

    // A commit of frames written past the room it asked for moves them with the held ones.
    fifo.takeFrames(5);
    fifo.putFrames(data.data(), capacity - 13);  // 3 frames of room left behind
    w = fifo.writePtr(3);
    EXPECT_EQ(w, start + capacity - 3);
    for (int i = 0; i < 4; ++i) w[i] = 40.0f + static_cast<float>(i);  // one frame into the guard
    fifo.putFrames(4u);
    EXPECT_EQ(fifo.readPtr(), start);
    EXPECT_EQ(fifo.numFrames(), capacity - 4);
    EXPECT_EQ(fifo.readPtr()[0], data[capacity - 7]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fifo.readPtr()[capacity - 8 + i], 40.0f + static_cast<float>(i));

    SampleFifo stereo(2);
    const float* front = stereo.readPtr();
    stereo.putFrames(data.data(), 3);
    stereo.takeFrames(1);
    EXPECT_EQ(stereo.readPtr(), front + 2);
    stereo.writePtr(1);
    EXPECT_EQ(stereo.readPtr(), front);
    EXPECT_EQ(stereo.readPtr()[0], 3.0f);
}

TEST(PitchFifo, ChannelChangeReinterpretsTheHeldFloats) {
    FifoCapacityScope scope(64);
    const auto data = ramp(12);
    {
        SampleFifo fifo(2);
        fifo.putFrames(data.data(), 3);
        fifo.setChannels(1);
        EXPECT_EQ(fifo.numFrames(), 6u);
        EXPECT_EQ(fifo.readPtr()[5], 6.0f);
    }
    {
        SampleFifo fifo(1);
        fifo.putFrames(data.data(), 5);
        fifo.setChannels(2);
        EXPECT_EQ(fifo.numFrames(), 2u);
        EXPECT_EQ(fifo.readPtr()[3], 4.0f);
    }
    {
        // After reads the held floats are still the ones read back.
        SampleFifo fifo(1);
        fifo.putFrames(data.data(), 12);
        fifo.takeFrames(8);
        fifo.setChannels(2);
        ASSERT_EQ(fifo.numFrames(), 2u);
        EXPECT_EQ(fifo.readPtr()[0], 9.0f);
        EXPECT_EQ(fifo.readPtr()[3], 12.0f);
    }
}

TEST(PitchFifo, MoveFramesFromHandsEverythingOver) {
    FifoCapacityScope scope(64);
    SampleFifo a(2), b(2);
    const auto data = ramp(10);
    a.putFrames(data.data(), 5);
    b.putFrames(data.data(), 1);
    b.moveFramesFrom(a);
    EXPECT_TRUE(a.isEmpty());
    ASSERT_EQ(b.numFrames(), 6u);
    EXPECT_EQ(b.readPtr()[2], 1.0f);
    EXPECT_EQ(b.readPtr()[11], 10.0f);
}
