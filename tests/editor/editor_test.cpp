// The editor model on its own, against a real X server: its dial maps, the scale and size rules,
// its attachment errors, drawing only when values changed, and the window's pixels against the
// editor's own frame.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formats/vst3/bridge/bridge.h"
#include "formats/vst3/bridge/component.h"
#include "harmonizer/editor/editor.h"
#include "host/objects.h"
#include "harmonizer/processor.h"
#include "framework/hostio/error_codes.h"
#include "formats/vst3/wrapper.h"
#include "native/xvfb_fixture.h"

using norvel::EditorSize;
using norvel::Error;

namespace {

// These tests make instances without the module's start-up code: install the bridge as it does.
[[maybe_unused]] const bool bridgeInstalled = (norvelInstallBridge(), true);

// The component handler the editor talks to: it records through a recording handler and lets a
// test act inside beginEdit, the way a host may close the editor or take its focus while it is
// being told of an edit.
struct ReenteringHandler {
  vst3::IComponentHandler base;
  vst3::IComponentHandler* record;
  std::function<void()> onBegin;

  static ReenteringHandler* self(vst3::IComponentHandler* h) { return reinterpret_cast<ReenteringHandler*>(h); }
  static vst3::IComponentHandler* inner(vst3::IComponentHandler* h) { return self(h)->record; }
  static vst3::tresult query(vst3::IComponentHandler*, const vst3::TUID, void** obj) {
    if (obj != nullptr) *obj = nullptr;
    return vst3::kNoInterface;
  }
  static vst3::uint32 ref(vst3::IComponentHandler*) { return 1; }
  static vst3::tresult begin(vst3::IComponentHandler* h, vst3::ParamID id) {
    const vst3::tresult r = inner(h)->lpVtbl->beginEdit(inner(h), id);
    if (self(h)->onBegin) self(h)->onBegin();
    return r;
  }
  static vst3::tresult perform(vst3::IComponentHandler* h, vst3::ParamID id, vst3::ParamValue v) {
    return inner(h)->lpVtbl->performEdit(inner(h), id, v);
  }
  static vst3::tresult end(vst3::IComponentHandler* h, vst3::ParamID id) {
    return inner(h)->lpVtbl->endEdit(inner(h), id);
  }
  static vst3::tresult restart(vst3::IComponentHandler* h, vst3::int32 flags) {
    return inner(h)->lpVtbl->restartComponent(inner(h), flags);
  }
  static constexpr vst3::IComponentHandlerVtbl vtbl{query, ref, ref, begin, perform, end, restart};
};

std::string trace(const std::vector<testhost::RecordingHandler::Call>& calls) {
  std::string s;
  for (const auto& c : calls) s += c.method + " " + std::to_string(c.id) + "\n";
  return s;
}

// A processor inside a real component, and an editor whose context the test plays.
struct Model {
  explicit Model(bool early) {
    component = norvel::newInstance(std::make_unique<brevik::processor>(early));
    wrapper = norvel::getComponent(reinterpret_cast<Component*>(component)->coreComponent);
    wrapper->setComponentHandler(&host.base);
    proc = static_cast<brevik::processor*>(wrapper->component->processor());
    norvel::EditorContext c;
    c.Parameters = norvel::EditorParameters(&wrapper->component->instance());
    c.startTimer = [this](std::int64_t ns, norvel::EditorTick t) -> norvel::EditorTimerStart {
      if (duringTimerStart) duringTimerStart();
      if (timerError) return {nullptr, timerError};
      interval = ns;
      tick = std::move(t);
      return {[this] {
                ++stops;
                tick = nullptr;
              },
              {}};
    };
    c.resize = [this](EditorSize s) -> Error {
      resizes.push_back(s);
      if (duringResize) duringResize();
      return resizeError;
    };
    editor = std::make_unique<brevik::editor::brevikEditor>(*proc, std::move(c));
  }
  ~Model() {
    editor.reset();
    wrapper->setComponentHandler(nullptr);
    component->lpVtbl->release(component);
  }
  void setPlain(int id, double v) { proc->controls()[static_cast<std::size_t>(id)]->SetPlain(v); }
  double plain(int id) { return proc->controls()[static_cast<std::size_t>(id)]->GetPlain(); }

