// The fault guard of every entry point a format adapter offers its host. Plug-in code runs
// inside other people's processes: whatever goes wrong inside an entry point is stopped there,
// reported once on standard error with a stack trace, and turned into the entry point's fixed
// answer. Nothing unwinds into the host.
#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace norvel {

// A fault raised by our own code. It records the stack where it was raised, so the report shows
// the faulting frames rather than the entry point that caught it.
class Fault : public std::runtime_error {
 public:
  explicit Fault(const std::string& what);
  int depth() const noexcept { return depth_; }
  void* const* frames() const noexcept { return frames_; }

 private:
  static constexpr int kMaxFrames = 64;
  void* frames_[kMaxFrames];
  int depth_ = 0;
};

// Writes "norvel: panic in <entry>: <fault>\n<stack trace>\n" to standard error.
void LogFault(const char* entry, const std::exception_ptr& fault) noexcept;

// Runs `body` as the entry point `entry`. A fault in flight is contained: reported with
// LogFault, and `afterFault` is returned instead.
template <class R, class Body>
R ContainFault(const char* entry, R afterFault, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    LogFault(entry, std::current_exception());
  }
  return afterFault;
}

// The same for entry points that answer nothing.
template <class Body>
void ContainFault(const char* entry, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    LogFault(entry, std::current_exception());
  }
}

}  // namespace norvel
