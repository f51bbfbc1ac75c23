// The plug-view object and the editor view bridge with a scripted editor: reference counting of
// both faces, the frame and timers on the host's run loop, attachment states, size calls, input
// forwarding and parameter edits with host notifications. No X server is needed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formats/vst3/bridge/bridge.h"
#include "formats/vst3/bridge/component.h"
#include "formats/vst3/editor_view.h"
#include "host/frame.h"
#include "host/objects.h"
#include "framework/param/param.h"
#include "instance/plugin.h"
#include "formats/vst3/bridge/view.h"
#include "framework/hostio/error_codes.h"
#include "formats/vst3/wrapper.h"

using namespace vst3;
using norvel::EditorSize;
using norvel::Error;

namespace {

// These tests make instances without the module's start-up code: install the bridge as it does.
[[maybe_unused]] const bool bridgeInstalled = (norvelInstallBridge(), true);

// What the scripted editor does and saw; it outlives the editor so tests can look afterwards.
struct script {
  EditorSize initial{300, 200};
  // Scalable and input together select the full scripted editor; switching either off selects the
  // plain one, which has neither. Resizable is looked at first and wins over both.
  bool scalable = true, resizable = false, input = true;
  bool supports = true;
  Error attachError;
  bool timerInAttach = false;
  // The size the resizable editor answers with, whatever size it is asked about.
  EditorSize constrained{0, 0};
  Error resizeError;
  bool wheelHandled = true;

  std::vector<std::string> calls;
  norvel::EditorContext context;  // a copy kept past the editor's life
  // The result of the timer started inside Attach, kept here so that a test can check it even when
  // attaching failed.
  norvel::EditorTimerStart timer;
  int ticks = 0;
  bool destroyed = false;
  float scale = 0;
};

// Records each call as text and answers from the script. It keeps a reference to the script, which
// therefore has to outlive the editor. It does not offer ResizableEditor; the subclass below adds
// that.
class scriptedEditor : public norvel::EditorView, public norvel::EditorInput, public norvel::ScalableEditor {
 public:
  // A later editor on the same script overwrites the context, so s.context belongs to the view
  // created last.
  scriptedEditor(script& s, norvel::EditorContext c) : s_(s) { s_.context = std::move(c); }
  ~scriptedEditor() override { s_.destroyed = true; }
  Error Attach(norvel::EditorPlatform p, std::uintptr_t parent) override {
    s_.calls.push_back("Attach " + std::string(p) + " " + std::to_string(parent));
    // The period is in nanoseconds, here 25 ms. The callback uses this, so the timer has to be
    // stopped before the editor is destroyed.
    if (s_.timerInAttach) s_.timer = s_.context.StartTimer(25'000'000, [this] { ++s_.ticks; });
    // The error is returned after the timer has started, so a scripted failure leaves a running
    // timer behind for the bridge to stop.
    return s_.attachError;
  }
  EditorSize InitialSize() override { return s_.initial; }
  void Remove() override { s_.calls.push_back("Remove"); }
  Error Resize(EditorSize size) override {
    s_.calls.push_back("Resize " + std::to_string(size.Width) + "x" + std::to_string(size.Height));
    return s_.resizeError;
  }
  bool SupportsPlatform(norvel::EditorPlatform p) override { return s_.supports && p == "X11EmbedWindowID"; }
  void OnFocus(bool f) override { s_.calls.push_back(f ? "OnFocus 1" : "OnFocus 0"); }
  bool OnKey(norvel::EditorKey k, bool down) override {
    // The character is written as its number, so é appears as 233.
    s_.calls.push_back("OnKey " + std::to_string(k.Character) + " " + std::to_string(k.Code) + " " +
                       std::to_string(k.Modifiers) + (down ? " down" : " up"));
    return true;
  }
  bool OnWheel(float d) override {
    s_.calls.push_back("OnWheel " + std::to_string(d));
    return s_.wheelHandled;
  }
  Error SetScaleFactor(float f) override {
    s_.scale = f;
    // The factor is stored before it is judged. A test can thus tell a factor the editor refused
    // from one that did not reach it.
    return f < 0.5f ? Error(norvel::hostio::ErrInvalidArgument) : Error{};
  }
  EditorSize constrain() const { return s_.constrained; }

