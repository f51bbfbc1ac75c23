// The embedded X11 window against a real X server: embedding, presentation
// read back with GetImage, real pointer input through XTest, grabs,
// liveness when the host destroys its window, resize and bad input.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "native/native.h"
#include "native/pixfmt.h"
#include "native/x11.h"
#include "native/xvfb_fixture.h"

namespace norvel::native {
namespace {

using norvel::testing::Captured;
using norvel::testing::ScopedEnv;
using norvel::testing::XClient;
using norvel::testing::XServer;

// The parent sits away from the root's origin so that root and window coordinates differ: root
// (130,130) is (30,80) in the editor. Mixing up the two would fail the pointer tests.
constexpr int kParentX = 100, kParentY = 50;
constexpr int kW = 200, kH = 120;
constexpr std::uint32_t kShiftL = 0xFFE1;

// Both dimensions must be at least 2, since the ramps divide by w - 1 and h - 1. Red runs 0 to 255
// from left to right and green from top to bottom, so a shifted, flipped or wrongly strided
// picture does not compare equal.
std::vector<std::uint8_t> gradient(int w, int h) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      std::uint8_t* o =
          &p[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
      o[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
      o[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
      // Blue wraps along the diagonal: x + y = 256 gives 0 again.
      o[2] = static_cast<std::uint8_t>((x + y) & 0xFF);
      o[3] = 0x80;  // ignored
    }
  }
  return p;
}

Image imageOf(const std::vector<std::uint8_t>& p, int w, int h) {
  // The Image borrows p, so p must stay alive and unresized for as long as the Image is used.
  return Image{p.data(), p.size(), w, h, static_cast<std::size_t>(w) * 4};
}

// One editor window embedded in a host window, with every delivered event
// recorded.
struct Embedded {
  // When Open fails, the constructor records a failure and returns with win empty, so each test
  // asserts e.win before touching x11. The event callback captures this, so the object has to stay
  // where it was built.
  explicit Embedded(const XServer& server, int w = kW, int h = kH, xcb_visualid_t visual = 0, std::uint8_t depth = 0)
      : x(server) {
    parent = x.CreateParent(kParentX, kParentY, w, h, visual, depth);
    auto r = Open(
        kPlatformX11, parent, w, h, "Brevik Editor", false,
        [this](Window&, const Event& e) {
          events.push_back(e);
          return true;
        },
        false);
    if (!r) {
      ADD_FAILURE() << r.error().Message();
      return;
    }
    win = std::move(r).value();
    // A borrowed view of the backend that win owns, used to reach state the Window interface does
    // not show. It dangles once win is reset.
    x11 = dynamic_cast<x11Window*>(win->backend.get());
    // The map's first exposure, so that tests start from a quiet queue.
    PumpUntil([&] { return Count(kRepaint) > 0; });
    events.clear();
  }

  // Pumps until `done` holds or two seconds pass; true when it held.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The condition is tested before the clock, so one that already holds pumps nothing, and
    // events from the last pump still count even when time has run out.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Sleeps only when nothing was pending, so a backlog is worked off without delay.
      if (win->backend->pump(64) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Takes whatever is pending now.
  void Drain() {
    // The host's connection is synced first so that what the test has just requested has reached
    // the server; the loop then pumps until a call reports nothing taken.
    x.Sync();
    while (win->backend->pump(64) > 0) {
    }
  }
  int Count(std::uint8_t kind) const {
    int n = 0;
    for (const Event& e : events) n += e.Kind == kind;
    return n;
  }
  // Keeps arrival order across the kinds, since the outer loop walks the events. Tests can
  // therefore read front() and back() as first and last.
  std::vector<Event> Kinds(std::initializer_list<std::uint8_t> keep) const {
    std::vector<Event> out;
    for (const Event& e : events) {
      for (std::uint8_t k : keep) {
        if (e.Kind == k) out.push_back(e);
      }
    }
    return out;
  }
  // Reads the window back through the host's connection. Requests of two
  // connections are not ordered, so our own round trip comes first.
  Captured Read() {
    // Called for its round trip on the editor's connection; the answer itself is ignored. Without
    // it GetImage could overtake an image still on its way.
    x11->alive();
    return x.GetImage(x11->id, 0, 0, x11->width, x11->height);
  }

  // Members are destroyed in reverse order, so win goes before x and the host's connection, with
  // the parent window it created, outlasts the editor.
  XClient x;
  xcb_window_t parent = 0;
  std::unique_ptr<Window> win;
  x11Window* x11 = nullptr;
  std::vector<Event> events;
};

// shift is applied as the largest allowed difference per channel, with 0 for an exact match. Alpha
// is not compared. Both buffers are indexed with w, so the capture must be w pixels wide.
void expectPicture(const Captured& cap, const std::vector<std::uint8_t>& rgba, int w, int h, int shift) {
  // The server keeps (8 - field width) fewer bits; compare at the field's
  // precision.
  const std::vector<std::uint8_t> got = cap.RGBA();
  int bad = 0;
  // Stops after the pixel that brings the count to five, so a wholly wrong picture does not flood
  // the log.
  for (int y = 0; y < h && bad < 5; y++) {
    for (int x = 0; x < w && bad < 5; x++) {
      for (int c = 0; c < 3; c++) {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4 +
            static_cast<std::size_t>(c);
        if (std::abs(int(got[i]) - int(rgba[i])) > shift) {
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": got " << int(got[i]) << ", want "
                        << int(rgba[i]);
          bad++;
        }
      }
    }
  }
}

TEST(NativeWindowTest, OpenEmbedsAnXembedClientInTheParent) {
  BREVIK_REQUIRE_X(server, 0);
  Embedded e(*server);
  ASSERT_TRUE(e.win);
  // Comparing the whole list also shows that no helper window was left in the parent beside the
  // editor.
  EXPECT_EQ(e.x.Children(e.parent), std::vector<xcb_window_t>{e.x11->id});
  EXPECT_EQ(e.x11->handle(), e.x11->id);
  xcb_connection_t* c = e.x.conn();

  // xcb replies are allocated with malloc and belong to the caller, hence the free after each one.
  // A failed request yields a null reply, which the assertion catches before it is read.
  auto* geom = xcb_get_geometry_reply(c, xcb_get_geometry(c, e.x11->id), nullptr);
  ASSERT_NE(geom, nullptr);
  EXPECT_EQ(geom->x, 0);
  EXPECT_EQ(geom->y, 0);
  EXPECT_EQ(geom->width, kW);
  EXPECT_EQ(geom->height, kH);
  EXPECT_EQ(geom->border_width, 0);
  free(geom);

  auto* attr = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, e.x11->id), nullptr);
  ASSERT_NE(attr, nullptr);
  // Viewable means that the window and all its ancestors are mapped, so the parent is covered too.
  EXPECT_EQ(attr->map_state, XCB_MAP_STATE_VIEWABLE);
  // your_event_mask is the asking client's own selection, here none. all_event_masks joins those
  // of all clients, so the next value is exactly what the editor selected.
  EXPECT_EQ(attr->your_event_mask, 0u);
  EXPECT_EQ(attr->all_event_masks, 0x22A00Cu);
  free(attr);

