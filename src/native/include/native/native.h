// The editor's native window: an X11 child window embedded in the host's
// window (XEMBED client) over its own X connection.
//
// Frames are handed over as RGBA images and converted to the parent's
// visual; X events are decoded into `Event` records and handed to the
// window's handler from `pump`, which the owner calls from its UI timer.
// Nothing here ever blocks waiting for an event: the only waits are round
// trips whose replies the server sends at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/error/error.h"

namespace norvel::native {

// Fixed failures of this layer.
inline constexpr ErrorValue ErrInvalidParentOrSize{"native: invalid parent or size"};
inline constexpr ErrorValue ErrUnsupported{"native: unsupported"};
inline constexpr ErrorValue ErrParentGone{"native: parent window is gone"};
inline constexpr ErrorValue ErrParentNotInputOutput{"native: X11 parent is not an InputOutput window"};
inline constexpr ErrorValue ErrScreenNotFound{"native: X11 parent's screen not found"};
inline constexpr ErrorValue ErrVisualNotTrueColor{"native: X11 visual is not TrueColor"};
inline constexpr ErrorValue ErrVisualNotFound{"native: X11 parent visual not found"};
inline constexpr ErrorValue ErrNoPixmapFormat{"native: X11 depth has no pixmap format"};
inline constexpr ErrorValue ErrWindowClosed{"native: window closed"};
inline constexpr ErrorValue ErrInvalidSize{"native: invalid size"};

// Failures of the X connection itself. The connection is the X client
// library's business, so these are its answers, passed on unchanged.
inline constexpr ErrorValue ErrNoDisplay{"x11: no display: DISPLAY is not set"};
inline constexpr ErrorValue ErrConnectFailed{"x11: cannot connect to the X server"};
inline constexpr ErrorValue ErrConnectBadDisplay{"x11: cannot parse the display name"};
inline constexpr ErrorValue ErrConnectBadScreen{"x11: the display names no such screen"};
inline constexpr ErrorValue ErrConnectNoMemory{"x11: out of memory while connecting"};
inline constexpr ErrorValue ErrRequestFailed{"x11: request failed"};

// The platform type of a host window given as an X11 window id.
inline constexpr std::string_view kPlatformX11 = "X11EmbedWindowID";

// Event kinds produced by the X11 window.
enum : std::uint8_t {
  kRepaint = 1,
  kButtonPress = 2,
  kButtonRelease = 3,
  kPointerMotion = 4,
  kWheel = 7,
  kFocusLost = 11,
  kDestroyed = 13,
};

// `Mods` bits.
enum : std::uint8_t {
  kModShift = 1 << 0,
  kModControl = 1 << 1,
  kModAlt = 1 << 2,
  kModSuper = 1 << 3,
  kModCapsLock = 1 << 4,
};

// One decoded event. Fields a kind does not use stay zero.
struct Event {
  std::uint8_t Kind = 0;
  double X = 0, Y = 0;       // window pixels
  std::uint8_t Button = 0;   // logical button: 1..3, 4 and 5 for X buttons 8 and 9
  std::uint8_t Buttons = 0;  // held buttons, bit n for logical button n
  std::uint8_t Mods = 0;
  int Clicks = 0;
  double WheelX = 0, WheelY = 0;
  bool Precise = false;
  std::uint8_t Key = 0;
  std::uint32_t Rune = 0;
  bool Repeat = false;
  std::uint32_t RawButton = 0, RawKey = 0, RawState = 0;  // as the server sent them
  std::string Text;
  bool Ok = false;
  std::uint32_t x11Keycode = 0;
};

struct Size {
  std::int32_t Width = 0, Height = 0;
};

// Half-open pixel rectangle [X0, X1) x [Y0, Y1).
struct Rect {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// A read-only RGBA image, 4 bytes per pixel in R, G, B, A order.
struct Image {
  const std::uint8_t* Pixels = nullptr;
  std::size_t Length = 0;  // bytes available at Pixels
  int Width = 0, Height = 0;
  std::size_t Stride = 0;  // bytes per row
};

class Window;

// What a platform window can do; the X11 window is the one implementation.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool alive() = 0;
  virtual bool capture() = 0;
  virtual void releaseCapture() = 0;
  virtual Error present(const Image& image, Rect rect) = 0;
  // Handles up to `limit` queued events or errors; returns how many it took.
  virtual int pump(int limit) = 0;
  virtual Error resize(Size size) = 0;
  virtual void close() = 0;
  // The window's own id on its display (what a host embeds), 0 once closed.
  virtual std::uintptr_t handle() const = 0;
  // A descriptor that turns readable when events wait to be pumped, -1 once closed.
  virtual int eventDescriptor() const = 0;
};

// Called for each decoded event; returns whether it handled the event.
using Handler = std::function<bool(Window&, const Event&)>;

// The handle an owner keeps for one open native window. It stays put in
// memory (the backend points back at it), so it lives behind a unique_ptr.
class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // Closes the backend if the owner has not; this leaves no window and no
  // connection behind whatever path the owner took.
  ~Window();

  Error Resize(Size size);

  std::unique_ptr<Backend> backend;
  Handler handler;
  Window* owner = nullptr;  // for pop-ups; none here
  bool closed = false;      // set once by the owner before it closes the backend
};

// Opens a window for `platform` inside `parent`. Only the embedded X11
// configuration is offered: platform kPlatformX11, input off, passive off.
Result<std::unique_ptr<Window>> Open(std::string_view platform, std::uintptr_t parent, int width, int height,
                                     std::string_view title, bool input, Handler handler, bool passive);

}  // namespace norvel::native
