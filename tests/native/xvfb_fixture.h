// An X server for tests, and a test-side X client that plays the host: it
// creates parent windows, destroys them from outside, reads pixels back,
// drives real pointer and keyboard input through XTest, and saves PNG
// screenshots.
//
// Each test process gets its own Xvfb (started lazily, on a display number
// that Xvfb picks itself, killed when the process ends), or uses $DISPLAY
// when that is set and the test does not need a particular depth.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace norvel::testing {

class XServer {
 public:
  // A server for this process: depth 0 means any (then $DISPLAY is used when
  // set), otherwise our own Xvfb whose screen has that depth. Null when no
  // Xvfb can be found; a server that is found but fails to start fails the
  // test. Also points DISPLAY at the server for the code under test.
  static XServer* Get(int depth = 0);
  // A server of our own that the test may also stop for good; null when no
  // Xvfb can be found or it does not start.
  static std::unique_ptr<XServer> StartPrivate(int depth = 24);
  // Ends our own server now (the X server going away under a client).
  void Kill();
  static const char* kSkipMessage;

  const std::string& Display() const { return display_; }
  // The Xvfb process when it is ours, else 0 (then it must not be stopped).
  pid_t Pid() const { return pid_; }
  // Points DISPLAY at this server.
  void Use() const;

  // Freezes and thaws our own server (SIGSTOP/SIGCONT) to prove that a call
  // sends nothing that needs an answer.
  void Freeze() const;
  void Thaw() const;

  ~XServer();

 private:
  std::string display_;
  pid_t pid_ = 0;
};

// Skips the test when no X server can be had.
#define BREVIK_REQUIRE_X(var, depth)                                            \
  ::norvel::testing::XServer* var = ::norvel::testing::XServer::Get(depth);     \
  if (var == nullptr) GTEST_SKIP() << ::norvel::testing::XServer::kSkipMessage; \
  var->Use()

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // value null: unset
  ~ScopedEnv();

 private:
  std::string name_, old_;
  bool had_ = false;
};

struct Captured {
  int width = 0, height = 0;
  std::uint8_t depth = 0;
  std::uint8_t bitsPerPixel = 0;
  std::size_t stride = 0;
  std::uint32_t red = 0, green = 0, blue = 0;
  std::vector<std::uint8_t> data;  // ZPixmap bytes as the server sent them
  // The pixel value at (x, y), read in the server's byte order.
  std::uint32_t Pixel(int x, int y) const;
  // The picture as RGBA (alpha 255), each channel scaled back to 8 bits.
  std::vector<std::uint8_t> RGBA() const;
};

class XClient {
 public:
  explicit XClient(const XServer& server);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  xcb_connection_t* conn() const { return c_; }
  const xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }

  // A mapped top-level window at (x, y) on the root, as a host would make
  // for an editor. Visual 0 means the root's; depth 0 the root's.
  xcb_window_t CreateParent(int x, int y, int width, int height, xcb_visualid_t visual = 0, std::uint8_t depth = 0,
                            std::uint16_t cls = XCB_WINDOW_CLASS_INPUT_OUTPUT);
  // A visual of this class and depth on the screen, 0 when there is none.
  xcb_visualid_t FindVisual(std::uint8_t cls, std::uint8_t depth) const;
  void Destroy(xcb_window_t w);
  // A round trip: the server has handled everything sent before.
  void Sync();
  // Children of `w` in stacking order.
  std::vector<xcb_window_t> Children(xcb_window_t w);
  // The window's width and height, (0, 0) for a window that is gone.
  std::pair<int, int> Size(xcb_window_t w);
  // Its WM_NAME, empty when it has none.
  std::string Name(xcb_window_t w);
  // A window id no window has.
  xcb_window_t UnusedId();

  Captured GetImage(xcb_window_t w, int x, int y, int width, int height);

  // Real input through XTest, in root coordinates; each call is synced.
  void MovePointer(int rootX, int rootY);
  void Press(int button);
  void Release(int button);
  void KeyDown(std::uint32_t keysym);
  void KeyUp(std::uint32_t keysym);
  std::uint8_t KeycodeFor(std::uint32_t keysym);

  // Sends an event as a client would (SendEvent, no propagation); the wire
  // event is always 32 bytes, zero-filled past the record.
  template <class T>
  void Send(xcb_window_t to, std::uint32_t mask, const T* event) {
    static_assert(sizeof(T) <= 32);
    SendBytes(to, mask, event, sizeof(T));
  }
  void SendBytes(xcb_window_t to, std::uint32_t mask, const void* event, std::size_t size);

 private:
  xcb_connection_t* c_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
};

// Writes 8-bit RGBA pixels as a PNG file; false when the file cannot be written.
bool SavePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height);

// Where tests put screenshots: $BREVIK_BUILD_DIR when set, else the build
// folder the tests were built in (never the source tree).
std::string ArtifactPath(const std::string& name);

}  // namespace norvel::testing
