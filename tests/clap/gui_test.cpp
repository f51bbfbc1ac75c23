// The editor of both classes through the built Brevik.clap, as a CLAP host runs it: the GUI calls
// in the host's order, a real parent window on an X server, the host's run loop as the test host's
// timer and descriptor tables (fired and polled by the test), real pointer input through XTest,
// and the editor's gestures arriving as the plug-in's output events.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "claphost/host.h"
#include "harmonizer/art/editor_layout.h"
#include "native/xvfb_fixture.h"

namespace {

using claphost::Host;
using claphost::Plugin;
using norvel::testing::Captured;
using norvel::testing::XClient;
using norvel::testing::XServer;

constexpr int kParentX = 40, kParentY = 150;  // room above for drags
// The harmonizer keeps normalized values in single precision; plain values follow to this much.
constexpr double kCents = 1e-2;
constexpr const char* kClasses[] = {"org.kovproject.brevik", "org.kovproject.brevik-2009"};

// The output events as lines: "begin <id>", "value <id>", "end <id>".
std::string Trace(const claphost::OutputEvents& out, std::vector<double>* values = nullptr) {
  std::string s;
  for (const auto& bytes : out.events) {
    clap::event_header_t h;
    std::memcpy(&h, bytes.data(), sizeof h);
    if (h.type == clap::kEventParamValue) {
      clap::event_param_value_t e;
      std::memcpy(&e, bytes.data(), sizeof e);
      s += "value " + std::to_string(e.param_id) + "\n";
      if (values != nullptr) values->push_back(e.value);
    } else if (h.type == clap::kEventParamGestureBegin || h.type == clap::kEventParamGestureEnd) {
      clap::event_param_gesture_t e;
      std::memcpy(&e, bytes.data(), sizeof e);
      s += (h.type == clap::kEventParamGestureBegin ? "begin " : "end ") + std::to_string(e.param_id) + "\n";
    } else {
      s += "other " + std::to_string(h.type) + "\n";
    }
  }
  return s;
}

// One instance with its GUI, in a host whose run loop the test drives.
struct Gui {
  // `watch`: whether the host offers descriptor watches; without, its timers take the events.
  Gui(const XServer& server, const char* id, bool watch = true) : x(server) {
    host.offerFds = watch;
    plugin = std::make_unique<Plugin>(host, id);
    early = std::string(id) != kClasses[0];
    layout = brevik::art::editorLayoutFor(early);
    gui = plugin->guiExt;
  }
  ~Gui() {
    if (created) gui->destroy(p());
    plugin.reset();
    if (parent != 0) x.Destroy(parent);
  }
  const clap::plugin_t* p() const { return plugin->plugin; }

