/*
 * Builds bus configurations and answers queries about them. A builder gathers buses and the errors
 * found on the way, and validation decides at the end whether a configuration comes out, as a
 * result or by an exception. Lookups choose the audio or event list by media type and then count
 * only the buses of the wanted direction. Activation goes through an atomic flag that each bus
 * gets when it is made and that its copies share, so a switch made through one copy is seen by the
 * others.
 */
#include "framework/bus/bus.h"

#include <stdexcept>

#include "framework/error/format.h"

namespace norvel::bus {

namespace {

Info makeBus(std::int32_t mediaType, std::int32_t direction, std::string name, std::int32_t channels,
             std::int32_t busType, bool defaultActive) {
  Info info;
  info.MediaType = mediaType;
  info.Direction = direction;
  info.ChannelCount = channels;
  info.Name = std::move(name);
  info.BusType = busType;
  info.IsActive = defaultActive;
  info.DefaultActive = defaultActive;
  // A fresh flag for each bus made. Copying the Info copies the pointer and not the flag, which
  // ties the copies together.
  info.Active = std::make_shared<std::atomic<bool>>(defaultActive);
  return info;
}

}  // namespace

// Null for an unknown media type, which the callers turn into a count of 0 or a bus not found.
const std::vector<Info>* Configuration::list(std::int32_t mediaType) const {
  if (mediaType == kAudio) return &AudioBuses;
  if (mediaType == kEvent) return &EventBuses;
  return nullptr;
}

std::int32_t Configuration::GetBusCount(std::int32_t mediaType, std::int32_t direction) const {
  const auto* buses = list(mediaType);
  if (buses == nullptr) return 0;
  std::int32_t n = 0;
  for (const auto& b : *buses) {
    if (b.Direction == direction) ++n;
  }
  return n;
}

// The index counts buses of one direction, not positions in the list. With input, output, input
// stored in that order, input 1 is the third entry. The pointer refers into the vector, so adding
// buses or destroying the configuration invalidates it.
const Info* Configuration::FindBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index) const {
  const auto* buses = list(mediaType);
  if (buses == nullptr || index < 0) return nullptr;
  std::int32_t n = 0;
  for (const auto& b : *buses) {
    if (b.Direction != direction) continue;
    if (n == index) return &b;
    ++n;
  }
  return nullptr;
}

std::optional<Info> Configuration::GetBusInfo(std::int32_t mediaType, std::int32_t direction,
                                              std::int32_t index) const {
  const Info* b = FindBus(mediaType, direction, index);
  if (b == nullptr) return std::nullopt;
  Info copy = *b;
  // A snapshot for the reader: IsActive may lag behind the live flag, which the copy still shares.
  copy.IsActive = b->CurrentlyActive();
  return copy;
}

Error Configuration::SetBusActive(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool state) {
  // FindBus is const for its other callers. Casting that away is valid because this method runs on
  // a non-const configuration.
  auto* b = const_cast<Info*>(FindBus(mediaType, direction, index));
  if (b == nullptr) {
    return Error::Wrap(std::string(ErrBusNotFound.message) + ": mediaType=" + std::to_string(mediaType) +
                           ", direction=" + std::to_string(direction) + ", index=" + std::to_string(index),
                       ErrBusNotFound);
  }
  if (b->Active) {
    // Pairs with the acquire load in CurrentlyActive. IsActive is not updated in this case, so the
    // current state must be read through CurrentlyActive.
    b->Active->store(state, std::memory_order_release);
  } else {
    b->IsActive = state;
  }
  return Error();
}

