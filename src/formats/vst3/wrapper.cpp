// Instances: creation pieces, the handle table, initialisation, termination, bus queries and the
// host's component handler.
#include "formats/vst3/wrapper.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "formats/vst3/bridge_calls.h"
#include "formats/vst3/bridge/hostcalls.h"
#include "framework/hostio/error_codes.h"

namespace norvel {

// The framework numbers its flags and bus kinds as VST3 does, so they pass through unchanged.
static_assert(param::kCanAutomate == vst3::kCanAutomate && param::kIsList == vst3::kIsList &&
              param::kIsProgramChange == vst3::kIsProgramChange && param::kIsBypass == vst3::kIsBypass);
// GetBusInfo copies media type, direction and bus type straight into the host's terms, so a
// differing number has to stop the build here.
static_assert(bus::kAudio == vst3::kAudio && bus::kEvent == vst3::kEvent && bus::kInput == vst3::kInput &&
              bus::kOutput == vst3::kOutput && bus::kMain == vst3::kMain && bus::kAux == vst3::kAux);

// ---------------------------------------------------------------------------------------------
// Construction and buses

std::uint64_t speakerArrangement(std::int32_t channels) {
  // The listed counts use the named VST3 layouts, since their speakers need not be the lowest bits
  // of the set.
  switch (channels) {
    case 1:
      return vst3::kMonoArrangement;
    case 2:
      return vst3::kStereoArrangement;
    case 4:
      return vst3::kQuadArrangement;
    case 5:
      return vst3::kSurround50Arrangement;
    case 6:
      return vst3::kSurround51Arrangement;
    case 7:
      return vst3::kSurround70Arrangement;
    case 8:
      return vst3::kSurround71Arrangement;
    default:
      break;
  }
  // Shifting a 64-bit value by 64 or more is undefined, so such counts get the full set before the
  // shift is reached.
  if (channels >= 64) return ~std::uint64_t{0};
  if (channels <= 0) return 0;
  // Other counts set one low bit per channel: 3 channels give (1 << 3) - 1 = 7, and 10 give 1023.
  return (std::uint64_t{1} << channels) - 1;
}

componentImpl::componentImpl(std::unique_ptr<Processor> processor) : instance_(std::move(processor)) {}

componentImpl::~componentImpl() = default;

// ---------------------------------------------------------------------------------------------
// Initialise, terminate, buses

Error componentImpl::Initialize() {
  // As in the other host methods here, the trace comes before the work, so a tracing processor
  // hears of calls that then fail too.
  trace("IComponent.initialize");
  return instance_.Initialize();
}

Error componentImpl::Terminate() {
  trace("IComponent.terminate");
  return instance_.Terminate();
}

Error componentImpl::SetIOMode(std::int32_t mode) {
  trace("IComponent.setIoMode", mode);
  // Any mode is accepted and has no effect beyond the trace.
  return {};
}

std::int32_t componentImpl::GetBusCount(std::int32_t mediaType, std::int32_t direction) {
  trace("IComponent.getBusCount", mediaType, direction);
  bus::Configuration* config = buses();
  // Without a bus configuration the instance reports no buses, and the lookups by index below then
  // find none.
  return config ? config->GetBusCount(mediaType, direction) : 0;
}

Result<BusInfoRecord> componentImpl::GetBusInfo(std::int32_t mediaType, std::int32_t direction, std::int32_t index) {
  trace("IComponent.getBusInfo", mediaType, direction, index);
  bus::Configuration* config = buses();
  const bus::Info* found = config ? config->FindBus(mediaType, direction, index) : nullptr;
  if (found == nullptr) return hostio::ErrNotImplemented;
  BusInfoRecord r;
  r.MediaType = found->MediaType;
  r.Direction = found->Direction;
  r.ChannelCount = found->ChannelCount;
  r.Name = found->Name;
  r.BusType = found->BusType;
  const bool defaultActive = found->Active ? found->DefaultActive : found->IsActive;
  r.Flags = defaultActive ? std::uint32_t{vst3::kDefaultActive} : 0u;
  return r;
}

Error componentImpl::ActivateBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool state) {
  trace("IComponent.activateBus", mediaType, direction, index, state ? 1 : 0);
  bus::Configuration* config = busConfig();
  if (config == nullptr) return bus::ErrBusNotFound;
  return config->SetBusActive(mediaType, direction, index, state);
}