  auto* name =
      xcb_get_property_reply(c, xcb_get_property(c, 0, e.x11->id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64), nullptr);
  ASSERT_NE(name, nullptr);
  // A property value has no terminating zero, so the string is built from its reported length.
  EXPECT_EQ(std::string(static_cast<const char*>(xcb_get_property_value(name)),
                        static_cast<std::size_t>(xcb_get_property_value_length(name))),
            "Brevik Editor");
  free(name);

  ASSERT_NE(e.x11->d->atoms.embedInfo, 0u);
  // The same atom serves as property name and property type. The length is counted in 32-bit
  // units, so 2 asks for both words.
  auto* info = xcb_get_property_reply(
      c, xcb_get_property(c, 0, e.x11->id, e.x11->d->atoms.embedInfo, e.x11->d->atoms.embedInfo, 0, 2), nullptr);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->format, 32);
  // Checked with ASSERT before the cast below, so that reading words[1] cannot run past a short
  // value.
  ASSERT_EQ(xcb_get_property_value_length(info), 8);
  const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(info));
  EXPECT_EQ(words[0], 0u);  // version
  EXPECT_EQ(words[1], 1u);  // mapped
  free(info);

  // The keymap: Xvfb's default keyboard has Caps_Lock on Lock, Num_Lock on Mod2.
  EXPECT_TRUE(e.x11->d->keymap.lockIsCaps);
  // Bit 4 is Mod2 in the X modifier mask, after Shift, Lock, Control and Mod1.
  EXPECT_EQ(e.x11->d->keymap.numLock, 1 << 4);
  EXPECT_GT(e.x11->d->keymap.perCode, 0);
  EXPECT_NE(e.x11->d->atoms.embed, 0u);
  // WM_NAME is one of the atoms predefined by the X protocol, with the same number on every
  // server.
  EXPECT_EQ(e.x11->d->atoms.wmName, 39u);
  EXPECT_TRUE(e.x11->alive());
}