Builder& Builder::add(std::int32_t mediaType, std::int32_t direction, std::string name, std::int32_t channels,
                      std::int32_t busType, bool defaultActive) {
  // Faults are recorded rather than returned, so the chain of calls goes on and Validate can
  // report them together. The bus is added even so. These checks must come before name is moved
  // from below.
  if (name.empty()) {
    errors_.push_back(Error::Wrap(std::string(ErrMissingBusName.message) + " (" +
                                      (mediaType == kAudio ? "audio" : "event") + " " +
                                      (direction == kInput ? "input" : "output") + ")",
                                  ErrMissingBusName));
  }
  if (busType != kMain && busType != kAux) {
    errors_.push_back(
        Error::Wrap(std::string(ErrInvalidBusType.message) + " " + std::to_string(busType) + " for bus " + Quote(name),
                    ErrInvalidBusType));
  }
  auto& buses = mediaType == kAudio ? config_.AudioBuses : config_.EventBuses;
  buses.push_back(makeBus(mediaType, direction, std::move(name), channels, busType, defaultActive));
  return *this;
}

Builder& Builder::WithAudioInput(std::string name, std::int32_t channels, std::int32_t busType, bool defaultActive) {
  return add(kAudio, kInput, std::move(name), channels, busType, defaultActive);
}

Builder& Builder::WithAudioOutput(std::string name, std::int32_t channels, std::int32_t busType, bool defaultActive) {
  return add(kAudio, kOutput, std::move(name), channels, busType, defaultActive);
}

Builder& Builder::WithStereoInput(std::string name) { return WithAudioInput(std::move(name), 2); }

Builder& Builder::WithStereoOutput(std::string name) { return WithAudioOutput(std::move(name), 2); }

Builder& Builder::WithEventInput(std::string name, std::int32_t channels, std::int32_t busType, bool defaultActive) {
  return add(kEvent, kInput, std::move(name), channels, busType, defaultActive);
}

Builder& Builder::WithEventOutput(std::string name, std::int32_t channels, std::int32_t busType, bool defaultActive) {
  return add(kEvent, kOutput, std::move(name), channels, busType, defaultActive);
}

Error Builder::Validate() const {
  // Recorded errors come first and are reported jointly. The checks after them stop at the first
  // failure.
  if (!errors_.empty()) {
    Error joined = Error::Join(errors_);
    return Error::Wrap("builder errors: " + joined.Message(), joined);
  }
  bool mainOutput = false;
  for (const auto* buses : {&config_.AudioBuses, &config_.EventBuses}) {
    for (const auto& b : *buses) {
      // A main output of either kind is enough, so a plug-in that only sends events passes too.
      if (b.Direction == kOutput && b.BusType == kMain) mainOutput = true;
    }
  }
  if (!mainOutput) return ErrNoMainOutputBus;
  // Only audio buses have their channel count checked: 1 to kMaxChannels pass, while 0 and 33 are
  // refused.
  for (const auto& b : config_.AudioBuses) {
    if (b.ChannelCount <= 0) {
      return Error::Wrap(std::string(ErrInvalidChannelCount.message) + " " + std::to_string(b.ChannelCount) +
                             " for bus " + Quote(b.Name),
                         ErrInvalidChannelCount);
    }
    if (b.ChannelCount > kMaxChannels) {
      return Error::Wrap(std::string(ErrChannelCountTooHigh.message) + ": " + std::to_string(b.ChannelCount) +
                             " exceeds " + std::to_string(kMaxChannels) + " for bus " + Quote(b.Name),
                         ErrChannelCountTooHigh);
    }
  }
  return Error();
}

Result<Configuration> Builder::Build() const {
  if (Error err = Validate()) return err;
  // Returns a copy and leaves the builder usable. Configurations built from the same builder share
  // their buses' live flags.
  return config_;
}

Configuration Builder::MustBuild() const {
  if (Error err = Validate()) throw std::logic_error("bus configuration: " + err.Message());
  return config_;
}

Configuration NewEffectStereo() {
  // Each call starts a new builder, so two configurations made here switch their buses
  // independently.
  return NewBuilder().WithStereoInput("Stereo In").WithStereoOutput("Stereo Out").MustBuild();
}

Configuration Stereo() {
  Configuration c;
  // Made without a builder, so no validation runs. The values have to satisfy its rules as
  // written.
  c.AudioBuses.push_back(makeBus(kAudio, kInput, "Stereo In", 2, kMain, true));
  c.AudioBuses.push_back(makeBus(kAudio, kOutput, "Stereo Out", 2, kMain, true));
  return c;
}

}  // namespace norvel::bus
