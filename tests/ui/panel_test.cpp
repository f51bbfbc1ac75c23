// The panel window over a real X server: the event queue the editor drains,
// frame presentation, resize and close.
#include "kovpanel/panel.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "native/xvfb_fixture.h"

namespace norvel::kovpanel {
namespace {

using norvel::testing::ScopedEnv;
using norvel::testing::XClient;
using norvel::testing::XServer;

constexpr int kParentX = 40, kParentY = 30;
constexpr int kW = 160, kH = 100;

// Drains the panel as the editor does on a timer tick: until Next says no.
std::vector<Event> drain(Window& w, XClient& x) {
  x.Sync();
  std::vector<Event> out;
  Event e;
  while (w.Next(e)) {
    if (e.Kind != kIdle) out.push_back(e);
  }
  return out;
}

// Ticks until `n` events of `kind` were seen, or two seconds pass.
std::vector<Event> drainUntil(Window& w, XClient& x, int kind, int n = 1) {
  std::vector<Event> all;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int seen = 0;
  while (seen < n && std::chrono::steady_clock::now() < deadline) {
    for (const Event& e : drain(w, x)) {
      all.push_back(e);
      seen += e.Kind == kind;
    }
    if (seen < n) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return all;
}

std::vector<std::uint8_t> solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> p;
  for (int i = 0; i < w * h; i++) p.insert(p.end(), {r, g, b, 255});
  return p;
}

struct Panel {
  explicit Panel(const XServer& s) : x(s) {
    parent = x.CreateParent(kParentX, kParentY, kW, kH);
    w = Window::OpenX11(parent, kW, kH, "Brevik Editor");
    if (w) {
      drainUntil(*w, x, kRepaint);  // the first exposure after mapping
      child = x.Children(parent).at(0);
    }
  }
  // Requests of two connections are not ordered: our own round trip (the
  // liveness check) first, then the host's read-back.
  std::uint32_t PixelAt(int px, int py) {
    w->Alive();
    return x.GetImage(child, px, py, 1, 1).Pixel(0, 0) & 0xFFFFFF;
  }
  XClient x;
  xcb_window_t parent = 0, child = 0;
  std::unique_ptr<Window> w;
};

TEST(PanelWindowTest, OpenFailuresGiveNoWindow) {
  BREVIK_REQUIRE_X(server, 0);
  XClient x(*server);
  const xcb_window_t parent = x.CreateParent(0, 0, 20, 20);
  EXPECT_EQ(Window::OpenX11(0, kW, kH, "t"), nullptr);
  EXPECT_EQ(Window::OpenX11(parent, 0, kH, "t"), nullptr);
  EXPECT_EQ(Window::OpenX11(parent, kW, -3, "t"), nullptr);
  EXPECT_EQ(Window::OpenX11(x.UnusedId(), kW, kH, "t"), nullptr);
  {
    ScopedEnv noDisplay("DISPLAY", nullptr);
    EXPECT_EQ(Window::OpenX11(parent, kW, kH, "t"), nullptr);
  }
  EXPECT_TRUE(x.Children(parent).empty());
}

TEST(PanelWindowTest, PointerInputBecomesQueuedPanelEvents) {
  BREVIK_REQUIRE_X(server, 0);
  Panel p(*server);
  ASSERT_TRUE(p.w);
  p.x.MovePointer(kParentX + 12, kParentY + 70);
  p.x.KeyDown(0xFFE3);  // Control_L
  p.x.Press(1);
  p.x.MovePointer(kParentX + 12, kParentY + 20);
  p.x.Release(1);
  p.x.KeyUp(0xFFE3);
  std::vector<Event> got = drainUntil(*p.w, p.x, kButtonRelease);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front().Kind, kButtonPress);
  EXPECT_EQ(got.front().X, 12);
  EXPECT_EQ(got.front().Y, 70);
  EXPECT_EQ(got.front().Button, 1);
  EXPECT_EQ(got.front().Modifiers, unsigned{XCB_MOD_MASK_CONTROL});
  EXPECT_EQ(got[1].Kind, kPointerMotion);
  EXPECT_EQ(got[1].Y, 20);
  EXPECT_EQ(got[1].Button, 0);
  EXPECT_EQ(got[1].Modifiers, unsigned{XCB_MOD_MASK_CONTROL} | unsigned{XCB_BUTTON_MASK_1});
  EXPECT_EQ(got.back().Kind, kButtonRelease);
  EXPECT_EQ(got.back().Button, 1);
  for (const Event& e : got) {
    EXPECT_EQ(e.Key, 0u);
    EXPECT_EQ(e.Keycode, 0u);
    EXPECT_FALSE(e.HasText);
  }

