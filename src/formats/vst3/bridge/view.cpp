/*
 * Gives the host a plug-in view as C objects and forwards its calls to the core's view through a
 * handle. The view's two faces share one reference count; the last release closes the core view,
 * then gives back the frame and the owning controller. In the other direction the core asks for
 * resizes and timers through the frame the host has set, and both are refused while there is none.
 * Timers are separate counted objects, registered with the run loop that the frame offers.
 */
#include "formats/vst3/bridge/view.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "formats/vst3/bridge/face.h"

using namespace vst3;

namespace {

PlugView* of(IPlugView* self) { return reinterpret_cast<PlugView*>(self); }
// The scale face sits inside PlugView at another address than the view itself, so it finds the
// view through its stored pointer and not by a cast alone.
PlugView* of(IPlugViewContentScaleSupport* self) { return reinterpret_cast<ViewScale*>(self)->view; }
PlugViewTimer* of(ITimerHandler* self) { return reinterpret_cast<PlugViewTimer*>(self); }

void retain(void* obj) {
  auto* u = static_cast<FUnknown*>(obj);
  u->lpVtbl->addRef(u);
}
void drop(void* obj) {
  auto* u = static_cast<FUnknown*>(obj);
  u->lpVtbl->release(u);
}

void destroyView(PlugView* v) {
  // The core lets go of the editor first: it stops its timers and closes its window while the
  // frame and the component are still there.
  CorePlugViewDestroy(v->coreView);
  if (v->frame != nullptr) drop(v->frame);
  drop(v->owner);
  // The count was built by placement new in calloc memory, so it is ended by hand before free.
  v->references.~atomic();
  std::free(v);
}

// The view may be gone when this returns, so callers must not touch it afterwards.
uint32 releaseView(PlugView* v) {
  const std::int32_t count = releaseFaceReference(v->references);
  if (count == 0) destroyView(v);
  return static_cast<uint32>(count);
}

// Reads the flag the core filled in while the view was created; at 0, queries for the scale
// interface get kNoInterface.
bool isScalable(const void* v) { return static_cast<const PlugView*>(v)->scalable != 0; }

// Both faces answer from this one table, so FUnknown gives the same address whichever face is
// asked.
tresult queryView(PlugView* v, const TUID iid, void** obj) {
  return queryFace(
      v->references,
      {{FUnknown_iid, v}, {IPlugView_iid, v}, {IPlugViewContentScaleSupport_iid, &v->scale, isScalable, v}}, iid, obj);
}

// IPlugView

tresult view_queryInterface(IPlugView* self, const TUID iid, void** obj) { return queryView(of(self), iid, obj); }
uint32 view_addRef(IPlugView* self) { return addFaceReference(of(self)->references); }
uint32 view_release(IPlugView* self) { return releaseView(of(self)); }

tresult view_isPlatformTypeSupported(IPlugView* self, FIDString type) {
  return CorePlugViewSupportsPlatform(of(self)->coreView, type);
}
// The parent is the host's native window handle, of the kind the type string names; it crosses to
// the core as an integer.
tresult view_attached(IPlugView* self, void* parent, FIDString type) {
  return CorePlugViewAttach(of(self)->coreView, reinterpret_cast<std::uintptr_t>(parent), type);
}
tresult view_removed(IPlugView* self) { return CorePlugViewRemove(of(self)->coreView); }
tresult view_onWheel(IPlugView* self, float distance) { return CorePlugViewWheel(of(self)->coreView, distance); }
// Key down and key up share one core call; the last argument is 1 for a press and 0 for a release.
tresult view_onKeyDown(IPlugView* self, char16 key, int16 keyCode, int16 modifiers) {
  return CorePlugViewKey(of(self)->coreView, static_cast<std::uint16_t>(key), keyCode, modifiers, 1);
}
tresult view_onKeyUp(IPlugView* self, char16 key, int16 keyCode, int16 modifiers) {
  return CorePlugViewKey(of(self)->coreView, static_cast<std::uint16_t>(key), keyCode, modifiers, 0);
}
tresult view_getSize(IPlugView* self, ViewRect* size) { return CorePlugViewGetSize(of(self)->coreView, size); }
tresult view_onSize(IPlugView* self, ViewRect* size) { return CorePlugViewResize(of(self)->coreView, size); }
tresult view_onFocus(IPlugView* self, TBool state) {
  return CorePlugViewFocus(of(self)->coreView, static_cast<std::uint8_t>(state & 0xFF));
}

// The new frame is retained and stored before the old one is dropped, so a call back into the view
// during that release already finds the new frame. Null detaches the frame, after which resizes
// and new timers are refused.
tresult view_setFrame(IPlugView* self, IPlugFrame* frame) {
  PlugView* v = of(self);
  if (frame == v->frame) return kResultOk;
  if (frame != nullptr) retain(frame);
  IPlugFrame* old = v->frame;
  v->frame = frame;
  if (old != nullptr) drop(old);
  return kResultOk;
}

tresult view_canResize(IPlugView* self) { return CorePlugViewCanResize(of(self)->coreView); }
tresult view_checkSizeConstraint(IPlugView* self, ViewRect* rect) {
  return CorePlugViewConstrainSize(of(self)->coreView, rect);
}

const IPlugViewVtbl viewVtbl = {
    .queryInterface = view_queryInterface,
    .addRef = view_addRef,
    .release = view_release,
    .isPlatformTypeSupported = view_isPlatformTypeSupported,
    .attached = view_attached,
    .removed = view_removed,
    .onWheel = view_onWheel,
    .onKeyDown = view_onKeyDown,
    .onKeyUp = view_onKeyUp,
    .getSize = view_getSize,
    .onSize = view_onSize,
    .onFocus = view_onFocus,
    .setFrame = view_setFrame,
    .canResize = view_canResize,
    .checkSizeConstraint = view_checkSizeConstraint,
};

// IPlugViewContentScaleSupport

tresult viewScale_queryInterface(IPlugViewContentScaleSupport* self, const TUID iid, void** obj) {
  return queryView(of(self), iid, obj);
}
uint32 viewScale_addRef(IPlugViewContentScaleSupport* self) { return addFaceReference(of(self)->references); }
uint32 viewScale_release(IPlugViewContentScaleSupport* self) { return releaseView(of(self)); }
tresult viewScale_setContentScaleFactor(IPlugViewContentScaleSupport* self, ScaleFactor factor) {
  return CorePlugViewScale(of(self)->coreView, factor);
}

const IPlugViewContentScaleSupportVtbl viewScaleVtbl = {
    .queryInterface = viewScale_queryInterface,
    .addRef = viewScale_addRef,
    .release = viewScale_release,
    .setContentScaleFactor = viewScale_setContentScaleFactor,
};

// ITimerHandler

uint32 timer_release(ITimerHandler* self) {
  PlugViewTimer* t = of(self);
  const std::int32_t count = releaseFaceReference(t->references);
  if (count == 0) {
    t->references.~atomic();
    std::free(t);
  }
  return static_cast<uint32>(count);
}

uint32 timer_addRef(ITimerHandler* self) { return addFaceReference(of(self)->references); }

tresult timer_queryInterface(ITimerHandler* self, const TUID iid, void** obj) {
  return queryFace(of(self)->references, {{FUnknown_iid, self}, {ITimerHandler_iid, self}}, iid, obj);
}

void timer_onTimer(ITimerHandler* self) {
  PlugViewTimer* t = of(self);
  // An id of 0 marks a timer that is stopped or was never registered.
  if (t->id == 0) return;
  // The tick may stop this very timer; the memory stays until the tick has returned.
  addFaceReference(t->references);
  CorePlugViewTimerTick(t->id);
  // If the tick stopped the timer and the run loop holds no reference, the count went from 2 to 1
  // in the stop and reaches 0 here, which frees it.
  timer_release(self);
}

const ITimerHandlerVtbl timerVtbl = {
    .queryInterface = timer_queryInterface,
    .addRef = timer_addRef,
    .release = timer_release,
    .onTimer = timer_onTimer,
};

}  // namespace

