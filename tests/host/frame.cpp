/*
 * Implements the host's frame for a plug-in editor as two C-style interfaces on one object. Calls
 * come in through the two vtables, FrameAccess finds the PlugFrame through the pointer stored
 * behind each interface, and both faces share one reference count. Timers that a plug-in registers
 * wait in a list and tick only when fire is called.
 */
#include "host/frame.h"

#include <algorithm>

namespace testhost {

using namespace vst3;

struct FrameAccess {
  // The cast holds because base is the first member of the face, so the two share an address.
  static PlugFrame* of(IPlugFrame* f) { return reinterpret_cast<PlugFrame::FrameFace*>(f)->self; }
  static PlugFrame* of(IRunLoop* l) { return reinterpret_cast<PlugFrame::LoopFace*>(l)->self; }

  static tresult query(PlugFrame* p, const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr) return kInvalidArgument;
    // FUnknown gets the frame face whichever face was asked, so the object has a single identity.
    if (IIDEqual(iid, FUnknown_iid) || IIDEqual(iid, IPlugFrame_iid)) {
      *obj = &p->frame_.base;
    } else if (p->withRunLoop_ && IIDEqual(iid, IRunLoop_iid)) {
      *obj = &p->loop_.base;
    } else {
      return kNoInterface;
    }
    p->refs_.fetch_add(1);
    return kResultOk;
  }
  static uint32 addRef(PlugFrame* p) { return static_cast<uint32>(p->refs_.fetch_add(1) + 1); }
  // Reaching zero deletes nothing; the PlugFrame belongs to whoever created it.
  static uint32 release(PlugFrame* p) { return static_cast<uint32>(p->refs_.fetch_sub(1) - 1); }

  static tresult frameQuery(IPlugFrame* f, const TUID iid, void** obj) { return query(of(f), iid, obj); }
  static uint32 frameAddRef(IPlugFrame* f) { return addRef(of(f)); }
  static uint32 frameRelease(IPlugFrame* f) { return release(of(f)); }
  static tresult resizeView(IPlugFrame* f, IPlugView* view, ViewRect* rect) {
    PlugFrame* p = of(f);
    // Copied before the answer is known, so requests that onResize turns down are recorded too.
    if (rect != nullptr) p->resizeRequests.push_back(*rect);
    if (p->onResize) return p->onResize(view, rect);
    return view->lpVtbl->onSize(view, rect);
  }

  static tresult loopQuery(IRunLoop* l, const TUID iid, void** obj) { return query(of(l), iid, obj); }
  static uint32 loopAddRef(IRunLoop* l) { return addRef(of(l)); }
  static uint32 loopRelease(IRunLoop* l) { return release(of(l)); }
  static tresult registerEventHandler(IRunLoop*, IEventHandler*, FileDescriptor) { return kNotImplemented; }
  static tresult unregisterEventHandler(IRunLoop*, IEventHandler*) { return kNotImplemented; }
  static tresult registerTimer(IRunLoop* l, ITimerHandler* handler, TimerInterval ms) {
    PlugFrame* p = of(l);
    if (handler == nullptr) return kInvalidArgument;
    // A test sets registerResult to make registration fail; no reference is taken then and the
    // counter stays put.
    if (p->registerResult != kResultOk) return p->registerResult;
    // A host keeps its own reference on a registered handler, as real run loops do.
    handler->lpVtbl->addRef(handler);
    p->timers_.push_back({handler, ms});
    ++p->registered;
    return kResultOk;
  }
  static tresult unregisterTimer(IRunLoop* l, ITimerHandler* handler) {
    PlugFrame* p = of(l);
    auto it = std::find_if(p->timers_.begin(), p->timers_.end(),
                           [&](const PlugFrame::Timer& t) { return t.handler == handler; });
    if (it == p->timers_.end()) return kInvalidArgument;
    // The entry goes before the reference does, so the list never holds a handler that release has
    // just destroyed. Only the first match is removed: a handler registered twice has to be
    // unregistered twice.
    p->timers_.erase(it);
    ++p->unregistered;
    handler->lpVtbl->release(handler);
    return kResultOk;
  }
};

namespace {

const IPlugFrameVtbl frameVtbl = {
    FrameAccess::frameQuery,
    FrameAccess::frameAddRef,
    FrameAccess::frameRelease,
    FrameAccess::resizeView,
};

const IRunLoopVtbl loopVtbl = {
    FrameAccess::loopQuery,
    FrameAccess::loopAddRef,
    FrameAccess::loopRelease,
    FrameAccess::registerEventHandler,
    FrameAccess::unregisterEventHandler,
    FrameAccess::registerTimer,
    FrameAccess::unregisterTimer,
};

}  // namespace

PlugFrame::PlugFrame(bool withRunLoop)
    : frame_{{&frameVtbl}, this}, loop_{{&loopVtbl}, this}, withRunLoop_(withRunLoop) {}

PlugFrame::~PlugFrame() {
  // A plug-in that forgot a timer leaves it here; the host lets go of it on the way out.
  for (const Timer& t : timers_) t.handler->lpVtbl->release(t.handler);
}

void PlugFrame::fire() {
  // Walks a copy, since onTimer may register or unregister timers and so change timers_ under the
  // loop. A handler first registered during this round waits for the next one.
  const std::vector<Timer> round = timers_;
  for (const Timer& t : round) {
    const bool still =
        std::any_of(timers_.begin(), timers_.end(), [&](const Timer& live) { return live.handler == t.handler; });
    if (!still) continue;
    // Held across the tick: the plug-in may unregister the timer from inside it.
    t.handler->lpVtbl->addRef(t.handler);
    t.handler->lpVtbl->onTimer(t.handler);
    t.handler->lpVtbl->release(t.handler);
  }
}

}  // namespace testhost
