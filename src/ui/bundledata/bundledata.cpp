/*
 * Turns a resource name into a path on disk, either straight from an environment variable or by
 * way of the running module's own location. In the second case the memory map yields the module's
 * file, the layout yields the folder around it, and the cleaned name is appended and checked with
 * stat. The map is read once and its outcome, success or failure, serves the whole process, while
 * the layout is read afresh at each lookup. The layout must therefore be set before the first
 * lookup that depends on it. Failures travel back as Result errors that name both the variable's
 * state and the step that failed.
 */
#include "ui/bundledata/bundledata.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "framework/error/format.h"
#include "framework/text/text.h"

namespace norvel::bundledata {
namespace {

// Sixteen digits fill 64 bits, so longer input is refused rather than overflowing. On failure *out
// is left untouched, so the result must be tested before the value is used.
bool parseHex(std::string_view s, std::uintptr_t* out) {
  if (s.empty() || s.size() > 16) return false;
  std::uintptr_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    // Each digit moves the earlier ones up four bits: "1f" gives 1, then 1 << 4 | 15 = 31.
    v = v << 4 | std::uintptr_t(d);
  }
  *out = v;
  return true;
}

// The search resumes after the inserted text, so a replacement is not scanned again. `from` must
// not be empty, because an empty string matches at each position.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

std::string absolute(std::string path) {
  if (!path.empty() && path[0] == '/') return CleanPath(path);
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return CleanPath(path);
  return CleanPath(std::string(cwd) + "/" + path);
}

// Uses its own address as the probe: that code lies inside this module, so the mapping around it
// names the module's file and not the host's executable.
Result<std::string> lookupModulePath() {
  std::ifstream in("/proc/self/maps");
  if (!in) return Error::New(std::string("read /proc/self/maps: ") + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Error::New("read /proc/self/maps: read error");
  return modulePathFromMaps(text.str(), reinterpret_cast<std::uintptr_t>(&lookupModulePath));
}

// How each layout is told in the messages: where resource names are taken from, what holds the
// resources, what a module of the wrong shape is not, and where the layout would keep the file.
struct shape {
  std::string_view below;
  std::string_view holder;
  std::string_view unlike;
  // Starts with its own comma and ends where the resource name is appended, so the message adds no
  // separator.
  std::string_view holds;
};

constexpr shape kVST3Shape{"Contents/Resources", "the bundle", "is not inside a .vst3 bundle",
                           ", which would hold it at Contents/Resources/"};
constexpr shape kLV2Shape{"the .lv2 bundle", "the bundle", "is not directly inside a .lv2 bundle",
                          ", which would hold it beside the module as "};
constexpr shape kCLAPShape{"the .clap file's folder", "the .clap file's folder", "is not a .clap file",
                           ", whose folder would hold it beside the file as "};

// VST3 leaves the switch to share the last return with values outside the enum, so there is a
// shape for any input.
const shape& shapeOf(Layout layout) {
  switch (layout) {
    case Layout::VST3:
      break;
    case Layout::LV2:
      return kLV2Shape;
    case Layout::CLAP:
      return kCLAPShape;
  }
  return kVST3Shape;
}

// A VST3 module installs nothing, so that its lookups stay exactly as they always were.
std::atomic<Layout> installedLayout{Layout::VST3};

// Computed once per process (the static's initialisation is thread-safe) and released when the
// module unloads.
const Result<std::string>& modulePath() {
  // A failed lookup is kept as well, so later calls return the same error without reading the map
  // again.
  static const Result<std::string> path = lookupModulePath();
  return path;
}

}  // namespace

// Works on text alone, so a ".." after a symbolic link drops the link's name instead of following
// it. Kept components form a stack: "a/./b//../c" pushes a and b, pops b, pushes c and gives
// "a/c".
std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      // A ".." already kept cannot be cancelled by the next one, so "a/../../x" becomes "../x". In
      // a rooted path a surplus ".." is dropped, and "/../x" becomes "/x".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  // Only a relative path whose components all cancelled, such as "a/..", gets here empty.
  if (out.empty()) return ".";
  return out;
}

