/*
 * Launches Xvfb as a child process, or adopts the display named in DISPLAY, and gives tests a
 * separate xcb connection to that server. A server has to exist before a client is built from it,
 * and code under test finds it through DISPLAY once Use() has run. A process id of zero marks a
 * server that is not ours, and the signalling code skips it. Screenshots go from the server's raw
 * pixels to RGBA and then to a PNG built in memory, so no image library is needed.
 */
#include "native/xvfb_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace norvel::testing {

namespace {

// Tries each PATH entry in order and skips empty ones, so "/a::/b" checks /a/Xvfb and then
// /b/Xvfb. An empty result means that none was executable, which callers take as a reason to skip
// rather than to fail.
std::string findXvfb() {
  const char* path = std::getenv("PATH");
  std::string p = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string candidate = p.substr(start, end - start) + "/Xvfb";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Starts Xvfb on a display number it picks itself (-displayfd), which also
// tells us when it is ready to take connections.
void startXvfb(const std::string& exe, int depth, std::string& display, pid_t& pid) {
  // The child inherits the write end across exec and gets its number as the -displayfd argument,
  // so this descriptor must not be marked close-on-exec.
  int fds[2];
  if (pipe(fds) != 0) return;
  const std::string screen = "1024x768x" + std::to_string(depth);
  const std::string fd = std::to_string(fds[1]);
  pid = fork();
  if (pid < 0) {
    pid = 0;
    return;
  }
  if (pid == 0) {
    // Dies with the test process, even when that one crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execl(exe.c_str(), exe.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
          "-noreset", static_cast<char*>(nullptr));
    // Leaves without running the exit handlers or flushing the stdio buffers copied from the test
    // process. The exit also closes the child's write end, which the parent sees as end of file.
    _exit(127);
  }
  // The parent must drop its own write end, or a child that dies early would never show up as end
  // of file and the loop below would run to its deadline.
  close(fds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{fds[0], POLLIN, 0};
    // A timeout or an interrupted poll goes round again, so the deadline is checked about every
    // 200 ms even when Xvfb stays silent.
    if (poll(&pfd, 1, 200) <= 0) continue;
    char ch;
    const ssize_t n = read(fds[0], &ch, 1);
    if (n <= 0) break;
    if (ch == '\n') break;
    number += ch;
  }
  close(fds[0]);
  // No digits arrived, so the child is killed and reaped. The display string stays empty, and that
  // is what callers test for failure.
  if (number.empty()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
    return;
  }
  display = ":" + number;
}

}  // namespace

const char* XServer::kSkipMessage = "no X server: Xvfb was not found (install the xvfb package) and DISPLAY is not set";

XServer* XServer::Get(int depth) {
  // Holds one server per requested depth until static destruction, when ~XServer stops those we
  // started. Failed starts are not stored, so a later call tries again.
  static std::map<int, std::unique_ptr<XServer>> servers;
  auto it = servers.find(depth);
  if (it != servers.end()) return it->second.get();

  // DISPLAY as the test process found it, before any Use().
  static const std::string outside = [] {
    const char* env = std::getenv("DISPLAY");
    return std::string(env != nullptr ? env : "");
  }();
  // Shares the depth 24 server instead of starting a second one, so Get(0) and Get(24) then return
  // the same object.
  if (depth == 0 && outside.empty()) return Get(24);
  auto s = std::unique_ptr<XServer>(new XServer());
  if (depth == 0) {
    // The process id stays 0 here, which keeps Kill, Freeze, Thaw and the destructor from
    // signalling a server that we did not start.
    s->display_ = outside;
  } else {
    const std::string exe = findXvfb();
    if (exe.empty()) return nullptr;
    startXvfb(exe, depth, s->display_, s->pid_);
    if (s->display_.empty()) {
      ADD_FAILURE() << "Xvfb (" << exe << ") was found but did not start";
      return nullptr;
    }
  }
  XServer* raw = s.get();
  servers[depth] = std::move(s);
  return raw;
}

// The result stays out of the map that Get uses, so killing or freezing it does not disturb tests
// that share a server. A failed start returns null without failing the test.
std::unique_ptr<XServer> XServer::StartPrivate(int depth) {
  const std::string exe = findXvfb();
  if (exe.empty()) return nullptr;
  auto s = std::unique_ptr<XServer>(new XServer());
  startXvfb(exe, depth, s->display_, s->pid_);
  if (s->display_.empty()) return nullptr;
  return s;
}

