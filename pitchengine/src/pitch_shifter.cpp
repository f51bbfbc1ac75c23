#include "pitch_shifter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace pitchengine {

namespace {

// Frames at the end of the resampler's input store that its anti-alias
// filter has not centred on yet (half of its 32 taps).
constexpr unsigned unfilteredTail = 16;

// Linear interpolation of `n` frames at `step` input frames per output
// frame, from the first input frame up to the last; returns the frames made.
unsigned interpolate(float* dest, const float* src, unsigned n, unsigned ch, double step) {
    if (n == 0) return 0;
    unsigned count = 0;
    for (double x = 0.0; x <= static_cast<double>(n - 1); x = count * step) {
        const unsigned i = static_cast<unsigned>(x);
        const unsigned j = i + 1 < n ? i + 1 : i;
        const float f = static_cast<float>(x - i);
        for (unsigned c = 0; c < ch; ++c) {
            dest[count * ch + c] = (1.0f - f) * src[i * ch + c] + f * src[j * ch + c];
        }
        ++count;
    }
    return count;
}

}  // namespace

PitchShifter::PitchShifter()
    : resampler(Resampler::create()),
      stretcher(TimeStretcher::create()),
      seamBuffer(std::make_unique<float[]>(2 * maxSeamFrames)) {
    outputPipe = stretcher.get();
    resampler->setRate(1.0f);
    stretcher->setTempo(1.0f);
}

PitchShifter::~PitchShifter() {
    resampler.reset();
    stretcher.reset();
}

void PitchShifter::setRate(float r) {
    requestedRate = r;
    updateEffectiveRates();
}

void PitchShifter::setTempo(float t) {
    requestedTempo = t;
    updateEffectiveRates();
}

void PitchShifter::setPitch(float p) {
    requestedPitch = p;
    updateEffectiveRates();
}

void PitchShifter::setRateChange(float percent) {
    requestedRate = 1.0f + 0.01f * percent;
    updateEffectiveRates();
}

void PitchShifter::setTempoChange(float percent) {
    requestedTempo = 1.0f + 0.01f * percent;
    updateEffectiveRates();
}

void PitchShifter::setPitchOctaves(float octaves) {
    requestedPitch = std::exp(octaves * 0.6931472f);
    updateEffectiveRates();
}

void PitchShifter::setPitchSemitones(int semitones) {
    setPitchSemitones(static_cast<float>(semitones));
}

void PitchShifter::setPitchSemitones(float semitones) {
    requestedPitch = std::exp((semitones / 12.0f) * 0.6931472f);
    updateEffectiveRates();
}

void PitchShifter::setChannels(unsigned n) {
    if (n != 1 && n != 2) throw std::runtime_error("PitchShifter: channel count must be 1 or 2");
    channels = n;
    seamLength = seamDone = 0;
    resampler->setChannels(static_cast<int>(n));
    stretcher->setChannels(static_cast<int>(n));
}

void PitchShifter::setSampleRate(unsigned sampleRate) {
    sampleRateSet = true;
    stretcher->setParameters(static_cast<int>(sampleRate), -1, -1, -1);
}

void PitchShifter::updateEffectiveRates() {
    const float oldRate = effectiveRate;
    const float oldTempo = effectiveTempo;
    effectiveTempo = requestedTempo / requestedPitch;
    effectiveRate = requestedPitch * requestedRate;

    if (!(std::fabs(static_cast<double>(effectiveRate) - oldRate) < 1e-10)) {
        resampler->setRate(effectiveRate);
    }
    if (!(std::fabs(static_cast<double>(effectiveTempo) - oldTempo) < 1e-10)) {
        stretcher->setTempo(effectiveTempo);
    }

    if (effectiveRate > 1.0f) {
        if (outputPipe != resampler.get()) moveToResamplerLast(oldRate);
    } else {
        if (outputPipe != stretcher.get()) moveToStretcherLast(oldRate);
    }
}

unsigned PitchShifter::seamFrames() const {
    int rate = 0;
    stretcher->getParameters(&rate, nullptr, nullptr, nullptr);
    return std::min(maxSeamFrames, static_cast<unsigned>(rate) / 200u);  // 5 ms
}

