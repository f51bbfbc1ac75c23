// Our declarations of the VST3 binary interface on Linux x86-64: result codes, interface
// identifiers, the function tables of every interface the module implements or calls, and the
// records passed through them. An interface pointer is the address of an object whose first word
// points to its function table; every function receives that pointer first.
//
// The static_asserts at the end pin every record's size and field offsets and every function
// table's slots; the identifier bytes are pinned by tests. Nothing here may change without
// breaking hosts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst3 {

// ---------------------------------------------------------------------------------------------
// Basic types

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using tresult = int32;
using TSize = int64;
using TBool = uint8;  // one byte: never an int
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = char16[128];
using CString = const char8*;
using FIDString = const char8*;
using TUID = int8[16];
using UCoord = int32;
using ParamID = uint32;
using ParamValue = double;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;
using TQuarterNotes = double;
using TSamples = int64;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using TimerInterval = uint64;
using FileDescriptor = int;
using ScaleFactor = float;

// ---------------------------------------------------------------------------------------------
// Result codes (the plain small integers used on Linux)

inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// ---------------------------------------------------------------------------------------------
// Interface identifiers: the four published 32-bit words, each stored most significant byte
// first (the byte order used on Linux).

#define VST3_IID_BYTES(w0, w1, w2, w3)                                                  \
  {                                                                                     \
    static_cast<int8>(((w0) >> 24) & 0xFF), static_cast<int8>(((w0) >> 16) & 0xFF),     \
        static_cast<int8>(((w0) >> 8) & 0xFF), static_cast<int8>((w0)&0xFF),            \
        static_cast<int8>(((w1) >> 24) & 0xFF), static_cast<int8>(((w1) >> 16) & 0xFF), \
        static_cast<int8>(((w1) >> 8) & 0xFF), static_cast<int8>((w1)&0xFF),            \
        static_cast<int8>(((w2) >> 24) & 0xFF), static_cast<int8>(((w2) >> 16) & 0xFF), \
        static_cast<int8>(((w2) >> 8) & 0xFF), static_cast<int8>((w2)&0xFF),            \
        static_cast<int8>(((w3) >> 24) & 0xFF), static_cast<int8>(((w3) >> 16) & 0xFF), \
        static_cast<int8>(((w3) >> 8) & 0xFF), static_cast<int8>((w3)&0xFF)             \
  }

inline constexpr TUID FUnknown_iid = VST3_IID_BYTES(0x00000000u, 0x00000000u, 0xC0000000u, 0x00000046u);
inline constexpr TUID IPluginBase_iid = VST3_IID_BYTES(0x22888DDBu, 0x156E45AEu, 0x8358B348u, 0x08190625u);
inline constexpr TUID IPluginFactory_iid = VST3_IID_BYTES(0x7A4D811Cu, 0x52114A1Fu, 0xAED9D2EEu, 0x0B43BF9Fu);
inline constexpr TUID IPluginFactory2_iid =
    VST3_IID_BYTES(0x0007B650u, 0xF24B4C0Bu, 0xA464EDB9u, 0xF00B2ABBu);
inline constexpr TUID IPluginFactory3_iid =
    VST3_IID_BYTES(0x4555A2ABu, 0xC1234E57u, 0x9B122910u, 0x36878931u);
inline constexpr TUID IComponent_iid = VST3_IID_BYTES(0xE831FF31u, 0xF2D54301u, 0x928EBBEEu, 0x25697802u);
inline constexpr TUID IAudioProcessor_iid =
    VST3_IID_BYTES(0x42043F99u, 0xB7DA453Cu, 0xA569E79Du, 0x9AAEC33Du);
inline constexpr TUID IEditController_iid =
    VST3_IID_BYTES(0xDCD7BBE3u, 0x7742448Du, 0xA874AACCu, 0x979C759Eu);
inline constexpr TUID IMidiMapping_iid = VST3_IID_BYTES(0xDF0FF9F7u, 0x49B74669u, 0xB63AB732u, 0x7ADBF5E5u);
inline constexpr TUID IUnitInfo_iid = VST3_IID_BYTES(0x3D4BD6B5u, 0x913A4FD2u, 0xA886E768u, 0xA5EB92C1u);
inline constexpr TUID IConnectionPoint_iid =
    VST3_IID_BYTES(0x70A4156Fu, 0x6E6E4026u, 0x989148BFu, 0xAA60D8D1u);
inline constexpr TUID IPlugView_iid = VST3_IID_BYTES(0x5BC32507u, 0xD06049EAu, 0xA6151B52u, 0x2B755B29u);
inline constexpr TUID IPlugViewContentScaleSupport_iid =
    VST3_IID_BYTES(0x65ED9690u, 0x8AC44525u, 0x8AADEF7Au, 0x72EA703Fu);
inline constexpr TUID IPlugFrame_iid = VST3_IID_BYTES(0x367FAF01u, 0xAFA94693u, 0x8D4DA2A0u, 0xED0882A3u);
inline constexpr TUID IRunLoop_iid = VST3_IID_BYTES(0x18C35366u, 0x97764F1Au, 0x9C5B8385u, 0x7A871389u);
inline constexpr TUID ITimerHandler_iid = VST3_IID_BYTES(0x10BDD94Fu, 0x41424774u, 0x821FAD8Fu, 0xECA72CA9u);
inline constexpr TUID IEventHandler_iid = VST3_IID_BYTES(0x561E65C9u, 0x13A0496Fu, 0x813A2C35u, 0x654D7983u);
inline constexpr TUID IBStream_iid = VST3_IID_BYTES(0xC3BF6EA2u, 0x30994752u, 0x9B6BF990u, 0x1EE33E9Bu);
inline constexpr TUID IComponentHandler_iid =
    VST3_IID_BYTES(0x93A0BEA3u, 0x0BD045DBu, 0x8E890B0Cu, 0xC1E46AC6u);
