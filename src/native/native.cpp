#include "native/native.h"

#include <limits>

#include "native/x11.h"

namespace norvel::native {

Window::~Window() {
  if (backend && !closed) {
    closed = true;
    backend->close();
  }
}

Error Window::Resize(Size size) {
  if (closed || !backend) return ErrWindowClosed;
  // X window sizes are 16-bit on the wire.
  if (size.Width <= 0 || size.Height <= 0 || size.Width > 0xFFFF || size.Height > 0xFFFF) {
    return ErrInvalidSize;
  }
  return backend->resize(size);
}

Result<std::unique_ptr<Window>> Open(std::string_view platform, std::uintptr_t parent, int width, int height,
                                     std::string_view title, bool input, Handler handler, bool passive) {
  if (parent == 0 || width <= 0 || height <= 0) return ErrInvalidParentOrSize;
  // The X client library (xcb) writes no log output of its own, so there is
  // nothing to silence here.
  if (platform != kPlatformX11) return ErrUnsupported;
  // Keyboard input and passive windows are not offered by this window.
  if (input || passive) return ErrUnsupported;
  // X window ids are 32-bit; a larger value cannot name an existing window.
  if (parent > std::numeric_limits<std::uint32_t>::max()) return ErrParentGone;
  if (width > 0xFFFF || height > 0xFFFF) return ErrInvalidParentOrSize;

  auto w = std::make_unique<Window>();
  w->handler = std::move(handler);
  auto x = x11Window::Create(w.get(), static_cast<std::uint32_t>(parent), width, height, title);
  if (!x) return x.error();
  w->backend = std::move(x).value();
  return w;
}

}  // namespace norvel::native
