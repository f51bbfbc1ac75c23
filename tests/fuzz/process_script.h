// The language of the process target's inputs, shared with the seed generator: a class byte,
// then operations a host performs on one instance, each an opcode byte and its operands.
//
// Operands are mostly selector bytes: a selector below the size of its table picks an entry
// (the values hosts really send and the edge cases), any other reads a raw value after it.
#pragma once

#include <cstdint>
#include <limits>

namespace fuzz::script {

enum Op : std::uint8_t {
  kInitialize,  // IComponent::initialize
  kTerminate,   // IComponent::terminate
  kSetup,       // rate selector [f64], block selector [i32], flags (bit 0 offline, bit 1 64-bit samples)
  kActive,      // u8: bit 0 is the state
  kProcessing,  // u8: bit 0 is the state
  kBlock,       // one process call, see below
  kSetParam,    // parameter selector [u32], value selector [f64]: IEditController::setParamNormalized
  kLoadState,   // u8 face (component, controller, controller's component state), u16 length, bytes
  kRoundTrip,   // getState, then setState with it: nothing may change
  kProgram,     // u8 program index: the program parameter set from the controller
  kOpCount
};

// kBlock: length selector [i32]; bus flags (u8, below); signal kind (u8: 0 silence, 1 sine with a
// u8 frequency step of 20 Hz, 2 noise with a u32 seed, 3 a u8 count of special samples, each a u16
// position, a u8 index into kSpecials and a u8 channel, 4 a u16 count of raw f32 samples repeated
// over the block); u8 count of parameter queues (below 9), each a parameter selector [u32] and a u8
// count of points (below 9), each an offset selector [i32] and a value selector [f64]; u8 count of
// note-ons (below 5), each an offset selector [i32] and a u8 pitch; process-context selector (u8: 0
// none, 1 playing at 120 BPM, any other: u32 state, f64 tempo, f64 quarter notes, u64 project time);
// u8 whose bit 0 asks for 64-bit samples.
enum BusFlags : std::uint8_t {
  kNullInputs = 1 << 0,
  kNoInputBus = 1 << 1,
  kMonoInput = 1 << 2,
  kMissingInputChannel = 1 << 3,
  kNullOutputs = 1 << 4,
  kNoOutputBus = 1 << 5,
  kMonoOutput = 1 << 6,
  kMissingOutputChannel = 1 << 7,
};

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline constexpr double kRates[] = {48000, 44100, 96000, 192000, 8000, 22050, 7999.5, 192000.5, 0, -44100, kNaN, kInf};
inline constexpr std::int32_t kBlocks[] = {512, 64, 256, 1024, 8192, 16384, 1, 16385, 0, -1};
// Longer blocks than this are not sent: the host's buffers hold this many samples.
inline constexpr std::int32_t kMaxBlock = 16400;
inline constexpr std::int32_t kLengths[] = {512, 0, 1, 64, 128, 256, 1024, 4096, 8192, 16384, 16385, -1};
// Parameter selectors below this are IDs themselves (valid ones and unknown ones).
inline constexpr std::uint8_t kDirectIDs = 200;
inline constexpr double kValues[] = {0, 1, 0.5, 0.25, 0.75, kNaN, kInf, -kInf, -0.5, 1.5, 4.9e-324, -0.0};
// A value selector of 255 reads a raw f64; those between kValues and 255 step through 0..1.
inline constexpr std::uint8_t kRawValue = 255;
// Offset selectors: 0, half, last, length, length + 1, -1, the largest and the smallest.
inline constexpr std::uint8_t kSpecialOffsets = 8;
inline constexpr float kSpecials[] = {std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      1e30f,
                                      -1e30f,
                                      1e-40f,
                                      std::numeric_limits<float>::max(),
                                      1.0f};

}  // namespace fuzz::script
