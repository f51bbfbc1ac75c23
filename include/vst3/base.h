// The basis of our declarations of the VST3 binary interface on Linux x86-64: the basic types,
// result codes, interface identifiers and the FUnknown and IPluginBase tables every interface
// starts with. An interface pointer is the address of an object whose first word points to its
// function table; every function receives that pointer first. Nothing here may change without
// breaking hosts: tests/vst3 pins every size, offset, slot and identifier byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst3 {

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

// An interface identifier from its four published 32-bit words, each stored most significant
// byte first (the byte order used on Linux). Every interface header declares its identifier
// with it, next to its table.
#define VST3_IID_BYTES(w0, w1, w2, w3)                                                                               \
  {                                                                                                                  \
    static_cast<int8>(((w0) >> 24) & 0xFF), static_cast<int8>(((w0) >> 16) & 0xFF),                                  \
        static_cast<int8>(((w0) >> 8) & 0xFF), static_cast<int8>((w0)&0xFF), static_cast<int8>(((w1) >> 24) & 0xFF), \
        static_cast<int8>(((w1) >> 16) & 0xFF), static_cast<int8>(((w1) >> 8) & 0xFF), static_cast<int8>((w1)&0xFF), \
        static_cast<int8>(((w2) >> 24) & 0xFF), static_cast<int8>(((w2) >> 16) & 0xFF),                              \
        static_cast<int8>(((w2) >> 8) & 0xFF), static_cast<int8>((w2)&0xFF), static_cast<int8>(((w3) >> 24) & 0xFF), \
        static_cast<int8>(((w3) >> 16) & 0xFF), static_cast<int8>(((w3) >> 8) & 0xFF), static_cast<int8>((w3)&0xFF)  \
  }

// Compares two 16-byte identifiers over all their bytes.
inline bool IIDEqual(const int8* a, const int8* b) {
  for (int i = 0; i < 16; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Every interface is a record holding only its table pointer, `lpVtbl`; the table repeats the
// slots of its bases first. `Self` is the interface's own pointer type, so a face can be called
// directly.
#define VST3_FUNKNOWN_SLOTS(Self)                                     \
  tresult (*queryInterface)(Self * self, const TUID iid, void** obj); \
  uint32 (*addRef)(Self * self);                                      \
  uint32 (*release)(Self * self)

#define VST3_PLUGINBASE_SLOTS(Self)                              \
  VST3_FUNKNOWN_SLOTS(Self);                                     \
  tresult (*initialize)(Self * self, struct FUnknown * context); \
  tresult (*terminate)(Self * self)

inline constexpr TUID FUnknown_iid = VST3_IID_BYTES(0x00000000u, 0x00000000u, 0xC0000000u, 0x00000046u);
struct FUnknown;
struct FUnknownVtbl {
  VST3_FUNKNOWN_SLOTS(FUnknown);
};
struct FUnknown {
  const FUnknownVtbl* lpVtbl;
};

inline constexpr TUID IPluginBase_iid = VST3_IID_BYTES(0x22888DDBu, 0x156E45AEu, 0x8358B348u, 0x08190625u);
struct IPluginBase;
struct IPluginBaseVtbl {
  VST3_PLUGINBASE_SLOTS(IPluginBase);
};
struct IPluginBase {
  const IPluginBaseVtbl* lpVtbl;
};

// The host's application object, passed as the context of initialize.
inline constexpr TUID IHostApplication_iid = VST3_IID_BYTES(0x58E595CCu, 0xDB2D4969u, 0x8B6AAF8Cu, 0x36A664E5u);
struct IHostApplication;
struct IHostApplicationVtbl {
  VST3_FUNKNOWN_SLOTS(IHostApplication);
  tresult (*getName)(IHostApplication* self, TChar* name);
  tresult (*createInstance)(IHostApplication* self, TUID cid, TUID iid, void** obj);
};
struct IHostApplication {
  const IHostApplicationVtbl* lpVtbl;
};

}  // namespace vst3