inline constexpr TUID IComponentHandler2_iid =
    VST3_IID_BYTES(0xF040B4B3u, 0xA36045ECu, 0xABCDC045u, 0xB4D5A2CCu);
inline constexpr TUID IParameterChanges_iid =
    VST3_IID_BYTES(0xA4779663u, 0x0BB64A56u, 0xB44384A8u, 0x466FEB9Du);
inline constexpr TUID IParamValueQueue_iid =
    VST3_IID_BYTES(0x01263A18u, 0xED074F6Fu, 0x98C9D356u, 0x4686F9BAu);
inline constexpr TUID IEventList_iid = VST3_IID_BYTES(0x3A2C4214u, 0x346349FEu, 0xB2C4F397u, 0xB9695A44u);
inline constexpr TUID IHostApplication_iid =
    VST3_IID_BYTES(0x58E595CCu, 0xDB2D4969u, 0x8B6AAF8Cu, 0x36A664E5u);
inline constexpr TUID IAttributeList_iid = VST3_IID_BYTES(0x1E5F0AEBu, 0xCC7F4533u, 0xA2544011u, 0x38AD5EE4u);
inline constexpr TUID IMessage_iid = VST3_IID_BYTES(0x936F033Bu, 0xC6C047DBu, 0xBB0882F8u, 0x13C1E613u);

#undef VST3_IID_BYTES

// Compares two 16-byte identifiers over all their bytes.
inline bool IIDEqual(const int8* a, const int8* b) {
  for (int i = 0; i < 16; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Constants and enumerations

enum FactoryFlags : int32 {
  kNoFlags = 0,
  kClassesDiscardable = 1 << 0,
  kLicenseCheck = 1 << 1,
  kComponentNonDiscardable = 1 << 3,
  kUnicode = 1 << 4,
};
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";

enum MediaTypes : int32 { kAudio = 0, kEvent = 1, kNumMediaTypes = 2 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1, kIsControlVoltage = 2 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };

enum RestartFlags : int32 {
  kReloadComponent = 1,
  kIoChanged = 2,
  kParamValuesChanged = 4,
  kLatencyChanged = 8,
  kParamTitlesChanged = 16,
  kMidiCCAssignmentChanged = 32,
  kNoteExpressionChanged = 64,
  kIoTitlesChanged = 128,
  kPrefetchableSupportChanged = 256,
  kRoutingInfoChanged = 512,
  kKeyswitchChanged = 1024,
  kParamIDMappingChanged = 2048,
};

enum ParameterFlags : int32 {
  kParamNoFlags = 0,
  kCanAutomate = 1,
  kIsReadOnly = 2,
  kIsWrapAround = 4,
  kIsList = 8,
  kIsHidden = 16,
  kIsProgramChange = 0x8000,
  kIsBypass = 0x10000,
};

enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

enum EventTypes : uint16 {
  kNoteOnEvent = 0,
  kNoteOffEvent = 1,
  kDataEvent = 2,
  kPolyPressureEvent = 3,
  kNoteExpressionValueEvent = 4,
  kNoteExpressionTextEvent = 5,
  kChordEvent = 6,
  kScaleEvent = 7,
  kNoteExpressionIntValueEvent = 8,
  kLegacyMIDICCOutEvent = 65535,
};
enum EventFlags : uint16 { kIsLive = 1, kUserReserved1 = 0x4000, kUserReserved2 = 0x8000 };

inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;
inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;
inline constexpr CtrlNumber kAfterTouch = 128;
inline constexpr CtrlNumber kPitchBend = 129;
inline constexpr CtrlNumber kCountCtrlNumber = 130;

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
inline constexpr SpeakerArrangement kSpeakerM = 1ull << 19;
inline constexpr SpeakerArrangement kEmptyArrangement = 0;
inline constexpr SpeakerArrangement kMonoArrangement = kSpeakerM;
inline constexpr SpeakerArrangement kStereoArrangement = kSpeakerL | kSpeakerR;

inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kEditorViewType = "editor";

// ---------------------------------------------------------------------------------------------
// Records (natural alignment, no packing)

struct PFactoryInfo {
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};

struct PClassInfo {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};

struct PClassInfo2 {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};

struct ViewRect {
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};

struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32 stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

struct AudioBusBuffers {
  int32 numChannels;
  uint64 silenceFlags;
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

struct IParameterChanges;
struct IEventList;

struct Chord {
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};

struct FrameRate {
  uint32 framesPerSecond;
  uint32 flags;
};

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

struct NoteOnEvent {
  int16 channel;
  int16 pitch;
  float tuning;
  float velocity;
  int32 length;
  int32 noteId;
};

struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;
  float tuning;
};

struct DataEvent {
  uint32 size;
  uint32 type;
  const uint8* bytes;
};

struct PolyPressureEvent {
  int16 channel;
  int16 pitch;
  float pressure;
  int32 noteId;
};

struct NoteExpressionValueEvent {
  uint32 typeId;
  int32 noteId;
  double value;
};

struct NoteExpressionTextEvent {
  uint32 typeId;
  int32 noteId;
  uint32 textLen;
  const TChar* text;
};

struct ChordEvent {
  int16 root;
  int16 bassNote;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};

struct ScaleEvent {
  int16 root;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};

struct NoteExpressionIntValueEvent {
  uint32 typeId;
  int32 noteId;
  uint64 value;
};

struct LegacyMIDICCOutEvent {
  uint8 controlNumber;
  int8 channel;
  int8 value;
  int8 value2;
};

struct Event {
  int32 busIndex;
  int32 sampleOffset;
  TQuarterNotes ppqPosition;
  uint16 flags;
  uint16 type;
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionValueEvent noteExpressionValue;
    NoteExpressionTextEvent noteExpressionText;
    NoteExpressionIntValueEvent noteExpressionIntValue;
    ChordEvent chord;
    ScaleEvent scale;
    LegacyMIDICCOutEvent midiCCOut;
  };
};

struct UnitInfo {
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};

struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32 programCount;
};

