// brevik-render: renders a sound file, or a built-in demo, through the Brevik plug-in in one of
// its formats (VST3, LV2 or CLAP), offline.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brevik-render/live.h"
#include "brevik_version.h"
#include "offlinehost/offline_host.h"
#include "offlinehost/plugin.h"
#include "framework/text/text.h"

namespace {

namespace fs = std::filesystem;
using offlinehost::Format;
using offlinehost::HostError;
using offlinehost::PluginParam;

// The figures in this text are typed by hand: the block limits 1..16384 and the default 512 repeat
// parse() and Options, and the windows 20, 11 and 9 repeat liveWindows in live.h. Change them
// together, or --help describes settings the program doesn't use.
constexpr const char* kUsage = R"usage(usage: brevik-render [options] [INPUT [OUTPUT]]

Renders INPUT (a WAV or other sound file, mono or stereo) through the Brevik plug-in and writes
a stereo 32-bit float WAV file. Without INPUT it renders a built-in demo to brevik-demo.wav.

options:
  -o, --output FILE      output file (default: INPUT-brevik.wav, or brevik-demo.wav)
      --format FORMAT    the plug-in format to render through: vst3 (default), lv2 or clap
      --bundle PATH      the bundle of that format: the Brevik.vst3 or Brevik.lv2 directory, or
                         the Brevik.clap file; by default the first found of: the build folder's
                         (when run from there), the one installed with this program, then
                         ~/.vst3, /usr/lib/vst3, /usr/lib64/vst3, /usr/local/lib/vst3 (VST3),
                         ~/.lv2, /usr/lib/lv2, /usr/lib64/lv2, /usr/local/lib/lv2 (LV2),
                         ~/.clap, /usr/lib/clap, /usr/lib64/clap, /usr/local/lib/clap (CLAP)
      --class NAME|N     plug-in class: "Quellon" (default) or "Quellon (2009)", or its index
      --program NAME|N   factory program by name or index
      --set TITLE=VALUE  set a parameter by its title to a plain value; repeatable
      --live             the live windows: "Use Auto Settings" 0, "Sequence" 20, "Seek Window"
                         11, "Overlap" 9 (about 33 ms of latency); after --program, before --set
      --zero-latency     "Zero Latency" on: the dry sound at once, the voices behind it, and a
                         reported latency of 0; after --program, before --set
      --block N          frames per process call, 1..16384 (default 512)
      --compensate       drop the reported latency so the output lines up with the input
      --list             print the classes, the parameters with their ranges and displays, and
                         the programs, then exit
  -q, --quiet            no progress bar and no summary
      --version          print the version and exit
  -h, --help             this text
)usage";

