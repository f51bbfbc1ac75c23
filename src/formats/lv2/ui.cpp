// The LV2 UI entry points, the UI behind each handle and the plain window it hands the host.
// Everything runs on the host's UI thread; every entry point runs inside the fault guard.
#include "formats/lv2/ui.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/lv2/features.h"
#include "formats/lv2/ports.h"
#include "framework/hostio/error_codes.h"
#include "instance/fault.h"
#include "instance/instance.h"
#include "instance/registry.h"
#include "native/native.h"

namespace norvel {

namespace {

// The widget: a plain child window of the host's, over a connection of its own, that the editor
// opens in. It takes no input and draws nothing; it only tells when it has been destroyed (with
// its parent, as a rule).
class containerWindow {
 public:
  static std::unique_ptr<containerWindow> Open(std::uint32_t parent, EditorSize size) {
    std::unique_ptr<containerWindow> w(new containerWindow);
    w->conn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(w->conn_) != 0) return nullptr;
    const xcb_window_t id = xcb_generate_id(w->conn_);
    const std::uint32_t values[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    const xcb_void_cookie_t created =
        xcb_create_window_checked(w->conn_, XCB_COPY_FROM_PARENT, id, parent, 0, 0,
                                  static_cast<std::uint16_t>(size.Width), static_cast<std::uint16_t>(size.Height), 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
    if (xcb_generic_error_t* e = xcb_request_check(w->conn_, created)) {
      std::free(e);
      return nullptr;
    }
    w->id_ = id;
    w->hint(size);
    xcb_map_window(w->conn_, id);
    xcb_flush(w->conn_);
    return w;
  }

  ~containerWindow() {
    if (conn_ == nullptr) return;
    if (id_ != 0 && !destroyed_) xcb_destroy_window(conn_, id_);
    xcb_flush(conn_);
    xcb_disconnect(conn_);
  }
  containerWindow(const containerWindow&) = delete;
  containerWindow& operator=(const containerWindow&) = delete;

  std::uint32_t id() const { return id_; }

  void resize(EditorSize size) {
    if (gone()) return;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(size.Width), static_cast<std::uint32_t>(size.Height)};
    xcb_configure_window(conn_, id_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    hint(size);
    xcb_flush(conn_);
  }

  // Whether the window has been destroyed (or the server has gone); takes the events waiting.
  bool gone() {
    if (xcb_connection_has_error(conn_) != 0) return true;
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
      if ((e->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
          reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == id_) {
        destroyed_ = true;
      }
      std::free(e);
    }
    return destroyed_;
  }

 private:
  containerWindow() = default;

  // The size as the window's fixed size (WM_NORMAL_HINTS: minimum, maximum and base size), which
  // embedding hosts read to size their socket.
  void hint(EditorSize size) {
    constexpr std::uint32_t kMinSize = 1u << 4, kMaxSize = 1u << 5, kBaseSize = 1u << 8;
    std::uint32_t hints[18] = {};
    hints[0] = kMinSize | kMaxSize | kBaseSize;
    hints[5] = hints[7] = hints[15] = static_cast<std::uint32_t>(size.Width);
    hints[6] = hints[8] = hints[16] = static_cast<std::uint32_t>(size.Height);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t id_ = 0;
  bool destroyed_ = false;
};

// What the host offers the UI.
struct uiHost {
  std::uintptr_t parent = 0;
  LV2UI_Write_Function write = nullptr;
  LV2UI_Controller controller = nullptr;
  const LV2UI_Touch* touch = nullptr;
  const LV2UI_Resize* resize = nullptr;
  const LV2_URID_Map* map = nullptr;
  const LV2_Options_Option* options = nullptr;
};

class lv2UI final : public InstanceHost {
 public:
  explicit lv2UI(std::unique_ptr<Processor> processor) : instance_(std::move(processor)) {}
  ~lv2UI() override { close(); }
  lv2UI(const lv2UI&) = delete;
  lv2UI& operator=(const lv2UI&) = delete;

  // The model, the editor at the host's scale and the widget it will open in.
  Error init(const uiHost& host) {
    host_ = host;
    if (Error err = instance_.InitPrograms()) return err;
    instance_.SetHost(this);
    ports_ = LV2Ports(instance_);
    if (host.map != nullptr) {
      scaleKey_ = host.map->map(host.map->handle, LV2_UI__scaleFactor);
      floatType_ = host.map->map(host.map->handle, LV2_ATOM__Float);
    }
    EditorContext context;
    context.resize = [this](EditorSize size) { return requestResize(size); };
    context.startTimer = [this](std::int64_t interval, EditorTick tick) {
      return startTimer(interval, std::move(tick));
    };
    editor_ = instance_.CreateEditor(std::move(context));
    windowed_ = dynamic_cast<WindowedEditor*>(editor_.get());
    if (windowed_ == nullptr) return Error::New("the class has no windowed editor");
    scalable_ = dynamic_cast<ScalableEditor*>(editor_.get());
    for (const LV2_Options_Option* o = host.options; o != nullptr && (o->key != 0 || o->value != nullptr); ++o) {
      (void)setScale(*o);
    }
    container_ = containerWindow::Open(static_cast<std::uint32_t>(host.parent), editor_->InitialSize());
    if (!container_) return Error::New("cannot open the UI's window in the host's");
    return {};
  }

  std::uintptr_t widget() const { return container_ ? container_->id() : 0; }

  // A control port's value from the host, into the model.
  void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
    if (format != 0 || size != sizeof(float) || buffer == nullptr || port >= ports_.size()) return;
    const LV2Port& p = ports_[port];
    if (p.Role != LV2PortRole::Control && p.Role != LV2PortRole::Enabled) return;
    const param::Parameter* parameter = instance_.registry()->Get(p.ParameterID);
    float value = 0;
    std::memcpy(&value, buffer, sizeof value);
    if (parameter == nullptr || !std::isfinite(value)) return;
    (void)instance_.SetNormalized(p.ParameterID, LV2NormalizedValue(*parameter, p.Role, value));
  }

  // Opens the editor at the first call, then runs its timers; 1 once its window is gone.
  int idle() {
    if (!container_ || container_->gone()) return 1;
    if (!opened_) {
      opened_ = true;
      if (Error err = editor_->Attach(native::kPlatformX11, container_->id())) {
        std::fprintf(stderr, "norvel: LV2 UI: %s\n", err.Message().c_str());
        return 1;
      }
      // Hosts size the window they embed ours in from ui:resize alone, so they are told the size
      // as the editor opens, at every scale (at a scale other than 1 the editor has asked for its
      // own already). A refusal changes nothing: the editor has this one size at this scale.
      (void)tellHost(editor_->InitialSize());
    }
    // A timer may stop itself or others: each is looked up again before it runs.
    std::vector<std::uint64_t> keys;
    for (const timer& t : timers_) keys.push_back(t.key);
    for (std::uint64_t key : keys) {
      for (const timer& t : timers_) {
        if (t.key != key) continue;
        const std::shared_ptr<EditorTick> tick = t.tick;
        (*tick)();
        break;
      }
    }
    return windowed_->WindowHandle() == 0 || container_->gone() ? 1 : 0;
  }

  // The host's size for the widget: the editor's own size is the only one it takes.
  int hostResize(int width, int height) {
    if (editor_->InitialSize() != EditorSize{width, height}) return 1;
    if (opened_ && windowed_->WindowHandle() != 0 && editor_->Resize(EditorSize{width, height})) return 1;
    return 0;
  }

  std::uint32_t getOptions(LV2_Options_Option* options) {
    std::uint32_t status = LV2_OPTIONS_SUCCESS;
    for (LV2_Options_Option* o = options; o != nullptr && (o->key != 0 || o->value != nullptr); ++o) {
      if (o->key != scaleKey_ || scaleKey_ == 0) {
        status |= LV2_OPTIONS_ERR_BAD_KEY;
        continue;
      }
      o->type = floatType_;
      o->size = sizeof scale_;
      o->value = &scale_;
    }
    return status;
  }

  std::uint32_t setOptions(const LV2_Options_Option* options) {
    std::uint32_t status = LV2_OPTIONS_SUCCESS;
    for (const LV2_Options_Option* o = options; o != nullptr && (o->key != 0 || o->value != nullptr); ++o) {
      status |= setScale(*o);
    }
    return status;
  }

  // InstanceHost: the editor's gestures as ui:touch, its values as port writes.
  void BeginEdit(std::uint32_t id) override { touch(id, true); }
  void PerformEdit(std::uint32_t id, double normalized) override {
    const LV2Port* p = portOf(id);
    const param::Parameter* parameter = instance_.registry()->Get(id);
    if (p == nullptr || parameter == nullptr || host_.write == nullptr) return;
    const float value = LV2PortValue(*parameter, p->Role, normalized);
    host_.write(host_.controller, p->Index, sizeof value, 0, &value);
  }
  void EndEdit(std::uint32_t id) override { touch(id, false); }
  void LatencyChanged() override {}
  // The model never applies a program: LV2 hosts apply presets as port values themselves.
  void ValuesChanged() override {}
  Error MarkDirty() override { return hostio::ErrNotImplemented; }

 private:
  struct timer {
    std::uint64_t key = 0;
    std::shared_ptr<EditorTick> tick;
  };

  // The editor closed first (with its window and timers), then the widget.
  void close() {
    if (editor_) editor_->Remove();
    editor_.reset();
    windowed_ = nullptr;
    scalable_ = nullptr;
    timers_.clear();
    container_.reset();
  }

  const LV2Port* portOf(std::uint32_t id) const {
    for (const LV2Port& p : ports_) {
      if ((p.Role == LV2PortRole::Control || p.Role == LV2PortRole::Enabled) && p.ParameterID == id) return &p;
    }
    return nullptr;
  }

  void touch(std::uint32_t id, bool grabbed) {
    const LV2Port* p = portOf(id);
    if (p != nullptr && host_.touch != nullptr && host_.touch->touch != nullptr) {
      host_.touch->touch(host_.touch->handle, p->Index, grabbed);
    }
  }

  std::uint32_t setScale(const LV2_Options_Option& o) {
    if (o.key != scaleKey_ || scaleKey_ == 0) return LV2_OPTIONS_ERR_BAD_KEY;
    if (o.type != floatType_ || o.size != sizeof(float) || o.value == nullptr) return LV2_OPTIONS_ERR_BAD_VALUE;
    float factor = 0;
    std::memcpy(&factor, o.value, sizeof factor);
    if (scalable_ == nullptr || scalable_->SetScaleFactor(factor)) return LV2_OPTIONS_ERR_BAD_VALUE;
    scale_ = factor;
    return LV2_OPTIONS_SUCCESS;
  }

  // Asks the host's ui:resize for the size; false when it refuses. A host without it takes any,
  // and the size it accepted last is not asked again.
  bool tellHost(EditorSize size) {
    if (size == told_) return true;
    if (host_.resize != nullptr && host_.resize->ui_resize != nullptr &&
        host_.resize->ui_resize(host_.resize->handle, size.Width, size.Height) != 0) {
      return false;
    }
    told_ = size;
    return true;
  }

  // The host is told the new size; the windows are ours to resize.
  Error requestResize(EditorSize size) {
    if (size.Width <= 0 || size.Height <= 0) return hostio::ErrInvalidArgument;
    if (!tellHost(size)) return Error::New("the host refused the UI's size");
    if (container_) container_->resize(size);
    return editor_->Resize(size);
  }

  EditorTimerStart startTimer(std::int64_t intervalNanoseconds, EditorTick tick) {
    if (!tick || intervalNanoseconds <= 0) return {nullptr, hostio::ErrInvalidArgument};
    const std::uint64_t key = nextTimer_++;
    timers_.push_back({key, std::make_shared<EditorTick>(std::move(tick))});
    return {[this, key] { stopTimer(key); }, {}};
  }

  // The tick is dropped after it has left the list: it may own things whose destruction calls back.
  void stopTimer(std::uint64_t key) {
    std::shared_ptr<EditorTick> gone;
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->key != key) continue;
      gone = std::move(it->tick);
      timers_.erase(it);
      break;
    }
  }

