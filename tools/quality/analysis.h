// Measurements of a processed signal against what a perfect pitch shifter would give: the
// frequency and phase of each partial, distortion and noise, clicks, level and delay. All of it
// works on mono float signals at a known sample rate.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace quality {

// One partial followed through a signal: the analysis window slides in hops, and at each hop the
// signal is mixed down by the expected frequency, so a partial that has exactly that frequency
// keeps a constant phase.
struct PartialTrack {
  double frequency = 0;       // the expected frequency, Hz
  double centsError = 0;      // the measured frequency against the expected one
  double level = 0;           // mean amplitude of the partial
  std::vector<double> time;   // centre of each hop's window, seconds
  std::vector<double> phase;  // unwrapped phase against the expected frequency, radians
  std::vector<double> amplitude;
};

// Follows the partial at `frequency` over [begin, end) with a Blackman-Harris window of `window`
// samples, one measurement every `hop` samples. The error comes from a straight-line fit of the
// phase: a partial that is off by d Hz turns its phase by 2 pi d per second.
PartialTrack TrackPartial(const std::vector<float>& x, double sampleRate, double frequency, std::size_t begin,
                          std::size_t end, std::size_t window, std::size_t hop);

// The window that keeps partials `spacing` Hz apart from leaking into each other's measurement.
std::size_t WindowForSpacing(double sampleRate, double spacing);

// The largest change of a track's phase across `span` hops beyond its steady slope, in radians:
// a splice that is out of phase shows as a step of that size.
double LargestPhaseStep(const PartialTrack& track, std::size_t span);

// In-place radix-2 FFT; the size must be a power of two.
void Fft(std::vector<std::complex<double>>& a);

// Power spectrum of [begin, begin + size) under a Blackman-Harris window; size a power of two.
std::vector<double> PowerSpectrum(const std::vector<float>& x, std::size_t begin, std::size_t size);

// Everything but the signal's own partials against the whole, in dB: the power outside the main
// lobes around `partials` (Hz) in the spectrum of [begin, begin + size), between 20 Hz and
// 20 kHz. For a single sine this is THD+N.
double ThdPlusNoise(const std::vector<float>& x, double sampleRate, std::size_t begin, std::size_t size,
                    const std::vector<double>& partials);

// ThdPlusNoise in short windows of `size` samples (a power of two) over [begin, end), half a
// window apart, one value per window: what a listener hears of a splice at the moment it sounds,
// which a whole-file figure averages away.
std::vector<double> WindowedThdPlusNoise(const std::vector<float>& x, double sampleRate, std::size_t begin,
                                         std::size_t end, std::size_t size, const std::vector<double>& partials);

// Samples where a tonal signal breaks its own course: the output of a cascade of second-order
// predictors, one per partial, which is zero for any sum of those sines. A discontinuity leaves a
// spike; runs closer together than `merge` samples count as one click. `threshold` is relative to
// the signal's peak.
std::size_t CountClicks(const std::vector<float>& x, double sampleRate, const std::vector<double>& partials,
                        std::size_t begin, std::size_t end, double threshold, std::size_t merge);

double Rms(const std::vector<float>& x, std::size_t begin, std::size_t end);

// The delay of `y` against `x` (seconds, positive when y is later) of a slow amplitude modulation
// at `modulation` Hz that both carry, measured on the envelope of the partial at `carrierX` in x
// and `carrierY` in y, once per `every` samples over [begin, end).
std::vector<double> EnvelopeDelays(const std::vector<float>& x, double carrierX, const std::vector<float>& y,
                                   double carrierY, double sampleRate, double modulation, std::size_t begin,
                                   std::size_t end, std::size_t every);

// The delay of each burst onset in `y` against the same onset in `x` (seconds): an onset is where
// the short-term level first rises above a quarter of the burst's level.
std::vector<double> OnsetDelays(const std::vector<float>& x, const std::vector<float>& y, double sampleRate,
                                std::size_t begin, std::size_t end);

}  // namespace quality
