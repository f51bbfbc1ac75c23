// brevik-quality: the sound-quality report. Puts test signals through the built plug-in bundle as
// a host runs it and measures what a listener would hear: the pitch of every partial, distortion
// and noise, phase steps at the splices, clicks, the level and the delay of the shifted voice.
// Writes a Markdown table and pictures; the short form checks the limits a release must keep.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <numbers>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "brevik-render/live.h"
#include "norvel_pitch.h"
#include "quality/analysis.h"
#include "quality/pictures.h"
#include "quality/runners.h"
#include "quality/signals.h"

namespace {

using namespace quality;
namespace fs = std::filesystem;

constexpr const char* kUsage = R"usage(usage: brevik-quality [options]

Measures the sound of the Brevik plug-in: each class, shifts of -15, +15, -20, +20, +700 and
-1200 cents, sines, a sawtooth, a chord, noise bursts and a tone with tremolo; and the aliases
and images of sines in the anti-alias filter's stop band at +-700 and +-1200 cents, with each
class's filter and without. Writes quality.md and PNG pictures into the output folder.

options:
      --short          the quick check: fewer cases; exits with status 1 when a
                       sine is off by more than 0.1 cent, a steady tone clicks after start-up, or
                       the delay of the shifted voice drifts during a steady tone
      --out DIR        output folder (default: quality)
      --bundle DIR     the Brevik.vst3 bundle (default: the build folder's)
      --engine FILE    measure the pitch engine library alone, through its C interface, in both
                       seek modes, instead of the plug-in
      --windows        compare the current class's manual window settings with its automatic
                       ones: latency and sound at -20, +20 and +700 cents; writes windows.md
  -h, --help           this text
)usage";

// Limits of the short form.
constexpr double sineCentsLimit = 0.1;
// The splice search lets the delay of a stretched signal wander within its seek window (up to
// 25 ms, typically a period of the tone); averaged over the halves of a 10 s tone that wander
// stays within 1 ms, while a lost or doubled block (over 10 ms at 48 kHz) in the first half or
// later moves the halves apart by more than the limit.
constexpr double driftLimitMs = 5.0;

// The short windows of THD+N: 4096 frames (85 ms), long enough to keep a lone sine's lobe clear of
// the noise beside it, short enough to single out one splice of the automatic windows (about
// eleven a second).
constexpr std::size_t shortWindow = 4096;

constexpr double startup = 0.5;  // seconds at the start in which clicks are not counted
constexpr double steady = 1.0;   // seconds from which the steady measurements start
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double radToDeg = 180.0 / std::numbers::pi;

struct Row {
  std::string signal;
  SignalKind kind = SignalKind::Sine;
  double cents = 0;
  std::vector<double> partialErrors;
  double pitchError = nan;  // the partial furthest off
  double thdn = nan;
  double thdnShortMedian = nan;  // over the short windows of a lone sine
  double thdnShortWorst = nan;
  double phaseStep = nan;  // degrees
  long clicks = -1;        // -1: not measured
  double level = nan;      // dB against the dry path
  double delay = nan;      // ms, wet against dry
  double wander = nan;     // ms, largest minus smallest delay
  double drift = nan;      // ms, mean delay of the later half minus that of the earlier half
  PartialTrack first;      // the first partial, for the phase picture
};

std::size_t Seconds(double s) { return static_cast<std::size_t>(s * sampleRate); }

Row Measure(const Signal& s, const Rendered& r, double cents) {
  Row row;
  row.signal = s.name;
  row.kind = s.kind;
  row.cents = cents;
  const double ratio = std::pow(2.0, std::clamp(cents, -1200.0, 1200.0) / 1200.0);
  const std::size_t n = r.valid, begin = Seconds(steady);
  const std::size_t hop = Seconds(0.005);

  std::vector<double> shifted;
  for (double f : s.partials) shifted.push_back(f * ratio);
  const bool tonal = !shifted.empty();
  if (tonal) {
    // The window keeps the partials apart; a lone sine only needs to keep off its mirror image.
    double spacing = 2 * shifted[0];
    for (std::size_t k = 1; k < shifted.size(); ++k) {
      spacing = std::min(spacing, shifted[k] - shifted[k - 1]);
    }
    const std::size_t window = WindowForSpacing(sampleRate, spacing);
    double worst = 0, step = 0;
    for (std::size_t k = 0; k < shifted.size(); ++k) {
      PartialTrack t = TrackPartial(r.wet, sampleRate, shifted[k], begin, n, window, hop);
      row.partialErrors.push_back(t.centsError);
      if (std::fabs(t.centsError) >= std::fabs(worst)) worst = t.centsError;
      const std::size_t span = std::max<std::size_t>(1, (window + hop - 1) / hop);
      step = std::max(step, LargestPhaseStep(t, span));
      if (k == 0) row.first = std::move(t);
    }
    row.pitchError = worst;
    row.phaseStep = step * radToDeg;
  }
  const std::size_t fftSize = 1u << 17;
  if (tonal && s.kind != SignalKind::Tremolo && n >= begin + fftSize) {
    std::vector<double> own = shifted;
    if (s.kind == SignalKind::Sawtooth) {
      own.clear();
      for (int k = 1; k * s.frequency <= 12000.0; ++k) own.push_back(k * s.frequency * ratio);
    }
    row.thdn = ThdPlusNoise(r.wet, sampleRate, begin, fftSize, own);
  }
  if (s.kind == SignalKind::Sine) {
    std::vector<double> v = WindowedThdPlusNoise(r.wet, sampleRate, begin, n, shortWindow, shifted);
    if (!v.empty()) {
      std::sort(v.begin(), v.end());
      row.thdnShortMedian = v[v.size() / 2];
      row.thdnShortWorst = v.back();
    }
  }
  if (s.kind == SignalKind::Sine || s.kind == SignalKind::Chord || s.kind == SignalKind::Tremolo) {
    row.clicks = static_cast<long>(CountClicks(r.wet, sampleRate, shifted, Seconds(startup), n, 0.05, Seconds(0.01)));
  }
  const double dry = Rms(r.dry, begin, n), wet = Rms(r.wet, begin, n);
  if (dry > 0 && wet > 0) row.level = 20 * std::log10(wet / dry);

  std::vector<double> delays;
  if (s.kind == SignalKind::Tremolo) {
    delays = EnvelopeDelays(r.dry, s.frequency, r.wet, s.frequency * ratio, sampleRate, tremoloRate, begin, n,
                            Seconds(1.0 / tremoloRate));
  } else if (s.kind == SignalKind::NoiseBursts) {
    delays = OnsetDelays(r.dry, r.wet, sampleRate, Seconds(startup), n);
  }
  if (delays.size() >= 2) {
    // The splice search lets the delay wander; a drift is the later half of the measurements
    // lying apart from the earlier half.
    const std::size_t half = delays.size() / 2;
    double sum = 0, early = 0, late = 0, lo = delays[0], hi = delays[0];
    for (std::size_t k = 0; k < delays.size(); ++k) {
      sum += delays[k];
      (k < half ? early : late) += delays[k];
      lo = std::min(lo, delays[k]);
      hi = std::max(hi, delays[k]);
    }
    row.delay = 1000 * sum / static_cast<double>(delays.size());
    row.wander = 1000 * (hi - lo);
    row.drift = 1000 * (late / static_cast<double>(delays.size() - half) - early / static_cast<double>(half));
  }
  return row;
}

std::string Fixed(double v, int digits, bool sign = false) {
  if (std::isnan(v)) return "–";
  char b[48];
  std::snprintf(b, sizeof b, sign ? "%+.*f" : "%.*f", digits, v);
  return b;
}

struct Section {
  std::string title;
  std::vector<Row> rows;
};

std::string Table(const std::vector<Section>& sections, const std::string& intro) {
  std::ostringstream md;
  md << "# Sound quality\n\n" << intro << "\n";
  for (const Section& sec : sections) {
    md << "\n## " << sec.title << "\n\n"
       << "| signal | shift (cents) | pitch error (cents) | THD+N (dB) | largest phase step (°) "
          "| clicks | level (dB) | wet delay (ms) | delay wander (ms) | delay drift (ms) |\n"
       << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const Row& r : sec.rows) {
      md << "| " << r.signal << " | " << Fixed(r.cents, 0, true) << " | " << Fixed(r.pitchError, 3, true) << " | "
         << Fixed(r.thdn, 1) << " | " << Fixed(r.phaseStep, 1) << " | "
         << (r.clicks < 0 ? "–" : std::to_string(r.clicks)) << " | " << Fixed(r.level, 2, true) << " | "
         << Fixed(r.delay, 1, true) << " | " << Fixed(r.wander, 1) << " | " << Fixed(r.drift, 1, true) << " |\n";
    }
    bool any = false;
    for (const Row& r : sec.rows) {
      if (r.partialErrors.size() < 2) continue;
      if (!any) {
        md << "\nPitch error of each partial (cents), lowest first:\n\n"
           << "| signal | shift (cents) | partials |\n|---|---:|---|\n";
        any = true;
      }
      md << "| " << r.signal << " | " << Fixed(r.cents, 0, true) << " |";
      for (double e : r.partialErrors) md << " " << Fixed(e, 2, true);
      md << " |\n";
    }
  }
  return md.str();
}

