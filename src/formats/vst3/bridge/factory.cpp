// The module's one factory object, in all three versions of the interface (each repeats the one
// before, so one table serves them all). It holds no class data: every class question goes to
// the core. The singleton lives while anyone holds a reference and is rebuilt on demand.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "formats/vst3/bridge/bridge.h"
#include "formats/vst3/bridge/component.h"
#include "formats/vst3/entry.h"
#include "formats/vst3/bridge/face.h"
#include "formats/vst3/bridge/view.h"

using namespace vst3;

namespace {

struct PluginFactory {
  const IPluginFactory3Vtbl* lpVtbl;
  std::atomic<std::int32_t> refCount;
  // The host's context from setHostContext, with the one reference the factory holds on it.
  std::atomic<FUnknown*> hostContext;
};
static_assert(offsetof(PluginFactory, lpVtbl) == 0, "the table pointer is the interface");

PluginFactory* globalFactory = nullptr;
std::atomic<std::int32_t> moduleInitialized{0};
// Hosts ask for the factory from one thread at a time, but guarding the first creation costs
// nothing and keeps a careless host from building two singletons.
std::atomic_flag factoryLock = ATOMIC_FLAG_INIT;

// Every version of the interface is the same object.
template <class Face>
PluginFactory* self(Face* f) {
  return reinterpret_cast<PluginFactory*>(f);
}

// Keeps `context` (one reference added) in place of the one kept before, which is given back.
void keepHostContext(PluginFactory* factory, FUnknown* context) {
  if (context != nullptr) context->lpVtbl->addRef(context);
  FUnknown* before = factory->hostContext.exchange(context);
  if (before != nullptr) before->lpVtbl->release(before);
}

tresult factory_queryInterface(IPluginFactory* f, const TUID iid, void** obj) {
  return queryFace(self(f)->refCount,
                   {{FUnknown_iid, f}, {IPluginFactory_iid, f}, {IPluginFactory2_iid, f}, {IPluginFactory3_iid, f}},
                   iid, obj);
}

uint32 factory_addRef(IPluginFactory* f) { return addFaceReference(self(f)->refCount); }

uint32 factory_release(IPluginFactory* f) {
  PluginFactory* factory = self(f);
  const std::int32_t count = releaseFaceReference(factory->refCount);
  if (count == 0) {
    while (factoryLock.test_and_set(std::memory_order_acquire)) {
    }
    if (globalFactory == factory) globalFactory = nullptr;
    factoryLock.clear(std::memory_order_release);
    keepHostContext(factory, nullptr);
    factory->hostContext.~atomic();
    factory->refCount.~atomic();
    std::free(factory);
  }
  return static_cast<uint32>(count);
}

tresult factory_getFactoryInfo(IPluginFactory*, PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  CoreGetFactoryInfo(info->vendor, info->url, info->email, &info->flags);
  return kResultOk;
}

int32 factory_countClasses(IPluginFactory*) { return CoreCountClasses(); }

tresult factory_getClassInfo(IPluginFactory*, int32 index, PClassInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  std::memset(info, 0, sizeof *info);
  return CoreGetClassInfo(index, info->cid, &info->cardinality, info->category, info->name);
}

// The later records as the basic one: zeroed, then filled by the core; zero when it fails.
template <typename Record, tresult (*Fill)(std::int32_t, Record*)>
tresult laterClassInfo(int32 index, Record* info) {
  if (info == nullptr) return kInvalidArgument;
  std::memset(info, 0, sizeof *info);
  const tresult result = Fill(index, info);
  if (result != kResultOk) std::memset(info, 0, sizeof *info);
  return result;
}

tresult factory_getClassInfo2(IPluginFactory2*, int32 index, PClassInfo2* info) {
  return laterClassInfo<PClassInfo2, CoreGetClassInfo2>(index, info);
}

tresult factory_getClassInfoUnicode(IPluginFactory3*, int32 index, PClassInfoW* info) {
  return laterClassInfo<PClassInfoW, CoreGetClassInfoUnicode>(index, info);
}

// Nothing of the module needs the host's context yet; it is kept, as an interface handed over is,
// for as long as the factory lives or until the host gives another (null gives it back).
tresult factory_setHostContext(IPluginFactory3* f, FUnknown* context) {
  keepHostContext(self(f), context);
  return kResultOk;
}

tresult factory_createInstance(IPluginFactory*, FIDString cid, FIDString iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return kInvalidArgument;
  IComponent* component = CoreCreateInstance(reinterpret_cast<const int8*>(cid));
  if (component == nullptr) return kNoInterface;
  const tresult result = component->lpVtbl->queryInterface(component, reinterpret_cast<const int8*>(iid), obj);
  // Give up the creation reference: the host now holds the only one, or the object is gone.
  component->lpVtbl->release(component);
  if (result != kResultOk) {
    *obj = nullptr;
    return kNoInterface;
  }
  return kResultOk;
}

const IPluginFactory3Vtbl factoryVtbl = {
    .queryInterface = factory_queryInterface,
    .addRef = factory_addRef,
    .release = factory_release,
    .getFactoryInfo = factory_getFactoryInfo,
    .countClasses = factory_countClasses,
    .getClassInfo = factory_getClassInfo,
    .createInstance = factory_createInstance,
    .getClassInfo2 = factory_getClassInfo2,
    .getClassInfoUnicode = factory_getClassInfoUnicode,
    .setHostContext = factory_setHostContext,
};

}  // namespace

extern "C" {

void norvelInstallBridge() {
  static const CoreBridgeCalls calls{createComponent, requestPlugViewResize, startPlugViewTimer, stopPlugViewTimer};
  CoreInstallBridge(&calls);
}

bool norvelModuleEntry(void*) {
  std::int32_t expected = 0;
  moduleInitialized.compare_exchange_strong(expected, 1);
  return true;
}

bool norvelModuleExit() {
  moduleInitialized.store(0);
  return true;
}

IPluginFactory* norvelGetPluginFactory() {
  while (factoryLock.test_and_set(std::memory_order_acquire)) {
  }
  PluginFactory* factory = globalFactory;
  if (factory != nullptr) {
    // A factory whose last release is under way is not revived; a fresh one replaces it.
    std::int32_t count = factory->refCount.load();
    while (count > 0 && !factory->refCount.compare_exchange_weak(count, count + 1)) {
    }
    if (count <= 0) factory = nullptr;
  }
  if (factory == nullptr) {
    void* memory = std::malloc(sizeof(PluginFactory));
    if (memory != nullptr) {
      factory = static_cast<PluginFactory*>(memory);
      factory->lpVtbl = &factoryVtbl;
      new (&factory->refCount) std::atomic<std::int32_t>(1);
      new (&factory->hostContext) std::atomic<FUnknown*>(nullptr);
      globalFactory = factory;
    }
  }
  factoryLock.clear(std::memory_order_release);
  return reinterpret_cast<IPluginFactory*>(factory);
}

}  // extern "C"