// Clearing the id after the reap makes a second Kill and the later destructor do nothing. The
// check for zero matters in itself, because kill with process id 0 signals the caller's whole
// process group.
void XServer::Kill() {
  if (pid_ == 0) return;
  kill(pid_, SIGCONT);
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

// Changes the environment of the whole process and does not put the old value back; a ScopedEnv on
// DISPLAY around it would.
void XServer::Use() const { setenv("DISPLAY", display_.c_str(), 1); }

// While the server is stopped, any call that waits for a reply blocks until Thaw, and that
// includes this client's own Sync.
void XServer::Freeze() const {
  if (pid_ != 0) kill(pid_, SIGSTOP);
}

void XServer::Thaw() const {
  if (pid_ != 0) kill(pid_, SIGCONT);
}

XServer::~XServer() {
  if (pid_ != 0) {
    // A stopped process keeps SIGTERM pending, so a server left frozen must be continued first or
    // the waitpid below would never return.
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

// Copies the old value before changing anything, since setenv may invalidate the pointer from
// getenv. The flag tells a variable that was unset from one that was set but empty.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// Coordinates must lie inside the captured area, as nothing is checked here. With 16 bits per
// pixel, the bytes 0x34 0x12 give 0x1234.
std::uint32_t Captured::Pixel(int x, int y) const {
  const std::size_t bytes = bitsPerPixel / 8;
  const std::uint8_t* p = data.data() + static_cast<std::size_t>(y) * stride + bytes * static_cast<std::size_t>(x);
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < bytes; i++) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;  // Xvfb on x86 answers least significant byte first
}

std::vector<std::uint8_t> Captured::RGBA() const {
  auto channel = [](std::uint32_t px, std::uint32_t mask) -> std::uint8_t {
    if (mask == 0) return 0;
    // Isolates the lowest set bit of the mask; dividing by it shifts the channel down to bit 0.
    // For mask 0xF800 this is 0x800 and the maximum is 31, so a channel value of 16 becomes (16 *
    // 255 + 15) / 31 = 132, rounded to nearest.
    const std::uint32_t m = mask & (~mask + 1);
    const std::uint64_t max = mask / m;
    return static_cast<std::uint8_t>(((px & mask) / m * 255 + max / 2) / max);
  };
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const std::uint32_t px = Pixel(x, y);
      std::uint8_t* o =
          &out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
      o[0] = channel(px, red);
      o[1] = channel(px, green);
      o[2] = channel(px, blue);
      o[3] = 255;
    }
  }
  return out;
}

XClient::XClient(const XServer& server) {
  c_ = xcb_connect(server.Display().c_str(), nullptr);
  // xcb_connect returns a connection object even on failure, so the error has to be asked for, and
  // the destructor still has to release the object. The screen pointer stays null in that case, so
  // root() and whatever uses it need a successful connection.
  if (xcb_connection_has_error(c_)) {
    ADD_FAILURE() << "test client cannot connect to " << server.Display();
    return;
  }
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
}

XClient::~XClient() {
  if (c_ != nullptr) xcb_disconnect(c_);
}

xcb_window_t XClient::CreateParent(int x, int y, int width, int height, xcb_visualid_t visual, std::uint8_t depth,
                                   std::uint16_t cls) {
  const xcb_window_t w = xcb_generate_id(c_);
  // The protocol demands depth 0 for an input-only window and rejects a background, border or
  // colormap on it, hence the empty value list.
  if (cls == XCB_WINDOW_CLASS_INPUT_ONLY) {
    xcb_create_window(c_, 0, w, root(), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0, cls,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
  } else if (visual == 0) {
    const std::uint32_t values[] = {screen_->white_pixel};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root(), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0, cls,
                      screen_->root_visual, XCB_CW_BACK_PIXEL, values);
  } else {
    // Another visual needs its own colormap and an explicit border pixel.
    const xcb_colormap_t cmap = xcb_generate_id(c_);
    xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, cmap, root(), visual);
    // Values must follow the order of the mask bits, lowest first: background pixel, border pixel,
    // colormap.
    const std::uint32_t values[] = {0, 0, cmap};
    xcb_create_window(c_, depth, w, root(), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0, cls, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
  }
  xcb_map_window(c_, w);
  // Without this round trip another connection could be handed the id before the server has
  // created the window.
  Sync();
  return w;
}

