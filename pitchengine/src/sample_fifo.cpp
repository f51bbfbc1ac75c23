#include "sample_fifo.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

unsigned& norvel_pitch_fifo_capacity() {
    thread_local unsigned capacity = 32;
    return capacity;
}

namespace pitchengine {

namespace {
// Bytes behind the frame area that belong to no frame. The linear
// interpolators write their output straight into a reserved area whose size
// is an estimate (n / rate + 1); single-precision phase drift can add one
// frame to it. The guard keeps such a frame inside our block, and the commit
// that follows still refuses it when it does not fit the capacity.
constexpr std::size_t guardBytes = 256;
constexpr std::size_t alignSlack = 16;
}  // namespace

SampleFifo::SampleFifo(unsigned channelCount) : channels(channelCount) {
    ensureCapacity(norvel_pitch_fifo_capacity());
    capacityFrozen = true;
}

SampleFifo::~SampleFifo() { std::free(storageBlock); }

void SampleFifo::ensureCapacity(std::uint64_t required) {
    if (required > getCapacity()) {
        if (capacityFrozen) throw std::bad_alloc();
        std::uint64_t bytes = (required * channels * 4u + 4095u) & ~std::uint64_t{4095};
        if (bytes > 0xFFFFF000u) throw std::bad_alloc();
        void* block = std::malloc(static_cast<std::size_t>(bytes) + alignSlack + guardBytes);
        if (block == nullptr) throw std::runtime_error("SampleFifo: cannot allocate storage");
        std::memset(block, 0, static_cast<std::size_t>(bytes) + alignSlack + guardBytes);
        auto address = reinterpret_cast<std::uintptr_t>(block);
        float* aligned = reinterpret_cast<float*>((address + 15u) & ~std::uintptr_t{15});
        if (frameCount != 0) {
            std::memcpy(aligned, readPtr(), std::size_t{frameCount} * channels * sizeof(float));
        }
        std::free(storageBlock);
        storageBlock = block;
        storage = aligned;
        storageBytes = static_cast<std::uint32_t>(bytes);
        readPos = 0;
        return;
    }
    // Mono frames stay where they are while the room behind them lasts, and move to the front
    // only when it runs out. Stereo frames move on every write, as they always have: the
    // stereo correlation takes candidates only at 16-byte boundaries, so which offsets it can
    // pick depends on where the frames sit.
    if (channels == 1 && readPos + required <= getCapacity()) return;
    rewind();
}

void SampleFifo::rewind() {
    if (storage != nullptr && readPos != 0) {
        std::memmove(storage, readPtr(), std::size_t{frameCount} * channels * sizeof(float));
        readPos = 0;
    }
}

float* SampleFifo::writePtr(unsigned slack) {
    ensureCapacity(std::uint64_t{frameCount} + slack);
    return storage + (std::size_t{readPos} + frameCount) * channels;
}

void SampleFifo::putFrames(const float* samples, unsigned n) {
    ensureCapacity(std::uint64_t{frameCount} + n);
    if (n != 0) {
        std::memcpy(storage + (std::size_t{readPos} + frameCount) * channels, samples,
                    std::size_t{n} * channels * sizeof(float));
    }
    frameCount += n;
}

void SampleFifo::putFrames(unsigned n) {
    const std::uint64_t required = std::uint64_t{frameCount} + n;
    if (channels == 1 && required <= getCapacity() && readPos + required > getCapacity()) {
        // The frames written behind the held ones reach past the room (the interpolators may
        // write a frame more than they asked room for): both move to the front.
        std::memmove(storage, readPtr(), static_cast<std::size_t>(required) * sizeof(float));
        readPos = 0;
    } else {
        ensureCapacity(required);
    }
    frameCount += n;
}

unsigned SampleFifo::takeFrames(float* dest, unsigned maxFrames) {
    unsigned k = maxFrames < frameCount ? maxFrames : frameCount;
    if (k != 0) std::memcpy(dest, readPtr(), std::size_t{k} * channels * sizeof(float));
    takeFrames(k);
    return k;
}

unsigned SampleFifo::takeFrames(unsigned maxFrames) {
    if (maxFrames >= frameCount) {
        unsigned taken = frameCount;
        frameCount = 0;
        readPos = 0;
        return taken;
    }
    frameCount -= maxFrames;
    readPos += maxFrames;
    return maxFrames;
}

void SampleFifo::setChannels(unsigned n) {
    // Move the held floats to the front first: readPos counts frames of the
    // old width, and read with the new width it would point elsewhere (past
    // the end, going from one channel to two).
    rewind();
    frameCount = channels * frameCount / n;
    channels = n;
}

}  // namespace pitchengine
