// Instances: creation pieces, the handle table, initialisation, termination, bus queries and the
// host's component handler.
#include "core/wrapper.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "core/bridge_calls.h"
#include "bridge/hostcalls.h"
#include "framework/hostio/error_codes.h"

namespace norvel {

// ---------------------------------------------------------------------------------------------
// BaseProcessor

BaseProcessor::BaseProcessor(std::optional<bus::Configuration> config)
    : params(param::NewRegistry()), buses(config ? std::move(*config) : bus::NewEffectStereo()) {}

Error BaseProcessor::Initialize(double rate, std::int32_t maxBlockSize) {
  // Stored before the hook runs, so onInitialize can already read sampleRate. Without a hook the
  // call succeeds.
  sampleRate = rate;
  return onInitialize ? onInitialize(rate, maxBlockSize) : Error{};
}

Error BaseProcessor::SetActive(bool active) {
  // The reset runs only on deactivation, and before onSetActive hears of it.
  if (!active && onReset) onReset();
  return onSetActive ? onSetActive(active) : Error{};
}

// ---------------------------------------------------------------------------------------------
// Capabilities and construction

processorCapabilities processorCapabilities::of(Processor* p) {
  // Each cast gives null when the processor's class lacks that interface, so callers test the
  // pointer before use. The pointers refer to the processor itself and are valid only as long as
  // it lives.
  processorCapabilities c;
  c.terminating = dynamic_cast<TerminatingProcessor*>(p);
  c.stateful = dynamic_cast<StatefulProcessor*>(p);
  c.processingState = dynamic_cast<ProcessingStateProcessor*>(p);
  c.automation = dynamic_cast<AutomationParameterProcessor*>(p);
  c.controller = dynamic_cast<ControllerParameterProcessor*>(p);
  c.bypass = dynamic_cast<BypassProvider*>(p);
  c.midiMapper = dynamic_cast<MIDIControllerMapper*>(p);
  c.outputEventCapacity = dynamic_cast<OutputEventCapacityProvider*>(p);
  c.factoryPrograms = dynamic_cast<FactoryProgramProvider*>(p);
  c.editorState = dynamic_cast<EditorStateProvider*>(p);
  c.hostCallObserver = dynamic_cast<HostCallObserver*>(p);
  return c;
}

std::uint64_t speakerArrangement(std::int32_t channels) {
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
  // Handled apart because shifting a 64-bit value by 64 or more is undefined.
  if (channels >= 64) return ~std::uint64_t{0};
  if (channels <= 0) return 0;
  // Other counts get one bit per channel from the lowest up: 3 channels give binary 111.
  return (std::uint64_t{1} << channels) - 1;
}

// The processor must not be null, since the body calls it at once. processor_ is declared before
// caps_, so it is already set when the capabilities are read from it.
componentImpl::componentImpl(std::unique_ptr<Processor> processor)
    : processor_(std::move(processor)), caps_(processorCapabilities::of(processor_.get())) {
  registry_ = processor_->GetParameters();
  // The first context lets a host that processes before set-up be answered without a crash.
  auto ctx = process::NewContext(kDefaultMaxBlockSize, registry_);
  ctx->Events.Input.Reserve(kBlockEventCapacity);
  blockEvents_.reserve(kBlockEventCapacity);
  publishContext(std::move(ctx));
  indexParameters();
}

componentImpl::~componentImpl() = default;

// Runs once after construction, before the instance gets a handle. An error here makes newInstance
// give up the whole instance.
Error componentImpl::initPrograms() {
  if (caps_.factoryPrograms != nullptr) {
    Result<std::unique_ptr<factoryPrograms>> programs = newFactoryPrograms(caps_.factoryPrograms, registry_);
    if (!programs) return programs.error();
    programs_ = std::move(programs).value();
  }
  // The bypass needs a registry to live in, so a processor that offers one without having a
  // registry is refused.
  if (caps_.bypass != nullptr) {
    if (registry_ == nullptr) return ErrNoRegistry;
    if (Error err = registry_->Add(caps_.bypass->BypassParameter())) {
      return Error::Wrap("register bypass parameter: " + err.Message(), err);
    }
  }
  // The constructor's index predates whatever was registered above, so it is rebuilt for
  // findParameter to see the new entries.
  indexParameters();
  return {};
}

void componentImpl::publishContext(std::unique_ptr<process::Context> ctx) {
  // The new pointer is published before the assignment below frees the old context, so processCtx_
  // never holds a freed one.
  processCtx_.store(ctx.get(), std::memory_order_release);
  // The host never sets up while processing runs, so nothing still uses the old context.
  ctxOwner_ = std::move(ctx);
}

// Must run again whenever the registry gains parameters, because findParameter sees only this
// copy. The entries are plain pointers that keep no parameter alive, and the sort is what makes
// the binary search valid.
void componentImpl::indexParameters() {
  paramIndex_.clear();
  if (registry_ == nullptr) return;
  for (const std::shared_ptr<param::Parameter>& p : registry_->All()) paramIndex_.emplace_back(p->ID, p.get());
  std::sort(paramIndex_.begin(), paramIndex_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

param::Parameter* componentImpl::findParameter(std::uint32_t id) const {
  // lower_bound stops at the first ID not below the wanted one, so the match must still be
  // checked: with IDs 3, 7 and 9, a search for 8 lands on 9 and returns null.
  auto it = std::lower_bound(paramIndex_.begin(), paramIndex_.end(), id,
                             [](const auto& entry, std::uint32_t key) { return entry.first < key; });
  return it != paramIndex_.end() && it->first == id ? it->second : nullptr;
}

void componentImpl::trace(std::string_view method, std::int64_t a, std::int64_t b, std::int64_t c, double f) const {
  // Without an observer a trace costs one pointer test, so host calls can report unconditionally.
  if (caps_.hostCallObserver == nullptr) return;
  caps_.hostCallObserver->ObserveHostCall(HostCall{method, {a, b, c}, f});
}

bus::Configuration* componentImpl::buses() const {
  bus::Configuration* config = busConfig();
  return config ? config : processor_->GetBuses();
}

// ---------------------------------------------------------------------------------------------
// Initialise, terminate, buses

Error componentImpl::Initialize() {
  trace("IComponent.initialize");
  // Taken after the trace, so the observer is not called with mu_ held.
  std::lock_guard lock(mu_);
  if (Error err = processor_->Initialize(kInitializeSampleRate, maxBlockSize_)) return err;
  // Stored only once the processor has initialised. Until then busConfig() is null and buses()
  // asks the processor instead.
  busConfig_.store(processor_->GetBuses(), std::memory_order_release);
  return {};
}

Error componentImpl::Terminate() {
  trace("IComponent.terminate");
  if (caps_.terminating == nullptr) return {};
  std::lock_guard lock(mu_);
  // A repeated call succeeds without reaching the processor again. The flag is set only after
  // success, so a failed termination can be tried once more.
  if (terminated_) return {};
  if (Error err = caps_.terminating->Terminate()) return err;
  terminated_ = true;
  return {};
}

Error componentImpl::SetIOMode(std::int32_t mode) {
  trace("IComponent.setIoMode", mode);
  // The mode is reported to the observer and otherwise ignored; every value is accepted.
  return {};
}

std::int32_t componentImpl::GetBusCount(std::int32_t mediaType, std::int32_t direction) {
  trace("IComponent.getBusCount", mediaType, direction);
  bus::Configuration* config = buses();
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
  // Uses busConfig() and not buses(), so activating a bus before a successful Initialize fails,
  // although the bus queries already answer by then.
  if (config == nullptr) return bus::ErrBusNotFound;
  return config->SetBusActive(mediaType, direction, index, state);
}

Error componentImpl::SetBusArrangements(std::span<const std::uint64_t> inputs, std::span<const std::uint64_t> outputs) {
  trace("IAudioProcessor.setBusArrangements", static_cast<std::int64_t>(inputs.size()),
        static_cast<std::int64_t>(outputs.size()));
  bus::Configuration* config = buses();
  // Compares the count first, then each bus in order. Without a configuration the count is 0, so
  // only an empty request matches. For a single stereo input, a request for one mono input fails.
  auto matches = [&](std::span<const std::uint64_t> wanted, std::int32_t direction) {
    const std::int32_t count = config ? config->GetBusCount(bus::kAudio, direction) : 0;
    if (static_cast<std::size_t>(count) != wanted.size()) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      const bus::Info* b = config->FindBus(bus::kAudio, direction, i);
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
  // Only 32-bit samples are accepted.
  return size == vst3::kSample32 ? Error{} : Error(hostio::ErrNotImplemented);
}

std::uint32_t componentImpl::GetLatencySamples() {
  trace("IAudioProcessor.getLatencySamples");
  return processor_->GetLatencySamples();
}

std::uint32_t componentImpl::GetTailSamples() {
  trace("IAudioProcessor.getTailSamples");
  return processor_->GetTailSamples();
}

// ---------------------------------------------------------------------------------------------
// Handle table

namespace {

using componentArray = std::vector<componentWrapper*>;

// An array is never changed once published: writers hold componentsMu, copy the current array,
// edit the copy and swap it in. That is what lets getComponent read without a lock.
std::atomic<const componentArray*> componentTable{nullptr};
std::mutex componentsMu;
CoreHandle nextID = 1;  // guarded by componentsMu; never reused, 0 never valid

// Arrays replaced by a newer one are freed once no lookup is in flight, so a reader that loaded
// the older array before it was replaced can still finish with it.
std::atomic<std::size_t> tableReaders{0};
std::vector<const componentArray*> retiredTables;  // guarded by componentsMu

// The module may be unloaded with its tables still allocated: give them back then.
struct tableReclaimer {
  // reclaimTables is defined after the tables it frees, so it is destroyed first, while
  // retiredTables is still usable. It deletes the arrays only, not the wrappers they point to.
  ~tableReclaimer() {
    delete componentTable.exchange(nullptr);
    for (const componentArray* t : retiredTables) delete t;
    retiredTables.clear();
  }
} reclaimTables;

// Takes ownership of next; the caller must hold componentsMu.
void publishTable(componentArray* next) {
  const componentArray* old = componentTable.exchange(next, std::memory_order_seq_cst);
  if (old != nullptr) retiredTables.push_back(old);
  // The order matters: the swap comes first, so a reader that arrives after this check sees a
  // count of zero can only load the new array. If a reader is counted, the old arrays stay in
  // retiredTables until a later publish finds none.
  if (tableReaders.load(std::memory_order_seq_cst) == 0) {
    for (const componentArray* t : retiredTables) delete t;
    retiredTables.clear();
  }
}

void storeComponent(CoreHandle handle, componentWrapper* wrapper) {
  const componentArray* old = componentTable.load(std::memory_order_acquire);
  const std::size_t oldLen = old ? old->size() : 0;
  // The handle is the index, so the array needs handle + 1 slots: the first handle, 1, makes an
  // array of two with slot 0 left null. The array never shrinks.
  auto* next = new componentArray(std::max<std::size_t>(oldLen, handle + 1), nullptr);
  if (old) std::copy(old->begin(), old->end(), next->begin());
  (*next)[handle] = wrapper;
  publishTable(next);
}

}  // namespace

componentWrapper* getComponent(CoreHandle handle) {
  if (handle == 0) return nullptr;
  // Counted before the table pointer is loaded; the other way round, publishTable could see no
  // readers and free the array between the load and the count. The count protects the array only
  // until the decrement, not the wrapper returned.
  tableReaders.fetch_add(1, std::memory_order_seq_cst);
  const componentArray* table = componentTable.load(std::memory_order_seq_cst);
  componentWrapper* found = table && handle < table->size() ? (*table)[handle] : nullptr;
  tableReaders.fetch_sub(1, std::memory_order_seq_cst);
  return found;
}

CoreHandle registerComponent(componentWrapper* wrapper) {
  std::lock_guard lock(componentsMu);
  const CoreHandle handle = nextID++;
  // Set before the table is published, so anyone who finds the wrapper through its handle also
  // sees its id.
  wrapper->id = handle;
  storeComponent(handle, wrapper);
  return handle;
}

componentWrapper* unregisterComponent(CoreHandle handle) {
  std::lock_guard lock(componentsMu);
  const componentArray* old = componentTable.load(std::memory_order_acquire);
  // An unknown or already removed handle gives null, so of two removals of the same handle only
  // the first gets the wrapper.
  if (handle == 0 || old == nullptr || handle >= old->size() || (*old)[handle] == nullptr) return nullptr;
  componentWrapper* wrapper = (*old)[handle];
  auto* next = new componentArray(*old);
  (*next)[handle] = nullptr;
  publishTable(next);
  return wrapper;
}

// ---------------------------------------------------------------------------------------------
// Component handler and notifications

componentWrapper::~componentWrapper() { releaseComponentHandler(); }

void componentWrapper::setComponentHandler(vst3::IComponentHandler* handler) {
  // Retained before the previous one is released, so setting the same handler again cannot drop
  // its last reference in between.
  if (handler != nullptr) funknown_addRef(reinterpret_cast<vst3::FUnknown*>(handler));
  vst3::IComponentHandler* previous;
  {
    std::unique_lock lock(handlerMu_);
    previous = std::exchange(componentHandler_, handler);
  }
  // Released outside the lock: the host's release may call back into us.
  if (previous != nullptr) funknown_release(reinterpret_cast<vst3::FUnknown*>(previous));
}

void componentWrapper::releaseComponentHandler() { setComponentHandler(nullptr); }

vst3::IComponentHandler* componentWrapper::currentHandler() {
  std::shared_lock lock(handlerMu_);
  return componentHandler_;
}

vst3::IComponentHandler* componentWrapper::acquireHandler() {
  std::shared_lock lock(handlerMu_);
  // The reference is added while the shared lock is held. setComponentHandler needs the exclusive
  // lock to swap, so it cannot release the handler between the read here and the addRef.
  if (componentHandler_ != nullptr) funknown_addRef(reinterpret_cast<vst3::FUnknown*>(componentHandler_));
  return componentHandler_;
}

namespace {
// Holds a notifier's own reference for the duration of the host call, outside the lock.
struct heldHandler {
  vst3::IComponentHandler* h;
  ~heldHandler() {
    if (h) funknown_release(reinterpret_cast<vst3::FUnknown*>(h));
  }
};
}  // namespace

void componentWrapper::notifyParamBeginEdit(std::uint32_t id) {
  // As in the other notifiers, the host is called with a reference held but no lock, so it may
  // replace the handler from inside the call. Without a handler the notification is dropped.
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

void componentWrapper::announceLatencyChange() {
  const std::int64_t told = toldLatency_.load();
  if (told < 0) return;
  // The processor's own answer: this is not a host call.
  const std::uint32_t now = component->processor()->GetLatencySamples();
  // With 64 last read and 128 now, the host is told once; a further call finds 128 on both sides
  // and stops here.
  if (now == told) return;
  // Noted before the host hears of it: it may ask for the figure, or call back in, from inside.
  toldLatency_.store(now);
  notifyLatencyChanged();
}

Error componentWrapper::markEditorDirty() {
  heldHandler held{acquireHandler()};
  if (held.h == nullptr) return hostio::ErrNotImplemented;
  // A missing handler and a host that refuses the request give the caller the same error.
  if (componentHandler_setDirty(held.h) != vst3::kResultOk) return hostio::ErrNotImplemented;
  return {};
}

}  // namespace norvel

// ---------------------------------------------------------------------------------------------
// Creation

namespace norvel {

vst3::IComponent* newInstance(std::unique_ptr<Processor> processor) {
  auto impl = std::make_unique<componentImpl>(std::move(processor));
  // The error is printed because the caller receives only null, with no reason. Nothing has been
  // registered yet, so there is nothing to undo.
  if (Error err = impl->initPrograms()) {
    std::fprintf(stderr, "norvel: %s\n", err.Message().c_str());
    return nullptr;
  }
  auto wrapper = std::make_unique<componentWrapper>(std::move(impl));
  componentWrapper* w = wrapper.get();
  // Both links, the wrapper's back pointer and the table entry, are in place before
  // createComponent, which receives only the handle.
  w->component->wrapper = w;
  const CoreHandle handle = registerComponent(w);
  vst3::IComponent* object = InstalledBridge().createComponent(handle);
  if (object == nullptr) {
    // Must come before the return, which destroys the wrapper; otherwise the table would keep a
    // dangling pointer.
    unregisterComponent(handle);
    return nullptr;  // the wrapper goes with its unique_ptr
  }
  w->handle = object;
  wrapper.release();  // owned by the table until the final release
  return object;
}

}  // namespace norvel