// Returns the first match in the server's order. Check for 0 before passing the result to
// CreateParent, where 0 selects the root's visual.
xcb_visualid_t XClient::FindVisual(std::uint8_t cls, std::uint8_t depth) const {
  for (auto di = xcb_screen_allowed_depths_iterator(screen_); di.rem; xcb_depth_next(&di)) {
    if (di.data->depth != depth) continue;
    for (auto vi = xcb_depth_visuals_iterator(di.data); vi.rem; xcb_visualtype_next(&vi)) {
      if (vi.data->_class == cls) return vi.data->visual_id;
    }
  }
  return 0;
}

// The server destroys all subwindows too, including those that another client created inside this
// window.
void XClient::Destroy(xcb_window_t w) {
  xcb_destroy_window(c_, w);
  Sync();
}

// A server handles one connection's requests in order, so the answer to this small query proves
// that the earlier ones are done. Waiting for the reply also flushes the output buffer.
void XClient::Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

std::vector<xcb_window_t> XClient::Children(xcb_window_t w) {
  std::vector<xcb_window_t> out;
  xcb_query_tree_reply_t* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
  if (r != nullptr) {
    const xcb_window_t* ch = xcb_query_tree_children(r);
    // The child list points into the reply, so it is copied before the reply is freed. A window
    // that is gone gives an empty list.
    out.assign(ch, ch + xcb_query_tree_children_length(r));
    std::free(r);
  }
  return out;
}

std::pair<int, int> XClient::Size(xcb_window_t w) {
  auto* geo = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
  if (geo == nullptr) return {0, 0};
  const std::pair<int, int> size{geo->width, geo->height};
  std::free(geo);
  return size;
}

std::string XClient::Name(xcb_window_t w) {
  // The length counts 32-bit units, so at most 256 bytes of the name come back. A property whose
  // type is not STRING yields an empty value.
  auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64), nullptr);
  if (r == nullptr) return "";
  std::string name(static_cast<const char*>(xcb_get_property_value(r)),
                   static_cast<std::size_t>(xcb_get_property_value_length(r)));
  std::free(r);
  return name;
}

xcb_window_t XClient::UnusedId() { return xcb_generate_id(c_); }

// The server refuses an area that reaches outside the window or a window that is not viewable. The
// test then fails and the returned capture is empty, with width 0.
Captured XClient::GetImage(xcb_window_t w, int x, int y, int width, int height) {
  Captured cap;
  xcb_generic_error_t* e = nullptr;
  xcb_get_image_reply_t* r = xcb_get_image_reply(
      c_,
      xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0xFFFFFFFFu),
      &e);
  if (r == nullptr) {
    ADD_FAILURE() << "GetImage failed";
    std::free(e);
    return cap;
  }
  cap.width = width;
  cap.height = height;
  cap.depth = r->depth;
  const std::uint8_t* bytes = xcb_get_image_data(r);
  cap.data.assign(bytes, bytes + xcb_get_image_data_length(r));
  const xcb_setup_t* setup = xcb_get_setup(c_);
  // Depth and storage size differ, for instance depth 24 is commonly stored in 32 bits, so the
  // layout comes from the server's format table. Rows are padded to whole units: 5 pixels of 16
  // bits with a 32-bit pad take 80 bits, rounded up to 96, or 12 bytes.
  for (auto fi = xcb_setup_pixmap_formats_iterator(setup); fi.rem; xcb_format_next(&fi)) {
    if (fi.data->depth == r->depth) {
      cap.bitsPerPixel = fi.data->bits_per_pixel;
      const std::size_t pad = fi.data->scanline_pad;
      cap.stride = pad * ((static_cast<std::size_t>(width) * cap.bitsPerPixel + pad - 1) / pad) / 8;
    }
  }
  // The reply names the window's visual, and its masks are what RGBA() needs. A pixmap has no
  // visual, so its masks would stay 0 and its picture would come out black.
  for (auto di = xcb_screen_allowed_depths_iterator(screen_); di.rem; xcb_depth_next(&di)) {
    for (auto vi = xcb_depth_visuals_iterator(di.data); vi.rem; xcb_visualtype_next(&vi)) {
      if (vi.data->visual_id == r->visual) {
        cap.red = vi.data->red_mask;
        cap.green = vi.data->green_mask;
        cap.blue = vi.data->blue_mask;
      }
    }
  }
  std::free(r);
  return cap;
}

