// brevik-render as a user runs it: the demo, a file through the chosen class and program, the
// same samples through every plug-in format, and clear failures that leave no file behind.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "brevik_version.h"

namespace {

namespace fs = std::filesystem;

// A status of -1 means there was no exit code to read: popen failed, or the process it waited for
// ended without exiting. No test expects that value, so either case fails its status check.
struct Result {
  int status = -1;
  std::string err;
};

// Runs the tool with `args` (shell words), capturing standard error.
Result render(const std::string& args, const fs::path& dir) {
  // The order of the redirections matters: 2>&1 first points standard error at the pipe, then
  // standard output alone goes to /dev/null. The other way round both would be lost. The shell
  // changes into `dir` before it starts the tool, so relative names in `args` belong to the test's
  // folder and BREVIK_RENDER has to be an absolute path.
  const std::string cmd = "cd '" + dir.string() + "' && '" BREVIK_RENDER "' " + args + " 2>&1 >/dev/null";
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) r.err += buf;
  // pclose waits for the child and gives a wait status, not an exit code, hence the macros. The
  // pipe is read to its end before this, so r.err is complete when the status is known.
  const int s = p ? pclose(p) : -1;
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return r;
}

// A count in `samples` is frames times channels: one second of stereo at 48000 Hz is 96000
// entries, with frame j at 2 * j and 2 * j + 1.
struct Sound {
  int rate = 0, channels = 0;
  std::vector<float> samples;  // interleaved
};

// A file that cannot be opened comes back as rate 0 with no samples, and no check fails here. Two
// such results would compare equal, so the tests look at the tool's exit status or at the size
// before they trust a comparison.
Sound readSound(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  Sound s;
  if (!f) return s;
  s.rate = info.samplerate;
  s.channels = info.channels;
  s.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(f, s.samples.data(), info.frames);
  sf_close(f);
  return s;
}

// Returns void because ASSERT_NE leaves the function with a plain return. A failure there ends
// this helper but not the test that called it. The default format stores floats, so the samples
// come back bit for bit and exact comparisons make sense.
void writeSound(const fs::path& path, const Sound& s, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = s.rate;
  info.channels = s.channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  // The library counts frames here, not samples: 600 samples in 6 channels are written as 100
  // frames.
  sf_writef_float(f, s.samples.data(),
                  static_cast<sf_count_t>(s.samples.size() / static_cast<std::size_t>(s.channels)));
  sf_close(f);
}

// Gives each test an empty folder of its own. The process id and the test's name are both in the
// folder name, so tests running at the same time in separate processes do not see each other's
// files.
class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("brevik-render-test-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  // Runs after a failed assertion too, so a broken test leaves no folder behind.
  void TearDown() override { fs::remove_all(dir); }
  // Sorted because a directory iterator gives names in no fixed order, and the lists taken before
  // and after a call are compared as a whole.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir;
};

// With no arguments the tool writes into its working directory, which render() has set to the
// test's folder; the message must name the full path of the file.
TEST_F(Render, DemoWithoutArguments) {
  const auto r = render("", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("wrote the demo to " + (dir / "brevik-demo.wav").string()), std::string::npos) << r.err;
  const auto s = readSound(dir / "brevik-demo.wav");
  EXPECT_EQ(s.rate, 48000);
  EXPECT_EQ(s.channels, 2);
  // At least three seconds: 2 channels * 48000 frames * 3 = 288000 interleaved samples.
  EXPECT_GE(s.samples.size(), 2u * 48000 * 3);
  double peak = 0;
  for (float x : s.samples) {
    ASSERT_TRUE(std::isfinite(x));
    peak = std::max(peak, static_cast<double>(std::fabs(x)));
  }
  // The lower bound rules out a silent demo, the upper one a demo beyond full scale.
  EXPECT_GT(peak, 0.05);
  EXPECT_LE(peak, 1.0);
}

