// The component object seen from a host: creation through the factory, interfaces and their
// shared reference count, and whole sessions of both classes from creation to release.
#include <cstring>

#include "component/fixture.h"

using namespace vst3;
using testhost::Instance;
using testhost::MemoryStream;
using testhost::ProcessBlock;
using testhost::RefCount;

namespace coretest {
namespace {

using ComponentTest = ModuleFixture;

// Holds the component object to its contract by calling it as a host does: through the function
// table of each face, with the face itself as first argument. Most tests take ready instances from
// the fixture's full() and plain(); create() goes to the factory directly, where a refusal or the
// very first reference count matters. Its out pointer starts at 0x1, so a null that comes back
// proves that the factory cleared it. payloadOf() shows what a full processor has recorded. The
// reference tests depend on their order of calls, since each expected count builds on the queries
// and releases before it.
void* create(IPluginFactory* f, const std::vector<int8>& cid, const TUID iid, tresult* result) {
  void* obj = reinterpret_cast<void*>(0x1);
  *result =
      f->lpVtbl->createInstance(f, reinterpret_cast<const char*>(cid.data()), reinterpret_cast<const char*>(iid), &obj);
  return obj;
}

TEST_F(ComponentTest, CreateInstanceHandsOutTheAskedFaceWithOneReference) {
  for (const auto* cid : {&full_, &plain_}) {
    for (const int8* iid : {IComponent_iid, IAudioProcessor_iid, IEditController_iid, FUnknown_iid}) {
      tresult r;
      auto* face = static_cast<FUnknown*>(create(factory(), *cid, iid, &r));
      ASSERT_EQ(r, kResultOk);
      ASSERT_NE(face, nullptr);
      // A count of 2 here would mean that creation kept a reference nobody can give back, and the
      // object would never end.
      EXPECT_EQ(RefCount(face), 1u);
      // Every face names the same object.
      void* comp = nullptr;
      ASSERT_EQ(face->lpVtbl->queryInterface(face, IComponent_iid, &comp), kResultOk);
      auto* component = static_cast<IComponent*>(comp);
      void* again = nullptr;
      ASSERT_EQ(component->lpVtbl->queryInterface(component, iid, &again), kResultOk);
      EXPECT_EQ(again, face);
      // The count stands at 3: one from creation, one from the query for comp, one from the query
      // for again. The releases then return 2, 1 and 0, whichever face they go through. After the
      // 0 no face may be used.
      EXPECT_EQ(component->lpVtbl->release(component), 2u);
      EXPECT_EQ(face->lpVtbl->release(face), 1u);
      EXPECT_EQ(face->lpVtbl->release(face), 0u);
    }
  }
}

TEST_F(ComponentTest, CreateInstanceRefusals) {
  tresult r;
  // An interface the component does not answer: nothing handed out.
  EXPECT_EQ(create(factory(), full_, IPlugView_iid, &r), nullptr);
  EXPECT_EQ(r, kNoInterface);
  // The plain class has no unit face, while the full class answers this same interface in
  // FacesShareOneCount.
  EXPECT_EQ(create(factory(), plain_, IUnitInfo_iid, &r), nullptr);
  EXPECT_EQ(r, kNoInterface);
  // A class that is not registered.
  std::vector<int8> unknown(16, 7);
  // An unknown class gives the same code as an unknown interface, so a caller cannot tell the two
  // apart by the result.
  EXPECT_EQ(create(factory(), unknown, IComponent_iid, &r), nullptr);
  EXPECT_EQ(r, kNoInterface);
  // Null arguments.
  void* obj = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory()->lpVtbl->createInstance(factory(), nullptr, reinterpret_cast<const char*>(IComponent_iid), &obj),
            kInvalidArgument);
  // Even with a null class id the out pointer is cleared, as the 0x1 put there before is gone.
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(factory()->lpVtbl->createInstance(factory(), reinterpret_cast<const char*>(full_.data()), nullptr, &obj),
            kInvalidArgument);
  // With nowhere to store a face, the factory has to refuse before it writes.
  EXPECT_EQ(factory()->lpVtbl->createInstance(factory(), reinterpret_cast<const char*>(full_.data()),
                                              reinterpret_cast<const char*>(IComponent_iid), nullptr),
            kInvalidArgument);
}

TEST_F(ComponentTest, RefusedCreationLeavesNoInstanceBehind) {
  // The counters are read through an instance that stays alive throughout, because the object
  // under test is gone, or was never handed out, when its effect is checked.
  auto witness = full();  // reports how many full processors exist
  const Payload start = payloadOf(*witness);
  {
    auto another = full();
    // The difference from the start is compared, not an absolute number, as the witness counts as
    // a live processor too.
    EXPECT_EQ(payloadOf(*witness).liveProcessors, start.liveProcessors + 1);
  }
  EXPECT_EQ(payloadOf(*witness).liveProcessors, start.liveProcessors);

  tresult r;
  EXPECT_EQ(create(factory(), full_, IPlugView_iid, &r), nullptr);
  EXPECT_EQ(r, kNoInterface);
  const Payload after = payloadOf(*witness);
  EXPECT_EQ(after.liveProcessors, start.liveProcessors);
  // One termination belongs to `another`, which left its scope above, and one to the refused
  // creation. The refused object was therefore really built, and ended when it could not give the
  // asked interface.
  EXPECT_EQ(after.terminations, start.terminations + 2);  // ended like any released instance
}

TEST_F(ComponentTest, FacesShareOneCount) {
  auto inst = full();
  IAudioProcessor* audio = inst->processor;
  const std::uint32_t base = RefCount(audio);  // the instance holds three references
  EXPECT_EQ(base, 3u);

  void* ctl = nullptr;
  ASSERT_EQ(audio->lpVtbl->queryInterface(audio, IEditController_iid, &ctl), kResultOk);
  // Asking for a face again yields the very pointer the instance already holds, so hosts may
  // compare faces by address.
  EXPECT_EQ(ctl, inst->controller);
  void* unit = nullptr;
  ASSERT_EQ(audio->lpVtbl->queryInterface(audio, IUnitInfo_iid, &unit), kResultOk);
  void* midi = nullptr;
  ASSERT_EQ(inst->controller->lpVtbl->queryInterface(inst->controller, IMidiMapping_iid, &midi), kResultOk);
  // Three successful queries through different faces raise the one count from 3 to 6.
  EXPECT_EQ(RefCount(inst->component), base + 3);

  // The unit face forwards identity and counting to the component.
  auto* u = static_cast<IUnitInfo*>(unit);
  void* viaUnit = nullptr;
  ASSERT_EQ(u->lpVtbl->queryInterface(u, IComponent_iid, &viaUnit), kResultOk);
  EXPECT_EQ(viaUnit, inst->component);
  // The query for viaUnit made it 7, so this addRef returns 8 and the release after it 7. The
  // release on the component then gives back viaUnit's reference and leaves 6.
  EXPECT_EQ(u->lpVtbl->addRef(u), base + 5);
  EXPECT_EQ(u->lpVtbl->release(u), base + 4);
  inst->component->lpVtbl->release(inst->component);

  auto* m = static_cast<IMidiMapping*>(midi);
  // From 6, the releases of the midi, unit and controller faces return 5, 4 and 3. That ends at
  // base, the three references that inst gives back itself.
  EXPECT_EQ(m->lpVtbl->release(m), base + 2);
  EXPECT_EQ(u->lpVtbl->release(u), base + 1);
  auto* c = static_cast<IEditController*>(ctl);
  EXPECT_EQ(c->lpVtbl->release(c), base);

  // Not answered: another interface, or a conditional face the class lacks.
  void* none = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(audio->lpVtbl->queryInterface(audio, IConnectionPoint_iid, &none), kNoInterface);
  EXPECT_EQ(none, nullptr);
  auto p = plain();
  // Set to 0x1 again because the refused query above has already cleared it; otherwise the null
  // check below would prove nothing.
  none = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(p->component->lpVtbl->queryInterface(p->component, IMidiMapping_iid, &none), kNoInterface);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(p->component->lpVtbl->queryInterface(p->component, IUnitInfo_iid, &none), kNoInterface);
  // Refused queries take no reference: the count is still the instance's own three.
  EXPECT_EQ(RefCount(p->component), 3u);
}

TEST_F(ComponentTest, FixedAnswers) {
  auto inst = full();
  IComponent* c = inst->component;
  TUID cid;
  // The pattern shows whether a call that answers kNotImplemented still writes to the caller's
  // buffer; all bytes must survive.
  std::memset(cid, 0x5A, sizeof cid);
  EXPECT_EQ(c->lpVtbl->getControllerClassId(c, cid), kNotImplemented);
  for (int8 b : cid) EXPECT_EQ(b, 0x5A);
  RoutingInfo in{}, out{};
  EXPECT_EQ(c->lpVtbl->getRoutingInfo(c, &in, &out), kNotImplemented);
  // Both calls go to the controller face, which accepts them although the component face was not
  // initialized first.
  EXPECT_EQ(inst->controller->lpVtbl->initialize(inst->controller, nullptr), kResultOk);
  EXPECT_EQ(inst->controller->lpVtbl->terminate(inst->controller), kResultOk);
  EXPECT_EQ(c->lpVtbl->setIoMode(c, kOfflineProcessing), kResultOk);
}

TEST_F(ComponentTest, BusesArrangementsAndSampleSizes) {
  auto inst = full();
  IComponent* c = inst->component;
  IAudioProcessor* a = inst->processor;
  ASSERT_EQ(c->lpVtbl->initialize(c, nullptr), kResultOk);
  EXPECT_EQ(c->lpVtbl->getBusCount(c, kAudio, kInput), 1);
  EXPECT_EQ(c->lpVtbl->getBusCount(c, kAudio, kOutput), 1);
  EXPECT_EQ(c->lpVtbl->getBusCount(c, kEvent, kInput), 1);
  EXPECT_EQ(c->lpVtbl->getBusCount(c, kEvent, kOutput), 1);
  // A media type that does not exist has no buses. The function returns a count, so 0 is its only
  // way to say so.
  EXPECT_EQ(c->lpVtbl->getBusCount(c, 7, kOutput), 0);

  BusInfo info;
  // Filled with 0xFF so that a field the call leaves unwritten fails its check instead of passing
  // as a lucky zero.
  std::memset(&info, 0xFF, sizeof info);
  ASSERT_EQ(c->lpVtbl->getBusInfo(c, kAudio, kOutput, 0, &info), kResultOk);
  EXPECT_EQ(info.mediaType, kAudio);
  EXPECT_EQ(info.direction, kOutput);
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(testhost::FromU16(info.name), "Stereo Out");
  EXPECT_EQ(info.busType, kMain);
  EXPECT_EQ(info.flags, kDefaultActive);
  ASSERT_EQ(c->lpVtbl->getBusInfo(c, kEvent, kOutput, 0, &info), kResultOk);
  EXPECT_EQ(testhost::FromU16(info.name), "Notes Out");
  // Each kind has one bus, so index 1 is the first one out of range.
  EXPECT_EQ(c->lpVtbl->getBusInfo(c, kAudio, kOutput, 1, &info), kResultFalse);
  EXPECT_EQ(c->lpVtbl->getBusInfo(c, kAudio, kOutput, 0, nullptr), kResultFalse);

  EXPECT_EQ(c->lpVtbl->activateBus(c, kEvent, kOutput, 0, 0), kResultOk);
  EXPECT_EQ(c->lpVtbl->activateBus(c, kAudio, kInput, 3, 1), kResultFalse);
  // Deactivation is still reported as "active by default": flags describe the default.
  ASSERT_EQ(c->lpVtbl->getBusInfo(c, kEvent, kOutput, 0, &info), kResultOk);
  EXPECT_EQ(info.flags, kDefaultActive);

  SpeakerArrangement stereo = kStereoArrangement, mono = kMonoArrangement;
  EXPECT_EQ(a->lpVtbl->setBusArrangements(a, &stereo, 1, &stereo, 1), kResultOk);
  // Only one stereo bus on each side is accepted. A refusal is how the host learns that it has to
  // keep the present arrangement.
  EXPECT_EQ(a->lpVtbl->setBusArrangements(a, &mono, 1, &stereo, 1), kResultFalse);
  // The counts 0 and -1 come with valid pointers, and the null pointer with a count of 1, so count
  // and pointer each have to be checked on their own.
  EXPECT_EQ(a->lpVtbl->setBusArrangements(a, &stereo, 0, &stereo, 1), kResultFalse);
  EXPECT_EQ(a->lpVtbl->setBusArrangements(a, &stereo, -1, &stereo, 1), kResultFalse);
  EXPECT_EQ(a->lpVtbl->setBusArrangements(a, nullptr, 1, &stereo, 1), kResultFalse);
  SpeakerArrangement got = 0;
  EXPECT_EQ(a->lpVtbl->getBusArrangement(a, kOutput, 0, &got), kResultOk);
  EXPECT_EQ(got, kStereoArrangement);
  EXPECT_EQ(a->lpVtbl->getBusArrangement(a, kOutput, 1, &got), kResultFalse);
  EXPECT_EQ(a->lpVtbl->getBusArrangement(a, kOutput, 0, nullptr), kResultFalse);

  EXPECT_EQ(a->lpVtbl->canProcessSampleSize(a, kSample32), kResultOk);
  EXPECT_EQ(a->lpVtbl->canProcessSampleSize(a, kSample64), kResultFalse);
  EXPECT_EQ(a->lpVtbl->getTailSamples(a), 0u);
}

TEST_F(ComponentTest, BusesBeforeInitialize) {
  // Hosts may ask before initialize: the processor's own configuration answers.
  auto inst = full();
  IComponent* c = inst->component;
  EXPECT_EQ(c->lpVtbl->getBusCount(c, kAudio, kInput), 1);
  EXPECT_EQ(c->lpVtbl->getBusCount(c, kEvent, kOutput), 1);
  BusInfo info;
  std::memset(&info, 0xFF, sizeof info);
  ASSERT_EQ(c->lpVtbl->getBusInfo(c, kAudio, kInput, 0, &info), kResultOk);
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(testhost::FromU16(info.name), "Stereo In");
  ASSERT_EQ(c->lpVtbl->getBusInfo(c, kEvent, kInput, 0, &info), kResultOk);
  EXPECT_EQ(testhost::FromU16(info.name), "Events In");
  SpeakerArrangement got = 0;
  EXPECT_EQ(inst->processor->lpVtbl->getBusArrangement(inst->processor, kInput, 0, &got), kResultOk);
  EXPECT_EQ(got, kStereoArrangement);
}

// Creation to release for one class: automation while processing, state into a new instance.
void session(ModuleFixture& f, const std::vector<int8>& cid, ParamID automated, bool full) {
  std::vector<std::uint8_t> saved;
  std::vector<double> values;
  {
    Instance inst(f.factory_->get(), cid);
    ASSERT_TRUE(inst);
    inst.start(44100, 256);
    ProcessBlock block(256);
    testhost::ParameterChanges changes;
    // Two points in one block of 256 samples: 0.25 holds for samples 0 to 127 and 0.75 from 128
    // on. The input is 1.0, so each output sample equals the gain itself.
    changes.queue(automated).point(0, 0.25).point(128, 0.75);
    block.data.inputParameterChanges = changes.get();
    block.fill(1.0f, -9.0f);
    ASSERT_EQ(inst.processor->lpVtbl->process(inst.processor, block.get()), kResultOk);
    // The gain steps from 0.25 to 0.75 exactly at sample 128.
    EXPECT_FLOAT_EQ(block.out[0][127], 0.25f);
    EXPECT_FLOAT_EQ(block.out[0][128], 0.75f);
    // After the block the controller reports the last automation point, not the first.
    EXPECT_DOUBLE_EQ(inst.controller->lpVtbl->getParamNormalized(inst.controller, automated), 0.75);
    // 0.6 differs from both automation points, so finding it in the restored instance proves that
    // the latest controller value was saved.
    EXPECT_EQ(inst.controller->lpVtbl->setParamNormalized(inst.controller, automated, 0.6), kResultOk);
    inst.stop();
    saved = inst.componentState();
    // Values are stored by parameter index, and the restored instance is read in the same index
    // order. This relies on both instances listing their parameters alike.
    const int32 count = inst.controller->lpVtbl->getParameterCount(inst.controller);
    for (int32 i = 0; i < count; ++i) {
      ParameterInfo info;
      ASSERT_EQ(inst.controller->lpVtbl->getParameterInfo(inst.controller, i, &info), kResultOk);
      values.push_back(inst.controller->lpVtbl->getParamNormalized(inst.controller, info.id));
    }
  }
  // The first instance has left its scope, so the saved bytes are all that can carry values over.
  Instance restored(f.factory_->get(), cid);
  ASSERT_TRUE(restored);
  ASSERT_EQ(restored.component->lpVtbl->initialize(restored.component, nullptr), kResultOk);
  ASSERT_EQ(restored.setComponentState(saved), kResultOk);
  for (int32 i = 0; i < static_cast<int32>(values.size()); ++i) {
    ParameterInfo info;
    ASSERT_EQ(restored.controller->lpVtbl->getParameterInfo(restored.controller, i, &info), kResultOk);
    EXPECT_DOUBLE_EQ(restored.controller->lpVtbl->getParamNormalized(restored.controller, info.id), values[i])
        << "parameter " << info.id;
  }
  // The loop compares the two instances with each other; this line ties the result to the number
  // that was set.
  EXPECT_DOUBLE_EQ(restored.controller->lpVtbl->getParamNormalized(restored.controller, automated), 0.6);
  const std::vector<std::uint8_t> again = restored.componentState();
  // For the full class only the persistent part is compared, since its state also carries records
  // of what the single instance went through. The plain state must match byte for byte.
  if (full) {
    Payload before, after;
    ASSERT_TRUE(DecodeState(saved, &before));
    ASSERT_TRUE(DecodeState(again, &after));
    EXPECT_EQ(after.persistent, before.persistent);
  } else {
    EXPECT_EQ(again, saved);
  }
}

TEST_F(ComponentTest, WholeSessionOfEachClass) {
  // An ASSERT that fails inside session() leaves only that function, so the plain class is still
  // run after a failure in the full one.
  session(*this, full_, kGain, true);
  session(*this, plain_, kPlainGain, false);
}

TEST_F(ComponentTest, ControllerStateIsASecondCopyOfTheComponentState) {
  auto inst = plain();
  ASSERT_EQ(inst->controller->lpVtbl->setParamNormalized(inst->controller, kPlainPan, 0.9), kResultOk);
  MemoryStream controllerState;
  ASSERT_EQ(inst->controller->lpVtbl->getState(inst->controller, controllerState.get()), kResultOk);
  EXPECT_EQ(controllerState.bytes, inst->componentState());

  auto other = plain();
  // Writing left the stream at its end, and loads read from where the stream stands, so it is
  // rewound before each one.
  controllerState.rewind();
  ASSERT_EQ(other->controller->lpVtbl->setState(other->controller, controllerState.get()), kResultOk);
  EXPECT_DOUBLE_EQ(other->controller->lpVtbl->getParamNormalized(other->controller, kPlainPan), 0.9);
  controllerState.rewind();
  // The host hands the component's state to the controller through this call too; here it must
  // accept the same bytes and keep the 0.9.
  ASSERT_EQ(other->controller->lpVtbl->setComponentState(other->controller, controllerState.get()), kResultOk);
  EXPECT_DOUBLE_EQ(other->controller->lpVtbl->getParamNormalized(other->controller, kPlainPan), 0.9);
}

}  // namespace
}  // namespace coretest