 private:
  script& s_;
};

class resizableEditor : public scriptedEditor, public norvel::ResizableEditor {
 public:
  using scriptedEditor::scriptedEditor;
  EditorSize ConstrainSize(EditorSize) override { return constrain(); }
};

// Only the optional interfaces a script asks for are visible to the bridge's detection.
class plainEditor : public norvel::EditorView {
 public:
  // The full editor is a member and not a base class. A type check on this object finds neither
  // EditorInput nor ScalableEditor, while the basic calls are still recorded.
  plainEditor(script& s, norvel::EditorContext c) : inner_(s, std::move(c)) {}
  Error Attach(norvel::EditorPlatform p, std::uintptr_t parent) override { return inner_.Attach(p, parent); }
  EditorSize InitialSize() override { return inner_.InitialSize(); }
  void Remove() override { inner_.Remove(); }
  Error Resize(EditorSize size) override { return inner_.Resize(size); }
  bool SupportsPlatform(norvel::EditorPlatform p) override { return inner_.SupportsPlatform(p); }

 private:
  scriptedEditor inner_;
};

class editorProcessor : public norvel::BaseProcessor, public norvel::EditorProvider {
 public:
  // A null script makes a processor that offers editors but returns none. The two parameters have
  // the ids 1 and 2, so the tests can use 99 as an unknown one.
  explicit editorProcessor(script* s) : s_(s) {
    auto a = norvel::param::New(1, "Gain").Range(0, 10).Build();
    auto b = norvel::param::New(2, "Pan").Range(-1, 1).Build();
    params->Add({*a, *b});
  }
  std::unique_ptr<norvel::EditorView> CreateEditor(norvel::EditorContext c) override {
    if (s_ == nullptr) return nullptr;
    if (s_->resizable) return std::make_unique<resizableEditor>(*s_, std::move(c));
    if (s_->scalable && s_->input) return std::make_unique<scriptedEditor>(*s_, std::move(c));
    return std::make_unique<plainEditor>(*s_, std::move(c));
  }

 private:
  script* s_;
};

class plainProcessor : public norvel::BaseProcessor {};

// One instance with its controller face and a recording handler.
struct instance {
  explicit instance(std::unique_ptr<norvel::Processor> p) {
    component = norvel::newInstance(std::move(p));
    // Reads the handle directly from the bridge object behind the interface pointer. That works
    // because the component interface lies at its start.
    handle = reinterpret_cast<Component*>(component)->coreComponent;
    void* obj = nullptr;
    // The query adds a reference of its own, so this struct holds two on one shared count: one
    // through the component and one through the controller.
    component->lpVtbl->queryInterface(component, IEditController_iid, &obj);
    controller = static_cast<IEditController*>(obj);
    controller->lpVtbl->setComponentHandler(controller, handler.get());
  }
  // The handler is taken off while it is still alive, since members are destroyed after this body.
  // After that both references are given back; a view that still held one would keep the component
  // beyond this point.
  ~instance() {
    controller->lpVtbl->setComponentHandler(controller, nullptr);
    controller->lpVtbl->release(controller);
    component->lpVtbl->release(component);
  }
  // Makes a new view on each call. The caller owns the returned reference and has to release it.
  IPlugView* view(const char* name = "editor") { return createEditorView(controller, handle, name); }

  testhost::RecordingHandler handler;
  IComponent* component = nullptr;
  IEditController* controller = nullptr;
  CoreHandle handle = 0;
};

// There is no call that just reads the count, so this adds a reference and takes it back; release
// returns what is left. The object must still be alive, and the count ends as it was.
std::uint32_t refs(void* face) {
  auto* u = static_cast<FUnknown*>(face);
  u->lpVtbl->addRef(u);
  return u->lpVtbl->release(u);
}

// The order of the members matters: the processor in inst points to s, and members are destroyed
// in reverse, so the script goes after the instance.
struct BridgeTest : ::testing::Test {
  script s;
  instance inst{std::make_unique<editorProcessor>(&s)};
  testhost::PlugFrame frame;
  // Not a real window. The value is just passed through and shows up in the recorded call as 4660,
  // which is 0x1234.
  void* parent = reinterpret_cast<void*>(std::uintptr_t{0x1234});
};

TEST_F(BridgeTest, CreateViewOnlyForTheEditorNameAndAnEditorWithASize) {
  EXPECT_EQ(inst.view("Editor"), nullptr);
  EXPECT_EQ(inst.view(nullptr), nullptr);
  EXPECT_EQ(inst.view("editor "), nullptr);
  // Either side being zero or negative refuses the view, and the editor made for the question must
  // not stay behind.
  s.initial = {0, 267};
  EXPECT_EQ(inst.view(), nullptr);
  s.initial = {414, -1};
  EXPECT_EQ(inst.view(), nullptr);
  // Nothing retained by the refusals (the test holds two references of its own).
  EXPECT_EQ(refs(inst.controller), 2u);

  // This processor does not offer editors at all; the next one does but hands back null.
  instance none(std::make_unique<plainProcessor>());
  EXPECT_EQ(none.view(), nullptr);
  instance noEditor(std::make_unique<editorProcessor>(nullptr));
  EXPECT_EQ(noEditor.view(), nullptr);

  s.initial = {414, 267};
  IPlugView* v = inst.view();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(refs(inst.controller), 3u);  // the view keeps the component alive
  ViewRect r{};
  EXPECT_EQ(v->lpVtbl->getSize(v, &r), kResultOk);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 414);
  EXPECT_EQ(r.bottom, 267);
  EXPECT_EQ(v->lpVtbl->getSize(v, nullptr), kInvalidArgument);
  // The view has a count of its own, so it can reach 0 while the component lives on. Ending it
  // destroys the editor and gives back the reference on the component.
  EXPECT_EQ(v->lpVtbl->release(v), 0u);
  EXPECT_TRUE(s.destroyed);
  EXPECT_EQ(refs(inst.controller), 2u);
}

