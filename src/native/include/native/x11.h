// The X11 backend of the native window. Internal to the native layer; the
// tests include it to look at state that the public surface keeps private.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "native/native.h"
#include "native/pixfmt.h"

namespace norvel::native {

class x11Window;

struct x11Keymap {
  std::uint8_t minKeycode = 0;
  std::uint8_t perCode = 0;         // keysyms per keycode
  std::vector<std::uint32_t> syms;  // perCode keysyms per keycode from minKeycode on
  std::uint8_t numLock = 0;         // modifier bit carrying Num_Lock, 0 when none
  std::uint8_t modeSwitch = 0;      // modifier bit carrying Mode_switch, 0 when none
  bool lockIsCaps = false;
  bool lockIsShift = false;
};

struct x11Atoms {
  xcb_atom_t embed = 0;      // _XEMBED
  xcb_atom_t embedInfo = 0;  // _XEMBED_INFO
  xcb_atom_t clipboard = 0;  // CLIPBOARD
  xcb_atom_t utf8 = 0;       // UTF8_STRING
  xcb_atom_t targets = 0;    // TARGETS
  xcb_atom_t paste = 0;      // NORVEL_NATIVE_PASTE
  xcb_atom_t wmName = 0;     // WM_NAME
};

// One X connection; every window opens its own.
struct x11Display {
  xcb_connection_t* conn = nullptr;
  const xcb_screen_t* screen = nullptr;
  pixfmt::Visual visual;
  xcb_visualid_t visualID = 0;
  std::uint8_t depth = 0;
  xcb_colormap_t colormap = 0;
  std::size_t maxRows = 0;  // byte budget of one image request
  x11Keymap keymap;
  x11Atoms atoms;
  std::unordered_map<xcb_window_t, x11Window*> windows;
};

// Rows that one image request carries for rows of `stride` bytes: as many as
// the budget allows, and at least one even when a row alone exceeds it.
std::size_t RowsPerRequest(std::size_t budget, std::size_t stride);

// Reads the keyboard and modifier mappings of the connection's server.
Error LoadKeymap(xcb_connection_t* conn, x11Keymap& out);

class x11Window final : public Backend {
 public:
  x11Window() = default;
  ~x11Window() override;
  x11Window(const x11Window&) = delete;
  x11Window& operator=(const x11Window&) = delete;

  // Connects to the server named by DISPLAY and creates the child window.
  static Result<std::unique_ptr<x11Window>> Create(Window* owner, std::uint32_t parent, int width, int height,
                                                   std::string_view title);

  bool alive() override;
  bool capture() override;
  void releaseCapture() override;
  Error present(const Image& image, Rect rect) override;
  int pump(int limit) override;
  Error resize(Size size) override;
  void close() override;
  std::uintptr_t handle() const override;
  int eventDescriptor() const override;

  // Handles one event or error from the connection.
  void decode(const xcb_generic_event_t* ev);

  std::unique_ptr<x11Display> d;
  Window* w = nullptr;
  xcb_window_t id = 0;
  xcb_gcontext_t gc = 0;
  int width = 0, height = 0;
  std::uint32_t input = 0;
  bool dead = false;
  std::vector<std::uint8_t> frame;
  bool frameOK = false;
  xcb_window_t embedder = 0;
  std::string copied;

 private:
  Error createChild(std::uint32_t parent, int width, int height, std::string_view title);
  void sendRows(int y0, int y1);
  void deliver(const Event& e);
};

}  // namespace norvel::native
