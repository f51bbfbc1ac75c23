/*
 * Generates repeatable test signals and measures the frequency of one channel in an interleaved
 * buffer.
 */
#include "pitchengine/test_signals.h"

#include <cmath>

namespace testsignals {

std::vector<float> sine(double frequency, double sampleRate, unsigned frames, unsigned channels,
                        double startPhase) {
    std::vector<float> out(std::size_t{frames} * channels);
    const double step = 2.0 * M_PI * frequency / sampleRate;
    for (unsigned i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < channels; ++c) {
            out[std::size_t{i} * channels + c] =
                static_cast<float>(0.5 * std::sin(startPhase + step * i + c * M_PI / 2));
        }
    }
    return out;
}

std::vector<float> noise(unsigned count, std::uint32_t seed) {
    std::vector<float> out(count);
    // Zero would stay zero through every shift and xor, so it is replaced by 1.
    std::uint32_t x = seed ? seed : 1u;
    for (auto& v : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<float>(static_cast<double>(x) / 2147483648.0 - 1.0);
    }
    return out;
}

double zeroCrossingFrequency(const std::vector<float>& signal, unsigned channels, unsigned channel,
                             std::size_t begin, std::size_t end, double sampleRate) {
    double first = -1.0, last = -1.0;
    long crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        const double a = signal[(i - 1) * channels + channel];
        const double b = signal[i * channels + channel];
        // A sample of exactly zero counts once, and a - b cannot be zero here.
        if (a < 0.0 && b >= 0.0) {
            // Interpolates linearly between the samples: a = -0.2 and b = 0.3 put the crossing 0.4
            // of a sample after i - 1.
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    // N crossings span N - 1 periods, so 101 crossings over 4800 samples at 48000 Hz give 1000 Hz.
    return static_cast<double>(crossings - 1) * sampleRate / (last - first);
}

}  // namespace testsignals
