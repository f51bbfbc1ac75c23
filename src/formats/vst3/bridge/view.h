// The C plug-view object a host gets from IEditController::createView, its content-scale face,
// and the timer object through which the host's run loop drives the editor. Every host call is
// forwarded by handle to the core's editor view bridge (entry.h); this layer only owns the
// object identities, the reference counts and the host's frame and run-loop references.
#pragma once

#include <atomic>
#include <cstdint>

#include "formats/vst3/entry.h"
#include "vst3/vst3.h"

struct ViewScale {
  const vst3::IPlugViewContentScaleSupportVtbl* lpVtbl;
  PlugView* view;
};

struct PlugView {
  const vst3::IPlugViewVtbl* lpVtbl;
  ViewScale scale;
  std::atomic<std::int32_t> references;  // shared by both faces
  CoreHandle coreView;
  vst3::IEditController* owner;  // one reference held for the view's life
  vst3::IPlugFrame* frame;       // one reference held while set
  vst3::TBool scalable;
};

struct PlugViewTimer {
  const vst3::ITimerHandlerVtbl* lpVtbl;
  vst3::IRunLoop* loop;  // one reference held
  std::atomic<std::int32_t> references;
  CoreHandle id;  // 0 once stopped: later ticks do nothing
};

extern "C" {

// A new view for the component behind `owner`, holding one reference for the caller, or null.
vst3::IPlugView* createPlugView(vst3::IEditController* owner, CoreHandle componentHandle);

// The body of IEditController::createView: null unless `name` is exactly "editor".
vst3::IPlugView* createEditorView(vst3::IEditController* owner, CoreHandle componentHandle, vst3::FIDString name);

// The view calls of the core's bridge table (CoreBridgeCalls in entry.h).
vst3::tresult requestPlugViewResize(PlugView* view, vst3::ViewRect* rect);
PlugViewTimer* startPlugViewTimer(PlugView* view, CoreHandle id, std::uint64_t intervalMs);
void stopPlugViewTimer(PlugViewTimer* timer);

}  // extern "C"
