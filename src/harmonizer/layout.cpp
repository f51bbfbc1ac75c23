#include "harmonizer/layout.h"

#include <algorithm>

#include "framework/error/format.h"
#include "framework/text/text.h"
#include "harmonizer/signal/signal.h"

namespace brevik {

namespace param = norvel::param;

const std::array<const char*, kProgramCount> programNames = {"Default", "FaderWear", "Mid/Side Adventure",
                                                             "Distance Doppler"};

// The current class's programs are the 2009 ones, value for value by parameter name, with both
// voices' low-pass open (the 2009 class has none, so each program sounds there as it did) and the
// manual windows at what the engine chooses itself at no shift, so that turning "Use Auto
// Settings" off changes nothing audible. Released banks held other values here; every project
// carries its own bank and keeps them.
const double modernPrograms[kProgramCount][kModernControls] = {
    {0, -20, 10, 20000, 0, 20, 10, 20000, 0, 1, 1, 1, 100, 22, 8},
    {0, -9, 13.5, 20000, 52.5, 9, 14.1, 20000, 50, 1, 1, 1, 100, 22, 8},
    {1, -6, 23.1, 20000, 52.5, 6, 21.6, 20000, 50, 1, 1, 1, 100, 22, 8},
    {0, 16, 48.2, 20000, 13.5, -13, 79.1, 20000, 63.5, 1, 1, 1, 100, 22, 8},
};

// The 2009 edition stored its programs with these values against its own IDs; projects made
// with it expect exactly them, so they are kept as they were.
const double earlyPrograms[kProgramCount][kModernControls] = {
    {0, -20, 10, 0, 0, 20, 10, 0, 0, 1, 0, 0, 0, 0, 0},
    {0, -9, 13.5, 0, 52.5, 9, 14.1, 0, 50, 1, 0, 0, 0, 0, 0},
    {1, -6, 23.1, 0, 52.5, 6, 21.6, 0, 50, 1, 0, 0, 0, 0, 0},
    {0, 16, 48.2, 0, 13.5, -13, 79.1, 0, 63.5, 1, 0, 0, 0, 0, 0},
};

const classTraits kModernClass{
    .early = false,
    .classID = "org.kovproject.brevik",
    .name = "Quellon",
    .description =
        "Two-voice micro pitch shifter: each voice detuned by its own engine, with its own delay, "
        "low-pass and mix, in stereo or mid/side.",
    .ids = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
    .controls = kModernControls,
    .aliases = kAliasCount,
    .programs = modernPrograms,
    .latency = 5384,
    .voiceLowpass = true,
    .windowSettings = true,
    .editor = art::modernEditorLayout,
    .centredAntiAlias = true,
};

// An earlier edition's layout, kept so that old projects load unchanged.
const classTraits kEarlyClass{
    .early = true,
    .classID = "org.kovproject.brevik-2009",
    .name = "Quellon (2009)",
    .description =
        "The 2009 edition of the two-voice micro pitch shifter, without the voices' low-pass and "
        "the window settings, kept so that old projects load unchanged.",
    .ids = earlyIDs,
    .controls = kEarlyControls,
    .aliases = 0,
    .programs = earlyPrograms,
    .latency = 5248,
    .voiceLowpass = false,
    .windowSettings = false,
    .editor = art::earlyEditorLayout,
    .centredAntiAlias = false,
};

double encodeAlias(double v, double m) { return v < m ? (v + 1) / (m + 1) : 0; }

// "%.4g" whatever locale the host has set.
std::string formatG4(double v) { return norvel::FormatGeneral(v, 4); }

std::optional<double> factoryValueOf(double p, double threshold, double x) {
  if (p == threshold && x > 0) return x * (threshold + 1) - 1;
  return std::nullopt;
}

double ownerValue(double p, double threshold, double x) { return factoryValueOf(p, threshold, x).value_or(p); }

std::string formatAlias(double p, double threshold, double x) { return formatG4(ownerValue(p, threshold, x)); }

int appliedSequence(float sequence) {
  return std::max(kMinSequenceMs, static_cast<int>(signal::roundHalfEven(sequence)));
}

// A factory value below 1 ms would ask for a negative seek window, which the engine refuses on
// every block: 0 (its own) is the nearest it accepts.
int appliedSeekWindow(float seek) { return std::max(0, static_cast<int>(signal::roundHalfEven(seek))); }

int appliedOverlap(float overlap, int sequence) {
  return std::min(std::max(1, static_cast<int>(signal::roundHalfEven(overlap))),
                  std::min(sequence / 2 - 1, kMaxOverlapMs));
}

std::string factoryValueText(int k, double v) {
  using param::TextStyle;
  using param::UnitKind;
  const auto f = static_cast<float>(v);
  switch (k) {
    case kSeekWindow: {
      const int seek = appliedSeekWindow(f);
      if (seek == 0) return kAutomaticText;
      return param::FormatNumber(seek, 2, UnitKind::Milliseconds, TextStyle::WithUnit);
    }
    case kOverlap:
      // Any sequence leaves room for the 1 ms a factory value below it gives.
      return param::FormatNumber(appliedOverlap(f, kMinSequenceMs), 2, UnitKind::Milliseconds, TextStyle::WithUnit);
    default:
      return param::FormatFrequency(v);
  }
}

namespace {

enum class Display { Number2, Switch, Encoding, Alias };

using Kind = param::UnitKind;

struct Row {
  const char* name;
  // The name formats other than VST3 address the parameter by (an LV2 port symbol); hosts save
  // values under it, so it never changes once released. The 2009 class uses the same symbol for
  // the same parameter.
  const char* symbol;
  // The range VST3 hosts normalize by, and the part of it the signal path applies, which the
  // formats of plain values offer.
  double min, max, appliedMin, appliedMax;
  // `unit` is the text a VST3 host shows beside the value. It stays exactly as VST3 hosts have
  // always read it: empty for "Semi Tones", which hold cents, and for the window settings, which
  // hold milliseconds. `kind` is what the value measures, for the formats that state a unit of
  // their own (LV2, CLAP), where no host has read another answer before.
  const char* unit;
  Kind kind;
  int steps;
  double logFactor;
  Display display;
  const char* group;  // the host's group of it (a CLAP module)
};

constexpr double kShift = kMaxShiftCents;
constexpr double kOverlapMax = kMaxOverlapMs;

// The current layout, by ID.
const Row kRows[kModernControls] = {
    {"Encoding", "encoding", 0, 1, 0, 1, "", Kind::None, 1, 0, Display::Encoding, ""},
    {"Semi Tones A", "semitones_a", -12000, 12000, -kShift, kShift, "", Kind::Cents, 0, 0, Display::Number2, "Voice A"},
    {"Delay A", "delay_a", 0, 200, 0, 200, "ms", Kind::Milliseconds, 0, 0, Display::Number2, "Voice A"},
    {"Lowpass Filter A", "lowpass_a", 20, 20000, 20, 20000, "Hz", Kind::Hertz, 0, 1000, Display::Alias, "Voice A"},
    {"Mix A", "mix_a", -100, 100, -100, 100, "%", Kind::Percent, 0, 0, Display::Number2, "Voice A"},
    {"Semi Tones B", "semitones_b", -12000, 12000, -kShift, kShift, "", Kind::Cents, 0, 0, Display::Number2, "Voice B"},
    {"Delay B", "delay_b", 0, 200, 0, 200, "ms", Kind::Milliseconds, 0, 0, Display::Number2, "Voice B"},
    {"Lowpass Filter B", "lowpass_b", 20, 20000, 20, 20000, "Hz", Kind::Hertz, 0, 1000, Display::Alias, "Voice B"},
    {"Mix B", "mix_b", -100, 100, -100, 100, "%", Kind::Percent, 0, 0, Display::Number2, "Voice B"},
    {"Use AntiAlias Filter", "use_antialias", 0, 1, 0, 1, "", Kind::None, 1, 0, Display::Switch, "Engine"},
    {"Use Quick Seek", "use_quick_seek", 0, 1, 0, 1, "", Kind::None, 1, 0, Display::Switch, "Engine"},
    {"Use Auto Settings", "use_auto_settings", 0, 1, 0, 1, "", Kind::None, 1, 0, Display::Switch, "Windows"},
    {"Sequence", "sequence", 1, 100, kMinSequenceMs, 100, "", Kind::Milliseconds, 0, 0, Display::Number2, "Windows"},
    {"Seek Window", "seek_window", 1, 100, 1, 100, "", Kind::Milliseconds, 0, 0, Display::Alias, "Windows"},
    {"Overlap", "overlap", 1, 100, 1, kOverlapMax, "", Kind::Milliseconds, 0, 0, Display::Alias, "Windows"},
};

int aliasIndexOf(int k) {
  for (int i = 0; i < kAliasCount; ++i) {
    if (aliasIDs[i] == k) return i;
  }
  return -1;
}

}  // namespace

Layout BuildLayout(const classTraits& traits) {
  const Programs& programs = traits.programs;
  Layout layout;

  for (int i = 0; i < traits.aliases; ++i) {
    const int a = aliasIDs[i];
    auto built = param::New(static_cast<std::uint32_t>(a), "Factory value")
                     .Range(0, 1)
                     .Default(encodeAlias(programs[0][a], kRows[a].min))
                     .TryBuild();
    layout.aliases.push_back(built.param);
  }

  layout.controls.resize(traits.controls);
  for (int k = 0; k < kModernControls; ++k) {
    const int id = traits.ids[k];
    if (id < 0) continue;
    const Row& row = kRows[k];
    auto b = param::New(static_cast<std::uint32_t>(id), row.name);
    b.Range(row.min, row.max)
        .Applies(row.appliedMin, row.appliedMax)
        .Default(programs[0][k])
        .Unit(row.unit)
        .Symbol(row.symbol)
        .Kind(row.kind)
        .Group(row.group);
    if (row.steps > 0) b.Steps(row.steps);
    if (row.logFactor > 0) b.Logarithmic(row.logFactor);
    switch (row.display) {
      case Display::Number2:
        b.Number(2);
        break;
      case Display::Switch:
        b.Switch();
        break;
      case Display::Encoding:
        // "0" and "1" as hosts have always been able to type them.
        b.Names({{0, "L/R", {"0"}}, {1, "M/S", {"1"}}});
        break;
      case Display::Alias: {
        // A class without factory-value parameters (the 2009 one) shows the owner's own value.
        const int ai = aliasIndexOf(k);
        std::shared_ptr<param::Parameter> alias = ai >= 0 && ai < traits.aliases ? layout.aliases[ai] : nullptr;
        const double threshold = row.min;
        const Kind kind = row.kind;
        auto factoryShare = [alias] { return alias ? alias->GetNormalized() : 0.0; };
        // The factory value the owner's value `p` stands for, if any.
        auto factory = [factoryShare, threshold](double p) { return factoryValueOf(p, threshold, factoryShare()); };
        b.Formatter(
            [factoryShare, factory, threshold, kind, k](double p, param::TextStyle style) {
              if (style == param::TextStyle::Bare) return formatAlias(p, threshold, factoryShare());
              if (const std::optional<double> v = factory(p)) return factoryValueText(k, *v);
              return param::FormatNumber(p, 2, kind, style);
            },
            [factory, threshold, kind, k](std::string_view text) -> norvel::Result<double> {
              // "auto" is the seek window's minimum while that stands for the engine's own.
              if (k == kSeekWindow && norvel::text::EqualFoldASCII(param::TrimSpace(text), kAutomaticText)) {
                const std::optional<double> v = factory(threshold);
                if (v && appliedSeekWindow(static_cast<float>(*v)) == 0) return threshold;
              }
              return param::ParseNumber(text, kind);
            });
        break;
      }
    }
    if (k == kOverlap) {
      // Under half the sequence in force, as well as within the engine's range.
      std::shared_ptr<param::Parameter> sequence = layout.controls[traits.ids[kSequence]];
      b.InForce([sequence](double p) {
        const int limit = appliedOverlap(kOverlapMax, appliedSequence(static_cast<float>(sequence->GetPlain())));
        return std::clamp(p, 1.0, static_cast<double>(limit));
      });
    }
    // The tables are fixed and valid; a build error cannot occur.
    layout.controls[id] = b.TryBuild().param;
  }
  return layout;
}

double FactoryValue(const Layout& layout, const classTraits& traits, int p, int c) {
  const Programs& programs = traits.programs;
  const int controls = static_cast<int>(layout.controls.size());
  if (c < controls) {
    int k = 0;
    while (k < kModernControls && traits.ids[k] != c) ++k;
    return layout.controls[c]->Normalize(programs[p][k]);
  }
  const int a = aliasIDs[c - controls];
  return encodeAlias(programs[p][a], layout.controls[a]->Min);
}

}  // namespace brevik