  bool create() { return created = gui->create(p(), clap::kWindowApiX11, false); }
  void destroy() {
    gui->destroy(p());
    created = false;
  }
  bool setParent() {
    if (parent == 0) parent = x.CreateParent(kParentX, kParentY, 900, 600);
    clap::window_t w{};
    w.api = clap::kWindowApiX11;
    w.x11 = parent;
    return gui->set_parent(p(), &w);
  }
  // The host's order up to a shown editor.
  void open(double scale = 1) {
    ASSERT_TRUE(create());
    ASSERT_TRUE(gui->set_scale(p(), scale));
    ASSERT_FALSE(gui->can_resize(p()));
    ASSERT_TRUE(gui->get_size(p(), &width, &height));
    ASSERT_TRUE(setParent());
    ASSERT_TRUE(gui->show(p()));
  }
  std::vector<xcb_window_t> children() {
    x.Sync();
    return x.Children(parent);
  }
  // The host's run loop after input: the watched descriptors only, when there are any.
  void pump() {
    x.Sync();
    if (host.offerFds) {
      plugin->pollFds(200);
    } else {
      plugin->fireTimers();
    }
  }
  void drag(int dial, int steps, int step) {
    const brevik::art::editorDial& d = layout.dials[static_cast<std::size_t>(dial)];
    x.MovePointer(kParentX + d.x, kParentY + d.y);
    x.Press(1);
    pump();
    for (int i = 1; i <= steps; ++i) {
      x.MovePointer(kParentX + d.x, kParentY + d.y - i * step);
      pump();
    }
    x.Release(1);
    pump();
  }
  // The editor's picture once it is drawn (the window starts black) and has stopped changing, or
  // once it differs from `other`. The editor draws on its own connection, which the server may
  // serve after ours.
  Captured picture(xcb_window_t w, const Captured* other = nullptr) {
    auto drawn = [](const Captured& c) {
      return std::any_of(c.data.begin(), c.data.end(), [](std::uint8_t b) { return b != 0; });
    };
    Captured last = x.GetImage(w, 0, 0, static_cast<int>(width), static_cast<int>(height));
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      x.Sync();
      Captured now = x.GetImage(w, 0, 0, static_cast<int>(width), static_cast<int>(height));
      const bool done = other != nullptr ? now.data != other->data : drawn(now) && now.data == last.data;
      if (done) return now;
      last = std::move(now);
    }
    return last;
  }
  // A parameter set by the host, between blocks; the editor's edits so far are taken.
  void set(clap::clap_id id, double plain) {
    const claphost::Event change[] = {{0, id, plain}};
    claphost::InputEvents in(change);
    claphost::OutputEvents out;
    plugin->paramsExt->flush(p(), in.get(), out.get());
  }

  XClient x;
  Host host;
  std::unique_ptr<Plugin> plugin;
  const clap::plugin_gui_t* gui = nullptr;
  bool early = false;
  bool created = false;
  brevik::art::editorLayout layout;
  xcb_window_t parent = 0;
  std::uint32_t width = 0, height = 0;
};

// What the editor tells every host, whatever the host offers: embedded X11, and only that.
void expectEmbeddedX11(const clap::plugin_gui_t* gui, const clap::plugin_t* p) {
  EXPECT_TRUE(gui->is_api_supported(p, "x11", false));
  EXPECT_FALSE(gui->is_api_supported(p, "x11", true));
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui->get_preferred_api(p, &api, &floating));
  EXPECT_STREQ(api, "x11");
  EXPECT_FALSE(floating);
}

TEST(ClapGui, RunsInTheHostsOrderAndLeavesNothingBehind) {
  BREVIK_REQUIRE_X(server, 24);
  for (const char* id : kClasses) {
    SCOPED_TRACE(id);
    Gui g(*server, id);
    ASSERT_NE(g.gui, nullptr);
    ASSERT_NE(g.plugin->timerExt, nullptr);
    ASSERT_NE(g.plugin->fdExt, nullptr);
    const clap::plugin_t* p = g.p();
    expectEmbeddedX11(g.gui, p);

    g.open();
    const std::uint32_t width = g.early ? 325 : 414;
    EXPECT_EQ(g.width, width);
    EXPECT_EQ(g.height, 267u);
    clap::gui_resize_hints_t hints{true, true, true, 1, 1};
    ASSERT_TRUE(g.gui->get_resize_hints(p, &hints));
    EXPECT_FALSE(hints.can_resize_horizontally || hints.can_resize_vertically || hints.preserve_aspect_ratio);
    std::uint32_t w = 1000, h = 50;
    ASSERT_TRUE(g.gui->adjust_size(p, &w, &h));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, 267u);
    EXPECT_TRUE(g.gui->set_size(p, width, 267));
    EXPECT_FALSE(g.gui->set_size(p, width + 1, 267));
    ASSERT_EQ(g.children().size(), 1u);

    // The editor runs on one 25 ms host timer and the host's watch of its window's connection.
    ASSERT_EQ(g.host.timers.size(), 1u);
    EXPECT_EQ(g.host.timers[0].periodMs, 25u);
    ASSERT_EQ(g.host.fds.size(), 1u);
    EXPECT_EQ(g.host.fds[0].flags, clap::kPosixFdRead);

    // One parent, one editor at a time.
    EXPECT_FALSE(g.setParent());
    EXPECT_FALSE(g.gui->create(p, "x11", false));

    // Hidden, it gives the timer and the watch back; shown, it takes them again.
    EXPECT_TRUE(g.gui->hide(p));
    EXPECT_TRUE(g.host.timers.empty());
    EXPECT_TRUE(g.host.fds.empty());
    EXPECT_TRUE(g.gui->show(p));
    EXPECT_EQ(g.host.timers.size(), 1u);
    EXPECT_EQ(g.host.fds.size(), 1u);
    g.plugin->fireTimers();

    g.destroy();
    EXPECT_TRUE(g.host.timers.empty());
    EXPECT_TRUE(g.host.fds.empty());
    EXPECT_TRUE(g.children().empty());
    std::uint32_t after = 0;
    EXPECT_FALSE(g.gui->get_size(p, &after, &after));
    EXPECT_FALSE(g.gui->show(p));

    // Created again and left open, the plug-in's destroy takes it down as well.
    g.open();
    ASSERT_EQ(g.children().size(), 1u);
    g.created = false;
    g.plugin.reset();
    EXPECT_TRUE(g.host.timers.empty());
    EXPECT_TRUE(g.host.fds.empty());
    EXPECT_TRUE(g.children().empty());
    EXPECT_EQ(g.host.calls.badUnregisters, 0);
    EXPECT_EQ(g.host.calls.offThreadCalls, 0);
  }
}