TEST(NativeWindowTest, BadInputGetsItsError) {
  BREVIK_REQUIRE_X(server, 0);
  XClient x(*server);
  const xcb_window_t parent = x.CreateParent(0, 0, 50, 50);
  const xcb_window_t inputOnly = x.CreateParent(0, 0, 50, 50, 0, 0, XCB_WINDOW_CLASS_INPUT_ONLY);
  const xcb_visualid_t direct = x.FindVisual(XCB_VISUAL_CLASS_DIRECT_COLOR, x.screen()->root_depth);
  // Stays 0 when the server has no DirectColor visual; the loop below then skips that case,
  // because parent 0 would earn a different error.
  const xcb_window_t directParent = direct != 0 ? x.CreateParent(0, 0, 50, 50, direct, x.screen()->root_depth) : 0;
  // Counted after the test has made its own windows, so any later difference comes from Open.
  const std::size_t childrenBefore = x.Children(x.root()).size();
  struct Case {
    const char* name;
    std::string_view platform;
    std::uintptr_t parent;
    int w, h;
    bool input;
    // Each case breaks one thing. The wide id has its low 32 bits all zero, so cutting it down
    // would turn it into parent 0 and report ErrInvalidParentOrSize; ErrParentGone shows that it
    // was not truncated.
    const ErrorValue* want;
  } cases[] = {
      {"parent 0", kPlatformX11, 0, 10, 10, false, &ErrInvalidParentOrSize},
      {"zero width", kPlatformX11, parent, 0, 10, false, &ErrInvalidParentOrSize},
      {"negative height", kPlatformX11, parent, 10, -1, false, &ErrInvalidParentOrSize},
      {"other platform", "HWND", parent, 10, 10, false, &ErrUnsupported},
      {"keyboard input", kPlatformX11, parent, 10, 10, true, &ErrUnsupported},
      {"parent that does not exist", kPlatformX11, x.UnusedId(), 10, 10, false, &ErrParentGone},
      {"id wider than 32 bits", kPlatformX11, std::uintptr_t{1} << 40, 10, 10, false, &ErrParentGone},
      {"InputOnly parent", kPlatformX11, inputOnly, 10, 10, false, &ErrParentNotInputOutput},
      {"DirectColor parent", kPlatformX11, directParent, 10, 10, false, &ErrVisualNotTrueColor},
  };
  for (const Case& c : cases) {
    if (c.parent == 0 && c.want == &ErrVisualNotTrueColor) continue;  // server without DirectColor
    auto r = Open(c.platform, c.parent, c.w, c.h, "t", c.input, nullptr, false);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_TRUE(r.error().Is(*c.want)) << c.name << ": " << r.error().Message();
  }
  // A failed Open must not leave a window behind, neither at top level nor in the parents it was
  // given.
  EXPECT_EQ(x.Children(x.root()).size(), childrenBefore);
  EXPECT_TRUE(x.Children(parent).empty());
  EXPECT_TRUE(x.Children(inputOnly).empty());

  struct Env {
    const char* display;
    // Two stages of failure are told apart: a display name that cannot be parsed, and one that
    // parses but has no server behind it. A null display leaves the variable unset and must act
    // like the empty string.
    const ErrorValue* want;
  } envs[] = {
      {nullptr, &ErrNoDisplay},
      {"", &ErrNoDisplay},
      {":not-a-number", &ErrConnectBadDisplay},
      {"/nonexistent/socket/dir:0", &ErrConnectFailed},
  };
  for (const Env& env : envs) {
    // Lives for one iteration, so each case sets DISPLAY afresh. The parent id is a real one,
    // leaving the display as the only fault.
    ScopedEnv scoped("DISPLAY", env.display);
    auto r = Open(kPlatformX11, parent, 10, 10, "t", false, nullptr, false);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().Is(*env.want)) << (env.display ? env.display : "(unset)") << ": " << r.error().Message();
  }
}

TEST(NativeWindowTest, PresentedFramesReadBackExactlyAt24Bits) {
  BREVIK_REQUIRE_X(server, 0);
  // Large enough that one frame takes several image requests.
  constexpr int w = 900, h = 700;
  Embedded e(*server, w, h);
  ASSERT_TRUE(e.win);
  ASSERT_TRUE(pixfmt::IsFastPath(e.x11->d->visual));
  // maxRows is a byte budget: divided by the row size it gives the rows one request can carry. At
  // 3600 bytes a row it must be under 2520000, or the frame would fit into one request and
  // splitting would go untested.
  ASSERT_LT(e.x11->d->maxRows / pixfmt::RowStride(e.x11->d->visual, w), std::size_t{h});
  const std::vector<std::uint8_t> frame = gradient(w, h);
  ASSERT_FALSE(e.x11->present(imageOf(frame, w, h), Rect{0, 0, w, h}));
  const Captured cap = e.Read();
  expectPicture(cap, frame, w, h, 0);
  EXPECT_TRUE(norvel::testing::SavePng(norvel::testing::ArtifactPath("native-window-24.png"), cap.RGBA(), w, h));
}

TEST(NativeWindowTest, PartialFramesAndScaledFrames) {
  BREVIK_REQUIRE_X(server, 0);
  Embedded e(*server);
  ASSERT_TRUE(e.win);
  const std::vector<std::uint8_t> a = gradient(kW, kH);
  std::vector<std::uint8_t> b(a.size(), 0x20);
  // The first frame is sent whole even when only a rectangle is named: the
  // window has no picture yet.
  ASSERT_FALSE(e.x11->present(imageOf(a, kW, kH), Rect{0, 10, kW, 20}));
  expectPicture(e.Read(), a, kW, kH, 0);
  // Afterwards only the rectangle's rows are converted and sent.
  ASSERT_FALSE(e.x11->present(imageOf(b, kW, kH), Rect{5, 10, 50, 20}));
  std::vector<std::uint8_t> want = a;
  // Rect holds corners, not a size: y runs from 10 to 20, end excluded, so ten rows change. They
  // change across the full width, although the rectangle covers only columns 5 to 49.
  std::memcpy(&want[static_cast<std::size_t>(10 * kW * 4)], &b[0], static_cast<std::size_t>(10 * kW * 4));
  expectPicture(e.Read(), want, kW, kH, 0);

  // A half-size frame is stretched by nearest neighbour.
  const std::vector<std::uint8_t> half = gradient(kW / 2, kH / 2);
  // The rectangle is given in the frame's coordinates, not the window's, so half the window size
  // names the whole frame.
  ASSERT_FALSE(e.x11->present(imageOf(half, kW / 2, kH / 2), Rect{0, 0, kW / 2, kH / 2}));
  std::vector<std::uint8_t> stretched(a.size());
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) {
      // Window pixel (3,1) takes frame pixel (1,0), the same rule the conversion tests check.
      std::memcpy(&stretched[static_cast<std::size_t>((y * kW + x) * 4)],
                  &half[static_cast<std::size_t>(((y / 2) * (kW / 2) + x / 2) * 4)], 4);
    }
  }
  expectPicture(e.Read(), stretched, kW, kH, 0);
}