  testhost::RecordingHandler handler;
  ReenteringHandler host{{&ReenteringHandler::vtbl}, handler.get(), {}};
  vst3::IComponent* component = nullptr;
  norvel::componentWrapper* wrapper = nullptr;
  brevik::processor* proc = nullptr;
  std::unique_ptr<brevik::editor::brevikEditor> editor;
  norvel::EditorTick tick;
  std::function<void()> duringTimerStart, duringResize;
  std::int64_t interval = 0;
  int stops = 0;
  Error timerError, resizeError;
  std::vector<EditorSize> resizes;
};

TEST(EditorModel, DialMapsAndHits) {
  const brevik::art::editorLayout modern = brevik::art::editorLayoutFor(false);
  const brevik::art::editorDial& detune = modern.dials[0];
  const brevik::art::editorDial& delay = modern.dials[1];
  EXPECT_EQ(brevik::art::dialPosition(detune, 0), 0.5);
  EXPECT_EQ(brevik::editor::dragMap(detune, 0, 100), 10);
  EXPECT_EQ(brevik::editor::dragMap(detune, 0, 1000), 20);  // stops at the top
  EXPECT_EQ(brevik::editor::dragMap(detune, 0, -1000), -20);
  // A full sweep is 400 logical pixels whatever the curve.
  EXPECT_NEAR(brevik::editor::dragMap(delay, delay.min, 400), 80, 1e-9);
  EXPECT_NEAR(brevik::editor::dragMap(delay, brevik::editor::dragMap(delay, 10, 37), -37), 10, 1e-9);
  EXPECT_GT(brevik::art::dialPosition(delay, 10), 10.0 / 80);  // the curve spreads small delays
  // A value that is not a number sits at the bottom, and a drag from it starts there.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(brevik::art::dialPosition(detune, nan), 0);
  EXPECT_EQ(brevik::editor::dragMap(detune, nan, 0), -20);
  EXPECT_TRUE(brevik::editor::dialHits(detune, detune.x - 18, detune.y - 18));
  EXPECT_FALSE(brevik::editor::dialHits(detune, detune.x + 18, detune.y));
  EXPECT_FALSE(brevik::editor::dialHits(detune, detune.x, detune.y + 18));
}

TEST(EditorModel, SizesScaleAndPlatform) {
  Model m(false);
  brevik::editor::brevikEditor& e = *m.editor;
  EXPECT_EQ(e.InitialSize(), (EditorSize{414, 267}));
  EXPECT_TRUE(e.SupportsPlatform("X11EmbedWindowID"));
  EXPECT_FALSE(e.SupportsPlatform("x11embedwindowid"));
  EXPECT_EQ(e.SetScaleFactor(0.49f).Message(), "invalid Brevik editor scale");
  EXPECT_EQ(e.SetScaleFactor(std::nanf("")).Message(), "invalid Brevik editor scale");
  EXPECT_EQ(e.SetScaleFactor(8.5f).Message(), "invalid Brevik editor scale");
  EXPECT_FALSE(e.SetScaleFactor(1.5f));
  EXPECT_EQ(e.target(), (EditorSize{621, 401}));
  EXPECT_EQ(e.InitialSize(), (EditorSize{621, 401}));
  EXPECT_TRUE(m.resizes.empty());  // no window: nothing to ask the host
  EXPECT_EQ(e.Resize({414, 267}).Message(), "Brevik has a fixed logical editor size");
  EXPECT_FALSE(e.Resize({621, 401}));
  EXPECT_EQ(e.size(), (EditorSize{621, 401}));
  EXPECT_FALSE(e.SetScaleFactor(0.5f));
  EXPECT_EQ(e.target(), (EditorSize{207, 134}));  // 133.5 rounds away from zero

  Model early(true);
  EXPECT_EQ(early.editor->InitialSize(), (EditorSize{325, 267}));
  EXPECT_FALSE(early.editor->SetScaleFactor(8));
  EXPECT_EQ(early.editor->target(), (EditorSize{2600, 2136}));
}

TEST(EditorModel, AttachErrors) {
  Model m(false);
  brevik::editor::brevikEditor& e = *m.editor;
  EXPECT_EQ(e.Attach("HWND", 5).Message(), "invalid Brevik X11 attachment");
  EXPECT_EQ(e.Attach("X11EmbedWindowID", 0).Message(), "invalid Brevik X11 attachment");
  {
    norvel::testing::ScopedEnv noDisplay("DISPLAY", nullptr);
    EXPECT_EQ(e.Attach("X11EmbedWindowID", 5).Message(), "could not open Brevik X11 editor");
  }
  BREVIK_REQUIRE_X(server, 24);
  norvel::testing::XClient x(*server);
  EXPECT_EQ(e.Attach("X11EmbedWindowID", x.UnusedId()).Message(), "could not open Brevik X11 editor");
  const xcb_window_t parent = x.CreateParent(10, 10, 500, 300);
  m.timerError = norvel::hostio::ErrNotImplemented;
  EXPECT_TRUE(e.Attach("X11EmbedWindowID", parent).Is(norvel::hostio::ErrNotImplemented));
  x.Sync();
  EXPECT_TRUE(x.Children(parent).empty());  // the window went again
  EXPECT_EQ(e.window(), nullptr);
  m.timerError = {};
  ASSERT_FALSE(e.Attach("X11EmbedWindowID", parent));
  EXPECT_EQ(m.interval, 25'000'000);
  EXPECT_EQ(e.Attach("X11EmbedWindowID", parent).Message(), "invalid Brevik X11 attachment");
  e.Remove();
  EXPECT_EQ(m.stops, 1);
  e.Remove();  // a second remove does nothing
  EXPECT_EQ(m.stops, 1);
  x.Destroy(parent);
}

TEST(EditorModel, AttachFailsCleanlyWhenTheHostRemovesTheEditorMidway) {
  BREVIK_REQUIRE_X(server, 24);
  norvel::testing::XClient x(*server);
  {
    // Removed from inside the timer registration: the timer it got is stopped again.
    Model m(false);
    const xcb_window_t parent = x.CreateParent(0, 0, 500, 300);
    m.duringTimerStart = [&] { m.editor->Remove(); };
    EXPECT_EQ(m.editor->Attach("X11EmbedWindowID", parent).Message(), "Brevik removed during timer registration");
    EXPECT_EQ(m.stops, 1);
    EXPECT_EQ(m.editor->window(), nullptr);
    x.Sync();
    EXPECT_TRUE(x.Children(parent).empty());
    x.Destroy(parent);
  }
  {
    // Removed while the host is asked for the scaled size, with values beyond the dials' travel:
    // nothing reaches the host and the timer is stopped again.
    Model m(false);
    const xcb_window_t parent = x.CreateParent(0, 0, 500, 300);
    m.setPlain(brevik::kSemiTonesA, -300);
    m.setPlain(brevik::kSemiTonesB, 300);
    m.handler.clear();
    ASSERT_FALSE(m.editor->SetScaleFactor(2));
    m.duringResize = [&] { m.editor->Remove(); };
    EXPECT_EQ(m.editor->Attach("X11EmbedWindowID", parent).Message(), "Brevik removed during attachment");
    EXPECT_EQ(trace(m.handler.calls()), "");
    EXPECT_NEAR(m.plain(brevik::kSemiTonesA), -300, 1e-2);
    EXPECT_NEAR(m.plain(brevik::kSemiTonesB), 300, 1e-2);
    EXPECT_EQ(m.stops, 1);
    EXPECT_EQ(m.editor->window(), nullptr);
    x.Sync();
    EXPECT_TRUE(x.Children(parent).empty());
    x.Destroy(parent);
  }
}

TEST(EditorModel, ARefusedResizeKeepsTheTargetAtTheWindowSize) {
  BREVIK_REQUIRE_X(server, 24);
  norvel::testing::XClient x(*server);
  Model m(false);
  brevik::editor::brevikEditor& e = *m.editor;
  const xcb_window_t parent = x.CreateParent(0, 0, 900, 600);
  ASSERT_FALSE(e.SetScaleFactor(2));
  m.resizeError = norvel::hostio::ErrNotImplemented;
  // The window opens at its logical size; the host's refusal does not fail the attachment.
  ASSERT_FALSE(e.Attach("X11EmbedWindowID", parent));
  ASSERT_EQ(m.resizes.size(), 1u);
  EXPECT_EQ(m.resizes[0], (EditorSize{828, 534}));
  EXPECT_EQ(e.target(), (EditorSize{414, 267}));
  EXPECT_EQ(e.InitialSize(), (EditorSize{414, 267}));
  // A new scale the host refuses while the window is open is an error and changes nothing.
  EXPECT_TRUE(e.SetScaleFactor(1.5f).Is(norvel::hostio::ErrNotImplemented));
  ASSERT_EQ(m.resizes.size(), 2u);
  EXPECT_EQ(m.resizes[1], (EditorSize{621, 401}));
  EXPECT_EQ(e.target(), (EditorSize{414, 267}));
  EXPECT_FALSE(e.Resize({414, 267}));
  e.Remove();
  x.Destroy(parent);
}

TEST(EditorModel, DrawsOnlyWhenValuesChangeAndShowsItsOwnFrame) {
  BREVIK_REQUIRE_X(server, 24);
  norvel::testing::XClient x(*server);
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    Model m(false);
    brevik::editor::brevikEditor& e = *m.editor;
    const xcb_window_t parent = x.CreateParent(0, 0, 900, 600);
    ASSERT_FALSE(e.SetScaleFactor(scale));
    ASSERT_FALSE(e.Attach("X11EmbedWindowID", parent));
    if (scale != 1) {
      // The host answered the request with this size.
      ASSERT_EQ(m.resizes.size(), 1u);
      EXPECT_EQ(m.resizes[0], (EditorSize{828, 534}));
      ASSERT_FALSE(e.Resize(m.resizes[0]));
    }
    const int w = e.size().Width, h = e.size().Height;
    x.Sync();
    m.tick();  // the server's first exposure of the new window repaints once
    const std::uint64_t drawn = e.draws();
    m.tick();
    m.tick();
    EXPECT_EQ(e.draws(), drawn);  // nothing changed, nothing drawn
    m.setPlain(brevik::kMixB, -50);
    m.tick();
    EXPECT_EQ(e.draws(), drawn + 1);
    m.tick();
    EXPECT_EQ(e.draws(), drawn + 1);

    // The window shows exactly the editor's frame.
    const std::vector<xcb_window_t> children = x.Children(parent);
    ASSERT_EQ(children.size(), 1u);
    // The editor draws on its own connection, which the server may serve after ours: read the
    // picture again (for up to two seconds) until the frame has landed.
    const std::span<const std::uint8_t> frame = e.lastFrame();
    std::vector<std::uint8_t> got;
    std::vector<std::size_t> wrong;
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      x.Sync();
      got = x.GetImage(children[0], 0, 0, w, h).RGBA();
      ASSERT_EQ(frame.size(), got.size());
      wrong.clear();
      for (std::size_t i = 0; i < got.size() && wrong.size() < 5; ++i) {
        if (i % 4 != 3 && got[i] != frame[i]) wrong.push_back(i);
      }
      if (wrong.empty()) break;
    }
    for (std::size_t i : wrong) ADD_FAILURE() << "byte " << i;
    EXPECT_TRUE(norvel::testing::SavePng(
        norvel::testing::ArtifactPath(scale == 1 ? "editor-model.png" : "editor-model-scale2.png"), got, w, h));