// A bad argument, or no bundle to render with: something to put right before anything can run.
// One line, exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// std::to_chars without a precision gives the fewest digits that read back as the same double: 20
// becomes "20", 0.1 becomes "0.1". applyLive() relies on this when it passes its values through
// text. The result has no terminating zero, so the string is cut at r.ptr.
std::string shortest(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The whole string must be a decimal number that fits a long: "12x" stops at 'x' and
// "99999999999999999999" sets errno, and both give nullopt. A sign is accepted, so callers check
// the range themselves.
std::optional<long> wholeNumber(const std::string& s) {
  // On an empty string strtol stops at the terminating zero, which the check below would take for
  // a complete number 0.
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return v;
}

// Like wholeNumber(), but for a double. The finite check turns away "inf" and "nan", which strtod
// reads as numbers, and also values too large for a double, which it returns as infinity.
std::optional<double> number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The command line as given, checked only as far as the text alone allows. className and program
// stay text until the bundle is loaded, since the names and counts they are matched against come
// from the module. An empty bundle means search for one, an empty program means select none, and
// an empty input means the demo.
struct Options {
  std::string input, output, bundle, className = "Quellon", program;
  Format format = Format::VST3;
  std::vector<std::string> sets;
  long block = 512;
  bool compensate = false, live = false, zeroLatency = false, list = false, quiet = false, help = false,
       version = false;
};

// Reads options and file names in any order. A repeated option replaces its earlier value, except
// --set, which collects them in order. --help and --version only set a flag, so a bad argument
// after them is still an error. The defaults for the output name are filled in last, when it is
// known whether there is an input.
Options parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  bool outputGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> inlineValue;
    // Splits --name=value at the first '=', so --set=Sequence=20 becomes --set with the value
    // "Sequence=20". Short options aren't split.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      inlineValue = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    // Takes the value after '=' or else the next argument, moving i past it so that the loop
    // doesn't read it again. The next argument is taken as it stands even when it begins with '-'.
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= argc) throw UsageError(arg + " needs a value");
      return argv[++i];
    };
    // Flags call this so that --live=1 is an error and its value isn't silently dropped.
    auto noValue = [&] {
      if (inlineValue) throw UsageError(arg + " takes no value");
    };
    if (arg == "-h" || arg == "--help") {
      noValue();
      o.help = true;
    } else if (arg == "--version") {
      noValue();
      o.version = true;
    } else if (arg == "-o" || arg == "--output") {
      o.output = value();
      if (o.output.empty()) throw UsageError(arg + " needs a file name");
      outputGiven = true;
    } else if (arg == "--format") {
      const std::string v = value();
      const auto f = offlinehost::ParseFormat(v);
      if (!f) throw UsageError("--format must be vst3, lv2 or clap, not " + inQuotes(v));
      o.format = *f;
    } else if (arg == "--bundle") {
      o.bundle = value();
      if (o.bundle.empty()) throw UsageError("--bundle needs a path");
    } else if (arg == "--class") {
      o.className = value();
    } else if (arg == "--program") {
      o.program = value();
      if (o.program.empty()) throw UsageError("--program needs a name or an index");
    } else if (arg == "--set") {
      o.sets.push_back(value());
    } else if (arg == "--block") {
      const std::string v = value();
      const auto n = wholeNumber(v);
      if (!n || *n < 1 || *n > 16384)
        throw UsageError("--block must be a whole number from 1 to 16384, not " + inQuotes(v));
      o.block = *n;
    } else if (arg == "--live") {
      noValue();
      o.live = true;
    } else if (arg == "--zero-latency") {
      noValue();
      o.zeroLatency = true;
    } else if (arg == "--compensate") {
      noValue();
      o.compensate = true;
    } else if (arg == "--list") {
      noValue();
      o.list = true;
    } else if (arg == "-q" || arg == "--quiet") {
      noValue();
      o.quiet = true;
    } else if (arg == "--") {
      // Everything after "--" is a file name, which is how a name that begins with '-' can be
      // given. The inner loop uses up i, so the outer loop ends with it.
      for (++i; i < argc; ++i) positional.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" has size 1 and falls through to the file names.
      throw UsageError("unknown option " + arg + " (see --help)");
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() > 2) throw UsageError("too many files: " + inQuotes(positional[2]) + " (see --help)");
  if (!positional.empty()) o.input = positional[0];
  if (positional.size() == 2) {
    // Only a second file name clashes with -o; INPUT together with -o is the normal way to name
    // both.
    if (outputGiven)
      throw UsageError("the output is given twice (" + inQuotes(o.output) + " and " + inQuotes(positional[1]) + ")");
    o.output = positional[1];
  }
  // This applies when neither name was given. With -o alone the input stays empty and the demo
  // goes to the named file.
  if (o.input.empty() && o.output.empty()) o.output = "brevik-demo.wav";
  if (!o.input.empty() && o.output.empty()) {
    const fs::path in(o.input);
    // Puts the result beside the input and replaces only the last extension: music/take.flac gives
    // music/take-brevik.wav, and a.b.wav gives a.b-brevik.wav.
    o.output = (in.parent_path() / (in.stem().string() + "-brevik.wav")).string();
  }
  return o;
}

// Where hosts would find the format's bundle, in the order they look, after the builds and
// installs this program belongs to: the build folder it was built in, when it runs from there (a
// build tree renders through its own bundle, not an installed one), and the bundle installed next
// to it (<prefix>/bin/brevik-render and <prefix>/lib/vst3/Brevik.vst3, lib/lv2/Brevik.lv2,
// lib/clap/Brevik.clap, or lib64/... as the RPM installs them).
std::vector<fs::path> bundlePlaces(Format format) {
  const std::string kind = offlinehost::FormatName(format), name = offlinehost::BundleName(format);
  std::vector<fs::path> places;
  std::error_code ec;
  // The link gives the running program's real path, however it was started. If it can't be read,
  // the places that depend on it are left out and the fixed ones below remain.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
#ifdef BREVIK_BUILD_DIR
    const fs::path build = fs::weakly_canonical(BREVIK_BUILD_DIR, ec);
    const auto rel = self.lexically_relative(build);
    // The relative path begins with ".." when the program lies outside the build folder. From
    // /src/build, /src/build/tools/x gives "tools/x" and counts as inside, while /usr/bin/x gives
    // "../../usr/bin/x" and doesn't.
    if (!ec && !rel.empty() && *rel.begin() != "..") places.push_back(fs::path(BREVIK_BUILD_DIR) / name);
#endif
    // Two steps up from the program is the prefix: /opt/b/bin/brevik-render looks under /opt/b/lib
    // and /opt/b/lib64.
    for (const char* lib : {"lib", "lib64"}) places.push_back(self.parent_path().parent_path() / lib / kind / name);
  }
  // An empty HOME is skipped like a missing one, since it would give a path relative to the
  // current directory.
  if (const char* home = std::getenv("HOME"); home && *home) places.push_back(fs::path(home) / ("." + kind) / name);
  for (const char* lib : {"/usr/lib", "/usr/lib64", "/usr/local/lib"}) places.push_back(fs::path(lib) / kind / name);
  // The same folder reached twice (a prefix of /usr, say) is looked at once.
  std::vector<fs::path> unique;
  // Paths are compared in canonical form but kept as they were built, and the first of two equals
  // stays, so the search order is unchanged. The list is short enough to compare each entry with
  // all those before it.
  for (const auto& p : places) {
    const fs::path c = fs::weakly_canonical(p, ec);
    bool seen = false;
    for (const auto& u : unique) seen = seen || fs::weakly_canonical(u, ec) == c;
    if (!seen) unique.push_back(p);
  }
  return unique;
}

