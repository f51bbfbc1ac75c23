#include "harmonizer/layout.h"

#include "framework/error/format.h"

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
    .dialsHoldToTravel = true,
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
    .dialsHoldToTravel = false,
    .editor = art::earlyEditorLayout,
    .centredAntiAlias = false,
};

double encodeAlias(double v, double m) { return v < m ? (v + 1) / (m + 1) : 0; }

// "%.4g" whatever locale the host has set.
std::string formatG4(double v) { return norvel::FormatGeneral(v, 4); }

std::string formatAlias(double p, double threshold, double x) {
  if (p == threshold && x > 0) return formatG4(x * (threshold + 1) - 1);
  return formatG4(p);
}

namespace {

enum class Display { Fixed2, Fixed0, Encoding, Alias };

using Kind = param::UnitKind;

struct Row {
  const char* name;
  // The name formats other than VST3 address the parameter by (an LV2 port symbol); hosts save
  // values under it, so it never changes once released. The 2009 class uses the same symbol for
  // the same parameter.
  const char* symbol;
  double min, max;
  // `unit` is the text a VST3 host shows beside the value. It stays exactly as VST3 hosts have
  // always read it: empty for "Semi Tones", which hold cents, and for the window settings, which
  // hold milliseconds. `kind` is what the value measures, for the formats that state a unit of
  // their own (LV2, CLAP), where no host has read another answer before.
  const char* unit;
  Kind kind;
  int steps;
  double logFactor;
  Display display;
};

// The current layout, by ID.
const Row kRows[kModernControls] = {
    {"Encoding", "encoding", 0, 1, "", Kind::None, 1, 0, Display::Encoding},
    {"Semi Tones A", "semitones_a", -12000, 12000, "", Kind::Cents, 0, 0, Display::Fixed2},
    {"Delay A", "delay_a", 0, 200, "ms", Kind::Milliseconds, 0, 0, Display::Fixed2},
    {"Lowpass Filter A", "lowpass_a", 20, 20000, "Hz", Kind::Hertz, 0, 1000, Display::Alias},
    {"Mix A", "mix_a", -100, 100, "%", Kind::Percent, 0, 0, Display::Fixed2},
    {"Semi Tones B", "semitones_b", -12000, 12000, "", Kind::Cents, 0, 0, Display::Fixed2},
    {"Delay B", "delay_b", 0, 200, "ms", Kind::Milliseconds, 0, 0, Display::Fixed2},
    {"Lowpass Filter B", "lowpass_b", 20, 20000, "Hz", Kind::Hertz, 0, 1000, Display::Alias},
    {"Mix B", "mix_b", -100, 100, "%", Kind::Percent, 0, 0, Display::Fixed2},
    {"Use AntiAlias Filter", "use_antialias", 0, 1, "", Kind::None, 1, 0, Display::Fixed0},
    {"Use Quick Seek", "use_quick_seek", 0, 1, "", Kind::None, 1, 0, Display::Fixed0},
    {"Use Auto Settings", "use_auto_settings", 0, 1, "", Kind::None, 1, 0, Display::Fixed0},
    {"Sequence", "sequence", 1, 100, "", Kind::Milliseconds, 0, 0, Display::Fixed2},
    {"Seek Window", "seek_window", 1, 100, "", Kind::Milliseconds, 0, 0, Display::Alias},
    {"Overlap", "overlap", 1, 100, "", Kind::Milliseconds, 0, 0, Display::Alias},
};

std::string fixed(double v, int decimals) { return norvel::FormatFixed(v, decimals); }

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
    b.Range(row.min, row.max).Default(programs[0][k]).Unit(row.unit).Symbol(row.symbol).Kind(row.kind);
    if (row.steps > 0) b.Steps(row.steps);
    if (row.logFactor > 0) b.Logarithmic(row.logFactor);
    param::FormatFunc format;
    switch (row.display) {
      case Display::Fixed2:
        format = [](double p) { return fixed(p, 2); };
        break;
      case Display::Fixed0:
        format = [](double p) { return fixed(p, 0); };
        break;
      case Display::Encoding:
        format = [](double p) { return std::string(p > 0.5 ? "M/S" : "L/R"); };
        break;
      case Display::Alias: {
        // A class without factory-value parameters (the 2009 one) shows the owner's own value.
        const int ai = aliasIndexOf(k);
        std::shared_ptr<param::Parameter> alias = ai >= 0 && ai < traits.aliases ? layout.aliases[ai] : nullptr;
        const double threshold = row.min;
        format = [alias, threshold](double p) {
          return formatAlias(p, threshold, alias ? alias->GetNormalized() : 0.0);
        };
        break;
      }
    }
    b.Formatter(std::move(format), nullptr);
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
