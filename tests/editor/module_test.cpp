// The editor of both classes through a built module, as a host runs it: createView, a frame with
// a run loop whose timer the test fires, a real parent window on an X server, real pointer input
// through XTest, and the begin/perform/end edits the host's component handler records.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "harmonizer/art/editor_art.h"
#include "harmonizer/art/editor_layout.h"
#include "host/frame.h"
#include "host/host.h"
#include "host/objects.h"
#include "native/xvfb_fixture.h"

using namespace vst3;
using norvel::testing::Captured;
using norvel::testing::XClient;
using norvel::testing::XServer;

namespace {

constexpr int kParentX = 40, kParentY = 300;  // room above for drags: the pointer stops at the screen's edge
// The harmonizer keeps normalized values in single precision; plain values follow to this much.
constexpr double kCents = 1e-2;
constexpr std::uint32_t kShiftL = 0xffe1, kControlL = 0xffe3, kAltL = 0xffe9;

// One editor of one class, opened the way hosts do it.
struct Editor {
  Editor(const XServer& server, const std::string& className, bool withRunLoop = true, int parentTop = kParentY)
      : x(server), frame(withRunLoop), top(parentTop) {
    factory = std::make_unique<testhost::FactoryRef>(testhost::SharedModule().getPluginFactory());
    early = className != "Quellon";
    inst = std::make_unique<testhost::Instance>(factory->get(), factory->ClassID(className));
    inst->component->lpVtbl->initialize(inst->component, nullptr);  // without an engine it may fail
    controller()->lpVtbl->setComponentHandler(controller(), handler.get());
    layout = brevik::art::editorLayoutFor(early);
  }
  ~Editor() {
    if (view != nullptr) view->lpVtbl->release(view);
    controller()->lpVtbl->setComponentHandler(controller(), nullptr);
    inst->component->lpVtbl->terminate(inst->component);
    inst.reset();
    if (parent != 0) x.Destroy(parent);
  }
  IEditController* controller() { return inst->controller; }

  // createView, setFrame, an optional scale, then attached into a fresh parent window.
  tresult open(float scale = 1) {
    view = controller()->lpVtbl->createView(controller(), "editor");
    if (view == nullptr) return kResultFalse;
    view->lpVtbl->setFrame(view, frame.get());
    if (scale != 1) {
      void* obj = nullptr;
      if (view->lpVtbl->queryInterface(view, IPlugViewContentScaleSupport_iid, &obj) != kResultOk) return kNoInterface;
      auto* s = static_cast<IPlugViewContentScaleSupport*>(obj);
      const tresult r = s->lpVtbl->setContentScaleFactor(s, scale);
      s->lpVtbl->release(s);
      if (r != kResultOk) return r;
    }
    parent = x.CreateParent(kParentX, top, 900, 600);
    return view->lpVtbl->attached(view, reinterpret_cast<void*>(std::uintptr_t{parent}), "X11EmbedWindowID");
  }
  xcb_window_t child() {
    const std::vector<xcb_window_t> c = x.Children(parent);
    return c.size() == 1 ? c[0] : 0;
  }
  void tick(int n = 1) {
    x.Sync();
    frame.fire(n);
  }
  double normalized(std::uint32_t id) { return controller()->lpVtbl->getParamNormalized(controller(), id); }
  double plain(std::uint32_t id) {
    return controller()->lpVtbl->normalizedParamToPlain(controller(), id, normalized(id));
  }
  double toNormalized(std::uint32_t id, double plainValue) {
    return controller()->lpVtbl->plainParamToNormalized(controller(), id, plainValue);
  }
  void setPlain(std::uint32_t id, double v) {
    controller()->lpVtbl->setParamNormalized(controller(), id, toNormalized(id, v));
  }
  // What the host shows for the parameter's current value.
  std::string shownText(std::uint32_t id) {
    String128 text{};
    if (controller()->lpVtbl->getParamStringByValue(controller(), id, normalized(id), text) != kResultOk) return "?";
    std::string s;
    for (const char16* c = text; *c != 0; ++c) s += static_cast<char>(*c);
    return s;
  }
  const brevik::art::editorDial& dial(int index) { return layout.dials[static_cast<std::size_t>(index)]; }
  // The dial's centre in root coordinates at the window's scale.
  int rootX(int lx, double scale = 1) { return kParentX + static_cast<int>(lx * scale); }
  int rootY(int ly, double scale = 1) { return top + static_cast<int>(ly * scale); }

