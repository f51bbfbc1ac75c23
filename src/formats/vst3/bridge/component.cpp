/*
 * Turns calls a VST3 host makes on C-style interface pointers into Core* calls on one instance's
 * handle. Each interface has a table of plain functions; a method steps from the face it was
 * called on back to the owning Component, takes the handle from it and passes the arguments on. A
 * few methods answer here without the core, such as the controller's initialize and terminate.
 * createComponent builds the object with one reference, queryComponent hands out its faces, and
 * the release that brings the shared count to zero lets the core go first and then frees the
 * memory.
 */
#include "formats/vst3/bridge/component.h"

#include "formats/vst3/bridge/face.h"
#include "formats/vst3/bridge/view.h"

#include <cstdlib>
#include <new>

using namespace vst3;

namespace {

// The IComponent face is the Component itself: lpVtbl is its first member, so both have the same
// address and a cast is enough. The other faces lie further inside the object, at different
// addresses, so the overloads below read the back pointer stored beside each face's lpVtbl. Moving
// lpVtbl from the front of Component would break this cast.
Component* of(IComponent* face) { return reinterpret_cast<Component*>(face); }
Component* of(IAudioProcessor* face) { return reinterpret_cast<AudioProcessorInterface*>(face)->component; }
Component* of(IEditController* face) { return reinterpret_cast<EditControllerInterface*>(face)->component; }
Component* of(IMidiMapping* face) { return reinterpret_cast<MIDIMappingInterface*>(face)->component; }
CoreHandle handleOf(Component* c) { return c->coreComponent; }

// Takes a const void* so that it can stand in queryComponent's table beside the pointer it is to
// be called with. The test is per instance, by its handle: a program list count of 0 means there
// is nothing for IUnitInfo to show.
bool hasPrograms(const void* c) {
  return CoreFactoryProgramListCount(static_cast<const Component*>(c)->coreComponent) != 0;
}
bool mapsMIDIControllers(const void* c) {
  return CoreHasMIDIControllerMapping(static_cast<const Component*>(c)->coreComponent) != 0;
}

// All faces' queryInterface methods end here, so the host gets the same answers whichever face it
// asks. FUnknown yields c even when asked through the audio or MIDI face, which keeps one pointer
// as the object's identity, as COM rules demand. The first three entries can share c because
// IComponent's table begins with the methods of IPluginBase, and that one with those of FUnknown.
tresult queryComponent(Component* c, const TUID iid, void** obj) {
  return queryFace(c->refCount,
                   {{FUnknown_iid, c},
                    {IPluginBase_iid, c},
                    {IComponent_iid, c},
                    {IAudioProcessor_iid, &c->audioProcessor},
                    {IEditController_iid, &c->editController},
                    {IUnitInfo_iid, &c->programs, hasPrograms, c},
                    {IMidiMapping_iid, &c->midiMapping, mapsMIDIControllers, c}},
                   iid, obj);
}

uint32 addRefComponent(Component* c) { return addFaceReference(c->refCount); }

// References taken through different faces add up in one count. With one held through IComponent
// and one through IEditController the count is 2: releasing either leaves 1 and both faces stay
// valid, and releasing the other gives 0 and ends the whole object.
uint32 releaseComponent(Component* c) {
  const std::int32_t count = releaseFaceReference(c->refCount);
  if (count == 0) {
    // The core must be done with the handle before the memory holding it goes.
    CoreReleaseComponent(c->coreComponent);
    // The count was made by placement new in malloc'd memory, and free runs no destructors, so it
    // is ended by hand.
    c->refCount.~atomic();
    std::free(c);
  }
  // Uses the local copy, since c may already be freed at this point.
  return static_cast<uint32>(count);
}

// IComponent

tresult component_queryInterface(IComponent* self, const TUID iid, void** obj) {
  return queryComponent(of(self), iid, obj);
}
uint32 component_addRef(IComponent* self) { return addRefComponent(of(self)); }
uint32 component_release(IComponent* self) { return releaseComponent(of(self)); }
tresult component_initialize(IComponent* self, FUnknown* context) {
  return CoreComponentInitialize(handleOf(of(self)), context);
}
tresult component_terminate(IComponent* self) { return CoreComponentTerminate(handleOf(of(self))); }
// A single component: hosts then ask this object for IEditController.
tresult component_getControllerClassId(IComponent*, TUID) { return kNotImplemented; }
tresult component_setIoMode(IComponent* self, IoMode mode) { return CoreComponentSetIoMode(handleOf(of(self)), mode); }
int32 component_getBusCount(IComponent* self, MediaType type, BusDirection dir) {
  return CoreComponentGetBusCount(handleOf(of(self)), type, dir);
}
tresult component_getBusInfo(IComponent* self, MediaType type, BusDirection dir, int32 index, BusInfo* bus) {
  return CoreComponentGetBusInfo(handleOf(of(self)), type, dir, index, bus);
}
tresult component_getRoutingInfo(IComponent*, RoutingInfo*, RoutingInfo*) { return kNotImplemented; }
tresult component_activateBus(IComponent* self, MediaType type, BusDirection dir, int32 index, TBool state) {
  // The mask keeps the low byte, the width of a TBool in the VST3 ABI, so nothing above that byte
  // can turn a 0 into a true value for the core.
  return CoreComponentActivateBus(handleOf(of(self)), type, dir, index, state & 0xFF);
}
tresult component_setActive(IComponent* self, TBool state) {
  return CoreComponentSetActive(handleOf(of(self)), state & 0xFF);
}
tresult component_setState(IComponent* self, IBStream* state) {
  return CoreComponentSetState(handleOf(of(self)), state);
}
tresult component_getState(IComponent* self, IBStream* state) {
  return CoreComponentGetState(handleOf(of(self)), state);
}

// One constant table serves all instances; what differs between them is reached through self. The
// host calls by position, so the order of the members in IComponentVtbl is the binary contract,
// and an entry left out here would be a null function pointer.
const IComponentVtbl componentVtbl = {
    .queryInterface = component_queryInterface,
    .addRef = component_addRef,
    .release = component_release,
    .initialize = component_initialize,
    .terminate = component_terminate,
    .getControllerClassId = component_getControllerClassId,
    .setIoMode = component_setIoMode,
    .getBusCount = component_getBusCount,
    .getBusInfo = component_getBusInfo,
    .getRoutingInfo = component_getRoutingInfo,
    .activateBus = component_activateBus,
    .setActive = component_setActive,
    .setState = component_setState,
    .getState = component_getState,
};

// IAudioProcessor

tresult audio_queryInterface(IAudioProcessor* self, const TUID iid, void** obj) {
  return queryComponent(of(self), iid, obj);
}
uint32 audio_addRef(IAudioProcessor* self) { return addRefComponent(of(self)); }
uint32 audio_release(IAudioProcessor* self) { return releaseComponent(of(self)); }
tresult audio_setBusArrangements(IAudioProcessor* self, SpeakerArrangement* inputs, int32 numIns,
                                 SpeakerArrangement* outputs, int32 numOuts) {
  return CoreAudioSetBusArrangements(handleOf(of(self)), inputs, numIns, outputs, numOuts);
}
tresult audio_getBusArrangement(IAudioProcessor* self, BusDirection dir, int32 index, SpeakerArrangement* arr) {
  return CoreAudioGetBusArrangement(handleOf(of(self)), dir, index, arr);
}
tresult audio_canProcessSampleSize(IAudioProcessor* self, int32 size) {
  return CoreAudioCanProcessSampleSize(handleOf(of(self)), size);
}
uint32 audio_getLatencySamples(IAudioProcessor* self) { return CoreAudioGetLatencySamples(handleOf(of(self))); }
tresult audio_setupProcessing(IAudioProcessor* self, ProcessSetup* setup) {
  return CoreAudioSetupProcessing(handleOf(of(self)), setup);
}
tresult audio_setProcessing(IAudioProcessor* self, TBool state) {
  return CoreAudioSetProcessing(handleOf(of(self)), state & 0xFF);
}
// The bridge's share of a process call is two pointer reads: it takes no lock and allocates
// nothing, which must stay so because hosts call this on the real-time audio thread.
tresult audio_process(IAudioProcessor* self, ProcessData* data) { return CoreAudioProcess(handleOf(of(self)), data); }
uint32 audio_getTailSamples(IAudioProcessor* self) { return CoreAudioGetTailSamples(handleOf(of(self))); }

const IAudioProcessorVtbl audioProcessorVtbl = {
    .queryInterface = audio_queryInterface,
    .addRef = audio_addRef,
    .release = audio_release,
    .setBusArrangements = audio_setBusArrangements,
    .getBusArrangement = audio_getBusArrangement,
    .canProcessSampleSize = audio_canProcessSampleSize,
    .getLatencySamples = audio_getLatencySamples,
    .setupProcessing = audio_setupProcessing,
    .setProcessing = audio_setProcessing,
    .process = audio_process,
    .getTailSamples = audio_getTailSamples,
};

// IEditController

tresult controller_queryInterface(IEditController* self, const TUID iid, void** obj) {
  return queryComponent(of(self), iid, obj);
}
uint32 controller_addRef(IEditController* self) { return addRefComponent(of(self)); }
uint32 controller_release(IEditController* self) { return releaseComponent(of(self)); }
// The instance is initialised and terminated through IComponent.
tresult controller_initialize(IEditController*, FUnknown*) { return kResultOk; }
// Leaves the core alone, since a host that terminates both the component and the controller face
// would otherwise reach CoreComponentTerminate twice for one instance.
tresult controller_terminate(IEditController*) { return kResultOk; }
tresult controller_setComponentState(IEditController* self, IBStream* state) {
  // Hosts use this to show a controller the processor's state. Here both are one instance, so the
  // core gets the same handle as in component_setState, but through an entry point of its own that
  // lets it tell the two calls apart.
  return CoreEditControllerSetComponentState(handleOf(of(self)), state);
}
tresult controller_setState(IEditController* self, IBStream* state) {
  return CoreEditControllerSetState(handleOf(of(self)), state);
}
tresult controller_getState(IEditController* self, IBStream* state) {
  return CoreEditControllerGetState(handleOf(of(self)), state);
}
int32 controller_getParameterCount(IEditController* self) {
  return CoreEditControllerGetParameterCount(handleOf(of(self)));
}
tresult controller_getParameterInfo(IEditController* self, int32 index, ParameterInfo* info) {
  return CoreEditControllerGetParameterInfo(handleOf(of(self)), index, info);
}
tresult controller_getParamStringByValue(IEditController* self, ParamID id, ParamValue value, TChar* string) {
  return CoreEditControllerGetParamStringByValue(handleOf(of(self)), id, value, string);
}
tresult controller_getParamValueByString(IEditController* self, ParamID id, TChar* string, ParamValue* value) {
  return CoreEditControllerGetParamValueByString(handleOf(of(self)), id, string, value);
}
ParamValue controller_normalizedParamToPlain(IEditController* self, ParamID id, ParamValue value) {
  return CoreEditControllerNormalizedParamToPlain(handleOf(of(self)), id, value);
}
ParamValue controller_plainParamToNormalized(IEditController* self, ParamID id, ParamValue value) {
  return CoreEditControllerPlainParamToNormalized(handleOf(of(self)), id, value);
}
ParamValue controller_getParamNormalized(IEditController* self, ParamID id) {
  return CoreEditControllerGetParamNormalized(handleOf(of(self)), id);
}
tresult controller_setParamNormalized(IEditController* self, ParamID id, ParamValue value) {
  return CoreEditControllerSetParamNormalized(handleOf(of(self)), id, value);
}
tresult controller_setComponentHandler(IEditController* self, IComponentHandler* handler) {
  return CoreEditControllerSetComponentHandler(handleOf(of(self)), handler);
}
// Declared ahead because the table below needs its address; the definition follows once the tables
// are done.
IPlugView* controller_createView(IEditController* self, FIDString name);

const IEditControllerVtbl editControllerVtbl = {
    .queryInterface = controller_queryInterface,
    .addRef = controller_addRef,
    .release = controller_release,
    .initialize = controller_initialize,
    .terminate = controller_terminate,
    .setComponentState = controller_setComponentState,
    .setState = controller_setState,
    .getState = controller_getState,
    .getParameterCount = controller_getParameterCount,
    .getParameterInfo = controller_getParameterInfo,
    .getParamStringByValue = controller_getParamStringByValue,
    .getParamValueByString = controller_getParamValueByString,
    .normalizedParamToPlain = controller_normalizedParamToPlain,
    .plainParamToNormalized = controller_plainParamToNormalized,
    .getParamNormalized = controller_getParamNormalized,
    .setParamNormalized = controller_setParamNormalized,
    .setComponentHandler = controller_setComponentHandler,
    .createView = controller_createView,
};

// IMidiMapping

tresult midiMapping_queryInterface(IMidiMapping* self, const TUID iid, void** obj) {
  return queryComponent(of(self), iid, obj);
}
uint32 midiMapping_addRef(IMidiMapping* self) { return addRefComponent(of(self)); }
uint32 midiMapping_release(IMidiMapping* self) { return releaseComponent(of(self)); }
tresult midiMapping_getMidiControllerAssignment(IMidiMapping* self, int32 bus, int16 channel, CtrlNumber controller,
                                                ParamID* id) {
  // Checked before the core is called, so the core always has a place to write the assignment to.
  if (id == nullptr) return kInvalidArgument;
  return CoreGetMIDIControllerAssignment(handleOf(of(self)), bus, channel, controller, id);
}

const IMidiMappingVtbl midiMappingVtbl = {
    .queryInterface = midiMapping_queryInterface,
    .addRef = midiMapping_addRef,
    .release = midiMapping_release,
    .getMidiControllerAssignment = midiMapping_getMidiControllerAssignment,
};

}  // namespace

