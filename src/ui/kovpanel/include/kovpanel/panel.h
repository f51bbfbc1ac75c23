// The panel window: the editor's window inside the host's window.
//
// It opens the embedded native window, queues that window's events first in
// first out for the editor to drain on its timer, presents finished RGBA
// frames, and passes resize, close, liveness and pointer-grab requests on.
// It draws nothing itself. All calls come from the host's UI thread; the
// native window's callbacks run inside `Next` on that thread, so nothing is
// locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "native/native.h"

namespace norvel::kovpanel {

// Panel event kinds.
enum : int {
  kIdle = -1,  // pumping took an event that is not queued; ask again
  kRepaint = 0,
  kButtonPress = 1,
  kButtonRelease = 2,
  kPointerMotion = 3,
  kFocusLost = 4,
  kDestroyed = 5,
};

struct Event {
  int Kind = 0;
  int X = 0, Y = 0;
  int Button = 0;          // X11 button number
  unsigned Modifiers = 0;  // X11 key/button state mask as the server reports it
  std::uint64_t Key = 0;   // keysym
  std::uint32_t Keycode = 0;
  std::string Text;
  bool HasText = false;
};

class Window {
 public:
  // Opens a window inside the host's X11 window `parent`; no window at all
  // when the native window cannot be opened (no display, parent gone, an
  // unusable visual, a zero size, ...).
  static std::unique_ptr<Window> OpenX11(std::uintptr_t parent, int width, int height, std::string_view title);

  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  // The next event: false once nothing more is pending. An event of kind
  // kIdle means the window took an event that it does not queue.
  bool Next(Event& out);
  // Presents a frame of width x height RGBA pixels; a shorter buffer is
  // ignored.
  void Draw(const std::uint8_t* pixels, std::size_t length);
  bool Resize(int width, int height);
  void Close();

  bool Alive();
  bool Capture();
  void EndCapture();
  // The native window's id (what a host embeds) and the descriptor that turns readable when
  // events wait for Next; 0 and -1 once closed.
  std::uintptr_t NativeHandle() const;
  int EventDescriptor() const;

  int Width() const { return width; }
  int Height() const { return height; }
  std::size_t Pending() const { return queue.size(); }
  // Key events would carry hardware key codes; this window takes no keys.
  bool PhysicalKeys() const { return physicalKeys; }

 private:
  Window() = default;
  bool translate(const native::Event& e);

  std::unique_ptr<native::Window> native;
  std::deque<Event> queue;
  void* menu = nullptr;  // pop-up menus are never opened here
  int width = 0, height = 0;
  bool physicalKeys = false;
};

}  // namespace norvel::kovpanel