// The short form's limits; every breach is printed.
bool Check(const std::vector<Section>& sections) {
  bool ok = true;
  for (const Section& sec : sections) {
    for (const Row& r : sec.rows) {
      const std::string what = sec.title + ", " + r.signal + " at " + Fixed(r.cents, 0, true) + " cents: ";
      if (r.kind == SignalKind::Sine && !(std::fabs(r.pitchError) <= sineCentsLimit)) {
        std::cerr << what << "pitch error " << Fixed(r.pitchError, 3, true) << " cents\n";
        ok = false;
      }
      if ((r.kind == SignalKind::Sine || r.kind == SignalKind::Tremolo) && r.clicks != 0) {
        std::cerr << what << r.clicks << " clicks after start-up\n";
        ok = false;
      }
      if (r.kind == SignalKind::Tremolo && !(std::fabs(r.drift) <= driftLimitMs)) {
        std::cerr << what << "wet delay drifts by " << Fixed(r.drift, 1) << " ms\n";
        ok = false;
      }
    }
  }
  return ok;
}

struct Options {
  bool quick = false;
  std::string out = "quality";
  std::string bundle = BREVIK_BUNDLE_DIR;
  std::string engine;
  bool windows = false;
};

// A named way of running signals: a plug-in class, or the engine in one seek mode.
struct Subject {
  std::string title;
  std::string caption;  // the title in the letters the pictures have
  std::string file;     // for picture names
  std::function<Rendered(const std::vector<float>&, double)> run;
};

