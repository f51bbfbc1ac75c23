/*
 * Loads a VST3 bundle's shared object, copies what its factory reports into plain C++ records, and
 * drives one instance over stereo blocks. Module::Load gets the library through ModuleFile::Load,
 * Module::Create builds an instance from one of the listed classes, and the instance then goes
 * through Start, repeated Process and Stop. Interface references are raw pointers given back in
 * destructors; since their code lives in the loaded library, each must be released before dlclose.
 * ModuleFile::Load reports failure as null and a message, which Module::Load turns into a
 * HostError.
 */
#include "offlinehost/offline_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string_view>

#include "framework/text/text.h"

namespace offlinehost {

using namespace vst3;

namespace {

std::string lower(std::string s) {
  // The cast to unsigned char matters: tolower is undefined for a negative value, which a plain
  // char above 0x7F can be.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads a fixed-size field that may be filled to its last character with no terminator: it stops
// at the first zero or after n characters, whichever comes first.
std::string fixed(const char* s, std::size_t n) { return std::string(s, strnlen(s, n)); }
std::string fixed(const char16_t* s, std::size_t n) {
  // Here n counts UTF-16 units, not bytes, so callers pass std::size rather than sizeof.
  std::size_t len = 0;
  while (len < n && s[len] != 0) ++len;
  return norvel::text::UTF16ToUTF8(std::u16string_view(s, len));
}

// Splits at '|' and drops empty words. "Fx|Delay" gives "Fx" from 0 to 2, then "Delay" from 3 to
// the end; "A||B" gives just "A" and "B".
std::vector<std::string> words(const std::string& joined) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < joined.size();) {
    // With no further bar, find returns npos and min turns it into the string's end, so the last
    // word is taken like the others and at = bar + 1 ends the loop.
    const std::size_t bar = std::min(joined.find('|', at), joined.size());
    if (bar > at) out.push_back(joined.substr(at, bar - at));
    at = bar + 1;
  }
  return out;
}

// The fields a later class record adds, and its names, which the later records may hold longer
// or in UTF-16.
template <class Record>
void takeLater(ClassInfo& c, const Record& r) {
  // Replaces the name already read from the basic record, since this one may be less truncated or
  // hold characters the narrow one cannot.
  c.name = fixed(r.name, std::size(r.name));
  c.vendor = fixed(r.vendor, std::size(r.vendor));
  c.version = fixed(r.version, std::size(r.version));
  c.sdkVersion = fixed(r.sdkVersion, std::size(r.sdkVersion));
  c.subCategories = words(fixed(r.subCategories, sizeof r.subCategories));
  c.classFlags = r.classFlags;
}

// Asked of `obj` through its own table, as the function types there say.
template <class T, class Face>
T* query(Face* obj, const TUID iid) {
  // A successful query adds a reference that the caller must give back through release or
  // releaseFactory. Null means the object does not offer the interface.
  void* out = nullptr;
  if (obj->lpVtbl->queryInterface(obj, iid, &out) != kResultOk) return nullptr;
  return static_cast<T*>(out);
}

// Clears the pointer after giving back its reference, so a second call on it does nothing.
template <class T>
void release(T*& p) {
  if (p) p->lpVtbl->release(p);
  p = nullptr;
}

// The factory's later versions are the factory itself, given back through the slot it brought
// them with, as its function type says.
template <class T>
void releaseFactory(T*& p) {
  if (p) p->lpVtbl->release(reinterpret_cast<IPluginFactory*>(p));
  p = nullptr;
}

}  // namespace

// Needs a zero-terminated string, as no length is passed; fields that may lack the terminator go
// through fixed.
std::string FromU16(const TChar* s) { return norvel::text::UTF16ToUTF8(s); }

