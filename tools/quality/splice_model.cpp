// brevik-splice-model: why a shifted tone can come out slightly off pitch. A plain, one-piece
// reading of the pitch engine's mono arithmetic (interpolating resampler with its 32-tap filter,
// overlap-add stretcher with automatic lengths and either search) runs beside the engine library
// itself; the two must agree to the bit once the engine has started up. The model then shows, splice by splice, where
// the search put each new sequence against the start that would have continued the tone, and what that does to the
// pitch of each harmonic.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "quality/analysis.h"
#include "quality/runners.h"
#include "quality/signals.h"

namespace {

using namespace quality;
using Samples = std::vector<float>;

// ---- The arithmetic, in one piece over the whole signal --------------------------------------

Samples FilterCoefficients(double cutoff) {
  constexpr double P = 3.141592655357989;  // the value the released coefficients were made with
  double work[32], sum = 0;
  const double fc2 = 2 * cutoff, wc = P * fc2;
  for (int i = 0; i < 32; ++i) {
    const int n = i - 16;
    const double t = n * wc;
    const double h = t != 0 ? fc2 * std::sin(t) / t : 1.0;
    work[i] = (0.54 + 0.46 * std::cos(n * 0.1963495409598743)) * h;
    sum += work[i];
  }
  Samples c(32);
  for (int i = 0; i < 32; ++i) {
    double x = work[i] * (16384 / sum);
    x += x >= 0 ? 0.5 : -0.5;
    c[static_cast<std::size_t>(i)] = static_cast<float>(x);
  }
  return c;
}

Samples Filter(const Samples& x, const Samples& c) {
  Samples y;
  for (std::size_t j = 0; j + 32 < x.size(); ++j) {
    double sum = 0;
    for (std::size_t k = 0; k < 32; k += 4) {
      const float g = ((x[j + k] * c[k] + x[j + k + 1] * c[k + 1]) + x[j + k + 2] * c[k + 2]) + x[j + k + 3] * c[k + 3];
      sum += static_cast<double>(g);
    }
    y.push_back(static_cast<float>(sum * (1.0 / 16384.0)));
  }
  return y;
}

Samples Interpolate(const Samples& x, float rate) {
  Samples y;
  float p = 0, last = 0;
  while (p <= 1.0f) {
    y.push_back((1.0f - p) * last + p * x[0]);
    p += rate;
  }
  p -= 1.0f;
  for (std::size_t used = 0;;) {
    while (p > 1.0f) {
      p -= 1.0f;
      if (++used >= x.size() - 1) return y;
    }
    y.push_back((1.0f - p) * x[used] + p * x[used + 1]);
    p += rate;
  }
}

struct Stretcher {
  int sequence, seek, overlap;
  float skipPerSequence, skipFraction = 0;
  int required;
  bool quick;
  Samples tail, out;
  std::vector<long> starts;  // input frame where each sequence was taken from

  Stretcher(float tempo, bool quickSeek, int overlapMs) : quick(quickSeek) {
    const int rate = static_cast<int>(sampleRate);
    const double t = tempo;
    const double x = 150 - 50 * t, y = 28.333333333333332 - 6.666666666666667 * t;
    const int sequenceMs = x < 50 ? 50 : static_cast<int>(std::min(x, 125.0) + 0.5);
    const int seekMs = y < 15 ? 15 : static_cast<int>(std::min(y, 25.0) + 0.5);
    sequence = rate * sequenceMs / 1000;
    seek = rate * seekMs / 1000;
    overlap = (rate * overlapMs / 1000) & ~7;
    skipPerSequence = tempo * static_cast<float>(sequence - overlap);
    required = seek + std::max(static_cast<int>(skipPerSequence + 0.5) + overlap, sequence);
    tail.assign(static_cast<std::size_t>(overlap), 0.0f);
  }

  double Correlate(const Samples& ref, const float* c) const {
    double sum = 0;
    for (int i = 1; i < overlap; ++i) sum += static_cast<double>(ref[static_cast<std::size_t>(i)] * c[i]);
    return sum;
  }