std::vector<Subject> Subjects(const Options& o, std::unique_ptr<PluginRunner>& plugin,
                              std::unique_ptr<EngineRunner>& engine) {
  std::vector<Subject> list;
  if (!o.engine.empty()) {
    engine = std::make_unique<EngineRunner>(o.engine);
    for (bool quick : {false, true}) {
      const std::string seek = quick ? "quick seek" : "full seek";
      list.push_back({"Engine alone, " + seek, "Engine alone - " + seek, quick ? "engine-quick" : "engine-full",
                      [&engine, quick](const std::vector<float>& x, double c) { return engine->Run(x, c, quick); }});
    }
    return list;
  }
  plugin = std::make_unique<PluginRunner>(o.bundle);
  const auto names = plugin->Classes();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string seek = plugin->QuickSeek(i) ? "quick seek" : "full seek";
    std::string plain;
    for (char c : names[i]) {
      if (c != '(' && c != ')') plain += c;
    }
    list.push_back({"\"" + names[i] + "\" (" + seek + ", its default)", plain + " - " + seek,
                    i == 0 ? "current" : "2009",
                    [&plugin, i](const std::vector<float>& x, double c) { return plugin->Run(i, x, c); }});
  }
  return list;
}

void Pictures(const Options& o, const Subject& subject, const std::vector<Row>& rows,
              const std::vector<Signal>& signals) {
  // The spectrogram of the case that shows the splices most: the sawtooth an octave down, else
  // the first case.
  const Signal* sig = &signals[0];
  double cents = rows.empty() ? 0 : rows[0].cents;
  for (const Signal& s : signals) {
    if (s.kind == SignalKind::Sawtooth) {
      for (const Row& r : rows) {
        if (r.signal == s.name && r.cents == -1200) {
          sig = &s;
          cents = -1200;
        }
      }
    }
  }
  const Rendered r = subject.run(sig->samples, cents);
  const std::string name = sig->name + " at " + Fixed(cents, 0, true) + " cents";
  WriteSpectrograms((fs::path(o.out) / ("quality-" + subject.file + "-spectrogram.png")).string(),
                    subject.caption + ": " + name, {{"input", &sig->samples}, {"output", &r.wet}}, sampleRate, steady,
                    steady + 2.0, 1000.0);

  // Phase of the first partial against a perfect shift, for the tonal cases at -20 cents.
  static constexpr rastra::Color colors[] = {
      {250, 170, 60, 255}, {90, 200, 250, 255}, {150, 230, 120, 255}, {240, 110, 160, 255}};
  std::vector<Curve> curves;
  for (const Row& row : rows) {
    if (row.cents != -20 || row.first.phase.empty() || row.kind == SignalKind::Tremolo) continue;
    if (curves.size() == std::size(colors)) break;
    Curve c{row.signal, row.first.time, row.first.phase, colors[curves.size()]};
    const double start = c.y[0];
    for (double& v : c.y) v = (v - start) * radToDeg;
    curves.push_back(std::move(c));
  }
  if (!curves.empty()) {
    WritePlot((fs::path(o.out) / ("quality-" + subject.file + "-phase.png")).string(),
              subject.caption + ": phase of the lowest partial at -20 cents", "time in s", "phase deviation in degrees",
              curves);
  }
}

