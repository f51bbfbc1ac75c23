// The core's entry points, called by the host bridge with plain C types and the instance's
// handle first. Every one of them waits for load-time initialisation, contains faults, and
// gives fixed answers for a handle that names no live instance and after a contained fault.
// Their list is entry_table.inc: the declarations below and the answers in kCoreEntries are made
// from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vst3/vst3.h"

extern "C" {

using CoreHandle = std::uintptr_t;

// The C objects of the host bridge; the core only passes their addresses back.
struct PlugView;
struct PlugViewTimer;

// What the core asks of the host bridge: a C object for a new instance, and the host's frame and
// run loop for an editor view. The bridge depends on the core, never the other way round, so it
// hands the core this table at load time, before any entry point answers; until then instances
// cannot be created and views have no host.
struct CoreBridgeCalls {
  // A new C component object for `handle` holding one reference, or null.
  vst3::IComponent* (*createComponent)(CoreHandle handle);
  // Asks the host's frame to resize the view; kResultFalse without a frame.
  vst3::tresult (*requestPlugViewResize)(PlugView* view, vst3::ViewRect* rect);
  // A periodic timer on the frame's run loop whose ticks call CorePlugViewTimerTick(id), or null
  // when the host has no run loop or refuses the timer.
  PlugViewTimer* (*startPlugViewTimer)(PlugView* view, CoreHandle id, std::uint64_t intervalMs);
  // Stops a timer that startPlugViewTimer returned; called exactly once for each.
  void (*stopPlugViewTimer)(PlugViewTimer* timer);
};

#define NORVEL_ENTRY_DECLARE(Result, Entry, Method, Params, Args, NotFound, AfterFault) Result Entry Params;
#define INSTANCE NORVEL_ENTRY_DECLARE
#define VIEW NORVEL_ENTRY_DECLARE
#define OWN(Result, Entry, Params, NotFound, AfterFault) Result Entry Params;
#define UNGUARDED(Result, Entry, Params) Result Entry Params;
#include "formats/vst3/entry_table.inc"
#undef NORVEL_ENTRY_DECLARE

}  // extern "C"

namespace norvel {

// What an entry point answers in a case it cannot serve.
enum class EntryAnswer {
  nothing,      // the entry point returns nothing, or the case cannot arise
  resultOk,     // kResultOk
  resultFalse,  // kResultFalse
  zero,         // the zero of the result type: 0, 0.0 or null
  sameValue,    // the entry point's last argument, its value, unchanged
  fault,        // a caller's fault: reported and answered like any contained fault
};

// Each guarded entry point's name, as fault reports give it, its answer for a handle that names
// nothing live and its answer after a contained fault. Every entry point reads its own row by its
// function name (entry_guard.h).
struct CoreEntry {
  const char* name;
  EntryAnswer notFound;
  EntryAnswer afterFault;
};

inline constexpr CoreEntry kCoreEntries[] = {
#define NORVEL_ENTRY_ROW(Result, Entry, Method, Params, Args, NotFound, AfterFault) \
  {#Entry, EntryAnswer::NotFound, EntryAnswer::AfterFault},
#define INSTANCE NORVEL_ENTRY_ROW
#define VIEW NORVEL_ENTRY_ROW
#define OWN(Result, Entry, Params, NotFound, AfterFault) {#Entry, EntryAnswer::NotFound, EntryAnswer::AfterFault},
#include "formats/vst3/entry_table.inc"
#undef NORVEL_ENTRY_ROW
};

}  // namespace norvel

// For what is made from the table: a row's C parameters without the handle, as a method takes
// them, and a row's arguments after a leading comma when there are any.
#define NORVEL_ENTRY_AFTER_HANDLE(handle, ...) (__VA_ARGS__)
#define NORVEL_ENTRY_THEN(...) __VA_OPT__(, ) __VA_ARGS__