  // What the editor must show: every dial's value as it is (the art holds the dial itself to its
  // travel), or the factory value a dial (by index) stands for.
  brevik::art::editorValues shown(const std::vector<std::pair<int, double>>& factoryValues = {}) {
    brevik::art::editorValues v{};
    v[0] = normalized(0);
    for (const brevik::art::editorDial& d : layout.dials)
      v[static_cast<std::size_t>(d.id)] = plain(static_cast<std::uint32_t>(d.id));
    for (const auto& [index, value] : factoryValues) v[static_cast<std::size_t>(dial(index).id)] = value;
    return v;
  }

  // A drag on a dial: press, moves of `step` pixels upwards, release, with a tick after each.
  void drag(int index, int steps, int step, std::vector<std::uint32_t> keys = {}) {
    const brevik::art::editorDial& d = dial(index);
    for (std::uint32_t k : keys) x.KeyDown(k);
    x.MovePointer(rootX(d.x), rootY(d.y));
    x.Press(1);
    tick();
    for (int i = 1; i <= steps; ++i) {
      x.MovePointer(rootX(d.x), rootY(d.y) - i * step);
      tick();
    }
    x.Release(1);
    for (std::uint32_t k : keys) x.KeyUp(k);
    tick();
  }
  void click(int rx, int ry, int button = 1, std::vector<std::uint32_t> keys = {}) {
    for (std::uint32_t k : keys) x.KeyDown(k);
    x.MovePointer(rx, ry);
    x.Press(button);
    x.Release(button);
    for (std::uint32_t k : keys) x.KeyUp(k);
    tick();
  }

  XClient x;
  testhost::PlugFrame frame;
  testhost::RecordingHandler handler;
  std::unique_ptr<testhost::FactoryRef> factory;
  std::unique_ptr<testhost::Instance> inst;
  IPlugView* view = nullptr;
  xcb_window_t parent = 0;
  int top;
  bool early = false;
  brevik::art::editorLayout layout;
};

std::string trace(const std::vector<testhost::RecordingHandler::Call>& calls) {
  std::string s;
  for (const auto& c : calls) s += c.method + " " + std::to_string(c.id) + "\n";
  return s;
}

// The window's pixels against the editor art: the two flat panels, which carry every dial and
// caption, must match exactly; the grain around them is random per window and is only checked to
// stay close to the panel colour. The editor draws on its own X connection, which the server may
// serve after ours: the picture is read again (for up to two seconds) until the frame has landed.
void expectEditorPicture(Editor& e, xcb_window_t w, int width, int height, const std::string& png,
                         const std::vector<std::pair<int, double>>& factoryValues = {}) {
  brevik::art::editorArt art = brevik::art::newEditorArt(e.layout, 7);
  const std::span<const std::uint8_t> want =
      brevik::art::render(art, brevik::art::layoutSize{width, height}, e.layout, e.shown(factoryValues));
  const int W = e.layout.size.Width;
  std::vector<std::string> mismatches;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e.x.Sync();
    const Captured cap = e.x.GetImage(w, 0, 0, width, height);
    ASSERT_EQ(cap.width, width);
    const std::vector<std::uint8_t> got = cap.RGBA();
    ASSERT_EQ(want.size(), got.size());
    mismatches.clear();
    for (int y = 0; y < height; ++y) {
      const int ly = y * 267 / height;
      for (int x = 0; x < width; ++x) {
        const int lx = x * W / width;
        const bool flat = lx >= 10 && lx <= W - 11 && ((ly >= 15 && ly <= 108) || (ly >= 158 && ly <= 251));
        for (int c = 0; c < 3; ++c) {
          const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4 + c;
          const int g = got[i], wv = want[i];
          const bool ok = flat ? g == wv : std::abs(g - wv) <= 40;
          if (!ok && mismatches.size() < 5) {
            mismatches.push_back(png + ": pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " +
                                 std::to_string(c) + " got " + std::to_string(g) + " want " + std::to_string(wv));
          }
        }
      }
    }
    if (mismatches.empty()) {
      EXPECT_TRUE(norvel::testing::SavePng(norvel::testing::ArtifactPath(png), got, width, height));
      return;
    }
  }
  for (const std::string& m : mismatches) ADD_FAILURE() << m;
}

