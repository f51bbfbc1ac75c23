// The editor's extensions: the GUI itself, and the host's timers and file-descriptor watches that
// drive an editor on the host's main thread. Nothing in the GUI extension delivers window events:
// the plug-in services its own display connection, through a watched descriptor and a timer,
// both removed again when the GUI is destroyed.
#pragma once

#include "clap/base.h"
#include "clap/host.h"
#include "clap/plugin.h"

namespace clap {

// ---------------------------------------------------------------------------------------------
// GUI: every plug-in slot on the main thread; the embedded-only slots come only in that mode,
// the floating-only ones only in that one. The host's slots are thread-safe.

inline constexpr const char* kExtGui = "clap.gui";

// Window APIs. X11 sizes are physical pixels, and set_scale applies; the window is embedded by
// the XEmbed protocol.
inline constexpr const char* kWindowApiX11 = "x11";
inline constexpr const char* kWindowApiWayland = "wayland";
inline constexpr const char* kWindowApiWin32 = "win32";
inline constexpr const char* kWindowApiCocoa = "cocoa";
inline constexpr const char* kWindowApiUikit = "uikit";

using clap_xwnd = unsigned long;
static_assert(sizeof(clap_xwnd) == 8, "an X window ID travels in 8 bytes");

struct window_t {
  const char* api;
  union {
    clap_xwnd x11;  // for "x11": the parent (or transient-for) window
    void* cocoa;
    void* uikit;
    void* win32;
    void* ptr;
  };
};
CLAP_PIN(window_t, 16, 8);
CLAP_AT(window_t, api, 0);
CLAP_AT(window_t, x11, 8);
CLAP_AT(window_t, ptr, 8);

struct gui_resize_hints_t {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;  // only when both directions resize
  std::uint32_t aspect_ratio_width;
  std::uint32_t aspect_ratio_height;
};
CLAP_PIN(gui_resize_hints_t, 12, 4);
CLAP_AT(gui_resize_hints_t, can_resize_horizontally, 0);
CLAP_AT(gui_resize_hints_t, can_resize_vertically, 1);
CLAP_AT(gui_resize_hints_t, preserve_aspect_ratio, 2);
CLAP_AT(gui_resize_hints_t, aspect_ratio_width, 4);
CLAP_AT(gui_resize_hints_t, aspect_ratio_height, 8);

// An embedded editor's order: is_api_supported, create, set_scale, can_resize, set_size (a
// remembered size, if resizable) or get_size, set_parent, show, hide/show ..., destroy. A resize
// by the host: adjust_size, then set_size.
struct plugin_gui_t {
  bool (*is_api_supported)(const plugin_t* plugin, const char* api, bool is_floating);
  // A hint; *api points to one of the API string constants.
  bool (*get_preferred_api)(const plugin_t* plugin, const char** api, bool* is_floating);
  // Not yet visible; api may be null for a floating window.
  bool (*create)(const plugin_t* plugin, const char* api, bool is_floating);
  void (*destroy)(const plugin_t* plugin);
  // Absolute (2.0 is 200 %); false when ignored or not applicable.
  bool (*set_scale)(const plugin_t* plugin, double scale);
  bool (*get_size)(const plugin_t* plugin, std::uint32_t* width, std::uint32_t* height);
  bool (*can_resize)(const plugin_t* plugin);
  bool (*get_resize_hints)(const plugin_t* plugin, gui_resize_hints_t* hints);
  // In and out: the nearest usable size; resizes nothing.
  bool (*adjust_size)(const plugin_t* plugin, std::uint32_t* width, std::uint32_t* height);
  bool (*set_size)(const plugin_t* plugin, std::uint32_t width, std::uint32_t height);
  bool (*set_parent)(const plugin_t* plugin, const window_t* window);
  bool (*set_transient)(const plugin_t* plugin, const window_t* window);
  void (*suggest_title)(const plugin_t* plugin, const char* title);
  bool (*show)(const plugin_t* plugin);
  // Hidden, not freed: repaint timers stop.
  bool (*hide)(const plugin_t* plugin);
};
CLAP_PIN(plugin_gui_t, 120, 8);
CLAP_AT(plugin_gui_t, is_api_supported, 0);
CLAP_AT(plugin_gui_t, get_preferred_api, 8);
CLAP_AT(plugin_gui_t, create, 16);
CLAP_AT(plugin_gui_t, destroy, 24);
CLAP_AT(plugin_gui_t, set_scale, 32);
CLAP_AT(plugin_gui_t, get_size, 40);
CLAP_AT(plugin_gui_t, can_resize, 48);
CLAP_AT(plugin_gui_t, get_resize_hints, 56);
CLAP_AT(plugin_gui_t, adjust_size, 64);
CLAP_AT(plugin_gui_t, set_size, 72);
CLAP_AT(plugin_gui_t, set_parent, 80);
CLAP_AT(plugin_gui_t, set_transient, 88);
CLAP_AT(plugin_gui_t, suggest_title, 96);
CLAP_AT(plugin_gui_t, show, 104);
CLAP_AT(plugin_gui_t, hide, 112);

struct host_gui_t {
  // Ask get_resize_hints again, please.
  void (*resize_hints_changed)(const host_t* host);
  // True: accepted, and no set_size follows (off the main thread: queued, and a set_size that
  // reverts it may follow).
  bool (*request_resize)(const host_t* host, std::uint32_t width, std::uint32_t height);
  bool (*request_show)(const host_t* host);
  bool (*request_hide)(const host_t* host);
  // A floating window closed or the connection lost; with was_destroyed the host calls destroy.
  void (*closed)(const host_t* host, bool was_destroyed);
};
CLAP_PIN(host_gui_t, 40, 8);
CLAP_AT(host_gui_t, resize_hints_changed, 0);
CLAP_AT(host_gui_t, request_resize, 8);
CLAP_AT(host_gui_t, request_show, 16);
CLAP_AT(host_gui_t, request_hide, 24);
CLAP_AT(host_gui_t, closed, 32);

// ---------------------------------------------------------------------------------------------
// POSIX descriptors the host watches, level-triggered: on_fd repeats while the condition holds.
// Every slot on the main thread; the host's answer true on success.

inline constexpr const char* kExtPosixFdSupport = "clap.posix-fd-support";

using posix_fd_flags_t = std::uint32_t;
inline constexpr posix_fd_flags_t kPosixFdRead = 1;
inline constexpr posix_fd_flags_t kPosixFdWrite = 2;
inline constexpr posix_fd_flags_t kPosixFdError = 4;

struct plugin_posix_fd_support_t {
  void (*on_fd)(const plugin_t* plugin, int fd, posix_fd_flags_t flags);
};
CLAP_PIN(plugin_posix_fd_support_t, 8, 8);
CLAP_AT(plugin_posix_fd_support_t, on_fd, 0);

struct host_posix_fd_support_t {
  bool (*register_fd)(const host_t* host, int fd, posix_fd_flags_t flags);
  bool (*modify_fd)(const host_t* host, int fd, posix_fd_flags_t flags);
  bool (*unregister_fd)(const host_t* host, int fd);
};
CLAP_PIN(host_posix_fd_support_t, 24, 8);
CLAP_AT(host_posix_fd_support_t, register_fd, 0);
CLAP_AT(host_posix_fd_support_t, modify_fd, 8);
CLAP_AT(host_posix_fd_support_t, unregister_fd, 16);

// ---------------------------------------------------------------------------------------------
// Periodic timers of the host, every slot on the main thread. The host may lengthen very short
// periods, but grants about 30 Hz.

inline constexpr const char* kExtTimerSupport = "clap.timer-support";

struct plugin_timer_support_t {
  void (*on_timer)(const plugin_t* plugin, clap_id timer_id);
};
CLAP_PIN(plugin_timer_support_t, 8, 8);
CLAP_AT(plugin_timer_support_t, on_timer, 0);

struct host_timer_support_t {
  // The host writes the new timer's ID.
  bool (*register_timer)(const host_t* host, std::uint32_t period_ms, clap_id* timer_id);
  bool (*unregister_timer)(const host_t* host, clap_id timer_id);
};
CLAP_PIN(host_timer_support_t, 16, 8);
CLAP_AT(host_timer_support_t, register_timer, 0);
CLAP_AT(host_timer_support_t, unregister_timer, 8);

}  // namespace clap