  int Search(const float* in) const {
    Samples ref(static_cast<std::size_t>(overlap));
    for (int i = 0; i < overlap; ++i) {
      ref[static_cast<std::size_t>(i)] =
          tail[static_cast<std::size_t>(i)] * (static_cast<float>(i) * static_cast<float>(overlap - i));
    }
    double best = -2147483648.0;
    int bestOffset = 0;
    const auto consider = [&](int o) {
      const double c = Correlate(ref, in + o);
      if (c > best) best = c, bestOffset = o;
    };
    if (!quick) {
      for (int o = 0; o < seek; ++o) consider(o);
      return bestOffset;
    }
    static constexpr int rows[4][24] = {{124, 186, 248, 310,  372,  434,  496,  558,  620,  682,  744,  806,
                                         868, 930, 992, 1054, 1116, 1178, 1240, 1302, 1364, 1426, 1488, 0},
                                        {-100, -75, -50, -25, 25, 50, 75, 100, 0},
                                        {-20, -15, -10, -5, 5, 10, 15, 20, 0},
                                        {-4, -3, -2, -1, 1, 2, 3, 4, 0}};
    int base = 0;
    for (const auto& row : rows) {
      for (int j = 0; row[j] != 0 && base + row[j] < seek; ++j) {
        if (base + row[j] >= 0) consider(base + row[j]);  // nothing lies before the input
      }
      base = bestOffset;
    }
    return bestOffset;
  }

