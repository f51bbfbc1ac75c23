// What the test module's processors tell a test through the ABI: their class names and
// parameter IDs, and the custom payload of their saved state, decoded.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace coretest {

inline constexpr const char* kClassID = "org.kovproject.coretest";
inline constexpr const char* kPlainClassID = "org.kovproject.coretest-plain";
inline constexpr const char* kClassName = "CoreTest";
inline constexpr const char* kPlainClassName = "CoreTest Plain";

// Parameter IDs of the full class.
inline constexpr std::uint32_t kGain = 1;      // 0..1, default 0.5
inline constexpr std::uint32_t kCutoff = 2;    // 20..20000 Hz, logarithmic
inline constexpr std::uint32_t kMode = 3;      // choice Off/On
inline constexpr std::uint32_t kFault = 4;     // > 0.5: ProcessAudio faults
inline constexpr std::uint32_t kLatency = 5;   // 0..100 samples, stepped
inline constexpr std::uint32_t kRecord = 6;    // > 0.5: ProcessAudio calls and context snapshots are logged
inline constexpr std::uint32_t kRefuse = 7;    // > 0.5: SetProcessing and Terminate fail
inline constexpr std::uint32_t kProgram = 15;  // the factory-program parameter
inline constexpr std::int32_t kProgramListID = 3;
inline constexpr const char* kProgramListName = "Test Bank";
inline const std::vector<std::string> kProgramNames = {"Init", "Soft", "Loud", "Wide", "Dark"};
// Program i sets the gain to i / 10.
inline constexpr std::int32_t kDefaultProgram = 0;

// Parameter IDs of the plain class.
inline constexpr std::uint32_t kPlainGain = 10;
inline constexpr std::uint32_t kPlainPan = 11;

// One logged ProcessAudio call.
struct CallRecord {
  std::int32_t numSamples = 0;
  std::int32_t inputChannels = 0;
  std::int32_t outputChannels = 0;
  std::int32_t eventCount = 0;
  std::array<std::int32_t, 4> eventOffsets{};
  std::array<std::uint8_t, 4> eventNotes{};
  std::array<std::uint8_t, 4> eventVelocities{};
  std::array<std::uint8_t, 4> eventTypes{};
  std::int64_t projectTimeSamples = 0;
  std::int64_t continuousTimeSamples = 0;
  double projectTimeMusic = 0;
  double barPositionMusic = 0;
  double tempo = 0;
  double sampleRate = 0;
  std::uint8_t playing = 0;
  double gain = 0;                     // the gain parameter's normalized value during the call
  std::int32_t maxBlockSize = 0;       // the context's, i.e. the one set up
  std::uint32_t coalescedChanges = 0;  // the block's, as the context counts them
  std::uint32_t droppedChanges = 0;
};

// What the context held when the processor was stopped or deactivated (while calls are logged).
struct ContextSnapshot {
  std::uint32_t changes = 0;
  std::uint32_t coalesced = 0;
  std::uint32_t dropped = 0;
  std::uint32_t inputEvents = 0;
  std::uint32_t outputEvents = 0;
  friend bool operator==(const ContextSnapshot&, const ContextSnapshot&) = default;
};

// The custom payload, decoded.
struct Payload {
  std::uint32_t persistent = 0;
  std::uint64_t totalCalls = 0;
  std::vector<CallRecord> calls;  // the most recent ones, oldest first
  std::vector<std::int32_t> appliedPrograms;
  std::vector<std::int32_t> midiQueries;     // controller numbers asked about
  std::vector<std::uint32_t> automation;     // parameter IDs told through AutomationParameterChanged
  std::vector<double> automationValues;      // and the values, one per ID
  std::vector<std::uint32_t> controllerIDs;  // the same for ControllerParameterChanged
  std::vector<double> controllerValues;
  std::uint32_t terminations = 0;
  std::uint32_t liveProcessors = 0;  // full processors in existence in this process
  ContextSnapshot atStop;            // taken when processing is switched off
  ContextSnapshot atDeactivation;    // taken by the processor's own SetActive(false)
};

// Decodes the custom payload of a saved state stream (the whole stream); false when it is not
// one of ours.
bool DecodeState(const std::vector<std::uint8_t>& state, Payload* out);

inline constexpr char kPayloadMagic[4] = {'C', 'T', 'S', 'T'};

}  // namespace coretest