// ------------------------------------------------------------------ aliases and images

// A sine in the stop band of a shift's anti-alias filter, and what of it must not be heard:
// raising, the shifted sine beyond half the rate folds back below it (the alias); lowering, the
// interpolation leaves an image of the input's mirror above the shifted sine.
struct AliasCase {
  double input, cents, component;
  const char* what;
};

constexpr double fifth = 1.4983070768766815;  // 700 cents
const AliasCase aliasCases[] = {
    {20000, 700, 48000 - 20000 * fifth, "alias"}, {15000, 1200, 18000, "alias"},  {18000, 1200, 12000, "alias"},
    {20000, -700, 28000 / fifth, "image"},        {10000, -1200, 19000, "image"},
};

// The component's level in the shifted voice against the input sine's, dB.
double ComponentDb(const Rendered& r, double frequency) {
  const PartialTrack t = TrackPartial(r.wet, sampleRate, frequency, Seconds(steady), r.valid, 8192, 4800);
  return 20 * std::log10(std::max(t.level, 1e-12) / 0.5);
}

// Both classes' filters and the current class without one, on the cases above.
std::string AliasTable(const PluginRunner& plugin) {
  const auto names = plugin.Classes();
  std::ostringstream md;
  md << "\n## Aliases and images\n\n"
        "A sine at half scale in the stop band of the shift's anti-alias filter, 10 s, through the bundle as "
        "above; the level (dB against the sine) of what the shift folds back below half the rate (alias, "
        "raising) or leaves as the interpolation's image (lowering), from 1 s on. \""
     << names[0] << "\" filters with the windowed sinc's own centre tap; \"" << names[1]
     << "\" keeps the released coefficients, whose centre tap is 1.5 (a fifth) to 2 (an octave) times too large and "
        "whose "
        "stop band lies only 9.5 dB (an octave) to 12 dB (a fifth) down; the last column is \""
     << names[0]
     << "\" with \"Use AntiAlias Filter\" 0. The current class's low-pass, open at 20 kHz, takes 1 to "
        "2.5 dB off above 12 kHz.\n\n"
        "| input | shift (cents) | component | \""
     << names[0] << "\" (dB) | \"" << names[1] << "\" (dB) | \"" << names[0]
     << "\", filter off (dB) |\n|---|---:|---|---:|---:|---:|\n";
  const std::size_t frames = Seconds(10.0);
  for (const AliasCase& c : aliasCases) {
    const Signal s = Sine(c.input, sampleRate, frames);
    const double current = ComponentDb(plugin.Run(0, s.samples, c.cents), c.component);
    const double early = ComponentDb(plugin.Run(1, s.samples, c.cents), c.component);
    const double off = ComponentDb(plugin.Run(0, s.samples, c.cents, {{"Use AntiAlias Filter", 0}}), c.component);
    md << "| " << s.name << " | " << Fixed(c.cents, 0, true) << " | " << c.what << " at " << Fixed(c.component, 0)
       << " Hz | " << Fixed(current, 1) << " | " << Fixed(early, 1) << " | " << Fixed(off, 1) << " |\n";
  }
  return md.str();
}

