/*
 * Renders a test signal through a plug-in module or through an engine library opened at run time,
 * and returns shifted and unshifted audio of equal length. On the plug-in side, Run and Latency
 * each get a fresh instance from Prepared, so no parameter or audio state carries over between
 * calls. On the engine side, Raw and Run both go through Shift, which opens and closes its own
 * stream. Both sides feed blocks of blockFrames, but the plug-in also gets a shorter last block
 * while the engine gets whole blocks only.
 */
#include "quality/runners.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "norvel_pitch.h"
#include "offlinehost/offline_host.h"

namespace quality {

// ------------------------------------------------------------------ plug-in

PluginRunner::PluginRunner(const std::string& bundle) : module_(offlinehost::Module::Load(bundle)) {}

// Defined here because the header only forward-declares Module, and destroying the unique_ptr
// needs the complete type.
PluginRunner::~PluginRunner() = default;

std::vector<std::string> PluginRunner::Classes() const {
  std::vector<std::string> names;
  for (const auto& c : module_->Classes()) names.push_back(c.name);
  return names;
}

// Asks a fresh instance, so the answer is the default and not something an earlier run set. A
// class without the parameter counts as not quick.
bool PluginRunner::QuickSeek(std::size_t classIndex) const {
  auto in = module_->Create(classIndex);
  const offlinehost::ParamInfo* p = in->Find("Use Quick Seek");
  return p != nullptr && in->ToPlain(*p, in->Normalized(*p)) > 0.5;
}

namespace {

// An instance of the class with the runner's voices, and then `settings`, set.
std::unique_ptr<offlinehost::Instance> Prepared(offlinehost::Module& module, std::size_t classIndex, double cents,
                                                const Settings& settings) {
  auto in = module.Create(classIndex);
  // Titles are looked up on this instance and plain values converted by it. A missing title throws
  // unless the caller marks it optional, as the low-pass settings are, so a class without those
  // filters can still run.
  const auto set = [&](const std::string& title, double plain, bool required = true) {
    const offlinehost::ParamInfo* p = in->Find(title);
    if (p == nullptr) {
      if (required) throw offlinehost::HostError("no parameter \"" + title + "\"");
      return;
    }
    in->SetNormalized(*p, in->ToNormalized(*p, plain));
  };
  set("Encoding", 0);
  set("Semi Tones A", cents);
  set("Mix A", 100);
  set("Mix B", -100);
  set("Delay A", 0);
  set("Delay B", 0);
  set("Lowpass Filter A", 20000, false);
  set("Lowpass Filter B", 20000, false);
  // These come last so that they can override the values above. They are all required, so a
  // misspelt title throws instead of being ignored.
  for (const auto& [title, plain] : settings) set(title, plain);
  return in;
}

}  // namespace

Rendered PluginRunner::Run(std::size_t classIndex, const std::vector<float>& input, double cents,
                           const Settings& settings) const {
  auto in = Prepared(*module_, classIndex, cents, settings);
  in->Start(sampleRate, blockFrames);
  Rendered r;
  r.wet.resize(input.size());
  r.dry.resize(input.size());
  std::vector<float> left(blockFrames), right(blockFrames);
  // The last block may be short: 1200 frames go in as 512, 512 and 176. The count n keeps the
  // plug-in off the stale samples behind it in the two input buffers and off the end of the
  // results.
  for (std::size_t pos = 0; pos < input.size(); pos += blockFrames) {
    const std::size_t n = std::min<std::size_t>(blockFrames, input.size() - pos);
    std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(pos), n, left.begin());
    std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(pos), n, right.begin());
    in->Process(left.data(), right.data(), r.wet.data() + pos, r.dry.data() + pos, static_cast<std::int32_t>(n));
  }
  // Read before Stop, while the instance is still processing.
  r.latency = in->Latency();
  in->Stop();
  r.valid = input.size();
  return r;
}

std::uint32_t PluginRunner::Latency(std::size_t classIndex, double rate, const Settings& settings) const {
  auto in = Prepared(*module_, classIndex, 0, settings);
  in->Start(rate, blockFrames);
  // The vectors start zeroed, so the block that goes through is silence.
  std::vector<float> left(blockFrames), right(blockFrames), outLeft(blockFrames), outRight(blockFrames);
  in->Process(left.data(), right.data(), outLeft.data(), outRight.data(), blockFrames);
  const std::uint32_t latency = in->Latency();
  in->Stop();
  return latency;
}

// ------------------------------------------------------------------- engine

