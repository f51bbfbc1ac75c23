// The CLAP face of one instance outside the block: activation states, audio ports, parameters in
// plain values, state, latency and the instance's calls back to the host.
#include "formats/clap/plugin.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/clap/streams.h"
#include "framework/hostio/error_codes.h"
#include "instance/registry.h"

namespace norvel {

// Ties a CLAP plugin object to an instance and carries the host's calls to it under a phase that
// runs Created, Inactive, Active, Processing. The state calls test that phase first, and a
// transition is stored once the instance has followed it. Host extensions are fetched in init and
// may be null, so their uses test both the pointer and the slot. Parameters are found through a
// table sorted by id, which prepare builds. In the other direction, the instance reports edits,
// latency and value changes through the host interface this class implements.
clapPlugin::clapPlugin(const clap::plugin_descriptor_t* descriptor, const clap::host_t* host,
                       std::unique_ptr<Processor> processor)
    : host_(host), instance_(std::move(processor)) {
  object_.desc = descriptor;
  // The host's calls arrive with only the plugin object, so this pointer is the way back to the
  // instance. It is the address of this very object, which therefore must not move.
  object_.plugin_data = this;
  fillPluginSlots(object_);
  instance_.SetHost(this);
}

clapPlugin::~clapPlugin() = default;

// The table holds raw pointers taken from the registry's shared ones, so it is good only while the
// registry keeps those parameters. Clearing first lets a second call rebuild it without
// duplicates; an InitPrograms error returns before the table is touched.
Error clapPlugin::prepare() {
  if (Error err = instance_.InitPrograms()) return err;
  params_.clear();
  if (const param::Registry* registry = instance_.registry()) {
    for (const std::shared_ptr<param::Parameter>& p : registry->All()) params_.emplace_back(p->ID, p.get());
  }
  // findParameter searches by halving, which gives wrong answers on an unsorted table.
  std::sort(params_.begin(), params_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return {};
}

// Binary search for the first entry whose id is not below the one asked, then a test for equality.
// With ids 3, 7 and 9, asking for 8 lands on 9 and gives null, and asking for 10 reaches the end
// and gives null as well.
param::Parameter* clapPlugin::findParameter(std::uint32_t id) const {
  auto it = std::lower_bound(params_.begin(), params_.end(), id,
                             [](const auto& entry, std::uint32_t key) { return entry.first < key; });
  return it != params_.end() && it->first == id ? it->second : nullptr;
}

// Without a host log, warnings and worse go to stderr and milder messages are dropped.
void clapPlugin::log(clap::log_severity severity, const std::string& message) const {
  if (hostLog_ != nullptr && hostLog_->log != nullptr) {
    hostLog_->log(host_, severity, message.c_str());
  } else if (severity >= clap::kLogWarning) {
    std::fprintf(stderr, "norvel: %s\n", message.c_str());
  }
}

// A host that offers no thread check counts as being on the main thread, so the asserts built on
// this fail only when the host itself says otherwise.
bool clapPlugin::onMainThreadAsDebugged() const {
  return hostThreadCheck_ == nullptr || hostThreadCheck_->is_main_thread == nullptr ||
         hostThreadCheck_->is_main_thread(host_);
}

// ---------------------------------------------------------------------------------------------
// Activation states

bool clapPlugin::init() {
  // The phase leaves Created only when init succeeds, so a call after a failed init still passes
  // this test.
  if (phase() != Phase::Created) {
    log(clap::kLogHostMisbehaving, "init called twice");
    return false;
  }
  auto extension = [this](const char* id) -> const void* {
    // A host without get_extension leaves these pointers null, the same as one that knows none of
    // the ids.
    return host_->get_extension != nullptr ? host_->get_extension(host_, id) : nullptr;
  };
  hostLatency_ = static_cast<const clap::host_latency_t*>(extension(clap::kExtLatency));
  hostTail_ = static_cast<const clap::host_tail_t*>(extension(clap::kExtTail));
  hostParams_ = static_cast<const clap::host_params_t*>(extension(clap::kExtParams));
  hostState_ = static_cast<const clap::host_state_t*>(extension(clap::kExtState));
  hostLog_ = static_cast<const clap::host_log_t*>(extension(clap::kExtLog));
  hostThreadCheck_ = static_cast<const clap::host_thread_check_t*>(extension(clap::kExtThreadCheck));
  gui_.init();
  hostPresetLoad_ = static_cast<const clap::host_preset_load_t*>(extension(clap::kExtPresetLoad));
  if (hostPresetLoad_ == nullptr) {
    hostPresetLoad_ = static_cast<const clap::host_preset_load_t*>(extension(clap::kExtPresetLoadCompat));
  }
  assert(onMainThreadAsDebugged());
  // The extensions are fetched before this, so that a call the instance makes to its host while
  // initializing already finds them.
  if (Error err = instance_.Initialize()) {
    log(clap::kLogError, "init: " + err.Message());
    return false;
  }
  phase_.store(Phase::Inactive, std::memory_order_release);
  return true;
}

void clapPlugin::shutDown() {
  // The editor goes first, while the instance it works on is still whole. After it the activation
  // states are unwound in reverse: processing off, active off, then Terminate.
  if (gui_.created()) {
    log(clap::kLogHostMisbehaving, "destroyed with its GUI still created");
    gui_.destroy();
  }
  const Phase now = phase();
  if (now == Phase::Processing || now == Phase::Active) {
    log(clap::kLogHostMisbehaving, "destroyed while active");
    if (now == Phase::Processing) instance_.SetProcessing(false);
    instance_.SetActive(false);
  }
  // Back to Created before Terminate, so that saveState and loadState refuse from here on.
  phase_.store(Phase::Created, std::memory_order_release);
  if (Error err = instance_.Terminate()) log(clap::kLogError, "destroy: " + err.Message());
}

bool clapPlugin::activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames) {
  assert(onMainThreadAsDebugged());
  if (phase() != Phase::Inactive) {
    log(clap::kLogHostMisbehaving, "activate called while not inactive");
    return false;
  }
  // Setup takes the block size as a signed 32-bit number: 2147483647 frames still fit, 2147483648
  // would not.
  const auto maxBlock = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  // The finite test turns away NaN and infinity, the next one zero and negative rates. The minimum
  // is only checked for consistency; the instance is set up for the maximum alone.
  if (!std::isfinite(sampleRate) || !(sampleRate > 0) || minFrames < 1 || minFrames > maxFrames ||
      maxFrames > maxBlock) {
    log(clap::kLogHostMisbehaving, "activate: invalid rate or frame counts");
    return false;
  }
  // A failure here or in SetActive leaves the phase Inactive, so the host may try again with other
  // figures.
  if (Error err = instance_.Setup(sampleRate, static_cast<std::int32_t>(maxFrames))) {
    log(clap::kLogError, "activate: " + err.Message());
    return false;
  }
  if (Error err = instance_.SetActive(true)) {
    log(clap::kLogError, "activate: " + err.Message());
    return false;
  }
  maxFrames_ = maxFrames;
  sampleRate_ = sampleRate;
  silentFrames_ = 0;
  toldTail_ = instance_.TailSamples();
  // Latency in frames plus a margin given in seconds, its fraction cut off. Were the margin half a
  // second, 48000 Hz and a latency of 64 would give 64 + 24000 = 24064. The sum is made in 64
  // bits, so a large latency cannot wrap it.
  drainFrames_ = std::uint64_t{instance_.Latency()} + static_cast<std::uint64_t>(sampleRate * kSleepMarginSeconds);
  phase_.store(Phase::Active, std::memory_order_release);
  // The one place where the host may hear of a new latency: a figure it read before, and one a
  // change while active asked a restart for.
  activating_ = true;
  // With activating_ set, LatencyChanged only raises latencyToTell_ and asks for no restart,
  // although the phase is already Active.
  instance_.AnnounceChanges();
  activating_ = false;
  // The flag may stem from the announcement just made or from a change since the last activate;
  // either way the host hears of it once.
  if (latencyToTell_ && hostLatency_ != nullptr && hostLatency_->changed != nullptr) hostLatency_->changed(host_);
  latencyToTell_ = false;
  return true;
}

void clapPlugin::deactivate() {
  assert(onMainThreadAsDebugged());
  const Phase now = phase();
  if (now != Phase::Active && now != Phase::Processing) {
    log(clap::kLogHostMisbehaving, "deactivate called while not active");
    return;
  }
  // Deactivation ends processing, whether or not the host said so first.
  if (now == Phase::Processing) instance_.SetProcessing(false);
  // An error is logged but does not stop the transition: the phase still becomes Inactive, and the
  // host can activate again.
  if (Error err = instance_.SetActive(false)) log(clap::kLogError, "deactivate: " + err.Message());
  phase_.store(Phase::Inactive, std::memory_order_release);
  // Comes after the phase change, so a latency change announced here is kept for the next activate
  // and requests no restart.
  afterMainThreadCall();
}

bool clapPlugin::startProcessing() {
  if (phase() != Phase::Active) return false;
  // SetProcessing returns an error, so true means failure, and the phase stays Active.
  if (instance_.SetProcessing(true)) return false;
  silentFrames_ = 0;
  phase_.store(Phase::Processing, std::memory_order_release);
  return true;
}

void clapPlugin::stopProcessing() {
  if (phase() != Phase::Processing) return;
  instance_.SetProcessing(false);
  phase_.store(Phase::Active, std::memory_order_release);
  // A preset the last block applied is still to be told.
  if (presetPending_.load(std::memory_order_acquire)) requestMainThreadCheck();
}

void clapPlugin::reset() {
  const Phase now = phase();
  if (now != Phase::Active && now != Phase::Processing) return;
  // A processing switch starts the signal over at the next block, without allocating.
  instance_.SetProcessing(now == Phase::Processing);
  silentFrames_ = 0;
}

void clapPlugin::onMainThread() {
  assert(onMainThreadAsDebugged());
  // Cleared before the work: a request raised while it runs then asks the host for another
  // callback. Cleared afterwards, such a request would be lost.
  checkRequested_.store(false, std::memory_order_release);
  finishPendingPreset();
  afterMainThreadCall();
}

void clapPlugin::afterMainThreadCall() { instance_.AnnounceChanges(); }

void clapPlugin::requestMainThreadCheck() {
  // The exchange lets only the first caller through. Later requests, from whichever thread, merge
  // into that one callback until onMainThread clears the flag.
  if (checkRequested_.exchange(true, std::memory_order_acq_rel)) return;
  if (host_->request_callback != nullptr) host_->request_callback(host_);
}

// ---------------------------------------------------------------------------------------------
// Audio ports

std::uint32_t clapPlugin::portCount(bool input) const {
  const bus::Configuration* config = instance_.buses();
  if (config == nullptr) return 0;
  return static_cast<std::uint32_t>(std::max(config->GetBusCount(bus::kAudio, input ? bus::kInput : bus::kOutput), 0));
}

bool clapPlugin::portInfo(std::uint32_t index, bool input, clap::audio_port_info_t& info) const {
  const bus::Configuration* config = instance_.buses();
  const std::int32_t direction = input ? bus::kInput : bus::kOutput;
  // The index is compared with portCount before the cast to a signed number, so a huge index
  // cannot turn into a negative one.
  const bus::Info* b = config && index < portCount(input)
                           ? config->FindBus(bus::kAudio, direction, static_cast<std::int32_t>(index))
                           : nullptr;
  if (b == nullptr) return false;
  std::memset(&info, 0, sizeof info);
  info.id = index;
  copyStringToTChar(info.name, sizeof info.name, b->Name);
  info.flags = b->BusType == bus::kMain && index == 0 ? clap::kAudioPortIsMain : 0;
  info.channel_count = static_cast<std::uint32_t>(std::max(b->ChannelCount, 0));
  // Only one and two channels have a named type; a bus of six, for instance, reports its count
  // with a null type.
  info.port_type = b->ChannelCount == 2 ? clap::kPortStereo : b->ChannelCount == 1 ? clap::kPortMono : nullptr;
  // The main pair may share its buffers: the instance reads each input frame before it writes.
  const bool paired = index == 0 && portCount(!input) > 0;
  // Port ids equal their indices, so 0 names the first port of the opposite direction. With one
  // input and two outputs, input 0 and output 0 name each other, while output 1 gets kInvalidId.
  info.in_place_pair = paired ? 0 : clap::kInvalidId;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Parameters

std::uint32_t clapPlugin::paramCount() const {
  return static_cast<std::uint32_t>(std::max(instance_.ParameterCount(), 0));
}

bool clapPlugin::paramInfo(std::uint32_t index, clap::param_info_t& info) const {
  if (index >= paramCount()) return false;
  Result<ParameterInfo> p = instance_.Parameter(static_cast<std::int32_t>(index));
  if (!p) return false;
  std::memset(&info, 0, sizeof info);
  info.id = p->ID;
  std::uint32_t flags = 0;
  if (p->StepCount > 0) flags |= clap::kParamIsStepped;
  // A list is marked stepped as well as enum, whatever its step count, and a bypass below is
  // marked stepped too.
  if (p->Flags & param::kIsList) flags |= clap::kParamIsStepped | clap::kParamIsEnum;
  if (p->Flags & param::kCanAutomate) flags |= clap::kParamIsAutomatable;
  if (p->Flags & param::kIsBypass) flags |= clap::kParamIsBypass | clap::kParamIsStepped;
  info.flags = flags;
  // The host is given no pointer to hand back; the lookups here go by id.
  info.cookie = nullptr;
  copyStringToTChar(info.name, sizeof info.name, p->Title);
  copyStringToTChar(info.module, sizeof info.module, p->Group);
  // The range the plug-in applies: the values beyond it act as its ends.
  const param::Parameter* parameter = findParameter(p->ID);
  if (parameter == nullptr) return false;
  info.min_value = parameter->AppliedMin;
  info.max_value = parameter->AppliedMax;
  info.default_value = parameter->AppliedDefault();
  return true;
}

bool clapPlugin::paramValue(clap::clap_id id, double& value) const {
  const param::Parameter* p = findParameter(id);
  if (p == nullptr) return false;
  // The parameter stores a normalized value, while the host is told the plain one within the
  // applied range that paramInfo reports.
  value = p->AppliedPlain(p->GetNormalized());
  return true;
}

bool clapPlugin::valueToText(clap::clap_id id, double value, char* buffer, std::uint32_t capacity) const {
  const param::Parameter* p = findParameter(id);
  // A capacity of zero leaves no room even for the terminator.
  if (buffer == nullptr || capacity == 0 || p == nullptr || !std::isfinite(value)) return false;
  // The instance's displays read normalized values: the text of what is in force, with its unit,
  // as no unit field shows one beside it. The value the parameter reads as shows the parameter's
  // own, so that a value beyond the range shows itself after the end it acts as.
  Result<std::string> text = instance_.Text(id, p->NormalizeApplied(value), param::TextStyle::WithUnit);
  if (!text) return false;
  copyStringToTChar(buffer, capacity, *text);
  return true;
}

bool clapPlugin::textToValue(clap::clap_id id, const char* text, double& value) const {
  const param::Parameter* p = findParameter(id);
  if (text == nullptr || p == nullptr) return false;
  Result<double> normalized = instance_.Parse(id, text);
  // The caller's value is written only once the text has parsed to a finite number.
  if (!normalized || !std::isfinite(*normalized)) return false;
  value = p->AppliedPlain(*normalized);
  return true;
}

// ---------------------------------------------------------------------------------------------
// State, latency, render

bool clapPlugin::saveState(const clap::ostream_t& stream) const {
  if (phase() == Phase::Created) return false;
  // The state is complete in memory before the first byte is written, so a failing GetState leaves
  // the host's stream untouched.
  Result<std::vector<std::uint8_t>> bytes = instance_.GetState();
  if (!bytes) {
    log(clap::kLogError, "state save: " + bytes.error().Message());
    return false;
  }
  if (Error err = WriteStream(stream, *bytes)) {
    log(clap::kLogError, "state save: " + err.Message());
    return false;
  }
  return true;
}

bool clapPlugin::loadState(const clap::istream_t& stream) {
  assert(onMainThreadAsDebugged());
  if (phase() == Phase::Created) return false;
  // The stream is read to its end first, so a broken read never reaches the instance.
  Result<std::vector<std::uint8_t>> bytes = ReadStream(stream);
  if (!bytes) {
    log(clap::kLogError, "state load: " + bytes.error().Message());
    return false;
  }
  // A state that fails changes nothing.
  if (Error err = instance_.SetState(*bytes)) {
    log(clap::kLogError, "state load: " + err.Message());
    return false;
  }
  // A loaded state can change values and latency, so the host is told before the call returns.
  afterMainThreadCall();
  return true;
}

std::uint32_t clapPlugin::latency() { return instance_.ReadLatency(); }

bool clapPlugin::setRenderMode(clap::plugin_render_mode mode) const {
  // The sound is the same either way, and real time costs it nothing.
  return mode == clap::kRenderRealtime || mode == clap::kRenderOffline;
}

// ---------------------------------------------------------------------------------------------
// The instance's calls to its host

void clapPlugin::queueEdit(const clapEdit& edit) {
  if (!edits_.push(edit)) return;
  // The host hands them on in its next flush or process.
  if (hostParams_ != nullptr && hostParams_->request_flush != nullptr) {
    hostParams_->request_flush(host_);
  } else if (host_->request_process != nullptr) {
    host_->request_process(host_);
  }
}

void clapPlugin::BeginEdit(std::uint32_t id) { queueEdit({clapEdit::Kind::Begin, id, 0}); }

// The instance's editor speaks in normalized values and the host in plain ones, so the conversion
// happens before queueing. An id missing from the table passes its number through unchanged.
void clapPlugin::PerformEdit(std::uint32_t id, double normalized) {
  const param::Parameter* p = findParameter(id);
  queueEdit({clapEdit::Kind::Value, id, p != nullptr ? p->AppliedPlain(normalized) : normalized});
}

void clapPlugin::EndEdit(std::uint32_t id) { queueEdit({clapEdit::Kind::End, id, 0}); }

// Three cases: during activate the flag alone is enough, as activate tells the host before it
// returns; while active a restart is requested, which leads through a new activate; while inactive
// the flag waits for the next activate.
void clapPlugin::LatencyChanged() {
  latencyToTell_ = true;
  if (activating_) return;  // told before activate returns
  // Told in the next activate; while active the host is asked for one.
  const Phase now = phase();
  if ((now == Phase::Active || now == Phase::Processing) && host_->request_restart != nullptr) {
    host_->request_restart(host_);
  }
}

void clapPlugin::ValuesChanged() {
  // Main thread: the host reads every value again, and records none of them as automation.
  if (hostParams_ != nullptr && hostParams_->rescan != nullptr) hostParams_->rescan(host_, clap::kParamRescanValues);
}

Error clapPlugin::MarkDirty() {
  // The error lets the instance know that the host was not told.
  if (hostState_ == nullptr || hostState_->mark_dirty == nullptr) return hostio::ErrNotImplemented;
  hostState_->mark_dirty(host_);
  return {};
}

}  // namespace norvel