// A mix of -100 leaves the dry path alone, and --compensate takes the latency off the front, so
// the output must be the input bit for bit, with mono sample j in both channels of frame j. The
// input is noise, so a shift by a single frame would show.
TEST_F(Render, CompensatedDryRenderIsTheInputAndMonoBecomesStereo) {
  Sound in{44100, 1, {}};
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  for (int j = 0; j < 30000; ++j) in.samples.push_back(d(gen));
  writeSound(dir / "in.wav", in);
  // The second name carries its own quotes because the arguments pass through a shell, where the
  // space and the parentheses would otherwise break it up.
  for (const char* cls : {"Quellon", "\"Quellon (2009)\""}) {
    const auto r = render(std::string("--class ") + cls +
                              " --compensate --block 300 --set 'Mix A=-100' --set 'Mix B=-100' in.wav out.wav",
                          dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = readSound(dir / "out.wav");
    ASSERT_EQ(out.channels, 2);
    EXPECT_EQ(out.rate, 44100);
    // An ASSERT, since the loop below indexes the output by the input's length.
    ASSERT_EQ(out.samples.size(), 2 * in.samples.size());
    for (std::size_t j = 0; j < in.samples.size(); ++j) {
      ASSERT_EQ(out.samples[2 * j], in.samples[j]) << cls << " " << j;
      ASSERT_EQ(out.samples[2 * j + 1], in.samples[j]) << cls << " " << j;
    }
  }
  // Without compensation the same render arrives one latency late, and the default name is used.
  const auto r = render("--set 'Mix A=-100' --set 'Mix B=-100' in.wav", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto late = readSound(dir / "in-brevik.wav");
  ASSERT_EQ(late.samples.size(), 2 * in.samples.size());
  // The latency here is 5384 frames, about 122 ms at 44100 Hz. The first input sample therefore
  // appears at interleaved index 10768, and the frame before it is still zero.
  EXPECT_EQ(late.samples[2 * 5384], in.samples[0]);
  EXPECT_EQ(late.samples[2 * 5383], 0.0f);
}

// A 16-bit file renders exactly as the same samples stored as floats, in WAV and AIFF, mono and
// stereo: the tool reads those as stored and scales them itself.
TEST_F(Render, SixteenBitFilesRenderAsTheirSamples) {
  for (int channels : {1, 2}) {
    Sound in{48000, channels, {}};
    std::mt19937 gen(static_cast<unsigned>(channels));
    std::uniform_int_distribution<int> d(-32768, 32767);
    // Dividing by 32768 maps -32768..32767 onto -1 up to just under 1. A float holds each of these
    // values exactly.
    for (int j = 0; j < 24000 * channels; ++j) in.samples.push_back(static_cast<float>(d(gen)) / 32768.0f);
    for (const char* file : {"pcm.wav", "pcm.aiff"}) {
      // The library decides how these floats become 16-bit values, so the reference below is made
      // by reading this file back and not from `in`.
      writeSound(dir / file, in,
                 std::string(file) == "pcm.wav" ? SF_FORMAT_WAV | SF_FORMAT_PCM_16 : SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
      // The samples as the library reads them as floats, stored as floats.
      writeSound(dir / "float.wav", readSound(dir / file));
      ASSERT_EQ(render("float.wav a.wav", dir).status, 0);
      ASSERT_EQ(render(std::string(file) + " b.wav", dir).status, 0) << file;
      const auto want = readSound(dir / "a.wav").samples;
      EXPECT_EQ(readSound(dir / "b.wav").samples, want) << file << " " << channels;
      // Keeps the comparison from passing on two empty results.
      EXPECT_FALSE(want.empty());
    }
  }
}

// --live is "Use Auto Settings" off and the live windows, set after the program and before any
// --set; the voices then sound within a few tens of milliseconds instead of over a hundred.
TEST_F(Render, LiveSetsTheLiveWindowsBetweenProgramAndSet) {
  // The tone starts after 4800 silent frames, 100 ms at 48000 Hz, which gives the onset
  // measurement below a known starting point.
  Sound in{48000, 1, std::vector<float>(4800, 0.0f)};
  for (int j = 0; j < 24000; ++j) {
    in.samples.push_back(static_cast<float>(0.4 * std::sin(2 * M_PI * 440 * j / 48000.0)));
  }
  writeSound(dir / "in.wav", in);
  // Full wet mix, no extra delay and filters wide open: what is left to hold the voices back is
  // the windows themselves.
  const std::string wet =
      " --set 'Mix A=100' --set 'Mix B=100' --set 'Delay A=0' --set 'Delay B=0' --set 'Lowpass Filter A=20000' "
      "--set 'Lowpass Filter B=20000' in.wav ";
  const std::string live = "--set 'Use Auto Settings=0' --set Sequence=20 --set 'Seek Window=11' --set Overlap=9";
  const struct {
    std::string withLive, spelledOut;
  } cases[] = {
      {"--live", live},
      {"--program FaderWear --live", "--program FaderWear " + live},
      {"--live --set Sequence=30", live + " --set Sequence=30"},
  };
  // Both spellings of a case must give identical samples. In the third, Sequence is set to 20 by
  // --live and then to 30 by --set, so 30 has to stand; if --live were applied last, the two files
  // would differ.
  for (const auto& c : cases) {
    const auto r = render(c.withLive + wet + "a.wav", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(", live windows)"), std::string::npos) << r.err;
    ASSERT_EQ(render(c.spelledOut + wet + "b.wav", dir).status, 0);
    EXPECT_EQ(readSound(dir / "a.wav").samples, readSound(dir / "b.wav").samples) << c.withLive;
  }
  // Where the voices first sound, after the tone starts.
  const auto onsetMs = [&](const std::string& args) {
    // EXPECT and not ASSERT, because this lambda returns a value and ASSERT needs a void function.
    EXPECT_EQ(render(args + wet + "c.wav", dir).status, 0) << args;
    const auto out = readSound(dir / "c.wav");
    for (std::size_t j = 0; j < out.samples.size(); ++j) {
      // j / 2 turns the interleaved index into a frame, and 48 frames make a millisecond. A first
      // loud sample at index 13000 is frame 6500, so (6500 - 4800) / 48 gives about 35.4 ms.
      if (std::fabs(out.samples[j]) > 0.05f) return (static_cast<double>(j / 2) - 4800) / 48.0;
    }
    // A render that never gets above the threshold reads as a huge onset, so a silent --live
    // render fails the 45 ms bound.
    return 1e9;
  };
  EXPECT_LT(onsetMs("--live"), 45.0);
  EXPECT_GT(onsetMs(""), 100.0);
}

// --zero-latency is "Zero Latency" on, after the program and before any --set, and combines with
// --live: the dry sound comes out at once, so --compensate has nothing to drop; the summary says so.
TEST_F(Render, ZeroLatencyPassesTheDrySoundAtOnce) {
  Sound in{48000, 2, {}};
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  for (int j = 0; j < 2 * 9600; ++j) in.samples.push_back(d(gen));
  writeSound(dir / "in.wav", in);
  const std::string dry = " --set 'Mix A=-100' --set 'Mix B=-100' in.wav ";
  // The cases vary the order of the options and add --live, --compensate or a program. The output
  // must equal the input in each, length included, so --compensate may not cut anything when there
  // is no latency to drop.
  for (const std::string& args :
       {std::string("--zero-latency"), std::string("--zero-latency --live"),
        std::string("--live --zero-latency --compensate"), std::string("--program 2 --zero-latency --compensate")}) {
    const auto r = render(args + dry + "out.wav", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(", zero latency"), std::string::npos) << r.err;
    EXPECT_EQ(readSound(dir / "out.wav").samples, in.samples) << args;
  }
  // The same as setting it; a later --set still wins.
  ASSERT_EQ(render("--zero-latency --program 1 in.wav a.wav", dir).status, 0);
  // In the call above, --zero-latency stands before --program and must still act as if set after
  // it. The tool thus goes by the kind of option here, not by its place on the command line.
  ASSERT_EQ(render("--program 1 --set 'Zero Latency=1' in.wav b.wav", dir).status, 0);
  EXPECT_EQ(readSound(dir / "a.wav").samples, readSound(dir / "b.wav").samples);
  ASSERT_EQ(
      render("--zero-latency --set 'Zero Latency=0' --set 'Mix A=-100' --set 'Mix B=-100' in.wav c.wav", dir).status,
      0);
  const auto late = readSound(dir / "c.wav");
  // Setting the parameter back to 0 brings the latency back: 5675 frames at 48000 Hz, about 118
  // ms. The input has 9600 frames, so that position lies inside the output.
  EXPECT_EQ(late.samples[2 * 5675], in.samples[0]);
  // Through every format.
  for (const char* format : {"lv2", "clap"}) {
    // `dry` begins and ends with a space and already names in.wav, so the output's name can follow
    // it directly.
    ASSERT_EQ(render(std::string("--format ") + format + " --zero-latency" + dry + "f.wav", dir).status, 0) << format;
    EXPECT_EQ(readSound(dir / "f.wav").samples, in.samples) << format;
  }
}

// With the live windows the plug-in reports their latency and its dry path waits exactly that long,
// at 44.1 kHz as at other rates.
TEST_F(Render, CompensatedDryRenderWithTheLiveWindowsIsTheInput) {
  for (int rate : {44100, 48000}) {
    Sound in{rate, 1, {}};
    std::mt19937 gen(static_cast<unsigned>(rate));
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    for (int j = 0; j < 20000; ++j) in.samples.push_back(d(gen));
    writeSound(dir / "in.wav", in);
    // 20000 frames in blocks of 300 make 66 whole blocks and 200 frames over, so the end of the
    // input falls inside a block.
    const auto r = render("--live --compensate --block 300 --set 'Mix A=-100' --set 'Mix B=-100' in.wav out.wav", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = readSound(dir / "out.wav");
    // The output is as long as the input although the latency was dropped from its front, so the
    // tool has to keep rendering past the end of the input to fill the tail.
    ASSERT_EQ(out.samples.size(), 2 * in.samples.size());
    for (std::size_t j = 0; j < in.samples.size(); ++j) {
      ASSERT_EQ(out.samples[2 * j], in.samples[j]) << rate << " Hz, frame " << j;
      ASSERT_EQ(out.samples[2 * j + 1], in.samples[j]) << rate << " Hz, frame " << j;
    }
  }
}

TEST_F(Render, ProgramsAndParametersChangeTheSound) {
  Sound in{48000, 2, {}};
  for (int j = 0; j < 48000; ++j) {
    const float v = static_cast<float>(0.4 * std::sin(2 * M_PI * 300 * j / 48000.0));
    // The right channel is the left one negated, so the mid signal is zero and everything lies in
    // the side. That makes a switch from L/R to M/S encoding plain to hear in the samples.
    in.samples.push_back(v);
    in.samples.push_back(-v);
  }
  writeSound(dir / "in.wav", in);
  ASSERT_EQ(render("--program FaderWear in.wav a.wav", dir).status, 0);
  ASSERT_EQ(render("--program 1 in.wav b.wav", dir).status, 0);
  ASSERT_EQ(render("--program 'Mid/Side Adventure' in.wav c.wav", dir).status, 0);
  ASSERT_EQ(render("--program 1 --set 'Encoding=M/S' in.wav d.wav", dir).status, 0);
  // FaderWear is program 1, so choosing it by name or by number must render the same. The two
  // checks after this one make sure that another program, or one changed setting, does not.
  EXPECT_EQ(readSound(dir / "a.wav").samples, readSound(dir / "b.wav").samples);
  EXPECT_NE(readSound(dir / "a.wav").samples, readSound(dir / "c.wav").samples);
  EXPECT_NE(readSound(dir / "a.wav").samples, readSound(dir / "d.wav").samples);
}

// The plug-in sounds the same through each of its formats: a program, settings over it, the live
// windows, both classes, block lengths that do and do not divide the input, with and without the
// latency dropped.
TEST_F(Render, EveryFormatRendersTheSameSamples) {
  // Each channel has its own tone, 220 Hz on the left and 330 Hz on the right, so a format that
  // swapped or merged the channels would not match. The 60000 frames divide evenly by a block of
  // 1000, but leave 60 frames over at 333 and 32 at 64.
  Sound in{48000, 2, {}};
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> d(-0.1f, 0.1f);
  for (int j = 0; j < 60000; ++j) {
    const double t = j / 48000.0;
    in.samples.push_back(static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t)) + d(gen));
    in.samples.push_back(static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t)) + d(gen));
  }
  writeSound(dir / "in.wav", in);
  const char* cases[] = {
      "--program FaderWear --set 'Delay A=7.5' --set 'Mix B=-30' --block 333 --compensate",
      "--class 'Quellon (2009)' --program 'Distance Doppler' --set 'Encoding=M/S' --block 64",
      "--class 1 --program 2 --set 'Semi Tones B=-35' --set 'Use Quick Seek=1' --compensate",
      "--live --set 'Mix A=100' --set 'Lowpass Filter B=5000' --block 1000 --compensate",
  };
  for (const char* args : cases) {
    std::vector<float> first;
    for (const char* format : {"vst3", "lv2", "clap"}) {
      const auto r = render(std::string("--format ") + format + " " + args + " in.wav out.wav", dir);
      ASSERT_EQ(r.status, 0) << format << " " << args << "\n" << r.err;
      const auto out = readSound(dir / "out.wav");
      ASSERT_EQ(out.samples.size(), in.samples.size()) << format << " " << args;
      // The first format of the list, vst3, becomes the reference for the other two. Its size was
      // checked just above, so `first` is no longer empty when the next format comes round.
      if (first.empty()) {
        first = out.samples;
        double peak = 0;
        for (float x : first) peak = std::max(peak, static_cast<double>(std::fabs(x)));
        // Three silent renders would also agree, so the reference must have some level.
        EXPECT_GT(peak, 0.05) << args;
      } else {
        EXPECT_EQ(out.samples, first) << format << " " << args;
      }
    }
  }
}