struct EngineRunner::Api {
  void* handle = nullptr;
  // Taking the types from the header's declarations keeps the pointers in step with its
  // signatures; decltype evaluates nothing, so no link to the library is needed.
  decltype(&norvel_pitch_create) create = nullptr;
  decltype(&norvel_pitch_destroy) destroy = nullptr;
  decltype(&norvel_pitch_pitch) pitch = nullptr;
  decltype(&norvel_pitch_set_setting) setSetting = nullptr;
  decltype(&norvel_pitch_process) process = nullptr;
};

EngineRunner::EngineRunner(const std::string& library) : api_(std::make_unique<Api>()) {
  // RTLD_NOW makes unresolved symbols fail here and not at a first call later; RTLD_LOCAL keeps
  // the library's symbols from serving libraries loaded afterwards.
  api_->handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (api_->handle == nullptr) throw std::runtime_error(std::string("cannot load ") + dlerror());
  const auto find = [&](auto& fn, const char* name) {
    // decltype(fn) is a reference to the pointer, so the reference is stripped before the cast.
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(api_->handle, name));
    if (fn == nullptr) throw std::runtime_error(library + " has no " + name);
  };
  find(api_->create, "norvel_pitch_create");
  find(api_->destroy, "norvel_pitch_destroy");
  find(api_->pitch, "norvel_pitch_pitch");
  find(api_->setSetting, "norvel_pitch_set_setting");
  find(api_->process, "norvel_pitch_process");
}

EngineRunner::~EngineRunner() {
  if (api_->handle) dlclose(api_->handle);
}

namespace {

struct EngineOutput {
  std::vector<float> frames;
  std::size_t largestLag = 0;  // input frames given minus output frames returned, at most
};

EngineOutput Shift(const EngineRunner::Api& api, const std::vector<float>& input, double cents, bool quickSeek,
                   int overlapMs) {
  norvel_pitch_stream* s = api.create(static_cast<unsigned>(sampleRate), 1, blockFrames);
  if (s == nullptr) throw std::runtime_error("the engine refused to create a stream");
  // Limited to one octave each way: 1200 cents gives 2.0, -1200 gives 0.5, and 2400 also gives
  // 2.0.
  const float ratio = static_cast<float>(std::pow(2.0, std::clamp(cents, -1200.0, 1200.0) / 1200.0));
  if (api.pitch(s, ratio) != 1 || api.setSetting(s, NORVEL_PITCH_USE_QUICK_SEEK, quickSeek) != 1 ||
      api.setSetting(s, NORVEL_PITCH_OVERLAP_MS, overlapMs) != 1) {
    // The stream is a raw handle without an owner, so it is destroyed by hand before each throw.
    api.destroy(s);
    throw std::runtime_error("the engine refused the settings");
  }
  EngineOutput out;
  std::vector<float> buffer(blockFrames);
  std::size_t in = 0;
  for (std::size_t pos = 0; pos + blockFrames <= input.size(); pos += blockFrames) {
    std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(pos), blockFrames, buffer.begin());
    // Works in place: the first n frames of the buffer are now output, and n may differ from the
    // number put in.
    const int n = api.process(s, buffer.data(), blockFrames);
    if (n < 0) {
      api.destroy(s);
      throw std::runtime_error("the engine failed to process");
    }
    in += blockFrames;
    out.frames.insert(out.frames.end(), buffer.begin(), buffer.begin() + n);
    // With 512 in and 0 out the lag is 512; with 1024 in and 600 out it is 424, so 512 stays. The
    // subtraction is unsigned and relies on output not overtaking input.
    out.largestLag = std::max(out.largestLag, in - out.frames.size());
  }
  api.destroy(s);
  return out;
}

}  // namespace

std::vector<float> EngineRunner::Raw(const std::vector<float>& input, double cents, bool quickSeek,
                                     int overlapMs) const {
  return Shift(*api_, input, cents, quickSeek, overlapMs).frames;
}

Rendered EngineRunner::Run(const std::vector<float>& input, double cents, bool quickSeek) const {
  EngineOutput out = Shift(*api_, input, cents, quickSeek, 0);
  Rendered r;
  r.dry = input;
  r.wet.assign(input.size(), 0.0f);
  // Output is shifted right by the lag and cut at the input's length. With 1200 input frames, a
  // lag of 512 and 600 output frames, it fills 512 to 1111 and valid becomes 1112, leading silence
  // included.
  for (std::size_t j = 0; j + out.largestLag < input.size() && j < out.frames.size(); ++j) {
    r.wet[j + out.largestLag] = out.frames[j];
  }
  r.valid = std::min(input.size(), out.largestLag + out.frames.size());
  return r;
}

}  // namespace quality