TEST(EditorModule, OpensInsideTheHostWindowAndShowsTheArtOfEachClass) {
  BREVIK_REQUIRE_X(server, 24);
  for (const char* cls : {"Quellon", "Quellon (2009)"}) {
    SCOPED_TRACE(cls);
    Editor e(*server, cls);
    ASSERT_EQ(e.open(), kResultOk);
    const xcb_window_t w = e.child();
    ASSERT_NE(w, 0u);
    ViewRect r{};
    e.view->lpVtbl->getSize(e.view, &r);
    const int width = e.early ? 325 : 414;
    EXPECT_EQ(r.right, width);
    EXPECT_EQ(r.bottom, 267);
    ASSERT_EQ(e.frame.timers().size(), 1u);
    EXPECT_EQ(e.frame.timers()[0].milliseconds, 25u);
    e.tick();
    expectEditorPicture(e, w, width, 267, e.early ? "editor-quellon-2009.png" : "editor-quellon.png");

    // A value the host automates shows up within a tick.
    e.setPlain(e.early ? 4 : 5, e.early ? -7 : 12);
    e.setPlain(0, 1);
    e.tick();
    expectEditorPicture(e, w, width, 267,
                        e.early ? "editor-quellon-2009-automated.png" : "editor-quellon-automated.png");

    // A second attach is refused; removing leaves no window and no timer.
    EXPECT_EQ(e.view->lpVtbl->attached(e.view, reinterpret_cast<void*>(std::uintptr_t{e.parent}), "X11EmbedWindowID"),
              kResultFalse);
    EXPECT_EQ(e.view->lpVtbl->removed(e.view), kResultOk);
    e.x.Sync();
    EXPECT_TRUE(e.x.Children(e.parent).empty());
    EXPECT_TRUE(e.frame.timers().empty());
    EXPECT_EQ(e.frame.refs(), 2);  // the view's own reference only
    // And the view can be attached again.
    ASSERT_EQ(e.view->lpVtbl->attached(e.view, reinterpret_cast<void*>(std::uintptr_t{e.parent}), "X11EmbedWindowID"),
              kResultOk);
    EXPECT_NE(e.child(), 0u);
    e.view->lpVtbl->release(e.view);
    e.view = nullptr;
    e.x.Sync();
    EXPECT_TRUE(e.x.Children(e.parent).empty());
    EXPECT_TRUE(e.frame.timers().empty());
    EXPECT_EQ(e.frame.refs(), 1);
  }
}