TEST(NativeWindowTest, ThirtyTwoBitVisualGetsOpaqueAlpha) {
  BREVIK_REQUIRE_X(server, 0);
  // A separate client looks up the visual because Embedded needs its id at construction, before it
  // has a connection of its own to ask with.
  XClient probe(*server);
  const xcb_visualid_t argb = probe.FindVisual(XCB_VISUAL_CLASS_TRUE_COLOR, 32);
  if (argb == 0) GTEST_SKIP() << "the server offers no 32-bit TrueColor visual";
  Embedded e(*server, kW, kH, argb, 32);
  ASSERT_TRUE(e.win);
  // Open is not told a depth, so 32 here shows that the editor took over its parent's visual.
  EXPECT_EQ(e.x11->d->visual.Depth, 32);
  const std::vector<std::uint8_t> frame = gradient(kW, kH);
  ASSERT_FALSE(e.x11->present(imageOf(frame, kW, kH), Rect{0, 0, kW, kH}));
  const Captured cap = e.Read();
  ASSERT_EQ(cap.depth, 32);
  expectPicture(cap, frame, kW, kH, 0);
  // expectPicture ignores alpha, so a grid of 128 pixels is checked here. The source alpha is
  // 0x80, so 0xFF cannot have been copied from the frame.
  for (int y = 0; y < kH; y += 17) {
    for (int x = 0; x < kW; x += 13) EXPECT_EQ(cap.Pixel(x, y) >> 24, 0xFFu) << x << "," << y;
  }
}

TEST(NativeWindowTest, SixteenBitVisualReadsBack) {
  BREVIK_REQUIRE_X(server, 16);
  Embedded e(*server);
  ASSERT_TRUE(e.win);
  const pixfmt::Visual& v = e.x11->d->visual;
  ASSERT_EQ(v.BitsPerPixel, 16);
  EXPECT_EQ(v.Red, 0xF800u);
  EXPECT_EQ(v.Green, 0x07E0u);
  EXPECT_EQ(v.Bl, 0x001Fu);
  // Left half white, right half mid grey.
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kW * kH * 4));
  for (int i = 0; i < kW * kH; i++) {
    const std::uint8_t c = (i % kW) < kW / 2 ? 255 : 128;
    // Sets all four bytes of the pixel to one value, which makes a grey.
    std::memset(&frame[static_cast<std::size_t>(i) * 4], c, 4);
  }
  ASSERT_FALSE(e.x11->present(imageOf(frame, kW, kH), Rect{0, 0, kW, kH}));
  const Captured cap = e.Read();
  ASSERT_EQ(cap.bitsPerPixel, 16);
  EXPECT_EQ(cap.Pixel(0, 0), 0xFFFFu);
  // Grey 128 becomes 16, 32 and 16 in the three fields, hence 0x8410. Pixel gives the value as the
  // server holds it, not widened back to 8 bits a channel.
  EXPECT_EQ(cap.Pixel(kW - 1, kH - 1), 0x8410u);
  const std::vector<std::uint8_t> grad = gradient(kW, kH);
  ASSERT_FALSE(e.x11->present(imageOf(grad, kW, kH), Rect{0, 0, kW, kH}));
  const Captured cap2 = e.Read();
  // A 5-bit field has 31 steps over 255, about 8.2 apart, so a value rounded to the nearest step
  // is at most 4 off.
  expectPicture(cap2, grad, kW, kH, 4);
  EXPECT_TRUE(norvel::testing::SavePng(norvel::testing::ArtifactPath("native-window-16.png"), cap2.RGBA(), kW, kH));
}

