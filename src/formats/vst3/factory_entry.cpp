// Entry points answering the factory's class questions and creating instances.
#include <cstring>

#include "formats/vst3/entry.h"
#include "formats/vst3/entry_guard.h"
#include "instance/fault.h"
#include "instance/registry.h"
#include "formats/vst3/wrapper.h"

using namespace norvel;

extern "C" {

void CoreGetFactoryInfo(char* vendor, char* url, char* email, std::int32_t* flags) {
  RunEntry<EntryRow(__func__)>([&] {
    const FactoryInfo info = GetFactoryInfo();
    if (vendor) copyStringToTChar(vendor, 64, info.Vendor);
    if (url) copyStringToTChar(url, 256, info.URL);
    if (email) copyStringToTChar(email, 128, info.Email);
    if (flags) *flags = vst3::kUnicode;
  });
}

std::int32_t CoreCountClasses() {
  return RunEntry<EntryRow(__func__)>([]() -> std::int32_t {
    const factoryClassList* classes = RegisteredClasses();
    return classes ? static_cast<std::int32_t>(classes->size()) : 0;
  });
}

vst3::tresult CoreGetClassInfo(std::int32_t index, std::int8_t* cid, std::int32_t* cardinality, char* category,
                               char* name) {
  return RunEntry<EntryRow(__func__)>([&]() -> vst3::tresult {
    const factoryClassList* classes = RegisteredClasses();
    if (!classes || index < 0 || static_cast<std::size_t>(index) >= classes->size()) return vst3::kResultFalse;
    const factoryClass& cls = (*classes)[static_cast<std::size_t>(index)];
    if (cid) std::memcpy(cid, cls.cid.data(), 16);
    if (cardinality) *cardinality = vst3::kManyInstances;
    if (category) copyStringToTChar(category, 32, vst3::kVstAudioEffectClass);
    if (name) copyStringToTChar(name, 64, cls.name);
    return vst3::kResultOk;
  });
}

vst3::IComponent* CoreCreateInstance(const std::int8_t* cid) {
  return RunEntry<EntryRow(__func__)>([&]() -> vst3::IComponent* {
    const factoryClassList* classes = RegisteredClasses();
    if (cid == nullptr || classes == nullptr || classes->empty()) return nullptr;
    std::uint8_t wanted[16];
    std::memcpy(wanted, cid, 16);
    for (const factoryClass& cls : *classes) {
      if (std::memcmp(cls.cid.data(), wanted, 16) != 0) continue;
      std::unique_ptr<Processor> processor = cls.plugin->CreateProcessor();
      if (!processor) return nullptr;
      return newInstance(std::move(processor));
    }
    return nullptr;
  });
}

}  // extern "C"
