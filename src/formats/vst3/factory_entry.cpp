// Entry points answering the factory's class questions and creating instances.
#include <cstring>
#include <iterator>
#include <string_view>

#include "formats/vst3/entry.h"
#include "formats/vst3/entry_guard.h"
#include "formats/vst3/utf16.h"
#include "instance/fault.h"
#include "instance/registry.h"
#include "formats/vst3/wrapper.h"

using namespace norvel;

namespace {

// The registered class at `index`, or null when there is none.
const factoryClass* classAt(std::int32_t index) {
  const factoryClassList* classes = RegisteredClasses();
  // With two registered classes, indexes 0 and 1 pass, while 2 and -1 give null. The sign is
  // tested before the cast, so a negative index is turned away as such and does not rely on
  // wrapping to a huge size_t.
  if (!classes || index < 0 || static_cast<std::size_t>(index) >= classes->size()) return nullptr;
  return &(*classes)[static_cast<std::size_t>(index)];
}

// The fields the later class records share, whether their texts are 8-bit or UTF-16. A class
// has one object for its processor and its controller, so it is not distributable; it has no
// simple mode either, so its flags are 0. The vendor and version are the class's own.
template <typename Record, typename PutText>
void fillClassRecord(const factoryClass& cls, Record& info, PutText put) {
  // This local copy must outlive the put calls below, because both callers' put functions take
  // their text as a string_view.
  const plugin::Info described = cls.plugin->GetInfo();
  std::memcpy(info.cid, cls.cid.data(), 16);
  info.cardinality = vst3::kManyInstances;
  // The category texts are 8-bit in both record kinds, so they bypass put; sizeof gives the
  // capacity because the fields are arrays inside the record.
  copyStringToTChar(info.category, sizeof info.category, vst3::kVstAudioEffectClass);
  put(info.name, cls.name);
  info.classFlags = 0;
  copyStringToTChar(info.subCategories, sizeof info.subCategories, described.Category);
  put(info.vendor, described.Vendor);
  put(info.version, described.Version);
  put(info.sdkVersion, vst3::kVstVersionString);
}

}  // namespace

extern "C" {

void CoreGetFactoryInfo(char* vendor, char* url, char* email, std::int32_t* flags) {
  // The template argument is computed at compile time from the function's own name, so renaming an
  // entry point also changes the key it passes to EntryRow.
  RunEntry<EntryRow(__func__)>([&] {
    const FactoryInfo info = GetFactoryInfo();
    // Each output is optional and a null one is skipped. The capacities are fixed here, so a
    // caller must supply at least 64, 256 and 128 chars.
    if (vendor) copyStringToTChar(vendor, 64, info.Vendor);
    if (url) copyStringToTChar(url, 256, info.URL);
    if (email) copyStringToTChar(email, 128, info.Email);
    if (flags) *flags = vst3::kUnicode;
  });
}

std::int32_t CoreCountClasses() {
  return RunEntry<EntryRow(__func__)>([]() -> std::int32_t {
    const factoryClassList* classes = RegisteredClasses();
    // A missing class list counts as zero classes. Otherwise the indexes below this count are
    // those classAt accepts.
    return classes ? static_cast<std::int32_t>(classes->size()) : 0;
  });
}

vst3::tresult CoreGetClassInfo(std::int32_t index, std::int8_t* cid, std::int32_t* cardinality, char* category,
                               char* name) {
  return RunEntry<EntryRow(__func__)>([&]() -> vst3::tresult {
    const factoryClass* found = classAt(index);
    // Returning before the first write leaves the caller's outputs untouched when the index is out
    // of range.
    if (found == nullptr) return vst3::kResultFalse;
    const factoryClass& cls = *found;
    if (cid) std::memcpy(cid, cls.cid.data(), 16);
    if (cardinality) *cardinality = vst3::kManyInstances;
    if (category) copyStringToTChar(category, 32, vst3::kVstAudioEffectClass);
    if (name) copyStringToTChar(name, 64, cls.name);
    return vst3::kResultOk;
  });
}

vst3::tresult CoreGetClassInfo2(std::int32_t index, vst3::PClassInfo2* info) {
  return RunEntry<EntryRow(__func__)>([&]() -> vst3::tresult {
    const factoryClass* cls = classAt(index);
    if (cls == nullptr || info == nullptr) return vst3::kResultFalse;
    // The generic reference parameter keeps the array type of the field, so sizeof is its
    // capacity; as a pointer it would give the pointer's size instead.
    fillClassRecord(*cls, *info,
                    [](auto& field, std::string_view text) { copyStringToTChar(field, sizeof field, text); });
    return vst3::kResultOk;
  });
}

vst3::tresult CoreGetClassInfoUnicode(std::int32_t index, vst3::PClassInfoW* info) {
  return RunEntry<EntryRow(__func__)>([&]() -> vst3::tresult {
    const factoryClass* cls = classAt(index);
    if (cls == nullptr || info == nullptr) return vst3::kResultFalse;
    // The capacity is counted in UTF-16 units, not bytes: a 64-unit field occupies 128 bytes, and
    // passing sizeof would let putUTF16 write past its end.
    fillClassRecord(*cls, *info, [](auto& field, std::string_view text) { putUTF16(field, text, std::size(field)); });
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
      // The first class with an equal 16-byte id decides the outcome. If its processor cannot be
      // made, the answer is null and the search does not go on to later classes.
      if (std::memcmp(cls.cid.data(), wanted, 16) != 0) continue;
      std::unique_ptr<Processor> processor = cls.plugin->CreateProcessor();
      if (!processor) return nullptr;
      // Ownership of the processor moves to newInstance, which also destroys it if the instance
      // cannot be completed.
      return newInstance(std::move(processor));
    }
    return nullptr;
  });
}

}  // extern "C"