TEST_F(Render, ListShowsClassesParametersAndPrograms) {
  for (const char* format : {"vst3", "lv2", "clap"}) {
    // render() throws standard output away, and the list is printed there, so this test opens its
    // own pipe.
    const std::string cmd = "'" BREVIK_RENDER "' --list --class 'Quellon (2009)' --format " + std::string(format);
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    // A raw wait status of 0 means that the process exited by itself with code 0.
    ASSERT_EQ(pclose(p), 0) << format;
    // VST3 normalizes by the whole range; the formats of plain values offer what is applied.
    const char* shift = std::string(format) == "vst3" ? "-12000 .. 12000" : "-1200 .. 1200";
    for (const char* want : {"Quellon", "Quellon (2009)", "Semi Tones A", shift, "0 L/R, 1 M/S", "Mid/Side Adventure",
                             "Distance Doppler"}) {
      EXPECT_NE(out.find(want), std::string::npos) << format << ": " << want << "\n" << out;
    }
    // The 2009 class has no low-pass parameter, so its absence shows that the list follows
    // --class.
    EXPECT_EQ(out.find("Lowpass Filter A"), std::string::npos) << format;
  }
}

// Standard output and error of a shell command, and its exit status.
Result run(const std::string& cmd) {
  Result r;
  // Unlike render(), this stays in the test's own working directory, so commands have to name
  // files by full path.
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) r.err += buf;
  const int s = p ? pclose(p) : -1;
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return r;
}

