#pragma once

#include <cstdint>

#include "sample_pipe.h"

// Frames every SampleFifo built on the calling thread pre-allocates. Only the
// stream constructor changes it, and only while it builds a stream.
unsigned& norvel_pitch_fifo_capacity();

namespace pitchengine {

// A FIFO of interleaved float frames, one or two channels. Its frame area is
// allocated once, in the constructor, from the thread's fifo capacity; after
// that the FIFO is frozen and a request for more room throws std::bad_alloc
// instead of growing, so that nothing on the audio path allocates.
class SampleFifo final : public SamplePipe {
public:
    explicit SampleFifo(unsigned channels);
    ~SampleFifo();

    float* readPtr() override { return storage + readPos * channels; }
    // Room for `slack` more frames behind the held ones; commit with putFrames(n).
    float* writePtr(unsigned slack);
    void putFrames(const float* samples, unsigned n) override;
    void putFrames(unsigned n);
    unsigned takeFrames(float* dest, unsigned maxFrames) override;
    unsigned takeFrames(unsigned maxFrames) override;
    unsigned numFrames() const override { return frameCount; }
    bool isEmpty() const override { return frameCount == 0; }
    void clear() override {
        frameCount = 0;
        readPos = 0;
    }

    unsigned getCapacity() const { return storageBytes / (channels * 4u); }
    unsigned getChannels() const { return channels; }
    std::uint32_t getStorageBytes() const { return storageBytes; }
    // Keeps the held floats and reads them with the new channel count.
    void setChannels(unsigned n);

    void ensureCapacity(std::uint64_t required);
    void rewind();

private:
    float* storage = nullptr;
    void* storageBlock = nullptr;
    std::uint32_t storageBytes = 0;
    std::uint32_t frameCount = 0;
    std::uint32_t channels;
    bool capacityFrozen = false;
    std::uint32_t readPos = 0;
};

}  // namespace pitchengine
