#pragma once

#include <memory>

#include "norvel_pitch.h"
#include "resampler.h"
#include "time_stretcher.h"

namespace pitchengine {

// The numbering is the public interface's.
enum class SettingId : int {
    UseAntiAlias = NORVEL_PITCH_USE_ANTI_ALIAS,
    AntiAliasLength = NORVEL_PITCH_ANTI_ALIAS_LENGTH,
    UseQuickSeek = NORVEL_PITCH_USE_QUICK_SEEK,
    SequenceMs = NORVEL_PITCH_SEQUENCE_MS,
    SeekWindowMs = NORVEL_PITCH_SEEK_WINDOW_MS,
    OverlapMs = NORVEL_PITCH_OVERLAP_MS,
};

// Pitch shifting without a change of duration: the time stretcher changes
// the tempo by tempo / pitch and the resampler the rate by pitch x rate. The
// resampler comes first when it lengthens the signal and last when it
// shortens it, so that the stretcher always works on the longer form.
class PitchShifter : public PipeStage {
public:
    static constexpr int versionId() { return NORVEL_PITCH_VERSION; }
    static const char* versionString() { return "1.4.1"; }

    PitchShifter();
    void putFrames(const float* samples, unsigned n) override;
    void clear() override;
    ~PitchShifter() override;
    virtual unsigned numPendingFrames() const;

    void setRate(float r);
    void setTempo(float t);
    void setPitch(float p);
    void setRateChange(float percent);
    void setTempoChange(float percent);
    void setPitchOctaves(float octaves);
    void setPitchSemitones(int semitones);
    void setPitchSemitones(float semitones);
    void setChannels(unsigned n);
    void setSampleRate(unsigned sampleRate);
    // Pushes silence through until the frames held inside come out.
    void flush();
    // Back to the state of a stream just set up for `sampleRate` with the current channel
    // count: nothing held, pitch 1, every setting at its initial value. Allocates nothing.
    void restart();

    bool setSetting(int id, int value);
    int getSetting(int id) const;

    float getRequestedRate() const { return requestedRate; }
    float getRequestedTempo() const { return requestedTempo; }
    float getRequestedPitch() const { return requestedPitch; }
    float getEffectiveRate() const { return effectiveRate; }
    float getEffectiveTempo() const { return effectiveTempo; }
    bool isResamplerLast() const { return outputPipe == resampler.get(); }
    Resampler& getResampler() { return *resampler; }
    TimeStretcher& getStretcher() { return *stretcher; }

private:
    void updateEffectiveRates();
    // The two changes of chain order, with the rate the resampler had.
    void moveToResamplerLast(float oldRate);
    void moveToStretcherLast(float oldRate);
    // Fades the finished frames from `first` on in from the seam buffer.
    void fadeInAfterSeam(unsigned first);
    unsigned seamFrames() const;

    std::unique_ptr<Resampler> resampler;
    std::unique_ptr<TimeStretcher> stretcher;
    float requestedRate = 1.0f;
    float requestedTempo = 1.0f;
    float requestedPitch = 1.0f;
    bool sampleRateSet = false;
    unsigned channels = 0;
    float effectiveRate = 1.0f;
    float effectiveTempo = 1.0f;

    // What the old chain would have played next when the order changed; the
    // new chain's first frames are faded in from it. Allocated here, so that
    // a change of order on the audio thread allocates nothing.
    static constexpr unsigned maxSeamFrames = 1024;
    std::unique_ptr<float[]> seamBuffer;
    unsigned seamLength = 0;
    unsigned seamDone = 0;
};

}  // namespace pitchengine