Error componentImpl::SetBusArrangements(std::span<const std::uint64_t> inputs, std::span<const std::uint64_t> outputs) {
  trace("IAudioProcessor.setBusArrangements", static_cast<std::int64_t>(inputs.size()),
        static_cast<std::int64_t>(outputs.size()));
  bus::Configuration* config = buses();
  auto matches = [&](std::span<const std::uint64_t> wanted, std::int32_t direction) {
    // Without a configuration the count is 0, so only an empty list matches. A non-empty list
    // fails the size test, which keeps the loop from touching a null config.
    const std::int32_t count = config ? config->GetBusCount(bus::kAudio, direction) : 0;
    if (static_cast<std::size_t>(count) != wanted.size()) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      const bus::Info* b = config->FindBus(bus::kAudio, direction, i);
      // Arrangements are compared as exact speaker sets, not channel counts: a two-channel bus
      // matches only the value speakerArrangement(2) returns, even if another set also has two
      // speakers.
      if (b == nullptr || speakerArrangement(b->ChannelCount) != wanted[static_cast<std::size_t>(i)]) return false;
    }
    return true;
  };
  // Only the processor's own layout is accepted; nothing is changed.
  if (!matches(inputs, bus::kInput) || !matches(outputs, bus::kOutput)) return hostio::ErrInvalidArgument;
  return {};
}

Result<std::uint64_t> componentImpl::GetBusArrangement(std::int32_t direction, std::int32_t index) {
  trace("IAudioProcessor.getBusArrangement", direction, index);
  bus::Configuration* config = buses();
  const bus::Info* b = config ? config->FindBus(bus::kAudio, direction, index) : nullptr;
  if (b == nullptr) return bus::ErrBusNotFound;
  return speakerArrangement(b->ChannelCount);
}

Error componentImpl::CanProcessSampleSize(std::int32_t size) {
  trace("IAudioProcessor.canProcessSampleSize", size);
  // Only 32-bit samples are accepted; any other size, 64-bit included, is refused.
  return size == vst3::kSample32 ? Error{} : Error(hostio::ErrNotImplemented);
}

std::uint32_t componentImpl::GetLatencySamples() {
  trace("IAudioProcessor.getLatencySamples");
  return instance_.ReadLatency();
}

std::uint32_t componentImpl::GetTailSamples() {
  trace("IAudioProcessor.getTailSamples");
  return instance_.TailSamples();
}

// ---------------------------------------------------------------------------------------------
// Handle table

namespace {

using componentArray = std::vector<componentWrapper*>;

// A published array is not modified again: a change copies it, edits the copy and swaps the
// pointer. This lets getComponent read without taking componentsMu, which serialises the writers.
std::atomic<const componentArray*> componentTable{nullptr};
std::mutex componentsMu;
CoreHandle nextID = 1;  // guarded by componentsMu; never reused, 0 never valid

// Arrays replaced by a newer one are freed once no lookup is in flight, so a reader that loaded
// the older array before it was replaced can still finish with it.
std::atomic<std::size_t> tableReaders{0};
std::vector<const componentArray*> retiredTables;  // guarded by componentsMu

// The module may be unloaded with its tables still allocated: give them back then.
struct tableReclaimer {
  // This object is defined after the table pointer and the retired list, so it is destroyed before
  // them and can still use both. It frees the arrays, not the wrappers they point to.
  ~tableReclaimer() {
    delete componentTable.exchange(nullptr);
    for (const componentArray* t : retiredTables) delete t;
    retiredTables.clear();
  }
} reclaimTables;

void publishTable(componentArray* next) {
  // The swap must come before the reader count is examined. A reader counts itself before loading
  // the pointer, so if the count is 0 after the swap, any later reader will load the new array and
  // none can still hold an old one.
  const componentArray* old = componentTable.exchange(next, std::memory_order_seq_cst);
  if (old != nullptr) retiredTables.push_back(old);
  // When a lookup is in flight, the old arrays stay on the list until a later publish finds no
  // readers, or until the module unloads. The writer does not wait.
  if (tableReaders.load(std::memory_order_seq_cst) == 0) {
    for (const componentArray* t : retiredTables) delete t;
    retiredTables.clear();
  }
}

void storeComponent(CoreHandle handle, componentWrapper* wrapper) {
  const componentArray* old = componentTable.load(std::memory_order_acquire);
  const std::size_t oldLen = old ? old->size() : 0;
  // The handle is used directly as the index, so the first handle, 1, needs an array of two slots
  // with slot 0 left null. As handles are not reused, the array grows with the number of instances
  // ever registered, not with those still alive.
  auto* next = new componentArray(std::max<std::size_t>(oldLen, handle + 1), nullptr);
  if (old) std::copy(old->begin(), old->end(), next->begin());
  (*next)[handle] = wrapper;
  publishTable(next);
}

}  // namespace