  // One wheel notch down: a press and a release of button 5.
  p.x.Press(5);
  p.x.Release(5);
  got = drainUntil(*p.w, p.x, kButtonRelease);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Kind, kButtonPress);
  EXPECT_EQ(got[1].Kind, kButtonRelease);
  for (const Event& e : got) {
    EXPECT_EQ(e.Button, 5);
    EXPECT_EQ(e.X, 12);
    EXPECT_EQ(e.Y, 20);
  }
  for (int button : {4, 6, 7}) {
    p.x.Press(button);
    p.x.Release(button);
    got = drainUntil(*p.w, p.x, kButtonRelease);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Button, button);
    EXPECT_EQ(got[1].Button, button);
  }
}

TEST(PanelWindowTest, RepaintFocusAndIdleEvents) {
  BREVIK_REQUIRE_X(server, 0);
  Panel p(*server);
  ASSERT_TRUE(p.w);
  xcb_expose_event_t ex{};
  ex.response_type = XCB_EXPOSE;
  ex.window = p.child;
  p.x.Send(p.child, XCB_EVENT_MASK_EXPOSURE, &ex);
  std::vector<Event> got = drain(*p.w, p.x);
  ASSERT_EQ(got.size(), 1u);
  const Event zero{};
  EXPECT_EQ(got[0].Kind, kRepaint);
  EXPECT_EQ(std::tie(got[0].X, got[0].Y, got[0].Button, got[0].Modifiers, got[0].Key),
            std::tie(zero.X, zero.Y, zero.Button, zero.Modifiers, zero.Key));

  // An event the panel does not queue shows up as one idle event.
  xcb_client_message_event_t other{};
  other.response_type = XCB_CLIENT_MESSAGE;
  other.format = 32;
  other.window = p.child;
  other.type = XCB_ATOM_WM_NAME;
  p.x.Send(p.child, 0, &other);
  Event e;
  ASSERT_TRUE(p.w->Next(e));
  EXPECT_EQ(e.Kind, kIdle);
  EXPECT_EQ(e.X, 0);
  EXPECT_FALSE(p.w->Next(e));
  EXPECT_EQ(e.Kind, 0);

  xcb_unmap_window(p.x.conn(), p.child);
  got = drain(*p.w, p.x);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, kFocusLost);
}

TEST(PanelWindowTest, HostDestroyingItsWindowQueuesDestroyed) {
  BREVIK_REQUIRE_X(server, 0);
  Panel p(*server);
  ASSERT_TRUE(p.w);
  EXPECT_TRUE(p.w->Alive());
  p.x.Destroy(p.parent);
  std::vector<Event> got = drainUntil(*p.w, p.x, kDestroyed);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().Kind, kDestroyed);
  EXPECT_FALSE(p.w->Alive());
  EXPECT_FALSE(p.w->Capture());
  EXPECT_FALSE(p.w->Resize(kW, kH));
  const std::vector<std::uint8_t> frame = solid(kW, kH, 1, 2, 3);
  p.w->Draw(frame.data(), frame.size());  // nowhere to go, and no harm
  p.w->Close();
}