    // An exposure redraws.
    xcb_expose_event_t ex{};
    ex.response_type = XCB_EXPOSE;
    ex.window = children[0];
    ex.width = static_cast<std::uint16_t>(w);
    ex.height = static_cast<std::uint16_t>(h);
    x.Send(children[0], XCB_EVENT_MASK_EXPOSURE, &ex);
    m.tick();
    EXPECT_EQ(e.draws(), drawn + 2);
    x.Destroy(parent);
    m.tick();  // destroyed from outside: the editor removes itself
    EXPECT_EQ(e.window(), nullptr);
    EXPECT_EQ(m.stops, 1);
  }
}

TEST(EditorModel, GesturesEndWithFocusAndWithRemove) {
  BREVIK_REQUIRE_X(server, 24);
  norvel::testing::XClient x(*server);
  Model m(false);
  brevik::editor::brevikEditor& e = *m.editor;
  const xcb_window_t parent = x.CreateParent(0, 0, 500, 300);
  ASSERT_FALSE(e.Attach("X11EmbedWindowID", parent));
  m.setPlain(brevik::kSemiTonesA, 0);
  m.handler.clear();
  const brevik::art::editorDial& d = e.layout().dials[0];
  e.press(d.x, d.y, 1, 0);
  EXPECT_EQ(e.active(), 0);
  e.motion(d.x, d.y, 0);  // no movement: nothing sent
  EXPECT_TRUE(m.handler.calls().empty());
  e.motion(d.x, d.y - 10, brevik::editor::kAltMask);
  EXPECT_EQ(e.editing(), (1u << 1) | (1u << 5));
  e.press(d.x, d.y, 1, 0);  // ignored while dragging
  e.OnFocus(true);
  EXPECT_EQ(e.active(), 0);
  e.OnFocus(false);
  EXPECT_EQ(e.active(), -1);
  EXPECT_EQ(e.editing(), 0);
  const auto calls = m.handler.calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[4].method, "endEdit");
  EXPECT_EQ(calls[5].method, "endEdit");
  EXPECT_NEAR(m.plain(brevik::kSemiTonesA), 1, 1e-2);
  EXPECT_NEAR(m.plain(brevik::kSemiTonesB), -1, 1e-2);

  // Removing the editor mid-gesture closes the open edits too.
  e.press(d.x, d.y, 1, 0);
  e.motion(d.x, d.y - 10, 0);
  m.handler.clear();
  e.Remove();
  ASSERT_EQ(m.handler.calls().size(), 1u);
  EXPECT_EQ(m.handler.calls()[0].method, "endEdit");
  x.Destroy(parent);
}

