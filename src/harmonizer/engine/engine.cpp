/*
 * Loads a pitch-shifting library at run time and wraps one of its engine streams in a movable
 * owner. Opening checks the path and format, then resolves the library's functions by name into a
 * heap record, which the stream owns from then on. Later calls check that record for null,
 * validate some of their arguments and go through its function pointers, so a closed or moved-from
 * stream answers with failure instead of crashing. Closing undoes the opening in reverse.
 */
#include "harmonizer/engine/engine.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ui/bundledata/bundledata.h"
#include "norvel_pitch.h"

namespace brevik::engine {

extern "C" {

// One opened library and its stream: the handle, the stream and the functions resolved from
// the library by name. Allocated zero-filled, so a half-opened stream closes safely.
struct nativeStream {
  void* module;
  norvel_pitch_stream* stream;
  norvel_pitch_destroy_fn destroy;
  norvel_pitch_pitch_fn pitch;
  norvel_pitch_process_fn process;
  norvel_pitch_set_setting_fn set_setting;
  norvel_pitch_get_setting_fn get_setting;
  // Held as exactly 1 or 0, whatever the library answered.
  std::int32_t realtime_settings;
  norvel_pitch_reset_fn reset;  // optional: null for a library without it
};

// 0 opened, 1 cannot load, 2 incompatible interface, 3 the engine refused to start.
static int st_open(nativeStream* s, const char* path, unsigned rate, unsigned channels, unsigned maxBlock,
                   unsigned options) {
  // RTLD_NOW binds every function reference during the load, so an unresolved one fails here as
  // result 1 and not later, in the middle of processing. The loader counts references: several
  // streams may open the same path, and each needs its own dlclose.
  void* module = dlopen(path, RTLD_NOW);
  if (module == nullptr) return 1;
  auto version = reinterpret_cast<norvel_pitch_version_fn>(dlsym(module, "norvel_pitch_version"));
  auto create = reinterpret_cast<norvel_pitch_create_fn>(dlsym(module, "norvel_pitch_create"));
  s->destroy = reinterpret_cast<norvel_pitch_destroy_fn>(dlsym(module, "norvel_pitch_destroy"));
  s->pitch = reinterpret_cast<norvel_pitch_pitch_fn>(dlsym(module, "norvel_pitch_pitch"));
  s->process = reinterpret_cast<norvel_pitch_process_fn>(dlsym(module, "norvel_pitch_process"));
  s->set_setting = reinterpret_cast<norvel_pitch_set_setting_fn>(dlsym(module, "norvel_pitch_set_setting"));
  s->get_setting = reinterpret_cast<norvel_pitch_get_setting_fn>(dlsym(module, "norvel_pitch_get_setting"));
  // The order matters: version() is called only once its pointer is known to be non-null.
  if (version == nullptr || create == nullptr || version() != NORVEL_PITCH_VERSION || s->destroy == nullptr ||
      s->pitch == nullptr || s->process == nullptr || s->set_setting == nullptr || s->get_setting == nullptr) {
    // The pointers already stored in the record dangle after this, so the caller must discard the
    // record without using them.
    dlclose(module);
    return 2;
  }
  if (options != 0) {
    // A library that cannot take the options would play another sound than asked for.
    auto createWith =
        reinterpret_cast<norvel_pitch_create_with_options_fn>(dlsym(module, "norvel_pitch_create_with_options"));
    if (createWith == nullptr) {
      dlclose(module);
      return 2;
    }
    s->stream = createWith(rate, channels, maxBlock, options);
  } else {
    s->stream = create(rate, channels, maxBlock);
  }
  if (s->stream == nullptr) {
    dlclose(module);
    return 3;
  }
  // This entry point and the reset below are optional: their absence leaves 0 or null and does not
  // fail the opening.
  auto realtime = reinterpret_cast<norvel_pitch_realtime_settings_fn>(dlsym(module, "norvel_pitch_realtime_settings"));
  s->realtime_settings = (realtime != nullptr && realtime() == 1) ? 1 : 0;
  s->reset = reinterpret_cast<norvel_pitch_reset_fn>(dlsym(module, "norvel_pitch_reset"));
  s->module = module;
  return 0;
}

}  // extern "C"

norvel::Result<std::string> LibraryPath() {
  auto path = norvel::bundledata::File("NORVEL_PITCH_LIBRARY", "brevik/libnorvel-pitch.so");
  if (!path.ok()) {
    return norvel::Error::Wrap(
        "pitch engine: set NORVEL_PITCH_LIBRARY to the absolute external library path: " + path.error().Message(),
        path.error());
  }
  return path;
}

// The move constructor also comes through here, with native_ still null, so its Close does
// nothing. Nulling the source's record leaves exactly one owner to destroy the engine.
Stream& Stream::operator=(Stream&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = std::exchange(other.native_, nullptr);
    channels_ = other.channels_;
    maxBlock_ = other.maxBlock_;
  }
  return *this;
}

