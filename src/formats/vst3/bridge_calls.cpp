#include "formats/vst3/bridge_calls.h"

#include <atomic>

namespace norvel {

namespace {

vst3::IComponent* noComponent(CoreHandle) { return nullptr; }
vst3::tresult noResize(PlugView*, vst3::ViewRect*) { return vst3::kResultFalse; }
PlugViewTimer* noTimer(PlugView*, CoreHandle, std::uint64_t) { return nullptr; }
void noStop(PlugViewTimer*) {}

const CoreBridgeCalls kNoBridge{noComponent, noResize, noTimer, noStop};

// Written once at load time, read by every instance creation and view: published atomically so
// a reader sees either no table or a whole one.
std::atomic<const CoreBridgeCalls*> installed{&kNoBridge};

}  // namespace

const CoreBridgeCalls& InstalledBridge() noexcept { return *installed.load(std::memory_order_acquire); }

}  // namespace norvel

extern "C" void CoreInstallBridge(const CoreBridgeCalls* calls) {
  norvel::installed.store(calls != nullptr ? calls : &norvel::kNoBridge, std::memory_order_release);
}