TEST(EditorModule, ScaleTwoOpensAnEightTwentyEightByFiveThirtyFourWindow) {
  BREVIK_REQUIRE_X(server, 24);
  Editor e(*server, "Quellon", true, 100);  // the whole window on the screen, for GetImage
  ASSERT_EQ(e.open(2.0f), kResultOk);
  ASSERT_EQ(e.frame.resizeRequests.size(), 1u);
  EXPECT_EQ(e.frame.resizeRequests[0].right, 828);
  EXPECT_EQ(e.frame.resizeRequests[0].bottom, 534);
  ViewRect r{};
  e.view->lpVtbl->getSize(e.view, &r);
  EXPECT_EQ(r.right, 828);
  EXPECT_EQ(r.bottom, 534);
  const xcb_window_t w = e.child();
  ASSERT_NE(w, 0u);
  e.tick();
  EXPECT_EQ(e.x.Size(w), std::make_pair(828, 534));
  expectEditorPicture(e, w, 828, 534, "editor-quellon-scale2.png");

  // At scale 2 a click at window (392, 240) is logical (196, 120): the encoding switch.
  const double before = e.normalized(0);
  e.handler.clear();
  e.click(kParentX + 392, e.top + 240);
  EXPECT_EQ(trace(e.handler.calls()), "beginEdit 0\nperformEdit 0\nendEdit 0\n");
  EXPECT_EQ(e.normalized(0), 1 - before);

  // Bad scale factors and sizes are refused without harm.
  void* obj = nullptr;
  ASSERT_EQ(e.view->lpVtbl->queryInterface(e.view, IPlugViewContentScaleSupport_iid, &obj), kResultOk);
  auto* s = static_cast<IPlugViewContentScaleSupport*>(obj);
  EXPECT_EQ(s->lpVtbl->setContentScaleFactor(s, 0.49f), kResultFalse);
  EXPECT_EQ(s->lpVtbl->setContentScaleFactor(s, std::nanf("")), kInvalidArgument);
  EXPECT_EQ(s->lpVtbl->setContentScaleFactor(s, 8.01f), kResultFalse);
  s->lpVtbl->release(s);
  ViewRect zero{0, 0, 0, 0};
  EXPECT_EQ(e.view->lpVtbl->onSize(e.view, &zero), kInvalidArgument);
  ViewRect other{0, 0, 500, 300};
  EXPECT_EQ(e.view->lpVtbl->onSize(e.view, &other), kResultFalse);  // the logical size is fixed
  EXPECT_EQ(e.view->lpVtbl->canResize(e.view), kResultFalse);
}

