// The instance entry points: each waits for load-time initialisation, looks its handle up
// without a lock, runs inside the fault guard, and gives the answers of its row in kCoreEntries
// for a handle that names no live instance and after a contained fault.
#include <xmmintrin.h>

#include <cstdio>
#include <cstring>
#include <span>

#include "core/entry.h"
#include "core/entry_guard.h"
#include "core/fault.h"
#include "bridge/hostcalls.h"
#include "core/registry.h"
#include "core/utf16.h"
#include "framework/hostio/host_stream.h"
#include "core/wrapper.h"

using namespace norvel;
using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::tresult;

namespace {

// Runs `body` with the live instance of `h` as the entry point of row `Row`. `unchanged` is the
// value argument of the entry points that hand it back for a handle that names nothing live.
template <std::size_t Row, class Body, class R = std::invoke_result_t<Body&, componentWrapper&>>
R withInstance(CoreHandle h, Body&& body, R unchanged) {
  // The guard wraps the lookup as well as the body, so a fault in either gets the row's
  // after-fault answer. A handle that finds nothing never reaches `body`, which may therefore take
  // its reference as valid.
  return RunEntry<Row>([&]() -> R {
    componentWrapper* w = getComponent(h);
    // `unchanged` matters only where the row says sameValue; the other answers come from the row
    // alone.
    if (w == nullptr) return EntryAnswerValue<R>(kCoreEntries[Row].notFound, unchanged);
    return body(*w);
  });
}

// Form for entry points without a value to hand back. It passes R{} as a placeholder, which the
// assertion keeps from ever reaching the host.
template <std::size_t Row, class Body, class R = std::invoke_result_t<Body&, componentWrapper&>>
R withInstance(CoreHandle h, Body&& body) {
  // Checked at compile time: a row changed to sameValue stops the build here until its entry point
  // passes the value as a third argument. Without this, a dead handle would quietly answer zero
  // instead.
  static_assert(kCoreEntries[Row].notFound != EntryAnswer::sameValue, "this entry point hands its value back");
  return withInstance<Row>(h, std::forward<Body>(body), R{});
}

// An Error tests true when it holds a failure. The host sees only the result code, so the message
// is lost here unless the caller logs it first.
tresult answer(const Error& err) { return err ? kResultFalse : kResultOk; }

// Denormal numbers in feedback paths cost hundreds of cycles each: flush them while the
// processor runs, and give the host its own floating-point mode back afterwards.
struct flushDenormals {
  // Read by the member initialiser, so before the constructor body changes the register.
  unsigned saved = _mm_getcsr();
  // Sets bit 15 (flush-to-zero) and bit 6 (denormals-are-zero) and keeps the rest, so rounding
  // mode and exception masks stay the host's. For example, the usual default 0x1F80 becomes
  // 0x9FC0.
  flushDenormals() { _mm_setcsr(saved | 0x8040); }  // flush-to-zero, denormals-are-zero
  // Writes the whole saved register back, so a host that already had either bit set keeps it.
  ~flushDenormals() { _mm_setcsr(saved); }
};

// Shared path for restoring state from a host stream. All bytes are read before the component is
// touched, so a failed read leaves its state as it was.
tresult readStateInto(componentWrapper& w, vst3::IBStream* stream, bool notifyLatency) {
  if (stream == nullptr) return kResultFalse;
  norvel::hostio::StreamWrapper wrapped(stream);
  Result<std::vector<std::uint8_t>> bytes = wrapped.ReadAll();
  if (!bytes) return kResultFalse;
  componentImpl& c = *w.component;
  // Latency is compared only when the processor offers the latencyChange capability; otherwise
  // GetLatencySamples is not called here at all.
  const bool watchLatency = notifyLatency && c.caps().latencyChange != nullptr;
  // Must be sampled before SetState, which may change it. If it was 64 and reads 128 afterwards,
  // the host is notified; if it is still 64, nothing is sent.
  const std::uint32_t before = watchLatency ? c.processor()->GetLatencySamples() : 0;
  // A true result is an error. It returns before the latency check, so a failed restore sends no
  // notification.
  if (c.SetState(*bytes)) return kResultFalse;
  if (watchLatency && c.processor()->GetLatencySamples() != before) w.notifyLatencyChanged();
  return kResultOk;
}

tresult componentSetState(componentWrapper& w, vst3::IBStream* stream) { return readStateInto(w, stream, true); }

// Hands finished bytes to the host's stream; a null stream or a write error gives kResultFalse.
tresult writeBytes(vst3::IBStream* stream, std::span<const std::uint8_t> bytes) {
  if (stream == nullptr) return kResultFalse;
  norvel::hostio::StreamWrapper wrapped(stream);
  return wrapped.Write(bytes).err ? kResultFalse : kResultOk;
}

// The state is built completely before anything is written, so a failing GetState leaves the
// host's stream untouched. A null stream is refused only afterwards, in writeBytes.
tresult componentGetState(componentWrapper& w, vst3::IBStream* stream) {
  Result<std::vector<std::uint8_t>> bytes = w.component->GetState();
  if (!bytes) return kResultFalse;
  return writeBytes(stream, *bytes);
}

}  // namespace

