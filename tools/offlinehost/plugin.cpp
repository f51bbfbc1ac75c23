/*
 * Ties each plug-in format to its name, its bundle name and the file that stands for it on disk,
 * and passes a load request to that format's loader. Parameter lookup and step arithmetic work on
 * the format-neutral PluginParam, so they serve whichever back end filled params_.
 */
#include "offlinehost/plugin.h"

#include "framework/text/text.h"
#include "offlinehost/offline_host.h"

namespace offlinehost {

std::optional<Format> ParseFormat(std::string_view name) {
  const std::string n = norvel::text::LowerASCII(name);
  if (n == "vst3") return Format::VST3;
  if (n == "lv2") return Format::LV2;
  if (n == "clap") return Format::CLAP;
  return std::nullopt;
}

const char* FormatName(Format f) {
  switch (f) {
    case Format::VST3:
      return "vst3";
    case Format::LV2:
      return "lv2";
    case Format::CLAP:
      return "clap";
  }
  // Reached just for a value outside the enumerators, as one made by a cast.
  return "?";
}

std::string BundleName(Format f) { return std::string("Brevik.") + FormatName(f); }

std::string BundleFile(Format f, const std::string& path) {
  switch (f) {
    case Format::VST3:
      return ModulePath(path);
    case Format::LV2:
      return path + "/manifest.ttl";
    case Format::CLAP:
      return path;
  }
  return path;
}

const PluginParam* Plugin::Find(const std::string& title) const {
  const std::string want = norvel::text::LowerASCII(title);
  for (const auto& p : params_) {
    if (norvel::text::LowerASCII(p.title) == want) return &p;
  }
  return nullptr;
}

// Step s runs from 0 to p.steps, which gives min and max at its ends. With min 0, max 10 and 4
// steps, step 1 is 0 + 10 * 1 / 4 = 2.5. A parameter without steps yields min, which also avoids
// dividing by zero.
double Plugin::StepValue(const PluginParam& p, int s) {
  return p.steps > 0 ? p.min + (p.max - p.min) * s / p.steps : p.min;
}

#ifdef OFFLINEHOST_NO_LV2
// Takes the place of the LV2 back end so that PluginModule::Load still links; asking for LV2 then
// fails at run time.
std::unique_ptr<PluginModule> LoadLV2(const std::string&) { throw HostError("this build cannot load LV2 bundles"); }
#endif

std::unique_ptr<PluginModule> PluginModule::Load(Format f, const std::string& path) {
  switch (f) {
    case Format::VST3:
      return LoadVST3(path);
    case Format::LV2:
      return LoadLV2(path);
    case Format::CLAP:
      return LoadCLAP(path);
  }
  throw HostError("no such format");
}

}  // namespace offlinehost