TEST(EditorModule, PointerGesturesBecomeHostEdits) {
  BREVIK_REQUIRE_X(server, 24);
  Editor e(*server, "Quellon");
  ASSERT_EQ(e.open(), kResultOk);
  e.tick();
  const brevik::art::editorDial& detuneA = e.dial(0);
  // A plain drag up by 100 pixels: one gesture on Semi Tones A.
  e.setPlain(1, 0);
  e.setPlain(5, 0);
  e.handler.clear();
  e.drag(0, 4, 25);
  auto calls = e.handler.calls();
  EXPECT_EQ(trace(calls), "beginEdit 1\nperformEdit 1\nperformEdit 1\nperformEdit 1\nperformEdit 1\nendEdit 1\n");
  EXPECT_NEAR(e.plain(1), 0 + 100.0 / 400 * 40, kCents);
  // Each step's value went to the host exactly.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_NEAR(calls[4].value, e.normalized(1), 1e-7);
  EXPECT_NEAR(calls[1].value, e.toNormalized(1, 2.5), 1e-7);

  // With shift a tenth of that.
  e.setPlain(1, 0);
  e.handler.clear();
  e.drag(0, 4, 25, {kShiftL});
  calls = e.handler.calls();
  ASSERT_FALSE(calls.empty());  // no edit at all fails here instead of reading past the list
  EXPECT_EQ(calls.front().method, "beginEdit");
  EXPECT_EQ(calls.back().method, "endEdit");
  EXPECT_NEAR(e.plain(1), 1.0, kCents);

  // With alt both channels, detune in opposite directions, each gesture closed once.
  e.setPlain(1, 0);
  e.handler.clear();
  e.drag(0, 2, 50, {kAltL});
  EXPECT_EQ(
      trace(e.handler.calls()),
      "beginEdit 1\nperformEdit 1\nbeginEdit 5\nperformEdit 5\nperformEdit 1\nperformEdit 5\nendEdit 1\nendEdit 5\n");
  EXPECT_NEAR(e.plain(1), 10, kCents);
  EXPECT_NEAR(e.plain(5), -10, kCents);

  // Alt on a delay dial gives both channels the same value.
  e.handler.clear();
  e.drag(1, 1, 40, {kAltL});
  EXPECT_NEAR(e.plain(6), e.plain(2), 1e-4);
  EXPECT_GT(e.plain(2), e.dial(1).min);

  // Moving past the top stops at the maximum; a press without movement sends nothing.
  e.handler.clear();
  e.drag(0, 3, 200);
  EXPECT_NEAR(e.plain(1), 20, kCents);
  e.handler.clear();
  e.drag(0, 0, 0);
  EXPECT_TRUE(e.handler.calls().empty());

  // Ctrl-click resets: Lowpass A open (20 kHz), Mix A to 0 (50 %), Detune A to 0 cents.
  e.setPlain(3, 5000);
  e.setPlain(4, 70);
  e.handler.clear();
  e.click(e.rootX(e.dial(2).x), e.rootY(e.dial(2).y), 1, {kControlL});
  e.click(e.rootX(e.dial(3).x), e.rootY(e.dial(3).y), 1, {kControlL});
  e.click(e.rootX(detuneA.x), e.rootY(detuneA.y), 3, {kControlL});  // button 3 resets too
  EXPECT_EQ(trace(e.handler.calls()),
            "beginEdit 3\nperformEdit 3\nendEdit 3\nbeginEdit 4\nperformEdit 4\nendEdit 4\n"
            "beginEdit 1\nperformEdit 1\nendEdit 1\n");
  EXPECT_NEAR(e.plain(3), 20000, 1e-2);
  EXPECT_NEAR(e.plain(4), 0, 1e-3);
  EXPECT_NEAR(e.plain(1), 0, kCents);

  // Wheel notches come as presses and releases of buttons 4 and 5, which the editor ignores,
  // also over the encoding area and with control held.
  e.setPlain(1, 5);
  e.handler.clear();
  e.x.MovePointer(e.rootX(detuneA.x), e.rootY(detuneA.y));
  for (int b : {4, 5}) {
    e.x.Press(b);
    e.x.Release(b);
  }
  e.x.KeyDown(kControlL);
  for (int b : {4, 5}) {
    e.x.Press(b);
    e.x.Release(b);
  }
  e.x.KeyUp(kControlL);
  e.x.MovePointer(e.rootX(e.layout.encoding.Min.X + 5), e.rootY(e.layout.encoding.Min.Y + 5));
  e.x.Press(5);
  e.x.Release(5);
  e.tick();
  EXPECT_TRUE(e.handler.calls().empty()) << trace(e.handler.calls());
  EXPECT_NEAR(e.plain(1), 5, kCents);

  // Button 3 alone does nothing; the encoding area toggles.
  e.handler.clear();
  e.click(e.rootX(detuneA.x), e.rootY(detuneA.y), 3);
  EXPECT_TRUE(e.handler.calls().empty());
  const double enc = e.normalized(0);
  e.click(e.rootX(e.layout.encoding.Min.X + 5), e.rootY(e.layout.encoding.Min.Y + 5));
  EXPECT_EQ(trace(e.handler.calls()), "beginEdit 0\nperformEdit 0\nendEdit 0\n");
  EXPECT_EQ(e.normalized(0), 1 - enc);

  // A release outside the window still ends the gesture (the pointer is grabbed); a button-3
  // release does not.
  e.setPlain(1, 0);
  e.handler.clear();
  e.x.MovePointer(e.rootX(detuneA.x), e.rootY(detuneA.y));
  e.x.Press(1);
  e.tick();
  e.x.MovePointer(e.rootX(detuneA.x), e.rootY(detuneA.y) - 20);
  e.tick();
  e.x.Press(3);
  e.x.Release(3);
  e.tick();
  calls = e.handler.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().method, "performEdit");
  e.x.MovePointer(5, 5);  // far outside the parent
  e.x.Release(1);
  e.tick();
  EXPECT_EQ(trace(e.handler.calls()), "beginEdit 1\nperformEdit 1\nperformEdit 1\nendEdit 1\n");
}