extern "C" {

// Ends the instance's life: unregister, terminate, release the host's component handler, then
// delete the wrapper. A zero handle or one that is no longer registered does nothing.
void CoreReleaseComponent(CoreHandle h) {
  // __func__ has to be read here, outside the lambda: inside, it would name the lambda's call
  // operator and not the entry point, and no longer match the row.
  RunEntry<EntryRow(__func__)>([&] {
    if (h == 0) return;
    componentWrapper* w = unregisterComponent(h);
    if (w == nullptr) return;
    // Takes ownership, so the wrapper is deleted on leaving the scope, whether or not Terminate
    // fails.
    std::unique_ptr<componentWrapper> owned(w);
    // Declared after `owned` and so destroyed before it: the handler is released after Terminate
    // has run but while the wrapper still exists. Swapping the two declarations would call
    // releaseComponentHandler on a deleted wrapper.
    struct releaseHandler {
      componentWrapper* w;
      ~releaseHandler() { w->releaseComponentHandler(); }
    } handlerGoes{w};
    // There is no result to return to the host, so a failure is only logged and the teardown goes
    // on.
    if (Error err = w->component->Terminate()) {
      std::fprintf(stderr, "norvel: terminate component on final release: %s\n", err.Message().c_str());
    }
  });
}

// IComponent

tresult CoreComponentInitialize(CoreHandle h, vst3::FUnknown*) {
  // The host's context object is not used. The row answers kResultOk after a contained fault here,
  // though kResultFalse for a dead handle.
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) { return answer(w.component->Initialize()); });
}

tresult CoreComponentTerminate(CoreHandle h) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) { return answer(w.component->Terminate()); });
}

tresult CoreComponentSetIoMode(CoreHandle h, std::int32_t mode) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) { return answer(w.component->SetIOMode(mode)); });
}

std::int32_t CoreComponentGetBusCount(CoreHandle h, std::int32_t type, std::int32_t dir) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) { return w.component->GetBusCount(type, dir); });
}

tresult CoreComponentGetBusInfo(CoreHandle h, std::int32_t type, std::int32_t dir, std::int32_t index,
                                vst3::BusInfo* bus) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    // The host's struct is written only after the lookup has succeeded; on each refusal it keeps
    // its old contents.
    if (bus == nullptr) return kResultFalse;
    Result<BusInfoRecord> info = w.component->GetBusInfo(type, dir, index);
    if (!info) return kResultFalse;
    // Clears padding and the whole name array too, so nothing the host left in the struct
    // survives.
    std::memset(bus, 0, sizeof *bus);
    bus->mediaType = info->MediaType;
    bus->direction = info->Direction;
    bus->channelCount = info->ChannelCount;
    putUTF16(bus->name, info->Name);
    bus->busType = info->BusType;
    bus->flags = info->Flags;
    return kResultOk;
  });
}

