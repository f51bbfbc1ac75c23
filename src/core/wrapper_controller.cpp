// The controller side of an instance: parameter queries and conversions, values set on the
// controller face, and the component state. Processor and controller share one registry, so
// there is no controller state of its own and no message passing between the two.
#include <algorithm>
#include <cmath>

#include "framework/state/state.h"
#include "framework/hostio/error_codes.h"
#include "core/wrapper.h"

namespace norvel {

std::int32_t componentImpl::GetParameterCount() {
  trace("IEditController.getParameterCount");
  return registry_ ? registry_->Count() : 0;
}

// The index is a position in the registry, not a parameter ID. A missing registry and a position
// without a parameter give the same invalid-argument error.
Result<ParameterInfo> componentImpl::GetParameterInfo(std::int32_t index) {
  trace("IEditController.getParameterInfo", index);
  param::Parameter* p = registry_ ? registry_->GetByIndex(index) : nullptr;
  if (p == nullptr) return hostio::ErrInvalidArgument;
  ParameterInfo info;
  info.ID = p->ID;
  info.Title = p->Name;
  info.ShortTitle = p->ShortName;
  info.Units = p->Unit;
  info.StepCount = p->StepCount;
  info.DefaultValue = p->DefaultValue;
  info.UnitID = p->UnitID;
  info.Flags = p->Flags;
  return info;
}

// Looks the parameter up by ID, and an unknown ID is an error here, unlike in the plain
// conversions below, which return a bare number.
Result<std::string> componentImpl::GetParamStringByValue(std::uint32_t id, double normalized) {
  trace("IEditController.getParamStringByValue", id, 0, 0, normalized);
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  if (p == nullptr) return hostio::ErrInvalidArgument;
  return p->FormatValue(normalized);
}

Result<double> componentImpl::GetParamValueByString(std::uint32_t id, std::string_view text) {
  trace("IEditController.getParamValueByString", id);
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  if (p == nullptr) return hostio::ErrInvalidArgument;
  return p->ParseValue(text);
}

// Has no way to report an error, so an unknown ID returns the value unchanged.
double componentImpl::NormalizedParamToPlain(std::uint32_t id, double normalized) {
  trace("IEditController.normalizedParamToPlain", id, 0, 0, normalized);
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  return p ? p->Denormalize(normalized) : normalized;
}

double componentImpl::PlainParamToNormalized(std::uint32_t id, double plain) {
  trace("IEditController.plainParamToNormalized", id, 0, 0, plain);
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  return p ? p->Normalize(plain) : plain;
}

// An unknown ID reads as 0.0, which a caller cannot tell from a parameter that stands at zero.
double componentImpl::GetParamNormalized(std::uint32_t id) {
  trace("IEditController.getParamNormalized", id);
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  return p ? p->GetNormalized() : 0.0;
}

// Repeating the current value is silent here; EditParamNormalized writes and notifies even then.
Error componentImpl::SetParamNormalized(std::uint32_t id, double normalized) {
  return setParamNormalized(id, normalized, false);
}

Error componentImpl::EditParamNormalized(std::uint32_t id, double normalized) {
  return setParamNormalized(id, normalized, true);
}

// Shared by both setters. Since the registry is the one the processor uses, a value written here
// needs no further transfer to the audio side.
Error componentImpl::setParamNormalized(std::uint32_t id, double normalized, bool always) {
  trace("IEditController.setParamNormalized", id, 0, 0, normalized);
  // The program parameter is handled apart, before the lookup and the checks below, so
  // selectFromController receives the value as it came.
  if (programs_ && id == programs_->ParameterID()) return programs_->selectFromController(normalized);
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  if (p == nullptr) return hostio::ErrInvalidArgument;
  // NaN and infinities are ignored but reported as success. NaN in particular would pass through
  // the clamp unchanged.
  if (!std::isfinite(normalized)) return {};
  const double v = std::clamp(normalized, 0.0, 1.0);
  if (always) {
    p->SetNormalized(v);
  } else if (!p->ApplyChange(v)) {
    return {};  // as on the audio path: a value sent again is no change
  }
  // The listener hears the clamped value: 1.3 is stored and reported as 1.0.
  if (caps_.controller != nullptr) caps_.controller->ControllerParameterChanged(id, v);
  return {};
}

namespace {

// Builds a manager for one save or load. The callbacks keep the bare stateful pointer, so the
// manager must not outlive that object; SetState and GetState use it within a single statement.
state::Manager managerFor(param::Registry* registry, StatefulProcessor* stateful) {
  state::Manager m = state::NewManager(registry);
  // Without a stateful processor no callbacks are set, and only the manager's own handling of the
  // registry applies.
  if (stateful != nullptr) {
    m.SetCustomSaveFunc([stateful](io::Writer& w) { return stateful->SaveCustomState(w); });
    m.SetCustomLoadFunc([stateful](io::Reader& r) { return stateful->LoadCustomState(r); });
  }
  return m;
}

}  // namespace

// Loads straight into the shared registry, so restored values are at once those the processor's
// parameters hold. Both the processor and the registry must exist first.
Error componentImpl::SetState(std::span<const std::uint8_t> bytes) {
  trace("IComponent.setState", static_cast<std::int64_t>(bytes.size()));
  if (!processor_) return ErrNoProcessor;
  if (registry_ == nullptr) return ErrNoRegistry;
  Error err = managerFor(registry_, caps_.stateful).LoadBytes(bytes);
  // Custom data without a reader still restores every parameter value: that is a load.
  if (err && !(err.Is(state::ErrNoCustomLoader) && err.Message() == state::ErrNoCustomLoader.message)) {
    // The wrapped error keeps the original as its cause, so callers can still test for it.
    return Error::Wrap("set component state: " + err.Message(), err);
  }
  // A program selection still waiting from before the load is discarded, or the next block could
  // apply it over the restored values. A failed load returns earlier and leaves it waiting.
  if (programs_) programs_->clearPending();
  return {};
}

// Saves through the same kind of manager that SetState loads with, so custom data is written
// exactly when a stateful processor is there to read it back.
Result<std::vector<std::uint8_t>> componentImpl::GetState() {
  trace("IComponent.getState");
  if (!processor_) return ErrNoProcessor;
  if (registry_ == nullptr) return ErrNoRegistry;
  Result<std::vector<std::uint8_t>> bytes = managerFor(registry_, caps_.stateful).SaveBytes();
  if (!bytes) return Error::Wrap("get component state: " + bytes.error().Message(), bytes.error());
  return bytes;
}

}  // namespace norvel
