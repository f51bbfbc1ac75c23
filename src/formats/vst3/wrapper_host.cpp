// componentWrapper's host methods: the C side of each instance entry point. Each turns the host's
// records, streams and UTF-16 fields into a call on the instance and its result into the C
// answer; the lookup, the fault guard and the fixed answers are the entry point's (entries.cpp).
// The editor's createView lives with the editor view bridge (editor_view.cpp).
#include <cstring>
#include <span>

#include "formats/vst3/utf16.h"
#include "formats/vst3/wrapper.h"
#include "formats/vst3/host_stream.h"

using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::tresult;

namespace norvel {

namespace {

// The host learns only that a call failed: whatever the error, its message is dropped and the
// answer is kResultFalse.
tresult answer(const Error& err) { return err ? kResultFalse : kResultOk; }

// The stream is read to its end before the component sees a byte, so a failed read never reaches
// SetState and the current state stays as it was.
tresult readStateInto(componentWrapper& w, vst3::IBStream* stream) {
  if (stream == nullptr) return kResultFalse;
  norvel::hostio::StreamWrapper wrapped(stream);
  Result<std::vector<std::uint8_t>> bytes = wrapped.ReadAll();
  if (!bytes) return kResultFalse;
  return answer(w.component->SetState(*bytes));
}

// The bytes are only viewed, so the caller's vector has to stay alive until the write returns. A
// null stream is refused before it is wrapped.
tresult writeBytes(vst3::IBStream* stream, std::span<const std::uint8_t> bytes) {
  if (stream == nullptr) return kResultFalse;
  norvel::hostio::StreamWrapper wrapped(stream);
  return wrapped.Write(bytes).err ? kResultFalse : kResultOk;
}

}  // namespace

// IComponent

tresult componentWrapper::componentInitialize(vst3::FUnknown*) { return answer(component->Initialize()); }

tresult componentWrapper::componentTerminate() { return answer(component->Terminate()); }

tresult componentWrapper::componentSetIoMode(std::int32_t mode) { return answer(component->SetIOMode(mode)); }

std::int32_t componentWrapper::componentGetBusCount(std::int32_t type, std::int32_t dir) {
  return component->GetBusCount(type, dir);
}

tresult componentWrapper::componentGetBusInfo(std::int32_t type, std::int32_t dir, std::int32_t index,
                                              vst3::BusInfo* bus) {
  // The host's record is written only once the lookup has succeeded. On a null record, an unknown
  // bus or another error it is left untouched.
  if (bus == nullptr) return kResultFalse;
  Result<BusInfoRecord> info = component->GetBusInfo(type, dir, index);
  if (!info) return kResultFalse;
  // Cleared first, so that fields not set below, and what follows the name in its array, don't
  // carry the host's old memory.
  std::memset(bus, 0, sizeof *bus);
  bus->mediaType = info->MediaType;
  bus->direction = info->Direction;
  bus->channelCount = info->ChannelCount;
  putUTF16(bus->name, info->Name);
  bus->busType = info->BusType;
  bus->flags = info->Flags;
  return kResultOk;
}

tresult componentWrapper::componentActivateBus(std::int32_t type, std::int32_t dir, std::int32_t index,
                                               std::int32_t state) {
  // The C side passes flags as integers, and any non-zero value counts as true.
  return answer(component->ActivateBus(type, dir, index, state != 0));
}

tresult componentWrapper::componentSetActive(std::int32_t state) { return answer(component->SetActive(state != 0)); }

tresult componentWrapper::componentSetState(vst3::IBStream* stream) { return readStateInto(*this, stream); }

tresult componentWrapper::componentGetState(vst3::IBStream* stream) {
  // The state is produced before the stream is touched, so a component that fails to save leaves
  // nothing half written.
  Result<std::vector<std::uint8_t>> bytes = component->GetState();
  if (!bytes) return kResultFalse;
  return writeBytes(stream, *bytes);
}

// IAudioProcessor

tresult componentWrapper::audioSetBusArrangements(vst3::SpeakerArrangement* inputs, std::int32_t numIns,
                                                  vst3::SpeakerArrangement* outputs, std::int32_t numOuts) {
  // A null array is accepted only with a count of 0, as from an instrument without audio inputs:
  // numIns 0 and inputs null pass and give an empty span. A negative count is refused here, since
  // converted to std::size_t it would become a huge length.
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr)) {
    return kResultFalse;
  }
  // Both spans look straight into the host's arrays without copying, so they are good only for the
  // length of this call.
  const std::span<const std::uint64_t> in(inputs, numIns > 0 ? static_cast<std::size_t>(numIns) : 0);
  const std::span<const std::uint64_t> out(outputs, numOuts > 0 ? static_cast<std::size_t>(numOuts) : 0);
  return answer(component->SetBusArrangements(in, out));
}

