// The core's entry points, called by the host bridge with plain C types and the instance's
// handle first. Every one of them waits for load-time initialisation, contains faults, and
// gives fixed answers for a handle that names no live instance and after a contained fault:
// kCoreEntries at the end of this header lists those answers, one row per entry point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vst3/vst3.h"

extern "C" {

using CoreHandle = std::uintptr_t;

// The C objects of the host bridge; the core only passes their addresses back.
struct PlugView;
struct PlugViewTimer;

// What the core asks of the host bridge: a C object for a new instance, and the host's frame and
// run loop for an editor view. The bridge depends on the core, never the other way round, so it
// hands the core this table at load time, before any entry point answers; until then instances
// cannot be created and views have no host.
struct CoreBridgeCalls {
  // A new C component object for `handle` holding one reference, or null.
  vst3::IComponent* (*createComponent)(CoreHandle handle);
  // Asks the host's frame to resize the view; kResultFalse without a frame.
  vst3::tresult (*requestPlugViewResize)(PlugView* view, vst3::ViewRect* rect);
  // A periodic timer on the frame's run loop whose ticks call CorePlugViewTimerTick(id), or null
  // when the host has no run loop or refuses the timer.
  PlugViewTimer* (*startPlugViewTimer)(PlugView* view, CoreHandle id, std::uint64_t intervalMs);
  // Stops a timer that startPlugViewTimer returned; called exactly once for each.
  void (*stopPlugViewTimer)(PlugViewTimer* timer);
};
void CoreInstallBridge(const CoreBridgeCalls* calls);

// Factory
void CoreGetFactoryInfo(char* vendor, char* url, char* email, std::int32_t* flags);
std::int32_t CoreCountClasses();
vst3::tresult CoreGetClassInfo(std::int32_t index, std::int8_t* cid, std::int32_t* cardinality, char* category,
                               char* name);
// A new C component object holding one reference, or null.
vst3::IComponent* CoreCreateInstance(const std::int8_t* cid);
void CoreReleaseComponent(CoreHandle h);

// IComponent
vst3::tresult CoreComponentInitialize(CoreHandle h, vst3::FUnknown* context);
vst3::tresult CoreComponentTerminate(CoreHandle h);
vst3::tresult CoreComponentSetIoMode(CoreHandle h, std::int32_t mode);
std::int32_t CoreComponentGetBusCount(CoreHandle h, std::int32_t type, std::int32_t dir);
vst3::tresult CoreComponentGetBusInfo(CoreHandle h, std::int32_t type, std::int32_t dir, std::int32_t index,
                                      vst3::BusInfo* bus);
vst3::tresult CoreComponentActivateBus(CoreHandle h, std::int32_t type, std::int32_t dir, std::int32_t index,
                                       std::int32_t state);
vst3::tresult CoreComponentSetActive(CoreHandle h, std::int32_t state);
vst3::tresult CoreComponentSetState(CoreHandle h, vst3::IBStream* stream);
vst3::tresult CoreComponentGetState(CoreHandle h, vst3::IBStream* stream);

// IAudioProcessor
vst3::tresult CoreAudioSetBusArrangements(CoreHandle h, vst3::SpeakerArrangement* inputs, std::int32_t numIns,
                                          vst3::SpeakerArrangement* outputs, std::int32_t numOuts);
vst3::tresult CoreAudioGetBusArrangement(CoreHandle h, std::int32_t dir, std::int32_t index,
                                         vst3::SpeakerArrangement* arr);
vst3::tresult CoreAudioCanProcessSampleSize(CoreHandle h, std::int32_t symbolicSampleSize);
std::uint32_t CoreAudioGetLatencySamples(CoreHandle h);
vst3::tresult CoreAudioSetupProcessing(CoreHandle h, vst3::ProcessSetup* setup);
vst3::tresult CoreAudioSetProcessing(CoreHandle h, std::int32_t state);
vst3::tresult CoreAudioProcess(CoreHandle h, vst3::ProcessData* data);
std::uint32_t CoreAudioGetTailSamples(CoreHandle h);

// IEditController
vst3::tresult CoreEditControllerSetComponentState(CoreHandle h, vst3::IBStream* stream);
vst3::tresult CoreEditControllerSetState(CoreHandle h, vst3::IBStream* stream);
vst3::tresult CoreEditControllerGetState(CoreHandle h, vst3::IBStream* stream);
std::int32_t CoreEditControllerGetParameterCount(CoreHandle h);
vst3::tresult CoreEditControllerGetParameterInfo(CoreHandle h, std::int32_t index, vst3::ParameterInfo* info);
vst3::tresult CoreEditControllerGetParamStringByValue(CoreHandle h, std::uint32_t id, double value,
                                                      vst3::TChar* string);
vst3::tresult CoreEditControllerGetParamValueByString(CoreHandle h, std::uint32_t id, const vst3::TChar* string,
                                                      double* value);
double CoreEditControllerNormalizedParamToPlain(CoreHandle h, std::uint32_t id, double value);
double CoreEditControllerPlainParamToNormalized(CoreHandle h, std::uint32_t id, double value);
double CoreEditControllerGetParamNormalized(CoreHandle h, std::uint32_t id);
vst3::tresult CoreEditControllerSetParamNormalized(CoreHandle h, std::uint32_t id, double value);
vst3::tresult CoreEditControllerSetComponentHandler(CoreHandle h, vst3::IComponentHandler* handler);

// IMidiMapping
std::int32_t CoreHasMIDIControllerMapping(CoreHandle h);
vst3::tresult CoreGetMIDIControllerAssignment(CoreHandle h, std::int32_t bus, std::int16_t channel,
                                              std::int16_t controller, std::uint32_t* id);

// IUnitInfo
std::int32_t CoreFactoryProgramListCount(CoreHandle h);
vst3::tresult CoreFactoryProgramListInfo(CoreHandle h, vst3::ProgramListInfo* info);
vst3::tresult CoreFactoryProgramName(CoreHandle h, std::int32_t listId, std::int32_t index, vst3::TChar* name);

}  // extern "C"

