#include "quality/analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quality {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// Four-term Blackman-Harris: side lobes below -92 dB, main lobe four bins either side.
std::vector<double> BlackmanHarris(std::size_t n) {
  std::vector<double> w(n);
  const double d = static_cast<double>(n > 1 ? n - 1 : 1);
  for (std::size_t j = 0; j < n; ++j) {
    const double a = twoPi * static_cast<double>(j) / d;
    w[j] = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
  }
  return w;
}
constexpr double mainLobeBins = 4.0;

// Least-squares slope of y over t.
double Slope(const std::vector<double>& t, const std::vector<double>& y) {
  const std::size_t n = t.size();
  if (n < 2) return 0;
  double mt = 0, my = 0;
  for (std::size_t i = 0; i < n; ++i) {
    mt += t[i];
    my += y[i];
  }
  mt /= static_cast<double>(n);
  my /= static_cast<double>(n);
  double stt = 0, sty = 0;
  for (std::size_t i = 0; i < n; ++i) {
    stt += (t[i] - mt) * (t[i] - mt);
    sty += (t[i] - mt) * (y[i] - my);
  }
  return stt > 0 ? sty / stt : 0;
}

}  // namespace

std::size_t WindowForSpacing(double sampleRate, double spacing) {
  // Twice the main lobe: a neighbour sits well down in the side lobes.
  return static_cast<std::size_t>(std::ceil(2.0 * mainLobeBins * sampleRate / spacing));
}

PartialTrack TrackPartial(const std::vector<float>& x, double sampleRate, double frequency, std::size_t begin,
                          std::size_t end, std::size_t window, std::size_t hop) {
  PartialTrack track;
  track.frequency = frequency;
  end = std::min(end, x.size());
  if (window == 0 || hop == 0 || end < begin + window) return track;
  const std::vector<double> w = BlackmanHarris(window);
  double wsum = 0;
  for (double v : w) wsum += v;
  const double omega = twoPi * frequency / sampleRate;
  // The window's weights already turned by the expected frequency.
  std::vector<std::complex<double>> kernel(window);
  for (std::size_t j = 0; j < window; ++j) {
    kernel[j] = w[j] * std::polar(1.0, -omega * static_cast<double>(j));
  }
  double previous = 0, amplitudeSum = 0;
  for (std::size_t m = begin; m + window <= end; m += hop) {
    std::complex<double> z = 0;
    const float* s = x.data() + m;
    for (std::size_t j = 0; j < window; ++j) z += static_cast<double>(s[j]) * kernel[j];
    z *= std::polar(1.0, -omega * static_cast<double>(m));
    double p = std::arg(z);
    if (!track.phase.empty()) {
      p += twoPi * std::round((previous - p) / twoPi);
    }
    previous = p;
    track.time.push_back((static_cast<double>(m) + 0.5 * static_cast<double>(window)) / sampleRate);
    track.phase.push_back(p);
    const double a = 2.0 * std::abs(z) / wsum;
    track.amplitude.push_back(a);
    amplitudeSum += a;
  }
  if (track.phase.empty()) return track;
  track.level = amplitudeSum / static_cast<double>(track.phase.size());
  const double measured = frequency + Slope(track.time, track.phase) / twoPi;
  track.centsError = measured > 0 ? 1200.0 * std::log2(measured / frequency) : 0;
  return track;
}

double LargestPhaseStep(const PartialTrack& track, std::size_t span) {
  const double slope = Slope(track.time, track.phase);
  double worst = 0;
  for (std::size_t k = 0; k + span < track.phase.size(); ++k) {
    const double d = track.phase[k + span] - track.phase[k] - slope * (track.time[k + span] - track.time[k]);
    worst = std::max(worst, std::fabs(d));
  }
  return worst;
}

void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -twoPi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> turn = 1;
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * turn;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        // Re-derived every 64 steps so that rounding does not pile up along long transforms.
        turn = (k & 63) == 63 ? std::polar(1.0, -twoPi * static_cast<double>(k + 1) / static_cast<double>(len))
                              : turn * step;
      }
    }
  }
}

