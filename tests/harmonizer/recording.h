// Access to the recording engine library (recording_engine.c) loaded by the processor.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace recording {

struct Entry {
  int stream, op, id, value;
  float ratio;
  unsigned frames;
};
enum Op { kCreate = 1, kDestroy, kPitch, kSet, kProcess };

inline std::string Path() { return RECORDING_ENGINE; }
inline std::string NoRealtimePath() { return RECORDING_ENGINE_NORT; }

// Keeps the library loaded for the test's lifetime so its recording survives the processor's
// streams, and points the processor at it.
class Library {
 public:
  Library() {
    setenv("NORVEL_PITCH_LIBRARY", Path().c_str(), 1);
    handle_ = dlopen(Path().c_str(), RTLD_NOW);
    EXPECT_NE(handle_, nullptr) << dlerror();
    count_ = sym<int (*)()>("rec_count");
    entries_ = sym<const Entry* (*)()>("rec_entries");
    clear_ = sym<void (*)()>("rec_clear");
    mode_ = sym<void (*)(int)>("rec_set_process_mode");
    refuse_ = sym<void (*)(int)>("rec_refuse_setting");
    reset_ = sym<void (*)()>("rec_reset");
    reset_();
  }
  ~Library() {
    reset_();
    dlclose(handle_);
    unsetenv("NORVEL_PITCH_LIBRARY");
  }
  std::vector<Entry> Entries() const {
    const Entry* e = entries_();
    return std::vector<Entry>(e, e + count_());
  }
  // The entries of one kind.
  std::vector<Entry> Of(int op) const {
    std::vector<Entry> out;
    for (const auto& e : Entries()) {
      if (e.op == op) out.push_back(e);
    }
    return out;
  }
  void Clear() { clear_(); }
  // 0 all frames unchanged, 1 none, 2 failure, 3 half.
  void ProcessMode(int mode) { mode_(mode); }
  void RefuseSetting(int id) { refuse_(id); }

 private:
  template <class T>
  T sym(const char* name) {
    return reinterpret_cast<T>(dlsym(handle_, name));
  }
  void* handle_ = nullptr;
  int (*count_)() = nullptr;
  const Entry* (*entries_)() = nullptr;
  void (*clear_)() = nullptr;
  void (*mode_)(int) = nullptr;
  void (*refuse_)(int) = nullptr;
  void (*reset_)() = nullptr;
};

}  // namespace recording
