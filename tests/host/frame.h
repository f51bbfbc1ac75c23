// The host's side of an editor: an IPlugFrame that also answers the Linux IRunLoop, whose timers
// the test fires by hand, and which records and answers the plug-in's resize requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "vst3/vst3.h"

namespace testhost {

class PlugFrame {
 public:
  // Without a run loop, queryInterface for IRunLoop answers kNoInterface, as some hosts do.
  explicit PlugFrame(bool withRunLoop = true);
  ~PlugFrame();
  PlugFrame(const PlugFrame&) = delete;
  PlugFrame& operator=(const PlugFrame&) = delete;

  vst3::IPlugFrame* get() { return &frame_.base; }
  // References held on the frame (both faces), the test's own included.
  int refs() const { return refs_.load(); }

  struct Timer {
    vst3::ITimerHandler* handler = nullptr;
    std::uint64_t milliseconds = 0;
  };
  std::vector<Timer> timers() const { return timers_; }
  // One tick of every registered timer, in registration order. A timer unregistered by an
  // earlier tick of the same round is not ticked.
  void fire();
  void fire(int rounds) {
    for (int i = 0; i < rounds; ++i) fire();
  }

  // What resizeView does; by default the host agrees and calls the view's onSize with the rect,
  // answering what onSize answered.
  std::function<vst3::tresult(vst3::IPlugView*, vst3::ViewRect*)> onResize;
  std::vector<vst3::ViewRect> resizeRequests;
  vst3::tresult registerResult = vst3::kResultOk;
  int registered = 0, unregistered = 0;

 private:
  struct FrameFace {
    vst3::IPlugFrame base;
    PlugFrame* self;
  } frame_;
  struct LoopFace {
    vst3::IRunLoop base;
    PlugFrame* self;
  } loop_;
  bool withRunLoop_;
  std::atomic<int> refs_{1};
  std::vector<Timer> timers_;
  friend struct FrameAccess;
};

}  // namespace testhost