// Opening and closing the editor edits nothing, whatever the project holds: values beyond the
// dials' travel, and a project saved before with the low-passes' factory values 0 Hz and 1 Hz and
// Delay B at 0. No gesture or value event, no flush asked for, no dirty mark, every parameter and
// the whole state as they were.
TEST(ClapGui, OpeningAndClosingEditsNothingWhateverTheValues) {
  BREVIK_REQUIRE_X(server, 24);
  struct beyond {
    const char* title;
    double a, b;  // rows A and B
  };
  struct beyondCase {
    const char* name;
    std::vector<beyond> dials;
    const char* state;  // per class: current, 2009
    const char* state2009;
  };
  const beyondCase cases[] = {
      {"fresh", {}, nullptr, nullptr},
      {"below", {{"Detune", -1200, -300}, {"Delay", 0, 0}}, nullptr, nullptr},
      {"above", {{"Detune", 700, 1200}, {"Delay", 200, 80.5}}, nullptr, nullptr},
      {"saved", {}, "quellon-default.state", "quellon-2009-default.state"},
  };
  for (const char* id : kClasses) {
    for (const beyondCase& c : cases) {
      SCOPED_TRACE(std::string(id) + " " + c.name);
      Gui g(*server, id);
      if (const char* file = g.early ? c.state2009 : c.state) {
        std::ifstream in(std::string(BREVIK_STATES_DIR) + "/" + file, std::ios::binary);
        const std::vector<std::uint8_t> saved{std::istreambuf_iterator<char>(in), {}};
        ASSERT_TRUE(g.plugin->load(saved));
      }
      for (const beyond& b : c.dials) {
        for (const brevik::art::editorDial& d : g.layout.dials) {
          if (d.title == b.title) g.set(static_cast<clap::clap_id>(d.id), d.id < d.linkedID ? b.a : b.b);
        }
      }
      auto values = [&] {
        std::vector<double> v;
        for (const clap::param_info_t& info : g.plugin->params()) v.push_back(g.plugin->value(info.id));
        return v;
      };
      const std::vector<double> before = values();
      const std::vector<std::uint8_t> state = g.plugin->save();
      const claphost::Calls calls = g.host.calls;

      g.open();
      for (int i = 0; i < 3; ++i) g.plugin->fireTimers();
      EXPECT_TRUE(g.gui->hide(g.p()));
      g.destroy();

      claphost::OutputEvents flushed;
      g.plugin->paramsExt->flush(g.p(), nullptr, flushed.get());
      EXPECT_EQ(Trace(flushed), "");
      EXPECT_EQ(g.host.calls.flushRequests, calls.flushRequests);
      EXPECT_EQ(g.host.calls.dirty, calls.dirty);
      EXPECT_EQ(g.host.calls.rescans, calls.rescans);
      EXPECT_EQ(g.host.calls.restarts, calls.restarts);
      EXPECT_EQ(values(), before);
      EXPECT_TRUE(g.plugin->save() == state) << "the saved state changed";
    }
  }
}