tresult CoreComponentActivateBus(CoreHandle h, std::int32_t type, std::int32_t dir, std::int32_t index,
                                 std::int32_t state) {
  // Any nonzero state counts as on, so 1 and 2 both activate the bus.
  return withInstance<EntryRow(__func__)>(
      h, [&](componentWrapper& w) { return answer(w.component->ActivateBus(type, dir, index, state != 0)); });
}

tresult CoreComponentSetActive(CoreHandle h, std::int32_t state) {
  return withInstance<EntryRow(__func__)>(
      h, [&](componentWrapper& w) { return answer(w.component->SetActive(state != 0)); });
}

tresult CoreComponentSetState(CoreHandle h, vst3::IBStream* stream) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) { return componentSetState(w, stream); });
}

tresult CoreComponentGetState(CoreHandle h, vst3::IBStream* stream) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) { return componentGetState(w, stream); });
}

// IAudioProcessor

tresult CoreAudioSetBusArrangements(CoreHandle h, vst3::SpeakerArrangement* inputs, std::int32_t numIns,
                                    vst3::SpeakerArrangement* outputs, std::int32_t numOuts) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    // A null array is accepted when its count is 0, as from a plug-in without inputs: numIns 0
    // with null gives an empty span. numIns 2 with null is refused.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr)) {
      return kResultFalse;
    }
    // The spans view the host's arrays in place without copying, so they are good only for the
    // length of this call.
    const std::span<const std::uint64_t> in(inputs, numIns > 0 ? static_cast<std::size_t>(numIns) : 0);
    const std::span<const std::uint64_t> out(outputs, numOuts > 0 ? static_cast<std::size_t>(numOuts) : 0);
    return answer(w.component->SetBusArrangements(in, out));
  });
}

tresult CoreAudioGetBusArrangement(CoreHandle h, std::int32_t dir, std::int32_t index, vst3::SpeakerArrangement* arr) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    if (arr == nullptr) return kResultFalse;
    // `arr` is written only on success.
    Result<std::uint64_t> got = w.component->GetBusArrangement(dir, index);
    if (!got) return kResultFalse;
    *arr = *got;
    return kResultOk;
  });
}

tresult CoreAudioCanProcessSampleSize(CoreHandle h, std::int32_t symbolicSampleSize) {
  return withInstance<EntryRow(__func__)>(
      h, [&](componentWrapper& w) { return answer(w.component->CanProcessSampleSize(symbolicSampleSize)); });
}

std::uint32_t CoreAudioGetLatencySamples(CoreHandle h) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) { return w.component->GetLatencySamples(); });
}

tresult CoreAudioSetupProcessing(CoreHandle h, vst3::ProcessSetup* setup) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    // A null setup is passed on, so the component decides how to answer it.
    if (setup == nullptr) return answer(w.component->SetupProcessing(nullptr));
    // Filled by position, so this order must follow the member order of ProcessSetupRecord. The
    // record lives on this stack frame, and the pointer to it is valid only until SetupProcessing
    // returns.
    const ProcessSetupRecord record{setup->processMode, setup->symbolicSampleSize, setup->maxSamplesPerBlock,
                                    setup->sampleRate};
    return answer(w.component->SetupProcessing(&record));
  });
}

tresult CoreAudioSetProcessing(CoreHandle h, std::int32_t state) {
  return withInstance<EntryRow(__func__)>(
      h, [&](componentWrapper& w) { return answer(w.component->SetProcessing(state != 0)); });
}

tresult CoreAudioProcess(CoreHandle h, vst3::ProcessData* data) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement and
    // restore the old mode before Process ran. `data` goes on unchecked, null included.
    const flushDenormals ftz;
    return answer(w.component->Process(data));
  });
}

std::uint32_t CoreAudioGetTailSamples(CoreHandle h) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) { return w.component->GetTailSamples(); });
}