  Instance instance_;
  uiHost host_;
  std::vector<LV2Port> ports_;
  LV2_URID scaleKey_ = 0;
  LV2_URID floatType_ = 0;
  float scale_ = 1;
  EditorSize told_{};  // the size the host accepted last
  std::vector<timer> timers_;
  std::uint64_t nextTimer_ = 1;
  std::unique_ptr<containerWindow> container_;
  std::unique_ptr<EditorView> editor_;
  WindowedEditor* windowed_ = nullptr;
  ScalableEditor* scalable_ = nullptr;
  bool opened_ = false;
};

lv2UI* of(LV2UI_Handle handle) { return static_cast<lv2UI*>(handle); }

// One class's UI as the host sees it.
struct lv2UIClass {
  LV2UI_Descriptor descriptor{};
  std::string uri;
  std::string classURI;
  const factoryClass* cls = nullptr;
};

const std::vector<lv2UIClass>& uiClasses();

LV2UI_Handle instantiate(const LV2UI_Descriptor* descriptor, const char* pluginURI, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
  return ContainFault("LV2 UI instantiate", LV2UI_Handle{nullptr}, [&]() -> LV2UI_Handle {
    WaitForStartup();
    const lv2UIClass* cls = nullptr;
    for (const lv2UIClass& c : uiClasses()) {
      if (&c.descriptor == descriptor) cls = &c;
    }
    if (cls == nullptr || cls->cls == nullptr || widget == nullptr) return nullptr;
    if (pluginURI != nullptr && cls->classURI != pluginURI) return nullptr;
    uiHost host;
    host.parent = reinterpret_cast<std::uintptr_t>(LV2FeatureData(features, LV2_UI__parent));
    host.write = write;
    host.controller = controller;
    host.touch = static_cast<const LV2UI_Touch*>(LV2FeatureData(features, LV2_UI__touch));
    host.resize = static_cast<const LV2UI_Resize*>(LV2FeatureData(features, LV2_UI__resize));
    host.map = static_cast<const LV2_URID_Map*>(LV2FeatureData(features, LV2_URID__map));
    host.options = static_cast<const LV2_Options_Option*>(LV2FeatureData(features, LV2_OPTIONS__options));
    if (host.parent == 0) return nullptr;
    std::unique_ptr<Processor> processor = cls->cls->plugin->CreateProcessor();
    if (!processor) return nullptr;
    auto ui = std::make_unique<lv2UI>(std::move(processor));
    if (Error err = ui->init(host)) {
      std::fprintf(stderr, "norvel: LV2 UI instantiate %s: %s\n", cls->uri.c_str(), err.Message().c_str());
      return nullptr;
    }
    *widget = reinterpret_cast<LV2UI_Widget>(ui->widget());
    return ui.release();
  });
}

void cleanup(LV2UI_Handle handle) {
  ContainFault("LV2 UI cleanup", [&] { std::unique_ptr<lv2UI> gone(of(handle)); });
}

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
  ContainFault("LV2 UI port_event", [&] { of(handle)->portEvent(port, size, format, buffer); });
}

