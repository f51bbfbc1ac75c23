// The C interface of the library. No exception leaves these functions: the
// pipeline's exceptions become a refusal and a sticky failure of the stream.

#include "norvel_pitch.h"

#include <xmmintrin.h>

#include "realtime_stream.h"
#include "sample_fifo.h"

using pitchengine::RealtimeStream;

namespace pitchengine {

RealtimeStream* createRealtimeStream(unsigned sampleRate, unsigned channels, unsigned maxBlock,
                                     unsigned fifoCapacity, AntiAliasDesign design) noexcept {
    unsigned& capacity = norvel_pitch_fifo_capacity();
    capacity = fifoCapacity;
    RealtimeStream* stream = nullptr;
    try {
        stream = new RealtimeStream();
        stream->maxBlockFrames = maxBlock;
        stream->failed = false;
        stream->setSampleRate(sampleRate);
        stream->setChannels(1);
        if (channels == 2) stream->setChannels(2);
        stream->getResampler().antiAliasFilter().setDesign(design);
    } catch (...) {
        delete stream;
        stream = nullptr;
    }
    capacity = 32;
    return stream;
}

}  // namespace pitchengine

namespace {

RealtimeStream* streamOf(norvel_pitch_stream* handle) {
    return reinterpret_cast<RealtimeStream*>(handle);
}

// Denormals in the cross-fades and filter tails would cost far more than
// they are worth; the caller's floating-point mode is restored on return. A
// caller that flushes them already (a plug-in host's audio thread, mostly)
// keeps its mode untouched: writing the mode costs more than a short block.
class FlushDenormals {
public:
    FlushDenormals() : saved(_mm_getcsr()) {
        if ((saved & flush) != flush) _mm_setcsr(saved | flush);
    }
    ~FlushDenormals() {
        if ((saved & flush) != flush) _mm_setcsr(saved);
    }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    static constexpr unsigned flush = 0x8040u;  // flush to zero, denormals are zero
    unsigned saved;
};

// Both create entry points, checked here. Neither calls the other through its exported name:
// a library loaded ahead of this one may define that name for its own use.
norvel_pitch_stream* createStream(unsigned sampleRate, unsigned channels, unsigned maxBlock,
                                  unsigned options) {
    if (sampleRate < NORVEL_PITCH_MIN_SAMPLE_RATE || sampleRate > NORVEL_PITCH_MAX_SAMPLE_RATE ||
        (channels != 1 && channels != 2) || maxBlock < 1 || maxBlock > NORVEL_PITCH_MAX_BLOCK ||
        (options & ~NORVEL_PITCH_OPTIONS_KNOWN) != 0) {
        return nullptr;
    }
    const auto design = (options & NORVEL_PITCH_OPTION_CENTRED_ANTI_ALIAS) != 0
                            ? pitchengine::AntiAliasDesign::CentreAtCutoff
                            : pitchengine::AntiAliasDesign::Released;
    RealtimeStream* stream = pitchengine::createRealtimeStream(
        sampleRate, channels, maxBlock, pitchengine::fifoCapacityFor(sampleRate, maxBlock), design);
    return reinterpret_cast<norvel_pitch_stream*>(stream);
}

}  // namespace

extern "C" {

int norvel_pitch_version(void) { return pitchengine::PitchShifter::versionId(); }

int norvel_pitch_realtime_settings(void) { return 1; }

norvel_pitch_stream* norvel_pitch_create(unsigned sampleRate, unsigned channels,
                                         unsigned maxBlock) {
    return createStream(sampleRate, channels, maxBlock, 0);
}

norvel_pitch_stream* norvel_pitch_create_with_options(unsigned sampleRate, unsigned channels,
                                                      unsigned maxBlock, unsigned options) {
    return createStream(sampleRate, channels, maxBlock, options);
}

void norvel_pitch_destroy(norvel_pitch_stream* handle) { delete streamOf(handle); }

int norvel_pitch_pitch(norvel_pitch_stream* handle, float ratio) {
    RealtimeStream* stream = streamOf(handle);
    if (stream == nullptr || stream->failed) return 0;
    if (!(ratio >= 0.5f && ratio <= 2.0f)) return 0;
    // A change of chain order runs frames through the stages here too.
    FlushDenormals flushDenormals;
    try {
        stream->setPitch(ratio);
        return 1;
    } catch (...) {
        stream->failed = true;
        return 0;
    }
}

int norvel_pitch_set_setting(norvel_pitch_stream* handle, int id, int value) {
    RealtimeStream* stream = streamOf(handle);
    if (stream == nullptr || stream->failed) return 0;
    if (id < 0 || id >= NORVEL_PITCH_SETTING_COUNT || value < 0 ||
        value > NORVEL_PITCH_MAX_SETTING_VALUE)
        return 0;
    if (id == static_cast<int>(pitchengine::SettingId::AntiAliasLength))
        return value == NORVEL_PITCH_ANTI_ALIAS_TAPS ? 1 : 0;
    if ((id == static_cast<int>(pitchengine::SettingId::UseAntiAlias) ||
         id == static_cast<int>(pitchengine::SettingId::UseQuickSeek)) &&
        value > 1) {
        return 0;
    }
    if (id == static_cast<int>(pitchengine::SettingId::OverlapMs) &&
        value > NORVEL_PITCH_MAX_OVERLAP_MS)
        return 0;
    FlushDenormals flushDenormals;
    try {
        return stream->setSetting(id, value) ? 1 : 0;
    } catch (...) {
        stream->failed = true;
        return 0;
    }
}

int norvel_pitch_get_setting(norvel_pitch_stream* handle, int id) {
    RealtimeStream* stream = streamOf(handle);
    if (stream == nullptr) return 0;
    try {
        return stream->getSetting(id);
    } catch (...) {
        return 0;
    }
}

int norvel_pitch_reset(norvel_pitch_stream* handle) {
    RealtimeStream* stream = streamOf(handle);
    if (stream == nullptr || stream->failed) return 0;
    try {
        stream->restart();
        return 1;
    } catch (...) {
        stream->failed = true;
        return 0;
    }
}

int norvel_pitch_process(norvel_pitch_stream* handle, float* samples, unsigned frames) {
    RealtimeStream* stream = streamOf(handle);
    if (stream == nullptr || stream->failed || samples == nullptr ||
        frames > stream->maxBlockFrames) {
        return -1;
    }
    FlushDenormals flushDenormals;
    try {
        stream->putFrames(samples, frames);
        return static_cast<int>(stream->takeFrames(samples, frames));
    } catch (...) {
        stream->failed = true;
        return -1;
    }
}

}  // extern "C"
