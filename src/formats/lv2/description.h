// The bundle's descriptions in Turtle, written from the registered classes themselves: the
// manifest, one description per class (its ports from LV2Ports, and its editor as an X11 UI with
// the features and interfaces the UI adapter uses) and one file of presets per class
// (its factory programs, each as a new instance holds it once the program is selected: the port
// values and the whole state).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/lv2/ports.h"
#include "framework/error/error.h"
#include "instance/plugin.h"
#include "instance/registry.h"

namespace norvel {

struct LV2Preset {
  std::string Name;
  std::string URI;
  // Every control port's value by symbol (the enabled port is the host's own and left out).
  std::vector<std::pair<std::string, float>> Values;
  std::vector<std::uint8_t> State;
};

struct LV2ClassDescription {
  plugin::Info Info;
  std::string URI;
  // The class's files are named after the last piece of its URI: <File>.ttl, <File>-presets.ttl.
  std::string File;
  std::vector<LV2Port> Ports;
  std::vector<LV2Preset> Presets;
};

// What the descriptions say about the bundle as a whole.
struct LV2Bundle {
  std::string Product;
  std::string Vendor;
  std::string Binary;    // the module's file name inside the bundle
  std::string UIBinary;  // the UI module's, empty for a bundle without the UI
  std::vector<LV2ClassDescription> Classes;
};

// A class described through a new instance of it.
Result<LV2ClassDescription> LV2Describe(const factoryClass& cls);
// The registered product; `uiBinary` empty describes no UI.
Result<LV2Bundle> LV2DescribeRegistered(std::string product, std::string binary, std::string uiBinary);

std::string LV2ManifestTTL(const LV2Bundle& bundle);
std::string LV2PluginTTL(const LV2Bundle& bundle, const LV2ClassDescription& cls);
std::string LV2PresetsTTL(const LV2ClassDescription& cls);

// The shortest decimal text that reads back (as a double, then a float) as exactly `v`, in a
// form Turtle reads as a number.
std::string LV2Number(float v);

}  // namespace norvel