// ---------------------------------------------------------------------------------------------
// Interfaces. Each is a record holding only its table pointer; the table repeats the slots of
// its bases first. `Self` is the interface's own pointer type, so a face can be called directly.

#define VST3_FUNKNOWN_SLOTS(Self)                                     \
  tresult (*queryInterface)(Self * self, const TUID iid, void** obj); \
  uint32 (*addRef)(Self * self);                                      \
  uint32 (*release)(Self * self)

#define VST3_PLUGINBASE_SLOTS(Self)                              \
  VST3_FUNKNOWN_SLOTS(Self);                                     \
  tresult (*initialize)(Self * self, struct FUnknown * context); \
  tresult (*terminate)(Self * self)

struct FUnknown;
struct FUnknownVtbl {
  VST3_FUNKNOWN_SLOTS(FUnknown);
};
struct FUnknown {
  const FUnknownVtbl* lpVtbl;
};

struct IPluginBase;
struct IPluginBaseVtbl {
  VST3_PLUGINBASE_SLOTS(IPluginBase);
};
struct IPluginBase {
  const IPluginBaseVtbl* lpVtbl;
};

struct IPluginFactory;
struct IPluginFactoryVtbl {
  VST3_FUNKNOWN_SLOTS(IPluginFactory);
  tresult (*getFactoryInfo)(IPluginFactory* self, PFactoryInfo* info);
  int32 (*countClasses)(IPluginFactory* self);
  tresult (*getClassInfo)(IPluginFactory* self, int32 index, PClassInfo* info);
  // cid and iid are 16-byte binary identifiers, typed as strings by the standard.
  tresult (*createInstance)(IPluginFactory* self, FIDString cid, FIDString iid, void** obj);
};
struct IPluginFactory {
  const IPluginFactoryVtbl* lpVtbl;
};

struct IBStream;
struct IBStreamVtbl {
  VST3_FUNKNOWN_SLOTS(IBStream);
  tresult (*read)(IBStream* self, void* buffer, int32 numBytes, int32* numBytesRead);
  tresult (*write)(IBStream* self, void* buffer, int32 numBytes, int32* numBytesWritten);
  tresult (*seek)(IBStream* self, int64 pos, int32 mode, int64* result);
  tresult (*tell)(IBStream* self, int64* pos);
};
struct IBStream {
  const IBStreamVtbl* lpVtbl;
};

