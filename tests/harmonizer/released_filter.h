// Renders of the current class with the pitch engine's released anti-alias filter, to measure
// what the mended filter changes.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace releasedfilter {

// While it lives, instances set up from then on load the engine that keeps the released
// coefficients (released_filter_engine.c); the variable is as before afterwards.
class Scope {
 public:
  Scope() {
    const char* v = getenv("NORVEL_PITCH_LIBRARY");
    had_ = v != nullptr;
    if (had_) saved_ = v;
    setenv("NORVEL_PITCH_LIBRARY", RELEASED_FILTER_ENGINE, 1);
  }
  ~Scope() {
    if (had_) {
      setenv("NORVEL_PITCH_LIBRARY", saved_.c_str(), 1);
    } else {
      unsetenv("NORVEL_PITCH_LIBRARY");
    }
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

// The level of `after` - `before` against `before` over [from, size), in dB.
inline double DifferenceDb(const std::vector<float>& before, const std::vector<float>& after, std::size_t from) {
  double d = 0, s = 0;
  for (std::size_t j = from; j < before.size(); ++j) {
    const double x = before[j], y = after[j];
    d += (y - x) * (y - x);
    s += x * x;
  }
  return d == 0 ? -400.0 : 10 * std::log10(d / s);
}

}  // namespace releasedfilter
