// IAudioProcessor: set-up, processing state and the per-block ProcessData with its
// parameter changes.
#pragma once

#include "vst3/base.h"
#include "vst3/events.h"

namespace vst3 {

// Describes how a host prepares an audio processor and hands it one block at a time. The host
// settles bus arrangements and sample size, passes a ProcessSetup, then calls process with a
// ProcessData that ties together buffers, parameter changes, events and timing. Parameter changes
// are nested: a list yields one queue per parameter, and a queue yields points placed by sample
// offset within the block. Each interface is a pointer to a table of functions taking the object
// first, so slot order must not change.
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
// The first three bits report transport state; those with Valid in their names say which
// ProcessContext fields may be read. A state of 1026 is kPlaying (2) plus kTempoValid (1024): the
// tempo is usable, the time signature is not.
enum ProcessContextFlags : uint32 {
  kPlaying = 1 << 1,
  kCycleActive = 1 << 2,
  kRecording = 1 << 3,
  kSystemTimeValid = 1 << 8,
  kProjectTimeMusicValid = 1 << 9,
  kTempoValid = 1 << 10,
  kBarPositionValid = 1 << 11,
  kCycleValid = 1 << 12,
  kTimeSigValid = 1 << 13,
  kSmpteValid = 1 << 14,
  kClockValid = 1 << 15,
  kContTimeValid = 1 << 17,
  kChordValid = 1 << 18,
};

inline constexpr SpeakerArrangement kSpeakerL = 1ull << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1ull << 1;
inline constexpr SpeakerArrangement kSpeakerC = 1ull << 2;
inline constexpr SpeakerArrangement kSpeakerLfe = 1ull << 3;
inline constexpr SpeakerArrangement kSpeakerLs = 1ull << 4;
inline constexpr SpeakerArrangement kSpeakerRs = 1ull << 5;
inline constexpr SpeakerArrangement kSpeakerSl = 1ull << 9;
inline constexpr SpeakerArrangement kSpeakerSr = 1ull << 10;
inline constexpr SpeakerArrangement kSpeakerM = 1ull << 19;
inline constexpr SpeakerArrangement kEmptyArrangement = 0;
// Mono has a speaker bit of its own, 1 << 19, so it equals neither a lone left nor a lone centre
// speaker.
inline constexpr SpeakerArrangement kMonoArrangement = kSpeakerM;
inline constexpr SpeakerArrangement kStereoArrangement = kSpeakerL | kSpeakerR;
inline constexpr SpeakerArrangement kQuadArrangement = kStereoArrangement | kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement kSurround50Arrangement = kQuadArrangement | kSpeakerC;
// The number of set bits is the channel count: stereo is 0x3, quad 0x33, 5.0 is 0x37 and this one
// 0x3F, six channels.
inline constexpr SpeakerArrangement kSurround51Arrangement = kSurround50Arrangement | kSpeakerLfe;
inline constexpr SpeakerArrangement kSurround70Arrangement = kSurround50Arrangement | kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement kSurround71Arrangement = kSurround70Arrangement | kSpeakerLfe;
inline constexpr uint32 kNoTail = 0;
// A marker rather than a length, to be tested before any arithmetic: adding 512 to it in uint32
// wraps to 511.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};
// Which union member is live is not recorded here; symbolicSampleSize in ProcessData decides it
// for the block's buses. Bit n of silenceFlags stands for channel n, so 0x3 marks both channels of
// a stereo bus silent.
struct AudioBusBuffers {
  int32 numChannels;
  uint64 silenceFlags;
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};
struct Chord {
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};
struct FrameRate {
  uint32 framesPerSecond;
  uint32 flags;
};
// Fields keep their place even when state marks them invalid, so a reader must check the matching
// flag before using one.
struct ProcessContext {
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};

struct IParameterChanges;
// A host may send a block with numSamples 0 just to deliver parameter changes, so those must be
// handled even when there is no audio to render. The context pointer may be null.
struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

// The host's parameter changes of one block, one queue per parameter.
inline constexpr TUID IParamValueQueue_iid = VST3_IID_BYTES(0x01263A18u, 0xED074F6Fu, 0x98C9D356u, 0x4686F9BAu);
struct IParamValueQueue;
struct IParamValueQueueVtbl {
  VST3_FUNKNOWN_SLOTS(IParamValueQueue);
  ParamID (*getParameterId)(IParamValueQueue* self);
  int32 (*getPointCount)(IParamValueQueue* self);
  // Both results come back through pointers, the return value being only the status. The offset
  // counts samples from the start of the block.
  tresult (*getPoint)(IParamValueQueue* self, int32 index, int32* sampleOffset, ParamValue* value);
  tresult (*addPoint)(IParamValueQueue* self, int32 sampleOffset, ParamValue value, int32* index);
};
struct IParamValueQueue {
  const IParamValueQueueVtbl* lpVtbl;
};

inline constexpr TUID IParameterChanges_iid = VST3_IID_BYTES(0xA4779663u, 0x0BB64A56u, 0xB44384A8u, 0x466FEB9Du);
struct IParameterChangesVtbl {
  VST3_FUNKNOWN_SLOTS(IParameterChanges);
  int32 (*getParameterCount)(IParameterChanges* self);
  IParamValueQueue* (*getParameterData)(IParameterChanges* self, int32 index);
  // The queue is the return value and its position in the list comes back through index; points
  // are then added to that queue.
  IParamValueQueue* (*addParameterData)(IParameterChanges* self, const ParamID* id, int32* index);
};
struct IParameterChanges {
  const IParameterChangesVtbl* lpVtbl;
};

inline constexpr TUID IAudioProcessor_iid = VST3_IID_BYTES(0x42043F99u, 0xB7DA453Cu, 0xA569E79Du, 0x9AAEC33Du);
struct IAudioProcessor;
struct IAudioProcessorVtbl {
  VST3_FUNKNOWN_SLOTS(IAudioProcessor);
  tresult (*setBusArrangements)(IAudioProcessor* self, SpeakerArrangement* inputs, int32 numIns,
                                SpeakerArrangement* outputs, int32 numOuts);
  // The answer goes into arr as a speaker mask, with dir and index together choosing the bus.
  tresult (*getBusArrangement)(IAudioProcessor* self, BusDirection dir, int32 index, SpeakerArrangement* arr);
  tresult (*canProcessSampleSize)(IAudioProcessor* self, int32 symbolicSampleSize);
  // UI thread, after set-up; a change is announced with restartComponent(kLatencyChanged).
  uint32 (*getLatencySamples)(IAudioProcessor* self);
  // UI thread, while the component is not active.
  tresult (*setupProcessing)(IAudioProcessor* self, ProcessSetup* setup);
  // UI thread or processing thread: light work only, no allocation.
  tresult (*setProcessing)(IAudioProcessor* self, TBool state);
  // Processing thread.
  tresult (*process)(IAudioProcessor* self, ProcessData* data);
  uint32 (*getTailSamples)(IAudioProcessor* self);
};
struct IAudioProcessor {
  const IAudioProcessorVtbl* lpVtbl;
};

}  // namespace vst3
