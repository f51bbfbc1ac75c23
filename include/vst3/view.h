// IPlugView with its content-scale face, and the host's frame and run loop with their
// timer and event handlers.
#pragma once

#include "vst3/base.h"

namespace vst3 {

// Describes the plug-in's editor window and the host services it relies on. The host checks the
// platform type, gives the view a frame, attaches it to a parent window and later removes it.
// Through the frame the view asks for a new size and reaches the run loop, which calls back its
// timer and descriptor handlers on the UI thread. Platform types are strings, so they must be
// compared by content and not by address.
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kEditorViewType = "editor";

// Holds edges, not a size: width is right - left, so left 10 and right 410 give 400.
struct ViewRect {
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};

inline constexpr TUID IPlugView_iid = VST3_IID_BYTES(0x5BC32507u, 0xD06049EAu, 0xA6151B52u, 0x2B755B29u);
struct IPlugView;
struct IPlugFrame;
struct IPlugViewVtbl {
  VST3_FUNKNOWN_SLOTS(IPlugView);
  // Every view call arrives on the UI thread.
  tresult (*isPlatformTypeSupported)(IPlugView* self, FIDString type);
  // For "X11EmbedWindowID" the parent window's id travels in the pointer's value.
  tresult (*attached)(IPlugView* self, void* parent, FIDString type);
  // Ends what attached began: the parent window must not be used after this, and handlers
  // registered for the editor should be unregistered by then.
  tresult (*removed)(IPlugView* self);
  tresult (*onWheel)(IPlugView* self, float distance);
  tresult (*onKeyDown)(IPlugView* self, char16 key, int16 keyCode, int16 modifiers);
  tresult (*onKeyUp)(IPlugView* self, char16 key, int16 keyCode, int16 modifiers);
  tresult (*getSize)(IPlugView* self, ViewRect* size);
  tresult (*onSize)(IPlugView* self, ViewRect* newSize);
  tresult (*onFocus)(IPlugView* self, TBool state);
  tresult (*setFrame)(IPlugView* self, IPlugFrame* frame);
  // The answer is a tresult, in which kResultTrue is 0, so a plain truth test would read it
  // backwards.
  tresult (*canResize)(IPlugView* self);
  // The view may adjust rect in place, turning a proposed size into one it can take.
  tresult (*checkSizeConstraint)(IPlugView* self, ViewRect* rect);
};
struct IPlugView {
  const IPlugViewVtbl* lpVtbl;
};

inline constexpr TUID IPlugViewContentScaleSupport_iid =
    VST3_IID_BYTES(0x65ED9690u, 0x8AC44525u, 0x8AADEF7Au, 0x72EA703Fu);
struct IPlugViewContentScaleSupport;
struct IPlugViewContentScaleSupportVtbl {
  VST3_FUNKNOWN_SLOTS(IPlugViewContentScaleSupport);
  // A separate interface, so a host has to query the view for it and manage without when the query
  // fails.
  tresult (*setContentScaleFactor)(IPlugViewContentScaleSupport* self, ScaleFactor factor);
};
struct IPlugViewContentScaleSupport {
  const IPlugViewContentScaleSupportVtbl* lpVtbl;
};

inline constexpr TUID IPlugFrame_iid = VST3_IID_BYTES(0x367FAF01u, 0xAFA94693u, 0x8D4DA2A0u, 0xED0882A3u);
struct IPlugFrameVtbl {
  VST3_FUNKNOWN_SLOTS(IPlugFrame);
  // The view passes itself along with the wanted size; the host answers by calling its onSize when
  // it grants the change.
  tresult (*resizeView)(IPlugFrame* self, IPlugView* view, ViewRect* newSize);
};
struct IPlugFrame {
  const IPlugFrameVtbl* lpVtbl;
};

inline constexpr TUID ITimerHandler_iid = VST3_IID_BYTES(0x10BDD94Fu, 0x41424774u, 0x821FAD8Fu, 0xECA72CA9u);
struct ITimerHandler;
struct ITimerHandlerVtbl {
  VST3_FUNKNOWN_SLOTS(ITimerHandler);
  // UI thread: the host's run loop delivers the ticks.
  void (*onTimer)(ITimerHandler* self);
};
struct ITimerHandler {
  const ITimerHandlerVtbl* lpVtbl;
};

inline constexpr TUID IEventHandler_iid = VST3_IID_BYTES(0x561E65C9u, 0x13A0496Fu, 0x813A2C35u, 0x654D7983u);
struct IEventHandler;
struct IEventHandlerVtbl {
  VST3_FUNKNOWN_SLOTS(IEventHandler);
  // The descriptor is passed in, so one handler can serve several. Blocking here would stall the
  // host's UI.
  void (*onFDIsSet)(IEventHandler* self, FileDescriptor fd);
};
struct IEventHandler {
  const IEventHandlerVtbl* lpVtbl;
};

// The Linux run loop, found on the host's IPlugFrame.
inline constexpr TUID IRunLoop_iid = VST3_IID_BYTES(0x18C35366u, 0x97764F1Au, 0x9C5B8385u, 0x7A871389u);
struct IRunLoop;
struct IRunLoopVtbl {
  VST3_FUNKNOWN_SLOTS(IRunLoop);
  tresult (*registerEventHandler)(IRunLoop* self, IEventHandler* handler, FileDescriptor fd);
  // Takes no descriptor: the handler pointer alone identifies the registration. Unregister before
  // destroying the handler, or the loop would call a dead object.
  tresult (*unregisterEventHandler)(IRunLoop* self, IEventHandler* handler);
  tresult (*registerTimer)(IRunLoop* self, ITimerHandler* handler, TimerInterval milliseconds);
  tresult (*unregisterTimer)(IRunLoop* self, ITimerHandler* handler);
};
struct IRunLoop {
  const IRunLoopVtbl* lpVtbl;
};

}  // namespace vst3