// What a project may hold beyond the dials' travel, for the test below: a value per dial title for
// rows A and B (with the encoding switched too), or a saved project to load.
struct beyondCase {
  const char* name;
  std::vector<std::tuple<std::string, double, double>> dials;
  const char* state;  // file of BREVIK_STATES_DIR, per class: current, 2009
  const char* state2009;
  // What the low-pass dials stand for (rows A, B) where the saved project holds factory values
  // below their minimum; the host's plain values show only the minimum.
  std::vector<std::pair<int, double>> factoryValues;
};

const beyondCase kBeyond[] = {
    {"fresh", {}, nullptr, nullptr, {}},
    {"below", {{"Detune", -12000, -300}, {"Delay", 0, 0}}, nullptr, nullptr, {}},
    {"above", {{"Detune", 700, 12000}, {"Delay", 200, 80.5}}, nullptr, nullptr, {}},
    // Saved before: Delay B at 0 and the low-passes' factory values 0 Hz and 1 Hz.
    {"saved", {}, "quellon-default.state", "quellon-2009-default.state", {{2, 0}, {6, 1}}},
};

// Opening and closing the editor edits nothing, whatever the project holds: no gesture, no edit,
// no dirty mark, every parameter and the whole state as they were. A dial beyond its travel shows
// its nearest end, and its caption the value itself.
TEST(EditorModule, OpeningAndClosingEditsNothingWhateverTheValues) {
  BREVIK_REQUIRE_X(server, 24);
  for (const char* cls : {"Quellon", "Quellon (2009)"}) {
    for (const beyondCase& c : kBeyond) {
      SCOPED_TRACE(std::string(cls) + " " + c.name);
      Editor e(*server, cls);
      if (const char* file = e.early ? c.state2009 : c.state) {
        std::ifstream in(std::string(BREVIK_STATES_DIR) + "/" + file, std::ios::binary);
        const std::vector<std::uint8_t> saved{std::istreambuf_iterator<char>(in), {}};
        ASSERT_EQ(e.inst->setComponentState(saved), kResultOk);
        ASSERT_EQ(e.inst->setControllerState(saved), kResultOk);
      }
      for (const auto& [title, a, b] : c.dials) {
        for (const brevik::art::editorDial& d : e.layout.dials) {
          if (d.title == title) e.setPlain(static_cast<std::uint32_t>(d.id), d.id < d.linkedID ? a : b);
        }
      }
      if (!c.dials.empty()) e.setPlain(0, 1);
      std::vector<std::pair<int, double>> factory;
      if (!e.early) factory = c.factoryValues;
      for (const auto& [index, v] : factory) {
        EXPECT_EQ(e.shownText(static_cast<std::uint32_t>(e.dial(index).id)), std::to_string(static_cast<int>(v)));
      }
      const int count = e.controller()->lpVtbl->getParameterCount(e.controller());
      auto values = [&] {
        std::vector<double> v;
        for (int i = 0; i < count; ++i) {
          ParameterInfo info{};
          e.controller()->lpVtbl->getParameterInfo(e.controller(), i, &info);
          v.push_back(e.normalized(info.id));
        }
        return v;
      };
      const std::vector<double> before = values();
      const std::vector<std::uint8_t> state = e.inst->componentState();
      e.handler.clear();

      ASSERT_EQ(e.open(), kResultOk);
      e.tick(3);
      const std::string artifact = std::string("editor-") + (e.early ? "quellon-2009-" : "quellon-") + c.name + ".png";
      expectEditorPicture(e, e.child(), e.layout.size.Width, 267, artifact, factory);
      ASSERT_EQ(e.view->lpVtbl->removed(e.view), kResultOk);
      e.view->lpVtbl->release(e.view);
      e.view = nullptr;

      EXPECT_EQ(trace(e.handler.calls()), "");
      EXPECT_EQ(values(), before);
      EXPECT_TRUE(e.inst->componentState() == state) << "the saved state changed";
    }
  }
}