TEST(NativeWindowTest, DecodesRealPointerInput) {
  BREVIK_REQUIRE_X(server, 0);
  Embedded e(*server);
  ASSERT_TRUE(e.win);
  e.Drain();
  const int rx = kParentX + 30, ry = kParentY + 80;
  // The descriptor a host would watch turns readable with the input.
  pollfd watched{e.x11->eventDescriptor(), POLLIN, 0};
  ASSERT_GE(watched.fd, 0);
  // This move happens with no button down and must not be reported: got.front() below has to be
  // the press.
  e.x.MovePointer(rx, ry);
  e.x.KeyDown(kShiftL);
  e.x.Press(1);
  // Nothing is pumped between the input and this poll, because a pump would read the bytes off the
  // socket and the descriptor could then stay quiet.
  EXPECT_EQ(poll(&watched, 1, 2000), 1);
  e.x.MovePointer(rx + 5, ry - 50);
  e.x.Release(1);
  e.x.KeyUp(kShiftL);
  // The release is the last pointer input sent, so once it is here the press and the motion before
  // it have been delivered too.
  ASSERT_TRUE(e.PumpUntil([&] { return e.Count(kButtonRelease) == 1; }));
  const std::vector<Event> got = e.Kinds({kButtonPress, kPointerMotion, kButtonRelease});
  // At least three, not exactly three, so the checks rest on the first two events and the last.
  ASSERT_GE(got.size(), 3u);
  const Event& press = got.front();
  EXPECT_EQ(press.Kind, kButtonPress);
  EXPECT_EQ(press.X, 30);
  EXPECT_EQ(press.Y, 80);
  EXPECT_EQ(press.Button, 1);
  EXPECT_EQ(press.Clicks, 1);
  EXPECT_EQ(press.RawButton, 1u);
  EXPECT_EQ(press.Mods, kModShift);
  EXPECT_EQ(press.Buttons, 0);  // the state is from before the press
  EXPECT_EQ(press.RawState, std::uint32_t{XCB_MOD_MASK_SHIFT});
  const Event& motion = got[1];
  EXPECT_EQ(motion.Kind, kPointerMotion);
  EXPECT_EQ(motion.X, 35);
  EXPECT_EQ(motion.Y, 30);
  // Buttons is a bit set indexed by logical button, so button 1 is bit 1 and bit 0 stays clear.
  EXPECT_EQ(motion.Buttons, 1 << 1);
  EXPECT_EQ(motion.Mods, kModShift);
  EXPECT_EQ(motion.RawState, std::uint32_t{XCB_MOD_MASK_SHIFT} | std::uint32_t{XCB_BUTTON_MASK_1});
  EXPECT_EQ(motion.Button, 0);
  const Event& release = got.back();
  EXPECT_EQ(release.Kind, kButtonRelease);
  EXPECT_EQ(release.Button, 1);
  // X reports the state from before the event, so a button still counts as held in its own
  // release.
  EXPECT_EQ(release.Buttons, 1 << 1);
  EXPECT_EQ(release.X, 35);
  EXPECT_EQ(release.Y, 30);

  // Wheel steps: one event on press, none on release; other buttons map to
  // logical numbers.
  struct Case {
    int button;
    std::uint8_t kind;
    double wheelX, wheelY;
    std::uint8_t logical;
  } cases[] = {
      {4, kWheel, 0, 1, 0},       {5, kWheel, 0, -1, 0},      {6, kWheel, -1, 0, 0},      {7, kWheel, 1, 0, 0},
      {3, kButtonPress, 0, 0, 3}, {8, kButtonPress, 0, 0, 4}, {9, kButtonPress, 0, 0, 5}, {2, kButtonPress, 0, 0, 2},
  };
  for (const Case& c : cases) {
    e.events.clear();
    e.x.Press(c.button);
    e.x.Release(c.button);
    // A wheel step has no release to wait for, so the wheel event itself marks the end of that
    // case.
    const std::uint8_t last = c.kind == kWheel ? kWheel : kButtonRelease;
    ASSERT_TRUE(e.PumpUntil([&] { return e.Count(last) >= 1; })) << "button " << c.button;
    // Takes whatever arrives after the awaited event, so that the count below also catches a
    // surplus one.
    e.Drain();
    const std::vector<Event> b = e.Kinds({kButtonPress, kButtonRelease, kWheel});
    ASSERT_EQ(b.size(), c.kind == kWheel ? 1u : 2u) << "button " << c.button;
    EXPECT_EQ(b[0].Kind, c.kind);
    EXPECT_EQ(b[0].WheelX, c.wheelX);
    EXPECT_EQ(b[0].WheelY, c.wheelY);
    EXPECT_EQ(b[0].Button, c.logical);
    EXPECT_EQ(b[0].RawButton, std::uint32_t(c.button));
    // The pointer has not moved since the drag ended at x = 35.
    EXPECT_EQ(b[0].X, 35);
  }
}