extern "C" {

// Returns a view with one reference, the caller's, or null when memory is short or the core makes
// no view. calloc leaves the frame null, so a resize or timer the core asks for during creation is
// refused.
IPlugView* createPlugView(IEditController* owner, CoreHandle componentHandle) {
  void* memory = std::calloc(1, sizeof(PlugView));
  if (memory == nullptr) return nullptr;
  auto* v = static_cast<PlugView*>(memory);
  new (&v->references) std::atomic<std::int32_t>(0);
  v->coreView = CoreEditControllerCreateView(componentHandle, v, &v->scalable);
  if (v->coreView == 0) {
    // The owner has not been retained yet, so only the count and the memory need undoing.
    v->references.~atomic();
    std::free(v);
    return nullptr;
  }
  v->scale.view = v;
  v->owner = owner;
  v->lpVtbl = &viewVtbl;
  v->scale.lpVtbl = &viewScaleVtbl;
  v->references.store(1);
  // Keeps the controller alive as long as the view; destroyView gives this reference back.
  retain(owner);
  return reinterpret_cast<IPlugView*>(v);
}

// Only the standard editor view name is served; a null or different name gives null.
IPlugView* createEditorView(IEditController* owner, CoreHandle componentHandle, FIDString name) {
  if (name == nullptr || std::strcmp(name, kEditorViewType) != 0) return nullptr;
  return createPlugView(owner, componentHandle);
}

tresult requestPlugViewResize(PlugView* v, ViewRect* rect) {
  if (v == nullptr || v->frame == nullptr) return kResultFalse;
  IPlugFrame* frame = v->frame;
  // The host may also set another frame during the call, which drops the view's own reference on
  // this one.
  retain(frame);
  // The host may drop its last reference from inside resizeView; the view must survive the call.
  addFaceReference(v->references);
  const tresult result = frame->lpVtbl->resizeView(frame, reinterpret_cast<IPlugView*>(v), rect);
  drop(frame);
  // May destroy the view, so the result was saved before and v is not used again.
  releaseView(v);
  return result;
}

// Returns a registered timer whose one reference belongs to the caller, to be ended with
// stopPlugViewTimer. Null means there is no frame or run loop, memory was short, or the loop
// refused it.
PlugViewTimer* startPlugViewTimer(PlugView* v, CoreHandle id, std::uint64_t intervalMs) {
  if (v == nullptr || v->frame == nullptr) return nullptr;
  void* loopObj = nullptr;
  IPlugFrame* frame = v->frame;
  // The run loop is an optional interface of the host's frame; without it there are no timers.
  if (frame->lpVtbl->queryInterface(frame, IRunLoop_iid, &loopObj) != kResultOk || loopObj == nullptr) {
    return nullptr;
  }
  auto* loop = static_cast<IRunLoop*>(loopObj);
  void* memory = std::calloc(1, sizeof(PlugViewTimer));
  if (memory == nullptr) {
    drop(loop);
    return nullptr;
  }
  auto* t = static_cast<PlugViewTimer*>(memory);
  new (&t->references) std::atomic<std::int32_t>(1);
  t->id = id;
  t->lpVtbl = &timerVtbl;
  t->loop = loop;  // the reference from queryInterface is the timer's now
  auto* handler = reinterpret_cast<ITimerHandler*>(t);
  if (loop->lpVtbl->registerTimer(loop, handler, intervalMs) == kResultOk) return t;
  // Undoes the start in full: ticks are silenced, then the timer's reference and the loop's are
  // given back.
  t->id = 0;
  timer_release(handler);
  drop(loop);
  return nullptr;
}

// Uses up the caller's reference, so the pointer must not be used again. May be called from inside
// the timer's own tick.
void stopPlugViewTimer(PlugViewTimer* t) {
  if (t == nullptr) return;
  IRunLoop* loop = t->loop;
  auto* handler = reinterpret_cast<ITimerHandler*>(t);
  t->id = 0;  // a tick already queued does nothing
  // Unregisters while this reference still holds the timer, so the handler is valid throughout the
  // host's call.
  loop->lpVtbl->unregisterTimer(loop, handler);
  drop(loop);
  timer_release(handler);
}

}  // extern "C"
