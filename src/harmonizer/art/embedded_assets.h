// The committed assets, compiled in at build time (generated from
// assets/dial.png and assets/captions.gz).
#pragma once

#include <cstddef>

namespace brevik::art {

extern const unsigned char dialPNG[];
extern const std::size_t dialPNGSize;
extern const unsigned char captionData[];
extern const std::size_t captionDataSize;

}  // namespace brevik::art
