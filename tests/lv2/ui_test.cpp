// The LV2 UI module of the built bundle, loaded directly as a host loads it: lv2ui_descriptor,
// instantiate inside a parent window of a real X server with urid:map, ui:touch, ui:resize and
// the options, port_event and idle as the host's run loop calls them, real pointer input through
// XTest, and the touch gestures and port writes the host records.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formats/lv2/ports.h"
#include "harmonizer/art/editor_layout.h"
#include "harmonizer/editor/editor.h"
#include "harmonizer/processor.h"
#include "instance/instance.h"
#include "lv2/lv2host.h"
#include "native/xvfb_fixture.h"

using norvel::testing::Captured;
using norvel::testing::XClient;
using norvel::testing::XServer;

namespace {

constexpr int kParentX = 40, kParentY = 300;  // room above for drags

struct Class {
  const char* uri;
  bool early;
};
const Class kClasses[] = {{"https://kovproject.org/brevik", false}, {"https://kovproject.org/brevik-2009", true}};

const LV2UI_Descriptor* Descriptor(const std::string& uri) {
  static void* module = dlopen(BREVIK_LV2_BUNDLE "/brevik_ui.so", RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return nullptr;
  auto fn = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
  for (std::uint32_t i = 0; fn != nullptr; ++i) {
    const LV2UI_Descriptor* d = fn(i);
    if (d == nullptr) break;
    if (uri == d->URI) return d;
  }
  return nullptr;
}

// The class's ports as the bundle describes them, over a parameter model of our own.
struct Model {
  explicit Model(bool early) : instance(std::make_unique<brevik::processor>(early)) {
    EXPECT_FALSE(instance.InitPrograms());
    ports = norvel::LV2Ports(instance);
  }
  const norvel::LV2Port& portOf(std::uint32_t id) const {
    for (const norvel::LV2Port& p : ports) {
      if (p.Role == norvel::LV2PortRole::Control && p.ParameterID == id) return p;
    }
    throw std::runtime_error("no port for parameter " + std::to_string(id));
  }
  norvel::Instance instance;
  std::vector<norvel::LV2Port> ports;
};

// One UI of one class, hosted as a host does it; every call the UI makes back is recorded.
struct UI {
  struct Call {
    std::string what;  // "touch+", "touch-", "write"
    std::uint32_t port = 0;
    float value = 0;
  };

  UI(const XServer& server, const Class& c, float scale = 1, int parentTop = kParentY)
      : x(server), cls(c), model(c.early), top(parentTop), scale(scale) {
    layout = brevik::art::editorLayoutFor(c.early);
    descriptor = Descriptor(norvel::LV2UIURI(c.uri));
    parent = x.CreateParent(kParentX, top, 900, 600);
  }
  ~UI() {
    close();
    if (parent != 0) x.Destroy(parent);
  }

  bool open(std::uintptr_t window) {
    if (descriptor == nullptr) return false;
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(window)};
    const LV2_Feature mapFeature{LV2_URID__map, urids.mapFeature()};
    const LV2_Feature touchFeature{LV2_UI__touch, &touch};
    const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    options[0] = {LV2_OPTIONS_INSTANCE, 0, urid(LV2_UI__scaleFactor), sizeof scale, urid(LV2_ATOM__Float), &scale};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    const LV2_Feature* features[] = {&parentFeature, &mapFeature,     &resizeFeature,
                                     &idleFeature,   &optionsFeature, offerTouch ? &touchFeature : nullptr,
                                     nullptr};
    handle = descriptor->instantiate(descriptor, cls.uri, BREVIK_LV2_BUNDLE, write, this, &widget, features);
    if (handle == nullptr) return false;
    idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    optionsInterface = static_cast<const LV2_Options_Interface*>(descriptor->extension_data(LV2_OPTIONS__interface));
    return idle != nullptr && optionsInterface != nullptr;
  }
  bool open() { return open(parent); }
  void close() {
    if (handle != nullptr) descriptor->cleanup(handle);
    handle = nullptr;
  }
  xcb_window_t widgetWindow() const { return static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(widget)); }
  xcb_window_t editorWindow() {
    const std::vector<xcb_window_t> c = x.Children(widgetWindow());
    return c.size() == 1 ? c[0] : 0;
  }

