// The UI in a real LV2 host: jalv.gtk3 on a JACK server of the test's own (dummy driver, a name
// nothing else uses) and the test's X server, the bundle found through a scratch LV2_PATH. For
// each class the test finds the editor's window in jalv's, drags the "Mix" dial of voice A with
// XTest and sees the dial turn, and hears the plug-in follow: a JACK client of the test's own
// plays a sine into jalv's left input and measures its left output, where the detuned voice beats
// against the dry signal until the dial takes the mix down to dry only. Then jalv and the server
// end with SIGTERM. (jalv prints only the output ports' changes, so the port writes themselves
// are checked in ui_test.cpp, where the test is the host.) Skipped when jalv.gtk3, jackd or an X
// server cannot be found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harmonizer/art/editor_layout.h"
#include "native/xvfb_fixture.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using norvel::testing::XClient;
using norvel::testing::XServer;

std::optional<std::string> findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string file = dir + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return file;
  }
  return std::nullopt;
}

// Polls `done` every 20 ms until it holds or `limit` has passed.
bool waitFor(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A program the test started, its output in a file; ended with SIGTERM (and SIGKILL after ten
// seconds) whatever way the test leaves.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& output) {
    std::vector<std::string> vars = env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var = *e;
      bool replaced = false;
      for (const std::string& v : env) replaced = replaced || var.substr(0, var.find('=')) == v.substr(0, v.find('='));
      if (!replaced) vars.push_back(var);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : vars) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() { stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ != 0; }
  // Whether it has ended (reaped then); its wait status in `status`.
  bool ended() {
    if (pid_ == 0) return true;
    if (waitpid(pid_, &status_, WNOHANG) != pid_) return false;
    pid_ = 0;
    return true;
  }
  bool waitEnd(std::chrono::milliseconds limit) {
    return waitFor(limit, [&] { return ended(); });
  }
  // SIGTERM; true when it ended of it within ten seconds.
  bool stop() {
    if (ended()) return true;
    kill(pid_, SIGTERM);
    if (waitEnd(10s)) return true;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    pid_ = 0;
    return false;
  }
  int status() const { return status_; }

 private:
  pid_t pid_ = 0;
  int status_ = 0;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every "symbol = value" line jalv printed, in order.
std::vector<std::pair<std::string, double>> printedControls(const std::string& output) {
  std::vector<std::pair<std::string, double>> out;
  std::stringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t eq = line.find(" = ");
    if (eq == std::string::npos || eq == 0 || line.find_first_of(" :") < eq) continue;
    out.emplace_back(line.substr(0, eq), std::strtod(line.c_str() + eq + 3, nullptr));
  }
  return out;
}

// The first window named `name` below `w`, 0 when there is none.
xcb_window_t findWindow(XClient& x, xcb_window_t w, const std::string& name) {
  for (xcb_window_t c : x.Children(w)) {
    if (x.Name(c) == name) return c;
    if (xcb_window_t found = findWindow(x, c, name)) return found;
  }
  return 0;
}

// A JACK client that plays a 440 Hz sine into the plug-in's left input (silence into its right)
// and measures the plug-in's left output in windows of 10 ms, on JACK's process thread.
class JackProbe {
 public:
  static constexpr const char* kName = "brevik-probe";