std::vector<double> PowerSpectrum(const std::vector<float>& x, std::size_t begin, std::size_t size) {
  const std::vector<double> w = BlackmanHarris(size);
  std::vector<std::complex<double>> a(size);
  for (std::size_t j = 0; j < size; ++j) {
    a[j] = begin + j < x.size() ? w[j] * static_cast<double>(x[begin + j]) : 0.0;
  }
  Fft(a);
  std::vector<double> power(size / 2 + 1);
  for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(a[k]);
  return power;
}

double ThdPlusNoise(const std::vector<float>& x, double sampleRate, std::size_t begin, std::size_t size,
                    const std::vector<double>& partials) {
  const std::vector<double> power = PowerSpectrum(x, begin, size);
  const double binHz = sampleRate / static_cast<double>(size);
  const auto bin = [&](double hz) {
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(hz / binHz)), 0, power.size() - 1);
  };
  std::vector<bool> own(power.size(), false);
  const std::size_t lobe = static_cast<std::size_t>(mainLobeBins) + 1;
  for (double f : partials) {
    // The lobe is taken around the partial's actual peak, which a small pitch error moves.
    const std::size_t lo = bin(f * 0.99), hi = bin(f * 1.01);
    std::size_t peak = bin(f);
    for (std::size_t k = lo; k <= hi; ++k) {
      if (power[k] > power[peak]) peak = k;
    }
    for (std::size_t k = peak > lobe ? peak - lobe : 0; k <= std::min(peak + lobe, power.size() - 1); ++k) {
      own[k] = true;
    }
  }
  double total = 0, rest = 0;
  for (std::size_t k = bin(20.0); k <= bin(20000.0); ++k) {
    total += power[k];
    if (!own[k]) rest += power[k];
  }
  if (total <= 0) return 0;
  return 10.0 * std::log10(std::max(rest, 1e-30) / total);
}

std::vector<double> WindowedThdPlusNoise(const std::vector<float>& x, double sampleRate, std::size_t begin,
                                         std::size_t end, std::size_t size, const std::vector<double>& partials) {
  std::vector<double> out;
  end = std::min(end, x.size());
  const std::size_t hop = std::max<std::size_t>(1, size / 2);
  for (std::size_t m = begin; size > 0 && m + size <= end; m += hop) {
    out.push_back(ThdPlusNoise(x, sampleRate, m, size, partials));
  }
  return out;
}

std::size_t CountClicks(const std::vector<float>& x, double sampleRate, const std::vector<double>& partials,
                        std::size_t begin, std::size_t end, double threshold, std::size_t merge) {
  end = std::min(end, x.size());
  if (end <= begin) return 0;
  std::vector<double> r(x.begin() + static_cast<std::ptrdiff_t>(begin), x.begin() + static_cast<std::ptrdiff_t>(end));
  // A unit step through the same cascade: its largest output is what a jump of 1 leaves.
  std::vector<double> step(64, 1.0);
  step[0] = 0.0;
  for (double f : partials) {
    const double c = 2.0 * std::cos(twoPi * f / sampleRate);
    for (auto* v : {&r, &step}) {
      std::vector<double>& s = *v;
      for (std::size_t n = s.size(); n-- > 2;) s[n] = s[n] - c * s[n - 1] + s[n - 2];
      s[1] = s[0] = 0.0;  // no history before the first two samples
    }
  }
  double stepPeak = 0;
  for (double v : step) stepPeak = std::max(stepPeak, std::fabs(v));
  double peak = 0;
  for (std::size_t n = begin; n < end; ++n) peak = std::max(peak, std::fabs(double{x[n]}));
  const double limit = threshold * peak * stepPeak;
  // The cascade has no history for its first samples: the ones it needs are skipped.
  const std::size_t settle = 2 * partials.size();
  std::size_t clicks = 0, last = 0;
  bool any = false;
  for (std::size_t n = settle; n < r.size(); ++n) {
    if (std::fabs(r[n]) <= limit) continue;
    if (!any || n - last > merge) ++clicks;
    any = true;
    last = n;
  }
  return clicks;
}