TEST(ClapGui, RefusesWhatItCannotDo) {
  BREVIK_REQUIRE_X(server, 24);
  Gui g(*server, kClasses[0]);
  const clap::plugin_t* p = g.p();
  // Floating windows and other window systems.
  for (const char* api : {"x11", "wayland", "win32", "cocoa", "X11", ""}) {
    const bool x11 = std::strcmp(api, "x11") == 0;
    EXPECT_EQ(g.gui->is_api_supported(p, api, false), x11) << api;
    EXPECT_FALSE(g.gui->is_api_supported(p, api, true)) << api;
    EXPECT_FALSE(g.gui->create(p, api, true)) << api;
    if (!x11) {
      EXPECT_FALSE(g.gui->create(p, api, false)) << api;
    }
  }
  EXPECT_FALSE(g.gui->is_api_supported(p, nullptr, true));
  EXPECT_FALSE(g.gui->create(p, nullptr, true));
  // Nothing but get_preferred_api before create.
  std::uint32_t w = 0, h = 0;
  EXPECT_FALSE(g.gui->get_size(p, &w, &h));
  EXPECT_FALSE(g.gui->set_scale(p, 2));
  EXPECT_FALSE(g.setParent());
  EXPECT_FALSE(g.gui->show(p));
  g.gui->destroy(p);

  // Parents that are no X11 window; a scale that is none.
  ASSERT_TRUE(g.create());
  clap::window_t other{};
  other.api = "wayland";
  other.ptr = &other;
  EXPECT_FALSE(g.gui->set_parent(p, &other));
  clap::window_t none{};
  none.api = "x11";
  none.x11 = 0;
  EXPECT_FALSE(g.gui->set_parent(p, &none));
  EXPECT_FALSE(g.gui->set_parent(p, nullptr));
  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 0.25, 9.0})
    EXPECT_FALSE(g.gui->set_scale(p, bad)) << bad;
  EXPECT_FALSE(g.gui->set_transient(p, &none));
  g.gui->suggest_title(p, "ignored");
  EXPECT_FALSE(g.gui->show(p));  // not embedded yet
  EXPECT_FALSE(g.gui->hide(p));
  EXPECT_TRUE(g.children().empty());
  g.destroy();

  // A host whose timers refuse: the editor cannot run, and nothing is left of the attempt.
  g.host.refuseTimers = true;
  ASSERT_TRUE(g.create());
  EXPECT_FALSE(g.setParent());
  EXPECT_TRUE(g.children().empty());
  EXPECT_TRUE(g.host.fds.empty());
  g.destroy();
  EXPECT_EQ(g.host.calls.badUnregisters, 0);

  // A host without usable timers (a scan in a bare process offers none) hears what the editor
  // can do, as every host does, but cannot create it; the other calls answer as before create.
  struct bareHost {
    bool offer, timers, halfTimers, fds;
  };
  for (const bareHost& b : {bareHost{false, false, false, false}, bareHost{true, false, false, true},
                            bareHost{true, false, false, false}, bareHost{true, true, true, true}}) {
    SCOPED_TRACE(testing::Message() << "extensions " << b.offer << ", timers " << b.timers << ", half " << b.halfTimers
                                    << ", descriptors " << b.fds);
    Host bare(b.offer);
    bare.offerTimers = b.timers;
    bare.halfTimers = b.halfTimers;
    bare.offerFds = b.fds;
    Plugin plain(bare, kClasses[0]);
    const clap::plugin_t* q = plain.plugin;
    ASSERT_NE(plain.guiExt, nullptr);
    expectEmbeddedX11(plain.guiExt, q);
    EXPECT_FALSE(plain.guiExt->create(q, "x11", false));
    EXPECT_FALSE(plain.guiExt->get_size(q, &w, &h));
    EXPECT_FALSE(plain.guiExt->show(q));
    plain.guiExt->destroy(q);
    EXPECT_TRUE(bare.timers.empty());
    EXPECT_TRUE(bare.fds.empty());
  }
}

