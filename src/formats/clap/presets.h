// The factory programs as CLAP presets: their load keys, and the preset-discovery factory that
// lists every registered class's programs to a host's indexer without making an instance.
//
// Every program is a built-in preset (location kind "plugin", no location) under the load key
// "<plug-in ID>:<program index>", the index in plain decimal: "org.kovproject.brevik-2009:2" is
// the third program of that class. The class's ID makes each key unique within the one location
// both classes share, and lets a plug-in refuse another class's key; both parts are fixed once
// released (saved projects already hold program indexes), so a host's index stays valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvel {

std::string ClapPresetLoadKey(std::string_view pluginID, std::size_t program);
// The program `key` names for the plug-in `pluginID` with `count` programs; none for a key of
// another plug-in, out of range or not written exactly as ClapPresetLoadKey writes it.
std::optional<std::int32_t> ClapPresetProgram(std::string_view pluginID, std::string_view key, std::size_t count);

// The preset-discovery factory for either of its IDs, else null.
const void* ClapPresetDiscoveryFactory(const char* factoryID);

}  // namespace norvel