// A VST3 or LV2 bundle is a directory, a CLAP plug-in one file.
std::string findBundle(Format format, const std::string& chosen) {
  const bool directory = format != Format::CLAP;
  // A bundle counts only if it is of the right kind and the file named by BundleFile() can be
  // read. A directory without that file is passed over in the search, and the next place gets its
  // turn.
  auto usable = [&](const std::string& b) {
    std::error_code ec;
    return (directory ? fs::is_directory(b, ec) : fs::is_regular_file(b, ec)) &&
           access(offlinehost::BundleFile(format, b).c_str(), R_OK) == 0;
  };
  std::error_code ec;
  // A bundle named by the user is never replaced by a found one: each way it can fail has its own
  // message. The checks run from the path itself to the file inside, so the message names the
  // first thing that is wrong.
  if (!chosen.empty()) {
    if (directory && !fs::is_directory(chosen, ec))
      throw UsageError("--bundle " + inQuotes(chosen) + " is not a directory");
    if (!directory && !fs::is_regular_file(chosen, ec))
      throw UsageError("--bundle " + inQuotes(chosen) + " is not a file");
    if (!usable(chosen)) {
      if (!directory) throw UsageError("--bundle " + inQuotes(chosen) + " cannot be read");
      throw UsageError("--bundle " + inQuotes(chosen) + " holds no " +
                       (format == Format::VST3 ? "module " : "description ") + offlinehost::BundleFile(format, chosen));
    }
    return fs::absolute(chosen, ec).lexically_normal().string();
  }
  const std::vector<fs::path> places = bundlePlaces(format);
  for (const auto& b : places) {
    if (usable(b.string())) return b.lexically_normal().string();
  }
  // Nothing was usable, so the message lists each place that was tried, in search order.
  std::string where;
  for (const auto& b : places) where += (where.empty() ? "" : ", ") + b.lexically_normal().string();
  throw UsageError("no " + offlinehost::BundleName(format) + (directory ? " bundle" : " file") + " found in " + where +
                   "; install Brevik or pass --bundle " + (directory ? "DIR" : "FILE"));
}

// Matches the name first, ignoring ASCII case, and only then reads the text as an index, so a
// class whose name is a number is still reached by name. When neither fits, the error lists the
// names there are.
std::size_t pickClass(const offlinehost::PluginModule& m, const std::string& want) {
  const auto& classes = m.Classes();
  for (std::size_t i = 0; i < classes.size(); ++i) {
    if (norvel::text::LowerASCII(classes[i].name) == norvel::text::LowerASCII(want)) return i;
  }
  // The sign is tested before the cast, because -1 as a size_t would be a huge number.
  if (auto n = wholeNumber(want); n && *n >= 0 && static_cast<std::size_t>(*n) < classes.size()) {
    return static_cast<std::size_t>(*n);
  }
  std::string names;
  for (const auto& c : classes) names += (names.empty() ? "" : ", ") + inQuotes(c.name);
  throw UsageError("no class " + inQuotes(want) + " in the bundle (classes: " + names + ")");
}

// The same rule as pickClass(), name before index, for the programs of one plug-in instance. The
// error shows the indexes too, as either form can be passed to --program.
int pickProgram(const offlinehost::Plugin& in, const std::string& want, const std::string& className) {
  const auto& programs = in.Programs();
  for (std::size_t i = 0; i < programs.size(); ++i) {
    if (norvel::text::LowerASCII(programs[i]) == norvel::text::LowerASCII(want)) return static_cast<int>(i);
  }
  if (auto n = wholeNumber(want); n && *n >= 0 && static_cast<std::size_t>(*n) < programs.size()) {
    return static_cast<int>(*n);
  }
  std::string names;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    names += (names.empty() ? "" : ", ") + std::to_string(i) + " " + inQuotes(programs[i]);
  }
  throw UsageError("no program " + inQuotes(want) + " in " + className + " (programs: " + names + ")");
}

// The leading space is part of the result, so callers can append it directly and get nothing at
// all for a parameter without units.
std::string unitsOf(const PluginParam& p) { return p.units.empty() ? "" : " " + p.units; }

