// IPluginFactory and its later versions IPluginFactory2 and IPluginFactory3: the module's
// factory, its class records (basic, with version and sub-categories, and in UTF-16) and flags.
#pragma once

#include "vst3/base.h"

namespace vst3 {

enum FactoryFlags : int32 {
  kNoFlags = 0,
  kClassesDiscardable = 1 << 0,
  kLicenseCheck = 1 << 1,
  kComponentNonDiscardable = 1 << 3,
  kUnicode = 1 << 4,
};
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";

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
// PClassInfo2.classFlags
enum ComponentFlags : uint32 {
  kDistributable = 1 << 0,        // processor and controller may run on different computers
  kSimpleModeSupported = 1 << 1,  // usable in a host's simple mode
};
// The edition of the interfaces these declarations follow, for PClassInfo2.sdkVersion.
inline constexpr const char* kVstVersionString = "VST 3.7.14";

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

// The same fields as PClassInfo2, the names, vendor, version and SDK version in UTF-16.
struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char16 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

// Each later version repeats the earlier one's slots first, so one table serves all three. Each
// slot takes the interface that brought it as its object: a host calls it through that type or a
// later one, so the function it reaches has the type it is called with, whichever version it asked
// for.
struct IPluginFactory;
struct IPluginFactory2;
struct IPluginFactory3;
#define VST3_PLUGINFACTORY_SLOTS                                                      \
  VST3_FUNKNOWN_SLOTS(IPluginFactory);                                                \
  tresult (*getFactoryInfo)(IPluginFactory * self, PFactoryInfo * info);              \
  int32 (*countClasses)(IPluginFactory * self);                                       \
  tresult (*getClassInfo)(IPluginFactory * self, int32 index, PClassInfo * info);     \
  /* cid and iid are 16-byte binary identifiers, typed as strings by the standard. */ \
  tresult (*createInstance)(IPluginFactory * self, FIDString cid, FIDString iid, void** obj)
#define VST3_PLUGINFACTORY2_SLOTS \
  VST3_PLUGINFACTORY_SLOTS;       \
  tresult (*getClassInfo2)(IPluginFactory2 * self, int32 index, PClassInfo2 * info)

inline constexpr TUID IPluginFactory_iid = VST3_IID_BYTES(0x7A4D811Cu, 0x52114A1Fu, 0xAED9D2EEu, 0x0B43BF9Fu);
struct IPluginFactoryVtbl {
  VST3_PLUGINFACTORY_SLOTS;
};
struct IPluginFactory {
  const IPluginFactoryVtbl* lpVtbl;
};

inline constexpr TUID IPluginFactory2_iid = VST3_IID_BYTES(0x0007B650u, 0xF24B4C0Bu, 0xA464EDB9u, 0xF00B2ABBu);
struct IPluginFactory2Vtbl {
  VST3_PLUGINFACTORY2_SLOTS;
};
struct IPluginFactory2 {
  const IPluginFactory2Vtbl* lpVtbl;
};

inline constexpr TUID IPluginFactory3_iid = VST3_IID_BYTES(0x4555A2ABu, 0xC1234E57u, 0x9B122910u, 0x36878931u);
struct IPluginFactory3Vtbl {
  VST3_PLUGINFACTORY2_SLOTS;
  tresult (*getClassInfoUnicode)(IPluginFactory3* self, int32 index, PClassInfoW* info);
  // The host's context (its application object), given to the factory before any instance.
  tresult (*setHostContext)(IPluginFactory3* self, FUnknown* context);
};
struct IPluginFactory3 {
  const IPluginFactory3Vtbl* lpVtbl;
};

}  // namespace vst3