componentWrapper* getComponent(CoreHandle handle) {
  if (handle == 0) return nullptr;
  // Raised before the pointer is loaded; the other way round, publishTable could see no readers
  // and free the array between the load and the lookup.
  tableReaders.fetch_add(1, std::memory_order_seq_cst);
  const componentArray* table = componentTable.load(std::memory_order_seq_cst);
  // An unknown handle lies past the end and a removed one has a null slot, so both give null. The
  // reader count protects the array during this lookup, not the wrapper afterwards.
  componentWrapper* found = table && handle < table->size() ? (*table)[handle] : nullptr;
  tableReaders.fetch_sub(1, std::memory_order_seq_cst);
  return found;
}

CoreHandle registerComponent(componentWrapper* wrapper) {
  std::lock_guard lock(componentsMu);
  const CoreHandle handle = nextID++;
  // The id is set before the table is published, so a lookup that finds the wrapper also finds its
  // id in place.
  wrapper->id = handle;
  storeComponent(handle, wrapper);
  return handle;
}

componentWrapper* unregisterComponent(CoreHandle handle) {
  std::lock_guard lock(componentsMu);
  const componentArray* old = componentTable.load(std::memory_order_acquire);
  // Of two calls for the same handle, the second finds a null slot and gets null, so only one
  // caller receives the wrapper to dispose of.
  if (handle == 0 || old == nullptr || handle >= old->size() || (*old)[handle] == nullptr) return nullptr;
  componentWrapper* wrapper = (*old)[handle];
  // Edits a copy, because lock-free lookups may be reading the current array. The copy keeps its
  // length, so the other handles keep their indexes.
  auto* next = new componentArray(*old);
  (*next)[handle] = nullptr;
  publishTable(next);
  return wrapper;
}

// ---------------------------------------------------------------------------------------------
// Component handler and notifications

componentWrapper::~componentWrapper() { releaseComponentHandler(); }

void componentWrapper::setComponentHandler(vst3::IComponentHandler* handler) {
  // The new reference is taken before the old one is dropped. Setting the same handler again
  // therefore cannot bring its count to zero in between.
  if (handler != nullptr) funknown_addRef(reinterpret_cast<vst3::FUnknown*>(handler));
  vst3::IComponentHandler* previous;
  {
    std::unique_lock lock(handlerMu_);
    // The exclusive lock covers just the swap, so acquireHandler sees either the old handler or
    // the new one, and has its own reference before a swap can proceed.
    previous = std::exchange(componentHandler_, handler);
  }
  // Released outside the lock: the host's release may call back into us.
  if (previous != nullptr) funknown_release(reinterpret_cast<vst3::FUnknown*>(previous));
}

// With null there is nothing to retain, so this swaps the field to null and releases what was
// there. Repeating it does nothing, so the destructor may run it after an earlier release.
void componentWrapper::releaseComponentHandler() { setComponentHandler(nullptr); }

