// The harmonizer's parameter layouts and factory tables. Both classes index their program tables
// by the current layout's parameter IDs; the 2009 class maps those onto its own, shorter ID list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harmonizer/art/editor_layout.h"
#include "framework/param/param.h"

namespace brevik {

inline constexpr int kModernControls = 15;
inline constexpr int kEarlyControls = 9;
inline constexpr int kAliasCount = 4;
inline constexpr int kProgramCount = 4;

// The rate at which a class's latency figure holds, as projects saved at it know it. At other
// rates the latency is the voices' delay from the engine's window arithmetic (LatencyAt).
inline constexpr double kLatencyRate = 44100;

// Current-layout IDs, used to index the values vector and the program tables.
enum Control : int {
  kEncoding = 0,
  kSemiTonesA = 1,
  kDelayA = 2,
  kLowpassA = 3,
  kMixA = 4,
  kSemiTonesB = 5,
  kDelayB = 6,
  kLowpassB = 7,
  kMixB = 8,
  kUseAntiAlias = 9,
  kUseQuickSeek = 10,
  kUseAutoSettings = 11,
  kSequence = 12,
  kSeekWindow = 13,
  kOverlap = 14,
};

// Where each voice finds its settings in the values vector and the program tables.
struct voiceSlots {
  Control pitch, delay, lowpass, mix;
};
inline constexpr std::array<voiceSlots, 2> kVoices = {{
    {kSemiTonesA, kDelayA, kLowpassA, kMixA},
    {kSemiTonesB, kDelayB, kLowpassB, kMixB},
}};

extern const std::array<const char*, kProgramCount> programNames;
// Plain values, program-major, by current-layout ID.
extern const double modernPrograms[kProgramCount][kModernControls];
// The 2009 edition's programs, also by current-layout ID; current-only slots hold 0.
extern const double earlyPrograms[kProgramCount][kModernControls];
// The 2009 ID of each current-layout ID, or -1 where the 2009 layout has no such parameter.
inline constexpr std::array<int, kModernControls> earlyIDs = {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, -1, -1, -1};
// The current-layout IDs that own a hidden factory-value parameter, alias 0..3 in this order.
inline constexpr std::array<int, kAliasCount> aliasIDs = {3, 7, 13, 14};

// What the signal path applies of the settings, written once for it and for the parameters'
// ranges and texts. The pitch shift, in cents either way, is held to an octave.
inline constexpr double kMaxShiftCents = 1200;
// The windows the engines are given with "Use Auto Settings" off, in whole ms (rounded half to
// even) from the single-precision values: the sequence at least 8 ms, the seek window as it is (0,
// which only a factory value below its minimum gives, leaves it to the engine), the overlap at
// least 1 ms and at most the engine's 32 ms and under half the sequence.
inline constexpr int kMinSequenceMs = 8;
inline constexpr int kMaxOverlapMs = 32;
int appliedSequence(float sequence);
int appliedSeekWindow(float seek);
int appliedOverlap(float overlap, int sequence);

// A factory value v that lies below its owner's minimum m, as an alias value: (v + 1) / (m + 1),
// or 0 when the owner can hold v itself.
double encodeAlias(double v, double m);
// The factory value an owner at plain value p stands for: the alias's value x·(threshold + 1) − 1
// while the owner sits at its threshold and the alias is set; none otherwise.
std::optional<double> factoryValueOf(double p, double threshold, double x);
// The value an owner stands for: its factory value, else its plain value p.
double ownerValue(double p, double threshold, double x);
// The number an owner shows, ownerValue printed like "%.4g".
std::string formatAlias(double p, double threshold, double x);
// printf's "%.4g".
std::string formatG4(double v);
// The text with its unit of a factory value v below the minimum of control `k` (a low-pass, the
// seek window or the overlap): what the signal path does with it, as the owner's own values read
// ("1.000 Hz", "auto" for the engine's own seek window, "1.00 ms").
std::string factoryValueText(int k, double v);
// The text "auto", shown for the engine's own seek window.
inline constexpr const char* kAutomaticText = "auto";

using Programs = double[kProgramCount][kModernControls];

// Everything that sets one plug-in class apart from the other, looked up once per instance.
struct classTraits {
  bool early;
  // Every format's name of the class is derived from it (plugin::Info::ID); saved projects depend
  // on it.
  const char* classID;
  const char* name;
  const char* description;  // one sentence, for the hosts' plug-in browsers
  // The class's parameter ID for each current-layout ID, or -1 where the class has none.
  std::array<int, kModernControls> ids;
  int controls;  // parameters the class registers, IDs 0..controls-1
  int aliases;   // hidden factory-value parameters, for the first `aliases` entries of aliasIDs
  const Programs& programs;
  std::uint32_t latency;  // samples at kLatencyRate
  bool voiceLowpass;      // each voice runs through its own low-pass filter
  bool windowSettings;    // the engine's windows follow "Use Auto Settings", "Sequence", ...
  art::editorLayout (*editor)();
  // The engine's anti-alias filter with its centre tap at the windowed sinc's own value, which
  // rejects aliases; without it the released coefficients, which barely do, so that the 2009
  // class's projects sound as they always have.
  bool centredAntiAlias;
};

extern const classTraits kModernClass;
extern const classTraits kEarlyClass;
inline const classTraits& classFor(bool early) { return early ? kEarlyClass : kModernClass; }

struct Layout {
  // The registered parameters in ID order.
  std::vector<std::shared_ptr<norvel::param::Parameter>> controls;
  // The hidden factory-value parameters (current layout only), in aliasIDs order.
  std::vector<std::shared_ptr<norvel::param::Parameter>> aliases;
};

// Builds the parameters of one class with their defaults from its program 0.
Layout BuildLayout(const classTraits& traits);
inline Layout BuildLayout(bool early) { return BuildLayout(classFor(early)); }

// The bank's factory value of control slot c (controls, then aliases) in program p, normalized.
double FactoryValue(const Layout& layout, const classTraits& traits, int p, int c);
inline double FactoryValue(const Layout& layout, bool early, int p, int c) {
  return FactoryValue(layout, classFor(early), p, c);
}

}  // namespace brevik