// Lines that do not parse are skipped, but the first range holding the address settles the
// outcome: its path or an error, with no further search.
Result<std::string> modulePathFromMaps(std::string_view maps, std::uintptr_t address) {
  std::size_t pos = 0;
  while (pos < maps.size()) {
    std::size_t end = maps.find('\n', pos);
    if (end == std::string_view::npos) end = maps.size();
    const std::string_view line = maps.substr(pos, end - pos);
    pos = end + 1;

    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view range = line.substr(0, space);
    const std::size_t dash = range.find('-');
    if (dash == std::string_view::npos) continue;
    std::uintptr_t lo, hi;
    if (!parseHex(range.substr(0, dash), &lo) || !parseHex(range.substr(dash + 1), &hi)) continue;
    // The end is exclusive: in 1000-2000 the address 0x1fff matches, while 0x2000 belongs to
    // whatever is mapped next.
    if (address < lo || address >= hi) continue;

    // Skip permissions, offset, device and inode; runs of spaces separate as one.
    std::string_view rest = line.substr(space + 1);
    for (int field = 0; field < 4; ++field) {
      const std::size_t start = rest.find_first_not_of(' ');
      if (start == std::string_view::npos) return Error::New("/proc/self/maps line has no path: " + std::string(line));
      rest = rest.substr(start);
      const std::size_t stop = rest.find(' ');
      if (stop == std::string_view::npos) {
        return Error::New("/proc/self/maps line has no path: " + std::string(line));
      }
      rest = rest.substr(stop);
    }
    // Only the four fields before it were cut at spaces, so a path that contains spaces stays
    // whole.
    const std::size_t start = rest.find_first_not_of(' ');
    std::string path(start == std::string_view::npos ? std::string_view() : rest.substr(start));
    // Turns away anonymous memory and bracketed pseudo-names such as "[heap]".
    if (path.empty() || path[0] != '/') {
      return Error::New("/proc/self/maps maps the running module from no file: " + std::string(line));
    }
    // Linux appends this marker once the mapped file has been unlinked, for instance when it is
    // replaced while loaded. Without the cut, the suffix tests on the file name would fail.
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() >= deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
      path.resize(path.size() - deleted.size());
    }
    // The kernel writes a newline in a path as \012 to keep each mapping on one line, so it is
    // decoded only after the line has been cut out.
    replaceAll(path, "\\012", "\n");
    return absolute(path);
  }
  return Error::New("/proc/self/maps has no file mapping for the running module");
}

// Peels components off the right end of the path and compares them with the layout, without
// consulting the disk.
Result<std::string> resourcesOf(std::string_view modulePath, Layout layout) {
  auto splitLast = [](std::string_view p, std::string_view* dir, std::string_view* last) {
    const std::size_t slash = p.rfind('/');
    if (slash == std::string_view::npos) return false;
    *dir = p.substr(0, slash);
    *last = p.substr(slash + 1);
    return true;
  };
  // A name with the suffix after at least one character of its own.
  auto named = [](std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() && text::EqualFoldASCII(name.substr(name.size() - suffix.size()), suffix);
  };
  const Error wrongShape = Error::New("module " + std::string(modulePath) + " " + std::string(shapeOf(layout).unlike));
  std::string_view dir, file;
  if (!splitLast(modulePath, &dir, &file) || file.empty()) return wrongShape;
  switch (layout) {
    case Layout::VST3: {
      std::string_view arch, contents, bundleDir, bundle;
      // The path is passed by value, so dir can be both the input and an output.
      if (!splitLast(dir, &dir, &arch) || arch.empty()) return wrongShape;
      // dir stays at the Contents folder, in its own spelling, because Resources is appended to it
      // below.
      if (!splitLast(dir, &bundleDir, &contents) || !text::EqualFoldASCII(contents, "Contents")) return wrongShape;
      std::string_view parent;
      // With no slash left, the path was relative and began with the bundle, so the whole
      // remainder is its name.
      if (!splitLast(bundleDir, &parent, &bundle)) bundle = bundleDir;
      if (!named(bundle, ".vst3")) return wrongShape;
      return std::string(dir) + "/Resources";
    }
    case Layout::LV2: {
      std::string_view parent, bundle;
      if (!splitLast(dir, &parent, &bundle)) bundle = dir;
      if (!named(bundle, ".lv2")) return wrongShape;
      return std::string(dir);
    }
    case Layout::CLAP:
      if (!named(file, ".clap")) return wrongShape;
      // A module at the root has the root for its folder.
      return dir.empty() ? std::string("/") : std::string(dir);
  }
  return wrongShape;
}