TEST(NativeWindowTest, CaptureKeepsThePointerOutsideTheWindow) {
  BREVIK_REQUIRE_X(server, 0);
  Embedded e(*server);
  ASSERT_TRUE(e.win);
  e.x.MovePointer(kParentX + 10, kParentY + 10);
  e.x.Press(1);
  // The press inside the window already gave the editor's client an automatic grab. A further grab
  // by the same client replaces it instead of failing as one by another client would.
  ASSERT_TRUE(e.x11->capture());
  e.x.MovePointer(kParentX - 20, kParentY + kH + 40);  // outside, left and below
  e.x.Release(1);
  ASSERT_TRUE(e.PumpUntil([&] { return e.Count(kButtonRelease) == 1; }));
  const std::vector<Event> got = e.Kinds({kPointerMotion, kButtonRelease});
  ASSERT_EQ(got.size(), 2u);
  // Coordinates stay relative to the editor during a grab, so they turn negative to the left of it
  // and exceed the height below it.
  EXPECT_EQ(got[0].X, -20);
  EXPECT_EQ(got[0].Y, kH + 40);
  EXPECT_EQ(got[1].X, -20);
  e.x11->releaseCapture();

  // Without a grab, motion outside with a button held no longer reaches us.
  e.events.clear();
  // The pointer is still outside, so this press goes to another window and gives the editor no
  // automatic grab. Pressed inside, the button would bring one, and the motion would be reported.
  e.x.Press(1);
  e.x.MovePointer(kParentX - 30, kParentY + kH + 50);
  e.x.Release(1);
  e.Drain();
  EXPECT_EQ(e.Count(kPointerMotion), 0);

  // A grab held by another client makes ours fail.
  xcb_connection_t* c = e.x.conn();
  // The status has to be checked as well, since a refused grab still returns a reply; without a
  // real grab here, the capture() check below would prove nothing.
  auto* r = xcb_grab_pointer_reply(c,
                                   xcb_grab_pointer(c, 0, e.x.root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                    XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->status, XCB_GRAB_STATUS_SUCCESS);
  free(r);
  EXPECT_FALSE(e.x11->capture());
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  // xcb buffers requests, so the ungrab needs a sync behind it; a grab left standing would make
  // later captures fail.
  e.x.Sync();
}

TEST(NativeWindowTest, ExposureBurstRepaintsOnceFromTheKeptFrame) {
  BREVIK_REQUIRE_X(server, 0);
  Embedded e(*server);
  ASSERT_TRUE(e.win);
  const std::vector<std::uint8_t> frame = gradient(kW, kH);
  ASSERT_FALSE(e.x11->present(imageOf(frame, kW, kH), Rect{0, 0, kW, kH}));
  // Wipe the window behind our back, then tell it that it was exposed.
  xcb_clear_area(e.x.conn(), 0, e.x11->id, 0, 0, 0, 0);
  e.x.Sync();
  // count tells how many Expose events are still to follow, so the one with 0 ends the burst and
  // is the point at which to repaint.
  for (std::uint16_t count : {3, 2, 1, 0}) {
    xcb_expose_event_t ex{};
    ex.response_type = XCB_EXPOSE;
    ex.window = e.x11->id;
    ex.width = kW;
    ex.height = kH;
    ex.count = count;
    e.x.Send(e.x11->id, XCB_EVENT_MASK_EXPOSURE, &ex);
  }
  e.Drain();
  EXPECT_EQ(e.Count(kRepaint), 1);
  EXPECT_EQ(e.events.size(), 1u);
  // No second present() was made, so the wiped pixels can only have come back from the frame the
  // window kept.
  expectPicture(e.Read(), frame, kW, kH, 0);
}

TEST(NativeWindowTest, FocusLossAndEmbedderMessages) {
  BREVIK_REQUIRE_X(server, 0);
  Embedded e(*server);
  ASSERT_TRUE(e.win);
  // Fills the five data words in XEMBED order: time, message, detail, data1, data2.
  auto xembed = [&](std::uint32_t message, std::uint32_t detail, std::uint32_t data1) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = e.x11->id;
    m.type = e.x11->d->atoms.embed;
    m.data.data32[0] = XCB_CURRENT_TIME;
    m.data.data32[1] = message;
    m.data.data32[2] = detail;
    m.data.data32[3] = data1;
    m.data.data32[4] = 0;
    // With an empty event mask X delivers the event to the client that created the window,
    // whatever that client has selected.
    e.x.Send(e.x11->id, 0, &m);
  };
  xembed(0, 0, e.parent);  // EMBEDDED_NOTIFY
  e.Drain();
  // The embedder's id arrives in data1 and is stored without reaching the callback.
  EXPECT_EQ(e.x11->embedder, e.parent);
  EXPECT_TRUE(e.events.empty());
  struct Case {
    std::uint32_t message;
    int lost;
  } cases[] = {{1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 1}, {6, 0}};
  for (const Case& c : cases) {
    e.events.clear();
    xembed(c.message, 0, 0);
    e.Drain();
    // Messages 2 and 5 count as losing focus. The others must pass without any event, which the
    // size check below covers.
    EXPECT_EQ(e.Count(kFocusLost), c.lost) << "XEMBED message " << c.message;
    EXPECT_EQ(e.events.size(), std::size_t(c.lost));
  }

  // Real keyboard focus moving away.
  e.events.clear();
  // Focus is first moved to the editor, since it cannot lose what it does not hold. Gaining it
  // must not be reported as a loss.
  xcb_set_input_focus(e.x.conn(), XCB_INPUT_FOCUS_NONE, e.x11->id, XCB_CURRENT_TIME);
  e.x.Sync();
  e.Drain();
  EXPECT_EQ(e.Count(kFocusLost), 0);
  xcb_set_input_focus(e.x.conn(), XCB_INPUT_FOCUS_NONE, e.parent, XCB_CURRENT_TIME);
  e.x.Sync();
  e.Drain();
  EXPECT_EQ(e.Count(kFocusLost), 1);

  // Being unmapped by the host.
  e.events.clear();
  // Focus already went to the parent above, so this report comes from the unmapping itself and not
  // from another focus change.
  xcb_unmap_window(e.x.conn(), e.x11->id);
  e.Drain();
  EXPECT_EQ(e.Count(kFocusLost), 1);
  // Unmapping is not destruction: the window still exists and may be shown again.
  EXPECT_TRUE(e.x11->alive());
}