int idle(LV2UI_Handle handle) {
  return ContainFault("LV2 UI idle", 1, [&] { return of(handle)->idle(); });
}

int resize(LV2UI_Feature_Handle handle, int width, int height) {
  return ContainFault("LV2 UI resize", 1, [&] { return of(handle)->hostResize(width, height); });
}

std::uint32_t getOptions(LV2_Handle handle, LV2_Options_Option* options) {
  return ContainFault("LV2 UI options get", std::uint32_t{LV2_OPTIONS_ERR_UNKNOWN},
                      [&] { return of(handle)->getOptions(options); });
}

std::uint32_t setOptions(LV2_Handle handle, const LV2_Options_Option* options) {
  return ContainFault("LV2 UI options set", std::uint32_t{LV2_OPTIONS_ERR_UNKNOWN},
                      [&] { return of(handle)->setOptions(options); });
}

const LV2UI_Idle_Interface idleInterface{idle};
// As extension data the handle field is unused: the host passes the UI's handle.
const LV2UI_Resize resizeInterface{nullptr, resize};
const LV2_Options_Interface optionsInterface{getOptions, setOptions};

const void* extensionData(const char* uri) {
  return ContainFault("LV2 UI extension_data", static_cast<const void*>(nullptr), [&]() -> const void* {
    if (uri == nullptr) return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0) return &resizeInterface;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0) return &optionsInterface;
    return nullptr;
  });
}