TEST_F(Render, VersionIsTheProducts) {
  const auto r = run("'" BREVIK_RENDER "' --version");
  EXPECT_EQ(r.status, 0);
  // The whole output is compared with both streams joined, so a stray warning would fail this too.
  EXPECT_EQ(r.err, "brevik-render (Brevik) " BREVIK_VERSION "\n");
}

// Without --bundle: the build folder's bundle when run from there; installed elsewhere, the bundle
// installed with it (in lib, or in lib64 as the RPM has it), then the folders hosts scan; none at
// all is one line saying where it looked.
TEST_F(Render, FindsTheBundleWhereHostsLook) {
  const auto fromBuild = run("'" BREVIK_RENDER "' --list");
  ASSERT_EQ(fromBuild.status, 0) << fromBuild.err;
  // rfind with position 0 looks at the very start of the text alone; a result of 0 means the
  // output begins with this line.
  EXPECT_EQ(fromBuild.err.rfind("Bundle " BREVIK_BUNDLE_DIR " (KOV Project)\n", 0), 0u) << fromBuild.err;

  const fs::path home = dir / "home", bin = dir / "bin";
  fs::create_directories(home);
  fs::create_directories(bin);
  // The tool is copied so that the folders beside it are dir/lib and dir/lib64, which the test
  // controls. HOME is replaced as well, which keeps the real user's plug-ins out of the search.
  fs::copy_file(BREVIK_RENDER, bin / "brevik-render");
  const std::string installed = "HOME='" + home.string() + "' '" + (bin / "brevik-render").string() + "' --list";
  auto bundleLine = [&] {
    const auto r = run(installed);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.err.substr(0, r.err.find('\n'));
  };

  const bool systemWide = fs::exists("/usr/lib/vst3/Brevik.vst3") || fs::exists("/usr/lib64/vst3/Brevik.vst3") ||
                          fs::exists("/usr/local/lib/vst3/Brevik.vst3");
  // A bundle in a system folder would be found at this point, so the empty case is tested only
  // where there is none.
  if (!systemWide) {
    const auto none = run(installed);
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err,
              "brevik-render: no Brevik.vst3 bundle found in " + (dir / "lib/vst3/Brevik.vst3").string() + ", " +
                  (dir / "lib64/vst3/Brevik.vst3").string() + ", " + (home / ".vst3/Brevik.vst3").string() +
                  ", /usr/lib/vst3/Brevik.vst3, /usr/lib64/vst3/Brevik.vst3, /usr/local/lib/vst3/Brevik.vst3; install "
                  "Brevik or pass --bundle DIR\n");
  }
  // Bundles are added from the last place searched to the first: the home folder, then lib64, then
  // lib. Each new one must win over those already there. Added in the opposite order, the first
  // would hide the rest and the later checks would fail.
  fs::create_directories(home / ".vst3");
  // The tool must print the path where it found the bundle, not the link's target, which is how
  // the test tells the places apart.
  fs::create_directory_symlink(BREVIK_BUNDLE_DIR, home / ".vst3/Brevik.vst3");
  EXPECT_EQ(bundleLine(), "Bundle " + (home / ".vst3/Brevik.vst3").string() + " (KOV Project)");
  fs::create_directories(dir / "lib64/vst3");
  fs::create_directory_symlink(BREVIK_BUNDLE_DIR, dir / "lib64/vst3/Brevik.vst3");
  EXPECT_EQ(bundleLine(), "Bundle " + (dir / "lib64/vst3/Brevik.vst3").string() + " (KOV Project)");
  fs::create_directories(dir / "lib/vst3");
  fs::create_directory_symlink(BREVIK_BUNDLE_DIR, dir / "lib/vst3/Brevik.vst3");
  EXPECT_EQ(bundleLine(), "Bundle " + (dir / "lib/vst3/Brevik.vst3").string() + " (KOV Project)");
  // The skip comes last so that the checks above have already run and can still fail the test.
  if (systemWide) GTEST_SKIP() << "a Brevik bundle is installed system-wide, so \"none found\" cannot be shown here";
}

