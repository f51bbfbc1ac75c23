#pragma once

#include <cstdint>

#include "pitch_shifter.h"

namespace pitchengine {

// The object behind a norvel_pitch_stream handle.
class RealtimeStream final : public PitchShifter {
public:
    std::uint32_t maxBlockFrames = 0;
    // Set when an exception escaped from the pipeline; never cleared.
    bool failed = false;
};

// Frames every FIFO of a stream pre-allocates: room for the longest
// processing frame of the stretcher (0.375 s at the setting limits) plus a
// block resampled by the largest factor.
constexpr unsigned fifoCapacityFor(unsigned sampleRate, unsigned maxBlock) {
    return sampleRate / 2 + 4 * maxBlock + 64;
}

// Builds a stream whose FIFOs pre-allocate `fifoCapacity` frames, its
// anti-alias filter of the given design; null when construction throws. The
// arguments are not checked here.
RealtimeStream* createRealtimeStream(unsigned sampleRate, unsigned channels, unsigned maxBlock,
                                     unsigned fifoCapacity,
                                     AntiAliasDesign design = AntiAliasDesign::Released) noexcept;

}  // namespace pitchengine
