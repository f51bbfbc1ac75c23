// What an editor is to an instance. A processor that has an editor implements EditorProvider.
// The editor it creates is an EditorView, optionally also EditorInput, ResizableEditor,
// ScalableEditor and WindowedEditor; the format adapter turns its host's view calls into calls on
// it. The EditorContext handed to the editor at creation is its way back: parameter edits with
// host notifications, resize requests, timers on the host's run loop and the project's dirty flag.
//
// Everything here runs on the host's UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "framework/error/error.h"

namespace norvel {

class Instance;

// Parameter edits made by an editor. Every change goes through the instance's own controller
// path and is announced to the host as a begin/perform/end gesture, so the host can record,
// automate and undo it.
class EditorParameters {
 public:
  EditorParameters() = default;
  explicit EditorParameters(Instance* i) : instance(i) {}

  // Each fails with ErrorOfCode(-2), contacting nobody, for an id the instance does not hold.
  Error BeginEdit(std::uint32_t id) const;
  // A non-finite value fails with ErrorOfCode(-2); others are clamped to 0..1, set on the
  // instance and then sent to the host.
  Error PerformEdit(std::uint32_t id, double normalized) const;
  Error EndEdit(std::uint32_t id) const;

  Instance* instance = nullptr;
};

struct EditorSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  friend bool operator==(const EditorSize&, const EditorSize&) = default;
};

// A key exactly as the host passed it.
struct EditorKey {
  std::uint16_t Character = 0;  // UTF-16 code unit
  std::int16_t Code = 0;        // virtual key code
  std::int16_t Modifiers = 0;
};

// The host's platform type, e.g. "X11EmbedWindowID".
using EditorPlatform = std::string_view;

using EditorTick = std::function<void()>;
using EditorTimerStop = std::function<void()>;

// What starting a timer gives: a stop function (safe to call more than once), or an error.
struct EditorTimerStart {
  EditorTimerStop Stop;
  Error Err;
};

struct EditorContext {
  EditorParameters Parameters;
  std::function<Error(EditorSize)> resize;
  std::function<EditorTimerStart(std::int64_t intervalNanoseconds, EditorTick tick)> startTimer;
  std::function<Error()> markDirty;

  // Each answers ErrorOfCode(-1) when its callback is missing.
  Error RequestResize(EditorSize size) const;
  EditorTimerStart StartTimer(std::int64_t intervalNanoseconds, EditorTick tick) const;
  Error MarkDirty() const;
};

class EditorView {
 public:
  virtual ~EditorView() = default;
  virtual Error Attach(EditorPlatform platform, std::uintptr_t parent) = 0;
  virtual EditorSize InitialSize() = 0;
  virtual void Remove() = 0;
  virtual Error Resize(EditorSize size) = 0;
  virtual bool SupportsPlatform(EditorPlatform platform) = 0;
};

class EditorInput {
 public:
  virtual ~EditorInput() = default;
  virtual void OnFocus(bool focused) = 0;
  virtual bool OnKey(EditorKey key, bool down) = 0;
  virtual bool OnWheel(float distance) = 0;
};

class ResizableEditor {
 public:
  virtual ~ResizableEditor() = default;
  virtual EditorSize ConstrainSize(EditorSize size) = 0;
};

class ScalableEditor {
 public:
  virtual ~ScalableEditor() = default;
  virtual Error SetScaleFactor(float factor) = 0;
};

// An editor in a native window of its own, for hosts that embed that window themselves or watch
// its events on their own run loop.
class WindowedEditor {
 public:
  virtual ~WindowedEditor() = default;
  // The attached window's native id (an X11 window), 0 when none is open.
  virtual std::uintptr_t WindowHandle() = 0;
  // A descriptor that turns readable when the window has events, -1 when none is open.
  virtual int EventDescriptor() = 0;
  // Takes the window's events now, as the editor's timer would.
  virtual void OnEvents() = 0;
};

// Implemented by a processor that has an editor. Null means no editor.
class EditorProvider {
 public:
  virtual ~EditorProvider() = default;
  virtual std::unique_ptr<EditorView> CreateEditor(EditorContext context) = 0;
};

}  // namespace norvel