// TITLE=VALUE with a plain number, or for a stepped parameter one of its displayed values.
void applySet(offlinehost::Plugin& in, const std::string& set, const std::string& className) {
  // Splits at the first '=', so a title can't contain one but the value may. An empty title is
  // refused here; an empty value gets as far as the message at the end.
  const auto eq = set.find('=');
  if (eq == std::string::npos || eq == 0) throw UsageError("--set needs TITLE=VALUE, not " + inQuotes(set));
  auto trim = [](std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
    return s;
  };
  const std::string title = trim(set.substr(0, eq)), text = trim(set.substr(eq + 1));
  const PluginParam* p = in.Find(title);
  if (p == nullptr)
    throw UsageError("--set " + inQuotes(set) + ": " + className + " has no parameter " + inQuotes(title) +
                     " (see --list)");
  // A number is tried before the displayed values, so for a stepped parameter whose display is
  // itself a number, the text is read as the plain value and not as the display.
  if (auto v = number(text)) {
    // min and max are put in order first, so a parameter whose range runs downwards is checked the
    // same way.
    const double lo = std::min(p->min, p->max), hi = std::max(p->min, p->max);
    // The slack lets a value through that misses a limit only by rounding. It grows with the
    // range: 1e-9 for a span up to 1, 1e-7 for a span of 100.
    const double slack = 1e-9 * std::max(1.0, hi - lo);
    if (*v < lo - slack || *v > hi + slack) {
      throw UsageError("--set " + inQuotes(set) + ": " + shortest(*v) + " is outside " + shortest(lo) + ".." +
                       shortest(hi) + unitsOf(*p));
    }
    in.Set(*p, *v);
    return;
  }
  if (p->steps > 0) {
    // steps counts the intervals, not the values, so the loop includes the last one: a switch with
    // steps 1 has the values 0 and 1 of s.
    for (int s = 0; s <= p->steps; ++s) {
      const double plain = offlinehost::Plugin::StepValue(*p, s);
      if (norvel::text::LowerASCII(in.Display(*p, plain)) == norvel::text::LowerASCII(text)) {
        in.Set(*p, plain);
        return;
      }
    }
  }
  throw UsageError("--set " + inQuotes(set) + ": " + inQuotes(text) + " is not a number" +
                   (p->steps > 0 ? " or one of the parameter's values" : ""));
}

// "Use Auto Settings" off and the live windows; only the current class has window settings.
void applyLive(offlinehost::Plugin& in, const std::string& className) {
  const char* titles[] = {"Use Auto Settings", "Sequence", "Seek Window", "Overlap"};
  // All four titles are looked up before any is set, so a class that lacks one gets a single
  // message about --live and no half-applied settings.
  for (const char* t : titles) {
    if (in.Find(t) == nullptr) {
      throw UsageError("--live: " + className +
                       " has no window settings (\"Use Auto Settings\", \"Sequence\", \"Seek Window\", \"Overlap\")");
    }
  }
  const brevik_render::LiveWindows& w = brevik_render::liveWindows;
  // Kept in the order of titles, which the loop below pairs by index. Going through applySet() as
  // text, such as "Sequence=20", gives these values the same range check as a --set from the user.
  const double values[] = {0, w.sequence, w.seekWindow, w.overlap};
  for (std::size_t k = 0; k < std::size(titles); ++k) {
    applySet(in, std::string(titles[k]) + "=" + shortest(values[k]), className);
  }
}

// Prints the classes from the module, but needs an instance of the chosen class for the rest,
// because ranges, displays and programs belong to the plug-in. The instance is never started.
void list(offlinehost::PluginModule& m, const std::string& bundle, std::size_t chosen) {
  std::printf("Bundle %s (%s)\n\nClasses:\n", bundle.c_str(), m.Vendor().c_str());
  for (std::size_t i = 0; i < m.Classes().size(); ++i) {
    std::printf("  %zu  %-20s %s\n", i, m.Classes()[i].name.c_str(), m.Classes()[i].category.c_str());
  }
  auto in = m.Create(chosen);
  const std::string name = m.Classes()[chosen].name;
  std::printf("\nParameters of \"%s\" (--set TITLE=VALUE, plain values):\n", name.c_str());
  std::printf("  %3s  %-22s %-26s %s\n", "ID", "Title", "Range", "Default (display)");
  for (const auto& p : in->Params()) {
    std::string range;
    // Up to 16 steps, so at most 17 values, are written out with their displays, in the forms that
    // --set accepts. Finer or continuous parameters show only their limits.
    if (p.steps > 0 && p.steps <= 16) {
      for (int s = 0; s <= p.steps; ++s) {
        const double plain = offlinehost::Plugin::StepValue(p, s);
        range += (s ? ", " : "") + shortest(plain) + " " + in->Display(p, plain);
      }
    } else {
      range = shortest(p.min) + " .. " + shortest(p.max) + unitsOf(p);
    }
    std::printf("  %3u  %-22s %-26s %s%s\n", p.id, p.title.c_str(), range.c_str(),
                in->Display(p, p.defaultPlain).c_str(), unitsOf(p).c_str());
  }
  std::printf("\nPrograms of \"%s\" (--program NAME|N):\n", name.c_str());
  for (std::size_t i = 0; i < in->Programs().size(); ++i) std::printf("  %zu  %s\n", i, in->Programs()[i].c_str());
}

