// What a registrable plug-in class is: its description and the processor it creates, the
// processor's optional capabilities, and the reusable processor base.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/bus/bus.h"
#include "framework/error/error.h"
#include "framework/io/io.h"
#include "framework/param/param.h"
#include "framework/process/context.h"
#include "framework/state/state.h"

namespace norvel {

// The audio and parameter object of one plug-in instance, which an instance drives.
// The optional capabilities below are detected once, when the instance is created, by asking
// whether the processor also derives from them.
class Processor {
 public:
  virtual ~Processor() = default;
  virtual Error Initialize(double sampleRate, std::int32_t maxBlockSize) = 0;
  // The bus configuration, or null for a processor without one. It must stay valid, at the same
  // address, for the processor's life.
  virtual bus::Configuration* GetBuses() = 0;
  // The parameter registry, or null. Same lifetime rule as the buses.
  virtual param::Registry* GetParameters() = 0;
  // May change with the set-up and the parameters. Answers on the main thread; after every host
  // call there the instance asks again and tells the host when the figure it read has changed.
  virtual std::uint32_t GetLatencySamples() = 0;
  virtual std::uint32_t GetTailSamples() = 0;
  // One block, or one chunk of a block cut at parameter changes. Runs on the audio thread: it
  // must not allocate, lock or block.
  virtual void ProcessAudio(process::Context& ctx) = 0;
  virtual Error SetActive(bool active) = 0;
};

class TerminatingProcessor {
 public:
  virtual ~TerminatingProcessor() = default;
  virtual Error Terminate() = 0;
};

// Plug-in data saved after the parameter values (the custom block of the state stream).
class StatefulProcessor {
 public:
  virtual ~StatefulProcessor() = default;
  // Reads and checks the data in full without changing anything, and returns what applies it;
  // that runs only once the whole state has loaded, so a state that fails changes nothing.
  virtual Result<state::CommitFunc> LoadCustomState(io::Reader& reader) = 0;
  virtual Error SaveCustomState(io::Writer& writer) = 0;
};

class ProcessingStateProcessor {
 public:
  virtual ~ProcessingStateProcessor() = default;
  virtual Error SetProcessing(bool processing) = 0;
};

// Told about every host automation point applied inside a block, on the audio thread.
class AutomationParameterProcessor {
 public:
  virtual ~AutomationParameterProcessor() = default;
  virtual void AutomationParameterChanged(std::uint32_t id, double normalized) = 0;
};

// Told about values set on the controller face, on the calling (usually the main) thread.
class ControllerParameterProcessor {
 public:
  virtual ~ControllerParameterProcessor() = default;
  virtual void ControllerParameterChanged(std::uint32_t id, double normalized) = 0;
};

// A processor with a bypass parameter of its own. The instance registers it after every other
// parameter, the program parameter included, so that adding it moves no other parameter's index.
class BypassProvider {
 public:
  virtual ~BypassProvider() = default;
  virtual std::shared_ptr<param::Parameter> BypassParameter() = 0;
};

// A processor with parameters that belong to how the host runs it rather than to its sound (no
// program holds them, as none holds the bypass). The instance registers them after the bypass, in
// order, so that adding one moves no other parameter's index.
class TrailingParameterProvider {
 public:
  virtual ~TrailingParameterProvider() = default;
  virtual std::vector<std::shared_ptr<param::Parameter>> TrailingParameters() = 0;
};

struct MIDIControllerMapping {
  std::uint32_t ParameterID = 0;
  bool Found = false;
};

class MIDIControllerMapper {
 public:
  virtual ~MIDIControllerMapper() = default;
  // channel 0..15, controller 0..129 (128 after-touch, 129 pitch-bend).
  virtual MIDIControllerMapping MIDIControllerAssignment(std::int32_t bus, std::int32_t channel,
                                                         std::int32_t controller) = 0;
};

class OutputEventCapacityProvider {
 public:
  virtual ~OutputEventCapacityProvider() = default;
  // How many output events one block of `maxBlockSize` samples may produce.
  virtual std::int32_t OutputEventCapacity(std::int32_t maxBlockSize) = 0;
};

struct FactoryProgramList {
  std::int32_t ID = 0;
  std::string Name;
  std::uint32_t ParameterID = 0;   // the program-change parameter the instance registers
  std::vector<std::string> Names;  // in program-index order
  std::int32_t DefaultIndex = 0;
};

class FactoryProgramProvider {
 public:
  virtual ~FactoryProgramProvider() = default;
  virtual FactoryProgramList FactoryPrograms() = 0;
  // Called on the main thread while processing is off and on the audio thread while it is on,
  // never on both at once.
  virtual void ApplyFactoryProgram(std::int32_t index) = 0;
};

// A controller state of its own instead of a second copy of the component state.
class EditorStateProvider {
 public:
  virtual ~EditorStateProvider() = default;
  virtual Error LoadEditorState(io::Reader& reader) = 0;
  virtual Error SaveEditorState(io::Writer& writer) = 0;
};

// One host call as seen by a tracing processor.
struct HostCall {
  std::string_view Method;  // "IAudioProcessor.process"
  std::array<std::int64_t, 3> Int{};
  double Float = 0;
};

class HostCallObserver {
 public:
  virtual ~HostCallObserver() = default;
  // Also called on the audio thread: must not allocate or block.
  virtual void ObserveHostCall(const HostCall& call) = 0;
};

// The framework's reusable processor: a registry, a bus configuration and optional hooks.
class BaseProcessor : public Processor {
 public:
  // Without a configuration the processor has one stereo input and one stereo output.
  explicit BaseProcessor(std::optional<bus::Configuration> buses = std::nullopt);