TEST_F(BridgeTest, ScaleFaceExistsOnlyForScalableEditorsAndSharesTheCount) {
  {
    script plain;
    plain.scalable = false;
    instance other(std::make_unique<editorProcessor>(&plain));
    IPlugView* v = other.view();
    ASSERT_NE(v, nullptr);
    // Starts as a nonzero pointer, so that clearing it on refusal is visible.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(v->lpVtbl->queryInterface(v, IPlugViewContentScaleSupport_iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    v->lpVtbl->release(v);
  }
  IPlugView* v = inst.view();
  ASSERT_NE(v, nullptr);
  void* obj = nullptr;
  EXPECT_EQ(v->lpVtbl->queryInterface(v, nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(v->lpVtbl->queryInterface(v, IPlugView_iid, nullptr), kInvalidArgument);
  EXPECT_EQ(v->lpVtbl->queryInterface(v, IEditController_iid, &obj), kNoInterface);
  ASSERT_EQ(v->lpVtbl->queryInterface(v, IPlugViewContentScaleSupport_iid, &obj), kResultOk);
  auto* scale = static_cast<IPlugViewContentScaleSupport*>(obj);
  // The second face raised the count of the view itself; the two do not count separately.
  EXPECT_EQ(refs(v), 2u);
  void* again = nullptr;
  ASSERT_EQ(scale->lpVtbl->queryInterface(scale, FUnknown_iid, &again), kResultOk);
  // Asking either face for FUnknown must give the same pointer, since COM-style code compares
  // those pointers to see whether two interfaces belong to one object.
  EXPECT_EQ(again, v);
  static_cast<IPlugView*>(again)->lpVtbl->release(static_cast<IPlugView*>(again));

  EXPECT_EQ(scale->lpVtbl->setContentScaleFactor(scale, 2.0f), kResultOk);
  EXPECT_EQ(s.scale, 2.0f);
  // 0.49 is a proper number and does reach the editor, which refuses it. Hence kResultFalse and
  // not kInvalidArgument.
  EXPECT_EQ(scale->lpVtbl->setContentScaleFactor(scale, 0.49f), kResultFalse);
  // These values are stopped before the editor, so the stored scale stays 0. NaN needs its own
  // check, because a comparison such as NaN <= 0 is false.
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    s.scale = 0;
    EXPECT_EQ(scale->lpVtbl->setContentScaleFactor(scale, bad), kInvalidArgument) << bad;
    EXPECT_EQ(s.scale, 0.0f);
  }

  // The view face goes first here, so the editor has to live on for the scale face alone.
  EXPECT_EQ(v->lpVtbl->release(v), 1u);
  EXPECT_FALSE(s.destroyed);
  EXPECT_EQ(scale->lpVtbl->release(scale), 0u);  // the scale face's release is the last one
  EXPECT_TRUE(s.destroyed);
}

TEST_F(BridgeTest, SetFrameRetainsTheNewFrameAndReleasesTheOld) {
  IPlugView* v = inst.view();
  testhost::PlugFrame second;
  EXPECT_EQ(v->lpVtbl->setFrame(v, frame.get()), kResultOk);
  // The test's own reference and the one of the view.
  EXPECT_EQ(frame.refs(), 2);
  // Setting the same frame again must end with the same count, neither adding a reference nor
  // losing the one held.
  EXPECT_EQ(v->lpVtbl->setFrame(v, frame.get()), kResultOk);
  EXPECT_EQ(frame.refs(), 2);
  EXPECT_EQ(v->lpVtbl->setFrame(v, second.get()), kResultOk);
  EXPECT_EQ(frame.refs(), 1);
  EXPECT_EQ(second.refs(), 2);
  v->lpVtbl->release(v);
  EXPECT_EQ(second.refs(), 1);  // the final release lets go of the frame
}

TEST_F(BridgeTest, AttachmentStates) {
  IPlugView* v = inst.view();
  v->lpVtbl->setFrame(v, frame.get());
  EXPECT_EQ(v->lpVtbl->isPlatformTypeSupported(v, "X11EmbedWindowID"), kResultTrue);
  EXPECT_EQ(v->lpVtbl->isPlatformTypeSupported(v, "HWND"), kResultFalse);
  EXPECT_EQ(v->lpVtbl->isPlatformTypeSupported(v, nullptr), kResultFalse);

  EXPECT_EQ(v->lpVtbl->removed(v), kResultFalse);  // never attached
  EXPECT_EQ(v->lpVtbl->attached(v, parent, nullptr), kInvalidArgument);
  EXPECT_EQ(v->lpVtbl->attached(v, nullptr, "X11EmbedWindowID"), kInvalidArgument);
  // A type the editor does not support is refused before Attach, which is why no call has been
  // recorded.
  EXPECT_EQ(v->lpVtbl->attached(v, parent, "NSView"), kResultFalse);
  EXPECT_TRUE(s.calls.empty());

  // Input before attaching is not forwarded.
  EXPECT_EQ(v->lpVtbl->onWheel(v, 1), kResultFalse);
  EXPECT_EQ(v->lpVtbl->onKeyDown(v, 'a', 0, 0), kResultFalse);
  EXPECT_EQ(v->lpVtbl->onFocus(v, 1), kResultFalse);
  EXPECT_TRUE(s.calls.empty());

  EXPECT_EQ(v->lpVtbl->attached(v, parent, "X11EmbedWindowID"), kResultOk);
  // A second attach without a removal is refused, and the editor does not hear of it: the list
  // below holds a single Attach.
  EXPECT_EQ(v->lpVtbl->attached(v, parent, "X11EmbedWindowID"), kResultFalse);
  EXPECT_EQ(v->lpVtbl->onWheel(v, 1.5f), kResultTrue);
  s.wheelHandled = false;
  // The answer follows the editor: false from OnWheel becomes kResultFalse, although the call was
  // forwarded.
  EXPECT_EQ(v->lpVtbl->onWheel(v, -1), kResultFalse);
  // The character, the negative key code and the modifier bits go through unchanged: 0xe9 is 233
  // and 0x102 is 258.
  EXPECT_EQ(v->lpVtbl->onKeyDown(v, u'\u00e9', -3, 0x102), kResultTrue);
  EXPECT_EQ(v->lpVtbl->onKeyUp(v, 'q', 7, 1), kResultTrue);
  EXPECT_EQ(v->lpVtbl->onFocus(v, 0), kResultTrue);
  EXPECT_EQ(v->lpVtbl->onFocus(v, 1), kResultTrue);
  EXPECT_EQ(v->lpVtbl->removed(v), kResultOk);
  EXPECT_EQ(v->lpVtbl->removed(v), kResultFalse);
  const std::vector<std::string> want = {"Attach X11EmbedWindowID 4660",
                                         "OnWheel 1.500000",
                                         "OnWheel -1.000000",
                                         "OnKey 233 -3 258 down",
                                         "OnKey 113 7 1 up",
                                         "OnFocus 0",
                                         "OnFocus 1",
                                         "Remove"};
  EXPECT_EQ(s.calls, want);

  // Reusable after removal; a failed attach leaves it detached.
  s.calls.clear();
  s.attachError = norvel::hostio::ErrInvalidArgument;
  EXPECT_EQ(v->lpVtbl->attached(v, parent, "X11EmbedWindowID"), kResultFalse);
  // There is nothing to remove after the failed attach, and the editor gets no Remove for it.
  EXPECT_EQ(v->lpVtbl->removed(v), kResultFalse);
  s.attachError = {};
  EXPECT_EQ(v->lpVtbl->attached(v, parent, "X11EmbedWindowID"), kResultOk);
  s.calls.clear();
  // The final release removes an attached editor first.
  v->lpVtbl->release(v);
  // Exactly one Remove and no second one while the view is being destroyed.
  EXPECT_EQ(s.calls, std::vector<std::string>{"Remove"});
}

TEST_F(BridgeTest, SizeCalls) {
  s.resizable = true;
  IPlugView* v = inst.view();
  // Left and right are both 10, so the width is 0 although the height of 280 would do.
  ViewRect r{10, 20, 10, 300};
  EXPECT_EQ(v->lpVtbl->onSize(v, &r), kInvalidArgument);  // zero width
  r = {0, 0, std::numeric_limits<int32>::max(), 1};
  // The width becomes 2147483647 + 1, one more than a 32-bit integer holds, so it has to be
  // computed in a wider type.
  r.left = -1;
  EXPECT_EQ(v->lpVtbl->onSize(v, &r), kInvalidArgument);  // width beyond 32 bits
  EXPECT_EQ(v->lpVtbl->onSize(v, nullptr), kInvalidArgument);
  EXPECT_TRUE(s.calls.empty());

  s.resizeError = norvel::hostio::ErrInvalidArgument;
  // The editor gets the differences, 405 - 5 = 400 and 306 - 6 = 300, not the corners.
  r = {5, 6, 405, 306};
  EXPECT_EQ(v->lpVtbl->onSize(v, &r), kResultFalse);
  ViewRect got{};
  v->lpVtbl->getSize(v, &got);
  // The editor refused, so the view still reports its old rectangle. The new one is stored after
  // the editor has agreed.
  EXPECT_EQ(got.right, 300);
  s.resizeError = {};
  EXPECT_EQ(v->lpVtbl->onSize(v, &r), kResultOk);
  v->lpVtbl->getSize(v, &got);
  // The position is kept as the host gave it, even though the editor is told just the size.
  EXPECT_EQ(got.left, 5);
  EXPECT_EQ(got.top, 6);
  EXPECT_EQ(got.right, 405);
  EXPECT_EQ(got.bottom, 306);
  // Two entries, because the refused resize had reached the editor too.
  EXPECT_EQ(s.calls, (std::vector<std::string>{"Resize 400x300", "Resize 400x300"}));

  EXPECT_EQ(v->lpVtbl->canResize(v), kResultTrue);
  s.constrained = {640, 480};
  ViewRect c{100, 50, 0, 0};  // zero and negative sizes are the editor's to judge
  EXPECT_EQ(v->lpVtbl->checkSizeConstraint(v, &c), kResultTrue);
  // The top left corner stays and the editor's size is added to it: 100 + 640 = 740 and 50 + 480 =
  // 530.
  EXPECT_EQ(c.right, 740);
  EXPECT_EQ(c.bottom, 530);
  // An answer with a side of 0 cannot be used, so the call fails and the host's rectangle keeps
  // its values.
  s.constrained = {0, 480};
  c = {1, 2, 3, 4};
  EXPECT_EQ(v->lpVtbl->checkSizeConstraint(v, &c), kResultFalse);
  EXPECT_EQ(c.right, 3);
  s.constrained = {10, 10};
  // The rectangle itself is fine, with a width of 5. The editor's 10 added to the left edge would
  // pass the largest int32, so its answer is refused with kResultFalse.
  c = {std::numeric_limits<int32>::max() - 5, 0, std::numeric_limits<int32>::max(), 1};
  EXPECT_EQ(v->lpVtbl->checkSizeConstraint(v, &c), kResultFalse);
  // Here the host's own width does not fit 32 bits. That is a bad argument, and the result differs
  // from the case above.
  c = {std::numeric_limits<int32>::min(), 0, std::numeric_limits<int32>::max(), 1};
  EXPECT_EQ(v->lpVtbl->checkSizeConstraint(v, &c), kInvalidArgument);
  EXPECT_EQ(v->lpVtbl->checkSizeConstraint(v, nullptr), kInvalidArgument);
  v->lpVtbl->release(v);

  script fixed;
  // Selects the plain editor, which offers neither resizing nor input.
  fixed.scalable = false;
  instance other(std::make_unique<editorProcessor>(&fixed));
  IPlugView* w = other.view();
  EXPECT_EQ(w->lpVtbl->canResize(w), kResultFalse);
  c = {1, 2, 3, 4};
  // Without ResizableEditor there is no size to suggest, and the rectangle has to come back
  // untouched.
  EXPECT_EQ(w->lpVtbl->checkSizeConstraint(w, &c), kResultFalse);
  EXPECT_EQ(c.left, 1);
  EXPECT_EQ(c.top, 2);
  EXPECT_EQ(c.right, 3);
  EXPECT_EQ(c.bottom, 4);
  // Without EditorInput nothing is forwarded even when attached.
  EXPECT_EQ(w->lpVtbl->attached(w, parent, "X11EmbedWindowID"), kResultOk);
  EXPECT_EQ(w->lpVtbl->onFocus(w, 1), kResultFalse);
  w->lpVtbl->release(w);
}

TEST_F(BridgeTest, ResizeRequestsGoToTheFrame) {
  IPlugView* v = inst.view();
  // The number in the message is the host's result code: 1 is kResultFalse, and kInvalidArgument
  // shows as 2 below.
  EXPECT_EQ(s.context.RequestResize({10, 10}).Message(), "host resizeView returned 1");  // no frame yet
  v->lpVtbl->setFrame(v, frame.get());
  // This host agrees but does not call onSize, so that the request and the actual change of size
  // can be looked at separately.
  frame.onResize = [](IPlugView*, ViewRect*) { return kResultOk; };
  EXPECT_FALSE(s.context.RequestResize({828, 534}));
  ASSERT_EQ(frame.resizeRequests.size(), 1u);
  EXPECT_EQ(frame.resizeRequests[0].right, 828);
  EXPECT_EQ(frame.resizeRequests[0].bottom, 534);
  ViewRect r{};
  v->lpVtbl->getSize(v, &r);
  EXPECT_EQ(r.right, 300);  // changes only when the host answers with onSize

  frame.onResize = [](IPlugView*, ViewRect*) { return kInvalidArgument; };
  EXPECT_EQ(s.context.RequestResize({20, 20}).Message(), "host resizeView returned 2");
  // A size that is not positive is refused before the host is asked, so the error is
  // ErrInvalidArgument and not a host message.
  EXPECT_TRUE(s.context.RequestResize({0, 20}).Is(norvel::hostio::ErrInvalidArgument));
  EXPECT_TRUE(s.context.RequestResize({20, -3}).Is(norvel::hostio::ErrInvalidArgument));

  // The host's default answer is onSize with the rectangle.
  frame.onResize = nullptr;
  // The host calls onSize from within resizeView. The bridge is thus entered again while
  // RequestResize is still running and must allow for that.
  EXPECT_FALSE(s.context.RequestResize({640, 400}));
  v->lpVtbl->getSize(v, &r);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 400);

  // A host that drops its last reference inside resizeView: the view goes after the call.
  frame.onResize = [this](IPlugView* view, ViewRect*) {
    // Gives up the test's only reference. The running request holds one of its own, so the editor
    // survives until resizeView has returned; v must not be used after this.
    view->lpVtbl->release(view);
    EXPECT_FALSE(s.destroyed);
    return kResultOk;
  };
  EXPECT_FALSE(s.context.RequestResize({30, 30}));
  EXPECT_TRUE(s.destroyed);
  EXPECT_EQ(frame.refs(), 1);
  // After the final release a request fails without reaching the host.
  const std::size_t before = frame.resizeRequests.size();
  // The script's copy of the context outlives the view. Its functions have to notice that the view
  // is gone instead of following a dead pointer.
  EXPECT_TRUE(s.context.RequestResize({30, 30}).Is(norvel::hostio::ErrNotImplemented));
  EXPECT_EQ(frame.resizeRequests.size(), before);
}