double Rms(const std::vector<float>& x, std::size_t begin, std::size_t end) {
  end = std::min(end, x.size());
  if (end <= begin) return 0;
  double sum = 0;
  for (std::size_t n = begin; n < end; ++n) sum += double{x[n]} * x[n];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

namespace {

// Phase of the modulation in an envelope over one stretch: the envelope is a (1 + m sin(w (t - d)))
// and the result is w d.
double ModulationPhase(const PartialTrack& t, double modulation, double from, double to) {
  double s = 0, c = 0;
  for (std::size_t k = 0; k < t.time.size(); ++k) {
    if (t.time[k] < from || t.time[k] >= to) continue;
    const double a = twoPi * modulation * t.time[k];
    s += t.amplitude[k] * std::sin(a);
    c += t.amplitude[k] * std::cos(a);
  }
  // sin(w t - w d) = sin(w t) cos(w d) - cos(w t) sin(w d)
  return std::atan2(-c, s);
}

}  // namespace

std::vector<double> EnvelopeDelays(const std::vector<float>& x, double carrierX, const std::vector<float>& y,
                                   double carrierY, double sampleRate, double modulation, std::size_t begin,
                                   std::size_t end, std::size_t every) {
  const std::size_t hop = static_cast<std::size_t>(sampleRate / 1000.0);
  // Each track starts half a window early, so that its measurements cover every stretch whole:
  // a stretch of whole modulation periods keeps the projection free of the envelope's mean.
  const auto track = [&](const std::vector<float>& s, double carrier) {
    const std::size_t window = WindowForSpacing(sampleRate, carrier);
    return TrackPartial(s, sampleRate, carrier, begin > window / 2 ? begin - window / 2 : 0, end, window, hop);
  };
  const PartialTrack tx = track(x, carrierX), ty = track(y, carrierY);
  std::vector<double> delays;
  if (tx.time.empty() || ty.time.empty()) return delays;
  const double first = std::max(tx.time.front(), ty.time.front());
  const double last = std::min(tx.time.back(), ty.time.back());
  const double period = 1.0 / modulation;
  for (std::size_t from = begin; from + every <= end; from += every) {
    const double a = static_cast<double>(from) / sampleRate;
    const double b = static_cast<double>(from + every) / sampleRate;
    if (a < first - 0.5 * hop / sampleRate || b > last + hop / sampleRate) continue;
    double d = (ModulationPhase(ty, modulation, a, b) - ModulationPhase(tx, modulation, a, b)) / (twoPi * modulation);
    d -= period * std::round(d / period);
    delays.push_back(d);
  }
  return delays;
}

namespace {

// Short-term level: RMS over 1 ms, one value per millisecond.
std::vector<double> Levels(const std::vector<float>& x, double sampleRate, std::size_t begin, std::size_t end,
                           std::size_t* step) {
  *step = std::max<std::size_t>(1, static_cast<std::size_t>(sampleRate / 1000.0));
  std::vector<double> out;
  for (std::size_t m = begin; m + *step <= std::min(end, x.size()); m += *step) {
    out.push_back(Rms(x, m, m + *step));
  }
  return out;
}

// Onsets: where the level first rises above a quarter of the loudest level, after it had fallen
// below a twentieth. A burst already sounding at the start has no onset to see.
std::vector<double> Onsets(const std::vector<double>& level) {
  double top = 0;
  for (double v : level) top = std::max(top, v);
  std::vector<double> at;
  bool quiet = false;
  for (std::size_t k = 0; k < level.size(); ++k) {
    if (quiet && level[k] > 0.25 * top) {
      at.push_back(static_cast<double>(k));
      quiet = false;
    } else if (!quiet && level[k] < 0.05 * top) {
      quiet = true;
    }
  }
  return at;
}

}  // namespace

std::vector<double> OnsetDelays(const std::vector<float>& x, const std::vector<float>& y, double sampleRate,
                                std::size_t begin, std::size_t end) {
  std::size_t step = 1;
  const std::vector<double> ox = Onsets(Levels(x, sampleRate, begin, end, &step));
  const std::vector<double> oy = Onsets(Levels(y, sampleRate, begin, end, &step));
  std::vector<double> delays;
  const double ms = static_cast<double>(step) / sampleRate;
  // Each onset of x is paired with the onset of y nearest to it.
  for (double a : ox) {
    double best = 0;
    bool found = false;
    for (double b : oy) {
      if (!found || std::fabs(b - a) < std::fabs(best)) {
        best = b - a;
        found = true;
      }
    }
    if (found) delays.push_back(best * ms);
  }
  return delays;
}

}  // namespace quality