// The same search for an LV2 bundle and a CLAP file: the build folder's, then the per-user folder
// (a CLAP file with its engine folder beside it).
TEST_F(Render, FindsTheOtherFormatsWhereHostsLook) {
  const fs::path build = fs::path(BREVIK_BUNDLE_DIR).parent_path();
  const fs::path home = dir / "home", bin = dir / "bin";
  fs::create_directories(bin);
  fs::copy_file(BREVIK_RENDER, bin / "brevik-render");
  for (const std::string format : {"lv2", "clap"}) {
    const std::string name = "Brevik." + format, kind = format == "lv2" ? "bundle" : "file";
    const auto fromBuild = run("'" BREVIK_RENDER "' --list --format " + format);
    ASSERT_EQ(fromBuild.status, 0) << fromBuild.err;
    EXPECT_EQ(fromBuild.err.rfind("Bundle " + (build / name).string() + " (KOV Project)\n", 0), 0u) << fromBuild.err;

    fs::create_directories(home);
    const std::string installed =
        "HOME='" + home.string() + "' '" + (bin / "brevik-render").string() + "' --list --format " + format;
    const std::string system = "/usr/lib/" + format + "/" + name, system64 = "/usr/lib64/" + format + "/" + name,
                      local = "/usr/local/lib/" + format + "/" + name;
    // As in the VST3 test, an installed copy would be found first, so the message is checked only
    // without one. The expected text also shows the order of the search.
    if (!fs::exists(system) && !fs::exists(system64) && !fs::exists(local)) {
      const auto none = run(installed);
      EXPECT_EQ(none.status, 2);
      EXPECT_EQ(none.err, "brevik-render: no " + name + " " + kind + " found in " +
                              (dir / "lib" / format / name).string() + ", " + (dir / "lib64" / format / name).string() +
                              ", " + (home / ("." + format) / name).string() + ", " + system + ", " + system64 + ", " +
                              local + "; install Brevik or pass --bundle " + (format == "lv2" ? "DIR" : "FILE") + "\n");
    }
    const fs::path user = home / ("." + format);
    fs::create_directories(user);
    if (format == "lv2") {
      fs::create_directory_symlink(build / name, user / name);
    } else {
      // An LV2 bundle is a folder, so one link brings all of its contents. A CLAP plug-in is a
      // single file and needs a second link for the folder beside it.
      fs::create_symlink(build / name, user / name);
      fs::create_directory_symlink(build / "brevik", user / "brevik");
    }
    const auto found = run(installed);
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.err.rfind("Bundle " + (user / name).string() + " (KOV Project)\n", 0), 0u) << found.err;
    // Clears the home folder for the next format. remove_all deletes the links themselves and does
    // not follow them, so the build folder stays whole.
    fs::remove_all(home);
  }
}

