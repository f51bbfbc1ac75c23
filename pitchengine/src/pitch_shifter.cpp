#include "pitch_shifter.h"

#include <cmath>
#include <stdexcept>

namespace pitchengine {

PitchShifter::PitchShifter() : resampler(Resampler::create()), stretcher(TimeStretcher::create()) {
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

    // Finished frames stay finished and keep their order; only the frames
    // still waiting at the head of the chain go through the stage that now
    // comes first.
    if (effectiveRate > 1.0f) {
        if (outputPipe != resampler.get()) {
            resampler->output().moveFramesFrom(*stretcher);
            resampler->moveFramesFrom(stretcher->input());
            outputPipe = resampler.get();
        }
    } else {
        if (outputPipe != stretcher.get()) {
            stretcher->output().moveFramesFrom(*resampler);
            stretcher->moveFramesFrom(resampler->input());
            outputPipe = stretcher.get();
        }
    }
}

void PitchShifter::putFrames(const float* samples, unsigned n) {
    if (!sampleRateSet) throw std::runtime_error("PitchShifter: sample rate not set");
    if (channels == 0) throw std::runtime_error("PitchShifter: channel count not set");
    if (effectiveRate <= 1.0f) {
        resampler->putFrames(samples, n);
        stretcher->moveFramesFrom(*resampler);
    } else {
        stretcher->putFrames(samples, n);
        resampler->moveFramesFrom(*stretcher);
    }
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

void PitchShifter::clear() {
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
