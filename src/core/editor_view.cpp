// The editor view bridge: the core side of each C plug-view object, its handle registry, the
// timers it runs on the host's run loop, and the view entry points.
#include "core/editor_view.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/bridge_calls.h"
#include "core/entry_guard.h"
#include "core/fault.h"
#include "core/registry.h"
#include "framework/hostio/error_codes.h"
#include "core/wrapper.h"

using vst3::kInvalidArgument;
using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::kResultTrue;
using vst3::tresult;

namespace norvel {

// ---------------------------------------------------------------------------------------------
// Context

Error EditorContext::RequestResize(EditorSize size) const {
  // A context without this callback reports that resizing is unavailable instead of calling an
  // empty function.
  if (!resize) return hostio::ErrNotImplemented;
  return resize(size);
}

EditorTimerStart EditorContext::StartTimer(std::int64_t intervalNanoseconds, EditorTick tick) const {
  if (!startTimer) return {nullptr, hostio::ErrNotImplemented};
  return startTimer(intervalNanoseconds, std::move(tick));
}

Error EditorContext::MarkDirty() const {
  if (!markDirty) return hostio::ErrNotImplemented;
  return markDirty();
}

// ---------------------------------------------------------------------------------------------
// Handles of bridges and of timer ticks. Handles are never reused and 0 is never valid, like the
// component handles; they are numbered on their own, so views do not disturb the instances'
// numbering.

namespace {

// The function is shared so that a running tick keeps it alive after being unregistered. The owner
// is weak so that a registered timer does not keep its bridge alive.
struct tickEntry {
  std::shared_ptr<EditorTick> tick;
  std::weak_ptr<editorViewBridge> owner;
};

// One mutex guards both maps and the counter they share, so a view and a tick never carry the same
// handle.
struct viewRegistry {
  std::mutex mu;
  CoreHandle next = 1;
  std::unordered_map<CoreHandle, std::shared_ptr<editorViewBridge>> views;
  std::unordered_map<CoreHandle, tickEntry> ticks;
};

viewRegistry& registry() {
  static viewRegistry r;
  return r;
}

CoreHandle registerView(std::shared_ptr<editorViewBridge> bridge) {
  viewRegistry& r = registry();
  std::lock_guard lock(r.mu);
  const CoreHandle h = r.next++;
  r.views.emplace(h, std::move(bridge));
  return h;
}

// Returned outside the lock, so the bridge dies (and takes its editor along) with no lock held.
std::shared_ptr<editorViewBridge> unregisterView(CoreHandle h) {
  viewRegistry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.views.find(h);
  if (it == r.views.end()) return nullptr;
  std::shared_ptr<editorViewBridge> bridge = std::move(it->second);
  r.views.erase(it);
  return bridge;
}

CoreHandle registerTick(EditorTick tick, std::weak_ptr<editorViewBridge> owner) {
  viewRegistry& r = registry();
  std::lock_guard lock(r.mu);
  const CoreHandle h = r.next++;
  // The weak owner lets CorePlugViewTimerTick find out whether the bridge still exists before it
  // calls the function.
  r.ticks.emplace(h, tickEntry{std::make_shared<EditorTick>(std::move(tick)), std::move(owner)});
  return h;
}

// The tick function is dropped outside the lock: it may own things whose destruction calls back.
void unregisterTick(CoreHandle h) {
  // Declared before the lock, and therefore destroyed after it is released. Swapping the two would
  // run the function's destructor with the mutex held.
  tickEntry gone;
  viewRegistry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.ticks.find(h);
  if (it == r.ticks.end()) return;
  gone = std::move(it->second);
  r.ticks.erase(it);
}

// Returns a copy, so the caller can run the tick without the lock; an unknown handle gives an
// entry with no function.
tickEntry lookupTick(CoreHandle h) {
  viewRegistry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.ticks.find(h);
  return it == r.ticks.end() ? tickEntry{} : it->second;
}

// Kept in 64 bits so that sums of a corner and a size can be compared with it before they are
// narrowed.
constexpr std::int64_t kMaxCoord = std::numeric_limits<std::int32_t>::max();

bool fitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

// The caller receives shared ownership, which keeps the bridge alive even if its handle is
// unregistered in the meantime.
std::shared_ptr<editorViewBridge> lookupEditorView(CoreHandle handle) {
  viewRegistry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.views.find(handle);
  return it == r.views.end() ? nullptr : it->second;
}

std::size_t liveEditorTicks() {
  viewRegistry& r = registry();
  std::lock_guard lock(r.mu);
  return r.ticks.size();
}

// ---------------------------------------------------------------------------------------------
// Bridge

editorViewBridge::~editorViewBridge() {
  // Normally nothing is left: every way back to detached stops the timers first.
  stopTimers();
}

tresult editorViewBridge::attach(std::uintptr_t parent, std::string_view type) {
  if (component != nullptr) component->trace("IPlugView.attached");
  // A view that is already attached, or is being attached or removed, refuses a second attach.
  if (attachment != editorAttachment::detached || !view->SupportsPlatform(type)) return kResultFalse;
  // Set before the editor is called, because startTimer accepts timers in this state and editors
  // may start them while attaching.
  attachment = editorAttachment::attaching;
  // Whatever way the attachment fails, timers the editor started meanwhile must not outlive it.
  struct undoFailedAttach {
    // Its destructor runs on an error return and on an exception alike. After success the state is
    // already attached, so it does nothing.
    editorViewBridge& b;
    ~undoFailedAttach() {
      if (b.attachment == editorAttachment::attaching) {
        b.stopTimers();
        b.attachment = editorAttachment::detached;
      }
    }
  } undo{*this};
  if (view->Attach(type, parent)) return kResultFalse;
  attachment = editorAttachment::attached;
  return kResultOk;
}

bool editorViewBridge::remove() {
  if (component != nullptr) component->trace("IPlugView.removed");
  if (attachment != editorAttachment::attached) return false;
  // In this state startTimer refuses new timers and a nested remove returns false.
  attachment = editorAttachment::removing;
  struct detach {
    editorViewBridge& b;
    // Done in a destructor so that the bridge ends up detached, and can be attached again, even if
    // the editor throws.
    ~detach() { b.attachment = editorAttachment::detached; }
  } done{*this};
  // Timers go first so that no tick reaches an editor that has already been removed.
  stopTimers();
  view->Remove();
  return true;
}

Error editorViewBridge::requestResize(EditorSize size) {
  if (native == nullptr) return hostio::ErrNotImplemented;
  // The sums are taken in 64 bits, since a large size added to the corner could overflow 32 bits.
  if (size.Width <= 0 || size.Height <= 0 || std::int64_t{rect.left} + size.Width > kMaxCoord ||
      std::int64_t{rect.top} + size.Height > kMaxCoord) {
    return hostio::ErrInvalidArgument;
  }
  // The top left corner stays in place: a rect of 10,20,110,70 and a size of 200 by 100 ask for
  // 10,20,210,120. The stored rect changes only when the host calls CorePlugViewResize.
  vst3::ViewRect wanted{rect.left, rect.top, rect.left + size.Width, rect.top + size.Height};
  const tresult result = InstalledBridge().requestPlugViewResize(native, &wanted);
  if (result != kResultOk) return Error::New("host resizeView returned " + std::to_string(result));
  return {};
}

EditorTimerStart editorViewBridge::startTimer(std::int64_t intervalNanoseconds, EditorTick tick) {
  if (!tick || intervalNanoseconds <= 0) return {nullptr, hostio::ErrInvalidArgument};
  // The native view is missing while the editor is being created and once destruction has begun,
  // so timers are refused then as well as while detached.
  if (native == nullptr || (attachment != editorAttachment::attaching && attachment != editorAttachment::attached)) {
    return {nullptr, hostio::ErrNotImplemented};
  }
  // The tick is registered before the timer starts because the timer is given its handle and could
  // fire at once.
  const CoreHandle tickHandle = registerTick(std::move(tick), weak_from_this());
  // Rounds up to whole milliseconds, so a short interval never becomes 0: 1 ns gives 1 ms and
  // 1,500,000 ns gives 2 ms.
  const std::uint64_t ms =
      static_cast<std::uint64_t>(intervalNanoseconds / 1000000) + (intervalNanoseconds % 1000000 != 0 ? 1 : 0);
  PlugViewTimer* timer = InstalledBridge().startPlugViewTimer(native, tickHandle, ms);
  if (timer == nullptr) {
    // The host has no run loop or refused the timer; there is no timer of our own to fall back on.
    unregisterTick(tickHandle);
    return {nullptr, hostio::ErrNotImplemented};
  }
  if (!timers) timers = std::make_unique<std::map<std::uint64_t, editorTimer>>();
  const std::uint64_t key = nextTimerKey_++;
  // Stops the host's timer before dropping the tick. A tick that still arrives afterwards finds no
  // entry and returns.
  timers->emplace(key, editorTimer{[timer, tickHandle] {
                    InstalledBridge().stopPlugViewTimer(timer);
                    unregisterTick(tickHandle);
                  }});
  // The stop function holds the bridge weakly and names the timer by a key that is not reused, so
  // calling it twice, or after the bridge has died, does nothing.
  std::weak_ptr<editorViewBridge> self = weak_from_this();
  return {[self, key] {
            if (std::shared_ptr<editorViewBridge> b = self.lock()) b->stopTimer(key);
          },
          {}};
}

void editorViewBridge::stopTimer(std::uint64_t key) {
  if (!timers) return;
  auto it = timers->find(key);
  if (it == timers->end()) return;
  // The entry leaves the map before its stop function runs, because that call may come back here
  // and change the map.
  editorTimer t = std::move(it->second);
  timers->erase(it);
  t.stop();
}

void editorViewBridge::stopTimers() {
  if (!timers) return;
  // A stop may, through the host, start or stop other timers: take one at a time.
  while (!timers->empty()) stopTimer(timers->begin()->first);
}

}  // namespace norvel

// ---------------------------------------------------------------------------------------------
// Entry points

using namespace norvel;

namespace {

// Runs `body` with the live bridge of `h` as the entry point of row `Row`. A handle that names
// no bridge is a fault of the caller, reported and answered like any other.
template <std::size_t Row, class Body>
auto withView(CoreHandle h, Body&& body) -> std::invoke_result_t<Body&, editorViewBridge&> {
  // Checked at compile time, since the throw below only suits entry points whose row treats an
  // unknown handle as a fault.
  static_assert(kCoreEntries[Row].notFound == EntryAnswer::fault, "a stale view handle is the caller's fault");
  return RunEntry<Row>([&] {
    // This local reference keeps the bridge alive until body returns, even if the host destroys
    // the view during the call.
    std::shared_ptr<editorViewBridge> bridge = lookupEditorView(h);
    if (!bridge) throw Fault("no editor view with handle " + std::to_string(h));
    return body(*bridge);
  });
}

}  // namespace

extern "C" {

CoreHandle CoreEditControllerCreateView(CoreHandle component, PlugView* native, vst3::TBool* scalable) {
  // The row is looked up by this function's own name during compilation, so the name and its table
  // entry must change together.
  constexpr std::size_t row = EntryRow(__func__);
  return RunEntry<row>([&]() -> CoreHandle {
    componentWrapper* w = getComponent(component);
    if (w == nullptr || !w->component) return EntryAnswerValue<CoreHandle>(kCoreEntries[row].notFound);
    componentImpl* c = w->component.get();
    c->trace("IEditController.createView");
    auto* provider = dynamic_cast<EditorProvider*>(c->processor());
    // A processor that provides no editor is not an error; handle 0 tells the caller there is no
    // view.
    if (provider == nullptr) return 0;

    auto bridge = std::make_shared<editorViewBridge>();
    bridge->component = c;
    // The context goes to the editor, which the bridge owns. Capturing the bridge strongly would
    // form a cycle and neither would be freed.
    std::weak_ptr<editorViewBridge> weak = bridge;
    EditorContext context;
    context.Parameters = EditorParameters(w);
    context.resize = [weak](EditorSize size) -> Error {
      std::shared_ptr<editorViewBridge> b = weak.lock();
      return b ? b->requestResize(size) : norvel::Error(norvel::hostio::ErrNotImplemented);
    };
    context.startTimer = [weak](std::int64_t ns, EditorTick tick) -> EditorTimerStart {
      std::shared_ptr<editorViewBridge> b = weak.lock();
      if (!b) return {nullptr, norvel::hostio::ErrNotImplemented};
      return b->startTimer(ns, std::move(tick));
    };
    // The view holds a reference on the controller face, so the instance outlives the editor.
    context.markDirty = [w] { return w->markEditorDirty(); };

    std::unique_ptr<EditorView> view = provider->CreateEditor(std::move(context));
    if (!view) return 0;
    const EditorSize size = view->InitialSize();
    // An editor without a usable size is given up; it and the bridge are freed on return, before
    // any handle exists.
    if (size.Width < 1 || size.Height < 1) return 0;
    // The optional abilities are looked up once. These pointers borrow from the view and are valid
    // only as long as the bridge owns it.
    bridge->input = dynamic_cast<EditorInput*>(view.get());
    bridge->resizable = dynamic_cast<ResizableEditor*>(view.get());
    bridge->scalable = dynamic_cast<ScalableEditor*>(view.get());
    bridge->view = std::move(view);
    bridge->rect = {0, 0, size.Width, size.Height};
    // Written only for an editor that can scale, so the caller must set the flag beforehand.
    if (bridge->scalable != nullptr && scalable != nullptr) *scalable = 1;
    // Set last: resize and timer requests made while the editor is being created find no native
    // view and fail with ErrNotImplemented.
    bridge->native = native;
    return registerView(std::move(bridge));
  });
}

void CorePlugViewDestroy(CoreHandle h) {
  withView<EntryRow(__func__)>(h, [&](editorViewBridge& b) {
    // Unregisters the handle even if removing the editor throws. The reference held by withView
    // delays the bridge's own end until this body has finished.
    struct forget {
      CoreHandle h;
      ~forget() { unregisterView(h); }
    } gone{h};
    // From here on resize and timer requests fail instead of reaching a view being freed.
    b.native = nullptr;
    // Detaches the editor if the host did not do so before; on a detached view it changes nothing.
    b.remove();
  });
}

vst3::tresult CorePlugViewSupportsPlatform(CoreHandle h, const char* type) {
  return withView<EntryRow(__func__)>(h, [&](editorViewBridge& b) {
    if (type == nullptr) return kResultFalse;
    return b.view->SupportsPlatform(type) ? kResultTrue : kResultFalse;
  });
}

vst3::tresult CorePlugViewAttach(CoreHandle h, std::uintptr_t parent, const char* type) {
  return withView<EntryRow(__func__)>(h, [&](editorViewBridge& b) {
    // A missing parent window or type is rejected before the editor sees the call.
    if (parent == 0 || type == nullptr) return kInvalidArgument;
    return b.attach(parent, type);
  });
}

vst3::tresult CorePlugViewRemove(CoreHandle h) {
  return withView<EntryRow(__func__)>(h, [&](editorViewBridge& b) { return b.remove() ? kResultOk : kResultFalse; });
}

vst3::tresult CorePlugViewGetSize(CoreHandle h, vst3::ViewRect* rect) {
  return withView<EntryRow(__func__)>(h, [&](editorViewBridge& b) {
    if (rect == nullptr) return kInvalidArgument;
    *rect = b.rect;
    return kResultOk;
  });
}

vst3::tresult CorePlugViewResize(CoreHandle h, vst3::ViewRect* rect) {
  return withView<EntryRow(__func__)>(h, [&](editorViewBridge& b) {
    if (rect == nullptr) return kInvalidArgument;
    // Computed in 64 bits because the difference of two 32-bit edges may not fit: right 2147483647
    // and left -1 give 2147483648, which is refused.
    const std::int64_t w = std::int64_t{rect->right} - rect->left;
    const std::int64_t hgt = std::int64_t{rect->bottom} - rect->top;
    if (w <= 0 || hgt <= 0 || !fitsInt32(w) || !fitsInt32(hgt)) return kInvalidArgument;
    if (b.view->Resize(EditorSize{static_cast<std::int32_t>(w), static_cast<std::int32_t>(hgt)})) {
      return kResultFalse;
    }
    // Stored only after the editor has accepted the size. CorePlugViewGetSize reports this rect
    // and requestResize takes its corner from it.
    b.rect = *rect;
    return kResultOk;
  });
}

vst3::tresult CorePlugViewCanResize(CoreHandle h) {
  return withView<EntryRow(__func__)>(
      h, [&](editorViewBridge& b) { return b.resizable != nullptr ? kResultTrue : kResultFalse; });
}

vst3::tresult CorePlugViewConstrainSize(CoreHandle h, vst3::ViewRect* rect) {
  return withView<EntryRow(__func__)>(h, [&](editorViewBridge& b) {
    if (rect == nullptr) return kInvalidArgument;
    const std::int64_t w = std::int64_t{rect->right} - rect->left;
    const std::int64_t hgt = std::int64_t{rect->bottom} - rect->top;
    // Unlike CorePlugViewResize, an empty or negative size is let through, so that the editor can
    // answer with one it allows.
    if (!fitsInt32(w) || !fitsInt32(hgt)) return kInvalidArgument;
    if (b.resizable == nullptr) return kResultFalse;
    const EditorSize got =
        b.resizable->ConstrainSize(EditorSize{static_cast<std::int32_t>(w), static_cast<std::int32_t>(hgt)});
    // The editor's answer is checked too, so the additions below cannot overflow; on refusal the
    // caller's rect is unchanged.
    if (got.Width < 1 || got.Height < 1 || std::int64_t{rect->left} + got.Width > kMaxCoord ||
        std::int64_t{rect->top} + got.Height > kMaxCoord) {
      return kResultFalse;
    }
    // Only the right and bottom edges move; the corner stays where the host put it.
    rect->right = rect->left + got.Width;
    rect->bottom = rect->top + got.Height;
    return kResultTrue;
  });
}

void CorePlugViewTimerTick(CoreHandle tick) {
  RunEntry<EntryRow(__func__)>([&] {
    // A copy of the entry, so the function survives even if the tick stops its own timer.
    tickEntry entry = lookupTick(tick);
    if (!entry.tick) return;  // stopped meanwhile
    // The bridge, and with it the editor, stays alive until the tick has returned, even when the
    // host releases the view from inside it.
    std::shared_ptr<editorViewBridge> owner = entry.owner.lock();
    // The bridge has died, so the function may refer to an editor that no longer exists.
    if (!owner) return;
    (*entry.tick)();
  });
}

vst3::tresult CorePlugViewWheel(CoreHandle h, float distance) {
  return withView<EntryRow(__func__)>(h, [&](editorViewBridge& b) {
    // Input reaches only an attached editor that implements EditorInput. The false result tells
    // the host that the event was not used.
    if (b.attachment != editorAttachment::attached || b.input == nullptr) return kResultFalse;
    return b.input->OnWheel(distance) ? kResultTrue : kResultFalse;
  });
}

vst3::tresult CorePlugViewKey(CoreHandle h, std::uint16_t key, std::int16_t code, std::int16_t modifiers,
                              std::uint8_t down) {
  return withView<EntryRow(__func__)>(h, [&](editorViewBridge& b) {
    if (b.attachment != editorAttachment::attached || b.input == nullptr) return kResultFalse;
    // Any non-zero down value counts as a press, and the editor's answer decides whether the key
    // is reported as used.
    return b.input->OnKey(EditorKey{key, code, modifiers}, down != 0) ? kResultTrue : kResultFalse;
  });
}

vst3::tresult CorePlugViewFocus(CoreHandle h, std::uint8_t focused) {
  return withView<EntryRow(__func__)>(h, [&](editorViewBridge& b) {
    if (b.attachment != editorAttachment::attached || b.input == nullptr) return kResultFalse;
    b.input->OnFocus(focused != 0);
    // OnFocus returns nothing to pass on, so a delivered focus change is reported as handled.
    return kResultTrue;
  });
}

vst3::tresult CorePlugViewScale(CoreHandle h, float factor) {
  return withView<EntryRow(__func__)>(h, [&](editorViewBridge& b) {
    // The finite test is needed because NaN would pass the comparison with zero.
    if (!std::isfinite(factor) || factor <= 0) return kInvalidArgument;
    // An editor that cannot scale and one that refuses the factor give the host the same answer.
    if (b.scalable == nullptr || b.scalable->SetScaleFactor(factor)) return kResultFalse;
    return kResultOk;
  });
}

}  // extern "C"