// ------------------------------------------------------------------ window settings

// A setting of the current class's windows: "Use Auto Settings" off and these values, or on.
struct WindowSetting {
  double sequence = 0, seek = 0, overlap = 0;  // ms; a sequence of 0: the automatic windows

  bool Automatic() const { return sequence == 0; }
  std::string Name() const {
    return Automatic() ? "automatic" : Fixed(sequence, 0) + " / " + Fixed(seek, 0) + " / " + Fixed(overlap, 0);
  }
  Settings For(bool quickSeek) const {
    Settings s{{"Use Quick Seek", quickSeek ? 1 : 0}, {"Use Auto Settings", Automatic() ? 1 : 0}};
    if (!Automatic()) s.insert(s.end(), {{"Sequence", sequence}, {"Seek Window", seek}, {"Overlap", overlap}});
    return s;
  }
  // The voices' delay at no shift as the engine's window arithmetic gives it for the windows the
  // plug-in sends (the sequence at least 8 ms, the overlap below half of it and at most 32 ms; the
  // automatic windows keep the engine's overlap): what the engine may hold back, plus the voice
  // output's reserve of 2.5 ms, less how far the sound runs ahead of that.
  unsigned Delay(unsigned rate) const {
    int seq = 0, sk = 0, ov = NORVEL_PITCH_DEFAULT_OVERLAP_MS;
    if (!Automatic()) {
      seq = std::max(8, static_cast<int>(std::lround(sequence)));
      sk = std::max(0, static_cast<int>(std::lround(seek)));
      ov = std::min(std::max(1, static_cast<int>(std::lround(overlap))), std::min(seq / 2 - 1, 32));
    }
    return norvel_pitch_hold_frames(rate, 1.0f, seq, sk, ov) + rate / 400 -
           norvel_pitch_lead_frames(rate, 1.0f, seq, sk, ov);
  }
  bool operator==(const WindowSetting&) const = default;
};

// From the automatic windows' lengths at no shift (100 / 22 / 8 ms) down to the shortest the
// plug-in sends, with the live setting and its neighbours: a seek window or an overlap a
// millisecond shorter.
const WindowSetting windowSettings[] = {{},          {100, 22, 8}, {40, 15, 8}, {20, 11, 9}, {20, 10, 9},
                                        {18, 11, 8}, {20, 8, 4},   {12, 4, 3},  {8, 2, 2}};

constexpr double detuneShifts[] = {-20, 20};
constexpr double windowShifts[] = {-20, 20, 700};

struct WindowRow {
  std::size_t setting = 0;
  bool quickSeek = true;
  Row row;
  std::uint32_t latency = 0;  // reported after the signal went through
};

// What "clean" asks of a setting at detune depths, in both seek modes: every partial of the sine
// and the sawtooth within a tenth of the detune's depth of its shifted pitch (the shift holds), no
// click, and no short window of the sine with more THD+N than this. The chord is shown, not
// judged: one splice position serves all its notes, and they drift apart by several cents with
// any windows.
constexpr double cleanPitchShare = 0.1;
constexpr double cleanWorstDb = -40.0;

// Why a setting is not clean at detune depths, or nothing.
std::string Unclean(const std::vector<WindowRow>& rows, std::size_t setting) {
  for (const WindowRow& w : rows) {
    const Row& r = w.row;
    if (w.setting != setting ||
        std::find(std::begin(detuneShifts), std::end(detuneShifts), r.cents) == std::end(detuneShifts)) {
      continue;
    }
    const std::string where =
        " at " + Fixed(r.cents, 0, true) + " cents with " + (w.quickSeek ? "quick" : "full") + " seek";
    if (r.kind != SignalKind::Chord && !(std::fabs(r.pitchError) <= cleanPitchShare * std::fabs(r.cents))) {
      const bool lost = std::fabs(r.pitchError + r.cents) < cleanPitchShare * std::fabs(r.cents);
      return "the " + r.signal + " is " + Fixed(r.pitchError, 3, true) + " cents off" + where +
             (lost ? " (it keeps the input's pitch)" : "");
    }
    if (r.clicks > 0) return "the " + r.signal + " clicks" + where;
    if (!std::isnan(r.thdnShortWorst) && !(r.thdnShortWorst <= cleanWorstDb)) {
      return "the " + r.signal + "'s worst 85 ms window has a THD+N of " + Fixed(r.thdnShortWorst, 1) + " dB" + where;
    }
  }
  return {};
}

