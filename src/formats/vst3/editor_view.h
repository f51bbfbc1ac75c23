// The VST3 editor view bridge: the host's plug-view calls turned into calls on the processor's
// editor (instance/editor.h).
//
// Everything here runs on the host's UI thread and takes no locks of its own beyond the handle
// registry's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "instance/editor.h"
#include "formats/vst3/entry.h"
#include "framework/error/error.h"
#include "vst3/vst3.h"

namespace norvel {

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
#include "formats/vst3/entry_table.inc"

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