// Before: input -> resampler -> stretcher (last). Finished frames stay
// finished; the frames in the middle are brought into the form the new order
// expects there, so that each stage keeps working on one continuous signal.
void PitchShifter::moveToResamplerLast(float oldRate) {
    auto& interpolator = static_cast<ResamplerFloat&>(*resampler);
    const unsigned ch = static_cast<unsigned>(resampler->getChannels());
    SampleFifo& waiting = stretcher->input();
    SampleFifo& store = resampler->input();
    SampleFifo& work = resampler->scratch();
    const unsigned overlap = static_cast<unsigned>(stretcher->getOverlapLength());
    const bool haveTail = stretcher->isOverlapFilled();
    float* tail = stretcher->overlapData();

    // The stretcher's tail is what it would have played next.
    seamDone = 0;
    seamLength = haveTail ? std::min(overlap, seamFrames()) : 0;
    std::memcpy(seamBuffer.get(), tail, sizeof(float) * ch * seamLength);

    resampler->output().moveFramesFrom(*stretcher);

    // The resampled frames the filter has not reached yet follow the ones
    // waiting in the stretcher; all of them return to the input's form.
    const unsigned held = store.numFrames();
    const unsigned filtered = std::min(held, unfilteredTail);
    if (held > filtered) waiting.putFrames(store.readPtr() + filtered * ch, held - filtered);
    store.clear();
    const unsigned pending = waiting.numFrames();
    if (pending > 0) {
        float* plain = work.writePtr(pending);
        const unsigned n = interpolate(plain, waiting.readPtr(), pending, ch, 1.0 / oldRate);
        waiting.clear();
        waiting.putFrames(plain, n);
    }

    if (haveTail) {
        // The tail becomes what the resampler shortens into it.
        float* longer = work.writePtr(2 * overlap + 2);
        interpolate(longer, tail, overlap, ch, 1.0 / effectiveRate);
        std::memcpy(tail, longer, sizeof(float) * ch * overlap);
        if (resampler->isAntiAliasEnabled()) {
            // Filter history for the stretched signal: the tail mirrored
            // about its first frame, which keeps its slope.
            float* history = work.writePtr(unfilteredTail);
            for (unsigned j = 0; j < unfilteredTail; ++j) {
                const unsigned k = std::min(unfilteredTail - j, overlap - 1);
                for (unsigned c = 0; c < ch; ++c) {
                    history[j * ch + c] = 2.0f * tail[c] - tail[k * ch + c];
                }
            }
            store.putFrames(history, unfilteredTail);
        }
        // Nothing has come out of the resampler in this order yet; its next
        // output lands on the stretcher's next frame.
        interpolator.setInterpolationState(1.0f, 0.0f, 0.0f);
    }
    outputPipe = resampler.get();
}

// Before: input -> stretcher -> resampler (last).
void PitchShifter::moveToStretcherLast(float oldRate) {
    auto& interpolator = static_cast<ResamplerFloat&>(*resampler);
    const unsigned ch = static_cast<unsigned>(resampler->getChannels());
    SampleFifo& waiting = stretcher->input();
    SampleFifo& store = resampler->input();
    SampleFifo& resampled = resampler->output();
    const unsigned overlap = static_cast<unsigned>(stretcher->getOverlapLength());
    const bool haveTail = stretcher->isOverlapFilled();

    stretcher->output().moveFramesFrom(*resampler);

    // What the old chain would have played next: the frames in the filter
    // and the stretcher's tail, through the resampler as it was.
    seamDone = 0;
    seamLength = 0;
    bool tailReplaced = false;
    if (haveTail) {
        resampler->setRate(oldRate);
        resampler->putFrames(stretcher->getOverlapBuffer(), overlap);
        resampler->setRate(effectiveRate);
        const unsigned next = resampled.numFrames();
        seamLength = std::min(next, seamFrames());
        std::memcpy(seamBuffer.get(), resampled.readPtr(), sizeof(float) * ch * seamLength);
        if (next >= overlap) {
            // Long enough to be the stretcher's tail in the new order.
            std::memcpy(stretcher->overlapData(), resampled.readPtr(),
                        sizeof(float) * ch * overlap);
            tailReplaced = true;
        }
        resampled.clear();
    }

    // The resampler starts over on the input (before any tail it has seen
    // nothing); the frames waiting for the stretcher are input, so they pass
    // through it now.
    const unsigned pending = waiting.numFrames();
    if (haveTail) {
        store.clear();
        interpolator.setInterpolationState(1.0f, 0.0f, 0.0f);
        if (pending > 1 && resampler->isAntiAliasEnabled()) {
            // Filter history mirrored about the first waiting frame, so that
            // the filter centres on that frame and no frame goes missing.
            float* history = store.writePtr(unfilteredTail);
            const float* in = waiting.readPtr();
            for (unsigned j = 0; j < unfilteredTail; ++j) {
                const unsigned k = std::min(unfilteredTail - j, pending - 1);
                for (unsigned c = 0; c < ch; ++c)
                    history[j * ch + c] = 2.0f * in[c] - in[k * ch + c];
            }
            store.putFrames(unfilteredTail);
        }
    }
    if (pending > 0) {
        resampler->putFrames(waiting.readPtr(), pending);
        waiting.clear();
        waiting.moveFramesFrom(resampled);
    }
    if (haveTail && !tailReplaced && waiting.numFrames() >= overlap) {
        // The tail starts over from the waiting frames; the seam fade covers
        // the jump.
        std::memcpy(stretcher->overlapData(), waiting.readPtr(), sizeof(float) * ch * overlap);
    }
    outputPipe = stretcher.get();
}