int WindowsReport(const Options& o) {
  PluginRunner plugin(o.bundle);
  const std::size_t frames = Seconds(10.0);
  const std::vector<Signal> signals = {Sine(440, sampleRate, frames), Sawtooth(110, sampleRate, frames),
                                       Chord(sampleRate, frames)};
  const std::size_t settings = std::size(windowSettings);
  const brevik_render::LiveWindows live = brevik_render::liveWindows;
  const WindowSetting liveSetting{live.sequence, live.seekWindow, live.overlap};

  std::ostringstream md;
  md << "# Window settings\n\n"
        "The current class with \"Use Auto Settings\" off and its manual windows \"Sequence\", \"Seek Window\" "
        "and \"Overlap\" (ms), against the automatic windows (\"Use Auto Settings\" 1), in both seek modes (\"Use "
        "Quick Seek\" 1 and 0), through the built bundle as a host runs it: "
     << Fixed(sampleRate, 0) << " Hz, blocks of " << blockFrames
     << " frames, voice A shifted and fully wet, no voice delay, low-pass open. Made by `brevik-quality "
        "--windows`; each signal lasts "
     << Fixed(static_cast<double>(frames) / sampleRate, 0)
     << " s.\n\n"
        "- latency: what the plug-in reports (`getLatencySamples`) once processing has started: how long its dry "
        "path waits, and what the host compensates.\n"
        "- pitch error, largest phase step and clicks as in the tables above.\n"
        "- THD+N, 85 ms windows: THD+N of the lone sine in windows of "
     << shortWindow
     << " frames, half a window apart, from 1 s on: the median window and the worst; the worst is where a splice "
        "is heard. Whole file: as in the tables above; it also counts a slow wander of the partial's phase, which "
        "widens its line over seconds but does not sound within one window.\n";

  md << "- voices behind the dry note with \"Zero Latency\": the plug-in then reports no latency and passes the "
        "dry sound straight through, and the voices come out where they were; measured at 48 kHz with quick seek on "
        "a 440 Hz tremolo shifted by -20 cents, voice A's envelope against the dry sound's (the mean over 4 s).\n\n";
  md << "| Sequence / Seek Window / Overlap (ms) | latency at 48 kHz (samples) | (ms) | latency at 44.1 kHz "
        "(samples) | (ms) | voices behind the dry note with Zero Latency, 48 kHz (ms) |\n"
        "|---|---:|---:|---:|---:|---:|\n";
  std::vector<std::string> differ;
  const Signal tremolo = Tremolo(440, sampleRate, Seconds(4.0));
  const double lowered = std::pow(2.0, -20.0 / 1200.0);
  for (const WindowSetting& w : windowSettings) {
    const std::uint32_t at48 = plugin.Latency(0, 48000, w.For(true));
    const std::uint32_t at44 = plugin.Latency(0, 44100, w.For(true));
    Settings zero = w.For(true);
    zero.push_back({"Zero Latency", 1});
    const Rendered r = plugin.Run(0, tremolo.samples, -20, zero);
    const std::vector<double> delays = EnvelopeDelays(r.dry, 440, r.wet, 440 * lowered, sampleRate, tremoloRate,
                                                      Seconds(steady), r.valid, Seconds(1.0 / tremoloRate));
    double behind = nan;
    if (!delays.empty())
      behind = 1000 * std::accumulate(delays.begin(), delays.end(), 0.0) / static_cast<double>(delays.size());
    md << "| " << w.Name() << (w == liveSetting ? " (live)" : "") << " | " << at48 << " | "
       << Fixed(1000.0 * at48 / 48000, 1) << " | " << at44 << " | " << Fixed(1000.0 * at44 / 44100, 1) << " | "
       << Fixed(behind, 1) << " |\n";
    if (w.Automatic()) continue;
    for (unsigned rate : {48000u, 44100u}) {
      const std::uint32_t reported = rate == 48000 ? at48 : at44;
      if (reported != w.Delay(rate)) {
        differ.push_back(w.Name() + " at " + Fixed(rate / 1000.0, 1) + " kHz: " + std::to_string(reported) +
                         " reported, " + std::to_string(w.Delay(rate)) + " from the windows");
      }
    }
  }
  if (!differ.empty()) {
    md << "\nThe reported latency is not the voices' delay as the engine's window arithmetic gives it "
          "(`norvel_pitch_hold_frames` + 2.5 ms − `norvel_pitch_lead_frames` at no shift) for ";
    for (std::size_t k = 0; k < differ.size(); ++k) md << (k ? "; " : "") << differ[k];
    md << ".\n";
  }

  std::vector<WindowRow> rows;
  for (const Signal& s : signals) {
    for (std::size_t k = 0; k < settings; ++k) {
      for (bool quick : {true, false}) {
        for (double c : windowShifts) {
          const Rendered r = plugin.Run(0, s.samples, c, windowSettings[k].For(quick));
          rows.push_back({k, quick, Measure(s, r, c), r.latency});
        }
      }
    }
  }
  for (const Signal& s : signals) {
    md << "\n## " << s.name << "\n\n"
       << "| Sequence / Seek Window / Overlap (ms) | seek | shift (cents) | latency (ms) | pitch error (cents) | "
          "THD+N, 85 ms windows: median / worst (dB) | THD+N, whole file (dB) | largest phase step (°) | clicks "
          "|\n|---|---|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const WindowRow& w : rows) {
      if (w.row.signal != s.name) continue;
      const WindowSetting& set = windowSettings[w.setting];
      const Row& r = w.row;
      md << "| " << set.Name() << (set == liveSetting ? " (live)" : "") << " | " << (w.quickSeek ? "quick" : "full")
         << " | " << Fixed(r.cents, 0, true) << " | " << Fixed(1000.0 * w.latency / sampleRate, 1) << " | "
         << Fixed(r.pitchError, 3, true) << " | "
         << (std::isnan(r.thdnShortMedian) ? "–" : Fixed(r.thdnShortMedian, 1) + " / " + Fixed(r.thdnShortWorst, 1))
         << " | " << Fixed(r.thdn, 1) << " | " << Fixed(r.phaseStep, 1) << " | "
         << (r.clicks < 0 ? "–" : std::to_string(r.clicks)) << " |\n";
    }
  }

  md << "\n## The live setting\n\n"
        "Clean at detune depths means here: at -20 and +20 cents, with quick and with full seek, every partial "
        "of the sine and of the sawtooth within "
     << Fixed(cleanPitchShare * 20, 0) << " cents (a tenth of the detune) of its shifted pitch, no click, and no "
     << "85 ms window of the sine above " << Fixed(cleanWorstDb, 0)
     << " dB THD+N. The chord is not judged: one splice position serves all its notes, and they drift apart by "
        "several cents with any windows.\n\n";
  // The reported latency decides; where two report the same, the windows' own delay.
  std::size_t lowest = settings;
  std::pair<std::uint32_t, unsigned> lowestLatency;
  for (std::size_t k = 0; k < settings; ++k) {
    const std::string why = Unclean(rows, k);
    const std::pair<std::uint32_t, unsigned> latency{plugin.Latency(0, 48000, windowSettings[k].For(true)),
                                                     windowSettings[k].Delay(48000)};
    md << "- " << windowSettings[k].Name() << ": " << (why.empty() ? "clean" : why) << "\n";
    if (why.empty() && (lowest == settings || latency < lowestLatency)) {
      lowest = k;
      lowestLatency = latency;
    }
  }
  md << "\n`brevik-render --live` sets " << liveSetting.Name() << " ms. ";
  if (lowest < settings && windowSettings[lowest] == liveSetting) {
    md << "Of the settings above it is the one of the lowest latency that is clean.\n";
  } else if (lowest < settings) {
    md << "Of the settings above the one of the lowest latency that is clean is now " << windowSettings[lowest].Name()
       << ".\n";
  } else {
    md << "None of the settings above is clean.\n";
  }
  std::ofstream((fs::path(o.out) / "windows.md").string()) << md.str();
  std::cout << md.str();
  return 0;
}

