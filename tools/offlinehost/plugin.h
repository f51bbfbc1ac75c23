// One face over the three plug-in formats for offline hosting: a module of the chosen format lists
// its classes and creates instances; an instance lists its parameters (plain values) and programs,
// takes a program and parameter values before it starts, and runs stereo blocks. VST3 goes through
// Module/Instance (offline_host.h), LV2 through lilv, CLAP through its C ABI; each back end is its
// own file. Failures are thrown as HostError.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace offlinehost {

enum class Format { VST3, LV2, CLAP };

// "vst3", "lv2", "clap" (any case); nothing for another name.
std::optional<Format> ParseFormat(std::string_view name);
const char* FormatName(Format f);
// What a bundle of the format is called: "Brevik.vst3", "Brevik.lv2", "Brevik.clap".
std::string BundleName(Format f);
// The file that must be readable for `path` to be a bundle of the format: the module inside a
// VST3 bundle, the manifest of an LV2 bundle, the CLAP file itself.
std::string BundleFile(Format f, const std::string& path);

struct PluginClass {
  std::string name;
  std::string category;
};

struct PluginParam {
  std::string title;
  std::string units;
  std::int32_t steps = 0;  // 0: continuous
  double min = 0, max = 0, defaultPlain = 0;
  // The back end's own handle: a VST3 parameter ID, an LV2 port index, a CLAP parameter ID.
  std::uint32_t id = 0;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::vector<PluginParam>& Params() const { return params_; }
  // Case-insensitive title lookup; null when there is none.
  const PluginParam* Find(const std::string& title) const;
  const std::vector<std::string>& Programs() const { return programs_; }
  // The plain value of step `s` of a stepped parameter.
  static double StepValue(const PluginParam& p, int s);

  // How the plug-in shows a plain value.
  virtual std::string Display(const PluginParam& p, double plain) const = 0;
  // Before Start, in the order given: a program, then parameter values over it.
  virtual void SelectProgram(int index) = 0;
  virtual void Set(const PluginParam& p, double plain) = 0;
  // Set up for `maxBlock` frames at most and processing; what was set applies from the first
  // block, and Latency reports it.
  virtual void Start(double sampleRate, std::int32_t maxBlock) = 0;
  virtual void Stop() = 0;
  virtual std::uint32_t Latency() const = 0;
  // How long the output goes on after the input stops, past the latency; 0 where the format has
  // no word for it (LV2).
  virtual std::uint32_t Tail() const = 0;
  // One stereo block of n frames; the buffers are the caller's. Allocates nothing.
  virtual void Process(float* inL, float* inR, float* outL, float* outR, std::int32_t n) = 0;

 protected:
  Plugin() = default;
  std::vector<PluginParam> params_;
  std::vector<std::string> programs_;
};

class PluginModule {
 public:
  // Loads the bundle (VST3, LV2) or file (CLAP) of the format.
  static std::unique_ptr<PluginModule> Load(Format f, const std::string& path);
  virtual ~PluginModule() = default;
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  const std::vector<PluginClass>& Classes() const { return classes_; }
  const std::string& Vendor() const { return vendor_; }
  // Instances must go before their module.
  virtual std::unique_ptr<Plugin> Create(std::size_t classIndex) = 0;

 protected:
  PluginModule() = default;
  std::vector<PluginClass> classes_;
  std::string vendor_;
};

// The back ends.
std::unique_ptr<PluginModule> LoadVST3(const std::string& bundle);
std::unique_ptr<PluginModule> LoadLV2(const std::string& bundle);
std::unique_ptr<PluginModule> LoadCLAP(const std::string& file);

}  // namespace offlinehost