TEST(EditorModel, AnEditIsDroppedWhenTheHostEndsItsWindowOrGestureInsideBeginEdit) {
  BREVIK_REQUIRE_X(server, 24);
  norvel::testing::XClient x(*server);
  const xcb_window_t parent = x.CreateParent(0, 0, 500, 300);
  {
    // A Ctrl+Alt reset of Detune A, and the host removes the editor while told of it.
    Model m(false);
    brevik::editor::brevikEditor& e = *m.editor;
    ASSERT_FALSE(e.Attach("X11EmbedWindowID", parent));
    m.setPlain(brevik::kSemiTonesA, 5);
    m.setPlain(brevik::kSemiTonesB, 7);
    m.handler.clear();
    m.host.onBegin = [&] { e.Remove(); };
    const brevik::art::editorDial& d = e.layout().dials[0];
    e.press(d.x, d.y, 1, brevik::editor::kControlMask | brevik::editor::kAltMask);
    EXPECT_EQ(trace(m.handler.calls()), "beginEdit 1\nendEdit 1\n");
    EXPECT_EQ(e.window(), nullptr);
    EXPECT_NEAR(m.plain(brevik::kSemiTonesA), 5, 1e-2);
    EXPECT_NEAR(m.plain(brevik::kSemiTonesB), 7, 1e-2);
  }
  {
    // An Alt drag of Detune A, and the host takes the focus while told of its first step.
    Model m(false);
    brevik::editor::brevikEditor& e = *m.editor;
    ASSERT_FALSE(e.Attach("X11EmbedWindowID", parent));
    m.setPlain(brevik::kSemiTonesA, 0);
    m.setPlain(brevik::kSemiTonesB, 0);
    m.handler.clear();
    const brevik::art::editorDial& d = e.layout().dials[0];
    e.press(d.x, d.y, 1, 0);
    ASSERT_EQ(e.active(), 0);
    m.host.onBegin = [&] { e.OnFocus(false); };
    e.motion(d.x, d.y - 10, brevik::editor::kAltMask);
    EXPECT_EQ(trace(m.handler.calls()), "beginEdit 1\nendEdit 1\n");
    EXPECT_EQ(e.editing(), 0);
    EXPECT_EQ(e.active(), -1);
    EXPECT_NEAR(m.plain(brevik::kSemiTonesA), 0, 1e-2);
    EXPECT_NEAR(m.plain(brevik::kSemiTonesB), 0, 1e-2);
    e.Remove();
  }
  x.Destroy(parent);
}

}  // namespace