// ---------------------------------------------------------------------------------------------
// Sources

// Fills l and r with up to n frames; returns how many it gave (0 at the end).
using Source = std::function<std::size_t(float* l, float* r, std::size_t n)>;

// A few seconds of music: a plucked arpeggio over a soft pad, the notes alternating a little
// between the sides, so the detune, the delays and the mid/side encoding all have something to
// work on.
void demoSignal(double rate, std::size_t frames, std::vector<float>& l, std::vector<float>& r) {
  // The vectors are sized and cleared first because the notes overlap and each is added to what is
  // there.
  l.assign(frames, 0.0f);
  r.assign(frames, 0.0f);
  const double notes[] = {57, 60, 64, 69, 72, 69, 64, 60, 55, 59, 62, 67, 71, 67, 62, 59};
  const double step = 0.375;  // seconds per note
  for (std::size_t k = 0; k < std::size(notes); ++k) {
    // Notes are numbered in semitones with 69 at 440 Hz, so the first, 57, is an octave lower at
    // 220 Hz.
    const double f = 440.0 * std::exp2((notes[k] - 69) / 12);
    // The 16 notes start from 0 s to 5.625 s. A note that would start past the end has start above
    // end, and its loop doesn't run.
    const auto start = static_cast<std::size_t>(static_cast<double>(k) * step * rate);
    const double gl = k % 2 == 0 ? 1.0 : 0.7, gr = k % 2 == 0 ? 0.7 : 1.0;
    // Each note rings for 2.5 s over those that follow, or until the signal ends. The release
    // below is measured from this end, so notes cut short also fade out.
    const auto end = std::min(frames, start + static_cast<std::size_t>(2.5 * rate));
    for (std::size_t j = start; j < end; ++j) {
      const double t = static_cast<double>(j - start) / rate;
      const double x = 2 * M_PI * f * t, c = std::cos(x);
      // sin(h x) for the harmonics by the Chebyshev recurrence.
      double prev = 0, cur = std::sin(x), v = 0;
      for (int h = 1; h <= 6; ++h) {
        // Higher harmonics start weaker and die away faster, as on a plucked string: at t = 0 the
        // first has weight exp(-0.6), about 0.55, and the sixth exp(-3.6) / 6, about 0.005.
        v += cur * std::exp(-0.6 * h * (1 + t)) / h;
        const double next = 2 * c * cur - prev;
        prev = cur;
        cur = next;
      }
      // A 2.5 ms attack and a 10 ms release at the note's end: no step anywhere.
      const double tail = static_cast<double>(end - j) / rate;
      const double env = 0.22 * std::exp(-3.0 * t) * std::min({1.0, t * 400, tail * 100});
      l[j] += static_cast<float>(gl * env * v);
      r[j] += static_cast<float>(gr * env * v);
    }
  }
  const double chords[2][3] = {{45, 52, 57}, {43, 50, 55}};
  const double length = static_cast<double>(frames) / rate;
  for (std::size_t j = 0; j < frames; ++j) {
    const double t = static_cast<double>(j) / rate;
    // The pad fades in and out over half a second, so it starts from zero and ends close to it.
    const double fade = 0.05 * std::min({1.0, t / 0.5, (length - t) / 0.5});
    // The chord changes at 3 s with a 100 ms cross-fade.
    const double second = std::clamp((t - 2.95) / 0.1, 0.0, 1.0);
    double vl = 0, vr = 0;
    for (int c = 0; c < 2; ++c) {
      const double weight = c == 0 ? 1.0 - second : second;
      if (weight == 0) continue;
      for (double note : chords[c]) {
        const double w = 2 * M_PI * 440.0 * std::exp2((note - 69) / 12) * t;
        vl += weight * std::sin(w);
        // The fixed phase offset of 0.3 radians makes the two sides differ, so the pad has some
        // side signal as well.
        vr += weight * std::sin(w + 0.3);
      }
    }
    l[j] += static_cast<float>(fade * vl);
    r[j] += static_cast<float>(fade * vr);
  }
}

// ---------------------------------------------------------------------------------------------
// Output: written to a temporary file next to the target and renamed at the end, so a failed or
// interrupted render never leaves a partial file behind.

volatile std::sig_atomic_t interrupted = 0;
// Only sets the flag, as little else may be done in a signal handler. The render loop looks at it
// once per block and throws, and unwinding then removes the temporary file.
void onSignal(int) { interrupted = 1; }