// A real drag on a dial, driven by on_fd alone: the parameter moves, and the host hears the
// gesture as output events, from process while processing and from flush while inactive.
TEST(ClapGui, ADragBecomesGestureAndValueEvents) {
  BREVIK_REQUIRE_X(server, 24);
  for (const char* id : kClasses) {
    SCOPED_TRACE(id);
    Gui g(*server, id);
    g.open();
    const brevik::art::editorDial& detuneA = g.layout.dials[0];
    const auto param = static_cast<clap::clap_id>(detuneA.id);
    g.set(param, 0);
    const double before = g.plugin->value(param);
    ASSERT_EQ(before, 0);

    const int flushes = g.host.calls.flushRequests;
    g.drag(0, 4, 25);  // up by 100 pixels: a quarter of the dial's travel
    const double moved = g.plugin->value(param);
    EXPECT_NEAR(moved, before + 100.0 / 400 * (detuneA.max - detuneA.min), kCents);
    EXPECT_GT(g.host.calls.flushRequests, flushes);
    claphost::OutputEvents flushed;
    g.plugin->paramsExt->flush(g.p(), nullptr, flushed.get());
    std::vector<double> values;
    const std::string want = "begin " + std::to_string(param) + "\n" +
                             [&] {
                               std::string v;
                               for (int i = 0; i < 4; ++i) v += "value " + std::to_string(param) + "\n";
                               return v;
                             }() +
                             "end " + std::to_string(param) + "\n";
    EXPECT_EQ(Trace(flushed, &values), want);
    ASSERT_FALSE(values.empty());
    EXPECT_NEAR(values.back(), moved, kCents);

    // While processing, the next block hands them out.
    g.plugin->start(48000, 256);
    g.drag(0, 2, 20);
    std::vector<float> a(256), b(256), c(256), d(256);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {c.data(), d.data()};
    claphost::OutputEvents block;
    g.plugin->process(in, out, 256, {}, &block);
    values.clear();
    EXPECT_EQ(Trace(block, &values), "begin " + std::to_string(param) + "\nvalue " + std::to_string(param) +
                                         "\nvalue " + std::to_string(param) + "\nend " + std::to_string(param) + "\n");
    ASSERT_FALSE(values.empty());
    EXPECT_NEAR(values.back(), g.plugin->value(param), kCents);
    EXPECT_GT(values.back(), moved);
  }
}

TEST(ClapGui, WithoutDescriptorWatchesTheTimerTakesTheEvents) {
  BREVIK_REQUIRE_X(server, 24);
  Gui g(*server, kClasses[0], false);
  g.open();
  EXPECT_EQ(g.host.timers.size(), 1u);
  const auto param = static_cast<clap::clap_id>(g.layout.dials[0].id);
  g.set(param, 0);
  g.drag(0, 2, 20);
  EXPECT_NEAR(g.plugin->value(param), 40.0 / 400 * (g.layout.dials[0].max - g.layout.dials[0].min), kCents);
}