namespace norvel {

// What an entry point answers in a case it cannot serve.
enum class EntryAnswer {
  nothing,      // the entry point returns nothing, or the case cannot arise
  resultOk,     // kResultOk
  resultFalse,  // kResultFalse
  zero,         // the zero of the result type: 0, 0.0 or null
  sameValue,    // the value argument, unchanged
  fault,        // a caller's fault: reported and answered like any contained fault
};

// Each entry point's name, as fault reports give it, its answer for a handle that names nothing
// live and its answer after a contained fault. Every entry point reads its own row by its
// function name (entry_guard.h), so adding one means a row here and its body.
struct CoreEntry {
  const char* name;
  EntryAnswer notFound;
  EntryAnswer afterFault;
};

inline constexpr CoreEntry kCoreEntries[] = {
    // Factory: no handle
    {"CoreGetFactoryInfo", EntryAnswer::nothing, EntryAnswer::nothing},
    {"CoreCountClasses", EntryAnswer::nothing, EntryAnswer::zero},
    {"CoreGetClassInfo", EntryAnswer::nothing, EntryAnswer::resultFalse},
    {"CoreCreateInstance", EntryAnswer::nothing, EntryAnswer::zero},
    {"CoreReleaseComponent", EntryAnswer::nothing, EntryAnswer::nothing},
    // IComponent
    {"CoreComponentInitialize", EntryAnswer::resultFalse, EntryAnswer::resultOk},
    {"CoreComponentTerminate", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreComponentSetIoMode", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreComponentGetBusCount", EntryAnswer::zero, EntryAnswer::zero},
    {"CoreComponentGetBusInfo", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreComponentActivateBus", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreComponentSetActive", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreComponentSetState", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreComponentGetState", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    // IAudioProcessor
    {"CoreAudioSetBusArrangements", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreAudioGetBusArrangement", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreAudioCanProcessSampleSize", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreAudioGetLatencySamples", EntryAnswer::zero, EntryAnswer::zero},
    {"CoreAudioSetupProcessing", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreAudioSetProcessing", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreAudioProcess", EntryAnswer::resultFalse, EntryAnswer::resultOk},
    {"CoreAudioGetTailSamples", EntryAnswer::zero, EntryAnswer::zero},
    // IEditController
    {"CoreEditControllerSetComponentState", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreEditControllerSetState", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreEditControllerGetState", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreEditControllerGetParameterCount", EntryAnswer::zero, EntryAnswer::zero},
    {"CoreEditControllerGetParameterInfo", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreEditControllerGetParamStringByValue", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreEditControllerGetParamValueByString", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreEditControllerNormalizedParamToPlain", EntryAnswer::sameValue, EntryAnswer::zero},
    {"CoreEditControllerPlainParamToNormalized", EntryAnswer::sameValue, EntryAnswer::zero},
    {"CoreEditControllerGetParamNormalized", EntryAnswer::zero, EntryAnswer::zero},
    {"CoreEditControllerSetParamNormalized", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreEditControllerSetComponentHandler", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreEditControllerCreateView", EntryAnswer::zero, EntryAnswer::zero},
    // IMidiMapping
    {"CoreHasMIDIControllerMapping", EntryAnswer::zero, EntryAnswer::zero},
    {"CoreGetMIDIControllerAssignment", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    // IUnitInfo
    {"CoreFactoryProgramListCount", EntryAnswer::zero, EntryAnswer::zero},
    {"CoreFactoryProgramListInfo", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    {"CoreFactoryProgramName", EntryAnswer::resultFalse, EntryAnswer::resultFalse},
    // IPlugView (view_entry.h): a view handle comes only from CoreEditControllerCreateView, so
    // a stale one is the caller's fault. A tick of a stopped timer is expected and ignored.
    {"CorePlugViewDestroy", EntryAnswer::fault, EntryAnswer::nothing},
    {"CorePlugViewSupportsPlatform", EntryAnswer::fault, EntryAnswer::resultFalse},
    {"CorePlugViewAttach", EntryAnswer::fault, EntryAnswer::resultFalse},
    {"CorePlugViewRemove", EntryAnswer::fault, EntryAnswer::resultFalse},
    {"CorePlugViewGetSize", EntryAnswer::fault, EntryAnswer::resultFalse},
    {"CorePlugViewResize", EntryAnswer::fault, EntryAnswer::resultFalse},
    {"CorePlugViewCanResize", EntryAnswer::fault, EntryAnswer::resultFalse},
    {"CorePlugViewConstrainSize", EntryAnswer::fault, EntryAnswer::resultFalse},
    {"CorePlugViewTimerTick", EntryAnswer::nothing, EntryAnswer::nothing},
    {"CorePlugViewWheel", EntryAnswer::fault, EntryAnswer::resultFalse},
    {"CorePlugViewKey", EntryAnswer::fault, EntryAnswer::resultFalse},
    {"CorePlugViewFocus", EntryAnswer::fault, EntryAnswer::resultFalse},
    {"CorePlugViewScale", EntryAnswer::fault, EntryAnswer::resultFalse},
};

}  // namespace norvel