  explicit JackProbe(const std::string& server) {
    jack_status_t status{};
    client_ =
        jack_client_open(kName, static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName),
                         &status, server.c_str());
    if (client_ == nullptr) return;
    window_ = jack_get_sample_rate(client_) / 100;
    step_ = 2 * M_PI * 440 / jack_get_sample_rate(client_);
    toLeft_ = jack_port_register(client_, "to_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    toRight_ = jack_port_register(client_, "to_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    fromLeft_ = jack_port_register(client_, "from_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (toLeft_ == nullptr || toRight_ == nullptr || fromLeft_ == nullptr ||
        jack_set_process_callback(client_, &JackProbe::process, this) != 0 || jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~JackProbe() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  JackProbe(const JackProbe&) = delete;
  JackProbe& operator=(const JackProbe&) = delete;

  bool ready() const { return client_ != nullptr; }
  // Our ports to and from the client `plugin`'s main audio ports.
  bool connect(const std::string& plugin) {
    const std::string me = kName;
    return jack_connect(client_, (me + ":to_l").c_str(), (plugin + ":in_l").c_str()) == 0 &&
           jack_connect(client_, (me + ":to_r").c_str(), (plugin + ":in_r").c_str()) == 0 &&
           jack_connect(client_, (plugin + ":out_l").c_str(), (me + ":from_l").c_str()) == 0;
  }
  // The windows measured so far.
  std::uint64_t windows() const { return count_.load(std::memory_order_acquire); }
  // The quietest window's level over the loudest's among the last `n` (0 while fewer were
  // measured, or while all were silent).
  double spread(std::size_t n) const {
    const std::uint64_t end = windows();
    if (end < n) return 0;
    double lo = INFINITY, hi = 0;
    for (std::uint64_t i = end - n; i < end; ++i) {
      const double v = levels_[i % levels_.size()].load(std::memory_order_relaxed);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return hi > 0 ? lo / hi : 0;
  }

 private:
  static int process(jack_nframes_t frames, void* self) {
    auto& p = *static_cast<JackProbe*>(self);
    auto* left = static_cast<float*>(jack_port_get_buffer(p.toLeft_, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(p.toRight_, frames));
    const auto* heard = static_cast<const float*>(jack_port_get_buffer(p.fromLeft_, frames));
    for (jack_nframes_t j = 0; j < frames; ++j) {
      left[j] = static_cast<float>(0.5 * std::sin(p.phase_));
      right[j] = 0;
      p.phase_ = std::fmod(p.phase_ + p.step_, 2 * M_PI);
      p.sum_ += static_cast<double>(heard[j]) * heard[j];
      if (++p.filled_ == p.window_) {
        const std::uint64_t at = p.count_.load(std::memory_order_relaxed);
        p.levels_[at % p.levels_.size()].store(std::sqrt(p.sum_ / p.window_), std::memory_order_relaxed);
        p.count_.store(at + 1, std::memory_order_release);
        p.sum_ = 0;
        p.filled_ = 0;
      }
    }
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* toLeft_ = nullptr;
  jack_port_t* toRight_ = nullptr;
  jack_port_t* fromLeft_ = nullptr;
  jack_nframes_t window_ = 480;
  double step_ = 0, phase_ = 0, sum_ = 0;
  jack_nframes_t filled_ = 0;
  std::array<std::atomic<double>, 1024> levels_{};
  std::atomic<std::uint64_t> count_{0};
};

// Waits until `probe` has measured `n` more windows.
bool hear(const JackProbe& probe, std::uint64_t n) {
  const std::uint64_t until = probe.windows() + n;
  return waitFor(std::chrono::milliseconds(40 * n + 5000), [&] { return probe.windows() >= until; });
}

// The editor window's WM_NAME.
constexpr const char* kEditorTitle = "Brevik Editor";

struct Class {
  const char* uri;
  bool early;
};

TEST(LV2Jalv, TheEditorOpensInJalvsWindowAndADragTurnsItsDial) {
  const std::optional<std::string> jalv = findProgram("jalv.gtk3");
  const std::optional<std::string> jackd = findProgram("jackd");
  const std::optional<std::string> jackWait = findProgram("jack_wait");
  if (!jalv || !jackd || !jackWait) GTEST_SKIP() << "jalv.gtk3, jackd or jack_wait is not installed";
  BREVIK_REQUIRE_X(server, 24);
  XClient x(*server);

  // The bundle alone on the host's LV2 path.
  std::string scratchName = (std::filesystem::temp_directory_path() / "brevik-lv2-jalv-XXXXXX").string();
  ASSERT_NE(mkdtemp(scratchName.data()), nullptr);
  const std::filesystem::path scratch = scratchName;
  struct removeScratch {
    std::filesystem::path dir;
    ~removeScratch() { std::filesystem::remove_all(dir); }
  } cleanScratch{scratch};
  std::filesystem::create_directory(scratch / "lv2");
  std::filesystem::create_directory_symlink(BREVIK_LV2_BUNDLE, scratch / "lv2" / "Brevik.lv2");

  const std::string jackName = "brevik-lv2-jalv-" + std::to_string(getpid());
  Process jack({*jackd, "-n", jackName, "-d", "dummy", "-r", "48000", "-p", "256"}, {"JACK_NO_AUDIO_RESERVATION=1"},
               (scratch / "jackd.log").string());
  ASSERT_TRUE(jack.started());
  {
    Process wait({*jackWait, "-s", jackName, "-w", "-t", "20"}, {"JACK_NO_START_SERVER=1"},
                 (scratch / "jack_wait.log").string());
    ASSERT_TRUE(wait.waitEnd(30s)) << readFile((scratch / "jackd.log").string());
    ASSERT_TRUE(WIFEXITED(wait.status()) && WEXITSTATUS(wait.status()) == 0)
        << readFile((scratch / "jack_wait.log").string()) << readFile((scratch / "jackd.log").string());
  }

  for (const Class c :
       {Class{"https://kovproject.org/brevik", false}, Class{"https://kovproject.org/brevik-2009", true}}) {
    SCOPED_TRACE(c.uri);
    const std::string output = (scratch / (c.early ? "jalv-2009.out" : "jalv.out")).string();
    // Line-buffered, so that each change is in the file as jalv prints it.
    const std::string client = "brevik-jalv-" + std::to_string(getpid());
    // Voice A 50 cents down; in the current class also its low-pass open (the factory programs
    // keep it below the lowest frequency its port shows, which silences a 440 Hz tone).
    std::vector<std::string> argv{"/usr/bin/env", "stdbuf", "-oL", *jalv, "--print-controls",
                                  "--jack-name",  client,   "-x",  "-c",  "semitones_a=-50"};
    if (!c.early) argv.insert(argv.end(), {"-c", "lowpass_a=20000"});
    argv.push_back(c.uri);
    Process host(argv,
                 {"LV2_PATH=" + (scratch / "lv2").string(), "JACK_DEFAULT_SERVER=" + jackName, "JACK_NO_START_SERVER=1",
                  "DISPLAY=" + server->Display()},
                 output);
    ASSERT_TRUE(host.started());
    xcb_window_t editor = 0;
    ASSERT_TRUE(waitFor(30s, [&] {
      editor = findWindow(x, x.root(), kEditorTitle);
      return editor != 0 || host.ended();
    }));
    ASSERT_NE(editor, 0u) << readFile(output);

    // The values jalv printed on starting: the one set on its command line among them.
    const brevik::art::editorLayout layout = brevik::art::editorLayoutFor(c.early);
    const auto mix = std::find_if(layout.dials.begin(), layout.dials.end(),
                                  [](const brevik::art::editorDial& d) { return d.title == "Mix"; });
    ASSERT_NE(mix, layout.dials.end());
    const brevik::art::editorDial dial = *mix;  // voice A's: the first row
    ASSERT_TRUE(waitFor(10s, [&] {
      for (const auto& [symbol, value] : printedControls(readFile(output))) {
        if (symbol == "semitones_a" && value == -50) return true;
      }
      return false;
    })) << readFile(output);

    // The editor's picture once it holds still (jalv has sent the values and idles the UI).
    const std::pair<int, int> size = x.Size(editor);
    const int width = size.first, height = size.second;
    ASSERT_EQ(width, c.early ? 325 : 414);
    std::vector<std::uint8_t> before;
    ASSERT_TRUE(waitFor(10s, [&] {
      std::this_thread::sleep_for(200ms);
      std::vector<std::uint8_t> now = x.GetImage(editor, 0, 0, width, height).RGBA();
      const bool still = now == before && std::any_of(now.begin(), now.end(), [](std::uint8_t v) { return v != 0; });
      before = std::move(now);
      return still;
    }));

    // Voice A, 50 cents down, beats against the dry signal: 12.6 times a second the left output
    // all but cancels.
    JackProbe probe(jackName);
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.connect(client)) << readFile(output);
    ASSERT_TRUE(hear(probe, 150));
    EXPECT_LT(probe.spread(60), 0.5);

    // A drag down by 250 pixels, with time for jalv's idle calls between the steps, turns the
    // dial to the end of its travel: the mix is dry only.
    auto* at =
        xcb_translate_coordinates_reply(x.conn(), xcb_translate_coordinates(x.conn(), editor, x.root(), 0, 0), nullptr);
    ASSERT_NE(at, nullptr);
    const int left = at->dst_x, top = at->dst_y;
    std::free(at);
    x.MovePointer(left + dial.x, top + dial.y);
    std::this_thread::sleep_for(200ms);
    x.Press(1);
    std::this_thread::sleep_for(200ms);
    for (int i = 1; i <= 10; ++i) {
      x.MovePointer(left + dial.x, top + dial.y + 25 * i);
      std::this_thread::sleep_for(60ms);
    }
    x.Release(1);
    EXPECT_TRUE(waitFor(10s, [&] { return x.GetImage(editor, 0, 0, width, height).RGBA() != before; }));

    // The plug-in heard it through jalv: the left output is the steady sine alone.
    ASSERT_TRUE(hear(probe, 150));
    EXPECT_GT(probe.spread(60), 0.8);

    // SIGTERM closes jalv, its window and the editor's with it.
    EXPECT_TRUE(host.stop()) << "jalv did not end on SIGTERM";
    x.Sync();
    EXPECT_EQ(findWindow(x, x.root(), kEditorTitle), 0u);
  }
  EXPECT_TRUE(jack.stop()) << "jackd did not end on SIGTERM";
}

}  // namespace