// IEditController

tresult CoreEditControllerSetComponentState(CoreHandle h, vst3::IBStream* stream) {
  // Component and controller are one instance here, so this restores the full state just as
  // CoreComponentSetState does, latency notification included.
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) { return componentSetState(w, stream); });
}

tresult CoreEditControllerSetState(CoreHandle h, vst3::IBStream* stream) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    EditorStateProvider* editor = w.component->caps().editorState;
    // Without separate editor state, the controller's state is the component's.
    // CoreEditControllerGetState makes the same choice, and the two must stay paired so that what
    // one writes the other can read.
    if (editor == nullptr) return componentSetState(w, stream);
    if (stream == nullptr) return kResultFalse;
    norvel::hostio::StreamWrapper wrapped(stream);
    Result<std::vector<std::uint8_t>> bytes = wrapped.ReadAll();
    if (!bytes) return kResultFalse;
    io::BytesReader reader(*bytes);
    return answer(editor->LoadEditorState(reader));
  });
}

tresult CoreEditControllerGetState(CoreHandle h, vst3::IBStream* stream) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    EditorStateProvider* editor = w.component->caps().editorState;
    if (editor == nullptr) return componentGetState(w, stream);
    // Saving goes to memory first, so an editor that fails halfway leaves nothing in the host's
    // stream.
    io::BufferWriter buffer;
    if (editor->SaveEditorState(buffer)) return kResultFalse;
    return writeBytes(stream, buffer.Bytes());
  });
}

std::int32_t CoreEditControllerGetParameterCount(CoreHandle h) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) { return w.component->GetParameterCount(); });
}

tresult CoreEditControllerGetParameterInfo(CoreHandle h, std::int32_t index, vst3::ParameterInfo* info) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    if (info == nullptr) return kResultFalse;
    Result<ParameterInfo> p = w.component->GetParameterInfo(index);
    if (!p) return kResultFalse;
    // Done only once the parameter is known to exist; an unknown index leaves the host's struct as
    // it was.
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
  });
}

tresult CoreEditControllerGetParamStringByValue(CoreHandle h, std::uint32_t id, double value, vst3::TChar* string) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    Result<std::string> text = w.component->GetParamStringByValue(id, value);
    if (!text) return kResultFalse;
    // With a null buffer the conversion still runs, and the result tells only whether it
    // succeeded.
    if (string != nullptr) putUTF16(string, *text);
    return kResultOk;
  });
}

tresult CoreEditControllerGetParamValueByString(CoreHandle h, std::uint32_t id, const vst3::TChar* string,
                                                double* value) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    Result<double> parsed = w.component->GetParamValueByString(id, takeUTF16(string));
    // A parse failure leaves the host's value unchanged.
    if (!parsed || value == nullptr) return kResultFalse;
    *value = *parsed;
    return kResultOk;
  });
}

double CoreEditControllerNormalizedParamToPlain(CoreHandle h, std::uint32_t id, double value) {
  // The trailing `value` serves the row's sameValue answer: for a dead handle 0.25 comes back as
  // 0.25. After a contained fault the row answers 0.
  return withInstance<EntryRow(__func__)>(
      h, [&](componentWrapper& w) { return w.component->NormalizedParamToPlain(id, value); }, value);
}

double CoreEditControllerPlainParamToNormalized(CoreHandle h, std::uint32_t id, double value) {
  return withInstance<EntryRow(__func__)>(
      h, [&](componentWrapper& w) { return w.component->PlainParamToNormalized(id, value); }, value);
}

double CoreEditControllerGetParamNormalized(CoreHandle h, std::uint32_t id) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) { return w.component->GetParamNormalized(id); });
}

tresult CoreEditControllerSetParamNormalized(CoreHandle h, std::uint32_t id, double value) {
  return withInstance<EntryRow(__func__)>(
      h, [&](componentWrapper& w) { return answer(w.component->SetParamNormalized(id, value)); });
}