std::string CIDString(const void* cid) {
  static constexpr char digits[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const std::uint8_t*>(cid);
  std::string s;
  // The high half of each byte comes first, so 0xA5 becomes "A5". Bytes are taken as they lie in
  // memory, with no regrouping into GUID fields.
  for (int i = 0; i < 16; ++i) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

// "/x/Brevik.vst3/" becomes "/x/Brevik.vst3/Contents/x86_64-linux/Brevik.so". Trailing slashes go
// first, as otherwise the name after the last slash would be empty.
std::string ModulePath(const std::string& bundle) {
  std::string dir = bundle;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::size_t slash = dir.find_last_of('/');
  std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
  // The size test also keeps a directory called just ".vst3" from being cut to an empty name.
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
  return dir + "/Contents/x86_64-linux/" + name + ".so";
}

std::unique_ptr<ModuleFile> ModuleFile::Load(const std::string& bundle, std::string* error) {
  const std::string path = ModulePath(bundle);
  // Returns a null pointer so that each failing step can report and leave in one statement; a
  // caller that passes no error string just gets the null.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return nullptr;
  };
  // RTLD_NOW makes unresolved symbols fail here rather than in the middle of processing, and
  // RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return fail("cannot load " + path + ": " + dlerror());
  std::unique_ptr<ModuleFile> m(new ModuleFile());
  // From here the object owns the handle, so the early returns below close the library through the
  // destructor.
  m->handle_ = handle;
  m->moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
  // Held in a local until entry succeeds, because the destructor calls moduleExit whenever it is
  // set.
  auto exitFn = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
  m->getPluginFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
  // ModuleExit is only called for a module that was entered.
  if (!m->moduleEntry || !exitFn || !m->getPluginFactory)
    return fail(path + " is not a VST3 module (entry points missing)");
  if (!m->moduleEntry(handle)) return fail(path + ": ModuleEntry failed");
  // Set last: a non-null moduleExit is what records that the module was entered.
  m->moduleExit = exitFn;
  return m;
}

ModuleFile::~ModuleFile() {
  if (moduleExit) moduleExit();
  if (handle_) dlclose(handle_);
}

std::vector<PClassInfo> FactoryClasses(IPluginFactory* factory, int* failures) {
  std::vector<PClassInfo> out;
  // Reset before counting, so the result covers this call alone and is 0 when every class could be
  // read.
  if (failures) *failures = 0;
  const int32 count = factory->lpVtbl->countClasses(factory);
  for (int32 i = 0; i < count; ++i) {
    PClassInfo ci{};
    if (factory->lpVtbl->getClassInfo(factory, i, &ci) == kResultOk) {
      out.push_back(ci);
    } else if (failures) {
      ++*failures;
    }
  }
  return out;
}

std::unique_ptr<Module> Module::Load(const std::string& bundle) {
  std::unique_ptr<Module> m(new Module());
  std::string error;
  m->file_ = ModuleFile::Load(bundle, &error);
  // Throwing destroys m, whose destructor copes with a factory_ that is still null.
  if (!m->file_) throw HostError(error);
  m->factory_ = m->file_->getPluginFactory();
  if (m->factory_ == nullptr) throw HostError(ModulePath(bundle) + ": the module has no plug-in factory");
  PFactoryInfo info{};
  if (m->factory_->lpVtbl->getFactoryInfo(m->factory_, &info) == kResultOk) {
    m->factoryInfo_ = {fixed(info.vendor, sizeof info.vendor), fixed(info.url, sizeof info.url),
                       fixed(info.email, sizeof info.email), info.flags};
  }
  // The newest interface is tried first, and IPluginFactory2 is asked for just when
  // IPluginFactory3 is absent, so at most one of the two pointers is set.
  auto* factory3 = query<IPluginFactory3>(m->factory_, IPluginFactory3_iid);
  auto* factory2 = factory3 ? nullptr : query<IPluginFactory2>(m->factory_, IPluginFactory2_iid);
  const int32 count = m->factory_->lpVtbl->countClasses(m->factory_);
  for (int32 i = 0; i < count; ++i) {
    PClassInfo ci{};
    // A class without a readable basic record is left out, so positions in classes_ can differ
    // from the factory's own indexes. Create therefore goes by class ID.
    if (m->factory_->lpVtbl->getClassInfo(m->factory_, i, &ci) != kResultOk) continue;
    ClassInfo c;
    c.name = fixed(ci.name, sizeof ci.name);
    c.category = fixed(ci.category, sizeof ci.category);
    std::memcpy(c.cid, ci.cid, sizeof c.cid);
    c.cardinality = ci.cardinality;
    PClassInfoW w{};
    PClassInfo2 narrow{};
    // If the later record cannot be read, the class keeps the name from its basic record and the
    // later fields stay empty.
    if (factory3 && factory3->lpVtbl->getClassInfoUnicode(factory3, i, &w) == kResultOk) {
      takeLater(c, w);
    } else if (factory2 && factory2->lpVtbl->getClassInfo2(factory2, i, &narrow) == kResultOk) {
      takeLater(c, narrow);
    }
    m->classes_.push_back(c);
  }
  // Gives back the references taken by the queries above; factory_ keeps its own until the module
  // is destroyed.
  releaseFactory(factory3);
  releaseFactory(factory2);
  return m;
}

// The factory is released before the module file exits and closes.
Module::~Module() { release(factory_); }

std::unique_ptr<Instance> Module::Create(std::size_t classIndex) {
  // at throws std::out_of_range for an index beyond the class list, before the plug-in is touched.
  const ClassInfo& c = classes_.at(classIndex);
  void* obj = nullptr;
  if (factory_->lpVtbl->createInstance(factory_, reinterpret_cast<const char*>(c.cid),
                                       reinterpret_cast<const char*>(IComponent_iid), &obj) != kResultOk ||
      obj == nullptr) {
    throw HostError("the plug-in could not create an instance of \"" + c.name + "\"");
  }
  std::unique_ptr<Instance> in(new Instance());
  in->component_ = static_cast<IComponent*>(obj);
  auto* unknown = reinterpret_cast<FUnknown*>(in->component_);
  // Both interfaces are asked of the component itself, so a plug-in whose controller is a separate
  // class is turned down here. Each query holds its own reference, released in ~Instance.
  in->processor_ = query<IAudioProcessor>(unknown, IAudioProcessor_iid);
  in->controller_ = query<IEditController>(unknown, IEditController_iid);
  if (!in->processor_ || !in->controller_)
    throw HostError("\"" + c.name + "\" is not an audio effect with a controller");
  // The null argument is the host context: the plug-in gets no host object to call back.
  if (in->component_->lpVtbl->initialize(in->component_, nullptr) != kResultOk) {
    throw HostError("\"" + c.name +
                    "\" failed to initialize (is its pitch engine library in the bundle, or NORVEL_PITCH_LIBRARY "
                    "set to a working one?)");
  }

  auto* ctl = in->controller_;
  const int32 n = ctl->lpVtbl->getParameterCount(ctl);
  for (int32 i = 0; i < n; ++i) {
    ParameterInfo pi{};
    if (ctl->lpVtbl->getParameterInfo(ctl, i, &pi) != kResultOk) continue;
    ParamInfo p;
    p.id = pi.id;
    p.title = FromU16(pi.title);
    p.units = FromU16(pi.units);
    p.steps = pi.stepCount;
    p.flags = pi.flags;
    p.defaultNormalized = pi.defaultNormalizedValue;
    // The plain range is found by converting the two ends of the normalized range, 0 and 1, since
    // ParameterInfo does not carry it.
    p.min = ctl->lpVtbl->normalizedParamToPlain(ctl, pi.id, 0);
    p.max = ctl->lpVtbl->normalizedParamToPlain(ctl, pi.id, 1);
    in->params_.push_back(p);
  }

  // Units are optional: without IUnitInfo or a program list, programs_ stays empty and
  // SelectProgram throws for any index. Just the first list is read.
  if (auto* units = query<IUnitInfo>(unknown, IUnitInfo_iid)) {
    ProgramListInfo list{};
    if (units->lpVtbl->getProgramListCount(units) > 0 &&
        units->lpVtbl->getProgramListInfo(units, 0, &list) == kResultOk) {
      for (int32 i = 0; i < list.programCount; ++i) {
        String128 name{};
        if (units->lpVtbl->getProgramName(units, list.id, i, name) == kResultOk) in->programs_.push_back(FromU16(name));
      }
    }
    release(units);
  }
  return in;
}

// Processing is stopped while the interfaces are still held, and the component is terminated
// before its last reference here goes.
Instance::~Instance() {
  if (started_) Stop();
  release(controller_);
  release(processor_);
  if (component_) component_->lpVtbl->terminate(component_);
  release(component_);
}

const ParamInfo* Instance::Find(const std::string& title) const {
  // Both sides are lowered, so "MIX" finds "Mix". The first match wins when titles repeat, and the
  // pointer refers into params_, so it lives as long as the instance.
  const std::string want = lower(title);
  for (const auto& p : params_) {
    if (lower(p.title) == want) return &p;
  }
  return nullptr;
}

const ParamInfo* Instance::ProgramParam() const {
  for (const auto& p : params_) {
    if (p.flags & kIsProgramChange) return &p;
  }
  return nullptr;
}

double Instance::ToNormalized(const ParamInfo& p, double plain) const {
  return controller_->lpVtbl->plainParamToNormalized(controller_, p.id, plain);
}

double Instance::ToPlain(const ParamInfo& p, double normalized) const {
  return controller_->lpVtbl->normalizedParamToPlain(controller_, p.id, normalized);
}

std::string Instance::Display(const ParamInfo& p, double normalized) const {
  String128 s{};
  if (controller_->lpVtbl->getParamStringByValue(controller_, p.id, normalized, s) != kResultOk) return "?";
  return FromU16(s);
}

double Instance::Normalized(const ParamInfo& p) const {
  return controller_->lpVtbl->getParamNormalized(controller_, p.id);
}

void Instance::SetNormalized(const ParamInfo& p, double normalized) {
  if (controller_->lpVtbl->setParamNormalized(controller_, p.id, normalized) != kResultOk) {
    throw HostError("the plug-in refused the value of \"" + p.title + "\"");
  }
}

void Instance::SelectProgram(int index) {
  const ParamInfo* p = ProgramParam();
  // Checked before conversion, so neither a negative index nor one past the last program reaches
  // the plug-in.
  if (p == nullptr || index < 0 || index >= static_cast<int>(programs_.size())) {
    throw HostError("no program " + std::to_string(index));
  }
  // The index is the parameter's plain value; the plug-in itself converts it to the normalized
  // one.
  SetNormalized(*p, ToNormalized(*p, index));
}

// The order is fixed by VST3: setup is done while the component is inactive, then it is activated,
// then processing is switched on. maxBlock is the largest n that Process may be given afterwards.
void Instance::Start(double sampleRate, std::int32_t maxBlock) {
  ProcessSetup setup{kOffline, kSample32, maxBlock, sampleRate};
  if (processor_->lpVtbl->setupProcessing(processor_, &setup) != kResultOk) {
    throw HostError("the plug-in cannot process at " + std::to_string(static_cast<long long>(sampleRate)) +
                    " Hz in blocks of " + std::to_string(maxBlock));
  }
  if (component_->lpVtbl->setActive(component_, 1) != kResultOk) throw HostError("the plug-in failed to activate");
  if (processor_->lpVtbl->setProcessing(processor_, 1) != kResultOk) {
    // Activation is undone by hand because started_ is still false, which would make Stop return
    // at once.
    component_->lpVtbl->setActive(component_, 0);
    throw HostError("the plug-in failed to start processing");
  }
  inBus_.numChannels = 2;
  // The bus points at the instance's own pointer array, so Process can swap buffers by writing
  // inPtrs_ and outPtrs_ without rebuilding data_. This relies on the instance never being copied
  // or moved.
  inBus_.channelBuffers32 = inPtrs_;
  outBus_.numChannels = 2;
  outBus_.channelBuffers32 = outPtrs_;
  data_ = ProcessData{};
  data_.processMode = kOffline;
  data_.symbolicSampleSize = kSample32;
  data_.numInputs = 1;
  data_.numOutputs = 1;
  data_.inputs = &inBus_;
  data_.outputs = &outBus_;
  started_ = true;
}

// Undoes Start in reverse order, and does nothing on an instance that is not running.
void Instance::Stop() {
  if (!started_) return;
  processor_->lpVtbl->setProcessing(processor_, 0);
  component_->lpVtbl->setActive(component_, 0);
  started_ = false;
}

std::uint32_t Instance::Latency() const { return processor_->lpVtbl->getLatencySamples(processor_); }

std::uint32_t Instance::Tail() const { return processor_->lpVtbl->getTailSamples(processor_); }

// Needs a successful Start, which ties data_ to the buses. The buffers are used during this call
// and must each hold n frames.
void Instance::Process(float* inL, float* inR, float* outL, float* outR, std::int32_t n) {
  inPtrs_[0] = inL;
  inPtrs_[1] = inR;
  outPtrs_[0] = outL;
  outPtrs_[1] = outR;
  data_.numSamples = n;
  if (processor_->lpVtbl->process(processor_, &data_) != kResultOk) throw HostError("the plug-in failed to process");
}

}  // namespace offlinehost
