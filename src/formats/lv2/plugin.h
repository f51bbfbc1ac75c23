// The LV2 adapter: one norvel::Instance per LV2 instance, created from the class registry by the
// class's URI. Each LV2 call becomes the instance's: instantiate sets it up at the host's rate
// and block size, activate and deactivate switch it on and off, run turns the control ports that
// changed into parameter changes at the block's start and runs the block over the audio ports,
// and the state interface saves and restores the instance's state bytes.
#pragma once

#include <cstdint>

#include <lv2/core/lv2.h>

namespace norvel {

// The descriptor of class `index` of the registered product, in registration order, or null past
// the last. The descriptors live as long as the module.
const LV2_Descriptor* LV2Descriptor(std::uint32_t index) noexcept;

// The block length an instance is set up for when the host names none (neither
// bufsz:maxBlockLength nor bufsz:nominalBlockLength); a longer run is cut into pieces of it.
inline constexpr std::int32_t kLV2DefaultBlockLength = 4096;
// The longest block the instance is set up for, whatever the host names.
inline constexpr std::int32_t kLV2MaxBlockLength = 16384;

}  // namespace norvel