void PitchShifter::fadeInAfterSeam(unsigned first) {
    const unsigned ch = static_cast<unsigned>(resampler->getChannels());
    const unsigned made = numFrames() > first ? numFrames() - first : 0;
    const unsigned n = std::min(made, seamLength - seamDone);
    float* out = readPtr() + std::size_t{first} * ch;
    const float* old = seamBuffer.get();
    // Raised-cosine weights that sum to one: both sides are the same tone
    // brought into line, so the level stays instead of bulging.
    for (unsigned i = 0; i < n; ++i, ++seamDone) {
        const float w = std::sin(1.5707964f * (static_cast<float>(seamDone) + 0.5f) /
                                 static_cast<float>(seamLength));
        const float gain = w * w;
        for (unsigned c = 0; c < ch; ++c) {
            float& y = out[i * ch + c];
            y = (1.0f - gain) * old[seamDone * ch + c] + gain * y;
        }
    }
}

void PitchShifter::putFrames(const float* samples, unsigned n) {
    if (!sampleRateSet) throw std::runtime_error("PitchShifter: sample rate not set");
    if (channels == 0) throw std::runtime_error("PitchShifter: channel count not set");
    const unsigned ready = numFrames();
    if (effectiveRate <= 1.0f) {
        resampler->putFrames(samples, n);
        stretcher->moveFramesFrom(*resampler);
    } else {
        stretcher->putFrames(samples, n);
        resampler->moveFramesFrom(*stretcher);
    }
    if (seamDone < seamLength) fadeInAfterSeam(ready);
}

void PitchShifter::flush() {
    const unsigned ready = numFrames();
    static constexpr float silence[128] = {};
    for (int i = 0; i < 128; ++i) {
        putFrames(silence, 64);
        if (numFrames() != ready) break;
    }
    resampler->clear();
    stretcher->clearInput();
}

void PitchShifter::restart() {
    int rate = 0;
    stretcher->getParameters(&rate, nullptr, nullptr, nullptr);
    resampler->restart();
    stretcher->restart(rate);
    outputPipe = stretcher.get();
    requestedRate = requestedTempo = requestedPitch = 1.0f;
    effectiveRate = effectiveTempo = 1.0f;
    seamLength = seamDone = 0;
}

void PitchShifter::clear() {
    seamLength = seamDone = 0;
    resampler->clear();
    stretcher->clear();
}

unsigned PitchShifter::numPendingFrames() const {
    return stretcher ? stretcher->input().numFrames() : 0;
}

bool PitchShifter::setSetting(int id, int value) {
    switch (static_cast<SettingId>(id)) {
        case SettingId::UseAntiAlias:
            resampler->enableAntiAlias(value != 0);
            return true;
        case SettingId::AntiAliasLength:
            resampler->antiAliasFilter().setLength(static_cast<unsigned>(value));
            return true;
        case SettingId::UseQuickSeek:
            stretcher->enableQuickSeek(value != 0);
            return true;
        case SettingId::SequenceMs:
        case SettingId::SeekWindowMs:
        case SettingId::OverlapMs: {
            int rate = 0, sequence = 0, seek = 0, overlap = 0;
            stretcher->getParameters(&rate, &sequence, &seek, &overlap);
            if (id == static_cast<int>(SettingId::SequenceMs)) sequence = value;
            if (id == static_cast<int>(SettingId::SeekWindowMs)) seek = value;
            if (id == static_cast<int>(SettingId::OverlapMs)) overlap = value;
            stretcher->setParameters(rate, sequence, seek, overlap);
            return true;
        }
    }
    return false;
}

int PitchShifter::getSetting(int id) const {
    int value = 0;
    switch (static_cast<SettingId>(id)) {
        case SettingId::UseAntiAlias:
            return resampler->isAntiAliasEnabled() ? 1 : 0;
        case SettingId::AntiAliasLength:
            return static_cast<int>(resampler->antiAliasFilter().getLength());
        case SettingId::UseQuickSeek:
            return stretcher->isQuickSeekEnabled() ? 1 : 0;
        case SettingId::SequenceMs:
            stretcher->getParameters(nullptr, &value, nullptr, nullptr);
            return value;
        case SettingId::SeekWindowMs:
            stretcher->getParameters(nullptr, nullptr, &value, nullptr);
            return value;
        case SettingId::OverlapMs:
            stretcher->getParameters(nullptr, nullptr, nullptr, &value);
            return value;
    }
    return 0;
}

}  // namespace pitchengine
