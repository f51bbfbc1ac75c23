// The CLAP face of an instance's editor: the GUI extension's calls turned into calls on the
// instance's EditorView, and the editor's timers and window events run on the host's main thread
// through the host's timer and descriptor extensions. The module starts no thread of its own, so
// a host without timers cannot create the editor, although every host is told that it exists.
//
// One editor at a time, from create to destroy: created detached, embedded by set_parent into the
// host's X11 window, hidden and shown, destroyed. Its size is fixed for each scale, in physical
// pixels. Hiding gives the host's timers and the descriptor watch back (no repaint work while
// hidden); showing takes them again. Destroy closes the window and leaves nothing registered,
// also when the host calls it from inside one of its own callbacks that the editor caused.
#pragma once

#include <cstdint>
#include <memory>

#include "clap/clap.h"

namespace norvel {

class Instance;

class clapGui {
 public:
  clapGui(Instance& instance, const clap::host_t* host) : instance_(instance), host_(host) {}
  ~clapGui() { destroy(); }
  clapGui(const clapGui&) = delete;
  clapGui& operator=(const clapGui&) = delete;

  // Fetches the host's GUI, timer and descriptor extensions (from the plug-in's init).
  void init();

  bool isApiSupported(const char* api, bool floating) const;
  bool preferredApi(const char** api, bool* floating) const;
  bool create(const char* api, bool floating);
  void destroy();
  bool setScale(double scale);
  bool size(std::uint32_t* width, std::uint32_t* height) const;
  bool resizeHints(clap::gui_resize_hints_t* hints) const;
  bool adjustSize(std::uint32_t* width, std::uint32_t* height) const;
  bool setSize(std::uint32_t width, std::uint32_t height) const;
  bool setParent(const clap::window_t* window);
  bool show();
  bool hide();
  void onTimer(clap::clap_id id);
  void onFd(int fd, clap::posix_fd_flags_t flags);

  bool created() const { return session_ != nullptr; }

 private:
  struct session;

  Instance& instance_;
  const clap::host_t* host_;
  const clap::host_gui_t* hostGui_ = nullptr;
  const clap::host_timer_support_t* hostTimers_ = nullptr;
  const clap::host_posix_fd_support_t* hostFds_ = nullptr;
  // The created editor. Every call into it holds its own reference, so a destroy from inside a
  // host callback ends the editor's work at once and frees it once that call has returned.
  std::shared_ptr<session> session_;
};

}  // namespace norvel