TEST(PanelWindowTest, DrawPresentsOnlyWholeFrames) {
  BREVIK_REQUIRE_X(server, 0);
  Panel p(*server);
  ASSERT_TRUE(p.w);
  const std::vector<std::uint8_t> red = solid(kW, kH, 255, 0, 0);
  p.w->Draw(red.data(), red.size() - 1);
  EXPECT_EQ(p.PixelAt(kW - 1, kH - 1), 0u);  // still the black background
  p.w->Draw(red.data(), red.size());
  EXPECT_EQ(p.PixelAt(kW - 1, kH - 1), 0xFF0000u);
  p.w->Draw(nullptr, red.size());

  // A failed resize keeps the old size, and Draw still expects it.
  EXPECT_FALSE(p.w->Resize(0, kH));
  EXPECT_FALSE(p.w->Resize(kW, -1));
  EXPECT_EQ(p.w->Width(), kW);
  EXPECT_EQ(p.w->Height(), kH);
  const std::vector<std::uint8_t> green = solid(kW, kH, 0, 255, 0);
  p.w->Draw(green.data(), green.size());
  EXPECT_EQ(p.PixelAt(kW - 1, kH - 1), 0x00FF00u);

  // After a resize the frame must have the new size.
  const std::uint32_t grown[] = {kW * 2, kH * 2};
  xcb_configure_window(p.x.conn(), p.parent, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, grown);
  p.x.Sync();
  ASSERT_TRUE(p.w->Resize(kW * 2, kH * 2));
  EXPECT_EQ(p.w->Width(), kW * 2);
  const std::vector<std::uint8_t> blue = solid(kW * 2, kH * 2, 0, 0, 255);
  p.w->Draw(green.data(), green.size());  // the old size is now short
  p.w->Draw(blue.data(), blue.size());
  EXPECT_EQ(p.PixelAt(kW * 2 - 1, kH * 2 - 1), 0x0000FFu);
  EXPECT_EQ(p.PixelAt(0, 0), 0x0000FFu);
}

TEST(PanelWindowTest, CaptureAndClose) {
  BREVIK_REQUIRE_X(server, 0);
  Panel p(*server);
  ASSERT_TRUE(p.w);
  EXPECT_TRUE(p.w->Capture());
  p.w->EndCapture();
  // The grab is gone: another client can take the pointer.
  xcb_connection_t* c = p.x.conn();
  auto* r = xcb_grab_pointer_reply(c,
                                   xcb_grab_pointer(c, 0, p.x.root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                    XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->status, XCB_GRAB_STATUS_SUCCESS);
  free(r);
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);

  // Events queued before Close are never read.
  p.x.Press(4);
  p.x.Release(4);
  p.x.Sync();
  p.w->Close();
  EXPECT_TRUE(p.x.Children(p.parent).empty());
  p.w->Close();  // twice is harmless
  EXPECT_FALSE(p.w->Alive());
  EXPECT_FALSE(p.w->Capture());
  p.w->EndCapture();
  EXPECT_FALSE(p.w->Resize(kW, kH));
  const std::vector<std::uint8_t> frame = solid(kW, kH, 1, 2, 3);
  p.w->Draw(frame.data(), frame.size());

  // Next on a closed window answers at once without asking the server:
  // with the server frozen, a round trip would hang.
  if (server->Pid() == 0) GTEST_SKIP() << "the X server is not ours to freeze";
  server->Freeze();
  auto f = std::async(std::launch::async, [&] {
    Event e;
    e.Kind = 9;
    const bool more = p.w->Next(e);
    return !more && e.Kind == 0;
  });
  const bool answered = f.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  server->Thaw();
  ASSERT_TRUE(answered) << "Next on a closed window waited for the server";
  EXPECT_TRUE(f.get());
}

TEST(PanelWindowTest, DroppingTheWindowClosesIt) {
  BREVIK_REQUIRE_X(server, 0);
  Panel p(*server);
  ASSERT_TRUE(p.w);
  EXPECT_EQ(p.x.Children(p.parent).size(), 1u);
  p.w.reset();
  EXPECT_TRUE(p.x.Children(p.parent).empty());
}

}  // namespace
}  // namespace norvel::kovpanel