struct IComponent;
struct IComponentVtbl {
  VST3_PLUGINBASE_SLOTS(IComponent);
  tresult (*getControllerClassId)(IComponent* self, TUID classId);
  tresult (*setIoMode)(IComponent* self, IoMode mode);
  int32 (*getBusCount)(IComponent* self, MediaType type, BusDirection dir);
  tresult (*getBusInfo)(IComponent* self, MediaType type, BusDirection dir, int32 index, BusInfo* bus);
  tresult (*getRoutingInfo)(IComponent* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
  tresult (*activateBus)(IComponent* self, MediaType type, BusDirection dir, int32 index, TBool state);
  tresult (*setActive)(IComponent* self, TBool state);
  tresult (*setState)(IComponent* self, IBStream* state);
  tresult (*getState)(IComponent* self, IBStream* state);
};
struct IComponent {
  const IComponentVtbl* lpVtbl;
};

struct IAudioProcessor;
struct IAudioProcessorVtbl {
  VST3_FUNKNOWN_SLOTS(IAudioProcessor);
  tresult (*setBusArrangements)(IAudioProcessor* self, SpeakerArrangement* inputs, int32 numIns,
                                SpeakerArrangement* outputs, int32 numOuts);
  tresult (*getBusArrangement)(IAudioProcessor* self, BusDirection dir, int32 index, SpeakerArrangement* arr);
  tresult (*canProcessSampleSize)(IAudioProcessor* self, int32 symbolicSampleSize);
  uint32 (*getLatencySamples)(IAudioProcessor* self);
  tresult (*setupProcessing)(IAudioProcessor* self, ProcessSetup* setup);
  tresult (*setProcessing)(IAudioProcessor* self, TBool state);
  tresult (*process)(IAudioProcessor* self, ProcessData* data);
  uint32 (*getTailSamples)(IAudioProcessor* self);
};
struct IAudioProcessor {
  const IAudioProcessorVtbl* lpVtbl;
};

struct IComponentHandler;
struct IPlugView;

struct IEditController;
struct IEditControllerVtbl {
  VST3_PLUGINBASE_SLOTS(IEditController);
  tresult (*setComponentState)(IEditController* self, IBStream* state);
  tresult (*setState)(IEditController* self, IBStream* state);
  tresult (*getState)(IEditController* self, IBStream* state);
  int32 (*getParameterCount)(IEditController* self);
  tresult (*getParameterInfo)(IEditController* self, int32 paramIndex, ParameterInfo* info);
  tresult (*getParamStringByValue)(IEditController* self, ParamID id, ParamValue valueNormalized,
                                   TChar* string);
  tresult (*getParamValueByString)(IEditController* self, ParamID id, TChar* string,
                                   ParamValue* valueNormalized);
  ParamValue (*normalizedParamToPlain)(IEditController* self, ParamID id, ParamValue valueNormalized);
  ParamValue (*plainParamToNormalized)(IEditController* self, ParamID id, ParamValue plainValue);
  ParamValue (*getParamNormalized)(IEditController* self, ParamID id);
  tresult (*setParamNormalized)(IEditController* self, ParamID id, ParamValue value);
  tresult (*setComponentHandler)(IEditController* self, IComponentHandler* handler);
  IPlugView* (*createView)(IEditController* self, FIDString name);
};
struct IEditController {
  const IEditControllerVtbl* lpVtbl;
};

struct IMidiMapping;
struct IMidiMappingVtbl {
  VST3_FUNKNOWN_SLOTS(IMidiMapping);
  tresult (*getMidiControllerAssignment)(IMidiMapping* self, int32 busIndex, int16 channel,
                                         CtrlNumber midiControllerNumber, ParamID* id);
};
struct IMidiMapping {
  const IMidiMappingVtbl* lpVtbl;
};

struct IUnitInfo;
struct IUnitInfoVtbl {
  VST3_FUNKNOWN_SLOTS(IUnitInfo);
  int32 (*getUnitCount)(IUnitInfo* self);
  tresult (*getUnitInfo)(IUnitInfo* self, int32 unitIndex, UnitInfo* info);
  int32 (*getProgramListCount)(IUnitInfo* self);
  tresult (*getProgramListInfo)(IUnitInfo* self, int32 listIndex, ProgramListInfo* info);
  tresult (*getProgramName)(IUnitInfo* self, ProgramListID listId, int32 programIndex, TChar* name);
  tresult (*getProgramInfo)(IUnitInfo* self, ProgramListID listId, int32 programIndex, CString attributeId,
                            TChar* attributeValue);
  tresult (*hasProgramPitchNames)(IUnitInfo* self, ProgramListID listId, int32 programIndex);
  tresult (*getProgramPitchName)(IUnitInfo* self, ProgramListID listId, int32 programIndex, int16 midiPitch,
                                 TChar* name);
  UnitID (*getSelectedUnit)(IUnitInfo* self);
  tresult (*selectUnit)(IUnitInfo* self, UnitID unitId);
  tresult (*getUnitByBus)(IUnitInfo* self, MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                          UnitID* unitId);
  tresult (*setUnitProgramData)(IUnitInfo* self, int32 listOrUnitId, int32 programIndex, IBStream* data);
};
struct IUnitInfo {
  const IUnitInfoVtbl* lpVtbl;
};

struct IPlugFrame;
struct IPlugViewVtbl {
  VST3_FUNKNOWN_SLOTS(IPlugView);
  tresult (*isPlatformTypeSupported)(IPlugView* self, FIDString type);
  // For "X11EmbedWindowID" the parent window's id travels in the pointer's value.
  tresult (*attached)(IPlugView* self, void* parent, FIDString type);
  tresult (*removed)(IPlugView* self);
  tresult (*onWheel)(IPlugView* self, float distance);
  tresult (*onKeyDown)(IPlugView* self, char16 key, int16 keyCode, int16 modifiers);
  tresult (*onKeyUp)(IPlugView* self, char16 key, int16 keyCode, int16 modifiers);
  tresult (*getSize)(IPlugView* self, ViewRect* size);
  tresult (*onSize)(IPlugView* self, ViewRect* newSize);
  tresult (*onFocus)(IPlugView* self, TBool state);
  tresult (*setFrame)(IPlugView* self, IPlugFrame* frame);
  tresult (*canResize)(IPlugView* self);
  tresult (*checkSizeConstraint)(IPlugView* self, ViewRect* rect);
};
struct IPlugView {
  const IPlugViewVtbl* lpVtbl;
};

struct IPlugViewContentScaleSupport;
struct IPlugViewContentScaleSupportVtbl {
  VST3_FUNKNOWN_SLOTS(IPlugViewContentScaleSupport);
  tresult (*setContentScaleFactor)(IPlugViewContentScaleSupport* self, ScaleFactor factor);
};
struct IPlugViewContentScaleSupport {
  const IPlugViewContentScaleSupportVtbl* lpVtbl;
};

struct IPlugFrameVtbl {
  VST3_FUNKNOWN_SLOTS(IPlugFrame);
  tresult (*resizeView)(IPlugFrame* self, IPlugView* view, ViewRect* newSize);
};
struct IPlugFrame {
  const IPlugFrameVtbl* lpVtbl;
};

struct ITimerHandler;
struct ITimerHandlerVtbl {
  VST3_FUNKNOWN_SLOTS(ITimerHandler);
  void (*onTimer)(ITimerHandler* self);
};
struct ITimerHandler {
  const ITimerHandlerVtbl* lpVtbl;
};

struct IEventHandler;
struct IEventHandlerVtbl {
  VST3_FUNKNOWN_SLOTS(IEventHandler);
  void (*onFDIsSet)(IEventHandler* self, FileDescriptor fd);
};
struct IEventHandler {
  const IEventHandlerVtbl* lpVtbl;
};

struct IRunLoop;
struct IRunLoopVtbl {
  VST3_FUNKNOWN_SLOTS(IRunLoop);
  tresult (*registerEventHandler)(IRunLoop* self, IEventHandler* handler, FileDescriptor fd);
  tresult (*unregisterEventHandler)(IRunLoop* self, IEventHandler* handler);
  tresult (*registerTimer)(IRunLoop* self, ITimerHandler* handler, TimerInterval milliseconds);
  tresult (*unregisterTimer)(IRunLoop* self, ITimerHandler* handler);
};
struct IRunLoop {
  const IRunLoopVtbl* lpVtbl;
};

struct IComponentHandlerVtbl {
  VST3_FUNKNOWN_SLOTS(IComponentHandler);
  tresult (*beginEdit)(IComponentHandler* self, ParamID id);
  tresult (*performEdit)(IComponentHandler* self, ParamID id, ParamValue valueNormalized);
  tresult (*endEdit)(IComponentHandler* self, ParamID id);
  tresult (*restartComponent)(IComponentHandler* self, int32 flags);
};
struct IComponentHandler {
  const IComponentHandlerVtbl* lpVtbl;
};

// Derives from FUnknown only: its slot 3 is setDirty.
struct IComponentHandler2;
struct IComponentHandler2Vtbl {
  VST3_FUNKNOWN_SLOTS(IComponentHandler2);
  tresult (*setDirty)(IComponentHandler2* self, TBool state);
  tresult (*requestOpenEditor)(IComponentHandler2* self, FIDString name);
  tresult (*startGroupEdit)(IComponentHandler2* self);
  tresult (*finishGroupEdit)(IComponentHandler2* self);
};
struct IComponentHandler2 {
  const IComponentHandler2Vtbl* lpVtbl;
};

struct IParamValueQueue;
struct IParamValueQueueVtbl {
  VST3_FUNKNOWN_SLOTS(IParamValueQueue);
  ParamID (*getParameterId)(IParamValueQueue* self);
  int32 (*getPointCount)(IParamValueQueue* self);
  tresult (*getPoint)(IParamValueQueue* self, int32 index, int32* sampleOffset, ParamValue* value);
  tresult (*addPoint)(IParamValueQueue* self, int32 sampleOffset, ParamValue value, int32* index);
};
struct IParamValueQueue {
  const IParamValueQueueVtbl* lpVtbl;
};

struct IParameterChangesVtbl {
  VST3_FUNKNOWN_SLOTS(IParameterChanges);
  int32 (*getParameterCount)(IParameterChanges* self);
  IParamValueQueue* (*getParameterData)(IParameterChanges* self, int32 index);
  IParamValueQueue* (*addParameterData)(IParameterChanges* self, const ParamID* id, int32* index);
};
struct IParameterChanges {
  const IParameterChangesVtbl* lpVtbl;
};

struct IEventListVtbl {
  VST3_FUNKNOWN_SLOTS(IEventList);
  int32 (*getEventCount)(IEventList* self);
  tresult (*getEvent)(IEventList* self, int32 index, Event* e);
  tresult (*addEvent)(IEventList* self, Event* e);
};
struct IEventList {
  const IEventListVtbl* lpVtbl;
};

struct IHostApplication;
struct IHostApplicationVtbl {
  VST3_FUNKNOWN_SLOTS(IHostApplication);
  tresult (*getName)(IHostApplication* self, TChar* name);
  tresult (*createInstance)(IHostApplication* self, TUID cid, TUID iid, void** obj);
};
struct IHostApplication {
  const IHostApplicationVtbl* lpVtbl;
};

#undef VST3_PLUGINBASE_SLOTS
#undef VST3_FUNKNOWN_SLOTS

// ---------------------------------------------------------------------------------------------
// Layout pins

#define VST3_PIN(T, size, align)                  \
  static_assert(sizeof(T) == (size), #T " size"); \
  static_assert(alignof(T) == (align), #T " alignment")
#define VST3_AT(T, field, off) static_assert(offsetof(T, field) == (off), #T "." #field " offset")

VST3_PIN(TBool, 1, 1);
VST3_PIN(char16, 2, 2);
VST3_PIN(TUID, 16, 1);
VST3_PIN(String128, 256, 2);

VST3_PIN(PFactoryInfo, 452, 4);
VST3_AT(PFactoryInfo, vendor, 0);
VST3_AT(PFactoryInfo, url, 64);
VST3_AT(PFactoryInfo, email, 320);
VST3_AT(PFactoryInfo, flags, 448);

VST3_PIN(PClassInfo, 116, 4);
VST3_AT(PClassInfo, cid, 0);
VST3_AT(PClassInfo, cardinality, 16);
VST3_AT(PClassInfo, category, 20);
VST3_AT(PClassInfo, name, 52);

VST3_PIN(PClassInfo2, 440, 4);
VST3_AT(PClassInfo2, classFlags, 116);
VST3_AT(PClassInfo2, subCategories, 120);
VST3_AT(PClassInfo2, vendor, 248);
VST3_AT(PClassInfo2, version, 312);
VST3_AT(PClassInfo2, sdkVersion, 376);

VST3_PIN(ViewRect, 16, 4);
VST3_AT(ViewRect, left, 0);
VST3_AT(ViewRect, top, 4);
VST3_AT(ViewRect, right, 8);
VST3_AT(ViewRect, bottom, 12);

VST3_PIN(BusInfo, 276, 4);
VST3_AT(BusInfo, mediaType, 0);
VST3_AT(BusInfo, direction, 4);
VST3_AT(BusInfo, channelCount, 8);
VST3_AT(BusInfo, name, 12);
VST3_AT(BusInfo, busType, 268);
VST3_AT(BusInfo, flags, 272);

VST3_PIN(RoutingInfo, 12, 4);
VST3_AT(RoutingInfo, busIndex, 4);
VST3_AT(RoutingInfo, channel, 8);

VST3_PIN(ParameterInfo, 792, 8);
VST3_AT(ParameterInfo, id, 0);
VST3_AT(ParameterInfo, title, 4);
VST3_AT(ParameterInfo, shortTitle, 260);
VST3_AT(ParameterInfo, units, 516);
VST3_AT(ParameterInfo, stepCount, 772);
VST3_AT(ParameterInfo, defaultNormalizedValue, 776);
VST3_AT(ParameterInfo, unitId, 784);
VST3_AT(ParameterInfo, flags, 788);

VST3_PIN(ProcessSetup, 24, 8);
VST3_AT(ProcessSetup, processMode, 0);
VST3_AT(ProcessSetup, symbolicSampleSize, 4);
VST3_AT(ProcessSetup, maxSamplesPerBlock, 8);
VST3_AT(ProcessSetup, sampleRate, 16);

VST3_PIN(AudioBusBuffers, 24, 8);
VST3_AT(AudioBusBuffers, numChannels, 0);
VST3_AT(AudioBusBuffers, silenceFlags, 8);
VST3_AT(AudioBusBuffers, channelBuffers32, 16);
VST3_AT(AudioBusBuffers, channelBuffers64, 16);

VST3_PIN(ProcessData, 80, 8);
VST3_AT(ProcessData, processMode, 0);
VST3_AT(ProcessData, symbolicSampleSize, 4);
VST3_AT(ProcessData, numSamples, 8);
VST3_AT(ProcessData, numInputs, 12);
VST3_AT(ProcessData, numOutputs, 16);
VST3_AT(ProcessData, inputs, 24);
VST3_AT(ProcessData, outputs, 32);
VST3_AT(ProcessData, inputParameterChanges, 40);
VST3_AT(ProcessData, outputParameterChanges, 48);
VST3_AT(ProcessData, inputEvents, 56);
VST3_AT(ProcessData, outputEvents, 64);
VST3_AT(ProcessData, processContext, 72);

VST3_PIN(Chord, 4, 2);
VST3_PIN(FrameRate, 8, 4);
VST3_PIN(ProcessContext, 112, 8);
VST3_AT(ProcessContext, state, 0);
VST3_AT(ProcessContext, sampleRate, 8);
VST3_AT(ProcessContext, projectTimeSamples, 16);
VST3_AT(ProcessContext, systemTime, 24);
VST3_AT(ProcessContext, continousTimeSamples, 32);
VST3_AT(ProcessContext, projectTimeMusic, 40);
VST3_AT(ProcessContext, barPositionMusic, 48);
VST3_AT(ProcessContext, cycleStartMusic, 56);
VST3_AT(ProcessContext, cycleEndMusic, 64);
VST3_AT(ProcessContext, tempo, 72);
VST3_AT(ProcessContext, timeSigNumerator, 80);
VST3_AT(ProcessContext, timeSigDenominator, 84);
VST3_AT(ProcessContext, chord, 88);
VST3_AT(ProcessContext, smpteOffsetSubframes, 92);
VST3_AT(ProcessContext, frameRate, 96);
VST3_AT(ProcessContext, samplesToNextClock, 104);

VST3_PIN(NoteOnEvent, 20, 4);
VST3_AT(NoteOnEvent, pitch, 2);
VST3_AT(NoteOnEvent, tuning, 4);
VST3_AT(NoteOnEvent, velocity, 8);
VST3_AT(NoteOnEvent, length, 12);
VST3_AT(NoteOnEvent, noteId, 16);
VST3_PIN(NoteOffEvent, 16, 4);
VST3_AT(NoteOffEvent, pitch, 2);
VST3_AT(NoteOffEvent, velocity, 4);
VST3_AT(NoteOffEvent, noteId, 8);
VST3_AT(NoteOffEvent, tuning, 12);
VST3_PIN(DataEvent, 16, 8);
VST3_AT(DataEvent, bytes, 8);
VST3_PIN(PolyPressureEvent, 12, 4);
VST3_PIN(NoteExpressionValueEvent, 16, 8);
VST3_PIN(NoteExpressionTextEvent, 24, 8);
VST3_AT(NoteExpressionTextEvent, textLen, 8);
VST3_AT(NoteExpressionTextEvent, text, 16);
VST3_PIN(ChordEvent, 16, 8);
VST3_AT(ChordEvent, textLen, 6);
VST3_AT(ChordEvent, text, 8);
VST3_PIN(ScaleEvent, 16, 8);
VST3_AT(ScaleEvent, textLen, 4);
VST3_AT(ScaleEvent, text, 8);
VST3_PIN(NoteExpressionIntValueEvent, 16, 8);
VST3_PIN(LegacyMIDICCOutEvent, 4, 1);
VST3_PIN(Event, 48, 8);
VST3_AT(Event, busIndex, 0);
VST3_AT(Event, sampleOffset, 4);
VST3_AT(Event, ppqPosition, 8);
VST3_AT(Event, flags, 16);
VST3_AT(Event, type, 18);
VST3_AT(Event, noteOn, 24);
VST3_AT(Event, noteOff, 24);
VST3_AT(Event, noteExpressionText, 24);

VST3_PIN(UnitInfo, 268, 4);
VST3_AT(UnitInfo, parentUnitId, 4);
VST3_AT(UnitInfo, name, 8);
VST3_AT(UnitInfo, programListId, 264);
VST3_PIN(ProgramListInfo, 264, 4);
VST3_AT(ProgramListInfo, name, 4);
VST3_AT(ProgramListInfo, programCount, 260);

// Every interface record is one table pointer; every table is 8 bytes a slot.
static_assert(sizeof(IPluginFactoryVtbl) == 7 * 8);
static_assert(sizeof(IComponentVtbl) == 14 * 8);
static_assert(sizeof(IAudioProcessorVtbl) == 11 * 8);
static_assert(sizeof(IEditControllerVtbl) == 18 * 8);
static_assert(sizeof(IMidiMappingVtbl) == 4 * 8);
static_assert(sizeof(IUnitInfoVtbl) == 15 * 8);
static_assert(sizeof(IPlugViewVtbl) == 15 * 8);
static_assert(sizeof(IPlugViewContentScaleSupportVtbl) == 4 * 8);
static_assert(sizeof(IPlugFrameVtbl) == 4 * 8);
static_assert(sizeof(IRunLoopVtbl) == 7 * 8);
static_assert(sizeof(ITimerHandlerVtbl) == 4 * 8);
static_assert(sizeof(IEventHandlerVtbl) == 4 * 8);
static_assert(sizeof(IBStreamVtbl) == 7 * 8);
static_assert(sizeof(IComponentHandlerVtbl) == 7 * 8);
static_assert(sizeof(IComponentHandler2Vtbl) == 7 * 8);
static_assert(sizeof(IParameterChangesVtbl) == 6 * 8);
static_assert(sizeof(IParamValueQueueVtbl) == 7 * 8);
static_assert(sizeof(IEventListVtbl) == 6 * 8);
static_assert(sizeof(IHostApplicationVtbl) == 5 * 8);
static_assert(sizeof(IComponent) == 8 && sizeof(IBStream) == 8);

// Every slot of every function table at its index (offset 8 × slot), as the ABI sheet lists them.
#define VST3_SLOT(T, method, n) static_assert(offsetof(T##Vtbl, method) == (n)*8, #T "::" #method " slot")
VST3_SLOT(IPluginFactory, queryInterface, 0);
VST3_SLOT(IPluginFactory, addRef, 1);
VST3_SLOT(IPluginFactory, release, 2);
VST3_SLOT(IPluginFactory, getFactoryInfo, 3);
VST3_SLOT(IPluginFactory, countClasses, 4);
VST3_SLOT(IPluginFactory, getClassInfo, 5);
VST3_SLOT(IPluginFactory, createInstance, 6);
VST3_SLOT(IComponent, queryInterface, 0);
VST3_SLOT(IComponent, addRef, 1);
VST3_SLOT(IComponent, release, 2);
VST3_SLOT(IComponent, initialize, 3);
VST3_SLOT(IComponent, terminate, 4);
VST3_SLOT(IComponent, getControllerClassId, 5);
VST3_SLOT(IComponent, setIoMode, 6);
VST3_SLOT(IComponent, getBusCount, 7);
VST3_SLOT(IComponent, getBusInfo, 8);
VST3_SLOT(IComponent, getRoutingInfo, 9);
VST3_SLOT(IComponent, activateBus, 10);
VST3_SLOT(IComponent, setActive, 11);
VST3_SLOT(IComponent, setState, 12);
VST3_SLOT(IComponent, getState, 13);
VST3_SLOT(IAudioProcessor, queryInterface, 0);
VST3_SLOT(IAudioProcessor, addRef, 1);
VST3_SLOT(IAudioProcessor, release, 2);
VST3_SLOT(IAudioProcessor, setBusArrangements, 3);
VST3_SLOT(IAudioProcessor, getBusArrangement, 4);
VST3_SLOT(IAudioProcessor, canProcessSampleSize, 5);
VST3_SLOT(IAudioProcessor, getLatencySamples, 6);
VST3_SLOT(IAudioProcessor, setupProcessing, 7);
VST3_SLOT(IAudioProcessor, setProcessing, 8);
VST3_SLOT(IAudioProcessor, process, 9);
VST3_SLOT(IAudioProcessor, getTailSamples, 10);
VST3_SLOT(IEditController, queryInterface, 0);
VST3_SLOT(IEditController, addRef, 1);
VST3_SLOT(IEditController, release, 2);
VST3_SLOT(IEditController, initialize, 3);
VST3_SLOT(IEditController, terminate, 4);
VST3_SLOT(IEditController, setComponentState, 5);
VST3_SLOT(IEditController, setState, 6);
VST3_SLOT(IEditController, getState, 7);
VST3_SLOT(IEditController, getParameterCount, 8);
VST3_SLOT(IEditController, getParameterInfo, 9);
VST3_SLOT(IEditController, getParamStringByValue, 10);
VST3_SLOT(IEditController, getParamValueByString, 11);
VST3_SLOT(IEditController, normalizedParamToPlain, 12);
VST3_SLOT(IEditController, plainParamToNormalized, 13);
VST3_SLOT(IEditController, getParamNormalized, 14);
VST3_SLOT(IEditController, setParamNormalized, 15);
VST3_SLOT(IEditController, setComponentHandler, 16);
VST3_SLOT(IEditController, createView, 17);
VST3_SLOT(IMidiMapping, queryInterface, 0);
VST3_SLOT(IMidiMapping, addRef, 1);
VST3_SLOT(IMidiMapping, release, 2);
VST3_SLOT(IMidiMapping, getMidiControllerAssignment, 3);
VST3_SLOT(IUnitInfo, queryInterface, 0);
VST3_SLOT(IUnitInfo, addRef, 1);
VST3_SLOT(IUnitInfo, release, 2);
VST3_SLOT(IUnitInfo, getUnitCount, 3);
VST3_SLOT(IUnitInfo, getUnitInfo, 4);
VST3_SLOT(IUnitInfo, getProgramListCount, 5);
VST3_SLOT(IUnitInfo, getProgramListInfo, 6);
VST3_SLOT(IUnitInfo, getProgramName, 7);
VST3_SLOT(IUnitInfo, getProgramInfo, 8);
VST3_SLOT(IUnitInfo, hasProgramPitchNames, 9);
VST3_SLOT(IUnitInfo, getProgramPitchName, 10);
VST3_SLOT(IUnitInfo, getSelectedUnit, 11);
VST3_SLOT(IUnitInfo, selectUnit, 12);
VST3_SLOT(IUnitInfo, getUnitByBus, 13);
VST3_SLOT(IUnitInfo, setUnitProgramData, 14);
VST3_SLOT(IPlugView, queryInterface, 0);
VST3_SLOT(IPlugView, addRef, 1);
VST3_SLOT(IPlugView, release, 2);
VST3_SLOT(IPlugView, isPlatformTypeSupported, 3);
VST3_SLOT(IPlugView, attached, 4);
VST3_SLOT(IPlugView, removed, 5);
VST3_SLOT(IPlugView, onWheel, 6);
VST3_SLOT(IPlugView, onKeyDown, 7);
VST3_SLOT(IPlugView, onKeyUp, 8);
VST3_SLOT(IPlugView, getSize, 9);
VST3_SLOT(IPlugView, onSize, 10);
VST3_SLOT(IPlugView, onFocus, 11);
VST3_SLOT(IPlugView, setFrame, 12);
VST3_SLOT(IPlugView, canResize, 13);
VST3_SLOT(IPlugView, checkSizeConstraint, 14);
VST3_SLOT(IPlugViewContentScaleSupport, queryInterface, 0);
VST3_SLOT(IPlugViewContentScaleSupport, addRef, 1);
VST3_SLOT(IPlugViewContentScaleSupport, release, 2);
VST3_SLOT(IPlugViewContentScaleSupport, setContentScaleFactor, 3);
VST3_SLOT(IPlugFrame, queryInterface, 0);
VST3_SLOT(IPlugFrame, addRef, 1);
VST3_SLOT(IPlugFrame, release, 2);
VST3_SLOT(IPlugFrame, resizeView, 3);
VST3_SLOT(IRunLoop, queryInterface, 0);
VST3_SLOT(IRunLoop, addRef, 1);
VST3_SLOT(IRunLoop, release, 2);
VST3_SLOT(IRunLoop, registerEventHandler, 3);
VST3_SLOT(IRunLoop, unregisterEventHandler, 4);
VST3_SLOT(IRunLoop, registerTimer, 5);
VST3_SLOT(IRunLoop, unregisterTimer, 6);
VST3_SLOT(ITimerHandler, queryInterface, 0);
VST3_SLOT(ITimerHandler, addRef, 1);
VST3_SLOT(ITimerHandler, release, 2);
VST3_SLOT(ITimerHandler, onTimer, 3);
VST3_SLOT(IEventHandler, queryInterface, 0);
VST3_SLOT(IEventHandler, addRef, 1);
VST3_SLOT(IEventHandler, release, 2);
VST3_SLOT(IEventHandler, onFDIsSet, 3);
VST3_SLOT(IBStream, queryInterface, 0);
VST3_SLOT(IBStream, addRef, 1);
VST3_SLOT(IBStream, release, 2);
VST3_SLOT(IBStream, read, 3);
VST3_SLOT(IBStream, write, 4);
VST3_SLOT(IBStream, seek, 5);
VST3_SLOT(IBStream, tell, 6);
VST3_SLOT(IComponentHandler, queryInterface, 0);
VST3_SLOT(IComponentHandler, addRef, 1);
VST3_SLOT(IComponentHandler, release, 2);
VST3_SLOT(IComponentHandler, beginEdit, 3);
VST3_SLOT(IComponentHandler, performEdit, 4);
VST3_SLOT(IComponentHandler, endEdit, 5);
VST3_SLOT(IComponentHandler, restartComponent, 6);
VST3_SLOT(IComponentHandler2, queryInterface, 0);
VST3_SLOT(IComponentHandler2, addRef, 1);
VST3_SLOT(IComponentHandler2, release, 2);
VST3_SLOT(IComponentHandler2, setDirty, 3);
VST3_SLOT(IComponentHandler2, requestOpenEditor, 4);
VST3_SLOT(IComponentHandler2, startGroupEdit, 5);
VST3_SLOT(IComponentHandler2, finishGroupEdit, 6);
VST3_SLOT(IParameterChanges, queryInterface, 0);
VST3_SLOT(IParameterChanges, addRef, 1);
VST3_SLOT(IParameterChanges, release, 2);
VST3_SLOT(IParameterChanges, getParameterCount, 3);
VST3_SLOT(IParameterChanges, getParameterData, 4);
VST3_SLOT(IParameterChanges, addParameterData, 5);
VST3_SLOT(IParamValueQueue, queryInterface, 0);
VST3_SLOT(IParamValueQueue, addRef, 1);
VST3_SLOT(IParamValueQueue, release, 2);
VST3_SLOT(IParamValueQueue, getParameterId, 3);
VST3_SLOT(IParamValueQueue, getPointCount, 4);
VST3_SLOT(IParamValueQueue, getPoint, 5);
VST3_SLOT(IParamValueQueue, addPoint, 6);
VST3_SLOT(IEventList, queryInterface, 0);
VST3_SLOT(IEventList, addRef, 1);
VST3_SLOT(IEventList, release, 2);
VST3_SLOT(IEventList, getEventCount, 3);
VST3_SLOT(IEventList, getEvent, 4);
VST3_SLOT(IEventList, addEvent, 5);
VST3_SLOT(IHostApplication, queryInterface, 0);
VST3_SLOT(IHostApplication, addRef, 1);
VST3_SLOT(IHostApplication, release, 2);
VST3_SLOT(IHostApplication, getName, 3);
VST3_SLOT(IHostApplication, createInstance, 4);
#undef VST3_SLOT

#undef VST3_AT
#undef VST3_PIN

}  // namespace vst3
