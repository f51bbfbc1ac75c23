// PNG decoding for the embedded dial strip and encoding for snapshots.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "harmonizer/art/editor_art.h"

namespace brevik::art {

// Decodes any PNG to 8-bit RGBA; nothing when the data is not a valid PNG.
std::optional<rgbaImage> decodePNG(std::span<const std::uint8_t> data);
// Encodes tightly packed RGBA rows; empty on failure.
std::vector<std::uint8_t> encodePNG(std::span<const std::uint8_t> rgba, int width, int height);

}  // namespace brevik::art
