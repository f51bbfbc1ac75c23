#include "harmonizer/engine/engine.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using brevik::engine::Stream;

std::string fake(const char* name) { return std::string(FAKE_ENGINE_DIR) + "/" + name; }

// RTLD_NOLOAD makes dlopen hand back a handle only for a library that is already resident, so the
// accessor reads the statics that the stream's calls write. T must match the C signature of the
// symbol, because the cast checks nothing.
template <class T>
T symbol(const std::string& path, const char* name) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(h, nullptr) << path;
  T fn = reinterpret_cast<T>(dlsym(h, name));
  // Drops only the reference taken here; the returned pointer stays valid as long as an open
  // stream holds the library.
  dlclose(h);
  return fn;
}

// The rows with a bad rate, channel count or block size name a library that does not exist: were
// loading tried first, they would fail with "cannot load" instead.
TEST(EngineOpen, ArgumentsAreCheckedBeforeTheLibraryIsTouched) {
  const std::string absolute = "pitch engine: set NORVEL_PITCH_LIBRARY to the absolute external library path";
  const std::string unsupported = "pitch engine: unsupported rate, channel count, or block size";
  const struct {
    std::string path;
    int rate, channels, block;
    std::string message;
  } cases[] = {
      {"", 48000, 1, 512, absolute},
      {"relative/lib.so", 48000, 1, 512, absolute},
      {"/nonexistent.so", 7999, 1, 512, unsupported},
      {"/nonexistent.so", 192001, 1, 512, unsupported},
      {"/nonexistent.so", 48000, 0, 512, unsupported},
      {"/nonexistent.so", 48000, 3, 512, unsupported},
      {"/nonexistent.so", 48000, 1, 0, unsupported},
      {"/nonexistent.so", 48000, 1, 16385, unsupported},
      {"/nonexistent.so", 48000, 1, 512, "pitch engine: cannot load /nonexistent.so"},
      {fake("libfake-version.so"), 48000, 1, 512,
       "pitch engine: incompatible streaming ABI in " + fake("libfake-version.so")},
      {fake("libfake-noprocess.so"), 48000, 1, 512,
       "pitch engine: incompatible streaming ABI in " + fake("libfake-noprocess.so")},
      {fake("libfake-nocreate.so"), 48000, 1, 512, "pitch engine: initialization failed"},
  };
  for (const auto& c : cases) {
    auto s = Stream::Open(c.path, c.rate, c.channels, c.block);
    ASSERT_FALSE(s.ok()) << c.path;
    EXPECT_EQ(s.error().Message(), c.message);
  }
  // Nothing stays loaded after a failed open.
  EXPECT_EQ(dlopen(fake("libfake-version.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// A library without the entry point that takes options would play another sound than the one
// asked for: it is refused, while it still opens without options. The built library takes the
// options it knows and refuses others.
TEST(EngineOpen, OptionsNeedALibraryThatTakesThem) {
  using brevik::engine::kCentredAntiAlias;
  const struct {
    std::string path;
    unsigned options;
    std::string message;  // empty: opens
  } cases[] = {
      {fake("libfake.so"), 0, ""},
      {fake("libfake.so"), kCentredAntiAlias, "pitch engine: incompatible streaming ABI in " + fake("libfake.so")},
      {REAL_ENGINE, 0, ""},
      {REAL_ENGINE, kCentredAntiAlias, ""},
      {REAL_ENGINE, 2, "pitch engine: initialization failed"},
  };
  for (const auto& c : cases) {
    auto s = Stream::Open(c.path, 48000, 1, 512, c.options);
    // An opened stream counts as the empty message, so one comparison serves both outcomes.
    EXPECT_EQ(s.ok() ? std::string() : s.error().Message(), c.message) << c.path << " " << c.options;
  }
}

// The realtime query is optional: a library without it opens and reports false, while one without
// the process function is refused.
TEST(EngineOpen, RealtimeSettingsSupportIsReported) {
  auto with = Stream::Open(fake("libfake.so"), 48000, 1, 512);
  ASSERT_TRUE(with.ok()) << with.error().Message();
  EXPECT_TRUE(with->RealtimeSettings());
  auto without = Stream::Open(fake("libfake-norealtime.so"), 48000, 1, 512);
  ASSERT_TRUE(without.ok()) << without.error().Message();
  EXPECT_FALSE(without->RealtimeSettings());
}

TEST(EngineStream, OperationsGoStraightToTheLibrary) {
  const std::string path = fake("libfake.so");
  auto opened = Stream::Open(path, 44100, 2, 64);
  ASSERT_TRUE(opened.ok());
  Stream s = std::move(*opened);
  auto lastRatio = symbol<float (*)()>(path, "fake_last_ratio");
  auto lastFrames = symbol<unsigned (*)()>(path, "fake_last_frames");

  // Both ends, 0.5 and 2, are accepted; the next loop goes just past them.
  for (float ratio : {2.0f, 0.5f, 1.25f}) {
    EXPECT_TRUE(s.SetPitch(ratio));
    EXPECT_EQ(lastRatio(), ratio);
  }
  for (float ratio : {2.0001f, 0.4999f, NAN, 0.0f}) {
    EXPECT_FALSE(s.SetPitch(ratio)) << ratio;
    EXPECT_EQ(lastRatio(), 1.25f) << "refused ratios never reach the library";
  }

  // Room for 64 frames of two interleaved channels. ProcessPrefix takes a count of samples but
  // returns frames.
  std::vector<float> buf(2 * 64, 1.0f);
  EXPECT_EQ(s.ProcessPrefix(buf.data(), 5), std::make_pair(0, false));  // not whole frames
  EXPECT_EQ(s.ProcessPrefix(buf.data(), 0), std::make_pair(0, true));
  EXPECT_EQ(s.ProcessPrefix(buf.data(), 2 * 65), std::make_pair(0, false));  // beyond maxBlock
  EXPECT_EQ(s.ProcessPrefix(buf.data(), 2 * 40), std::make_pair(20, true));
  EXPECT_EQ(lastFrames(), 40u);
  EXPECT_EQ(s.ProcessPrefix(buf.data(), 2 * 13), std::make_pair(0, false));  // wrote more than given

  EXPECT_TRUE(s.SetSetting(3, 7));
  EXPECT_FALSE(s.SetSetting(3, 8));
  EXPECT_EQ(s.GetSetting(5), std::make_pair(105, true));
  EXPECT_EQ(s.GetSetting(6), std::make_pair(0, false));
  EXPECT_EQ(s.GetSetting(-1), std::make_pair(0, false));

  // Hold the library ourselves: Close unloads the stream's reference.
  void* pin = dlopen(path.c_str(), RTLD_NOW);
  // The counter is a static inside the library; without the extra reference it could not be read
  // once the stream has closed.
  auto destroyed = reinterpret_cast<int (*)()>(dlsym(pin, "fake_destroyed"));
  const int before = destroyed();
  s.Close();
  EXPECT_EQ(destroyed(), before + 1);
  s.Close();  // harmless
  EXPECT_EQ(destroyed(), before + 1);
  dlclose(pin);
  EXPECT_FALSE(s.IsOpen());
  EXPECT_FALSE(s.SetPitch(1.0f));
  EXPECT_EQ(s.ProcessPrefix(buf.data(), 2), std::make_pair(0, false));
  EXPECT_FALSE(s.SetSetting(0, 1));
  EXPECT_EQ(s.GetSetting(0), std::make_pair(0, false));
}

TEST(EngineStream, TheBuiltLibraryShiftsInPlace) {
  auto opened = Stream::Open(REAL_ENGINE, 48000, 1, 512);
  ASSERT_TRUE(opened.ok()) << opened.error().Message();
  Stream s = std::move(*opened);
  EXPECT_TRUE(s.RealtimeSettings());
  // 20 cents down, a ratio of about 0.9885.
  EXPECT_TRUE(s.SetPitch(std::pow(2.0f, -20.0f / 1200.0f)));
  std::vector<float> block(512);
  long total = 0;
  for (int b = 0; b < 200; ++b) {
    // The phase runs on from block to block, so the sine has no jump at the block edges.
    for (int i = 0; i < 512; ++i) block[i] = std::sin(0.05f * float(b * 512 + i));
    auto [written, ok] = s.ProcessPrefix(block.data(), 512);
    ASSERT_TRUE(ok);
    total += written;
  }
  // 102400 frames go in, so more than 82400 must come out; the slack covers the start-up.
  EXPECT_GT(total, 200 * 512 - 20000) << "the engine keeps pace with its input after its start-up";
}

TEST(LibraryPath, TheVariableOverridesTheBundle) {
  ::setenv("NORVEL_PITCH_LIBRARY", "/opt/engines/libnorvel-pitch.so", 1);
  EXPECT_EQ(*brevik::engine::LibraryPath(), "/opt/engines/libnorvel-pitch.so");
  ::unsetenv("NORVEL_PITCH_LIBRARY");
  auto missing = brevik::engine::LibraryPath();
  ASSERT_FALSE(missing.ok());
  // rfind from position 0 asks whether the message begins with this text; what follows "the
  // module" is left open.
  EXPECT_EQ(missing.error().Message().rfind(
                "pitch engine: set NORVEL_PITCH_LIBRARY to the absolute external library path: bundledata: file "
                "\"brevik/libnorvel-pitch.so\" not found: NORVEL_PITCH_LIBRARY is not set and the module ",
                0),
            0u)
      << missing.error().Message();
}

}  // namespace
