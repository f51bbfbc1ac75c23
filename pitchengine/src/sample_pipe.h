#pragma once

namespace pitchengine {

// Anything that holds interleaved float frames and hands them on.
class SamplePipe {
public:
    virtual float* readPtr() = 0;
    virtual void putFrames(const float* samples, unsigned n) = 0;
    virtual unsigned takeFrames(float* dest, unsigned maxFrames) = 0;
    virtual unsigned takeFrames(unsigned maxFrames) = 0;
    virtual unsigned numFrames() const = 0;
    virtual bool isEmpty() const = 0;
    virtual void clear() = 0;

    // Hands every frame of `other` over to this pipe.
    void moveFramesFrom(SamplePipe& other) {
        unsigned n = other.numFrames();
        putFrames(other.readPtr(), n);
        other.takeFrames(n);
    }

protected:
    SamplePipe() = default;
    ~SamplePipe() = default;
    SamplePipe(const SamplePipe&) = delete;
    SamplePipe& operator=(const SamplePipe&) = delete;
};

// A processing stage: input goes through putFrames, finished frames come out
// of whatever pipe `outputPipe` currently names.
class PipeStage : public SamplePipe {
public:
    float* readPtr() override { return outputPipe->readPtr(); }
    unsigned takeFrames(float* dest, unsigned maxFrames) override {
        return outputPipe->takeFrames(dest, maxFrames);
    }
    unsigned takeFrames(unsigned maxFrames) override { return outputPipe->takeFrames(maxFrames); }
    unsigned numFrames() const override { return outputPipe->numFrames(); }
    bool isEmpty() const override { return outputPipe->isEmpty(); }
    virtual ~PipeStage() = default;

protected:
    PipeStage() = default;
    SamplePipe* outputPipe = nullptr;
};

}  // namespace pitchengine
