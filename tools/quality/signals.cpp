/*
 * Builds the test signals in memory, each builder filling in the label, kind and partials before
 * the samples. Tones take their phase from the frame index instead of adding up steps, so rounding
 * errors do not pile up over long signals. The noise comes from a fixed seed, so repeated calls
 * with the same arguments give the same samples.
 */
#include "quality/signals.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace quality {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// Rounds for the label only: 440.6 shows as 441 Hz, while the signal keeps the exact frequency.
std::string Hz(double f) {
  const long rounded = std::lround(f);
  return std::to_string(rounded) + " Hz";
}

}  // namespace

Signal Sine(double frequency, double sampleRate, std::size_t frames) {
  Signal s{"sine " + Hz(frequency), SignalKind::Sine, frequency, {frequency}, {}};
  s.samples.resize(frames);
  const double w = twoPi * frequency / sampleRate;
  for (std::size_t n = 0; n < frames; ++n) {
    s.samples[n] = static_cast<float>(0.5 * std::sin(w * static_cast<double>(n)));
  }
  return s;
}

Signal Sawtooth(double frequency, double sampleRate, std::size_t frames) {
  Signal s{"sawtooth " + Hz(frequency), SignalKind::Sawtooth, frequency, {}, {}};
  for (int k = 1; k <= 8; ++k) s.partials.push_back(k * frequency);
  // Rounds down: 110 Hz gives 109 harmonics. The eight partials listed above are all present in
  // the sound only for fundamentals up to 1500 Hz.
  const int harmonics = static_cast<int>(12000.0 / frequency);
  // Summed in double and rounded to float once at the end.
  std::vector<double> sum(frames, 0.0);
  for (int k = 1; k <= harmonics; ++k) {
    const double w = twoPi * k * frequency / sampleRate;
    for (std::size_t n = 0; n < frames; ++n) sum[n] += std::sin(w * static_cast<double>(n)) / k;
  }
  s.samples.resize(frames);
  for (std::size_t n = 0; n < frames; ++n) s.samples[n] = static_cast<float>(0.3 * sum[n]);
  return s;
}

Signal Chord(double sampleRate, std::size_t frames) {
  const double root = 220.0;
  Signal s{"chord A major",
           SignalKind::Chord,
           0,
           {root, root * std::pow(2.0, 4.0 / 12.0), root * std::pow(2.0, 7.0 / 12.0)},
           {}};
  s.samples.assign(frames, 0.0f);
  for (double f : s.partials) {
    const double w = twoPi * f / sampleRate;
    for (std::size_t n = 0; n < frames; ++n) {
      // Three voices of 0.2 can never add up to more than 0.6.
      s.samples[n] += static_cast<float>(0.2 * std::sin(w * static_cast<double>(n)));
    }
  }
  return s;
}

Signal NoiseBursts(double sampleRate, std::size_t frames) {
  Signal s{"noise bursts", SignalKind::NoiseBursts, 0, {}, {}};
  s.samples.assign(frames, 0.0f);
  const std::size_t period = static_cast<std::size_t>(sampleRate / 2);
  const std::size_t burst = static_cast<std::size_t>(sampleRate / 10);
  // Any nonzero seed works; from zero the shifts and XORs would give zero for ever.
  std::uint32_t x = 0x9e3779b9u;
  for (std::size_t n = 0; n < frames; ++n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // At 48 kHz this passes the first 4800 of every 24000 frames. The generator also steps through
    // the silence.
    if (n % period < burst) {
      // Maps the 32-bit value to between -1 and 1, then scales it to 0.4.
      s.samples[n] = static_cast<float>(0.4 * (static_cast<double>(x) / 2147483648.0 - 1.0));
    }
  }
  return s;
}

Signal Tremolo(double frequency, double sampleRate, std::size_t frames) {
  Signal s{"sine " + Hz(frequency) + ", tremolo", SignalKind::Tremolo, frequency, {frequency}, {}};
  s.samples.resize(frames);
  const double w = twoPi * frequency / sampleRate;
  const double m = twoPi * tremoloRate / sampleRate;
  for (std::size_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n);
    // The level moves between 0.2 and 0.6. This also puts weak sidebands tremoloRate above and
    // below the carrier, which the partials leave out.
    s.samples[n] = static_cast<float>(0.4 * (1.0 + 0.5 * std::sin(m * t)) * std::sin(w * t));
  }
  return s;
}

}  // namespace quality