  void Run(const Samples& in) {
    if (in.size() < tail.size()) return;
    std::copy_n(in.begin(), overlap, tail.begin());
    std::size_t pos = static_cast<std::size_t>(overlap);
    while (in.size() - pos >= static_cast<std::size_t>(required)) {
      const float* c = in.data() + pos + Search(in.data() + pos);
      starts.push_back(c - in.data());
      const float L = static_cast<float>(overlap);
      for (int i = 0; i < overlap; ++i) {
        out.push_back(
            (c[i] * static_cast<float>(i) + tail[static_cast<std::size_t>(i)] * static_cast<float>(overlap - i)) / L);
      }
      out.insert(out.end(), c + overlap, c + sequence - overlap);
      std::copy(c + sequence - overlap, c + sequence, tail.begin());
      const float s = skipFraction + skipPerSequence;
      const int skip = static_cast<int>(s);
      skipFraction = s - static_cast<float>(skip);
      pos += static_cast<std::size_t>(skip);
    }
  }
};

// The whole chain: a ratio of 1 or less lengthens before the stretcher, a larger one shortens
// after it, each with the filter on the side that keeps the interpolation from folding.
struct ModelRun {
  Samples out;
  Stretcher stretcher;
  double period;  // of the fundamental, in the stretcher's input
};

ModelRun Model(const Samples& input, double f0, float ratio, bool quick, int overlapMs) {
  ModelRun m{{}, Stretcher(1.0f / ratio, quick, overlapMs), 0};
  if (ratio <= 1.0f) {
    m.stretcher.Run(Filter(Interpolate(input, ratio), FilterCoefficients(0.5f * ratio)));
    m.out = m.stretcher.out;
    m.period = sampleRate / (f0 * ratio);
  } else {
    m.stretcher.Run(input);
    m.out = Interpolate(Filter(m.stretcher.out, FilterCoefficients(0.5f / ratio)), ratio);
    m.period = sampleRate / f0;
  }
  return m;
}

// ---- What the splices do -------------------------------------------------------------------

double Wrap(double e, double period) { return e - period * std::round(e / period); }

struct Case {
  const char* signal;
  double cents;
  bool quick;
  int overlapMs = 8;  // the engine's own
};

std::string Fixed(double v, int digits, bool sign = true) {
  char b[32];
  std::snprintf(b, sizeof b, sign ? "%+.*f" : "%.*f", digits, v);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library = NORVEL_PITCH_LIBRARY, out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--engine" && i + 1 < argc) {
      library = argv[++i];
    } else if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::cerr << "usage: brevik-splice-model [--engine LIBRARY] [--out FILE]\n";
      return 2;
    }
  }
  try {
    const EngineRunner engine(library);
    const std::size_t frames = static_cast<std::size_t>(12 * sampleRate);
    const Signal saw = Sawtooth(110, sampleRate, frames), sine110 = Sine(110, sampleRate, frames),
                 sine440 = Sine(440, sampleRate, frames);
    const Case cases[] = {{"saw", -20, false},
                          {"saw", -20, true},
                          {"saw", 20, false},
                          {"saw", -15, false},
                          {"saw", -1200, false},
                          {"saw", -1200, true},
                          {"110", -20, false},
                          {"110", -15, false},
                          {"110", 700, false},
                          {"110", -1200, false},
                          {"440", -20, false},
                          {"440", -20, true},
                          // An overlap longer than the 110 Hz period, as the current class
                          // allows with its manual window settings.
                          {"saw", -20, false, 12},
                          {"saw", -15, false, 12},
                          {"110", -15, false, 12}};
    std::ostringstream md;
    md << "| signal | shift (cents) | seek | sequence / seek / overlap (frames) | period (frames) "
          "| splices off the tone | mean splice error (frames) | predicted h1..h4 (cents) "
          "| model h1..h4 (cents) | engine h1..h4 (cents) | engine = model |\n"
       << "|---|---:|---|---|---:|---:|---:|---|---|---|---|\n";
    bool allSame = true;
    for (const Case& c : cases) {
      const Signal& s = c.signal[0] == 's' ? saw : c.signal[0] == '1' ? sine110 : sine440;
      const float ratio = static_cast<float>(std::pow(2.0, c.cents / 1200.0));
      const ModelRun m = Model(s.samples, s.frequency, ratio, c.quick, c.overlapMs);
      const Samples e = engine.Raw(s.samples, c.cents, c.quick, c.overlapMs == 8 ? 0 : c.overlapMs);
      // The engine returns its frames block by block, so the model has more of the tail; the
      // comparison starts after half a second, whatever the engine does as it starts up.
      const std::size_t settled = static_cast<std::size_t>(sampleRate / 2);
      const bool same =
          e.size() > settled && e.size() <= m.out.size() &&
          std::memcmp(e.data() + settled, m.out.data() + settled, (e.size() - settled) * sizeof(float)) == 0;
      allSame = allSame && same;

      const Stretcher& st = m.stretcher;
      const int emitted = st.sequence - st.overlap;
      std::vector<double> errors;
      for (std::size_t k = 1; k < st.starts.size(); ++k) {
        errors.push_back(static_cast<double>(st.starts[k] - (st.starts[k - 1] + emitted)));
      }
      const int harmonics = s.kind == SignalKind::Sawtooth ? 4 : 1;
      double mean = 0;
      std::size_t off = 0;
      for (double d : errors) {
        mean += Wrap(d, m.period);
        if (std::fabs(Wrap(d, m.period)) > 1.0) ++off;
      }
      mean /= static_cast<double>(errors.size());
      std::string predicted, model, measured;
      const double f = s.frequency * ratio;
      const std::size_t window = WindowForSpacing(sampleRate, s.kind == SignalKind::Sine ? 2 * f : f);
      const std::size_t from = static_cast<std::size_t>(sampleRate);
      for (int h = 1; h <= harmonics; ++h) {
        // A splice that lands e frames off the continuing start turns harmonic h by e frames of
        // its own period; over a sequence of `emitted` frames that is a change of frequency.
        double sum = 0;
        for (double d : errors) sum += Wrap(d, m.period / h);
        const double cents = 1200 * std::log2(1 + sum / static_cast<double>(errors.size()) / emitted);
        const auto track = [&](const Samples& y) {
          return TrackPartial(y, sampleRate, h * f, from, std::min(e.size(), y.size()) - from / 4, window, 240)
              .centsError;
        };
        const std::string sep = h > 1 ? " " : "";
        predicted += sep + Fixed(cents, 2);
        model += sep + Fixed(track(m.out), 2);
        measured += sep + Fixed(track(e), 2);
      }
      md << "| " << s.name << " | " << Fixed(c.cents, 0) << " | " << (c.quick ? "quick" : "full") << " | "
         << st.sequence << " / " << st.seek << " / " << st.overlap << " | " << Fixed(m.period, 1, false) << " | " << off
         << " of " << errors.size() << " | " << Fixed(mean, 2) << " | " << predicted << " | " << model << " | "
         << measured << " | " << (same ? "yes, " + std::to_string(e.size() - settled) + " frames" : "NO") << " |\n";
    }
    std::cout << md.str();
    if (!out.empty()) std::ofstream(out) << md.str();
    return allSame ? 0 : 1;
  } catch (const std::exception& ex) {
    std::cerr << "brevik-splice-model: " << ex.what() << "\n";
    return 1;
  }
}