// Owns the temporary file and its sound file handle. The order is construct, Write() any number of
// times, then Finish() once; if Finish() isn't reached or fails, the destructor deletes the
// temporary file and the target stays as it was.
class Output {
 public:
  Output(const std::string& path, int rate) : path_(path) {
    // The temporary name extends the target's own path, so both are in one directory and the
    // rename can replace the target in one step. mkstemp fills in the X's in place.
    temp_ = path + ".partial-XXXXXX";
    const int fd = mkstemp(temp_.data());
    if (fd < 0) throw HostError("cannot write " + path + ": " + std::strerror(errno));
    // mkstemp creates the file readable by its owner alone. This gives it the mode an ordinary new
    // file would get: 0644 under a umask of 022, 0600 under 077.
    fchmod(fd, 0644 & ~currentUmask());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // SF_TRUE hands the descriptor to the library, so sf_close() closes it too.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
      // With no handle to ask, sf_strerror(nullptr) tells why the last open failed. The text is
      // copied before the clean-up, which has to be done here because the destructor doesn't run
      // when a constructor throws.
      const std::string why = sf_strerror(nullptr);
      close(fd);
      unlink(temp_.c_str());
      throw HostError("cannot write " + path + ": " + why);
    }
    // A float file's peak chunk would cost a look at every sample written, a good part of the
    // whole render's time, for a figure no reader needs: the samples say it.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  }
  ~Output() {
    if (file_) sf_close(file_);
    if (!done_) unlink(temp_.c_str());
  }
  void Write(const float* interleaved, std::size_t frames) {
    // A short count is a failure, for instance a full disk. Writing 0 frames is fine, and run()
    // does so for an empty input.
    if (sf_writef_float(file_, interleaved, static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames)) {
      throw HostError("cannot write " + path_ + ": " + sf_strerror(file_));
    }
  }
  void Finish() {
    // Closing can fail as well, since it completes the header and the last data, so the result is
    // checked before the rename. file_ is cleared first so that the destructor doesn't close it
    // again.
    const int err = sf_close(file_);
    file_ = nullptr;
    if (err != 0) throw HostError("cannot write " + path_ + ": " + sf_error_number(err));
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
      throw HostError("cannot write " + path_ + ": " + std::strerror(errno));
    }
    // Set only after the rename has worked; until then the destructor still deletes the temporary
    // file.
    done_ = true;
  }

 private:
  // umask() can be read only by setting it, so it is set to 0 and put back at once.
  static mode_t currentUmask() {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }
  std::string path_, temp_;
  SNDFILE* file_ = nullptr;
  bool done_ = false;
};

// Draws a bar on stderr that rewrites its own line. It redraws only when the whole percentage
// changes, so Update() can be called after every block at little cost.
class Progress {
 public:
  Progress(bool on, std::size_t total) : on_(on), total_(total) {}
  void Update(std::size_t done) {
    if (!on_ || total_ == 0) return;
    const int pct = static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total_));
    if (pct == last_) return;
    last_ = pct;
    // Both parts always add up to the width: 37% gives 14 marks and 26 dots.
    const int width = 40, fill = pct * width / 100;
    std::fprintf(stderr, "\r  [%s%s] %3d%%", std::string(static_cast<std::size_t>(fill), '#').c_str(),
                 std::string(static_cast<std::size_t>(width - fill), '.').c_str(), pct);
    std::fflush(stderr);
  }
  void Done() {
    // last_ is still -1 if no bar was drawn, and then there is no line to end.
    if (on_ && last_ >= 0) std::fprintf(stderr, "\n");
  }

 private:
  bool on_;
  std::size_t total_;
  int last_ = -1;
};

