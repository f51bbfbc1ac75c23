// The table of bridge calls the host bridge installed (entry.h). Before installation every call
// gives its neutral answer: no component object, no resize, no timer.
#pragma once

#include "formats/vst3/entry.h"

namespace norvel {

const CoreBridgeCalls& InstalledBridge() noexcept;

}  // namespace norvel