tresult CoreEditControllerSetComponentHandler(CoreHandle h, vst3::IComponentHandler* handler) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    // The trace records only whether a handler was given, 1 or 0. A null handler is passed on to
    // the wrapper like any other.
    w.component->trace("IEditController.setComponentHandler", handler ? 1 : 0);
    w.setComponentHandler(handler);
    return kResultOk;
  });
}

// IMidiMapping

std::int32_t CoreHasMIDIControllerMapping(CoreHandle h) {
  return withInstance<EntryRow(__func__)>(h,
                                          [&](componentWrapper& w) { return w.component->caps().midiMapper ? 1 : 0; });
}

tresult CoreGetMIDIControllerAssignment(CoreHandle h, std::int32_t busIndex, std::int16_t channel,
                                        std::int16_t controller, std::uint32_t* id) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    componentImpl& c = *w.component;
    MIDIControllerMapper* mapper = c.caps().midiMapper;
    // The processor's own configuration: before initialize the instance has not stored it yet.
    bus::Configuration* config = c.buses();
    // These checks come first because the bus count below is read through `config`. From here on,
    // each refusal leaves `*id` unwritten.
    if (id == nullptr || mapper == nullptr || config == nullptr) return kResultFalse;
    // The index counts event input buses only, so a plug-in with one such bus accepts just 0.
    if (busIndex < 0 || busIndex >= config->GetBusCount(bus::kEvent, bus::kInput)) return kResultFalse;
    // The unsigned cast lets one comparison cover both ends of the range: channel -1 becomes 65535
    // and fails `ch >= 16`, while 0 to 15 pass. The controller is checked the same way.
    const auto ch = static_cast<std::uint16_t>(channel);
    const auto cc = static_cast<std::uint16_t>(controller);
    if (ch >= 16 || cc >= static_cast<std::uint16_t>(vst3::kCountCtrlNumber)) return kResultFalse;
    const MIDIControllerMapping m = mapper->MIDIControllerAssignment(busIndex, ch, cc);
    // A mapping that is found but carries kNoParamId counts as no mapping.
    if (!m.Found || m.ParameterID == vst3::kNoParamId) return kResultFalse;
    // The mapper's answer is checked against the registered parameters, so the host never receives
    // an id that the registry does not hold.
    if (c.registry() == nullptr || c.registry()->Get(m.ParameterID) == nullptr) return kResultFalse;
    *id = m.ParameterID;
    return kResultOk;
  });
}

// IUnitInfo

std::int32_t CoreFactoryProgramListCount(CoreHandle h) {
  // An instance has at most one factory program list, so the count is 1 or 0.
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) { return w.component->programs() ? 1 : 0; });
}

tresult CoreFactoryProgramListInfo(CoreHandle h, vst3::ProgramListInfo* info) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    const factoryPrograms* programs = w.component->programs();
    if (programs == nullptr || info == nullptr) return kResultFalse;
    std::memset(info, 0, sizeof *info);
    info->id = programs->List().ID;
    // This count bounds the index in CoreFactoryProgramName: with 3 names, 0 to 2 are valid.
    info->programCount = static_cast<std::int32_t>(programs->List().Names.size());
    putUTF16(info->name, programs->List().Name);
    return kResultOk;
  });
}

tresult CoreFactoryProgramName(CoreHandle h, std::int32_t listId, std::int32_t index, vst3::TChar* name) {
  return withInstance<EntryRow(__func__)>(h, [&](componentWrapper& w) {
    const factoryPrograms* programs = w.component->programs();
    // `programs` is tested before its list ID is read; the order of these conditions matters.
    if (programs == nullptr || name == nullptr || listId != programs->List().ID) return kResultFalse;
    const std::vector<std::string>& names = programs->List().Names;
    // Negative values are refused before the cast, which would turn them into huge unsigned
    // numbers.
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return kResultFalse;
    putUTF16(name, names[static_cast<std::size_t>(index)]);
    return kResultOk;
  });
}

}  // extern "C"
