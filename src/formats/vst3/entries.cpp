// The bodies of the instance and view entry points, made from their table (entry_table.inc):
// each waits for load-time initialisation, looks its handle up without a lock, runs its method
// inside the fault guard, and gives the answers of its row in kCoreEntries for a handle that
// names nothing live and after a contained fault. The final release is written out by hand.
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

#include "formats/vst3/editor_view.h"
#include "formats/vst3/entry.h"
#include "formats/vst3/entry_guard.h"
#include "instance/fault.h"
#include "formats/vst3/wrapper.h"

using namespace norvel;

namespace {

// The answer of row `Row` for a handle that names nothing live.
template <std::size_t Row, class R, class... A>
R notFoundAnswer(const A&... args) {
  if constexpr (kCoreEntries[Row].notFound == EntryAnswer::sameValue) {
    static_assert(sizeof...(A) > 0, "an entry point that hands its value back takes one");
    return std::get<sizeof...(A) - 1>(std::forward_as_tuple(args...));
  } else {
    return EntryAnswerValue<R>(kCoreEntries[Row].notFound);
  }
}

// Whether the host may need telling of a new latency or of values a program changed after the
// entry point of row `row`: after every call on the main thread, except the latency read itself
// and termination. process runs on the audio
// thread, and setProcessing may; what they change is told after the next main-thread call.
constexpr bool announcesChanges(std::size_t row) {
  return row != EntryRow("CoreAudioProcess") && row != EntryRow("CoreAudioSetProcessing") &&
         row != EntryRow("CoreAudioGetLatencySamples") && row != EntryRow("CoreComponentTerminate");
}

// Calls `method` on the live instance of `h` as the entry point of row `Row`.
template <std::size_t Row, class R, class... P>
R forwardToInstance(CoreHandle h, R (componentWrapper::*method)(P...), std::type_identity_t<P>... args) {
  constexpr bool announce = announcesChanges(Row);
  return RunEntry<Row>([&]() -> R {
    componentWrapper* w = getComponent(h);
    if (w == nullptr) return notFoundAnswer<Row, R>(args...);
    if constexpr (announce) {
      R result = (w->*method)(args...);
      w->announceChanges();
      return result;
    } else {
      return (w->*method)(args...);
    }
  });
}

// Calls `method` on the live editor view bridge of `h` as the entry point of row `Row`. A handle
// that names no bridge is a fault of the caller, reported and answered like any other. The bridge
// stays alive until the method has returned, even when the call forgets its handle.
template <std::size_t Row, class R, class... P>
R forwardToView(CoreHandle h, R (editorViewBridge::*method)(P...), std::type_identity_t<P>... args) {
  static_assert(kCoreEntries[Row].notFound == EntryAnswer::fault, "a stale view handle is the caller's fault");
  return RunEntry<Row>([&]() -> R {
    std::shared_ptr<editorViewBridge> bridge = lookupEditorView(h);
    if (!bridge) throw Fault("no editor view with handle " + std::to_string(h));
    return ((*bridge).*method)(args...);
  });
}

}  // namespace

extern "C" {

#define INSTANCE(Result, Entry, Method, Params, Args, NotFound, AfterFault)                          \
  Result Entry Params {                                                                              \
    return forwardToInstance<EntryRow(#Entry)>(h, &componentWrapper::Method NORVEL_ENTRY_THEN Args); \
  }
#define VIEW(Result, Entry, Method, Params, Args, NotFound, AfterFault) \
  Result Entry Params { return forwardToView<EntryRow(#Entry)>(h, &editorViewBridge::Method NORVEL_ENTRY_THEN Args); }
#include "formats/vst3/entry_table.inc"

void CoreReleaseComponent(CoreHandle h) {
  RunEntry<EntryRow(__func__)>([&] {
    if (h == 0) return;
    componentWrapper* w = unregisterComponent(h);
    if (w == nullptr) return;
    std::unique_ptr<componentWrapper> owned(w);
    struct releaseHandler {
      componentWrapper* w;
      ~releaseHandler() { w->releaseComponentHandler(); }
    } handlerGoes{w};
    if (Error err = w->component->Terminate()) {
      std::fprintf(stderr, "norvel: terminate component on final release: %s\n", err.Message().c_str());
    }
  });
}

}  // extern "C"