void XClient::MovePointer(int rootX, int rootY) {
  // Detail 0 makes the coordinates absolute on the root rather than relative to the present
  // position.
  xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), static_cast<std::int16_t>(rootX),
                      static_cast<std::int16_t>(rootY), 0);
  Sync();
}

// Acts wherever the pointer is, so call MovePointer first. The button stays down on the server
// until Release, even for later tests that share it.
void XClient::Press(int button) {
  xcb_test_fake_input(c_, XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

void XClient::Release(int button) {
  xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

// Searches the server's table, which holds a fixed number of keysyms per keycode, and takes the
// lowest keycode with a match in any column. With a minimum keycode of 8, a match in row 30 gives
// 38. A keysym from a shifted column yields just the key; the caller has to hold the modifier.
// When nothing matches, the test fails and 0 is returned.
std::uint8_t XClient::KeycodeFor(std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c_);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
      c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
  std::uint8_t code = 0;
  if (r != nullptr) {
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    const int per = r->keysyms_per_keycode;
    for (int k = 0; k < count && code == 0; k++) {
      for (int i = 0; i < per; i++) {
        if (syms[k * per + i] == keysym) {
          code = static_cast<std::uint8_t>(setup->min_keycode + k);
          break;
        }
      }
    }
    std::free(r);
  }
  EXPECT_NE(code, 0) << "no keycode for keysym " << keysym;
  return code;
}

void XClient::KeyDown(std::uint32_t keysym) {
  xcb_test_fake_input(c_, XCB_KEY_PRESS, KeycodeFor(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

void XClient::KeyUp(std::uint32_t keysym) {
  xcb_test_fake_input(c_, XCB_KEY_RELEASE, KeycodeFor(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

void XClient::SendBytes(xcb_window_t to, std::uint32_t mask, const void* event, std::size_t size) {
  // xcb_send_event reads 32 bytes whatever the event type, so a shorter record is copied into a
  // zeroed buffer of that size and a longer one is cut.
  char buf[32] = {};
  std::memcpy(buf, event, std::min<std::size_t>(size, sizeof(buf)));
  xcb_send_event(c_, 0, to, mask, buf);
  Sync();
}

namespace {

// Inverting on entry and exit lets calls be chained: passing the result for one block as the start
// value for the next gives the checksum of both joined.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; i++) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Most significant byte first, as PNG fields and the zlib checksum require: 0x01020304 is written
// as 01 02 03 04.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  // Marked after the length field, because the checksum covers the type and data but not the
  // length. An empty chunk such as IEND still gets a checksum over its four type bytes.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

bool SavePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height) {
  if (width <= 0 || height <= 0 ||
      rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return false;
  }
  // Filter byte 0 before each row, kept in stored (uncompressed) deflate
  // blocks: a screenshot for a reviewer, not an archive.
  std::vector<std::uint8_t> raw;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; y++) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)),
               rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y + 1)));
  }
  std::vector<std::uint8_t> z = {0x78, 0x01};
  // Adler-32 over the uncompressed bytes, filter bytes included. The first sum starts at 1, and
  // both are reduced at each step so that they fit in 16 bits.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  for (std::size_t off = 0; off < raw.size() || off == 0;) {
    // A stored block has a 16-bit length, so larger data is split: 70000 bytes become blocks of
    // 65535 and 4465, with only the second flagged as last. Each length is written low byte first
    // and followed by its complement; 4465 is 0x1171 and gives 71 11 8E EE.
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - off);
    const bool last = off + n >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(off),
             raw.begin() + static_cast<std::ptrdiff_t>(off + n));
    off += n;
    if (last) break;
  }
  put32(z, (b << 16) | a);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, static_cast<std::uint32_t>(width));
  put32(ihdr, static_cast<std::uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // The close runs first so that the file is released even after a short write, and its result
  // counts because buffered data may fail only at that point.
  return std::fclose(f) == 0 && ok;
}

// An empty variable counts as unset. The folder is not created here, so SavePng returns false when
// it does not exist.
std::string ArtifactPath(const std::string& name) {
  const char* dir = std::getenv("BREVIK_BUILD_DIR");
  return std::string(dir != nullptr && dir[0] != '\0' ? dir : BREVIK_DEFAULT_BUILD_DIR) + "/" + name;
}

}  // namespace norvel::testing
