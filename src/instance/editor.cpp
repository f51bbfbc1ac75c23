/*
 * Checks what an editor sends back before passing it on: parameter edits go to the instance only
 * for ids its registry holds, other requests only to callbacks that are set. No state tracks an
 * open gesture, so the editor itself must order begin, perform and end.
 */
#include "instance/editor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/hostio/error_codes.h"
#include "framework/param/param.h"
#include "instance/instance.h"

namespace norvel {

namespace {

// The instance holds the parameter: only then may the host hear about an edit of it.
bool holds(const Instance* i, std::uint32_t id) {
  // A default-constructed EditorParameters has a null instance, so its edits fail here.
  if (i == nullptr) return false;
  const param::Registry* registry = i->registry();
  return registry != nullptr && registry->Get(id) != nullptr;
}

}  // namespace

Error EditorParameters::BeginEdit(std::uint32_t id) const {
  if (!holds(instance, id)) return hostio::ErrInvalidArgument;
  instance->BeginEdit(id);
  return {};
}

Error EditorParameters::PerformEdit(std::uint32_t id, double normalized) const {
  if (!holds(instance, id)) return hostio::ErrInvalidArgument;
  // Must precede the clamp, which would let NaN through and turn infinity into 1.
  if (!std::isfinite(normalized)) return hostio::ErrInvalidArgument;
  const double value = std::clamp(normalized, 0.0, 1.0);
  // If the instance refuses the value, neither PerformEdit nor AnnounceChanges runs.
  if (Error err = instance->EditNormalized(id, value)) return err;
  instance->PerformEdit(id, value);
  // The editor's edits reach the processor here, not through a host call.
  instance->AnnounceChanges();
  return {};
}

Error EditorParameters::EndEdit(std::uint32_t id) const {
  if (!holds(instance, id)) return hostio::ErrInvalidArgument;
  instance->EndEdit(id);
  return {};
}

Error EditorContext::RequestResize(EditorSize size) const {
  if (!resize) return hostio::ErrNotImplemented;
  return resize(size);
}

EditorTimerStart EditorContext::StartTimer(std::int64_t intervalNanoseconds, EditorTick tick) const {
  // Stop is empty on this path, and calling it would throw; check Err first.
  if (!startTimer) return {nullptr, hostio::ErrNotImplemented};
  return startTimer(intervalNanoseconds, std::move(tick));
}

Error EditorContext::MarkDirty() const {
  if (!markDirty) return hostio::ErrNotImplemented;
  return markDirty();
}

}  // namespace norvel
