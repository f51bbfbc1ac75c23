// MD5 message digest (RFC 1321). Class identifiers are derived from it, so its output must never
// change.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace norvel {

std::array<std::uint8_t, 16> MD5(std::string_view data);

}  // namespace norvel
