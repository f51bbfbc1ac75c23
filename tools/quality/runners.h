// Two ways to put a test signal through the pitch shifter: the plug-in bundle as a host runs it,
// or the pitch engine library alone through its C interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace offlinehost {
class Module;
}

namespace quality {

inline constexpr double sampleRate = 48000;
inline constexpr int blockFrames = 512;

struct Rendered {
  std::vector<float> wet;     // the shifted voice
  std::vector<float> dry;     // the unshifted path it is compared with
  std::size_t valid = 0;      // the frames of both that carry the signal; after them, silence
  std::uint32_t latency = 0;  // the plug-in's: what it reports once the signal has gone through
};

// Parameters by title with plain values, set in this order after the runner's own.
using Settings = std::vector<std::pair<std::string, double>>;

// Voice A shifted and fully wet on the left, voice B fully dry on the right: the right channel is
// the input as the plug-in delays it to line up with its reported latency. The voice delay and
// the encoding are off; in the current class the low-pass is fully open. Seek mode and window
// settings stay at the class's defaults unless `settings` change them.
class PluginRunner {
 public:
  explicit PluginRunner(const std::string& bundle);
  ~PluginRunner();
  std::vector<std::string> Classes() const;
  Rendered Run(std::size_t classIndex, const std::vector<float>& input, double cents,
               const Settings& settings = {}) const;
  // The latency the plug-in reports at `rate` with `settings`, read as a host reads it: once
  // processing has started and a block has gone through.
  std::uint32_t Latency(std::size_t classIndex, double rate, const Settings& settings = {}) const;
  // Whether the class searches the overlap quickly by default.
  bool QuickSeek(std::size_t classIndex) const;

 private:
  std::unique_ptr<offlinehost::Module> module_;
};

// The engine library alone, mono, in blocks of blockFrames. Its output is placed as a buffer that
// never runs dry would play it: delayed by the largest lag of its output behind its input. The dry
// path is the input itself.
class EngineRunner {
 public:
  explicit EngineRunner(const std::string& library);
  ~EngineRunner();
  Rendered Run(const std::vector<float>& input, double cents, bool quickSeek) const;
  // The engine's frames, as it returns them, with nothing placed in front; an overlap of 0 ms
  // keeps the engine's own.
  std::vector<float> Raw(const std::vector<float>& input, double cents, bool quickSeek, int overlapMs = 0) const;

  struct Api;  // the library's entry points

 private:
  std::unique_ptr<Api> api_;
};

}  // namespace quality