TEST_F(Render, BadArgumentsSayWhatIsWrongAndWriteNothing) {
  Sound six{48000, 6, std::vector<float>(600)};
  writeSound(dir / "six.wav", six);
  Sound slow{4000, 1, std::vector<float>(400)};
  writeSound(dir / "slow.wav", slow);
  Sound ok{48000, 2, std::vector<float>(800)};
  writeSound(dir / "ok.wav", ok);
  // This file exists and can be opened but has no sound header, which is a different failure from
  // the missing file among the cases.
  std::FILE* junk = std::fopen((dir / "junk.wav").c_str(), "w");
  std::fputs("not a sound", junk);
  std::fclose(junk);
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--block 0", "--block must be a whole number from 1 to 16384, not \"0\""},
      {"--block 16385", "--block must be a whole number from 1 to 16384, not \"16385\""},
      {"--frobnicate", "unknown option --frobnicate (see --help)"},
      {"--zero-latency=1", "--zero-latency takes no value"},
      {"--set", "--set needs a value"},
      {"--set 'Delay A'", "--set needs TITLE=VALUE, not \"Delay A\""},
      {"--set 'Delay A=300'", "--set \"Delay A=300\": 300 is outside 0..200 ms"},
      {"--set 'Delay A=soon'", "--set \"Delay A=soon\": \"soon\" is not a number"},
      {"--set 'Lowpass Filter A=1000' --class 1",
       "--set \"Lowpass Filter A=1000\": Quellon (2009) has no parameter \"Lowpass Filter A\" (see --list)"},
      {"--class Cello", "no class \"Cello\" in the bundle (classes: \"Quellon\", \"Quellon (2009)\")"},
      {"--class 'Quellon (2009)' --live",
       "--live: Quellon (2009) has no window settings (\"Use Auto Settings\", \"Sequence\", \"Seek Window\", "
       "\"Overlap\")"},
      {"--program 4",
       "no program \"4\" in Quellon (programs: 0 \"Default\", 1 \"FaderWear\", 2 \"Mid/Side Adventure\", 3 \"Distance "
       "Doppler\")"},
      {"--bundle nowhere", "--bundle \"nowhere\" is not a directory"},
      {"--format au", "--format must be vst3, lv2 or clap, not \"au\""},
      {"--format lv2 --bundle nowhere", "--bundle \"nowhere\" is not a directory"},
      {"--format lv2 --bundle .", "--bundle \".\" holds no description ./manifest.ttl"},
      {"--format clap --bundle .", "--bundle \".\" is not a file"},
      {"missing.wav", "cannot read missing.wav: no such file"},
      {"junk.wav", "cannot read junk.wav: "},
      {"six.wav", "six.wav has 6 channels; only mono and stereo files can be rendered"},
      {"slow.wav", "slow.wav is at 4000 Hz; the plug-in runs at 8000 to 192000 Hz"},
      {"six.wav six.wav", "the output \"six.wav\" would overwrite the input"},
      {"a.wav b.wav c.wav", "too many files: \"c.wav\" (see --help)"},
      {"-o", "-o needs a value"},
      {"ok.wav nodir/out.wav", "cannot write nodir/out.wav: no directory nodir"},
  };
  // Taken after the input files are made, so any name that differs later comes from the tool.
  const auto before = files();
  for (const auto& c : cases) {
    const auto r = render(c.args, dir);
    EXPECT_EQ(r.status, 2) << c.args;
    // Only the start of the message is compared, since for junk.wav a reason follows the given
    // text. The next check holds the whole message to one line.
    EXPECT_EQ(r.err.rfind("brevik-render: " + c.message, 0), 0u) << c.args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Checked after each case, so a leftover is blamed on the call that made it. A call without
    // arguments writes a demo, so a case that names no files must stop before that as well.
    EXPECT_EQ(files(), before) << c.args;
  }
}

}  // namespace