vst3::IComponentHandler* componentWrapper::currentHandler() {
  std::shared_lock lock(handlerMu_);
  return componentHandler_;
}

vst3::IComponentHandler* componentWrapper::acquireHandler() {
  std::shared_lock lock(handlerMu_);
  // The reference is added while the shared lock is held. Otherwise setComponentHandler could swap
  // out and release the handler between reading the pointer and retaining it.
  if (componentHandler_ != nullptr) funknown_addRef(reinterpret_cast<vst3::FUnknown*>(componentHandler_));
  return componentHandler_;
}

namespace {
// Holds a notifier's own reference for the duration of the host call, outside the lock.
struct heldHandler {
  vst3::IComponentHandler* h;
  // Releases exactly the reference acquireHandler added; a null handler had none, so there is
  // nothing to undo.
  ~heldHandler() {
    if (h) funknown_release(reinterpret_cast<vst3::FUnknown*>(h));
  }
};
}  // namespace

void componentWrapper::notifyParamBeginEdit(std::uint32_t id) {
  // The notifiers share this pattern: the held reference keeps the handler alive through the call
  // even if the host replaces it meanwhile, and as no lock is held, the host may set a new handler
  // from inside the call. With no handler, the notification is dropped.
  heldHandler held{acquireHandler()};
  if (held.h) componentHandler_beginEdit(held.h, id);
}

void componentWrapper::notifyParamPerformEdit(std::uint32_t id, double normalized) {
  heldHandler held{acquireHandler()};
  if (held.h) componentHandler_performEdit(held.h, id, normalized);
}

void componentWrapper::notifyParamEndEdit(std::uint32_t id) {
  heldHandler held{acquireHandler()};
  if (held.h) componentHandler_endEdit(held.h, id);
}

void componentWrapper::notifyLatencyChanged() {
  heldHandler held{acquireHandler()};
  if (held.h) componentHandler_latencyChanged(held.h);
}

void componentWrapper::notifyValuesChanged() {
  heldHandler held{acquireHandler()};
  if (held.h) componentHandler_valuesChanged(held.h);
}

Error componentWrapper::MarkDirty() {
  heldHandler held{acquireHandler()};
  if (held.h == nullptr) return hostio::ErrNotImplemented;
  // A refusal by the host and a missing handler give the same error, so callers cannot tell them
  // apart.
  if (componentHandler_setDirty(held.h) != vst3::kResultOk) return hostio::ErrNotImplemented;
  return {};
}

}  // namespace norvel

// ---------------------------------------------------------------------------------------------
// Creation

namespace norvel {

vst3::IComponent* newInstance(std::unique_ptr<Processor> processor) {
  auto impl = std::make_unique<componentImpl>(std::move(processor));
  // Programs are set up before anything is registered, so on failure the implementation and its
  // processor simply go out of scope.
  if (Error err = impl->instance().InitPrograms()) {
    std::fprintf(stderr, "norvel: %s\n", err.Message().c_str());
    return nullptr;
  }
  auto wrapper = std::make_unique<componentWrapper>(std::move(impl));
  componentWrapper* w = wrapper.get();
  // These back links hold plain pointers to the wrapper. They are set before registration, so the
  // instance can reach its host by the time a handle can find it.
  w->component->wrapper = w;
  w->component->instance().SetHost(w);
  // Registration has to precede createComponent, because the C object is made from the handle.
  const CoreHandle handle = registerComponent(w);
  vst3::IComponent* object = InstalledBridge().createComponent(handle);
  if (object == nullptr) {
    // The returned wrapper is ignored on purpose: the unique_ptr still owns it, and deleting it
    // here would free it twice. The table entry must go first, or the handle would lead to a
    // destroyed wrapper.
    unregisterComponent(handle);
    return nullptr;  // the wrapper goes with its unique_ptr
  }
  w->handle = object;
  // Ownership is given up only after the last step that can return null, so the earlier failure
  // paths clean up by themselves.
  wrapper.release();  // owned by the table until the final release
  return object;
}

}  // namespace norvel
