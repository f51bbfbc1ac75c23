// Parameter edits made by an editor. Every change goes through the component's own controller
// path and is announced to the host as a begin/perform/end gesture, so the host can record,
// automate and undo it.
#pragma once

#include <cstdint>

#include "framework/error/error.h"

namespace norvel {

class componentWrapper;

class EditorParameters {
 public:
  EditorParameters() = default;
  explicit EditorParameters(componentWrapper* w) : wrapper(w) {}

  // Each fails with ErrorOfCode(-2), contacting nobody, for an id the component does not hold.
  Error BeginEdit(std::uint32_t id) const;
  // A non-finite value fails with ErrorOfCode(-2); others are clamped to 0..1, set on the component
  // and then sent to the host.
  Error PerformEdit(std::uint32_t id, double normalized) const;
  Error EndEdit(std::uint32_t id) const;

  componentWrapper* wrapper = nullptr;
};

}  // namespace norvel
