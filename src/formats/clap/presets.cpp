// The factory programs as CLAP presets: an instance's preset load, which selects a program as the
// program parameter does, and the preset-discovery factory with its one provider, which lists the
// programs of every registered class from the class descriptions alone (no processor is made, no
// library loads). Every C slot here waits for the module's start-up and runs inside the one fault
// guard.
#include "formats/clap/presets.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "clap/clap.h"
#include "formats/clap/plugin.h"
#include "framework/io/io.h"
#include "instance/fault.h"
#include "instance/registry.h"

namespace norvel {

std::string ClapPresetLoadKey(std::string_view pluginID, std::size_t program) {
  return std::string(pluginID) + ":" + std::to_string(program);
}

std::optional<std::int32_t> ClapPresetProgram(std::string_view pluginID, std::string_view key, std::size_t count) {
  if (key.size() <= pluginID.size() + 1 || key.substr(0, pluginID.size()) != pluginID || key[pluginID.size()] != ':') {
    return std::nullopt;
  }
  const std::string_view digits = key.substr(pluginID.size() + 1);
  // One spelling per program: no sign, no leading zero, nothing after the number.
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  std::size_t index = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (ec != std::errc{} || end != digits.data() + digits.size() || index >= count) return std::nullopt;
  return static_cast<std::int32_t>(index);
}

// ---------------------------------------------------------------------------------------------
// Preset load

namespace {

// The processor's own data in the state (the program bank), empty when it keeps none.
std::vector<std::uint8_t> customState(const Instance& instance) {
  StatefulProcessor* stateful = instance.caps().stateful;
  io::BufferWriter bytes;
  if (stateful == nullptr || stateful->SaveCustomState(bytes)) return {};
  return std::move(bytes).Bytes();
}

}  // namespace

bool clapPlugin::loadPreset(std::uint32_t kind, const char* location, const char* key) {
  assert(onMainThreadAsDebugged());
  if (phase() == Phase::Created) return false;
  auto refuse = [&](const std::string& why) {
    if (hostPresetLoad_ != nullptr && hostPresetLoad_->on_error != nullptr) {
      hostPresetLoad_->on_error(host_, kind, location, key, 0, why.c_str());
    } else {
      log(clap::kLogError, "preset load: " + why);
    }
    return false;
  };
  const std::string pluginID = object_.desc->id;
  factoryPrograms* programs = instance_.programs();
  if (kind == clap::kPresetDiscoveryLocationFile) {
    return refuse("preset files do not load: " + pluginID + " has only its built-in factory programs");
  }
  if (kind != clap::kPresetDiscoveryLocationPlugin) return refuse("unknown location kind " + std::to_string(kind));
  if (location != nullptr) return refuse("a built-in factory program has no location");
  if (programs == nullptr) return refuse(pluginID + " has no factory programs");
  const std::size_t count = programs->List().Names.size();
  if (key == nullptr) return refuse("no load key: a factory program's key is \"" + pluginID + ":<index>\"");
  const std::optional<std::int32_t> index = ClapPresetProgram(pluginID, key, count);
  if (!index) {
    return refuse("no factory program \"" + std::string(key) + "\" in " + pluginID + ": its keys are \"" +
                  ClapPresetLoadKey(pluginID, 0) + "\" to \"" + ClapPresetLoadKey(pluginID, count - 1) + "\"");
  }

  // The program parameter's own way in: at once while processing is off, else by the audio
  // thread at the start of the next block, each program keeping its edits in the bank.
  const std::uint32_t id = programs->ParameterID();
  std::vector<std::uint8_t> before = customState(instance_);
  if (Error err = instance_.SetNormalized(id, instance_.ToNormalized(id, static_cast<double>(*index)))) {
    return refuse(err.Message());
  }
  // Left to the audio thread when processing runs (or ran until just now, leaving it pending).
  const bool deferred = programs->selection() != 0;

  if (hostPresetLoad_ != nullptr && hostPresetLoad_->loaded != nullptr) {
    hostPresetLoad_->loaded(host_, kind, location, key);
  }
  if (deferred) {
    // The host hears of it once the audio thread has applied it (onMainThread), compared with
    // the data before the first load still to be applied.
    if (!presetPending_.load(std::memory_order_acquire)) presetStateBefore_ = std::move(before);
    presetPending_.store(true, std::memory_order_release);
  } else {
    markDirtyIfBankChanged(before);
  }
  afterMainThreadCall();
  return true;
}

void clapPlugin::finishPendingPreset() {
  if (!presetPending_.load(std::memory_order_acquire)) return;
  const factoryPrograms* programs = instance_.programs();
  if (programs != nullptr && (programs->selection() & factoryPrograms::pendingMask) != 0) return;
  presetPending_.store(false, std::memory_order_release);
  markDirtyIfBankChanged(presetStateBefore_);
  presetStateBefore_.clear();
}

void clapPlugin::markDirtyIfBankChanged(std::span<const std::uint8_t> before) {
  // The values themselves the host rescans as after any applied program (afterMainThreadCall).
  // The bank took the edits of the program left: the state holds more than new values.
  const std::vector<std::uint8_t> after = customState(instance_);
  if (!std::equal(before.begin(), before.end(), after.begin(), after.end())) MarkDirty();
}

// ---------------------------------------------------------------------------------------------
// Preset discovery

namespace {

// What the provider lists, made once from the registered classes and never changed: its slots
// only read it, from any thread.
struct presetCatalogue {
  struct preset {
    std::string name;
    std::string key;
    std::size_t cls;
  };
  std::string providerID, name, vendor;
  clap::preset_discovery_provider_descriptor_t descriptor{};
  std::vector<std::string> classIDs;
  std::vector<preset> presets;
};

const presetCatalogue& catalogue() {
  static const presetCatalogue c = [] {
    presetCatalogue c;
    const factoryClassList* classes = RegisteredClasses();
    if (classes == nullptr || classes->empty()) return c;
    for (const factoryClass& cls : *classes) {
      const plugin::Info info = cls.plugin->GetInfo();
      for (std::size_t p = 0; p < info.Programs.size(); ++p) {
        c.presets.push_back({info.Programs[p], ClapPresetLoadKey(info.ID, p), c.classIDs.size()});
      }
      c.classIDs.push_back(info.ID);
    }
    // Named after the first class, whose ID never changes once released.
    c.providerID = c.classIDs.front() + ".factory-programs";
    const std::string product = RegisteredProductName();
    c.name = product.empty() ? "Factory programs" : product + " factory programs";
    c.vendor = GetFactoryInfo().Vendor;
    c.descriptor = {clap::kVersion, c.providerID.c_str(), c.name.c_str(), c.vendor.c_str()};
    return c;
  }();
  return c;
}

bool offersPresets() { return !catalogue().presets.empty(); }

struct presetProvider {
  clap::preset_discovery_provider_t object{};
  const clap::preset_discovery_indexer_t* indexer = nullptr;
  bool initialized = false;
};

bool providerInit(const clap::preset_discovery_provider_t* p);
presetProvider* providerOf(const clap::preset_discovery_provider_t* p) {
  // Our objects carry our slots.
  if (p == nullptr || p->init != providerInit) return nullptr;
  return static_cast<presetProvider*>(p->provider_data);
}

template <class R, class Body>
R onProvider(const char* slot, R answer, const clap::preset_discovery_provider_t* p, Body&& body) noexcept {
  WaitForStartup();
  return ContainFault(slot, answer, [&]() -> R {
    presetProvider* provider = providerOf(p);
    return provider != nullptr ? body(*provider) : answer;
  });
}

bool providerInit(const clap::preset_discovery_provider_t* p) {
  return onProvider("clap_preset_discovery_provider.init", false, p, [](presetProvider& provider) {
    if (provider.initialized) return false;
    const presetCatalogue& c = catalogue();
    // The programs are built in: no file type, no sound pack, one location.
    const clap::preset_discovery_location_t location{clap::kPresetDiscoveryIsFactoryContent, c.name.c_str(),
                                                     clap::kPresetDiscoveryLocationPlugin, nullptr};
    if (provider.indexer->declare_location == nullptr ||
        !provider.indexer->declare_location(provider.indexer, &location)) {
      return false;
    }
    provider.initialized = true;
    return true;
  });
}

void providerDestroy(const clap::preset_discovery_provider_t* p) {
  WaitForStartup();
  ContainFault("clap_preset_discovery_provider.destroy", [&] { delete providerOf(p); });
}

bool providerGetMetadata(const clap::preset_discovery_provider_t* p, std::uint32_t kind, const char* location,
                         const clap::preset_discovery_metadata_receiver_t* receiver) {
  return onProvider("clap_preset_discovery_provider.get_metadata", false, p, [&](presetProvider& provider) {
    if (!provider.initialized || receiver == nullptr || receiver->begin_preset == nullptr) return false;
    if (kind != clap::kPresetDiscoveryLocationPlugin || location != nullptr) {
      if (receiver->on_error != nullptr) receiver->on_error(receiver, 0, "not a location of this provider");
      return false;
    }
    const presetCatalogue& c = catalogue();
    for (const presetCatalogue::preset& preset : c.presets) {
      if (!receiver->begin_preset(receiver, preset.name.c_str(), preset.key.c_str())) break;
      const clap::universal_plugin_id_t id{"clap", c.classIDs[preset.cls].c_str()};
      if (receiver->add_plugin_id != nullptr) receiver->add_plugin_id(receiver, &id);
      if (receiver->set_flags != nullptr) receiver->set_flags(receiver, clap::kPresetDiscoveryIsFactoryContent);
    }
    return true;
  });
}

const void* providerGetExtension(const clap::preset_discovery_provider_t*, const char*) { return nullptr; }

std::uint32_t factoryCount(const clap::preset_discovery_factory_t*) {
  WaitForStartup();
  return ContainFault("clap_preset_discovery_factory.count", std::uint32_t{0},
                      [] { return offersPresets() ? std::uint32_t{1} : std::uint32_t{0}; });
}

const clap::preset_discovery_provider_descriptor_t* factoryDescriptor(const clap::preset_discovery_factory_t*,
                                                                      std::uint32_t index) {
  WaitForStartup();
  return ContainFault("clap_preset_discovery_factory.get_descriptor",
                      static_cast<const clap::preset_discovery_provider_descriptor_t*>(nullptr),
                      [&]() -> const clap::preset_discovery_provider_descriptor_t* {
                        return index == 0 && offersPresets() ? &catalogue().descriptor : nullptr;
                      });
}

// No indexer call here: the indexer is only kept, for init.
const clap::preset_discovery_provider_t* factoryCreate(const clap::preset_discovery_factory_t*,
                                                       const clap::preset_discovery_indexer_t* indexer,
                                                       const char* providerID) {
  WaitForStartup();
  return ContainFault("clap_preset_discovery_factory.create",
                      static_cast<const clap::preset_discovery_provider_t*>(nullptr),
                      [&]() -> const clap::preset_discovery_provider_t* {
                        if (indexer == nullptr || providerID == nullptr || !clap::IsCompatible(indexer->clap_version) ||
                            !offersPresets() || catalogue().providerID != providerID) {
                          return nullptr;
                        }
                        auto provider = std::make_unique<presetProvider>();
                        provider->indexer = indexer;
                        provider->object = {&catalogue().descriptor, provider.get(),      providerInit,
                                            providerDestroy,         providerGetMetadata, providerGetExtension};
                        return &provider.release()->object;
                      });
}

constexpr clap::preset_discovery_factory_t kDiscoveryFactory{factoryCount, factoryDescriptor, factoryCreate};

}  // namespace

const void* ClapPresetDiscoveryFactory(const char* factoryID) {
  if (factoryID == nullptr) return nullptr;
  const std::string_view wanted(factoryID);
  if (wanted == clap::kPresetDiscoveryFactoryId || wanted == clap::kPresetDiscoveryFactoryIdCompat) {
    return &kDiscoveryFactory;
  }
  return nullptr;
}

}  // namespace norvel
