#pragma once

#include <cstddef>

#include "norvel_pitch.h"
#include "sample_fifo.h"

namespace pitchengine {

// Changes the tempo of a signal without changing its pitch: overlap-add of
// sequences, each placed where it best continues the previous one (cross-
// correlation over a seek window), cross-faded over the overlap.
class TimeStretcher : public PipeStage {
public:
    // The only way to build one; picks the vector variant when it may.
    static TimeStretcher* create();
    // A plain `new TimeStretcher` would bypass the variant choice.
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

    ~TimeStretcher() override;

    virtual void resetCorrelation();
    virtual double correlateStereo(const float* ref, const float* candidate) const;
    virtual double correlateMono(const float* ref, const float* candidate) const;
    virtual int findBestOffsetStereo(const float* input);
    virtual int findBestOffsetStereoQuick(const float* input);
    virtual int findBestOffsetMono(const float* input);
    virtual int findBestOffsetMonoQuick(const float* input);
    virtual void crossfadeStereo(float* out, const float* input) const;
    virtual void crossfadeMono(float* out, const float* input) const;

    void putFrames(const float* samples, unsigned n) override;
    void clear() override;
    void clearInput();
    // Back to the state create() and setParameters(sampleRate, 0, 0, 0) leave: every member
    // at its construction value, both FIFOs empty, both overlap areas zero. Allocates nothing.
    void restart(int sampleRate);

    // Values of 0 or below keep the sample rate and overlap, and make the
    // sequence and seek window automatic.
    void setParameters(int sampleRate, int sequenceMs, int seekWindowMs, int overlapMs);
    void getParameters(int* sampleRate, int* sequenceMs, int* seekWindowMs, int* overlapMs) const;
    void setTempo(float t);
    void setChannels(int n);
    void enableQuickSeek(bool enable) { quickSeek = enable; }
    bool isQuickSeekEnabled() const { return quickSeek; }

    SampleFifo& input() { return inputFifo; }
    SampleFifo& output() { return outputFifo; }

    // Read-outs of the derived lengths.
    int getSequenceMs() const { return sequenceMs; }
    int getSeekWindowMs() const { return seekWindowMs; }
    int getSequenceFrames() const { return sequenceFrames; }
    int getSeekFrames() const { return seekFrames; }
    int getOverlapLength() const { return overlapLength; }
    int getFramesRequired() const { return framesRequired; }
    float getSkipPerSequence() const { return skipPerSequence; }
    float getTempo() const { return tempo; }
    int getChannels() const { return channels; }
    bool isOverlapFilled() const { return overlapFilled; }
    const float* getOverlapBuffer() const { return overlapBuffer; }
    // The tail the next sequence is cross-faded from; the chain replaces it
    // when the signal the stretcher works on changes its form.
    float* overlapData() { return overlapBuffer; }

    // The offset the search would pick for the frames at `input`, as one
    // processing cycle sees them. Tests compare the search variants with it.
    int findBestOffset(const float* input);

protected:
    TimeStretcher();

    void processSamples();
    void updateAutoLengths();
    void computeOverlapLength(int ms);
    void setOverlapLength(int frames);
    void clearOverlapBuffer();
    void buildReference();
    // Correlates the candidates at the given offsets; the results land in
    // `results` in the same order.
    void correlateMonoCandidates(const float* input, const int* offsets, int count,
                                 double* results) const;
    int quickSearch(const float* input, bool stereo);

    int channels = 2;
    float tempo = 1.0f;
    int sampleRate = 44100;
    int sequenceMs = 100;
    int seekWindowMs = 22;
    int overlapMs = NORVEL_PITCH_DEFAULT_OVERLAP_MS;
    bool autoSequence = true;
    bool autoSeekWindow = true;
    bool quickSeek = false;
    int sequenceFrames = 4410;
    int seekFrames = 970;
    int overlapLength = 0;
    float skipPerSequence = 0.0f;
    float skipFraction = 0.0f;
    int framesRequired = 0;
    float* overlapBuffer = nullptr;
    bool overlapFilled = false;
    float* refBuffer = nullptr;
    void* refBlock = nullptr;
    SampleFifo inputFifo{2};
    SampleFifo outputFifo{2};
};

// Correlates stereo candidates with aligned four-float vector operations.
class TimeStretcherSSE : public TimeStretcher {
public:
    double correlateStereo(const float* ref, const float* candidate) const override;
    ~TimeStretcherSSE() override;

private:
    friend class TimeStretcher;
    TimeStretcherSSE() = default;
};

}  // namespace pitchengine
