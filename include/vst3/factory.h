// IPluginFactory: the module's factory, its class records and flags.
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

// The module answers IPluginFactory only; the later factory versions are known by identifier.
inline constexpr TUID IPluginFactory_iid = VST3_IID_BYTES(0x7A4D811Cu, 0x52114A1Fu, 0xAED9D2EEu, 0x0B43BF9Fu);
inline constexpr TUID IPluginFactory2_iid = VST3_IID_BYTES(0x0007B650u, 0xF24B4C0Bu, 0xA464EDB9u, 0xF00B2ABBu);
inline constexpr TUID IPluginFactory3_iid = VST3_IID_BYTES(0x4555A2ABu, 0xC1234E57u, 0x9B122910u, 0x36878931u);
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

}  // namespace vst3
