// The built module, loaded and walked exactly as a VST3 host does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "brevik_version.h"
#include "host/host.h"

namespace {

using testhost::FactoryRef;

class ModuleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    module_ = testhost::Module::Load(testhost::BundlePath(), &error).release();
    ASSERT_NE(module_, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
  }
  static testhost::Module* module_;
};
testhost::Module* ModuleTest::module_ = nullptr;

bool allZero(const char* p, std::size_t n) {
  return std::all_of(p, p + n, [](char c) { return c == 0; });
}

TEST(ModuleFile, ExportsExactlyTheThreeEntryPoints) {
  const testhost::ElfInfo elf = testhost::ReadElf(testhost::ModulePath(testhost::BundlePath()));
  ASSERT_TRUE(elf.error.empty()) << elf.error;
  EXPECT_EQ(elf.defined, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

TEST_F(ModuleTest, EntryAndExitAlwaysAnswerTrue) {
  EXPECT_TRUE(module_->moduleEntry(module_->handle()));
  EXPECT_TRUE(module_->moduleEntry(nullptr));
  EXPECT_TRUE(module_->moduleExit());
  EXPECT_TRUE(module_->moduleExit());
  EXPECT_TRUE(module_->moduleEntry(module_->handle()));
}

TEST_F(ModuleTest, FactoryIsASingletonWhileReferenced) {
  vst3::IPluginFactory* a = module_->getPluginFactory();
  vst3::IPluginFactory* b = module_->getPluginFactory();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // Two references now: addRef answers 3, release back to 2.
  EXPECT_EQ(a->lpVtbl->addRef(a), 3u);
  EXPECT_EQ(a->lpVtbl->release(a), 2u);
  EXPECT_EQ(b->lpVtbl->release(b), 1u);
  EXPECT_EQ(a->lpVtbl->release(a), 0u);

  // Gone: the next call builds a fresh factory holding one reference.
  vst3::IPluginFactory* c = module_->getPluginFactory();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->lpVtbl->addRef(c), 2u);
  EXPECT_EQ(c->lpVtbl->release(c), 1u);
  EXPECT_EQ(c->lpVtbl->release(c), 0u);
}

TEST_F(ModuleTest, FactoryAnswersOnlyItsOwnInterfaces) {
  FactoryRef factory(module_->getPluginFactory());
  void* obj = reinterpret_cast<void*>(1);
  for (const vst3::int8* iid : {vst3::IComponent_iid, vst3::IPluginBase_iid, vst3::IEditController_iid}) {
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->lpVtbl->queryInterface(factory.get(), iid, &obj), vst3::kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  // Each later version of the factory is the same object: its table repeats the earlier slots.
  for (const vst3::int8* iid :
       {vst3::FUnknown_iid, vst3::IPluginFactory_iid, vst3::IPluginFactory2_iid, vst3::IPluginFactory3_iid}) {
    ASSERT_EQ(factory->lpVtbl->queryInterface(factory.get(), iid, &obj), vst3::kResultOk);
    EXPECT_EQ(obj, factory.get());
    EXPECT_EQ(factory->lpVtbl->release(factory.get()), 1u);
  }
  EXPECT_EQ(factory->lpVtbl->queryInterface(factory.get(), vst3::FUnknown_iid, nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(factory->lpVtbl->queryInterface(factory.get(), nullptr, &obj), vst3::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
}

vst3::IPluginFactory3* factory3(const FactoryRef& factory) {
  void* obj = nullptr;
  EXPECT_EQ(factory->lpVtbl->queryInterface(factory.get(), vst3::IPluginFactory3_iid, &obj), vst3::kResultOk);
  factory->lpVtbl->release(factory.get());  // the FactoryRef's reference keeps it
  return static_cast<vst3::IPluginFactory3*>(obj);
}

// The record a class's later info must be, byte for byte: zeros past every text.
template <typename Record, typename Put>
Record expectedRecord(const vst3::PClassInfo& basic, Put put) {
  Record r;
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.cid, basic.cid, 16);
  r.cardinality = vst3::kManyInstances;
  std::memcpy(r.category, "Audio Module Class", 18);
  put(r.name, basic.name);
  r.classFlags = 0;  // one object is processor and controller: not distributable
  std::memcpy(r.subCategories, "Fx|Pitch Shift", 14);
  put(r.vendor, "KOV Project");
  put(r.version, BREVIK_VERSION);
  put(r.sdkVersion, "VST 3.7.14");
  return r;
}

// Version, sub-categories, SDK version, flags and the class's own vendor, in 8-bit and UTF-16
// records, through the later versions of the factory; the basic records stay as they were.
TEST_F(ModuleTest, TheLaterFactoriesDescribeEachClassInFull) {
  FactoryRef factory(module_->getPluginFactory());
  vst3::IPluginFactory3* f3 = factory3(factory);
  ASSERT_NE(f3, nullptr);
  auto* f2 = reinterpret_cast<vst3::IPluginFactory2*>(f3);
  const auto classes = factory.Classes();
  ASSERT_EQ(classes.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(classes[static_cast<std::size_t>(i)].name);
    const vst3::PClassInfo& basic = classes[static_cast<std::size_t>(i)];
    const auto narrow = expectedRecord<vst3::PClassInfo2>(
        basic, [](char* field, const char* text) { std::memcpy(field, text, std::strlen(text)); });
    const auto wide = expectedRecord<vst3::PClassInfoW>(basic, [](char16_t* field, const char* text) {
      for (std::size_t k = 0; text[k] != 0; ++k) field[k] = static_cast<char16_t>(text[k]);
    });
    vst3::PClassInfo2 got;
    std::memset(&got, 0x5A, sizeof got);
    ASSERT_EQ(f2->lpVtbl->getClassInfo2(f2, i, &got), vst3::kResultOk);
    EXPECT_EQ(std::memcmp(&got, &narrow, sizeof got), 0) << got.subCategories << " " << got.version;
    vst3::PClassInfoW w;
    std::memset(&w, 0x5A, sizeof w);
    ASSERT_EQ(f3->lpVtbl->getClassInfoUnicode(f3, i, &w), vst3::kResultOk);
    EXPECT_EQ(std::memcmp(&w, &wide, sizeof w), 0);
    EXPECT_EQ(std::u16string(w.name), i == 0 ? u"Quellon" : u"Quellon (2009)");
  }
  // Out of range: false and a zeroed record; no record: a bad argument.
  for (int index : {2, -1, 99}) {
    vst3::PClassInfo2 info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(f3->lpVtbl->getClassInfo2(f2, index, &info), vst3::kResultFalse) << index;
    EXPECT_TRUE(allZero(reinterpret_cast<const char*>(&info), sizeof info)) << index;
    vst3::PClassInfoW w;
    std::memset(&w, 0x5A, sizeof w);
    EXPECT_EQ(f3->lpVtbl->getClassInfoUnicode(f3, index, &w), vst3::kResultFalse) << index;
    EXPECT_TRUE(allZero(reinterpret_cast<const char*>(&w), sizeof w)) << index;
  }
  EXPECT_EQ(f3->lpVtbl->getClassInfo2(f2, 0, nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(f3->lpVtbl->getClassInfoUnicode(f3, 0, nullptr), vst3::kInvalidArgument);
  // The basic answers through the latest table are the basic factory's, each slot taking the
  // interface that brought it.
  auto* f1 = reinterpret_cast<vst3::IPluginFactory*>(f3);
  vst3::PClassInfo basic;
  ASSERT_EQ(f3->lpVtbl->getClassInfo(f1, 1, &basic), vst3::kResultOk);
  EXPECT_EQ(std::memcmp(&basic, &classes[1], sizeof basic), 0);
  EXPECT_EQ(f3->lpVtbl->countClasses(f1), 2);
}

// A host context with a reference count of its own, to see what the factory holds.
struct CountedContext {
  const vst3::FUnknownVtbl* lpVtbl;
  int references = 0;
  vst3::FUnknown* get() { return reinterpret_cast<vst3::FUnknown*>(this); }
};
CountedContext* counted(vst3::FUnknown* u) { return reinterpret_cast<CountedContext*>(u); }
const vst3::FUnknownVtbl kCountedTable = {
    [](vst3::FUnknown*, const vst3::TUID, void** obj) -> vst3::tresult {
      *obj = nullptr;
      return vst3::kNoInterface;
    },
    [](vst3::FUnknown* u) -> vst3::uint32 { return static_cast<vst3::uint32>(++counted(u)->references); },
    [](vst3::FUnknown* u) -> vst3::uint32 { return static_cast<vst3::uint32>(--counted(u)->references); },
};

// The factory keeps one reference on the context it was given, gives it back when another (or
// none) comes, and when the factory goes.
TEST_F(ModuleTest, TheFactoryHoldsTheHostContextItWasGiven) {
  CountedContext first{&kCountedTable}, second{&kCountedTable};
  {
    FactoryRef factory(module_->getPluginFactory());
    vst3::IPluginFactory3* f3 = factory3(factory);
    ASSERT_NE(f3, nullptr);
    EXPECT_EQ(f3->lpVtbl->setHostContext(f3, first.get()), vst3::kResultOk);
    EXPECT_EQ(first.references, 1);
    EXPECT_EQ(f3->lpVtbl->setHostContext(f3, second.get()), vst3::kResultOk);
    EXPECT_EQ(first.references, 0);
    EXPECT_EQ(second.references, 1);
    EXPECT_EQ(f3->lpVtbl->setHostContext(f3, nullptr), vst3::kResultOk);
    EXPECT_EQ(second.references, 0);
    EXPECT_EQ(f3->lpVtbl->setHostContext(f3, first.get()), vst3::kResultOk);
    EXPECT_EQ(first.references, 1);
  }
  EXPECT_EQ(first.references, 0);  // the last release of the factory gave it back
}

TEST_F(ModuleTest, FactoryInformation) {
  FactoryRef factory(module_->getPluginFactory());
  const vst3::PFactoryInfo info = factory.FactoryInfo();
  EXPECT_STREQ(info.vendor, "KOV Project");
  EXPECT_TRUE(allZero(info.vendor + 11, 64 - 11));
  EXPECT_TRUE(allZero(info.url, sizeof info.url));
  EXPECT_TRUE(allZero(info.email, sizeof info.email));
  EXPECT_EQ(info.flags, vst3::kUnicode);
  EXPECT_EQ(factory->lpVtbl->getFactoryInfo(factory.get(), nullptr), vst3::kInvalidArgument);
}

TEST_F(ModuleTest, TheTwoClasses) {
  FactoryRef factory(module_->getPluginFactory());
  ASSERT_EQ(factory->lpVtbl->countClasses(factory.get()), 2);
  const auto classes = factory.Classes();
  ASSERT_EQ(classes.size(), 2u);

  // MD5 of "org.kovproject.brevik" and "org.kovproject.brevik-2009" with the version-4 and
  // variant bits set. Saved projects find their class by these bytes: they never change.
  const std::uint8_t current[16] = {0xDE, 0x3B, 0x14, 0xA6, 0xEE, 0xAA, 0x4B, 0xC5,
                                    0x87, 0x71, 0x68, 0xB1, 0x01, 0xC4, 0x9C, 0x4A};
  const std::uint8_t early[16] = {0x30, 0xA9, 0x75, 0x77, 0xCA, 0x52, 0x4F, 0xEB,
                                  0x8B, 0xA5, 0xA6, 0x7D, 0xD2, 0x08, 0xE7, 0x20};
  const struct {
    const char* name;
    const std::uint8_t* cid;
  } want[] = {{"Quellon", current}, {"Quellon (2009)", early}};
  for (int i = 0; i < 2; ++i) {
    const vst3::PClassInfo& c = classes[i];
    EXPECT_STREQ(c.name, want[i].name);
    EXPECT_TRUE(allZero(c.name + std::strlen(want[i].name), 64 - std::strlen(want[i].name)));
    EXPECT_EQ(std::memcmp(c.cid, want[i].cid, 16), 0) << want[i].name;
    EXPECT_EQ(c.cardinality, vst3::kManyInstances);
    EXPECT_STREQ(c.category, "Audio Module Class");
    EXPECT_TRUE(allZero(c.category + 18, 14));
  }
}

TEST_F(ModuleTest, ClassInfoOutOfRange) {
  FactoryRef factory(module_->getPluginFactory());
  for (int index : {2, -1, 99}) {
    vst3::PClassInfo info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(factory->lpVtbl->getClassInfo(factory.get(), index, &info), vst3::kResultFalse) << index;
    EXPECT_TRUE(allZero(reinterpret_cast<const char*>(&info), sizeof info)) << index;
  }
  EXPECT_EQ(factory->lpVtbl->getClassInfo(factory.get(), 0, nullptr), vst3::kInvalidArgument);
}

TEST_F(ModuleTest, CreateInstanceRejectsBadArguments) {
  FactoryRef factory(module_->getPluginFactory());
  const auto cid = factory.ClassID("Quellon");
  const char* cidp = reinterpret_cast<const char*>(cid.data());
  const char* iid = reinterpret_cast<const char*>(vst3::IComponent_iid);
  void* obj = reinterpret_cast<void*>(1);

  EXPECT_EQ(factory->lpVtbl->createInstance(factory.get(), cidp, iid, nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(factory->lpVtbl->createInstance(factory.get(), nullptr, iid, &obj), vst3::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->lpVtbl->createInstance(factory.get(), cidp, nullptr, &obj), vst3::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);

  const char unknown[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->lpVtbl->createInstance(factory.get(), unknown, iid, &obj), vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

}  // namespace
