// The instance's editor under a CLAP host: one session per created GUI, holding the editor, the
// host timers it runs on, the descriptor of its window the host watches, and the size agreed with
// the host.
#include "formats/clap/gui.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "framework/hostio/error_codes.h"
#include "instance/editor.h"
#include "instance/instance.h"
#include "native/native.h"

namespace norvel {

namespace {

bool isX11(const char* api) { return api != nullptr && std::strcmp(api, clap::kWindowApiX11) == 0; }

bool usable(const clap::host_timer_support_t* timers) {
  return timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr;
}

// Whole milliseconds, rounded up, as the host's timers count them.
std::uint32_t milliseconds(std::int64_t nanoseconds) {
  const std::int64_t ms = nanoseconds / 1000000 + (nanoseconds % 1000000 != 0 ? 1 : 0);
  return static_cast<std::uint32_t>(std::min<std::int64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

struct clapGui::session {
  enum class Attachment : std::uint8_t { detached, attaching, attached, closed };

  struct timer {
    std::shared_ptr<EditorTick> tick;
    std::uint32_t period = 0;               // ms
    clap::clap_id host = clap::kInvalidId;  // kInvalidId: not registered (hidden)
  };

  const clap::host_t* hostObject = nullptr;
  const clap::host_gui_t* hostGui = nullptr;
  const clap::host_timer_support_t* hostTimers = nullptr;
  const clap::host_posix_fd_support_t* hostFds = nullptr;

  std::unique_ptr<EditorView> view;
  ScalableEditor* scalable = nullptr;
  WindowedEditor* windowed = nullptr;
  EditorSize size;                     // the fixed size at the current scale, physical pixels
  std::optional<EditorSize> accepted;  // a resize the host accepted, applied when the editor returns
  Attachment attachment = Attachment::detached;
  bool hidden = false;
  bool gone = false;  // destroyed: the editor's requests fail from here on
  std::map<std::uint64_t, timer> timers;
  std::uint64_t nextTimer = 1;
  int fd = -1;  // watched by the host

  ~session() {
    // destroy() leaves nothing registered; this only covers a session that never got that far.
    stopTimers();
    unwatch();
  }

  bool live() const { return !gone && (attachment == Attachment::attaching || attachment == Attachment::attached); }

  // The editor's resize request: the host's answer is final, so an accepted size is applied
  // by us once the editor's call has returned.
  Error requestResize(EditorSize wanted) {
    if (gone) return hostio::ErrNotImplemented;
    if (wanted.Width < 1 || wanted.Height < 1) return hostio::ErrInvalidArgument;
    if (hostGui == nullptr || hostGui->request_resize == nullptr) return hostio::ErrNotImplemented;
    const bool ok = hostGui->request_resize(hostObject, static_cast<std::uint32_t>(wanted.Width),
                                            static_cast<std::uint32_t>(wanted.Height));
    if (gone) return hostio::ErrNotImplemented;
    if (!ok) return Error::New("host refused request_resize");
    accepted = wanted;
    return {};
  }

  bool registerTimer(timer& t) {
    clap::clap_id id = clap::kInvalidId;
    if (!hostTimers->register_timer(hostObject, t.period, &id) || id == clap::kInvalidId) return false;
    t.host = id;
    return true;
  }

  void unregisterTimer(timer& t) {
    const clap::clap_id id = std::exchange(t.host, clap::kInvalidId);
    if (id != clap::kInvalidId) hostTimers->unregister_timer(hostObject, id);
  }

  EditorTimerStart startTimer(const std::shared_ptr<session>& self, std::int64_t nanoseconds, EditorTick tick) {
    if (!tick || nanoseconds <= 0) return {nullptr, hostio::ErrInvalidArgument};
    if (!live() || !usable(hostTimers)) return {nullptr, hostio::ErrNotImplemented};
    const std::uint64_t key = nextTimer++;
    timer t{std::make_shared<EditorTick>(std::move(tick)), milliseconds(nanoseconds)};
    if (!hidden && !registerTimer(t)) return {nullptr, hostio::ErrNotImplemented};
    if (!live()) {  // destroyed or detached from inside the host's call
      unregisterTimer(t);
      return {nullptr, hostio::ErrNotImplemented};
    }
    timers.emplace(key, std::move(t));
    std::weak_ptr<session> weak = self;
    return {[weak, key] {
              if (std::shared_ptr<session> s = weak.lock()) s->stopTimer(key);
            },
            {}};
  }

  void stopTimer(std::uint64_t key) {
    auto it = timers.find(key);
    if (it == timers.end()) return;
    timer t = std::move(it->second);
    timers.erase(it);
    unregisterTimer(t);
  }

  void stopTimers() {
    // The host may start or stop others from inside an unregister: one at a time.
    while (!timers.empty()) stopTimer(timers.begin()->first);
  }

  // Hidden: the host's timers go back; the editor's stay, to be registered again on show. Each
  // is looked up again after a host call, which may have changed the set.
  std::vector<std::uint64_t> timerKeys() const {
    std::vector<std::uint64_t> keys;
    for (const auto& entry : timers) keys.push_back(entry.first);
    return keys;
  }

  void pauseTimers() {
    for (std::uint64_t key : timerKeys()) {
      if (auto it = timers.find(key); it != timers.end()) unregisterTimer(it->second);
    }
  }

  bool resumeTimers() {
    bool all = true;
    for (std::uint64_t key : timerKeys()) {
      auto it = timers.find(key);
      if (it == timers.end() || it->second.host != clap::kInvalidId) continue;
      timer t{nullptr, it->second.period};
      if (!registerTimer(t)) {
        all = false;
        continue;
      }
      it = timers.find(key);
      if (it == timers.end() || gone) {
        unregisterTimer(t);  // stopped from inside the host's call
      } else {
        it->second.host = t.host;
      }
    }
    return all;
  }

  // The window's events: without the host's watch the editor's timer still takes them, a tick
  // later.
  void watch() {
    if (gone || fd >= 0 || windowed == nullptr || hostFds == nullptr || hostFds->register_fd == nullptr ||
        hostFds->unregister_fd == nullptr) {
      return;
    }
    const int descriptor = windowed->EventDescriptor();
    if (descriptor < 0 || !hostFds->register_fd(hostObject, descriptor, clap::kPosixFdRead)) return;
    if (gone) {
      hostFds->unregister_fd(hostObject, descriptor);
      return;
    }
    fd = descriptor;
  }

  void unwatch() {
    const int descriptor = std::exchange(fd, -1);
    if (descriptor >= 0) hostFds->unregister_fd(hostObject, descriptor);
  }

  // After every call into the editor: a window that closed by itself (its parent destroyed)
  // gives its descriptor and timers back, and a size the host accepted is taken.
  void settle() {
    if (gone) return;
    if (attachment == Attachment::attached && windowed != nullptr && windowed->WindowHandle() == 0) {
      attachment = Attachment::closed;
      unwatch();
      stopTimers();
    }
    if (std::optional<EditorSize> wanted = std::exchange(accepted, std::nullopt)) {
      if (!view->Resize(*wanted)) size = *wanted;
    }
  }
};

void clapGui::init() {
  auto extension = [this](const char* id) -> const void* {
    return host_->get_extension != nullptr ? host_->get_extension(host_, id) : nullptr;
  };
  hostGui_ = static_cast<const clap::host_gui_t*>(extension(clap::kExtGui));
  hostTimers_ = static_cast<const clap::host_timer_support_t*>(extension(clap::kExtTimerSupport));
  hostFds_ = static_cast<const clap::host_posix_fd_support_t*>(extension(clap::kExtPosixFdSupport));
}

bool clapGui::isApiSupported(const char* api, bool floating) const {
  // What the editor can do, whoever asks: hosts record the answer while scanning in a bare
  // process that offers no timers, and would then never offer the editor at all. A host that
  // cannot run it is refused by create.
  return isX11(api) && !floating;
}

bool clapGui::preferredApi(const char** api, bool* floating) const {
  if (api == nullptr || floating == nullptr) return false;
  *api = clap::kWindowApiX11;
  *floating = false;
  return true;
}

bool clapGui::create(const char* api, bool floating) {
  // The editor runs on the host's timers: without them it could not follow the host or animate.
  if (session_ || !isApiSupported(api, floating) || !usable(hostTimers_)) return false;
  auto s = std::make_shared<session>();
  s->hostObject = host_;
  s->hostGui = hostGui_;
  s->hostTimers = hostTimers_;
  s->hostFds = hostFds_;
  std::weak_ptr<session> weak = s;
  EditorContext context;
  context.resize = [weak](EditorSize size) -> Error {
    std::shared_ptr<session> live = weak.lock();
    return live ? live->requestResize(size) : Error(hostio::ErrNotImplemented);
  };
  context.startTimer = [weak](std::int64_t nanoseconds, EditorTick tick) -> EditorTimerStart {
    std::shared_ptr<session> live = weak.lock();
    if (!live) return {nullptr, hostio::ErrNotImplemented};
    return live->startTimer(live, nanoseconds, std::move(tick));
  };
  s->view = instance_.CreateEditor(std::move(context));
  if (!s->view) return false;
  s->size = s->view->InitialSize();
  if (s->size.Width < 1 || s->size.Height < 1 || !s->view->SupportsPlatform(native::kPlatformX11)) return false;
  s->scalable = dynamic_cast<ScalableEditor*>(s->view.get());
  s->windowed = dynamic_cast<WindowedEditor*>(s->view.get());
  session_ = std::move(s);
  return true;
}

void clapGui::destroy() {
  std::shared_ptr<session> s = std::move(session_);
  if (!s) return;
  s->gone = true;
  // The descriptor goes before the window's connection closes it.
  s->unwatch();
  if (s->attachment != session::Attachment::detached) s->view->Remove();
  s->stopTimers();
  s->attachment = session::Attachment::detached;
  // The editor itself goes with the last reference: here, or when the call it is busy in returns.
}

bool clapGui::setScale(double scale) {
  std::shared_ptr<session> s = session_;
  if (!s || s->scalable == nullptr || !std::isfinite(scale) || scale <= 0 ||
      scale > std::numeric_limits<float>::max()) {
    return false;
  }
  const Error err = s->scalable->SetScaleFactor(static_cast<float>(scale));
  if (s->gone) return false;
  if (!err && s->attachment == session::Attachment::detached) {
    // Not embedded yet: the editor takes its new size now and opens at it.
    const EditorSize wanted = s->view->InitialSize();
    if (!(wanted == s->size) && !s->view->Resize(wanted)) s->size = wanted;
  }
  s->settle();
  return !err && !s->gone;
}

bool clapGui::size(std::uint32_t* width, std::uint32_t* height) const {
  if (!session_ || width == nullptr || height == nullptr) return false;
  *width = static_cast<std::uint32_t>(session_->size.Width);
  *height = static_cast<std::uint32_t>(session_->size.Height);
  return true;
}

bool clapGui::resizeHints(clap::gui_resize_hints_t* hints) const {
  if (!session_ || hints == nullptr) return false;
  *hints = clap::gui_resize_hints_t{false, false, false, 0, 0};
  return true;
}

bool clapGui::adjustSize(std::uint32_t* width, std::uint32_t* height) const {
  // Whatever the host asks, the one size this scale has.
  return size(width, height);
}

bool clapGui::setSize(std::uint32_t width, std::uint32_t height) const {
  return session_ && width == static_cast<std::uint32_t>(session_->size.Width) &&
         height == static_cast<std::uint32_t>(session_->size.Height);
}

bool clapGui::setParent(const clap::window_t* window) {
  std::shared_ptr<session> s = session_;
  if (!s || s->attachment != session::Attachment::detached || window == nullptr || !isX11(window->api) ||
      window->x11 == 0) {
    return false;
  }
  s->attachment = session::Attachment::attaching;
  const Error err = s->view->Attach(native::kPlatformX11, static_cast<std::uintptr_t>(window->x11));
  if (s->gone) return false;  // destroyed from inside: destroy cleaned up
  if (err) {
    // Timers the editor started meanwhile do not outlive the failed attachment.
    s->stopTimers();
    s->attachment = session::Attachment::detached;
    return false;
  }
  s->attachment = session::Attachment::attached;
  s->watch();
  s->settle();
  return !s->gone && s->attachment == session::Attachment::attached;
}

bool clapGui::show() {
  std::shared_ptr<session> s = session_;
  if (!s || s->attachment != session::Attachment::attached) return false;
  if (!s->hidden) return true;
  s->hidden = false;
  const bool timers = s->resumeTimers();
  if (s->gone) return false;
  s->watch();
  return timers && !s->gone;
}

bool clapGui::hide() {
  std::shared_ptr<session> s = session_;
  if (!s || s->attachment != session::Attachment::attached) return false;
  if (s->hidden) return true;
  s->hidden = true;
  s->pauseTimers();
  s->unwatch();
  return !s->gone;
}

void clapGui::onTimer(clap::clap_id id) {
  std::shared_ptr<session> s = session_;
  if (!s || id == clap::kInvalidId) return;
  for (const auto& entry : s->timers) {
    if (entry.second.host != id) continue;
    // A copy: the tick may stop its own timer.
    const std::shared_ptr<EditorTick> tick = entry.second.tick;
    (*tick)();
    s->settle();
    return;
  }
}

void clapGui::onFd(int fd, clap::posix_fd_flags_t) {
  std::shared_ptr<session> s = session_;
  // Readable or in error, the editor looks: a connection in error shows it as a closed window.
  if (!s || fd < 0 || fd != s->fd || s->windowed == nullptr) return;
  s->windowed->OnEvents();
  s->settle();
}

}  // namespace norvel
