// The harmonizer's editor: a fixed panel of dials, one row per channel, and a click area that
// toggles the mid/side encoding. It lives in an embedded X11 window and runs entirely on a 25 ms
// timer of the host's run loop: each tick drains the window's events, turns mouse gestures into
// parameter edits (announced to the host as begin/perform/end gestures) and redraws when the
// values changed. Everything runs on the host's UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "harmonizer/art/editor_art.h"
#include "harmonizer/art/editor_layout.h"
#include "instance/editor.h"
#include "kovpanel/panel.h"
#include "framework/param/param.h"

namespace brevik {
class processor;
}  // namespace brevik

namespace brevik::editor {

inline constexpr norvel::ErrorValue ErrInvalidAttachment{"invalid Brevik X11 attachment"};
inline constexpr norvel::ErrorValue ErrCouldNotOpen{"could not open Brevik X11 editor"};
inline constexpr norvel::ErrorValue ErrRemovedDuringTimer{"Brevik removed during timer registration"};
inline constexpr norvel::ErrorValue ErrRemovedDuringAttach{"Brevik removed during attachment"};
inline constexpr norvel::ErrorValue ErrInvalidScale{"invalid Brevik editor scale"};
inline constexpr norvel::ErrorValue ErrFixedSize{"Brevik has a fixed logical editor size"};
inline constexpr norvel::ErrorValue ErrCouldNotResize{"could not resize Brevik editor"};

inline constexpr const char* kEditorTitle = "Brevik Editor";
inline constexpr std::int64_t kTickNanoseconds = 25'000'000;

// X11 modifier bits as the server reports them.
inline constexpr unsigned kShiftMask = 1u << 0;
inline constexpr unsigned kControlMask = 1u << 2;
inline constexpr unsigned kAltMask = 1u << 3;

// The value maps of a dial; its position (0..1) is the art's dialPosition.
// The value reached by moving the dial's position by d / 400.
double dragMap(const art::editorDial& dial, double value, double d);
bool dialHits(const art::editorDial& dial, int x, int y);
// What a dial stands for: its parameter's plain value as it is, or, while the parameter sits at
// its minimum for a factory value below it (which banks saved before hold), that factory value.
// Nothing holds it to the dial's travel: the dial's picture stops at its nearest end while the
// caption shows the value itself, so that looking at a project never changes it.
double dialValueOf(const norvel::param::Parameter& p, const norvel::param::Parameter* factoryValue);
// What the dials and the switch show for a class's controls (in parameter-ID order) and its
// hidden factory-value parameters (none in the 2009 class): index 0 the encoding's normalized
// value, index n the value of the dial whose id is n.
art::editorValues editorValuesOf(const art::editorLayout& layout,
                                 const std::vector<std::shared_ptr<norvel::param::Parameter>>& controls,
                                 const std::vector<std::shared_ptr<norvel::param::Parameter>>& aliases);

class brevikEditor final : public norvel::EditorView,
                           public norvel::EditorInput,
                           public norvel::ScalableEditor,
                           public norvel::WindowedEditor {
 public:
  brevikEditor(processor& p, norvel::EditorContext context);
  ~brevikEditor() override;
  brevikEditor(const brevikEditor&) = delete;
  brevikEditor& operator=(const brevikEditor&) = delete;

  // EditorView
  norvel::Error Attach(norvel::EditorPlatform platform, std::uintptr_t parent) override;
  norvel::EditorSize InitialSize() override { return target_; }
  void Remove() override;
  norvel::Error Resize(norvel::EditorSize size) override;
  bool SupportsPlatform(norvel::EditorPlatform platform) override;
  // EditorInput: focus loss ends a gesture; keys and the wheel are not ours.
  void OnFocus(bool focused) override;
  bool OnKey(norvel::EditorKey, bool) override { return false; }
  bool OnWheel(float) override { return false; }
  // ScalableEditor
  norvel::Error SetScaleFactor(float factor) override;
  // WindowedEditor
  std::uintptr_t WindowHandle() override { return window_ ? window_->NativeHandle() : 0; }
  int EventDescriptor() override { return window_ ? window_->EventDescriptor() : -1; }
  void OnEvents() override { tick(); }

  // The timer function.
  void tick();

  // Mouse handling in window pixels with the X11 button number and modifier mask; exposed so
  // tests can drive gestures without going through the X server.
  void press(int x, int y, int button, unsigned modifiers);
  void motion(int x, int y, unsigned modifiers);
  void finish();

  // What the dials and the switch show: index 0 the encoding's normalized value, index n the
  // value of the dial whose id is n.
  art::editorValues values() const;
  double dialValue(const art::editorDial& dial) const;

  const art::editorLayout& layout() const { return layout_; }
  norvel::EditorSize size() const { return size_; }
  norvel::EditorSize target() const { return target_; }
  norvel::kovpanel::Window* window() const { return window_.get(); }
  int active() const { return active_; }
  std::uint16_t editing() const { return editing_; }
  bool drawn() const { return drawn_; }
  // Frames handed to the window since creation, and the last one (valid until the next draw).
  std::uint64_t draws() const { return draws_; }
  std::span<const std::uint8_t> lastFrame() const { return lastFrame_; }

 private:
  bool edit(int id, bool held, double plain);
  void change(const art::editorDial& dial, bool alt, bool held, double plain);
  void draw();
  void refresh(std::uint64_t window);
  bool current(std::uint64_t window) const { return window_ != nullptr && window == windowSerial_; }

  struct nativeState {
    norvel::EditorTimerStop stop;
    bool ticking = false;
  };

  processor& processor_;
  norvel::EditorContext context_;
  art::editorLayout layout_;
  norvel::EditorSize size_;
  norvel::EditorSize target_;
  std::unique_ptr<norvel::kovpanel::Window> window_;
  // Identifies the open window: a window closed and another opened at the same address must
  // not pass for the one an edit started with.
  std::uint64_t windowSerial_ = 0;
  nativeState brevikNative_;
  std::optional<art::editorArt> art_;
  int active_ = -1;
  double lastY_ = 0;
  std::uint64_t gesture_ = 0;
  std::uint16_t editing_ = 0;
  bool drawn_ = false;
  art::editorValues previous_{};
  std::uint64_t draws_ = 0;
  std::span<const std::uint8_t> lastFrame_;
};

// What the processor's CreateEditor returns.
std::unique_ptr<norvel::EditorView> NewEditor(processor& p, norvel::EditorContext context);

}  // namespace brevik::editor
