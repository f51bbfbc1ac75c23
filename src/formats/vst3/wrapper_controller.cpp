// The controller side of the VST3 face: parameter queries and conversions, values set on the
// controller face, and the component state, each passed on to the instance. Processor and
// controller share one instance, so there is no controller state of its own and no message
// passing between the two.
#include "formats/vst3/wrapper.h"

namespace norvel {

std::int32_t componentImpl::GetParameterCount() {
  trace("IEditController.getParameterCount");
  return instance_.ParameterCount();
}

Result<ParameterInfo> componentImpl::GetParameterInfo(std::int32_t index) {
  trace("IEditController.getParameterInfo", index);
  return instance_.Parameter(index);
}

Result<std::string> componentImpl::GetParamStringByValue(std::uint32_t id, double normalized) {
  trace("IEditController.getParamStringByValue", id, 0, 0, normalized);
  return instance_.Text(id, normalized);
}

Result<double> componentImpl::GetParamValueByString(std::uint32_t id, std::string_view text) {
  trace("IEditController.getParamValueByString", id);
  return instance_.Parse(id, text);
}

double componentImpl::NormalizedParamToPlain(std::uint32_t id, double normalized) {
  trace("IEditController.normalizedParamToPlain", id, 0, 0, normalized);
  return instance_.ToPlain(id, normalized);
}

double componentImpl::PlainParamToNormalized(std::uint32_t id, double plain) {
  trace("IEditController.plainParamToNormalized", id, 0, 0, plain);
  return instance_.ToNormalized(id, plain);
}

double componentImpl::GetParamNormalized(std::uint32_t id) {
  trace("IEditController.getParamNormalized", id);
  return instance_.Normalized(id);
}

Error componentImpl::SetParamNormalized(std::uint32_t id, double normalized) {
  trace("IEditController.setParamNormalized", id, 0, 0, normalized);
  return instance_.SetNormalized(id, normalized);
}

Error componentImpl::SetState(std::span<const std::uint8_t> bytes) {
  trace("IComponent.setState", static_cast<std::int64_t>(bytes.size()));
  return instance_.SetState(bytes);
}

Result<std::vector<std::uint8_t>> componentImpl::GetState() {
  trace("IComponent.getState");
  return instance_.GetState();
}

}  // namespace norvel
