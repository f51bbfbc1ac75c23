// One pitch-engine stream of the run-time loaded norvel-pitch library. The plug-in never links
// against the engine: each stream loads it by absolute path, resolves its entry points, checks
// its interface version and creates one engine. Per-block calls go straight through the stored
// function pointers: no lookup, allocation or lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "framework/error/error.h"
#include "norvel_pitch.h"

namespace brevik::engine {

// The library shipped with the module, "brevik/libnorvel-pitch.so" below the resources folder of
// the format's layout (see bundledata.h), or NORVEL_PITCH_LIBRARY when that is set.
norvel::Result<std::string> LibraryPath();

// The engine's setting identifiers, as the library numbers them.
enum Setting : int {
  kUseAntiAlias = NORVEL_PITCH_USE_ANTI_ALIAS,
  kAntiAliasLength = NORVEL_PITCH_ANTI_ALIAS_LENGTH,
  kUseQuickSeek = NORVEL_PITCH_USE_QUICK_SEEK,
  kSequenceMs = NORVEL_PITCH_SEQUENCE_MS,
  kSeekWindowMs = NORVEL_PITCH_SEEK_WINDOW_MS,
  kOverlapMs = NORVEL_PITCH_OVERLAP_MS,
};

// Options a stream is opened with, as the library numbers them.
enum Option : unsigned {
  // The anti-alias filter's centre tap at the windowed sinc's own value: aliases and images some
  // 47 dB lower than with the released coefficients, which a stream opened without it keeps.
  kCentredAntiAlias = NORVEL_PITCH_OPTION_CENTRED_ANTI_ALIAS,
};

struct nativeStream;  // the C record of one open stream

class Stream {
 public:
  Stream() = default;
  ~Stream() { Close(); }
  Stream(Stream&& other) noexcept { *this = std::move(other); }
  Stream& operator=(Stream&& other) noexcept;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Loads the library at `path` and creates an engine for the given format, with `options` (Option
  // bits) for its whole life. Options need a library that takes them; without options any library
  // of this interface opens.
  static norvel::Result<Stream> Open(const std::string& path, int rate, int channels, int maxBlock,
                                     unsigned options = 0);

  bool IsOpen() const { return native_ != nullptr; }
  // Ratio within 0.5..2 (NaN fails).
  bool SetPitch(float ratio);
  // Processes `count` interleaved samples in place; answers the frames written to the front of
  // the buffer, which may be fewer than given.
  std::pair<int, bool> ProcessPrefix(float* samples, int count);
  bool SetSetting(int id, int value);
  std::pair<int, bool> GetSetting(int id);
  bool RealtimeSettings() const;
  // Whether the library can return a stream to its state right after opening, without
  // allocating (an optional entry point); Reset does it, false when it cannot.
  bool CanReset() const;
  bool Reset();
  // Destroys the engine and unloads the library; a second call does nothing.
  void Close();

 private:
  nativeStream* native_ = nullptr;
  int channels_ = 0;
  int maxBlock_ = 0;
};

}  // namespace brevik::engine