  int tick() {
    x.Sync();
    return idle->idle(handle);
  }
  // What a host sends: the port's plain value.
  void send(std::uint32_t port, float value) { descriptor->port_event(handle, port, sizeof value, 0, &value); }
  void sendPlain(std::uint32_t id, float value) { send(model.portOf(id).Index, value); }
  // Every control port at its default, as hosts begin.
  void sendDefaults() {
    for (const norvel::LV2Port& p : model.ports) {
      if (p.Role == norvel::LV2PortRole::Control || p.Role == norvel::LV2PortRole::Enabled) send(p.Index, p.Default);
    }
  }

  const brevik::art::editorDial& dial(int index) const { return layout.dials[static_cast<std::size_t>(index)]; }
  // A drag on a dial: press, moves of `step` pixels upwards, release, with an idle after each.
  void drag(int index, int steps, int step) {
    const brevik::art::editorDial& d = dial(index);
    x.MovePointer(kParentX + d.x, top + d.y);
    x.Press(1);
    tick();
    for (int i = 1; i <= steps; ++i) {
      x.MovePointer(kParentX + d.x, top + d.y - i * step);
      tick();
    }
    x.Release(1);
    tick();
  }

  LV2_URID urid(const char* uri) { return urids.map(uri); }
  static void write(LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                    const void* buffer) {
    auto* ui = static_cast<UI*>(const_cast<void*>(c));
    float v = 0;
    if (size == sizeof v && format == 0) std::memcpy(&v, buffer, sizeof v);
    ui->calls.push_back({size == sizeof v && format == 0 ? "write" : "bad write", port, v});
  }
  static void touched(LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed) {
    static_cast<UI*>(h)->calls.push_back({grabbed ? "touch+" : "touch-", port, 0});
  }
  static int resized(LV2UI_Feature_Handle h, int width, int height) {
    static_cast<UI*>(h)->resizes.push_back({width, height});
    return static_cast<UI*>(h)->refuseResize ? 1 : 0;
  }

  XClient x;
  Class cls;
  Model model;
  int top;
  float scale;
  bool offerTouch = true;
  bool refuseResize = false;
  brevik::art::editorLayout layout;
  const LV2UI_Descriptor* descriptor = nullptr;
  xcb_window_t parent = 0;
  lv2test::URIDs urids;
  LV2UI_Touch touch{this, touched};
  LV2UI_Resize resize{this, resized};
  LV2_Options_Option options[2] = {};
  LV2UI_Handle handle = nullptr;
  LV2UI_Widget widget = nullptr;
  const LV2UI_Idle_Interface* idle = nullptr;
  const LV2_Options_Interface* optionsInterface = nullptr;
  std::vector<Call> calls;
  std::vector<std::pair<int, int>> resizes;
};

std::string trace(const std::vector<UI::Call>& calls) {
  std::string s;
  for (const UI::Call& c : calls) s += c.what + " " + std::to_string(c.port) + "\n";
  return s;
}

// The window's picture once it differs from `other` (or equals it, with `same`): the editor draws
// on its own connection, which the server may serve after ours, so it is read again for up to
// two seconds.
std::vector<std::uint8_t> pictureAgainst(UI& ui, const std::vector<std::uint8_t>& other, bool same) {
  const auto [w, h] = ui.x.Size(ui.editorWindow());
  std::vector<std::uint8_t> got;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ui.x.Sync();
    got = ui.x.GetImage(ui.editorWindow(), 0, 0, w, h).RGBA();
    if ((got == other) == same) break;
  }
  return got;
}

// What hosts read: each class names one X11 UI in the UI module, which needs ui:parent and the
// idle interface and hears of every control port.
TEST(LV2UI, EachClassNamesItsX11UIInTheBundle) {
  LilvWorld* world = lv2test::World::Get().world();
  LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
  LilvNode* required = lilv_new_uri(world, LV2_CORE__requiredFeature);
  LilvNode* extension = lilv_new_uri(world, LV2_CORE__extensionData);
  LilvNode* notification = lilv_new_uri(world, LV2_UI__portNotification);
  for (const Class& c : kClasses) {
    SCOPED_TRACE(c.uri);
    const LilvPlugin* plugin = lv2test::World::Get().plugin(c.uri);
    ASSERT_NE(plugin, nullptr);
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_EQ(std::string(lilv_node_as_uri(lilv_ui_get_uri(ui))), norvel::LV2UIURI(c.uri));
    EXPECT_TRUE(lilv_ui_is_a(ui, x11));
    char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    const std::string file = binary;
    EXPECT_TRUE(file.ends_with("/Brevik.lv2/brevik_ui.so") && access(binary, R_OK) == 0) << file;
    lilv_free(binary);
    auto values = [&](LilvNode* predicate) {
      std::vector<std::string> out;
      LilvNodes* found = lilv_world_find_nodes(world, lilv_ui_get_uri(ui), predicate, nullptr);
      LILV_FOREACH(nodes, i, found) {
        const LilvNode* n = lilv_nodes_get(found, i);
        out.push_back(lilv_node_is_uri(n) ? lilv_node_as_uri(n) : "");
      }
      lilv_nodes_free(found);
      std::sort(out.begin(), out.end());
      return out;
    };
    EXPECT_EQ(values(required), (std::vector<std::string>{LV2_UI__idleInterface, LV2_UI__parent}));
    const std::vector<std::string> interfaces = values(extension);
    EXPECT_NE(std::find(interfaces.begin(), interfaces.end(), LV2_UI__idleInterface), interfaces.end());
    const Model model(c.early);
    const auto controls = std::count_if(model.ports.begin(), model.ports.end(), [](const norvel::LV2Port& p) {
      return p.Role == norvel::LV2PortRole::Control;
    });
    EXPECT_EQ(values(notification).size(), static_cast<std::size_t>(controls));
    lilv_uis_free(uis);
  }
  for (LilvNode* n : {x11, required, extension, notification}) lilv_node_free(n);
}

