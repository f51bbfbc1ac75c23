// IComponent: the instance's identity, its buses, activation and state.
#pragma once

#include "vst3/base.h"
#include "vst3/stream.h"

namespace vst3 {

// The enums only name values: the slots take the plain int32 aliases, so an out-of-range number
// can arrive. kNumMediaTypes is a count, not a type.
enum MediaTypes : int32 { kAudio = 0, kEvent = 1, kNumMediaTypes = 2 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1, kIsControlVoltage = 2 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

// The name is stored inline as 128 char16 units (256 bytes), so it runs from byte 12 to 268, and
// the record is 276 bytes without padding.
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

inline constexpr TUID IComponent_iid = VST3_IID_BYTES(0xE831FF31u, 0xF2D54301u, 0x928EBBEEu, 0x25697802u);
struct IComponent;
struct IComponentVtbl {
  // Five base slots come first, so getControllerClassId is slot 5, at byte 40. Hosts call by
  // position: a reordered slot would still compile here but send their calls to the wrong
  // function.
  VST3_PLUGINBASE_SLOTS(IComponent);
  tresult (*getControllerClassId)(IComponent* self, TUID classId);
  tresult (*setIoMode)(IComponent* self, IoMode mode);
  int32 (*getBusCount)(IComponent* self, MediaType type, BusDirection dir);
  tresult (*getBusInfo)(IComponent* self, MediaType type, BusDirection dir, int32 index, BusInfo* bus);
  tresult (*getRoutingInfo)(IComponent* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
  tresult (*activateBus)(IComponent* self, MediaType type, BusDirection dir, int32 index, TBool state);
  // UI thread, after set-up; hosts toggle it around set-up and latency changes.
  tresult (*setActive)(IComponent* self, TBool state);
  tresult (*setState)(IComponent* self, IBStream* state);
  tresult (*getState)(IComponent* self, IBStream* state);
};
struct IComponent {
  const IComponentVtbl* lpVtbl;
};

}  // namespace vst3