// The registered classes' UIs as descriptors, made at the first question.
const std::vector<lv2UIClass>& uiClasses() {
  static const std::vector<lv2UIClass> list = [] {
    std::vector<lv2UIClass> out;
    if (const factoryClassList* registered = RegisteredClasses()) {
      out.resize(registered->size());
      for (std::size_t i = 0; i < registered->size(); ++i) {
        out[i].cls = &(*registered)[i];
        out[i].classURI = out[i].cls->plugin->GetInfo().URI();
        out[i].uri = out[i].classURI.empty() ? std::string() : LV2UIURI(out[i].classURI);
      }
    }
    for (lv2UIClass& c : out) {
      c.descriptor = LV2UI_Descriptor{c.uri.c_str(), instantiate, cleanup, portEvent, extensionData};
    }
    return out;
  }();
  return list;
}

}  // namespace

const LV2UI_Descriptor* LV2UIDescriptor(std::uint32_t index) noexcept {
  return ContainFault("lv2ui_descriptor", static_cast<const LV2UI_Descriptor*>(nullptr),
                      [&]() -> const LV2UI_Descriptor* {
                        WaitForStartup();
                        const std::vector<lv2UIClass>& list = uiClasses();
                        if (index >= list.size() || list[index].uri.empty()) return nullptr;
                        return &list[index].descriptor;
                      });
}

}  // namespace norvel
