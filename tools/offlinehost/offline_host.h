// A small offline VST3 host over the C ABI: loads a bundle's module, lists its classes,
// parameters and programs, and runs one instance over stereo blocks. Shared by brevik-render, the
// bundle-resource tools and the benchmarks; its module loading and factory walking are also the
// base of the test host (tests/host). Failures are thrown as HostError with a one-line message.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vst3/vst3.h"

namespace offlinehost {

struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ClassInfo {
  std::string name;
  std::string category;
  vst3::TUID cid{};
  std::int32_t cardinality = 0;
  // From the later factory versions' records (IPluginFactory3's UTF-16 one, else
  // IPluginFactory2's); empty, and no flags, for a factory that offers neither.
  std::string vendor, version, sdkVersion;
  std::vector<std::string> subCategories;  // the "|"-separated words, in their order
  std::uint32_t classFlags = 0;
};

// What the factory says of itself.
struct FactoryInfo {
  std::string vendor, url, email;
  std::int32_t flags = 0;
};

struct ParamInfo {
  vst3::ParamID id = 0;
  std::string title;
  std::string units;
  std::int32_t steps = 0;
  std::int32_t flags = 0;
  double defaultNormalized = 0;
  double min = 0, max = 0;  // plain
};

// A bundle's module file, loaded and entered as a host does it: dlopen of
// Contents/x86_64-linux/<Name>.so, its three entry points, ModuleEntry. ModuleExit and dlclose when
// it goes.
class ModuleFile {
 public:
  // On failure returns null and says why in `error` (a one-line message).
  static std::unique_ptr<ModuleFile> Load(const std::string& bundle, std::string* error);
  ~ModuleFile();
  ModuleFile(const ModuleFile&) = delete;
  ModuleFile& operator=(const ModuleFile&) = delete;

  bool (*moduleEntry)(void*) = nullptr;
  bool (*moduleExit)() = nullptr;
  vst3::IPluginFactory* (*getPluginFactory)() = nullptr;
  void* handle() const { return handle_; }

 private:
  ModuleFile() = default;
  void* handle_ = nullptr;
};

// Every class the factory describes, in its order; a class whose getClassInfo fails is left out
// and counted in `failures` when given.
std::vector<vst3::PClassInfo> FactoryClasses(vst3::IPluginFactory* factory, int* failures = nullptr);

class Module;

// One plug-in instance: created, initialized, and ready to be set up for processing.
class Instance {
 public:
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const std::vector<ParamInfo>& Params() const { return params_; }
  // Case-insensitive title lookup; null when there is none.
  const ParamInfo* Find(const std::string& title) const;
  const std::vector<std::string>& Programs() const { return programs_; }
  // The program-change parameter, or null.
  const ParamInfo* ProgramParam() const;

  double ToNormalized(const ParamInfo& p, double plain) const;
  double ToPlain(const ParamInfo& p, double normalized) const;
  std::string Display(const ParamInfo& p, double normalized) const;
  double Normalized(const ParamInfo& p) const;
  // From the controller side; before processing starts this applies at once.
  void SetNormalized(const ParamInfo& p, double normalized);
  void SelectProgram(int index);

  // setupProcessing (offline), setActive, setProcessing.
  void Start(double sampleRate, std::int32_t maxBlock);
  void Stop();
  std::uint32_t Latency() const;
  std::uint32_t Tail() const;
  // One stereo block of n frames; the buffers are the caller's.
  void Process(float* inL, float* inR, float* outL, float* outR, std::int32_t n);

 private:
  friend class Module;
  Instance() = default;
  vst3::IComponent* component_ = nullptr;
  vst3::IAudioProcessor* processor_ = nullptr;
  vst3::IEditController* controller_ = nullptr;
  std::vector<ParamInfo> params_;
  std::vector<std::string> programs_;
  bool started_ = false;
  float* inPtrs_[2]{};
  float* outPtrs_[2]{};
  vst3::AudioBusBuffers inBus_{}, outBus_{};
  vst3::ProcessData data_{};
};

class Module {
 public:
  // Loads Name.vst3/Contents/x86_64-linux/Name.so and enters it.
  static std::unique_ptr<Module> Load(const std::string& bundle);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::vector<ClassInfo>& Classes() const { return classes_; }
  const std::string& Vendor() const { return factoryInfo_.vendor; }
  const FactoryInfo& Factory() const { return factoryInfo_; }
  // Instances must go before their module.
  std::unique_ptr<Instance> Create(std::size_t classIndex);

 private:
  Module() = default;
  std::unique_ptr<ModuleFile> file_;
  vst3::IPluginFactory* factory_ = nullptr;
  std::vector<ClassInfo> classes_;
  FactoryInfo factoryInfo_;
};

// The module file inside a bundle directory.
std::string ModulePath(const std::string& bundle);
// A class ID as hosts write it in file names and moduleinfo.json: its 16 bytes in memory order as
// 32 upper-case hex digits.
std::string CIDString(const void* cid);
std::string FromU16(const vst3::TChar* s);

}  // namespace offlinehost
