/*
 * Lays an instance's buses and parameters out as one flat list of LV2 ports, and converts between
 * the value a port carries and the parameter's normalized value. LV2Ports adds the audio channels
 * first and the parameters after them, and a port's place in the result is its index, so changing
 * the order of its steps renumbers the ports that hosts see. The two value functions work in
 * opposite directions, and both turn the enabled port round against the bypass parameter behind
 * it. No state is kept between calls.
 */
#include "formats/lv2/ports.h"

#include <cmath>
#include <string_view>

namespace norvel {

namespace {

// "L", "R" for a stereo bus, else the channel's number from 1.
std::string channelName(std::int32_t channel, std::int32_t count) {
  if (count == 2) return channel == 0 ? "L" : "R";
  return std::to_string(channel + 1);
}

// Changes ASCII letters only, so the symbols do not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The stepped values of a parameter as (plain, text), when any text is not the number itself.
std::vector<std::pair<float, std::string>> namedValues(const param::Parameter& p) {
  std::vector<std::pair<float, std::string>> values;
  if (p.StepCount <= 0) return values;
  bool named = false;
  // Runs up to StepCount inclusive, as n steps have n + 1 values, each 1 apart from Min.
  for (std::int32_t s = 0; s <= p.StepCount; ++s) {
    const double plain = p.Min + s;
    std::string text = p.FormatPlain(plain);
    const Result<double> number = param::ParseFloat(text);
    // One text that does not read back as its number keeps the whole list. With Min 1, the texts
    // "1", "2", "3" give an empty list, while "1", "2", "Max" keep all three.
    if (!number.ok() || *number != plain) named = true;
    values.emplace_back(static_cast<float>(plain), std::move(text));
  }
  if (!named) values.clear();
  return values;
}

}  // namespace

float LV2PortValue(const param::Parameter& p, LV2PortRole role, double normalized) {
  const double plain = p.AppliedPlain(normalized);
  // Mirrors the value within the range: for a bypass from 0 to 1, bypassed (1) becomes 0 and
  // playing (0) becomes 1.
  return static_cast<float>(role == LV2PortRole::Enabled ? p.Max - plain + p.Min : plain);
}

// The way back for the enabled port: 1 gives the bypass its Min, so the plug-in plays, and 0 gives
// its Max.
double LV2NormalizedValue(const param::Parameter& p, LV2PortRole role, float value) {
  // A toggle is on above zero.
  if (role == LV2PortRole::Enabled) return p.Normalize(value > 0 ? p.Min : p.Max);
  return p.Normalize(static_cast<double>(value));
}

std::vector<LV2Port> LV2Ports(const Instance& instance) {
  std::vector<LV2Port> ports;
  auto add = [&](LV2Port port) {
    // Numbered only on being added, so a bus or parameter that is skipped leaves no gap.
    port.Index = static_cast<std::uint32_t>(ports.size());
    ports.push_back(std::move(port));
  };

  if (const bus::Configuration* config = instance.buses()) {
    for (std::int32_t direction : {bus::kInput, bus::kOutput}) {
      const bool input = direction == bus::kInput;
      for (std::int32_t b = 0; b < config->GetBusCount(bus::kAudio, direction); ++b) {
        const bus::Info* info = config->FindBus(bus::kAudio, direction, b);
        if (info == nullptr) continue;
        for (std::int32_t c = 0; c < info->ChannelCount; ++c) {
          LV2Port port;
          port.Role = input ? LV2PortRole::AudioInput : LV2PortRole::AudioOutput;
          // The first bus goes without a number: its stereo inputs are "in_l" and "in_r", those of
          // the second "in2_l" and "in2_r", and a mono third output is "out3_1".
          const std::string bus = b == 0 ? "" : std::to_string(b + 1);
          port.Symbol = std::string(input ? "in" : "out") + bus + "_" + lower(channelName(c, info->ChannelCount));
          port.Name = info->Name + " " + channelName(c, info->ChannelCount);
          port.Bus = b;
          port.Channel = c;
          port.BusChannels = info->ChannelCount;
          port.BusName = info->Name;
          port.MainBus = info->BusType == bus::kMain;
          add(std::move(port));
        }
      }
    }
  }

  const param::Registry* registry = instance.registry();
  const param::Parameter* bypass = nullptr;
  // The parameters registered after the bypass get their ports after the latency port, so that
  // every port released before them keeps its index.
  std::vector<LV2Port> trailing;
  for (std::int32_t i = 0; registry != nullptr && i < instance.ParameterCount(); ++i) {
    const param::Parameter* p = registry->GetByIndex(i);
    if (p == nullptr || (p->Flags & param::kIsProgramChange) != 0) continue;
    // Only noted here; its port is made after the loop.
    if ((p->Flags & param::kIsBypass) != 0) {
      bypass = p;
      continue;
    }
    LV2Port port;
    port.Role = LV2PortRole::Control;
    port.Symbol = p->Symbol;
    port.Name = p->Name;
    port.ParameterID = p->ID;
    // The range the plug-in applies: the values beyond it act as its ends.
    port.Minimum = static_cast<float>(p->AppliedMin);
    port.Maximum = static_cast<float>(p->AppliedMax);
    port.Default = static_cast<float>(p->AppliedDefault());
    port.Kind = p->Kind;
    port.Integer = p->StepCount > 0;
    port.ScalePoints = namedValues(*p);
    // Two values with names of their own stay an enumeration instead of a toggle.
    port.Toggled = p->StepCount == 1 && p->Min == 0 && port.ScalePoints.empty();
    port.Logarithmic = p->LogarithmicFactor() > 0;
    port.Automatic = (p->Flags & param::kCanAutomate) != 0;
    // With stereo in and out and the parameters A, bypass, B, the audio takes 0 to 3, A 4, enabled
    // 5, latency 6 and B 7.
    if (bypass != nullptr) {
      trailing.push_back(std::move(port));
    } else {
      add(std::move(port));
    }
  }
  if (bypass != nullptr) {
    LV2Port port;
    port.Role = LV2PortRole::Enabled;
    port.Symbol = "enabled";
    port.Name = "Enabled";
    port.ParameterID = bypass->ID;
    port.Minimum = 0;
    port.Maximum = 1;
    // A bypass that is off by default (0 of 0 to 1) gives 1, so the plug-in plays.
    port.Default = static_cast<float>(bypass->Max - bypass->DefaultPlain + bypass->Min);
    port.Toggled = true;
    port.Integer = true;
    add(std::move(port));
  }
  LV2Port latency;
  latency.Role = LV2PortRole::Latency;
  latency.Symbol = "latency";
  latency.Name = "Latency";
  latency.Integer = true;
  add(std::move(latency));
  for (LV2Port& port : trailing) add(std::move(port));
  return ports;
}

// Saved states are found again by this key; were it changed, restore would find nothing under it
// and fall back to the fresh state.
std::string LV2StateKey(const std::string& classURI) { return classURI + "#state"; }

std::string LV2UIURI(const std::string& classURI) { return classURI + "#ui"; }

}  // namespace norvel