namespace {
// Reopens the same unnamed namespace, so this defines the function declared above. The view is
// given the controller face as well as the handle, where the other methods pass the handle alone.
IPlugView* controller_createView(IEditController* self, FIDString name) {
  return createEditorView(self, handleOf(of(self)), name);
}
}  // namespace

// Once an object is returned, the handle is given back to the core by the last release. When null
// is returned the handle has not been used or released here.
extern "C" IComponent* createComponent(CoreHandle handle) {
  // malloc leaves the memory uninitialised, so each member of Component has to be set below before
  // the pointer goes out; a new member needs its own line here.
  void* memory = std::malloc(sizeof(Component));
  if (memory == nullptr) return nullptr;
  auto* c = static_cast<Component*>(memory);
  c->lpVtbl = &componentVtbl;
  c->audioProcessor = {&audioProcessorVtbl, c};
  c->editController = {&editControllerVtbl, c};
  c->midiMapping = {&midiMappingVtbl, c};
  // Filled in even for an instance without programs; hasPrograms decides at query time whether the
  // face is offered.
  initProgramInfo(&c->programs, reinterpret_cast<IComponent*>(c), handle);
  // Starts at 1, the reference the caller receives, so a single release with no addRef in between
  // destroys the object. An atomic has to be constructed, not just assigned to in raw memory,
  // hence the placement new.
  new (&c->refCount) std::atomic<std::int32_t>(1);
  c->coreComponent = handle;
  return reinterpret_cast<IComponent*>(c);
}