TEST(LV2UI, OpensInTheHostsWindowAtTheFirstIdleAndDrawsThePortValues) {
  BREVIK_REQUIRE_X(server, 24);
  for (const Class& c : kClasses) {
    SCOPED_TRACE(c.uri);
    UI ui(*server, c);
    ASSERT_NE(ui.descriptor, nullptr);
    ASSERT_TRUE(ui.open());
    // The widget is a window of its own inside the parent; the editor opens in it at the first
    // idle, after the host's values have come.
    ASSERT_NE(ui.widgetWindow(), 0u);
    ui.x.Sync();
    EXPECT_EQ(ui.x.Children(ui.parent), std::vector<xcb_window_t>{ui.widgetWindow()});
    EXPECT_TRUE(ui.x.Children(ui.widgetWindow()).empty());
    const int width = c.early ? 325 : 414;
    EXPECT_EQ(ui.x.Size(ui.widgetWindow()), std::make_pair(width, 267));
    EXPECT_TRUE(ui.resizes.empty());
    ui.sendDefaults();
    EXPECT_EQ(ui.tick(), 0);
    ASSERT_NE(ui.editorWindow(), 0u);
    EXPECT_EQ(ui.x.Size(ui.editorWindow()), std::make_pair(width, 267));
    // The host sizes the window holding the widget from ui:resize alone: asked once, as the
    // editor opens, and not again.
    const std::vector<std::pair<int, int>> asked = {{width, 267}};
    EXPECT_EQ(ui.resizes, asked);
    EXPECT_EQ(ui.tick(), 0);
    EXPECT_EQ(ui.resizes, asked);
    EXPECT_TRUE(ui.calls.empty()) << trace(ui.calls);  // opening writes nothing
    const std::vector<std::uint8_t> first = pictureAgainst(ui, {}, false);

    // A host value changes the picture at the next idle, not before; the value sent back restores
    // it exactly.
    const norvel::LV2Port& mix = ui.model.portOf(4);
    ui.send(mix.Index, mix.Maximum);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pictureAgainst(ui, first, true), first);
    EXPECT_EQ(ui.tick(), 0);
    EXPECT_NE(pictureAgainst(ui, first, false), first);
    ui.send(mix.Index, mix.Default);
    EXPECT_EQ(ui.tick(), 0);
    EXPECT_EQ(pictureAgainst(ui, first, true), first);
    // Ports the editor has no dial for, the enabled port, and bad events change nothing.
    const float nan = std::nanf("");
    ui.descriptor->port_event(ui.handle, mix.Index, sizeof nan, 0, &nan);
    ui.descriptor->port_event(ui.handle, mix.Index, 2, 0, &nan);
    ui.descriptor->port_event(ui.handle, 9999, sizeof nan, 0, &nan);
    ui.send(ui.model.ports.back().Index, 3);                      // latency
    ui.send(ui.model.ports[ui.model.ports.size() - 2].Index, 0);  // enabled
    EXPECT_EQ(ui.tick(), 0);
    EXPECT_EQ(pictureAgainst(ui, first, true), first);
    EXPECT_TRUE(ui.calls.empty()) << trace(ui.calls);

    // Cleanup leaves no window behind.
    ui.close();
    ui.x.Sync();
    EXPECT_TRUE(ui.x.Children(ui.parent).empty());
  }
}