TEST(ClapGui, TheTimerRepaintsWhatTheHostChanged) {
  BREVIK_REQUIRE_X(server, 24);
  Gui g(*server, kClasses[0]);
  g.open();
  const std::vector<xcb_window_t> child = g.children();
  ASSERT_EQ(child.size(), 1u);
  const Captured before = g.picture(child[0]);
  // The host automates Detune A while the editor is open; the next timer tick shows it.
  g.set(static_cast<clap::clap_id>(g.layout.dials[0].id), g.layout.dials[0].max);
  g.plugin->fireTimers();
  const Captured after = g.picture(child[0], &before);
  EXPECT_NE(after.data, before.data);
  EXPECT_TRUE(norvel::testing::SavePng(norvel::testing::ArtifactPath("clap-editor-automated.png"), after.RGBA(),
                                       after.width, after.height));
}

TEST(ClapGui, ScaleTwoDoublesTheSizeAndAsksTheHost) {
  BREVIK_REQUIRE_X(server, 24);
  // Before embedding, the size simply follows; once embedded, the host is asked.
  {
    Gui g(*server, kClasses[0]);
    g.open(2);
    EXPECT_EQ(g.width, 828u);
    EXPECT_EQ(g.height, 534u);
  }
  Gui g(*server, kClasses[0]);
  g.open(1);
  const clap::plugin_t* p = g.p();
  ASSERT_TRUE(g.gui->set_scale(p, 2));
  ASSERT_EQ(g.host.calls.resizeRequests.size(), 1u);
  EXPECT_EQ(g.host.calls.resizeRequests[0], (std::pair<std::uint32_t, std::uint32_t>{828, 534}));
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(g.gui->get_size(p, &w, &h));
  EXPECT_EQ(w, 828u);
  EXPECT_EQ(h, 534u);
  EXPECT_TRUE(g.gui->set_size(p, 828, 534));
  const std::vector<xcb_window_t> child = g.children();
  ASSERT_EQ(child.size(), 1u);
  EXPECT_EQ(g.x.Size(child[0]), std::make_pair(828, 534));
  // A host that refuses keeps the size as it was.
  g.host.acceptResize = false;
  EXPECT_FALSE(g.gui->set_scale(p, 1));
  ASSERT_TRUE(g.gui->get_size(p, &w, &h));
  EXPECT_EQ(w, 828u);
  EXPECT_EQ(h, 534u);
}

// A host may destroy the GUI from inside a callback the editor caused: here the flush request of
// a drag's first edit, from inside on_fd.
TEST(ClapGui, DestroyFromInsideAHostCallback) {
  BREVIK_REQUIRE_X(server, 24);
  Gui g(*server, kClasses[0]);
  g.open();
  g.host.onFlushRequest = [&] {
    g.host.onFlushRequest = nullptr;
    g.destroy();
  };
  g.drag(0, 2, 20);
  EXPECT_FALSE(g.created);
  EXPECT_TRUE(g.host.timers.empty());
  EXPECT_TRUE(g.host.fds.empty());
  EXPECT_TRUE(g.children().empty());
  EXPECT_EQ(g.host.calls.badUnregisters, 0);
  // The gesture that was cut off still ends for the host.
  claphost::OutputEvents out;
  g.plugin->paramsExt->flush(g.p(), nullptr, out.get());
  const std::string trace = Trace(out);
  EXPECT_EQ(trace.substr(0, 6), "begin ");
  EXPECT_NE(trace.find("end "), std::string::npos) << trace;
}

// The host's window destroyed before the GUI: the editor's window goes with it, and the timer
// and the watch of its closed connection are given back at once.
TEST(ClapGui, AParentDestroyedFirstGivesEverythingBack) {
  BREVIK_REQUIRE_X(server, 24);
  Gui g(*server, kClasses[0]);
  g.open();
  g.x.Destroy(g.parent);
  g.parent = 0;
  g.pump();
  g.plugin->fireTimers();
  EXPECT_TRUE(g.host.timers.empty());
  EXPECT_TRUE(g.host.fds.empty());
  EXPECT_FALSE(g.gui->show(g.p()));
  EXPECT_FALSE(g.setParent());  // one parent per GUI: a new window needs a new GUI
  g.destroy();
  EXPECT_EQ(g.host.calls.badUnregisters, 0);
}

}  // namespace