norvel::Result<Stream> Stream::Open(const std::string& path, int rate, int channels, int maxBlock, unsigned options) {
  if (path.empty() || path[0] != '/') {
    return norvel::Error::New("pitch engine: set NORVEL_PITCH_LIBRARY to the absolute external library path");
  }
  constexpr int kMinRate = NORVEL_PITCH_MIN_SAMPLE_RATE, kMaxRate = NORVEL_PITCH_MAX_SAMPLE_RATE;
  constexpr int kMaxBlock = NORVEL_PITCH_MAX_BLOCK;
  if (rate < kMinRate || rate > kMaxRate || channels < 1 || channels > 2 || maxBlock < 1 || maxBlock > kMaxBlock) {
    return norvel::Error::New("pitch engine: unsupported rate, channel count, or block size");
  }
  auto* native = static_cast<nativeStream*>(std::calloc(1, sizeof(nativeStream)));
  if (native == nullptr) return norvel::Error::New("pitch engine: cannot allocate stream handle");
  char* cpath = strdup(path.c_str());
  if (cpath == nullptr) {
    std::free(native);
    return norvel::Error::New("pitch engine: cannot allocate stream handle");
  }
  const int result = st_open(native, cpath, unsigned(rate), unsigned(channels), unsigned(maxBlock), options);
  std::free(cpath);
  // st_open has already unloaded the module on its failure paths, so only the record is left to
  // free.
  if (result != 0) {
    std::free(native);
    switch (result) {
      case 1:
        return norvel::Error::New("pitch engine: cannot load " + path);
      case 2:
        return norvel::Error::New("pitch engine: incompatible streaming ABI in " + path);
      default:
        return norvel::Error::New("pitch engine: initialization failed");
    }
  }
  Stream s;
  s.native_ = native;
  s.channels_ = channels;
  s.maxBlock_ = maxBlock;
  return s;
}

bool Stream::SetPitch(float ratio) {
  // Written as a negated range test because NaN fails both comparisons and is thus refused.
  if (native_ == nullptr || !(ratio >= 0.5f && ratio <= 2.0f)) return false;
  return native_->pitch(native_->stream, ratio) != 0;
}

// Takes samples but answers frames: 512 stereo samples are 256 frames, and a result of 200 means
// the first 400 floats are valid. The null test must precede the modulo, since channels_ is 0 in a
// stream never opened.
std::pair<int, bool> Stream::ProcessPrefix(float* samples, int count) {
  if (native_ == nullptr || count < 0 || count % channels_ != 0) return {0, false};
  const int frames = count / channels_;
  if (frames > maxBlock_) return {0, false};
  if (frames == 0) return {0, true};
  const int written = native_->process(native_->stream, samples, unsigned(frames));
  // A count outside 0..frames is reported as failure, so callers never index past their buffer;
  // zero frames written is still success.
  if (written < 0 || written > frames) return {0, false};
  return {written, true};
}

bool Stream::SetSetting(int id, int value) {
  if (native_ == nullptr) return false;
  return native_->set_setting(native_->stream, id, value) != 0;
}

std::pair<int, bool> Stream::GetSetting(int id) {
  // The range check lets the flag tell a bad id apart from a setting's value, which is passed on
  // as it is.
  if (native_ == nullptr || id < 0 || id >= NORVEL_PITCH_SETTING_COUNT) return {0, false};
  return {native_->get_setting(native_->stream, id), true};
}

bool Stream::CanReset() const { return native_ != nullptr && native_->reset != nullptr; }

bool Stream::Reset() {
  if (!CanReset()) return false;
  return native_->reset(native_->stream) != 0;
}

bool Stream::RealtimeSettings() const { return native_ != nullptr && native_->realtime_settings == 1; }

void Stream::Close() {
  if (native_ == nullptr) return;
  // The destroy function lives inside the module, so it must run before dlclose; the record holds
  // both pointers and goes last.
  native_->destroy(native_->stream);
  dlclose(native_->module);
  std::free(native_);
  native_ = nullptr;
}

}  // namespace brevik::engine