  Error Initialize(double sampleRate, std::int32_t maxBlockSize) override;
  bus::Configuration* GetBuses() override { return &buses; }
  param::Registry* GetParameters() override { return params.get(); }
  std::uint32_t GetLatencySamples() override { return 0; }
  std::uint32_t GetTailSamples() override { return 0; }
  void ProcessAudio(process::Context&) override {}
  // Deactivation calls onReset first.
  Error SetActive(bool active) override;

  std::unique_ptr<param::Registry> params;
  bus::Configuration buses;
  double sampleRate = 0;
  std::function<Error(double sampleRate, std::int32_t maxBlockSize)> onInitialize;
  std::function<Error(bool active)> onSetActive;
  std::function<void()> onReset;
};

inline std::unique_ptr<BaseProcessor> NewBaseProcessor(std::optional<bus::Configuration> buses = std::nullopt) {
  return std::make_unique<BaseProcessor>(std::move(buses));
}

namespace plugin {

inline constexpr ErrorValue ErrEmptyID{"plugin ID cannot be empty"};

// What a class is, in words of our own that each format adapter puts into its own terms (VST3
// sub-categories, CLAP features, LV2 plug-in classes).
enum class Feature : std::uint8_t { AudioEffect, PitchShifter, Stereo };

// The description of a plug-in class.
struct Info {
  // Reverse-domain identifier, never changed once released: every format names the class by it.
  // The VST3 class identifier is derived from it (UID), it is the CLAP plug-in ID as it stands,
  // and the LV2 plug-in URI is written from it (URI).
  std::string ID;
  std::string Name;
  std::string Version;
  std::string Vendor;
  // The VST3 sub-categories, as VST3SubCategories makes them from Features.
  std::string Category;
  std::string Description{};  // one plain sentence, for the hosts' plug-in browsers
  std::vector<Feature> Features{};
  // The names of the factory programs, in index order, as the class's processors list them
  // (FactoryProgramProvider): for hosts that list a class's presets without making an instance.
  std::vector<std::string> Programs{};

  Error ValidateUID() const;
  // The 16-byte class identifier: MD5 of ID with the version-4 and variant bits set.
  std::array<std::uint8_t, 16> UID() const;
  // The ID as a web address, its reversed domain first and the rest as the path:
  // "org.kovproject.brevik-2009" -> "https://kovproject.org/brevik-2009". Empty when the ID has
  // no two-label domain followed by a name.
  std::string URI() const {
    const std::size_t top = ID.find('.');
    const std::size_t name = top == std::string::npos ? top : ID.find('.', top + 1);
    if (top == 0 || name == std::string::npos || name == top + 1 || name + 1 == ID.size()) return {};
    return "https://" + ID.substr(top + 1, name - top - 1) + "." + ID.substr(0, top) + "/" + ID.substr(name + 1);
  }
};

// The VST3 sub-category text of a feature list, the words joined by "|": "Fx|Pitch Shift" for an
// audio-effect pitch shifter. Stereo has no word: a VST3 host reads the channels from the bus
// arrangements, and the classes have always been listed without it.
inline std::string VST3SubCategories(const std::vector<Feature>& features) {
  std::string text;
  for (Feature f : features) {
    std::string_view word;
    switch (f) {
      case Feature::AudioEffect:
        word = "Fx";
        break;
      case Feature::PitchShifter:
        word = "Pitch Shift";
        break;
      case Feature::Stereo:
        break;
    }
    if (word.empty()) continue;
    if (!text.empty()) text += '|';
    text += word;
  }
  return text;
}

// One registrable class.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual Info GetInfo() const = 0;
  // A new processor, or null when none can be made.
  virtual std::unique_ptr<Processor> CreateProcessor() const = 0;
};

}  // namespace plugin
}  // namespace norvel
