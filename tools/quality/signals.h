// The test signals of the sound-quality report: each knows the frequencies of its own partials, so
// that the measurements can look for them at the shifted frequencies.
#pragma once

#include <string>
#include <vector>

namespace quality {

enum class SignalKind { Sine, Sawtooth, Chord, NoiseBursts, Tremolo };

struct Signal {
  std::string name;  // as the report shows it
  SignalKind kind = SignalKind::Sine;
  double frequency = 0;          // fundamental (sine, sawtooth, tremolo carrier); 0 for the others
  std::vector<double> partials;  // the partials the report measures, Hz
  std::vector<float> samples;
};

// The tremolo's rate: slow enough to be heard as a steady tone, fast enough to give a delay
// measurement every second.
inline constexpr double tremoloRate = 2.0;

Signal Sine(double frequency, double sampleRate, std::size_t frames);
// Band-limited: every harmonic up to 12 kHz, so that an upward shift by a fifth stays below the
// Nyquist frequency at 48 kHz. The report measures the first eight harmonics.
Signal Sawtooth(double frequency, double sampleRate, std::size_t frames);
// A major triad on 220 Hz, equal-tempered.
Signal Chord(double sampleRate, std::size_t frames);
// 100 ms of white noise every 500 ms, silence in between.
Signal NoiseBursts(double sampleRate, std::size_t frames);
// A sine whose level swings by half at the tremolo rate: its envelope marks time, so that the
// delay of the shifted tone can be followed.
Signal Tremolo(double frequency, double sampleRate, std::size_t frames);

}  // namespace quality