namespace {

// A dial whose value lies beyond its travel (a detune or a delay that a host or an automation set,
// a factory value below the low-pass that banks saved before hold) shows its nearest end and, in
// its caption, the value itself. Nothing is sent until the user moves the dial: a drag moves it
// from where it shows, a step that would take it further beyond its end changes nothing, and a
// reset still resets.
TEST(EditorModel, ADialBeyondItsTravelShowsItsNearestEndAndMovesOnlyWhenTheUserMovesIt) {
  BREVIK_REQUIRE_X(server, 24);
  norvel::testing::XClient x(*server);
  const xcb_window_t parent = x.CreateParent(0, 0, 500, 300);
  struct beyond {
    bool early;
    int dial;  // index into the layout's dials
    double value;
    bool factoryValue;  // held as a factory value below the parameter's minimum
    const char* caption;
  };
  const beyond cases[] = {
      {false, 0, -300, false, "-300 Cent"}, {false, 4, 12000, false, "12000 Cent"},
      {false, 1, 0, false, "0 ms"},         {false, 5, 200, false, "200 ms"},
      {false, 2, 0, true, "0 Hz"},          {false, 6, 1, true, "1 Hz"},
      {true, 0, 700, false, "700 Cent"},    {true, 3, -12000, false, "-12000 Cent"},
      {true, 1, 0, false, "0 ms"},          {true, 4, 80.5, false, "80.5 ms"},
  };
  for (const beyond& c : cases) {
    Model m(c.early);
    brevik::editor::brevikEditor& e = *m.editor;
    const brevik::art::editorDial d = e.layout().dials[static_cast<std::size_t>(c.dial)];
    SCOPED_TRACE((c.early ? "2009 " : "current ") + d.title + " " + std::to_string(d.id) + " at " +
                 std::to_string(c.value));
    const double end = std::clamp(c.value, d.min, d.max);
    norvel::param::Parameter* factory = nullptr;
    for (std::size_t i = 0; i < m.proc->aliases().size(); ++i) {
      if (brevik::aliasIDs[i] == d.id) factory = m.proc->aliases()[i].get();
    }
    ASSERT_EQ(factory != nullptr, c.factoryValue);
    auto hold = [&](double v) {
      m.setPlain(d.id, c.factoryValue ? d.min : v);
      if (factory != nullptr) factory->SetNormalized(brevik::encodeAlias(v, d.min));
    };
    auto pixels = [&] { return std::vector<std::uint8_t>(e.lastFrame().begin(), e.lastFrame().end()); };
    // The dial's square of a frame at the logical size.
    auto dialSquare = [&](const std::vector<std::uint8_t>& frame) {
      std::vector<std::uint8_t> square;
      const int W = e.layout().size.Width;
      for (int y = d.y - 18; y < d.y + 18; ++y) {
        const auto row = frame.begin() + (static_cast<std::ptrdiff_t>(y) * W + d.x - 18) * 4;
        square.insert(square.end(), row, row + 36 * 4);
      }
      return square;
    };

    hold(c.value);
    m.handler.clear();
    ASSERT_FALSE(e.Attach("X11EmbedWindowID", parent));
    m.tick();
    m.tick();
    EXPECT_EQ(trace(m.handler.calls()), "");
    EXPECT_NEAR(e.dialValue(d), c.value, 1e-9);
    EXPECT_EQ(brevik::art::caption(d, e.dialValue(d)), c.caption);
    EXPECT_EQ(brevik::art::dialFrameIndex(d, e.dialValue(d)), c.value < d.min ? 0 : 64);
    const std::vector<std::uint8_t> shown = pixels();
    hold(end);
    m.tick();
    EXPECT_EQ(dialSquare(pixels()), dialSquare(shown));
    hold(c.value);
    m.tick();

    // Pressed, then moved further beyond the end by 10 pixels and back towards the travel by 10.
    const int away = c.value < d.min ? 10 : -10;
    e.press(d.x, d.y, 1, 0);
    ASSERT_EQ(e.active(), c.dial);
    e.motion(d.x, d.y + away, 0);
    EXPECT_EQ(trace(m.handler.calls()), "");
    EXPECT_NEAR(e.dialValue(d), c.value, 1e-9);
    e.motion(d.x, d.y, 0);
    e.finish();
    const std::string id = std::to_string(d.id);
    EXPECT_EQ(trace(m.handler.calls()), "beginEdit " + id + "\nperformEdit " + id + "\nendEdit " + id + "\n");
    EXPECT_NEAR(m.plain(d.id), brevik::editor::dragMap(d, end, away), std::abs(end) * 1e-5 + 1e-3);
    if (factory != nullptr) {
      EXPECT_EQ(factory->GetNormalized(), 0);  // the dial's own value now
    }

    // A reset from beyond the travel.
    hold(c.value);
    m.handler.clear();
    e.press(d.x, d.y, 1, brevik::editor::kControlMask);
    EXPECT_EQ(trace(m.handler.calls()), "beginEdit " + id + "\nperformEdit " + id + "\nendEdit " + id + "\n");
    EXPECT_NEAR(m.plain(d.id), std::clamp(d.neutral, d.min, d.max), 1e-3);
    e.Remove();
  }
  x.Destroy(parent);
}

TEST(EditorModel, AResetPutsEveryDialAtItsNeutralValue) {
  BREVIK_REQUIRE_X(server, 24);
  norvel::testing::XClient x(*server);
  const xcb_window_t parent = x.CreateParent(0, 0, 500, 300);
  // Back to neutral: no detune, the shortest delay, an even mix and an open filter (a closed one
  // would take the voice away).
  const std::vector<std::pair<std::string, double>> neutral = {
      {"Detune", 0}, {"Delay", static_cast<double>(0.001f)}, {"Lowpass", 20000}, {"Mix", 0}};
  for (bool early : {false, true}) {
    Model m(early);
    brevik::editor::brevikEditor& e = *m.editor;
    ASSERT_FALSE(e.Attach("X11EmbedWindowID", parent));
    for (const brevik::art::editorDial& d : e.layout().dials) {
      SCOPED_TRACE((early ? "2009 " : "current ") + d.title + " " + std::to_string(d.id));
      m.setPlain(d.id, d.min + (d.max - d.min) * 0.75);
      e.press(d.x, d.y, 1, brevik::editor::kControlMask);
      const auto want = std::find_if(neutral.begin(), neutral.end(), [&](const auto& n) { return n.first == d.title; });
      ASSERT_NE(want, neutral.end());
      EXPECT_NEAR(m.plain(d.id), want->second, std::abs(want->second) * 1e-6 + 1e-6);
    }
    e.Remove();
  }
  x.Destroy(parent);
}

}  // namespace
