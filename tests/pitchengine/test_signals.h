#pragma once

#include <cstdint>
#include <vector>

namespace testsignals {

// Interleaved sine, `channels` channels (the right channel a quarter period
// ahead), amplitude 0.5.
std::vector<float> sine(double frequency, double sampleRate, unsigned frames, unsigned channels,
                        double startPhase = 0.0);

// Reproducible noise in -1..1.
std::vector<float> noise(unsigned count, std::uint32_t seed);

// Frequency of a mono signal from its rising zero crossings (interpolated),
// over the samples [begin, end).
double zeroCrossingFrequency(const std::vector<float>& signal, unsigned channels, unsigned channel,
                             std::size_t begin, std::size_t end, double sampleRate);

}  // namespace testsignals
