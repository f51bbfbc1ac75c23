#include "core/editor_parameters.h"

#include <algorithm>
#include <cmath>

#include "framework/param/param.h"
#include "framework/hostio/error_codes.h"
#include "core/wrapper.h"

namespace norvel {

namespace {

// The component holds the parameter: only then may the host hear about an edit of it.
bool holds(const componentWrapper* w, std::uint32_t id) {
  if (w == nullptr || !w->component) return false;
  const param::Registry* registry = w->component->registry();
  return registry != nullptr && registry->Get(id) != nullptr;
}

}  // namespace

Error EditorParameters::BeginEdit(std::uint32_t id) const {
  if (!holds(wrapper, id)) return hostio::ErrInvalidArgument;
  wrapper->notifyParamBeginEdit(id);
  return {};
}

Error EditorParameters::PerformEdit(std::uint32_t id, double normalized) const {
  if (!holds(wrapper, id)) return hostio::ErrInvalidArgument;
  if (!std::isfinite(normalized)) return hostio::ErrInvalidArgument;
  const double value = std::clamp(normalized, 0.0, 1.0);
  if (Error err = wrapper->component->EditParamNormalized(id, value)) return err;
  wrapper->notifyParamPerformEdit(id, value);
  // The editor's edits reach the processor here, not through a host call.
  wrapper->announceLatencyChange();
  return {};
}

Error EditorParameters::EndEdit(std::uint32_t id) const {
  if (!holds(wrapper, id)) return hostio::ErrInvalidArgument;
  wrapper->notifyParamEndEdit(id);
  return {};
}

}  // namespace norvel
