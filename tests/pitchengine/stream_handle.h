#pragma once

#include <memory>

#include "norvel_pitch.h"
#include "realtime_stream.h"

// The object behind a handle, for looking into its stages.
inline pitchengine::RealtimeStream* streamOf(norvel_pitch_stream* h) {
    return reinterpret_cast<pitchengine::RealtimeStream*>(h);
}

struct StreamDeleter {
    void operator()(norvel_pitch_stream* s) const { norvel_pitch_destroy(s); }
};
using StreamPtr = std::unique_ptr<norvel_pitch_stream, StreamDeleter>;
