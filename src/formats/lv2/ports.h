// The ports of an LV2 plug-in class, derived from its instance's buses and parameters: one
// description that the adapter runs by and the bundle's descriptions are written from, so the two
// cannot disagree.
//
// The order: the audio ports bus by bus (inputs, then outputs, each channel a port), one control
// input per parameter in the instance's order, the program parameter left out (the factory
// programs are presets) and the bypass moved to the end as the plug-in's "enabled" port (inverted:
// 1 plays, 0 bypasses), then the latency output.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/param/param.h"
#include "instance/instance.h"

namespace norvel {

enum class LV2PortRole : std::uint8_t { AudioInput, AudioOutput, Control, Enabled, Latency };

struct LV2Port {
  LV2PortRole Role = LV2PortRole::Control;
  std::uint32_t Index = 0;
  std::string Symbol;
  std::string Name;
  // Audio: the bus (within its direction), its channel, its channel count and name.
  std::int32_t Bus = 0;
  std::int32_t Channel = 0;
  std::int32_t BusChannels = 0;
  std::string BusName;
  bool MainBus = true;
  // Control and Enabled: the parameter, and the port's range and default as plain values of it
  // (each exactly a float, as the port carries them): the range the plug-in applies.
  std::uint32_t ParameterID = 0;
  float Minimum = 0;
  float Maximum = 1;
  float Default = 0;
  param::UnitKind Kind = param::UnitKind::None;
  bool Toggled = false;
  bool Integer = false;
  bool Logarithmic = false;
  bool Automatic = true;  // a host may automate it
  // Named values (an enumeration) as (plain value, label); empty when the values are numbers.
  std::vector<std::pair<float, std::string>> ScalePoints;
};

// The ports of an instance's class; main thread.
std::vector<LV2Port> LV2Ports(const Instance& instance);

// The value a control or enabled port carries for the parameter's normalized value: its plain
// value held to the range the plug-in applies (a value beyond it acts as the nearest end), as a
// float, inverted for the enabled port.
float LV2PortValue(const param::Parameter& p, LV2PortRole role, double normalized);
// The normalized value of the parameter for what its port carries.
double LV2NormalizedValue(const param::Parameter& p, LV2PortRole role, float value);

// The state property a class saves its instance's state under (an atom:Chunk): the class's URI
// with the fragment "state".
std::string LV2StateKey(const std::string& classURI);
// The URI of a class's editor as an LV2 UI: the class's URI with the fragment "ui".
std::string LV2UIURI(const std::string& classURI);

}  // namespace norvel