TEST(LV2UI, ADragIsATouchGestureOfPortWritesOfPlainValues) {
  BREVIK_REQUIRE_X(server, 24);
  for (const Class& c : kClasses) {
    SCOPED_TRACE(c.uri);
    UI ui(*server, c);
    ASSERT_TRUE(ui.open());
    ui.sendDefaults();
    const brevik::art::editorDial& detune = ui.dial(0);
    const norvel::LV2Port& port = ui.model.portOf(static_cast<std::uint32_t>(detune.id));
    ui.sendPlain(static_cast<std::uint32_t>(detune.id), 0);
    ASSERT_EQ(ui.tick(), 0);
    ui.calls.clear();
    ui.drag(0, 4, 25);
    const std::string p = std::to_string(port.Index);
    ASSERT_EQ(trace(ui.calls), "touch+ " + p + "\nwrite " + p + "\nwrite " + p + "\nwrite " + p + "\nwrite " + p +
                                   "\ntouch- " + p + "\n");
    // Each step's plain value, as the dial's map gives it from the last.
    double v = 0;
    for (int i = 1; i <= 4; ++i) {
      v = brevik::editor::dragMap(detune, v, 25);
      EXPECT_NEAR(ui.calls[static_cast<std::size_t>(i)].value, v, 1e-2) << i;  // normalized values are floats
    }
    EXPECT_GT(v, 0);

    ui.close();

    // Without ui:touch the writes come all the same.
    UI bare(*server, c);
    bare.offerTouch = false;
    ASSERT_TRUE(bare.open());
    bare.sendDefaults();
    bare.sendPlain(static_cast<std::uint32_t>(detune.id), 0);
    ASSERT_EQ(bare.tick(), 0);
    bare.calls.clear();
    bare.drag(0, 2, 25);
    EXPECT_EQ(trace(bare.calls), "write " + p + "\nwrite " + p + "\n");
  }
}

TEST(LV2UI, ScaleTwoAsksTheHostForTheDoubledSizeAndTheOptionsInterfaceRescales) {
  BREVIK_REQUIRE_X(server, 24);
  for (const Class& c : kClasses) {
    SCOPED_TRACE(c.uri);
    const int width = c.early ? 325 : 414;
    const auto one = std::make_pair(width, 267), two = std::make_pair(2 * width, 534);
    UI ui(*server, c, 2, 100);
    ASSERT_TRUE(ui.open());
    EXPECT_EQ(ui.x.Size(ui.widgetWindow()), two);
    ASSERT_EQ(ui.tick(), 0);
    ASSERT_EQ(ui.resizes.size(), 1u);  // asked once as it opens, not again for the scale
    EXPECT_EQ(ui.resizes[0], two);
    EXPECT_EQ(ui.x.Size(ui.editorWindow()), two);
    EXPECT_EQ(ui.x.Size(ui.widgetWindow()), two);

    // Back to scale 1 through the options interface; a bad factor is refused and changes nothing.
    float unit = 1, bad = 0.2f;
    LV2_Options_Option set[2] = {
        {LV2_OPTIONS_INSTANCE, 0, ui.urid(LV2_UI__scaleFactor), sizeof unit, ui.urid(LV2_ATOM__Float), &unit}, {}};
    EXPECT_EQ(ui.optionsInterface->set(ui.handle, set), LV2_OPTIONS_SUCCESS);
    set[0].value = &bad;
    EXPECT_EQ(ui.optionsInterface->set(ui.handle, set), LV2_OPTIONS_ERR_BAD_VALUE);
    ASSERT_EQ(ui.tick(), 0);
    ASSERT_EQ(ui.resizes.size(), 2u);
    EXPECT_EQ(ui.resizes[1], one);
    EXPECT_EQ(ui.x.Size(ui.editorWindow()), one);
    EXPECT_EQ(ui.x.Size(ui.widgetWindow()), one);
    LV2_Options_Option get[2] = {{LV2_OPTIONS_INSTANCE, 0, ui.urid(LV2_UI__scaleFactor), 0, 0, nullptr}, {}};
    EXPECT_EQ(ui.optionsInterface->get(ui.handle, get), LV2_OPTIONS_SUCCESS);
    ASSERT_NE(get[0].value, nullptr);
    EXPECT_EQ(*static_cast<const float*>(get[0].value), 1.0f);

    // A host that refuses the size keeps the editor at the one it has.
    float twice = 2;
    set[0].value = &twice;
    ui.refuseResize = true;
    EXPECT_EQ(ui.optionsInterface->set(ui.handle, set), LV2_OPTIONS_ERR_BAD_VALUE);
    ASSERT_EQ(ui.tick(), 0);
    EXPECT_EQ(ui.resizes.size(), 3u);
    EXPECT_EQ(ui.x.Size(ui.editorWindow()), one);
    EXPECT_EQ(ui.x.Size(ui.widgetWindow()), one);

    // The host's resize through the UI's own interface: only the editor's size is taken.
    const auto* resize = static_cast<const LV2UI_Resize*>(ui.descriptor->extension_data(LV2_UI__resize));
    ASSERT_NE(resize, nullptr);
    EXPECT_EQ(resize->ui_resize(ui.handle, one.first, one.second), 0);
    EXPECT_NE(resize->ui_resize(ui.handle, 500, 300), 0);
  }
}

