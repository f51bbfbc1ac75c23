/*
 * Adapts a native window to the editor's event queue. Pumping the backend runs translate, which
 * appends events that Next then hands out one at a time. The native window's closed flag guards
 * the direct backend calls, so after Close they are skipped and the queries return false, 0 or -1.
 * The stored width and height follow the last accepted size and fix how many bytes Draw needs.
 */
#include "kovpanel/panel.h"

#include <utility>

namespace norvel::kovpanel {

std::unique_ptr<Window> Window::OpenX11(std::uintptr_t parent, int width, int height, std::string_view title) {
  // The constructor is private, so make_unique cannot reach it. The callback keeps this raw
  // pointer, which stays valid because the object is on the heap and cannot be copied or moved.
  std::unique_ptr<Window> w(new Window());
  Window* self = w.get();
  auto n = native::Open(
      native::kPlatformX11, parent, width, height, title, /*input=*/false,
      [self](native::Window&, const native::Event& e) { return self->translate(e); },
      /*passive=*/false);
  if (!n) return nullptr;  // the editor reports the failure in its own words
  w->native = std::move(n).value();
  w->width = width;
  w->height = height;
  return w;
}

Window::~Window() { Close(); }

// Touches only the queue, so it does not depend on the native member being assigned yet. Returns
// false for events it drops.
bool Window::translate(const native::Event& e) {
  Event p;
  switch (e.Kind) {
    case native::kRepaint:
      p.Kind = kRepaint;
      break;
    case native::kButtonPress:
    case native::kButtonRelease:
      p.Kind = e.Kind == native::kButtonPress ? kButtonPress : kButtonRelease;
      p.X = static_cast<int>(e.X);
      p.Y = static_cast<int>(e.Y);
      p.Button = static_cast<int>(e.RawButton);
      p.Modifiers = e.RawState;
      break;
    case native::kPointerMotion:
      p.Kind = kPointerMotion;
      p.X = static_cast<int>(e.X);
      p.Y = static_cast<int>(e.Y);
      p.Modifiers = e.RawState;
      break;
    case native::kWheel: {
      // The editor sees a wheel step as the press and release of the X11
      // wheel button it came from.
      int button = 0;
      // One step gives one click whatever its size, and vertical movement wins: WheelY = 2 with
      // WheelX = 1 queues button 4 once.
      if (e.WheelY > 0)
        button = 4;
      else if (e.WheelY < 0)
        button = 5;
      else if (e.WheelX < 0)
        button = 6;
      else if (e.WheelX > 0)
        button = 7;
      else
        return false;
      p.X = static_cast<int>(e.X);
      p.Y = static_cast<int>(e.Y);
      p.Button = button;
      p.Modifiers = e.RawState;
      p.Kind = kButtonPress;
      // Queues a copy, since p is reused for the release that the shared push below adds.
      queue.push_back(p);
      p.Kind = kButtonRelease;
      break;
    }
    case native::kFocusLost:
      p.Kind = kFocusLost;
      break;
    case native::kDestroyed:
      p.Kind = kDestroyed;
      break;
    default:
      return false;
  }
  queue.push_back(std::move(p));
  return true;
}

// Queued events are handed out before the window's state is checked, so those left at Close can
// still be drained.
bool Window::Next(Event& out) {
  if (queue.empty()) {
    if (!native || native->closed || native->backend->pump(1) == 0) {
      out = Event{};
      return false;
    }
    // Returning false here would end a drain loop while the backend may still hold events.
    if (queue.empty()) {
      out = Event{};
      out.Kind = kIdle;
      return true;
    }
  }
  out = std::move(queue.front());
  queue.pop_front();
  return true;
}

void Window::Draw(const std::uint8_t* pixels, std::size_t length) {
  // Widened before multiplying to avoid int overflow; 414 x 267 needs 442152 bytes.
  const std::size_t need = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (pixels == nullptr || length < need) return;
  if (!native || native->closed) return;
  native::Image img;
  img.Pixels = pixels;
  img.Length = length;
  img.Width = width;
  img.Height = height;
  img.Stride = static_cast<std::size_t>(width) * 4;
  // A failed presentation shows up as a destroyed event or a failed liveness
  // check; the frame itself has nowhere else to go.
  (void)native->backend->present(img, native::Rect{0, 0, width, height});
}

bool Window::Resize(int w, int h) {
  if (!native) return false;
  // A true result is an error. The old size then stays, so Draw keeps expecting frames of that
  // size.
  if (native->Resize(native::Size{w, h})) return false;
  width = w;
  height = h;
  return true;
}

// The flag is set before the backend closes, so a call arriving meanwhile finds the window closed,
// and a second Close, such as the destructor's, does nothing.
void Window::Close() {
  menu = nullptr;
  if (native && !native->closed) {
    native->closed = true;
    native->backend->close();
  }
}

bool Window::Alive() { return native && !native->closed && native->backend->alive(); }

bool Window::Capture() { return native && !native->closed && native->backend->capture(); }

std::uintptr_t Window::NativeHandle() const { return native && !native->closed ? native->backend->handle() : 0; }

int Window::EventDescriptor() const { return native && !native->closed ? native->backend->eventDescriptor() : -1; }

// Does nothing after Close, so a drag that outlasts the window needs no check by the caller.
void Window::EndCapture() {
  if (native && !native->closed) native->backend->releaseCapture();
}

}  // namespace norvel::kovpanel
