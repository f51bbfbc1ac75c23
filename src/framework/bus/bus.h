// Audio and event buses of a plug-in, declared once when its processor is
// created. Copies of a bus description share one live activation flag, so
// the host may switch buses on one thread while another reads them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/error/error.h"

namespace norvel::bus {

inline constexpr ErrorValue ErrBusNotFound{"bus not found"};
inline constexpr ErrorValue ErrNoMainOutputBus{"configuration must have at least one main output bus (audio or event)"};
inline constexpr ErrorValue ErrInvalidChannelCount{"invalid channel count"};
inline constexpr ErrorValue ErrChannelCountTooHigh{"channel count exceeds maximum"};
inline constexpr ErrorValue ErrMissingBusName{"bus name must not be empty"};
inline constexpr ErrorValue ErrInvalidBusType{"invalid bus type"};

// Media types, directions and bus types. Numbered as VST3 numbers them, so that its adapter hands
// them on as they are (it checks that they agree); other formats map them.
inline constexpr std::int32_t kAudio = 0;
inline constexpr std::int32_t kEvent = 1;
inline constexpr std::int32_t kInput = 0;
inline constexpr std::int32_t kOutput = 1;
inline constexpr std::int32_t kMain = 0;
inline constexpr std::int32_t kAux = 1;
inline constexpr std::int32_t kMaxChannels = 32;

struct Info {
  std::int32_t MediaType = kAudio;
  std::int32_t Direction = kInput;
  std::int32_t ChannelCount = 0;
  std::string Name;
  std::int32_t BusType = kMain;
  // Reported when the bus has no live flag.
  bool IsActive = false;
  bool DefaultActive = false;
  // The live activation flag shared by all copies; may be empty.
  std::shared_ptr<std::atomic<bool>> Active;

  // The live flag when there is one, otherwise IsActive.
  bool CurrentlyActive() const { return Active ? Active->load(std::memory_order_acquire) : IsActive; }
};

class Configuration {
 public:
  std::vector<Info> AudioBuses;
  std::vector<Info> EventBuses;

  // 0 for an unknown media type.
  std::int32_t GetBusCount(std::int32_t mediaType, std::int32_t direction) const;
  // A copy with IsActive taken from the live flag; nothing when there is no
  // such bus.
  std::optional<Info> GetBusInfo(std::int32_t mediaType, std::int32_t direction, std::int32_t index) const;
  // The bus itself, for callers that keep a reference to its description.
  const Info* FindBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index) const;
  Error SetBusActive(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool state);

 private:
  const std::vector<Info>* list(std::int32_t mediaType) const;
};

// Collects buses and validates the whole configuration.
class Builder {
 public:
  Builder& WithAudioInput(std::string name, std::int32_t channels, std::int32_t busType = kMain,
                          bool defaultActive = true);
  Builder& WithAudioOutput(std::string name, std::int32_t channels, std::int32_t busType = kMain,
                           bool defaultActive = true);
  Builder& WithStereoInput(std::string name);
  Builder& WithStereoOutput(std::string name);
  Builder& WithEventInput(std::string name, std::int32_t channels = 16, std::int32_t busType = kMain,
                          bool defaultActive = true);
  Builder& WithEventOutput(std::string name, std::int32_t channels = 16, std::int32_t busType = kMain,
                           bool defaultActive = true);

  Error Validate() const;
  Result<Configuration> Build() const;
  // For configurations fixed in code: a failed validation is a programming
  // fault and throws std::logic_error with the validation message.
  Configuration MustBuild() const;

 private:
  Builder& add(std::int32_t mediaType, std::int32_t direction, std::string name, std::int32_t channels,
               std::int32_t busType, bool defaultActive);

  Configuration config_;
  std::vector<Error> errors_;
};

inline Builder NewBuilder() { return Builder(); }

// One stereo input "Stereo In" and one stereo output "Stereo Out", both main
// and active, each with its own live flag.
Configuration NewEffectStereo();
// The same two buses, built directly.
Configuration Stereo();

}  // namespace norvel::bus