Result<std::string> fileFor(const char* variable, std::string_view name,
                            const std::function<const Result<std::string>&()>& modulePath, Layout layout) {
  std::string reason;
  if (variable != nullptr && *variable != '\0') {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return std::string(value);
    reason = std::string(variable) + " is not set";
  } else {
    reason = "no environment variable names it";
  }
  // Shared start of the errors below, so each tells why the variable did not help before the step
  // that failed.
  const std::string m = "bundledata: file " + Quote(name) + " not found: " + reason;
  const shape& where = shapeOf(layout);

  const std::string cleaned = CleanPath(name);
  // Testing the cleaned form catches names that climb out midway: "a/../../b" becomes "../b". The
  // slash in the comparison lets a name such as "..b" through. Emptiness is tested on the raw
  // name, since cleaning turns it into ".".
  if (name.empty() || name[0] == '/' || cleaned == ".." || cleaned.rfind("../", 0) == 0) {
    return Error::New(m + " and the name is not a path below " + std::string(where.below));
  }
  // Held by reference, so the callback must return a Result that outlives this call.
  const Result<std::string>& module = modulePath();
  if (!module.ok()) {
    return Error::Wrap(m + " and the running module could not be located: " + module.error().Message(), module.error());
  }
  const Result<std::string> resources = resourcesOf(module.value(), layout);
  // The cause becomes ErrNotExist instead of the error from resourcesOf, so a caller can handle a
  // misplaced module like a missing file.
  if (!resources.ok()) {
    return Error::Wrap(m + " and the module " + module.value() + " " + std::string(where.unlike) +
                           std::string(where.holds) + std::string(name) + ": " + Error(ErrNotExist).Message(),
                       ErrNotExist);
  }
  const std::string& folder = resources.value();
  // The folder is never empty, which back() relies on. It ends in a slash only when it is the
  // root, where "/" and "x" must give "/x".
  const std::string path = folder + (folder.back() == '/' ? "" : "/") + cleaned;
  const std::string holder(where.holder);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // Both codes mean that the file is absent. Others, such as a denied permission, keep their own
    // cause so that they do not pass for a missing file.
    if (errno == ENOENT || errno == ENOTDIR) {
      return Error::Wrap(m + " and " + holder + " does not hold " + path + ": " + Error(ErrNotExist).Message(),
                         ErrNotExist);
    }
    const Error cause = Error::New("stat " + path + ": " + std::strerror(errno));
    return Error::Wrap(m + " and " + holder + " path cannot be read: " + cause.Message(), cause);
  }
  // stat follows links, so a link to a regular file is accepted. A name like "a/.." cleans to "."
  // and is stopped here as a folder.
  if (!S_ISREG(st.st_mode)) return Error::New(m + " and " + path + " in " + holder + " is not a regular file");
  return path;
}

// Relaxed order is enough because no other data is published along with the value.
void SetLayout(Layout layout) noexcept { installedLayout.store(layout, std::memory_order_relaxed); }

Layout GetLayout() noexcept { return installedLayout.load(std::memory_order_relaxed); }

// A variable that is set returns here before the layout or the module is consulted. Otherwise
// fileFor repeats the test and words the reason.
Result<std::string> File(const char* variable, std::string_view name) {
  if (variable != nullptr && *variable != '\0') {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return fileFor(variable, name, modulePath, GetLayout());
}

}  // namespace norvel::bundledata
