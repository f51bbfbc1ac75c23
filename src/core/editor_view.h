// What an editor is to the core, and the core's editor view bridge.
//
// A processor that has an editor implements EditorProvider. The editor it creates is an
// EditorView, optionally also EditorInput, ResizableEditor and ScalableEditor; the bridge turns
// the host's plug-view calls into calls on it. The EditorContext handed to the editor at creation
// is its way back: parameter edits with host notifications, resize requests, timers on the host's
// run loop and the project's dirty flag.
//
// Everything here runs on the host's UI thread and takes no locks of its own beyond the handle
// registry's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "core/editor_parameters.h"
#include "core/entry.h"
#include "framework/error/error.h"
#include "vst3/vst3.h"

namespace norvel {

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

// Implemented by a processor that has an editor. Null means no editor.
class EditorProvider {
 public:
  virtual ~EditorProvider() = default;
  virtual std::unique_ptr<EditorView> CreateEditor(EditorContext context) = 0;
};

class componentImpl;

enum class editorAttachment : std::uint8_t { detached = 0, attaching = 1, attached = 2, removing = 3 };

struct editorTimer {
  EditorTimerStop stop;  // stops the host timer and forgets its tick handle
};

// The core side of one C plug-view object.
class editorViewBridge : public std::enable_shared_from_this<editorViewBridge> {
 public:
  editorViewBridge() = default;
  editorViewBridge(const editorViewBridge&) = delete;
  editorViewBridge& operator=(const editorViewBridge&) = delete;
  ~editorViewBridge();

  vst3::tresult attach(std::uintptr_t parent, std::string_view type);
  // True when the editor was attached and has now been removed.
  bool remove();
  Error requestResize(EditorSize size);
  EditorTimerStart startTimer(std::int64_t intervalNanoseconds, EditorTick tick);
  void stopTimers();

  // One method per view entry point (entry_table.inc), taking the entry's C arguments after the
  // handle.
#define VIEW(Result, Entry, Method, Params, Args, NotFound, AfterFault) Result Method NORVEL_ENTRY_AFTER_HANDLE Params;
#include "core/entry_table.inc"

  std::unique_ptr<EditorView> view;
  EditorInput* input = nullptr;
  ResizableEditor* resizable = nullptr;
  ScalableEditor* scalable = nullptr;
  componentImpl* component = nullptr;
  PlugView* native = nullptr;  // null once the C view is being destroyed
  CoreHandle id = 0;           // the bridge's handle, given when it is registered
  vst3::ViewRect rect{};
  editorAttachment attachment = editorAttachment::detached;
  std::unique_ptr<std::map<std::uint64_t, editorTimer>> timers;  // made on first use

 private:
  void stopTimer(std::uint64_t key);
  std::uint64_t nextTimerKey_ = 1;
};

// Bridges by handle, for tests.
std::shared_ptr<editorViewBridge> lookupEditorView(CoreHandle handle);
// Live tick handles, for tests: 0 when every timer has been stopped.
std::size_t liveEditorTicks();

}  // namespace norvel
