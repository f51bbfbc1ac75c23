// IEditController with the host's component handler, and the controller's optional faces
// IMidiMapping and IUnitInfo.
#pragma once

#include "vst3/base.h"
#include "vst3/stream.h"

namespace vst3 {

// Single bits that combine: an automatable bypass parameter is 1 | 0x10000 = 0x10001. The values
// are not consecutive, since nothing is defined between 16 and 0x8000.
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
// Bits for restartComponent, which takes a plain int32, so several changes can go in one call: new
// values and new latency are 4 | 8 = 12.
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
// ParamID is unsigned, so the "none" mark is its largest value; a test for a negative ID would
// never match. Unit and program list IDs are signed and use -1 instead.
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;
// These two continue the numbering after MIDI controllers 0 to 127, so one CtrlNumber covers them
// too. kCountCtrlNumber is the size of a table indexed 0 to 129, not a controller.
inline constexpr CtrlNumber kAfterTouch = 128;
inline constexpr CtrlNumber kPitchBend = 129;
inline constexpr CtrlNumber kCountCtrlNumber = 130;

// The three strings take 256 bytes each, from byte 4 to 772; stepCount then brings the double to
// byte 776, already a multiple of 8, so the record has no padding and is 792 bytes.
struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Number of steps, one less than the number of states; 0 means continuous. With 3 steps there
  // are four states, at 0, 1/3, 2/3 and 1 normalized.
  int32 stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};
struct UnitInfo {
  UnitID id;
  // kNoParentUnitId for the root unit, whose own ID is 0; a 0 here therefore means a child of the
  // root.
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};
struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32 programCount;
};

// The host's handler of parameter edits and restarts: any thread.
inline constexpr TUID IComponentHandler_iid = VST3_IID_BYTES(0x93A0BEA3u, 0x0BD045DBu, 0x8E890B0Cu, 0xC1E46AC6u);
struct IComponentHandler;
struct IComponentHandlerVtbl {
  VST3_FUNKNOWN_SLOTS(IComponentHandler);
  // An edit is a bracket on one ID: beginEdit, any number of performEdit calls, then endEdit, so
  // that the host can record the gesture as one.
  tresult (*beginEdit)(IComponentHandler* self, ParamID id);
  tresult (*performEdit)(IComponentHandler* self, ParamID id, ParamValue valueNormalized);
  tresult (*endEdit)(IComponentHandler* self, ParamID id);
  tresult (*restartComponent)(IComponentHandler* self, int32 flags);
};
struct IComponentHandler {
  const IComponentHandlerVtbl* lpVtbl;
};

// Derives from FUnknown only: its slot 3 is setDirty.
inline constexpr TUID IComponentHandler2_iid = VST3_IID_BYTES(0xF040B4B3u, 0xA36045ECu, 0xABCDC045u, 0xB4D5A2CCu);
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

// Declared only, which is enough because createView merely returns a pointer; code that calls into
// the view needs its full declaration.
struct IPlugView;

inline constexpr TUID IEditController_iid = VST3_IID_BYTES(0xDCD7BBE3u, 0x7742448Du, 0xA874AACCu, 0x979C759Eu);
struct IEditController;
struct IEditControllerVtbl {
  VST3_PLUGINBASE_SLOTS(IEditController);
  // Receives the state that the component wrote with its getState, so that the controller can
  // match its values to it; setState and getState below carry the controller's own data.
  tresult (*setComponentState)(IEditController* self, IBStream* state);
  tresult (*setState)(IEditController* self, IBStream* state);
  tresult (*getState)(IEditController* self, IBStream* state);
  int32 (*getParameterCount)(IEditController* self);
  tresult (*getParameterInfo)(IEditController* self, int32 paramIndex, ParameterInfo* info);
  // No length is passed: the buffer is a String128, so the text must fit in 128 units including
  // its terminating zero.
  tresult (*getParamStringByValue)(IEditController* self, ParamID id, ParamValue valueNormalized, TChar* string);
  tresult (*getParamValueByString)(IEditController* self, ParamID id, TChar* string, ParamValue* valueNormalized);
  // This and the next two slots return the value itself, not a tresult, so they have no way to
  // report an unknown ID.
  ParamValue (*normalizedParamToPlain)(IEditController* self, ParamID id, ParamValue valueNormalized);
  ParamValue (*plainParamToNormalized)(IEditController* self, ParamID id, ParamValue plainValue);
  ParamValue (*getParamNormalized)(IEditController* self, ParamID id);
  // UI thread; the change is never passed back to the host's component handler.
  tresult (*setParamNormalized)(IEditController* self, ParamID id, ParamValue value);
  tresult (*setComponentHandler)(IEditController* self, IComponentHandler* handler);
  // Returns the view directly, so null is the only sign of refusal.
  IPlugView* (*createView)(IEditController* self, FIDString name);
};
struct IEditController {
  const IEditControllerVtbl* lpVtbl;
};

inline constexpr TUID IMidiMapping_iid = VST3_IID_BYTES(0xDF0FF9F7u, 0x49B74669u, 0xB63AB732u, 0x7ADBF5E5u);
struct IMidiMapping;
struct IMidiMappingVtbl {
  VST3_FUNKNOWN_SLOTS(IMidiMapping);
  // Writes the parameter for one controller on one channel, and the result code tells whether an
  // assignment exists. A change in the assignments is announced with kMidiCCAssignmentChanged.
  tresult (*getMidiControllerAssignment)(IMidiMapping* self, int32 busIndex, int16 channel,
                                         CtrlNumber midiControllerNumber, ParamID* id);
};
struct IMidiMapping {
  const IMidiMappingVtbl* lpVtbl;
};

inline constexpr TUID IUnitInfo_iid = VST3_IID_BYTES(0x3D4BD6B5u, 0x913A4FD2u, 0xA886E768u, 0xA5EB92C1u);
struct IUnitInfo;
struct IUnitInfoVtbl {
  VST3_FUNKNOWN_SLOTS(IUnitInfo);
  int32 (*getUnitCount)(IUnitInfo* self);
  tresult (*getUnitInfo)(IUnitInfo* self, int32 unitIndex, UnitInfo* info);
  int32 (*getProgramListCount)(IUnitInfo* self);
  // Takes a position from 0 to getProgramListCount - 1, whereas the program slots below take the
  // list's ID, found in the record filled here.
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

// Known by identifier only: the single component answers none of them.
inline constexpr TUID IConnectionPoint_iid = VST3_IID_BYTES(0x70A4156Fu, 0x6E6E4026u, 0x989148BFu, 0xAA60D8D1u);
inline constexpr TUID IAttributeList_iid = VST3_IID_BYTES(0x1E5F0AEBu, 0xCC7F4533u, 0xA2544011u, 0x38AD5EE4u);
inline constexpr TUID IMessage_iid = VST3_IID_BYTES(0x936F033Bu, 0xC6C047DBu, 0xBB0882F8u, 0x13C1E613u);

}  // namespace vst3
