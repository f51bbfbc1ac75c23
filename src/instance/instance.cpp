// An instance's life outside the block: creation pieces, set-up and activation, parameters and
// their conversions, state, latency and the editor.
#include "instance/instance.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "framework/hostio/error_codes.h"
#include "framework/state/state.h"

namespace norvel {

// ---------------------------------------------------------------------------------------------
// BaseProcessor

BaseProcessor::BaseProcessor(std::optional<bus::Configuration> config)
    : params(param::NewRegistry()), buses(config ? std::move(*config) : bus::NewEffectStereo()) {}

// The rate is stored before the hook runs, so the hook can already read sampleRate, and it stays
// stored when the hook fails. Without a hook the empty Error means success.
Error BaseProcessor::Initialize(double rate, std::int32_t maxBlockSize) {
  sampleRate = rate;
  return onInitialize ? onInitialize(rate, maxBlockSize) : Error{};
}

Error BaseProcessor::SetActive(bool active) {
  // Only deactivation resets, and it does so before onSetActive(false) is called.
  if (!active && onReset) onReset();
  return onSetActive ? onSetActive(active) : Error{};
}

// ---------------------------------------------------------------------------------------------
// Capabilities and construction

processorCapabilities processorCapabilities::of(Processor* p) {
  // Each cast gives null when the processor does not implement that interface, and callers test
  // for null before use. The pointers all refer to the one processor, so they are valid only as
  // long as it lives.
  processorCapabilities c;
  c.terminating = dynamic_cast<TerminatingProcessor*>(p);
  c.stateful = dynamic_cast<StatefulProcessor*>(p);
  c.processingState = dynamic_cast<ProcessingStateProcessor*>(p);
  c.automation = dynamic_cast<AutomationParameterProcessor*>(p);
  c.controller = dynamic_cast<ControllerParameterProcessor*>(p);
  c.bypass = dynamic_cast<BypassProvider*>(p);
  c.trailing = dynamic_cast<TrailingParameterProvider*>(p);
  c.midiMapper = dynamic_cast<MIDIControllerMapper*>(p);
  c.outputEventCapacity = dynamic_cast<OutputEventCapacityProvider*>(p);
  c.factoryPrograms = dynamic_cast<FactoryProgramProvider*>(p);
  c.editorState = dynamic_cast<EditorStateProvider*>(p);
  c.editor = dynamic_cast<EditorProvider*>(p);
  c.hostCallObserver = dynamic_cast<HostCallObserver*>(p);
  return c;
}

// caps_ is built from processor_, which works because the class declares processor_ first and
// members are initialised in that order. The processor must not be null: the body calls through it
// at once.
Instance::Instance(std::unique_ptr<Processor> processor)
    : processor_(std::move(processor)), caps_(processorCapabilities::of(processor_.get())) {
  registry_ = processor_->GetParameters();
  // The first context lets a host that processes before set-up be answered without a crash.
  auto ctx = process::NewContext(kDefaultMaxBlockSize, registry_);
  ctx->Events.Input.Reserve(kBlockEventCapacity);
  blockEvents_.reserve(kBlockEventCapacity);
  publishContext(std::move(ctx));
  indexParameters();
}

Instance::~Instance() = default;

// Stops at the first failure. A processor that offers a bypass or trailing parameters must have a
// registry, while one without them succeeds with none. The index is rebuilt at the end because
// findParameter would otherwise miss the parameters added here.
Error Instance::InitPrograms() {
  if (caps_.factoryPrograms != nullptr) {
    Result<std::unique_ptr<factoryPrograms>> programs = newFactoryPrograms(caps_.factoryPrograms, registry_);
    if (!programs) return programs.error();
    programs_ = std::move(programs).value();
  }
  if (caps_.bypass != nullptr) {
    if (registry_ == nullptr) return ErrNoRegistry;
    if (Error err = registry_->Add(caps_.bypass->BypassParameter())) {
      return Error::Wrap("register bypass parameter: " + err.Message(), err);
    }
  }
  if (caps_.trailing != nullptr) {
    if (registry_ == nullptr) return ErrNoRegistry;
    for (const std::shared_ptr<param::Parameter>& p : caps_.trailing->TrailingParameters()) {
      if (Error err = registry_->Add(p)) return Error::Wrap("register parameter: " + err.Message(), err);
    }
  }
  indexParameters();
  return {};
}

// The new pointer is stored before the old context is destroyed, so processCtx_ never points at
// freed memory. The release store pairs with the acquire in processContext(), so a thread that
// sees the pointer also sees the filled context.
void Instance::publishContext(std::unique_ptr<process::Context> ctx) {
  processCtx_.store(ctx.get(), std::memory_order_release);
  // The host never sets up while processing runs, so nothing still uses the old context.
  ctxOwner_ = std::move(ctx);
}

// Must run again after the registry gains parameters. The entries are raw pointers into objects
// the registry shares ownership of, and the sort is what findParameter's binary search depends on.
void Instance::indexParameters() {
  paramIndex_.clear();
  if (registry_ == nullptr) return;
  for (const std::shared_ptr<param::Parameter>& p : registry_->All()) paramIndex_.emplace_back(p->ID, p.get());
  std::sort(paramIndex_.begin(), paramIndex_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// lower_bound finds the first ID not below the one asked for, so the match must still be checked.
// With IDs 10, 20 and 30, asking for 20 finds it, 25 lands on 30 and gives null, and 40 lands on
// the end and gives null.
param::Parameter* Instance::findParameter(std::uint32_t id) const {
  auto it = std::lower_bound(paramIndex_.begin(), paramIndex_.end(), id,
                             [](const auto& entry, std::uint32_t key) { return entry.first < key; });
  return it != paramIndex_.end() && it->first == id ? it->second : nullptr;
}

void Instance::trace(std::string_view method, std::int64_t a, std::int64_t b, std::int64_t c, double f) const {
  if (caps_.hostCallObserver == nullptr) return;
  caps_.hostCallObserver->ObserveHostCall(HostCall{method, {a, b, c}, f});
}

bus::Configuration* Instance::buses() const {
  bus::Configuration* config = busConfig();
  return config ? config : processor_->GetBuses();
}

// ---------------------------------------------------------------------------------------------
// Set-up and activation

Error Instance::Initialize() {
  // Uses a provisional sample rate, since the host's own arrives with Setup, which initialises the
  // processor again. The bus configuration is stored only once the processor has succeeded.
  std::lock_guard lock(mu_);
  if (Error err = processor_->Initialize(kInitializeSampleRate, maxBlockSize_)) return err;
  busConfig_.store(processor_->GetBuses(), std::memory_order_release);
  return {};
}

// Repeated calls are harmless: after one success the rest return success without reaching the
// processor. A failure leaves terminated_ false, so the next call tries again.
Error Instance::Terminate() {
  if (caps_.terminating == nullptr) return {};
  std::lock_guard lock(mu_);
  if (terminated_) return {};
  if (Error err = caps_.terminating->Terminate()) return err;
  terminated_ = true;
  return {};
}

namespace {

// The configuration's channel total of one direction.
std::size_t channelTotal(const bus::Configuration& config, std::int32_t direction) {
  // Input buses of 2 and 1 channels beside an output bus of 2 give 3 for input. A negative count
  // is taken as 0, as the cast to size_t would otherwise turn it into a huge number.
  std::size_t total = 0;
  for (const bus::Info& b : config.AudioBuses) {
    if (b.Direction == direction) total += static_cast<std::size_t>(std::max(b.ChannelCount, 0));
  }
  return total;
}

// Gives the chunk list one entry per full bus, with the same Info and an empty channel list. Room
// is reserved for the full bus's capacity, so pushing its channels later does not allocate.
void sizeChunkBuses(std::vector<process::BusBuffer>& chunk, const std::vector<process::BusBuffer>& full) {
  chunk.clear();
  chunk.resize(full.size());
  for (std::size_t i = 0; i < full.size(); ++i) {
    chunk[i].Info = full[i].Info;
    chunk[i].Channels.reserve(full[i].Channels.capacity());
  }
}

}  // namespace

// Prepares everything a block needs before any of it is published: the processor first, then a new
// context and the working lists, then the index, then the context. If the processor fails, the
// previous context and lists stay in place, though the new rate and block size are already stored.
Error Instance::Setup(double sampleRate, std::int32_t maxBlockSize) {
  std::lock_guard lock(mu_);
  // The double is kept as its 64-bit pattern in an integer atomic. Readers must bit_cast it back,
  // not convert it.
  sampleRateBits_.store(std::bit_cast<std::uint64_t>(sampleRate), std::memory_order_release);
  // A size of zero or less keeps the one in force, which is kDefaultMaxBlockSize until a positive
  // size arrives.
  if (maxBlockSize > 0) maxBlockSize_ = maxBlockSize;
  if (Error err = processor_->Initialize(sampleRate, maxBlockSize_)) {
    return Error::Wrap("setup processing: initialize processor: " + err.Message(), err);
  }
  // Covers a host that sets up without a successful Initialize. A configuration already stored is
  // kept.
  if (busConfig() == nullptr) busConfig_.store(processor_->GetBuses(), std::memory_order_release);
  bus::Configuration* config = busConfig();

  auto ctx = process::NewContext(maxBlockSize_, registry_);
  blockEvents_.clear();
  blockEvents_.reserve(kBlockEventCapacity);
  ctx->Events.Input.Reserve(kBlockEventCapacity);
  // Cleared first so that a set-up without an event output bus, or without a configuration, leaves
  // no pointer from an earlier one.
  noteOutputBus_ = nullptr;
  if (config != nullptr) {
    ctx->AttachBuses(config);
    chunkInput_.clear();
    chunkInput_.reserve(channelTotal(*config, bus::kInput));
    chunkOutput_.clear();
    chunkOutput_.reserve(channelTotal(*config, bus::kOutput));
    sizeChunkBuses(chunkInputBuses_, ctx->Buses->InputBuses);
    sizeChunkBuses(chunkOutputBuses_, ctx->Buses->OutputBuses);
    noteOutputBus_ = config->FindBus(bus::kEvent, bus::kOutput, 0);
    if (noteOutputBus_ != nullptr) {
      // The processor can raise the capacity but not lower it: a wish of 64 or -1 gives 128, and
      // 512 gives 512. Taking the maximum before the cast also keeps a negative wish from becoming
      // a huge size.
      std::size_t capacity = kMinOutputEventCapacity;
      if (caps_.outputEventCapacity != nullptr) {
        const std::int32_t wanted = caps_.outputEventCapacity->OutputEventCapacity(maxBlockSize_);
        capacity = static_cast<std::size_t>(std::max(kMinOutputEventCapacity, wanted));
        ctx->Events.ReserveOutputEvents(capacity);
      }
      outputEvents_.clear();
      outputEvents_.reserve(capacity);
    }
  }
  indexParameters();
  publishContext(std::move(ctx));
  return {};
}

Error Instance::SetActive(bool state) {
  std::lock_guard lock(mu_);
  active_ = state;
  if (!state) {
    // Parameter changes and events left in the context are dropped, so none of them carry over
    // into the next activation.
    if (process::Context* ctx = processContext()) {
      ctx->ResetParameterChanges();
      ctx->Events.ClearAll();
    }
  }
  return processor_->SetActive(state);
}

// Takes no lock, because it may come on the audio thread. If the processor refuses the change, the
// flag and the programs' running mark stay as they were.
Error Instance::SetProcessing(bool state) {
  if (caps_.processingState != nullptr) {
    if (Error err = caps_.processingState->SetProcessing(state)) return err;
  }
  if (state) {
    // The programs are marked running before the flag goes up, and the flag goes down before the
    // mark is cleared. A thread that sees processing_ true on starting therefore also sees the
    // mark.
    if (programs_) programs_->setRunning();
    processing_.store(true, std::memory_order_release);
  } else {
    processing_.store(false, std::memory_order_release);
    if (programs_) programs_->clearRunning();
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Parameters

std::int32_t Instance::ParameterCount() const { return registry_ ? registry_->Count() : 0; }

// A missing registry and an index without a parameter give the same error.
Result<ParameterInfo> Instance::Parameter(std::int32_t index) const {
  param::Parameter* p = registry_ ? registry_->GetByIndex(index) : nullptr;
  if (p == nullptr) return hostio::ErrInvalidArgument;
  return ParameterInfo{.ID = p->ID,
                       .Title = p->Name,
                       .ShortTitle = p->ShortName,
                       .Units = p->Unit,
                       .StepCount = p->StepCount,
                       .DefaultValue = p->DefaultValue,
                       .UnitID = p->UnitID,
                       .Flags = p->Flags,
                       .Symbol = p->Symbol,
                       .Kind = p->Kind,
                       .Group = p->Group};
}

Result<std::string> Instance::Text(std::uint32_t id, double normalized, param::TextStyle style) const {
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  if (p == nullptr) return hostio::ErrInvalidArgument;
  return p->FormatValue(normalized, style);
}

Result<double> Instance::Parse(std::uint32_t id, std::string_view text) const {
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  if (p == nullptr) return hostio::ErrInvalidArgument;
  return p->ParseValue(text);
}

// An unknown ID hands the value back unchanged, as ToNormalized does, so 0.5 stays 0.5. Neither
// call can report an error.
double Instance::ToPlain(std::uint32_t id, double normalized) const {
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  return p ? p->Denormalize(normalized) : normalized;
}

double Instance::ToNormalized(std::uint32_t id, double plain) const {
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  return p ? p->Normalize(plain) : plain;
}

double Instance::Normalized(std::uint32_t id) const {
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  return p ? p->GetNormalized() : 0.0;
}

Error Instance::SetNormalized(std::uint32_t id, double normalized) { return setNormalized(id, normalized, false); }

Error Instance::EditNormalized(std::uint32_t id, double normalized) { return setNormalized(id, normalized, true); }

Error Instance::setNormalized(std::uint32_t id, double normalized, bool always) {
  // The program parameter selects a program instead of storing a value, so it takes its own route
  // with the value as given, and none of the steps below run for it.
  if (programs_ && id == programs_->ParameterID()) return programs_->selectFromController(normalized);
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  if (p == nullptr) return hostio::ErrInvalidArgument;
  // NaN and infinities are ignored but answered as success. The test must come before the clamp,
  // because clamp would let a NaN through.
  if (!std::isfinite(normalized)) return {};
  const double v = std::clamp(normalized, 0.0, 1.0);
  if (always) {
    p->SetNormalized(v);
  } else if (!p->ApplyChange(v)) {
    return {};  // as on the audio path: a value sent again is no change
  }
  // The controller hears the clamped value, after the parameter has taken it.
  if (caps_.controller != nullptr) caps_.controller->ControllerParameterChanged(id, v);
  return {};
}

// ---------------------------------------------------------------------------------------------
// State

namespace {

// Builds a manager for a single save or load. The hooks capture the processor's raw pointer, so
// the manager must not outlive the instance. Without a StatefulProcessor no hooks are set, and
// only the registry's parameters are covered.
state::Manager managerFor(param::Registry* registry, StatefulProcessor* stateful) {
  state::Manager m = state::NewManager(registry);
  if (stateful != nullptr) {
    m.SetCustomSaveFunc([stateful](io::Writer& w) { return stateful->SaveCustomState(w); });
    m.SetCustomLoadFunc([stateful](io::Reader& r) { return stateful->LoadCustomState(r); });
  }
  return m;
}

}  // namespace

Error Instance::SetState(std::span<const std::uint8_t> bytes) {
  if (!processor_) return ErrNoProcessor;
  if (registry_ == nullptr) return ErrNoRegistry;
  Error err = managerFor(registry_, caps_.stateful).LoadBytes(bytes);
  // Custom data without a reader still restores every parameter value: that is a load.
  if (err && !(err.Is(state::ErrNoCustomLoader) && err.Message() == state::ErrNoCustomLoader.message)) {
    return Error::Wrap("set component state: " + err.Message(), err);
  }
  // Reached only after a successful load: program selections still waiting are dropped so they
  // don't land on top of the restored values. Counting the restore lets the next AnnounceChanges
  // tell the host to read the values again.
  if (programs_) programs_->clearPending();
  restores_.fetch_add(1, std::memory_order_acq_rel);
  return {};
}

Result<std::vector<std::uint8_t>> Instance::GetState() const {
  if (!processor_) return ErrNoProcessor;
  if (registry_ == nullptr) return ErrNoRegistry;
  Result<std::vector<std::uint8_t>> bytes = managerFor(registry_, caps_.stateful).SaveBytes();
  if (!bytes) return Error::Wrap("get component state: " + bytes.error().Message(), bytes.error());
  return bytes;
}

Error Instance::SetControllerState(std::span<const std::uint8_t> bytes) {
  // SetState counts the restore itself, so either route adds exactly one.
  if (caps_.editorState == nullptr) return SetState(bytes);
  io::BytesReader reader(bytes);
  if (Error err = caps_.editorState->LoadEditorState(reader)) return err;
  restores_.fetch_add(1, std::memory_order_acq_rel);
  return {};
}

Result<std::vector<std::uint8_t>> Instance::GetControllerState() const {
  if (caps_.editorState == nullptr) return GetState();
  io::BufferWriter buffer;
  if (Error err = caps_.editorState->SaveEditorState(buffer)) return err;
  return std::move(buffer).Bytes();
}

// ---------------------------------------------------------------------------------------------
// Latency, host calls, editor

std::uint32_t Instance::ReadLatency() {
  // The latency is read once, so the figure the host gets and the one noted as told cannot differ.
  const std::uint32_t latency = Latency();
  toldLatency_.store(latency);
  return latency;
}

// One figure for both sources: 3 programs applied and 2 states restored give 5. It is compared
// with toldValues_ for equality, so only a difference matters, not its size.
std::uint64_t Instance::valueChanges() const {
  return (programs_ ? programs_->applied() : 0) + restores_.load(std::memory_order_acquire);
}

void Instance::AnnounceChanges() {
  const std::uint64_t changes = valueChanges();
  // Noted before the host hears of it, as the latency below: it reads the values from inside.
  if (toldValues_.exchange(changes) != changes && host_ != nullptr) host_->ValuesChanged();
  const std::int64_t told = toldLatency_.load();
  // Negative means the host has never read the latency. The 64-bit type keeps -1 apart from every
  // 32-bit latency.
  if (told < 0) return;
  const std::uint32_t now = Latency();
  if (now == told) return;
  // Noted before the host hears of it: it may ask for the figure, or call back in, from inside.
  toldLatency_.store(now);
  if (host_ != nullptr) host_->LatencyChanged();
}

// Only compares and marks nothing as told, so it can be asked repeatedly until AnnounceChanges
// runs. It does not cover latency.
bool Instance::ValuesToTell() const { return valueChanges() != toldValues_.load(std::memory_order_acquire); }

// Tells the host about the gesture and nothing more; the value itself is set through
// EditNormalized. Without a host the three edit calls do nothing.
void Instance::BeginEdit(std::uint32_t id) const {
  if (host_ != nullptr) host_->BeginEdit(id);
}

void Instance::PerformEdit(std::uint32_t id, double normalized) const {
  if (host_ != nullptr) host_->PerformEdit(id, normalized);
}

void Instance::EndEdit(std::uint32_t id) const {
  if (host_ != nullptr) host_->EndEdit(id);
}

Error Instance::MarkDirty() const {
  // Unlike the edit calls, this one reports a missing host, so the caller knows the project was
  // not marked.
  if (host_ == nullptr) return hostio::ErrNotImplemented;
  return host_->MarkDirty();
}

std::unique_ptr<EditorView> Instance::CreateEditor(EditorContext context) {
  if (caps_.editor == nullptr) return nullptr;
  // Replaces whatever the adapter put in these two fields. Both refer back to this instance by raw
  // pointer.
  context.Parameters = EditorParameters(this);
  // The adapter keeps the instance alive for as long as the editor lives.
  context.markDirty = [this] { return MarkDirty(); };
  return caps_.editor->CreateEditor(std::move(context));
}

}  // namespace norvel