int Main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
      return argv[++i];
    };
    if (a == "--short") {
      o.quick = true;
    } else if (a == "--out") {
      o.out = value();
    } else if (a == "--bundle") {
      o.bundle = value();
    } else if (a == "--engine") {
      o.engine = value();
    } else if (a == "--windows") {
      o.windows = true;
    } else if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    } else {
      throw std::invalid_argument("unknown option " + a);
    }
  }
  if (o.windows && (o.quick || !o.engine.empty())) {
    throw std::invalid_argument("--windows goes alone with --out and --bundle");
  }
  fs::create_directories(o.out);
  if (o.windows) return WindowsReport(o);

  const std::size_t frames = Seconds(10.0);
  std::vector<Signal> signals;
  std::vector<double> shifts;
  if (o.quick) {
    signals = {Sine(440, sampleRate, frames), Sine(1000, sampleRate, frames), Tremolo(440, sampleRate, frames)};
    shifts = {-20, 20, 700};
  } else {
    signals = {Sine(110, sampleRate, frames),     Sine(440, sampleRate, frames), Sine(1000, sampleRate, frames),
               Sawtooth(110, sampleRate, frames), Chord(sampleRate, frames),     NoiseBursts(sampleRate, frames),
               Tremolo(440, sampleRate, frames)};
    shifts = {-15, 15, -20, 20, 700, -1200};
  }

  std::unique_ptr<PluginRunner> plugin;
  std::unique_ptr<EngineRunner> engine;
  const std::vector<Subject> subjects = Subjects(o, plugin, engine);
  std::vector<Section> sections;
  for (const Subject& subject : subjects) {
    Section sec{subject.title, {}};
    for (const Signal& s : signals) {
      for (double c : shifts) sec.rows.push_back(Measure(s, subject.run(s.samples, c), c));
    }
    Pictures(o, subject, sec.rows, signals);
    sections.push_back(std::move(sec));
  }

  const std::string how = o.engine.empty()
                              ? "Through the built bundle as a host runs it: 48000 Hz, blocks of 512 frames, voice A "
                                "shifted and fully wet, voice B fully dry (the dry path), no voice delay, low-pass "
                                "open, window settings automatic."
                              : "The pitch engine library alone through its C interface: 48000 Hz, mono, blocks of "
                                "512 frames; its output delayed by its largest lag, the dry path is the input.";
  const std::string intro =
      how + " Made by `brevik-quality" + (o.quick ? " --short" : "") + "`; each signal lasts " +
      Fixed(static_cast<double>(frames) / sampleRate, 0) + " s." +
      "\n\n"
      "- pitch error: the frequency of each partial from the slope of its phase from 1 s on, "
      "against the input's partial times the shift; the column shows the partial furthest off.\n"
      "- THD+N: the output's power outside the main lobes of the signal's own partials (for the "
      "sawtooth: all its harmonics, so this is the noise between them), 20 Hz to 20 kHz.\n"
      "- largest phase step: the largest change of a partial's phase within one analysis window "
      "beyond its steady course; a splice out of phase shows here.\n"
      "- clicks: breaks in a tonal signal's course after the first 0.5 s (jumps above 5 % of its "
      "peak once its partials are predicted away).\n"
      "- level: the shifted voice against the dry path.\n"
      "- wet delay: the shifted voice against the dry path, from the tremolo's envelope (each "
      "of its periods from 1 s on) or the noise bursts' onsets; wander: largest minus smallest of "
      "these; drift: the mean of the later half minus that of the earlier half.\n";
  std::string md = Table(sections, intro);
  if (plugin && !o.quick) md += AliasTable(*plugin);
  std::ofstream((fs::path(o.out) / "quality.md").string()) << md;
  std::cout << md;
  if (o.quick && !Check(sections)) {
    std::cerr << "brevik-quality: the sound is outside its limits\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::cerr << "brevik-quality: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "brevik-quality: " << e.what() << "\n";
    return 1;
  }
}