// Opening and closing the UI writes nothing and touches nothing, whatever the host's values: a
// dial beyond its travel, or a port value beyond the port's range (such as the factory values
// 0 Hz and 1 Hz of the low-passes that banks saved before hold), is shown, not changed. The user's
// drag then moves the dial from where it shows: up from the bottom end, and not at all upwards
// from above the top.
TEST(LV2UI, OpeningAndClosingWritesNothingWhateverTheHostsValues) {
  BREVIK_REQUIRE_X(server, 24);
  struct beyond {
    const char* title;
    float a, b;  // rows A and B
  };
  const std::vector<std::vector<beyond>> cases = {
      {},  // the defaults
      {{"Detune", -12000, -300}, {"Delay", 0, 0}, {"Mix", -150, 150}, {"Lowpass", 0, 1}},
      {{"Detune", 700, 12000}, {"Delay", 200, 80.5f}, {"Lowpass", 5, 30000}},
  };
  for (const Class& c : kClasses) {
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(std::string(c.uri) + " case " + std::to_string(k));
      UI ui(*server, c);
      ASSERT_TRUE(ui.open());
      ui.sendDefaults();
      for (const beyond& b : cases[k]) {
        for (const brevik::art::editorDial& d : ui.layout.dials) {
          if (d.title == b.title) ui.sendPlain(static_cast<std::uint32_t>(d.id), d.id < d.linkedID ? b.a : b.b);
        }
      }
      for (int i = 0; i < 3; ++i) ASSERT_EQ(ui.tick(), 0);
      ASSERT_NE(ui.editorWindow(), 0u);
      EXPECT_TRUE(ui.calls.empty()) << trace(ui.calls);

      const brevik::art::editorDial& detune = ui.dial(0);
      if (k == 1) {
        ui.drag(0, 1, 10);
        const std::string p = std::to_string(ui.model.portOf(static_cast<std::uint32_t>(detune.id)).Index);
        ASSERT_EQ(trace(ui.calls), "touch+ " + p + "\nwrite " + p + "\ntouch- " + p + "\n");
        EXPECT_NEAR(ui.calls[1].value, brevik::editor::dragMap(detune, detune.min, 10), 1e-2);
      } else if (k == 2) {
        ui.drag(0, 1, 10);
        EXPECT_TRUE(ui.calls.empty()) << trace(ui.calls);
      }
      ui.calls.clear();
      ui.close();
      EXPECT_TRUE(ui.calls.empty()) << trace(ui.calls);
    }
  }
}

TEST(LV2UI, IdleEndsOnceTheHostWindowIsGoneAndBadHostsAreRefused) {
  BREVIK_REQUIRE_X(server, 24);
  {
    UI ui(*server, kClasses[0]);
    ASSERT_TRUE(ui.open());
    ASSERT_EQ(ui.tick(), 0);
    ui.x.Destroy(ui.parent);
    ui.parent = 0;
    EXPECT_EQ(ui.tick(), 1);
    EXPECT_EQ(ui.tick(), 1);
    ui.close();
  }
  {
    // Gone before the editor opened.
    UI ui(*server, kClasses[1]);
    ASSERT_TRUE(ui.open());
    ui.x.Destroy(ui.parent);
    ui.parent = 0;
    EXPECT_EQ(ui.tick(), 1);
    ui.close();
  }
  {
    UI ui(*server, kClasses[0]);
    EXPECT_FALSE(ui.open(0));                // no ui:parent
    EXPECT_FALSE(ui.open(ui.x.UnusedId()));  // no such window
    ui.cls.uri = kClasses[1].uri;            // another class's plug-in
    EXPECT_FALSE(ui.open());
    ui.x.Sync();
    EXPECT_TRUE(ui.x.Children(ui.parent).empty());
    EXPECT_TRUE(ui.calls.empty());
  }
}

}  // namespace
