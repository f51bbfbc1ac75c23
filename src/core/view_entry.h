// The editor's entry points between the C plug-view object and the core's editor view bridge.
//
// The plug-view object forwards every host call on a view to one of the Core… functions below,
// passing the bridge handle that CoreEditControllerCreateView gave it. In the other direction the
// bridge asks the C layer, through the view calls of CoreBridgeCalls (entry.h), for a new view
// size and for timers on the host's run loop. Everything here runs on the host's UI thread.
#pragma once

#include <cstdint>

#include "core/entry.h"
#include "vst3/vst3.h"

extern "C" {

// A new editor view bridge for the component, or 0 when the component offers no editor. Sets
// *scalable to 1 when the editor accepts content scale factors.
CoreHandle CoreEditControllerCreateView(CoreHandle component, PlugView* native, vst3::TBool* scalable);
// The view's final release: removes the editor if attached and forgets the handle.
void CorePlugViewDestroy(CoreHandle view);

vst3::tresult CorePlugViewSupportsPlatform(CoreHandle view, const char* type);
vst3::tresult CorePlugViewAttach(CoreHandle view, std::uintptr_t parent, const char* type);
vst3::tresult CorePlugViewRemove(CoreHandle view);
vst3::tresult CorePlugViewGetSize(CoreHandle view, vst3::ViewRect* rect);
vst3::tresult CorePlugViewResize(CoreHandle view, vst3::ViewRect* rect);
vst3::tresult CorePlugViewCanResize(CoreHandle view);
vst3::tresult CorePlugViewConstrainSize(CoreHandle view, vst3::ViewRect* rect);
// A tick of a timer started through startPlugViewTimer, named by its tick handle.
void CorePlugViewTimerTick(CoreHandle tick);
vst3::tresult CorePlugViewWheel(CoreHandle view, float distance);
vst3::tresult CorePlugViewKey(CoreHandle view, std::uint16_t key, std::int16_t code, std::int16_t modifiers,
                              std::uint8_t down);
vst3::tresult CorePlugViewFocus(CoreHandle view, std::uint8_t focused);
vst3::tresult CorePlugViewScale(CoreHandle view, float factor);

}  // extern "C"