TEST(EditorModule, TheHostWindowDestroyedFromOutside) {
  BREVIK_REQUIRE_X(server, 24);
  Editor e(*server, "Quellon");
  ASSERT_EQ(e.open(), kResultOk);
  e.tick();
  e.x.Destroy(e.parent);
  e.parent = 0;
  e.tick();
  // The editor noticed, closed its window and stopped its timer.
  EXPECT_TRUE(e.frame.timers().empty());
  EXPECT_EQ(e.frame.unregistered, 1);
  e.tick();
  // The host's removed still answers; a fresh attach works.
  e.view->lpVtbl->removed(e.view);
  e.parent = e.x.CreateParent(kParentX, kParentY, 500, 300);
  ASSERT_EQ(e.view->lpVtbl->attached(e.view, reinterpret_cast<void*>(std::uintptr_t{e.parent}), "X11EmbedWindowID"),
            kResultOk);
  EXPECT_NE(e.child(), 0u);
}

TEST(EditorModule, BadHostsAndBadParentsFailCleanly) {
  BREVIK_REQUIRE_X(server, 24);
  {
    // No run loop: the attach fails and leaves no window.
    Editor e(*server, "Quellon", false);
    EXPECT_EQ(e.open(), kResultFalse);
    e.x.Sync();
    EXPECT_TRUE(e.x.Children(e.parent).empty());
    EXPECT_TRUE(e.handler.calls().empty());
  }
  {
    Editor e(*server, "Quellon");
    e.view = e.controller()->lpVtbl->createView(e.controller(), "Editor");
    EXPECT_EQ(e.view, nullptr);
    e.view = e.controller()->lpVtbl->createView(e.controller(), "editor");
    ASSERT_NE(e.view, nullptr);
    e.view->lpVtbl->setFrame(e.view, e.frame.get());
    const xcb_window_t missing = e.x.UnusedId();
    EXPECT_EQ(e.view->lpVtbl->attached(e.view, reinterpret_cast<void*>(std::uintptr_t{missing}), "X11EmbedWindowID"),
              kResultFalse);
    EXPECT_EQ(e.view->lpVtbl->attached(e.view, nullptr, "X11EmbedWindowID"), kInvalidArgument);
    e.parent = e.x.CreateParent(kParentX, kParentY, 500, 300);
    {
      norvel::testing::ScopedEnv noDisplay("DISPLAY", nullptr);
      EXPECT_EQ(e.view->lpVtbl->attached(e.view, reinterpret_cast<void*>(std::uintptr_t{e.parent}), "X11EmbedWindowID"),
                kResultFalse);
    }
    EXPECT_TRUE(e.frame.timers().empty());
    EXPECT_EQ(e.view->lpVtbl->removed(e.view), kResultFalse);
    EXPECT_EQ(e.view->lpVtbl->onFocus(e.view, 0), kResultFalse);
    ASSERT_EQ(e.view->lpVtbl->attached(e.view, reinterpret_cast<void*>(std::uintptr_t{e.parent}), "X11EmbedWindowID"),
              kResultOk);
    EXPECT_EQ(e.view->lpVtbl->onKeyDown(e.view, 'a', 0, 0), kResultFalse);
    EXPECT_EQ(e.view->lpVtbl->onWheel(e.view, 1), kResultFalse);
    EXPECT_EQ(e.view->lpVtbl->onFocus(e.view, 0), kResultTrue);
  }
}

}  // namespace