tresult componentWrapper::audioGetBusArrangement(std::int32_t dir, std::int32_t index, vst3::SpeakerArrangement* arr) {
  // As with the bus info, the output is assigned only after a successful lookup.
  if (arr == nullptr) return kResultFalse;
  Result<std::uint64_t> got = component->GetBusArrangement(dir, index);
  if (!got) return kResultFalse;
  *arr = *got;
  return kResultOk;
}

tresult componentWrapper::audioCanProcessSampleSize(std::int32_t symbolicSampleSize) {
  return answer(component->CanProcessSampleSize(symbolicSampleSize));
}

std::uint32_t componentWrapper::audioGetLatencySamples() { return component->GetLatencySamples(); }

tresult componentWrapper::audioSetupProcessing(vst3::ProcessSetup* setup) {
  // Null is handed on rather than answered here, so that the component itself gives its error for
  // a missing set-up, which answer() then turns into kResultFalse.
  if (setup == nullptr) return answer(component->SetupProcessing(nullptr));
  // Filled by position: the values must stay in the order in which ProcessSetupRecord declares its
  // fields. The record lives on this stack frame, so the component may use the pointer only during
  // the call.
  const ProcessSetupRecord record{setup->processMode, setup->symbolicSampleSize, setup->maxSamplesPerBlock,
                                  setup->sampleRate};
  return answer(component->SetupProcessing(&record));
}

tresult componentWrapper::audioSetProcessing(std::int32_t state) {
  return answer(component->SetProcessing(state != 0));
}

// No null check is needed at this point, because Process tests the pointer before reading from it.
tresult componentWrapper::audioProcess(vst3::ProcessData* data) { return answer(component->Process(data)); }

std::uint32_t componentWrapper::audioGetTailSamples() { return component->GetTailSamples(); }

// IEditController

tresult componentWrapper::editControllerSetComponentState(vst3::IBStream* stream) { return componentSetState(stream); }

// The controller's own state, kept apart from the component state that
// editControllerSetComponentState restores. It goes directly to the instance, while the component
// state passes through componentImpl::SetState.
tresult componentWrapper::editControllerSetState(vst3::IBStream* stream) {
  if (stream == nullptr) return kResultFalse;
  norvel::hostio::StreamWrapper wrapped(stream);
  Result<std::vector<std::uint8_t>> bytes = wrapped.ReadAll();
  if (!bytes) return kResultFalse;
  return answer(component->instance().SetControllerState(*bytes));
}

tresult componentWrapper::editControllerGetState(vst3::IBStream* stream) {
  // Fetched before the stream is looked at, so a null stream is refused only afterwards, in
  // writeBytes.
  Result<std::vector<std::uint8_t>> bytes = component->instance().GetControllerState();
  if (!bytes) return kResultFalse;
  return writeBytes(stream, *bytes);
}

std::int32_t componentWrapper::editControllerGetParameterCount() { return component->GetParameterCount(); }

tresult componentWrapper::editControllerGetParameterInfo(std::int32_t index, vst3::ParameterInfo* info) {
  if (info == nullptr) return kResultFalse;
  Result<ParameterInfo> p = component->GetParameterInfo(index);
  if (!p) return kResultFalse;
  // Zeroed only after the query succeeded, so a bad index leaves the host's record as it was and a
  // good one leaves no stale fields in it.
  std::memset(info, 0, sizeof *info);
  info->id = p->ID;
  putUTF16(info->title, p->Title);
  putUTF16(info->shortTitle, p->ShortTitle);
  putUTF16(info->units, p->Units);
  info->stepCount = p->StepCount;
  info->defaultNormalizedValue = p->DefaultValue;
  info->unitId = p->UnitID;
  info->flags = static_cast<std::int32_t>(p->Flags);
  return kResultOk;
}

tresult componentWrapper::editControllerGetParamStringByValue(std::uint32_t id, double value, vst3::TChar* string) {
  // The conversion runs even without a buffer, so a host passing null still learns whether the
  // value has a text.
  Result<std::string> text = component->GetParamStringByValue(id, value);
  if (!text) return kResultFalse;
  if (string != nullptr) putUTF16(string, *text);
  return kResultOk;
}

