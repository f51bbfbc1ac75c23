/*
 * Runs the editor window: a timer started by Attach() calls tick(), which drains the window's
 * events, turns presses and drags into parameter edits for the host, and redraws when the
 * displayed values have changed. Calls into the host may re-enter the editor, so windowSerial_ and
 * gesture_ are remembered before an edit and compared after it. A drag keeps its host edits open,
 * marked in editing_, until finish() closes them. size_ is the size in use, target_ the one wanted
 * from the host.
 */
#include "harmonizer/editor/editor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "harmonizer/processor.h"
#include "native/native.h"

namespace brevik::editor {

using norvel::EditorSize;
using norvel::Error;

namespace {

constexpr std::uint16_t editBit(int id) { return id >= 0 && id < 16 ? static_cast<std::uint16_t>(1u << id) : 0; }

// The factory-value parameter of the control with this id, if it has one. Only the current class
// has them, and its ids are the current layout's.
const norvel::param::Parameter* factoryValueOf(const std::vector<std::shared_ptr<norvel::param::Parameter>>& aliases,
                                               int id) {
  // The two lists are matched by index and the shorter one ends the search, so with no aliases the
  // result is null.
  for (std::size_t i = 0; i < aliases.size() && i < aliasIDs.size(); ++i) {
    if (aliasIDs[i] == id) return aliases[i].get();
  }
  return nullptr;
}

}  // namespace

// Adds d logical pixels to the dial position, 400 of them being the full travel, then undoes the
// curve with the inverse exponent 2^-curve. For Detune (curve 0) at value 0, the position is 0.5;
// d = 40 makes it 0.6, which maps back to 0.6 * 40 - 20 = 4.
double dragMap(const art::editorDial& dial, double value, double d) {
  const double p = std::clamp(art::dialPosition(dial, value) + d / 400.0, 0.0, 1.0);
  return std::pow(p, std::exp2(-dial.curve)) * (dial.max - dial.min) + dial.min;
}

// Half-open like layoutRect: a dial centred at x = 67 takes x from 49 to 84.
bool dialHits(const art::editorDial& dial, int x, int y) {
  constexpr int half = art::dialSize / 2;
  return x >= dial.x - half && x < dial.x + half && y >= dial.y - half && y < dial.y + half;
}

brevikEditor::brevikEditor(processor& p, norvel::EditorContext context)
    : processor_(p), context_(std::move(context)), layout_(p.traits().editor()) {
  size_ = target_ = EditorSize{layout_.size.Width, layout_.size.Height};
}

brevikEditor::~brevikEditor() {
  // The bridge removes an attached editor before dropping it; this only guarantees that no
  // window or connection outlives the editor whatever path led here.
  if (window_) {
    std::unique_ptr<norvel::kovpanel::Window> w = std::move(window_);
    norvel::EditorTimerStop stop = std::move(brevikNative_.stop);
    if (stop) stop();
    w->Close();
  }
}

std::unique_ptr<norvel::EditorView> NewEditor(processor& p, norvel::EditorContext context) {
  return std::make_unique<brevikEditor>(p, std::move(context));
}

bool brevikEditor::SupportsPlatform(norvel::EditorPlatform platform) {
  return platform == norvel::native::kPlatformX11;
}

double dialValueOf(const norvel::param::Parameter& p, const norvel::param::Parameter* factoryValue) {
  const double v = p.Denormalize(p.GetNormalized());
  return factoryValue != nullptr ? ownerValue(v, p.Min, factoryValue->GetNormalized()) : v;
}

// The controls must reach the highest dial id, since the lookups are unchecked. Ids 1 to 8 of the
// modern layout use up the array's nine slots together with slot 0.
art::editorValues editorValuesOf(const art::editorLayout& layout,
                                 const std::vector<std::shared_ptr<norvel::param::Parameter>>& controls,
                                 const std::vector<std::shared_ptr<norvel::param::Parameter>>& aliases) {
  art::editorValues v{};
  v[0] = controls[0]->GetNormalized();
  for (const art::editorDial& dial : layout.dials) {
    v[static_cast<std::size_t>(dial.id)] =
        dialValueOf(*controls[static_cast<std::size_t>(dial.id)], factoryValueOf(aliases, dial.id));
  }
  return v;
}

double brevikEditor::dialValue(const art::editorDial& dial) const {
  return dialValueOf(*processor_.controls()[static_cast<std::size_t>(dial.id)],
                     factoryValueOf(processor_.aliases(), dial.id));
}

art::editorValues brevikEditor::values() const {
  return editorValuesOf(layout_, processor_.controls(), processor_.aliases());
}

// Sends one value to the host and returns true only if the host took it. A held edit stays open
// for the rest of the drag; any other is begun and ended within this call.
bool brevikEditor::edit(int id, bool held, double plain) {
  if (!window_) return false;
  const auto& controls = processor_.controls();
  if (id < 0 || static_cast<std::size_t>(id) >= controls.size()) return false;
  const std::uint64_t window = windowSerial_;
  const std::uint64_t gesture = gesture_;
  const norvel::param::Parameter& p = *controls[static_cast<std::size_t>(id)];
  const double normalized = p.Normalize(plain);
  // Compared as floats, so a difference too small for a float opens no edit.
  if (static_cast<float>(p.GetNormalized()) == static_cast<float>(normalized)) return false;

  const auto pid = static_cast<std::uint32_t>(id);
  if ((editing_ & editBit(id)) == 0) {
    if (context_.Parameters.BeginEdit(pid)) return false;
    // The host may have closed the window or ended the gesture while it was being told.
    if (!current(window) || gesture_ != gesture) {
      // The bit in editing_ is not set yet, so a finish() that ran meanwhile could not have closed
      // this edit.
      context_.Parameters.EndEdit(pid);
      return false;
    }
    // Marked before PerformEdit, so that a finish() re-entered from that call still ends the edit.
    if (held) editing_ |= editBit(id);
  }
  const Error performed = context_.Parameters.PerformEdit(pid, normalized);
  if (!held) context_.Parameters.EndEdit(pid);
  return !performed;
}

void brevikEditor::change(const art::editorDial& dial, bool alt, bool held, double plain) {
  const std::uint64_t window = windowSerial_;
  const std::uint64_t gesture = gesture_;
  // An edit that is refused or changes nothing also leaves the linked dial alone.
  if (!edit(dial.id, held, plain)) return;
  if (!current(window) || gesture_ != gesture || !alt) return;
  // Linked channels detune in opposite directions and share every other setting.
  edit(dial.linkedID, held, dial.title == "Detune" ? -plain : plain);
}

void brevikEditor::press(int x, int y, int button, unsigned modifiers) {
  if (active_ >= 0 || (button != 1 && button != 3) || !window_) return;
  // Window pixels are scaled back to the logical layout: in an 828 × 534 window of the modern
  // class, (134, 128) becomes (67, 64), the centre of the first Detune dial.
  const int lx = x * layout_.size.Width / size_.Width;
  const int ly = y * art::editorHeight / size_.Height;
  if (layout_.encoding.Contains(lx, ly)) {
    edit(0, false, 1 - processor_.controls()[0]->GetNormalized());
    return;
  }
  const auto hit = std::find_if(layout_.dials.begin(), layout_.dials.end(),
                                [&](const art::editorDial& d) { return dialHits(d, lx, ly); });
  if (hit == layout_.dials.end()) return;
  const art::editorDial dial = *hit;  // a copy: the edits below may re-enter the editor
  const bool alt = (modifiers & kAltMask) != 0;
  if ((modifiers & kControlMask) != 0) {
    // The clamp matters for Delay, whose neutral 0 becomes its minimum of about 0.001.
    change(dial, alt, false, std::clamp(dial.neutral, dial.min, dial.max));
    return;
  }
  if (button != 1) return;
  if (window_->Capture()) {
    ++gesture_;
    // An index into layout_.dials, not a parameter id; lastY_ stays in window pixels.
    active_ = static_cast<int>(hit - layout_.dials.begin());
    lastY_ = y;
  }
}

void brevikEditor::motion(int, int y, unsigned modifiers) {
  if (active_ < 0) return;
  double d = art::editorHeight * (lastY_ - y) / size_.Height;
  lastY_ = y;
  if (d == 0) return;
  // With Shift, one logical pixel moves the dial 1/4000 of its travel instead of 1/400.
  if ((modifiers & kShiftMask) != 0) d *= 0.1;
  const art::editorDial dial = layout_.dials[static_cast<std::size_t>(active_)];
  // The drag moves the dial from where it shows, which for a value beyond its travel is the
  // nearest end: a step that leaves it there changes nothing, so a project's value is kept
  // until the dial visibly moves.
  const double value = dialValue(dial);
  const double from = art::dialPosition(dial, value);
  if (std::clamp(from + d / 400.0, 0.0, 1.0) == from) return;
  change(dial, (modifiers & kAltMask) != 0, true, dragMap(dial, value, d));
}

void brevikEditor::finish() {
  if (active_ < 0 && editing_ == 0) return;
  const bool dragging = active_ >= 0;
  // The state is copied and cleared before any outside call, so a re-entrant finish() returns at
  // once and no edit is ended twice.
  const std::uint16_t open = editing_;
  active_ = -1;
  editing_ = 0;
  if (dragging) {
    ++gesture_;
    if (window_) window_->EndCapture();
  }
  const std::size_t n = processor_.controls().size();
  for (std::size_t i = 0; i < n && i < 16; ++i) {
    if ((open & editBit(static_cast<int>(i))) != 0) context_.Parameters.EndEdit(static_cast<std::uint32_t>(i));
  }
}

void brevikEditor::OnFocus(bool focused) {
  if (!focused) finish();
}

void brevikEditor::draw() {
  if (!window_ || !art_) return;
  const art::editorValues v = values();
  previous_ = v;
  drawn_ = true;
  const std::span<const std::uint8_t> pixels =
      art::render(*art_, art::layoutSize{size_.Width, size_.Height}, layout_, v);
  window_->Draw(pixels.data(), pixels.size());
  // The span points into art_'s buffers and lasts until the next render, so Remove() clears it
  // when it drops the art.
  lastFrame_ = pixels;
  ++draws_;
}

void brevikEditor::refresh(std::uint64_t window) {
  if (!current(window)) return;
  if (!drawn_ || values() != previous_) draw();
}

void brevikEditor::tick() {
  // A tick started from within another, for example while the host handles an edit, must not drain
  // the same event queue.
  if (!window_ || brevikNative_.ticking) return;
  brevikNative_.ticking = true;
  struct leave {
    bool& ticking;
    ~leave() { ticking = false; }
  } done{brevikNative_.ticking};

  const std::uint64_t window = windowSerial_;
  norvel::kovpanel::Event e;
  while (current(window) && window_->Next(e)) {
    switch (e.Kind) {
      case norvel::kovpanel::kRepaint:
        // Only marks the frame as stale, so several repaint events in one tick cost a single draw.
        drawn_ = false;
        break;
      case norvel::kovpanel::kButtonPress:
        press(e.X, e.Y, e.Button, e.Modifiers);
        break;
      case norvel::kovpanel::kButtonRelease:
        if (e.Button == 1) finish();
        break;
      case norvel::kovpanel::kPointerMotion:
        motion(e.X, e.Y, e.Modifiers);
        break;
      case norvel::kovpanel::kFocusLost:
        finish();
        break;
      case norvel::kovpanel::kDestroyed:
        Remove();
        return;
      default:
        break;
    }
  }
  if (!current(window)) return;
  if (window_->Alive()) {
    refresh(window);
  } else {
    Remove();
  }
}

Error brevikEditor::Attach(norvel::EditorPlatform platform, std::uintptr_t parent) {
  if (platform != norvel::native::kPlatformX11 || parent == 0 || window_) return ErrInvalidAttachment;
  std::unique_ptr<norvel::kovpanel::Window> opened =
      norvel::kovpanel::Window::OpenX11(parent, size_.Width, size_.Height, kEditorTitle);
  if (!opened) return ErrCouldNotOpen;
  art_ = art::newEditorArt(layout_);
  window_ = std::move(opened);
  const std::uint64_t window = ++windowSerial_;
  drawn_ = false;

  norvel::EditorTimerStart timer = context_.StartTimer(kTickNanoseconds, [this] { tick(); });
  if (timer.Err) {
    if (current(window)) Remove();
    return timer.Err;
  }
  // If Remove() ran while the timer was starting, it had no stop function to call yet, so the
  // timer is stopped here.
  if (!current(window)) {
    if (timer.Stop) timer.Stop();
    return ErrRemovedDuringTimer;
  }
  brevikNative_.stop = std::move(timer.Stop);

  if (target_ != size_) {
    const EditorSize wanted = target_;
    // A scale set before the window opened only changed target_, so the host is asked now. If it
    // refuses, target_ falls back to the current size, unless a nested call has chosen another.
    if (context_.RequestResize(wanted) && current(window) && target_ == wanted) target_ = size_;
  }
  // Opening only draws: a value beyond a dial's travel is shown as it is, never changed.
  if (current(window) && window_->Alive()) {
    draw();
    return {};
  }
  if (current(window)) Remove();
  return ErrRemovedDuringAttach;
}

void brevikEditor::Remove() {
  if (!window_) return;
  // Emptying window_ first makes a nested Remove() or tick() return at once. The timer stops
  // before the window closes, and finish() comes last to end open edits without touching the
  // capture of a window that is gone.
  std::unique_ptr<norvel::kovpanel::Window> w = std::move(window_);
  norvel::EditorTimerStop stop = std::move(brevikNative_.stop);
  brevikNative_.stop = nullptr;
  art_.reset();
  lastFrame_ = {};
  if (stop) stop();
  w->Close();
  finish();
}

Error brevikEditor::SetScaleFactor(float factor) {
  // Written as a negated range so that NaN is rejected too.
  if (!(factor >= 0.5f && factor <= 8.0f)) return ErrInvalidScale;
  const EditorSize previous = target_;
  const double f = factor;
  // Rounded to whole pixels: the modern layout at 1.5 becomes 621 × 401, from 400.5.
  target_ = EditorSize{static_cast<std::int32_t>(std::round(layout_.size.Width * f)),
                       static_cast<std::int32_t>(std::round(art::editorHeight * f))};
  if (window_ && target_ != size_) {
    const std::uint64_t window = windowSerial_;
    // target_ is already set here because Resize() accepts no other size and the host may call it
    // during the request. A refusal restores the previous target unless a new window was opened
    // meanwhile.
    if (Error err = context_.RequestResize(target_)) {
      if (window == windowSerial_) target_ = previous;
      return err;
    }
  }
  return {};
}

Error brevikEditor::Resize(EditorSize size) {
  if (size != target_) return ErrFixedSize;
  if (window_ && !window_->Resize(size.Width, size.Height)) return ErrCouldNotResize;
  // Stored only after the window has taken the size, so a failed resize keeps pointer mapping and
  // drawing on the old one.
  size_ = size;
  draw();
  return {};
}

}  // namespace brevik::editor