// Checks the files, finds and loads the bundle, applies the settings, then renders block by block
// and moves the result into place. Anything that goes wrong is thrown for main() to report; the
// return value is 0.
int run(const Options& o) {
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (o.version) {
    std::puts("brevik-render (Brevik) " BREVIK_VERSION);
    return 0;
  }

  // Everything about the input is checked before the plug-in is loaded.
  SNDFILE* inFile = nullptr;
  SF_INFO inInfo{};
  double rate = 48000;
  // The demo's length, 312000 frames at 48 kHz. A file replaces both rate and frames.
  std::size_t frames = static_cast<std::size_t>(6.5 * rate);
  // Lives until the end of run(), because the source below reads from inFile throughout the
  // render.
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> inGuard(nullptr, sf_close);
  if (!o.list && !o.input.empty()) {
    std::error_code ec;
    // equivalent() compares the files themselves, not their names, so a link or another spelling
    // of the input's path is caught. It needs both to exist.
    if (fs::exists(o.output, ec) && fs::exists(o.input, ec) && fs::equivalent(o.input, o.output, ec)) {
      throw UsageError("the output " + inQuotes(o.output) + " would overwrite the input");
    }
    if (!fs::exists(o.input, ec)) throw UsageError("cannot read " + o.input + ": no such file");
    inFile = sf_open(o.input.c_str(), SFM_READ, &inInfo);
    if (inFile == nullptr) throw UsageError("cannot read " + o.input + ": " + sf_strerror(nullptr));
    inGuard.reset(inFile);
    if (inInfo.channels < 1 || inInfo.channels > 2) {
      throw UsageError(o.input + " has " + std::to_string(inInfo.channels) +
                       " channels; only mono and stereo files can be rendered");
    }
    if (inInfo.samplerate < 8000 || inInfo.samplerate > 192000) {
      throw UsageError(o.input + " is at " + std::to_string(inInfo.samplerate) +
                       " Hz; the plug-in runs at 8000 to 192000 Hz");
    }
    rate = inInfo.samplerate;
    frames = static_cast<std::size_t>(std::max<sf_count_t>(inInfo.frames, 0));
  }
  if (!o.list) {
    // A bare file name has no parent path and goes to the current directory, so there is nothing
    // to check.
    const fs::path dir = fs::path(o.output).parent_path();
    std::error_code ec;
    if (!dir.empty() && !fs::is_directory(dir, ec))
      throw UsageError("cannot write " + o.output + ": no directory " + dir.string());
  }

  const std::string bundle = findBundle(o.format, o.bundle);
  auto module = offlinehost::PluginModule::Load(o.format, bundle);
  const std::size_t cls = pickClass(*module, o.className);
  const std::string className = module->Classes()[cls].name;
  if (o.list) {
    list(*module, bundle, cls);
    return 0;
  }

  auto plugin = module->Create(cls);
  std::string programName;
  // The program comes first, then --live, --zero-latency and the --set options in their given
  // order, so that each can override what came before it.
  if (!o.program.empty()) {
    const int index = pickProgram(*plugin, o.program, className);
    plugin->SelectProgram(index);
    programName = plugin->Programs()[static_cast<std::size_t>(index)];
  }
  const bool demo = o.input.empty();
  if (o.live) applyLive(*plugin, className);
  if (o.zeroLatency) applySet(*plugin, "Zero Latency=1", className);
  for (const auto& s : o.sets) applySet(*plugin, s, className);

  const auto block = static_cast<std::size_t>(o.block);
  plugin->Start(rate, static_cast<std::int32_t>(block));
  // Read after the settings and Start(), because the windows and the zero latency switch change
  // it.
  const std::size_t latency = plugin->Latency();

  std::vector<float> demoL, demoR;
  Source source;
  // The file is read and written in long runs; the plug-in still gets blocks of `block`.
  constexpr std::size_t kIoFrames = 1 << 15;
  std::vector<float> readBuf(kIoFrames * 2);
  // 16-bit PCM in WAV or AIFF is read as it is stored and scaled here, in the same pass that
  // splits the channels: x / 32768 exactly, what the library's own conversion gives, for much
  // less than its pass costs.
  const int container = inInfo.format & SF_FORMAT_TYPEMASK;
  const bool pcm16 = !demo && (inInfo.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 &&
                     (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_AIFF);
  // Only one of the two buffers is filled, depending on pcm16; this one stays empty when it isn't
  // needed.
  std::vector<short> readShorts(pcm16 ? kIoFrames * 2 : 0);
  if (demo) {
    demoSignal(rate, frames, demoL, demoR);
    std::size_t at = 0;
    // The position is captured by value and kept inside the function object between calls, while
    // the samples are captured by reference and must outlive it. After the last frame k is 0,
    // which marks the end.
    source = [&, at](float* l, float* r, std::size_t n) mutable {
      const std::size_t k = std::min(n, demoL.size() - at);
      std::copy_n(demoL.begin() + static_cast<std::ptrdiff_t>(at), k, l);
      std::copy_n(demoR.begin() + static_cast<std::ptrdiff_t>(at), k, r);
      at += k;
      return k;
    };
  } else {
    std::size_t have = 0, used = 0;
    // Keeps its place in the read buffer between calls: used counts the frames already given out
    // of the have frames last read. It refills only when the two are equal, and returns fewer than
    // n frames only at the end of the file.
    source = [&, have, used](float* l, float* r, std::size_t n) mutable -> std::size_t {
      const auto channels = static_cast<std::size_t>(inInfo.channels);
      std::size_t k = 0;
      while (k < n) {
        if (used == have) {
          const sf_count_t got = pcm16 ? sf_readf_short(inFile, readShorts.data(), static_cast<sf_count_t>(kIoFrames))
                                       : sf_readf_float(inFile, readBuf.data(), static_cast<sf_count_t>(kIoFrames));
          // A failed read can look like the end of the file, so the library's error state is
          // checked along with the count.
          if (got < 0 || sf_error(inFile) != SF_ERR_NO_ERROR)
            throw HostError("cannot read " + o.input + ": " + sf_strerror(inFile));
          have = static_cast<std::size_t>(got);
          used = 0;
          if (have == 0) break;
        }
        const std::size_t take = std::min(n - k, have - used);
        const float* frame = readBuf.data() + used * channels;
        if (pcm16) {
          // A power of two, and 16 bits fit a float's precision, so the product is exact: -32768
          // gives -1 and 16384 gives 0.5.
          constexpr float scale = 1.0f / 32768.0f;
          const short* stored = readShorts.data() + used * channels;
          for (std::size_t j = 0; j < take; ++j) {
            l[k + j] = static_cast<float>(stored[channels * j]) * scale;
            // Picks the frame's last channel: the right sample at 2j + 1 in stereo, and in mono
            // the same sample as the left.
            r[k + j] = static_cast<float>(stored[channels * j + channels - 1]) * scale;
          }
        } else if (channels == 2) {
          for (std::size_t j = 0; j < take; ++j) {
            l[k + j] = frame[2 * j];
            r[k + j] = frame[2 * j + 1];
          }
        } else {
          std::copy_n(frame, take, l + k);
          std::copy_n(frame, take, r + k);
        }
        k += take;
        used += take;
      }
      return k;
    };
  }

  // Installed just before the temporary file is made. Up to here an interrupt simply ends the
  // program, as there is nothing to remove.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  Output out(o.output, static_cast<int>(rate));
  // The bar appears only on a terminal and for more than 10 s of audio, so the 6.5 s demo never
  // shows one.
  Progress progress(!o.quiet && isatty(STDERR_FILENO) && static_cast<double>(frames) > 10 * rate, frames);
  std::vector<float> inL(block), inR(block), outL(block), outR(block);
  // Holds at least one whole block, so a block always fits once the pending frames have been
  // written.
  std::vector<float> interleaved(std::max(kIoFrames, block) * 2);
  std::size_t pending = 0;  // frames in `interleaved` not yet written
  // With --compensate the first latency frames of the output are dropped, across as many blocks as
  // that takes: for 1584 frames and blocks of 512, three whole blocks and then 48 frames of the
  // fourth.
  std::size_t written = 0, skip = o.compensate ? latency : 0;
  bool inputLeft = true;
  // Counts output, not input, so the result has exactly as many frames as the input whatever the
  // latency. With --compensate the input runs out first, and silence is fed in to push out the
  // rest.
  while (written < frames) {
    if (interrupted) throw HostError("interrupted; nothing written");
    std::size_t got = inputLeft ? source(inL.data(), inR.data(), block) : 0;
    // The plug-in always gets full blocks, so a short one is filled up with zeros. Once the source
    // has returned 0 it isn't asked again.
    if (got < block) {
      if (got == 0) inputLeft = false;
      std::fill(inL.begin() + static_cast<std::ptrdiff_t>(got), inL.end(), 0.0f);
      std::fill(inR.begin() + static_cast<std::ptrdiff_t>(got), inR.end(), 0.0f);
    }
    plugin->Process(inL.data(), inR.data(), outL.data(), outR.data(), static_cast<std::int32_t>(block));
    const std::size_t from = std::min(skip, block);
    skip -= from;
    // Takes what is left of the block after the dropped frames, but no more than is still wanted:
    // for 1000 frames in blocks of 512 the second gives 488.
    const std::size_t count = std::min(block - from, frames - written);
    // With blocks of 512 and nothing dropped, 64 blocks fill the buffer's 32768 frames and the
    // 65th causes the write.
    if (2 * (pending + count) > interleaved.size()) {
      out.Write(interleaved.data(), pending);
      pending = 0;
    }
    float* to = interleaved.data() + 2 * pending;
    for (std::size_t j = 0; j < count; ++j) {
      to[2 * j] = outL[from + j];
      to[2 * j + 1] = outR[from + j];
    }
    pending += count;
    written += count;
    progress.Update(written);
  }
  // Writes what the loop left in the buffer. It has to come before Finish(), which closes the
  // file.
  out.Write(interleaved.data(), pending);
  progress.Done();
  plugin->Stop();
  out.Finish();

  if (!o.quiet) {
    std::string what = className + (programName.empty() ? "" : ", program " + inQuotes(programName)) +
                       (o.live ? ", live windows" : "") + (o.zeroLatency ? ", zero latency" : "");
    // The summary goes to stderr and, like the progress bar, is left out with --quiet.
    std::fprintf(stderr, "brevik-render: wrote %s%s (%.1f s at %d Hz, %s%s)\n", demo ? "the demo to " : "",
                 fs::absolute(o.output).string().c_str(), static_cast<double>(frames) / rate, static_cast<int>(rate),
                 what.c_str(), o.compensate ? ", latency compensated" : "");
  }
  return 0;
}

}  // namespace

// Turns exceptions into one line on stderr and an exit status: 2 for a UsageError, 1 for other
// failures. UsageError is caught first because it is a std::exception too.
int main(int argc, char** argv) {
  try {
    return run(parse(argc, argv));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "brevik-render: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brevik-render: %s\n", e.what());
    // 130 is the shell's convention for a program ended by SIGINT, 128 + 2. SIGTERM sets the same
    // flag and so gives the same status.
    return interrupted ? 130 : 1;
  }
}