tresult componentWrapper::editControllerGetParamValueByString(std::uint32_t id, const vst3::TChar* string,
                                                              double* value) {
  Result<double> parsed = component->GetParamValueByString(id, takeUTF16(string));
  // The text is parsed first and the output pointer tested after it. In both failing cases nothing
  // is written through value.
  if (!parsed || value == nullptr) return kResultFalse;
  *value = *parsed;
  return kResultOk;
}

double componentWrapper::editControllerNormalizedParamToPlain(std::uint32_t id, double value) {
  return component->NormalizedParamToPlain(id, value);
}

double componentWrapper::editControllerPlainParamToNormalized(std::uint32_t id, double value) {
  return component->PlainParamToNormalized(id, value);
}

double componentWrapper::editControllerGetParamNormalized(std::uint32_t id) {
  return component->GetParamNormalized(id);
}

tresult componentWrapper::editControllerSetParamNormalized(std::uint32_t id, double value) {
  return answer(component->SetParamNormalized(id, value));
}

tresult componentWrapper::editControllerSetComponentHandler(vst3::IComponentHandler* handler) {
  component->trace("IEditController.setComponentHandler", handler ? 1 : 0);
  // Null is passed on like any other handler, and the answer is kResultOk either way.
  setComponentHandler(handler);
  return kResultOk;
}

// IMidiMapping

std::int32_t componentWrapper::hasMIDIControllerMapping() { return component->caps().midiMapper ? 1 : 0; }

// Answers which parameter a MIDI controller drives. The checks run from the cheap ones on the
// arguments to the mapper's own answer, and *id is written only when all of them pass, so on
// kResultFalse the host's value is unchanged.
tresult componentWrapper::getMIDIControllerAssignment(std::int32_t busIndex, std::int16_t channel,
                                                      std::int16_t controller, std::uint32_t* id) {
  componentImpl& c = *component;
  MIDIControllerMapper* mapper = c.caps().midiMapper;
  // The processor's own configuration: before initialize the instance has not stored it yet.
  bus::Configuration* config = c.buses();
  if (id == nullptr || mapper == nullptr || config == nullptr) return kResultFalse;
  // Only event inputs count here: with a single event input, bus 0 passes and bus 1 is refused.
  if (busIndex < 0 || busIndex >= config->GetBusCount(bus::kEvent, bus::kInput)) return kResultFalse;
  // Going through unsigned lets one upper bound catch negative values too: channel -1 becomes
  // 65535 and fails the test against 16.
  const auto ch = static_cast<std::uint16_t>(channel);
  const auto cc = static_cast<std::uint16_t>(controller);
  if (ch >= 16 || cc >= static_cast<std::uint16_t>(vst3::kCountCtrlNumber)) return kResultFalse;
  const MIDIControllerMapping m = mapper->MIDIControllerAssignment(busIndex, ch, cc);
  if (!m.Found || m.ParameterID == vst3::kNoParamId) return kResultFalse;
  // The mapper may name an ID that was never registered. Looking it up keeps the host from being
  // given a parameter it can't find.
  if (c.registry() == nullptr || c.registry()->Get(m.ParameterID) == nullptr) return kResultFalse;
  *id = m.ParameterID;
  return kResultOk;
}

// IUnitInfo

std::int32_t componentWrapper::factoryProgramListCount() { return component->programs() ? 1 : 0; }

tresult componentWrapper::factoryProgramListInfo(vst3::ProgramListInfo* info) {
  const factoryPrograms* programs = component->programs();
  // Without factory programs there is no list to describe, which agrees with the count of 0 from
  // factoryProgramListCount.
  if (programs == nullptr || info == nullptr) return kResultFalse;
  std::memset(info, 0, sizeof *info);
  info->id = programs->List().ID;
  // Taken from the same vector that factoryProgramName checks its index against, so each index
  // below this count has a name.
  info->programCount = static_cast<std::int32_t>(programs->List().Names.size());
  putUTF16(info->name, programs->List().Name);
  return kResultOk;
}

tresult componentWrapper::factoryProgramName(std::int32_t listId, std::int32_t index, vst3::TChar* name) {
  const factoryPrograms* programs = component->programs();
  if (programs == nullptr || name == nullptr || listId != programs->List().ID) return kResultFalse;
  const std::vector<std::string>& names = programs->List().Names;
  // The sign is tested before the cast, which would turn -1 into a huge index. With three names, 0
  // to 2 are answered and 3 is refused.
  if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return kResultFalse;
  putUTF16(name, names[static_cast<std::size_t>(index)]);
  return kResultOk;
}

}  // namespace norvel
