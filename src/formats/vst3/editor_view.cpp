// The editor view bridge: the core side of each C plug-view object, its handle registry, the
// timers it runs on the host's run loop, and the view entry points.
#include "formats/vst3/editor_view.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "formats/vst3/bridge_calls.h"
#include "formats/vst3/entry_guard.h"
#include "instance/fault.h"
#include "instance/registry.h"
#include "framework/hostio/error_codes.h"
#include "formats/vst3/wrapper.h"

using vst3::kInvalidArgument;
using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::kResultTrue;
using vst3::tresult;

namespace norvel {

// ---------------------------------------------------------------------------------------------
// Handles of bridges and of timer ticks. Handles are never reused and 0 is never valid, like the
// component handles; they are numbered on their own, so views do not disturb the instances'
// numbering.

namespace {

struct tickEntry {
  std::shared_ptr<EditorTick> tick;
  std::weak_ptr<editorViewBridge> owner;
};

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
  bridge->id = h;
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
  r.ticks.emplace(h, tickEntry{std::make_shared<EditorTick>(std::move(tick)), std::move(owner)});
  return h;
}

// The tick function is dropped outside the lock: it may own things whose destruction calls back.
void unregisterTick(CoreHandle h) {
  tickEntry gone;
  viewRegistry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.ticks.find(h);
  if (it == r.ticks.end()) return;
  gone = std::move(it->second);
  r.ticks.erase(it);
}

tickEntry lookupTick(CoreHandle h) {
  viewRegistry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.ticks.find(h);
  return it == r.ticks.end() ? tickEntry{} : it->second;
}

constexpr std::int64_t kMaxCoord = std::numeric_limits<std::int32_t>::max();

bool fitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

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
  if (attachment != editorAttachment::detached || !view->SupportsPlatform(type)) return kResultFalse;
  attachment = editorAttachment::attaching;
  // Whatever way the attachment fails, timers the editor started meanwhile must not outlive it.
  struct undoFailedAttach {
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
  attachment = editorAttachment::removing;
  struct detach {
    editorViewBridge& b;
    ~detach() { b.attachment = editorAttachment::detached; }
  } done{*this};
  stopTimers();
  view->Remove();
  return true;
}

Error editorViewBridge::requestResize(EditorSize size) {
  if (native == nullptr) return hostio::ErrNotImplemented;
  if (size.Width <= 0 || size.Height <= 0 || std::int64_t{rect.left} + size.Width > kMaxCoord ||
      std::int64_t{rect.top} + size.Height > kMaxCoord) {
    return hostio::ErrInvalidArgument;
  }
  vst3::ViewRect wanted{rect.left, rect.top, rect.left + size.Width, rect.top + size.Height};
  const tresult result = InstalledBridge().requestPlugViewResize(native, &wanted);
  if (result != kResultOk) return Error::New("host resizeView returned " + std::to_string(result));
  return {};
}

EditorTimerStart editorViewBridge::startTimer(std::int64_t intervalNanoseconds, EditorTick tick) {
  if (!tick || intervalNanoseconds <= 0) return {nullptr, hostio::ErrInvalidArgument};
  if (native == nullptr || (attachment != editorAttachment::attaching && attachment != editorAttachment::attached)) {
    return {nullptr, hostio::ErrNotImplemented};
  }
  const CoreHandle tickHandle = registerTick(std::move(tick), weak_from_this());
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
  timers->emplace(key, editorTimer{[timer, tickHandle] {
                    InstalledBridge().stopPlugViewTimer(timer);
                    unregisterTick(tickHandle);
                  }});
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
  editorTimer t = std::move(it->second);
  timers->erase(it);
  t.stop();
}

void editorViewBridge::stopTimers() {
  if (!timers) return;
  // A stop may, through the host, start or stop other timers: take one at a time.
  while (!timers->empty()) stopTimer(timers->begin()->first);
}

// ---------------------------------------------------------------------------------------------
// The view entry points' methods

void editorViewBridge::plugViewDestroy() {
  struct forget {
    CoreHandle h;
    ~forget() { unregisterView(h); }
  } gone{id};
  // From here on resize and timer requests fail instead of reaching a view being freed.
  native = nullptr;
  remove();
}

tresult editorViewBridge::plugViewSupportsPlatform(const char* type) {
  if (type == nullptr) return kResultFalse;
  return view->SupportsPlatform(type) ? kResultTrue : kResultFalse;
}

tresult editorViewBridge::plugViewAttach(std::uintptr_t parent, const char* type) {
  if (parent == 0 || type == nullptr) return kInvalidArgument;
  return attach(parent, type);
}

tresult editorViewBridge::plugViewRemove() { return remove() ? kResultOk : kResultFalse; }

tresult editorViewBridge::plugViewGetSize(vst3::ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  *size = rect;
  return kResultOk;
}

tresult editorViewBridge::plugViewResize(vst3::ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  const std::int64_t w = std::int64_t{size->right} - size->left;
  const std::int64_t hgt = std::int64_t{size->bottom} - size->top;
  if (w <= 0 || hgt <= 0 || !fitsInt32(w) || !fitsInt32(hgt)) return kInvalidArgument;
  if (view->Resize(EditorSize{static_cast<std::int32_t>(w), static_cast<std::int32_t>(hgt)})) {
    return kResultFalse;
  }
  rect = *size;
  return kResultOk;
}

tresult editorViewBridge::plugViewCanResize() { return resizable != nullptr ? kResultTrue : kResultFalse; }

tresult editorViewBridge::plugViewConstrainSize(vst3::ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  const std::int64_t w = std::int64_t{size->right} - size->left;
  const std::int64_t hgt = std::int64_t{size->bottom} - size->top;
  if (!fitsInt32(w) || !fitsInt32(hgt)) return kInvalidArgument;
  if (resizable == nullptr) return kResultFalse;
  const EditorSize got =
      resizable->ConstrainSize(EditorSize{static_cast<std::int32_t>(w), static_cast<std::int32_t>(hgt)});
  if (got.Width < 1 || got.Height < 1 || std::int64_t{size->left} + got.Width > kMaxCoord ||
      std::int64_t{size->top} + got.Height > kMaxCoord) {
    return kResultFalse;
  }
  size->right = size->left + got.Width;
  size->bottom = size->top + got.Height;
  return kResultTrue;
}

tresult editorViewBridge::plugViewWheel(float distance) {
  if (attachment != editorAttachment::attached || input == nullptr) return kResultFalse;
  return input->OnWheel(distance) ? kResultTrue : kResultFalse;
}

tresult editorViewBridge::plugViewKey(std::uint16_t key, std::int16_t code, std::int16_t modifiers, std::uint8_t down) {
  if (attachment != editorAttachment::attached || input == nullptr) return kResultFalse;
  return input->OnKey(EditorKey{key, code, modifiers}, down != 0) ? kResultTrue : kResultFalse;
}

tresult editorViewBridge::plugViewFocus(std::uint8_t focused) {
  if (attachment != editorAttachment::attached || input == nullptr) return kResultFalse;
  input->OnFocus(focused != 0);
  return kResultTrue;
}

tresult editorViewBridge::plugViewScale(float factor) {
  if (!std::isfinite(factor) || factor <= 0) return kInvalidArgument;
  if (scalable == nullptr || scalable->SetScaleFactor(factor)) return kResultFalse;
  return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// The instance's createView: a new bridge around the processor's editor

CoreHandle componentWrapper::editControllerCreateView(PlugView* nativeView, vst3::TBool* scalable) {
  if (!component) return 0;
  componentImpl* c = component.get();
  c->trace("IEditController.createView");
  if (c->caps().editor == nullptr) return 0;

  auto bridge = std::make_shared<editorViewBridge>();
  bridge->component = c;
  std::weak_ptr<editorViewBridge> weak = bridge;
  EditorContext context;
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
  std::unique_ptr<EditorView> view = c->instance().CreateEditor(std::move(context));
  if (!view) return 0;
  const EditorSize size = view->InitialSize();
  if (size.Width < 1 || size.Height < 1) return 0;
  bridge->input = dynamic_cast<EditorInput*>(view.get());
  bridge->resizable = dynamic_cast<ResizableEditor*>(view.get());
  bridge->scalable = dynamic_cast<ScalableEditor*>(view.get());
  bridge->view = std::move(view);
  bridge->rect = {0, 0, size.Width, size.Height};
  if (bridge->scalable != nullptr && scalable != nullptr) *scalable = 1;
  bridge->native = nativeView;
  return registerView(std::move(bridge));
}

}  // namespace norvel

// ---------------------------------------------------------------------------------------------
// Timer ticks: named by their own handles, so not a view entry point

extern "C" void CorePlugViewTimerTick(CoreHandle tick) {
  using namespace norvel;
  RunEntry<EntryRow(__func__)>([&] {
    tickEntry entry = lookupTick(tick);
    if (!entry.tick) return;  // stopped meanwhile
    // The bridge, and with it the editor, stays alive until the tick has returned, even when the
    // host releases the view from inside it.
    std::shared_ptr<editorViewBridge> owner = entry.owner.lock();
    if (!owner) return;
    (*entry.tick)();
  });
}
