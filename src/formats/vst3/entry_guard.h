// The common part of every core entry point: wait for load-time initialisation, run the body
// inside the fault guard under the entry point's name, and give the answers of its row in
// kCoreEntries (entry.h). An entry point names its row with its own function name; the bodies
// made from the table (entries.cpp) do it for themselves, and one written by hand does it as
//
//   void CoreSomething(CoreHandle h) { RunEntry<EntryRow(__func__)>([&] { ... }); }
//
// so the name in a fault report is always the entry point's, and a missing row does not compile.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "formats/vst3/entry.h"
#include "instance/fault.h"
#include "instance/registry.h"
#include "vst3/vst3.h"

namespace norvel {

consteval std::size_t EntryRow(std::string_view name) {
  std::size_t found = std::size(kCoreEntries);
  for (std::size_t i = 0; i < std::size(kCoreEntries); ++i) {
    if (name != kCoreEntries[i].name) continue;
    if (found != std::size(kCoreEntries)) throw "two rows for one entry point";
    found = i;
  }
  if (found == std::size(kCoreEntries)) throw "an entry point without a row in kCoreEntries";
  return found;
}

// The value of a fixed `answer` as a result of type R (sameValue depends on the call: see
// entries.cpp).
template <class R>
constexpr R EntryAnswerValue(EntryAnswer answer) {
  switch (answer) {
    case EntryAnswer::resultOk:
      if constexpr (std::is_arithmetic_v<R>) return static_cast<R>(vst3::kResultOk);
      break;
    case EntryAnswer::resultFalse:
      if constexpr (std::is_arithmetic_v<R>) return static_cast<R>(vst3::kResultFalse);
      break;
    case EntryAnswer::sameValue:
    case EntryAnswer::nothing:
    case EntryAnswer::zero:
    case EntryAnswer::fault:
      break;
  }
  return R{};
}

// Runs `body` as the entry point of row `Row`; after a contained fault the row's answer is
// returned instead.
template <std::size_t Row, class Body>
auto RunEntry(Body&& body) -> std::invoke_result_t<Body&> {
  using R = std::invoke_result_t<Body&>;
  constexpr CoreEntry entry = kCoreEntries[Row];
  WaitForStartup();
  if constexpr (std::is_void_v<R>) {
    static_assert(entry.afterFault == EntryAnswer::nothing, "an entry point without a result answers nothing");
    ContainFault(entry.name, std::forward<Body>(body));
  } else {
    static_assert(entry.afterFault != EntryAnswer::nothing && entry.afterFault != EntryAnswer::fault &&
                      entry.afterFault != EntryAnswer::sameValue,
                  "an entry point with a result answers a fixed value after a fault");
    return ContainFault(entry.name, EntryAnswerValue<R>(entry.afterFault), std::forward<Body>(body));
  }
}

}  // namespace norvel
