#pragma once

#include <cstddef>
#include <memory>

#include "sample_fifo.h"

namespace pitchengine {

// FIR filter with coefficients scaled by 2^resultDivFactor.
class FirFilter {
public:
    static FirFilter* create();
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

    virtual int filterStereo(float* dest, const float* src, int frames) const;
    virtual int filterMono(float* dest, const float* src, int frames) const;
    virtual ~FirFilter();
    virtual void setCoefficients(const float* coeffs, unsigned n, unsigned divFactor);

    // Filters `frames` frames; returns the frames written (frames - length),
    // 0 when there are fewer frames than taps.
    int evaluate(float* dest, const float* src, unsigned frames, unsigned channels) const;
    unsigned getLength() const { return length; }
    const float* getCoefficients() const { return coefficients; }

    FirFilter(const FirFilter&) = delete;
    FirFilter& operator=(const FirFilter&) = delete;

protected:
    FirFilter() = default;

    unsigned length = 0;
    unsigned lengthDiv8 = 0;
    unsigned resultDivFactor = 14;
    float resultDivider = 16384.0f;
    float* coefficients = nullptr;
    unsigned coefficientCapacity = 0;
};

// Stereo filtering with four-float vectors over pre-divided coefficient pairs.
class FirFilterSSE : public FirFilter {
public:
    int filterStereo(float* dest, const float* src, int frames) const override;
    ~FirFilterSSE() override;
    void setCoefficients(const float* coeffs, unsigned n, unsigned divFactor) override;

private:
    friend class FirFilter;
    FirFilterSSE() = default;

    float* sseCoefficients = nullptr;
    void* sseBlock = nullptr;
    unsigned sseCapacity = 0;
};

// How the anti-alias filter's centre tap is made. The released design takes it as 1.0, where the
// sinc's own limit is 2 x cutoff: about twice too large at the usual cutoffs, which lifts the stop
// band to -9.5 dB at an octave. Kept so that streams that rely on the released sound keep it.
enum class AntiAliasDesign {
    Released,
    // The windowed sinc as it is: the centre tap at 2 x cutoff; the stop band lies some 56 dB down.
    CentreAtCutoff,
};

// The resampler's low-pass: a 32-tap windowed sinc.
class AntiAliasFilter {
public:
    explicit AntiAliasFilter(unsigned length);
    ~AntiAliasFilter();
    AntiAliasFilter(const AntiAliasFilter&) = delete;
    AntiAliasFilter& operator=(const AntiAliasFilter&) = delete;

    void setCutoff(double c);
    void setLength(unsigned n);
    // Redesigns the coefficients for the present cutoff.
    void setDesign(AntiAliasDesign d);
    AntiAliasDesign getDesign() const { return design; }
    unsigned getLength() const { return fir->getLength(); }
    double getCutoff() const { return cutoff; }
    int evaluate(float* dest, const float* src, unsigned frames, unsigned channels) const {
        return fir->evaluate(dest, src, frames, channels);
    }
    const FirFilter& filter() const { return *fir; }

private:
    void designCoefficients();

    FirFilter* fir;
    double cutoff = 0.5;
    unsigned length;
    AntiAliasDesign design = AntiAliasDesign::Released;
};

// Changes the rate of a signal by linear interpolation: rate above 1 shortens
// it, below 1 lengthens it. The anti-alias filter runs before a shortening
// and after a lengthening.
class Resampler : public PipeStage {
public:
    static Resampler* create();
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

    ~Resampler() override;
    virtual void resetState() = 0;
    virtual int resampleStereo(float* dest, const float* src, int n) = 0;
    virtual int resampleMono(float* dest, const float* src, int n) = 0;
    virtual void setRate(float r);

    void putFrames(const float* samples, unsigned n) override;
    bool isEmpty() const override;
    void clear() override;
    // Back to the state a new resampler has after setRate(1): empty, anti-alias filter on and
    // designed for rate 1 (in the design it has), interpolation state zero. Allocates nothing.
    void restart();

    void setChannels(int n);
    void enableAntiAlias(bool enable) { useAntiAlias = enable; }
    bool isAntiAliasEnabled() const { return useAntiAlias; }
    AntiAliasFilter& antiAliasFilter() { return *antiAlias; }
    float getRate() const { return rate; }
    int getChannels() const { return channels; }

    SampleFifo& input() { return inputStore; }
    SampleFifo& output() { return outputFifo; }
    // Work space that holds no frames between calls; the chain borrows it
    // when it moves frames from one end to the other.
    SampleFifo& scratch() { return filterTemp; }

protected:
    Resampler();
    void processSamples(const float* src, unsigned n);
    int resample(float* dest, const float* src, int n) {
        return channels == 2 ? resampleStereo(dest, src, n) : resampleMono(dest, src, n);
    }

    std::unique_ptr<AntiAliasFilter> antiAlias;
    float rate = 0.0f;
    int channels = 2;
    SampleFifo inputStore{2};
    SampleFifo filterTemp{2};
    SampleFifo outputFifo{2};
    bool useAntiAlias = true;
};

// Exposed for the tests of the interpolation itself.
class ResamplerFloat : public Resampler {
public:
    void resetState() override;
    int resampleStereo(float* dest, const float* src, int n) override;
    int resampleMono(float* dest, const float* src, int n) override;

    float getPhase() const { return phase; }
    float getLastLeft() const { return lastLeft; }
    float getLastRight() const { return lastRight; }
    // Where the interpolation goes on when this resampler starts on another
    // signal: phase 1 puts the next output exactly on the next input frame.
    void setInterpolationState(float p, float left, float right) {
        phase = p;
        lastLeft = left;
        lastRight = right;
    }

private:
    friend class Resampler;
    ResamplerFloat() = default;

    float phase = 0.0f;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
};

}  // namespace pitchengine
