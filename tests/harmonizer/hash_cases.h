// The cases of the pinned output hashes (hash_test.cpp), shared by every test that renders them
// through another way in: the input, the settings and their automation points at frames inside
// blocks, the hash, and the table recorded from the module as it sounds.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace hashcases {

struct Signal {
  std::vector<float> l, r;
};

// A three-note chord, re-struck every 90 ms with a decaying envelope, over a little noise; the
// last tenth carries NaN, infinities and values near the float limit.
inline Signal Music(std::size_t n, double rate) {
  Signal s{std::vector<float>(n), std::vector<float>(n)};
  std::uint32_t x = 2024;
  const auto strike = static_cast<std::size_t>(rate * 0.09);
  for (std::size_t j = 0; j < n; ++j) {
    const double t = static_cast<double>(j) / rate;
    const double env = std::exp(-static_cast<double>(j % strike) / (rate * 0.03));
    x = x * 1664525u + 1013904223u;
    const double noise = 0.01 * (static_cast<double>(x >> 8) / 8388608.0 - 1.0);
    s.l[j] = static_cast<float>(env * (0.3 * std::sin(2 * M_PI * 261.63 * t) + 0.2 * std::sin(2 * M_PI * 329.63 * t)) +
                                noise);
    s.r[j] = static_cast<float>(env * (0.3 * std::sin(2 * M_PI * 392.0 * t) + 0.1 * std::sin(2 * M_PI * 1046.5 * t)) -
                                noise);
  }
  const std::size_t odd = n - n / 10;
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.0e38f, -3.0e38f};
  for (std::size_t k = 0; k < 5; ++k) {
    s.l[odd + 37 * k] = specials[k];
    s.r[odd + 53 * k + 11] = specials[(k + 2) % 5];
  }
  s.l[odd + 400] = s.r[odd + 400] = 3.0e38f;  // both channels at once overflow the mix
  return s;
}

struct Change {
  double at;  // seconds
  const char* title;
  double plain;
};

// Values a VST3 project may hold beyond what the signal path applies, and so beyond the LV2 and
// CLAP ranges, with the ends they act as there: "Semi Tones" beyond an octave, a sequence under
// 8 ms, an overlap over 32 ms and over half the sequence (manual windows, which alone apply them).
struct Beyond {
  const char* title;
  double plain, end;
};
inline std::vector<Beyond> BeyondTheRanges(bool early) {
  std::vector<Beyond> v = {{"Semi Tones A", 5000, 1200}, {"Semi Tones B", -12000, -1200}};
  if (!early) {
    v.push_back({"Use Auto Settings", 0, 0});
    v.push_back({"Sequence", 3, 8});
    v.push_back({"Seek Window", 12, 12});
    v.push_back({"Overlap", 50, 32});
  }
  return v;
}

// The settings a case starts from (sent at the first sample) and what changes while it plays.
struct Setting {
  const char* name;
  std::vector<Change> changes;
};

inline const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = {
      {"program", {{0.0213, "Mix A", 40}, {0.0571, "Semi Tones B", -700}, {0.0931, "Delay A", 12.5}}},
      {"shifted",
       {{0, "Semi Tones A", 700},
        {0, "Semi Tones B", -1900},
        {0.0137, "Mix B", -30},
        {0.0459, "Lowpass Filter A", 3000},
        {0.0459, "Delay B", 3},
        {0.0802, "Encoding", 1},
        {0.0802, "Semi Tones A", -20},
        {0.1213, "Use Quick Seek", 1}}},
      {"windows",
       {{0, "Use Auto Settings", 0},
        {0, "Sequence", 40},
        {0, "Seek Window", 15},
        {0, "Overlap", 8},
        {0, "Semi Tones A", 300},
        {0.0377, "Use AntiAlias Filter", 0},
        {0.0611, "Sequence", 61},
        {0.0611, "Overlap", 20},
        {0.1017, "Use Auto Settings", 1},
        {0.1017, "Mix A", 100}}},
  };
  return settings;
}

inline std::uint64_t Fnv(std::uint64_t h, const std::vector<float>& v) {
  for (float f : v) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int b = 0; b < 4; ++b) {
      h ^= (bits >> (8 * b)) & 0xffu;
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

// The automation of a case: the program at the first sample, then the setting's changes, each as
// a normalized value at a frame; `normalize` maps a title and a plain value, null for a title the
// class does not have (it keeps its program's value).
struct Point {
  std::size_t at;
  std::string title;
  double plain;
};

inline std::vector<Point> PointsOf(int program, double rate, const Setting& setting) {
  std::vector<Point> points{{0, "Program", static_cast<double>(program)}};
  for (const Change& c : setting.changes) points.push_back({static_cast<std::size_t>(c.at * rate), c.title, c.plain});
  return points;
}

// Block-by-block runs cost a call per sample: keep them short, but past the latency.
inline std::size_t LengthOf(double rate, std::int32_t block) {
  return static_cast<std::size_t>((block == 1 ? 0.16 : 0.4) * rate);
}

inline std::uint64_t HashOf(const std::vector<float>& l, const std::vector<float>& r) {
  return Fnv(Fnv(0xcbf29ce484222325ull, l), r);
}

struct Expected {
  const char* cls;
  int program;
  double rate;
  std::int32_t block;
  const char* setting;
  std::uint64_t hash;
};

// Recorded from the module as it sounds; a change here is a change of the sound.
inline const Expected kTable[] = {
#include "harmonizer/hash_table.inc"
};

inline const Expected* Find(const char* cls, int program, double rate, std::int32_t block, const char* setting) {
  for (const Expected& e : kTable) {
    if (std::string(e.cls) == cls && e.program == program && e.rate == rate && e.block == block &&
        std::string(e.setting) == setting) {
      return &e;
    }
  }
  return nullptr;
}

}  // namespace hashcases