TEST(NativeWindowTest, RefusesSelectionRequests) {
  BREVIK_REQUIRE_X(server, 0);
  Embedded e(*server);
  ASSERT_TRUE(e.win);
  // A requestor window of the test client that listens for nothing: the
  // answer is sent to its creator regardless.
  const xcb_window_t requestor = e.x.CreateParent(0, 0, 10, 10);
  xcb_selection_request_event_t req{};
  req.response_type = XCB_SELECTION_REQUEST;
  // An arbitrary time that the answer must repeat, as it must the requestor, selection and target,
  // so that the requestor can match it to its request.
  req.time = 1234;
  req.owner = e.x11->id;
  req.requestor = requestor;
  req.selection = e.x11->d->atoms.clipboard;
  req.target = e.x11->d->atoms.utf8;
  req.property = e.x11->d->atoms.paste;
  e.x.Send(e.x11->id, 0, &req);
  e.Drain();
  EXPECT_TRUE(e.events.empty());
  e.x.Sync();
  xcb_selection_notify_event_t* got = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (got == nullptr && std::chrono::steady_clock::now() < deadline) {
    xcb_generic_event_t* ev = xcb_poll_for_event(e.x.conn());
    if (ev == nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    // The high bit marks events made with SendEvent, as this answer is; without the mask the
    // comparison would never match.
    if ((ev->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
      // Ownership passes to got, which is freed at the end; events of other types are freed at
      // once.
      got = reinterpret_cast<xcb_selection_notify_event_t*>(ev);
    } else {
      free(ev);
    }
  }
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->time, 1234u);
  EXPECT_EQ(got->requestor, requestor);
  EXPECT_EQ(got->selection, e.x11->d->atoms.clipboard);
  EXPECT_EQ(got->target, e.x11->d->atoms.utf8);
  // Property 0 is how X says that the selection was not converted, so the requestor gets a refusal
  // instead of waiting for data.
  EXPECT_EQ(got->property, 0u);
  free(got);
}

TEST(NativeWindowTest, HostDestroyingItsWindowEndsLiveness) {
  BREVIK_REQUIRE_X(server, 0);
  Embedded e(*server);
  ASSERT_TRUE(e.win);
  const std::vector<std::uint8_t> frame = gradient(kW, kH);
  ASSERT_FALSE(e.x11->present(imageOf(frame, kW, kH), Rect{0, 0, kW, kH}));
  // Destroying a window also destroys its children, so the editor's window goes without any call
  // on its own backend.
  e.x.Destroy(e.parent);
  ASSERT_TRUE(e.PumpUntil([&] { return e.Count(kDestroyed) == 1; }));
  EXPECT_TRUE(e.x11->dead);
  EXPECT_TRUE(e.x11->d->windows.empty());
  EXPECT_TRUE(e.x11->present(imageOf(frame, kW, kH), Rect{0, 0, kW, kH}).Is(ErrParentGone));
  EXPECT_TRUE(e.win->Resize(Size{300, 200}).Is(ErrParentGone));
  EXPECT_FALSE(e.x11->capture());
  if (server->Pid() != 0) {
    // With the server frozen, anything that waited for an answer would
    // hang: liveness of a dead window must be known without asking.
    server->Freeze();
    // Runs on a thread of its own so that the wait below can time out while alive() is stuck.
    auto f = std::async(std::launch::async, [&] { return e.x11->alive(); });
    const bool answered = f.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // The server is thawed before the assertion: a failed one returns from the test, and the
    // future's destructor waits for the thread, which would hang on a frozen server.
    server->Thaw();
    ASSERT_TRUE(answered) << "alive() waited for the server";
    EXPECT_FALSE(f.get());
  } else {
    EXPECT_FALSE(e.x11->alive());
  }
  // The flag is set by hand because the backend is closed directly, without going through the
  // Window.
  e.win->closed = true;
  e.x11->close();  // a dead window is not destroyed again; the connection goes
  EXPECT_EQ(e.x11->d->conn, nullptr);
}

TEST(NativeWindowTest, ResizeAndClose) {
  BREVIK_REQUIRE_X(server, 0);
  Embedded e(*server);
  ASSERT_TRUE(e.win);
  // X sizes are 16 bits wide, so 70000 would wrap to 4464 if it were passed on unchecked.
  for (Size bad : {Size{0, 10}, Size{10, 0}, Size{-5, 10}, Size{70000, 10}}) {
    EXPECT_TRUE(e.win->Resize(bad).Is(ErrInvalidSize)) << bad.Width << "x" << bad.Height;
  }
  const std::vector<std::uint8_t> small = gradient(kW, kH);
  ASSERT_FALSE(e.x11->present(imageOf(small, kW, kH), Rect{0, 0, kW, kH}));
  ASSERT_TRUE(e.x11->frameOK);
  // The host grows its window, then asks the editor to follow.
  const std::uint32_t grown[] = {300, 160};
  xcb_configure_window(e.x.conn(), e.parent, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, grown);
  ASSERT_FALSE(e.win->Resize(Size{300, 160}));
  // The kept frame was converted for the old size, so it must not be used for repainting until a
  // new one is presented.
  EXPECT_FALSE(e.x11->frameOK);
  e.x.Sync();
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(e.x.conn(), xcb_get_geometry(e.x.conn(), e.x11->id), nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->width, 300);
  EXPECT_EQ(g->height, 160);
  free(g);
  const std::vector<std::uint8_t> big = gradient(300, 160);
  ASSERT_FALSE(e.x11->present(imageOf(big, 300, 160), Rect{0, 0, 300, 160}));
  // The kept frame covers the whole window at the new size: at 32 bits per pixel, 1200 bytes times
  // 160 rows, or 192000.
  EXPECT_EQ(e.x11->frame.size(), pixfmt::RowStride(e.x11->d->visual, 300) * 160);
  expectPicture(e.Read(), big, 300, 160, 0);

  // Nothing blocks: with nothing pending a pump takes nothing and returns.
  e.Drain();
  EXPECT_EQ(e.win->backend->pump(10), 0);

  // Saved now because handle() returns 0 once the window is closed.
  const xcb_window_t id = e.x11->id;
  e.win->closed = true;
  e.x11->close();
  EXPECT_TRUE(e.x.Children(e.parent).empty());
  e.x11->close();  // twice is harmless
  EXPECT_EQ(e.x11->handle(), 0u);
  EXPECT_EQ(e.x11->eventDescriptor(), -1);
  EXPECT_EQ(e.win->backend->pump(10), 0);
  EXPECT_FALSE(e.x11->alive());
  EXPECT_TRUE(e.win->Resize(Size{10, 10}).Is(ErrWindowClosed));
  xcb_generic_error_t* err = nullptr;
  // The reply is null when the window is gone, and free accepts that; the cause arrives in err,
  // which the caller must free too.
  free(xcb_get_window_attributes_reply(e.x.conn(), xcb_get_window_attributes(e.x.conn(), id), &err));
  EXPECT_NE(err, nullptr) << "the child window still exists";
  free(err);
}

TEST(NativeWindowTest, ServerGoingAwayNeitherCrashesNorHangs) {
  BREVIK_REQUIRE_X(shared, 0);
  // A private server, since this test kills it and the shared one has to keep serving the other
  // tests.
  std::unique_ptr<XServer> server = XServer::StartPrivate();
  ASSERT_NE(server, nullptr);
  // Open takes no server argument, so the server it should connect to has to be selected
  // beforehand; the shared one is selected again at the end.
  server->Use();
  std::unique_ptr<Window> win;
  {
    // The host's client is gone before the server is killed, so only the editor's connection has
    // to cope with the loss.
    XClient x(*server);
    const xcb_window_t parent = x.CreateParent(0, 0, kW, kH);
    auto r = Open(
        kPlatformX11, parent, kW, kH, "t", false, [](Window&, const Event&) { return true; }, false);
    ASSERT_TRUE(r.ok()) << r.error().Message();
    win = std::move(r).value();
  }
  server->Kill();
  const std::vector<std::uint8_t> frame = gradient(kW, kH);
  // Repeated because a write to a broken connection may fail only after an earlier one seemed to
  // work. The results of present() and Resize() are left open, only their return matters; the
  // width changes on each pass so that no resize repeats the last.
  for (int i = 0; i < 3; i++) {
    // Writing to a closed socket must not raise SIGPIPE in the host.
    (void)win->backend->present(imageOf(frame, kW, kH), Rect{0, 0, kW, kH});
    EXPECT_EQ(win->backend->pump(10), 0);
    EXPECT_FALSE(win->backend->alive());
    EXPECT_FALSE(win->backend->capture());
    win->backend->releaseCapture();
    (void)win->Resize(Size{kW + i + 1, kH});
  }
  win.reset();  // closes without the server
  shared->Use();
}

TEST(NativeWindowTest, DroppingTheWindowLeavesNothingBehind) {
  BREVIK_REQUIRE_X(server, 0);
  XClient x(*server);
  const xcb_window_t parent = x.CreateParent(0, 0, 40, 40);
  {
    // An empty title and a null callback are both accepted. The result owns the window, so leaving
    // the block drops it without an explicit close.
    auto r = Open(kPlatformX11, parent, 40, 40, "", false, nullptr, false);
    ASSERT_TRUE(r.ok()) << r.error().Message();
    x.Sync();
    EXPECT_EQ(x.Children(parent).size(), 1u);
  }
  x.Sync();
  EXPECT_TRUE(x.Children(parent).empty());
}

}  // namespace
}  // namespace norvel::native