TEST_F(BridgeTest, TimersRunOnTheHostsRunLoop) {
  IPlugView* v = inst.view();
  v->lpVtbl->setFrame(v, frame.get());
  // Only while attaching or attached.
  EXPECT_TRUE(s.context.StartTimer(25'000'000, [] {}).Err.Is(norvel::hostio::ErrNotImplemented));
  ASSERT_EQ(v->lpVtbl->attached(v, parent, "X11EmbedWindowID"), kResultOk);
  // Zero and negative periods are refused, and so is a timer without a callback.
  EXPECT_TRUE(s.context.StartTimer(0, [] {}).Err.Is(norvel::hostio::ErrInvalidArgument));
  EXPECT_TRUE(s.context.StartTimer(-5, [] {}).Err.Is(norvel::hostio::ErrInvalidArgument));
  EXPECT_TRUE(s.context.StartTimer(10, nullptr).Err.Is(norvel::hostio::ErrInvalidArgument));

  int a = 0, b = 0;
  // Periods are in nanoseconds, but the host's run loop counts whole milliseconds. They are
  // rounded up: 1 becomes 1 ms, 25,000,000 becomes 25 ms and 25,000,001 becomes 26 ms. Rounding
  // down would turn the first into 0.
  norvel::EditorTimerStart ta = s.context.StartTimer(1, [&] { ++a; });
  norvel::EditorTimerStart tb = s.context.StartTimer(25'000'000, [&] { ++b; });
  norvel::EditorTimerStart tc = s.context.StartTimer(25'000'001, [] {});
  ASSERT_FALSE(ta.Err);
  ASSERT_FALSE(tb.Err);
  ASSERT_EQ(frame.timers().size(), 3u);
  EXPECT_EQ(frame.timers()[0].milliseconds, 1u);
  EXPECT_EQ(frame.timers()[1].milliseconds, 25u);
  EXPECT_EQ(frame.timers()[2].milliseconds, 26u);
  // One reference of the test, one of the view and three for the timers make 5.
  EXPECT_EQ(frame.refs(), 5);  // the view's and one per timer's run loop
  frame.fire(2);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 2);

  ITimerHandler* handler = frame.timers()[0].handler;
  // Without this reference the handler would be gone after the stop, and the late tick below would
  // touch freed memory.
  handler->lpVtbl->addRef(handler);  // a host that holds on to a stopped timer
  ta.Stop();
  ta.Stop();  // a second stop does nothing
  EXPECT_EQ(frame.unregistered, 1);
  // A host may still deliver a tick that was already due. The stopped handler has to accept the
  // call and must not run the callback.
  handler->lpVtbl->onTimer(handler);  // a tick after the stop calls nothing
  EXPECT_EQ(a, 2);
  void* obj = nullptr;
  EXPECT_EQ(handler->lpVtbl->queryInterface(handler, ITimerHandler_iid, &obj), kResultOk);
  EXPECT_EQ(obj, handler);
  EXPECT_EQ(handler->lpVtbl->queryInterface(handler, IPlugView_iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // Two references are left to give back: the one added above and the one from the successful
  // query. The refused query added none.
  EXPECT_EQ(handler->lpVtbl->release(handler), 1u);
  EXPECT_EQ(handler->lpVtbl->release(handler), 0u);  // freed here, not earlier

  // Removing stops every timer and drops their run-loop references.
  EXPECT_EQ(v->lpVtbl->removed(v), kResultOk);
  EXPECT_TRUE(frame.timers().empty());
  // One from stopping the first timer by hand and two from the removal.
  EXPECT_EQ(frame.unregistered, 3);
  EXPECT_EQ(frame.refs(), 2);
  // Counts handler objects that still exist. The first one went with the test's last release, the
  // other two with the removal.
  EXPECT_EQ(norvel::liveEditorTicks(), 0u);
  tb.Stop();  // after removal: nothing left to stop
  EXPECT_EQ(frame.unregistered, 3);
  v->lpVtbl->release(v);
}

TEST_F(BridgeTest, ATimerMayStopItselfFromItsTick) {
  IPlugView* v = inst.view();
  v->lpVtbl->setFrame(v, frame.get());
  ASSERT_EQ(v->lpVtbl->attached(v, parent, "X11EmbedWindowID"), kResultOk);
  norvel::EditorTimerStart t;
  int ticks = 0;
  // t is captured by reference because it receives its value after StartTimer returns. The first
  // tick comes later, from fire, when Stop is already set.
  t = s.context.StartTimer(25'000'000, [&] {
    ++ticks;
    t.Stop();
  });
  ASSERT_FALSE(t.Err);
  // Three rounds give one tick, since the timer unregisters itself in the first. The callback is
  // still running while its own timer is stopped, so the handler must not be freed under it.
  frame.fire(3);
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(frame.timers().empty());
  EXPECT_EQ(norvel::liveEditorTicks(), 0u);

  // The host releasing the view from inside a tick: the editor survives until the tick ends.
  bool aliveInTick = false;
  t = s.context.StartTimer(25'000'000, [&] {
    // This is the last reference. Releasing it removes the editor and stops the timer whose
    // callback is running, so the destruction has to wait until the tick has returned.
    v->lpVtbl->release(v);
    aliveInTick = !s.destroyed;
  });
  frame.fire();
  EXPECT_TRUE(aliveInTick);
  EXPECT_TRUE(s.destroyed);
  EXPECT_TRUE(frame.timers().empty());
  // Both the view and the stopped timer have given back the frame.
  EXPECT_EQ(frame.refs(), 1);
}

TEST_F(BridgeTest, TimersFailCleanlyWithoutARunLoop) {
  // From here on each Attach starts a timer itself, at a moment when the view is attaching but not
  // yet attached.
  s.timerInAttach = true;
  {
    // A host without IRunLoop: the timer is refused and a failing attach cleans up.
    testhost::PlugFrame bare(false);
    IPlugView* v = inst.view();
    v->lpVtbl->setFrame(v, bare.get());
    s.attachError = norvel::hostio::ErrNotImplemented;
    EXPECT_EQ(v->lpVtbl->attached(v, parent, "X11EmbedWindowID"), kResultFalse);
    EXPECT_TRUE(s.timer.Err.Is(norvel::hostio::ErrNotImplemented));
    // The test and the view hold one each. The failed search for a run loop left nothing behind.
    EXPECT_EQ(bare.refs(), 2);
    v->lpVtbl->release(v);
  }
  {
    testhost::PlugFrame refusing;
    // This host has a run loop but refuses to register. By then the handler exists and the run
    // loop is referenced, so both have to be undone.
    refusing.registerResult = kResultFalse;
    IPlugView* v = inst.view();
    v->lpVtbl->setFrame(v, refusing.get());
    EXPECT_EQ(v->lpVtbl->attached(v, parent, "X11EmbedWindowID"), kResultFalse);
    EXPECT_TRUE(s.timer.Err.Is(norvel::hostio::ErrNotImplemented));
    EXPECT_EQ(refusing.refs(), 2);  // the run loop's reference was given back
    EXPECT_EQ(norvel::liveEditorTicks(), 0u);
    v->lpVtbl->release(v);
  }
  // A timer started inside an Attach that then fails is stopped again.
  IPlugView* v = inst.view();
  v->lpVtbl->setFrame(v, frame.get());
  // Now the timer starts properly and the failure comes afterwards, from the editor.
  s.attachError = Error::New("no window");
  EXPECT_EQ(v->lpVtbl->attached(v, parent, "X11EmbedWindowID"), kResultFalse);
  EXPECT_FALSE(s.timer.Err);
  // Registered once and taken off once. A timer left running would call into an editor that is not
  // attached.
  EXPECT_EQ(frame.registered, 1);
  EXPECT_EQ(frame.unregistered, 1);
  EXPECT_TRUE(frame.timers().empty());
  EXPECT_EQ(norvel::liveEditorTicks(), 0u);
  s.attachError = {};
  EXPECT_EQ(v->lpVtbl->attached(v, parent, "X11EmbedWindowID"), kResultOk);
  EXPECT_EQ(frame.timers().size(), 1u);
  // The same view can attach again after the failure, and the timer of the second attempt works.
  frame.fire();
  EXPECT_EQ(s.ticks, 1);
  v->lpVtbl->release(v);  // removes, stops the timer
  EXPECT_TRUE(frame.timers().empty());
  EXPECT_EQ(frame.refs(), 1);
}

TEST_F(BridgeTest, ParameterEditsReachTheHost) {
  IPlugView* v = inst.view();
  // A reference into the script's copy of the context, so it is good as long as s.context is not
  // replaced by another view.
  const norvel::EditorParameters& p = s.context.Parameters;
  EXPECT_FALSE(p.BeginEdit(1));
  // Above the normalized range: the value is limited to 1.0 and sent, not refused.
  EXPECT_FALSE(p.PerformEdit(1, 1.5));
  EXPECT_FALSE(p.PerformEdit(1, 0.25));
  // NaN and infinity cannot be limited sensibly, so they are refused and the host hears nothing of
  // them.
  EXPECT_TRUE(p.PerformEdit(1, std::nan("")).Is(norvel::hostio::ErrInvalidArgument));
  EXPECT_TRUE(p.PerformEdit(1, -std::numeric_limits<double>::infinity()).Is(norvel::hostio::ErrInvalidArgument));
  EXPECT_FALSE(p.EndEdit(1));
  // The processor has the parameters 1 and 2. Each of the three calls checks the id for itself.
  EXPECT_TRUE(p.BeginEdit(99).Is(norvel::hostio::ErrInvalidArgument));
  EXPECT_TRUE(p.PerformEdit(99, 0.5).Is(norvel::hostio::ErrInvalidArgument));
  EXPECT_TRUE(p.EndEdit(99).Is(norvel::hostio::ErrInvalidArgument));
  const auto calls = inst.handler.calls();
  // One begin, two edits and one end. The refused edits and the calls for parameter 99 have left
  // no trace.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].method, "beginEdit");
  EXPECT_EQ(calls[1].method, "performEdit");
  EXPECT_EQ(calls[1].value, 1.0);
  EXPECT_EQ(calls[2].value, 0.25);
  EXPECT_EQ(calls[3].method, "endEdit");
  for (const auto& c : calls) EXPECT_EQ(c.id, 1u);
  // The edit is the component's value too.
  EXPECT_EQ(inst.controller->lpVtbl->getParamNormalized(inst.controller, 1), 0.25);

  // Forgets the edits above, so that the dirty request is the single call left to check.
  inst.handler.clear();
  EXPECT_FALSE(s.context.MarkDirty());
  ASSERT_EQ(inst.handler.calls().size(), 1u);
  EXPECT_EQ(inst.handler.calls()[0].method, "setDirty");
  v->lpVtbl->release(v);
}

TEST(BridgeEntryPoints, StaleHandlesAreContained) {
  ViewRect r{};
  // This number names no view. Each entry point has to look the handle up and give a fixed answer
  // instead of treating the number as an address.
  EXPECT_EQ(CorePlugViewAttach(987654321, 5, "X11EmbedWindowID"), kResultFalse);
  EXPECT_EQ(CorePlugViewGetSize(987654321, &r), kResultFalse);
  EXPECT_EQ(CorePlugViewScale(987654321, 1.0f), kResultFalse);
  // These two return nothing, so coming back from them is the whole check.
  CorePlugViewDestroy(987654321);
  CorePlugViewTimerTick(987654321);
  // 0 stands for no view, the answer for an unknown component handle too.
  EXPECT_EQ(CoreEditControllerCreateView(987654321, nullptr, nullptr), 0u);
}

}  // namespace
