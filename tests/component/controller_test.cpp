// The edit-controller side through the built module: parameter queries and conversions, values
// set on the controller, the component handler and its notifications, state through host
// streams, MIDI controller mapping and the factory-program list.
#include <cmath>
#include <cstring>
#include <limits>

#include "component/fixture.h"

using namespace vst3;
using testhost::MemoryStream;
using testhost::ProcessBlock;
using testhost::RecordingHandler;

namespace coretest {
namespace {

// Tests the controller face of a full instance that is created afresh for each test. A test acts
// through ctl and then looks in up to three places: the controller's own getters, payloadOf() for
// what the processor was told, and a RecordingHandler for what the host was told. Controller,
// component and processor are faces of one object, so a value set on ctl shows up in the
// component's saved state and in the latency the processor reports. Whether processing has started
// matters: a program chosen while stopped is applied at once, one chosen while running waits for a
// block.
class ControllerTest : public ModuleFixture {
 public:
  void SetUp() override {
    // The base set-up has to come first, because full() creates the instance from what it
    // prepares.
    ModuleFixture::SetUp();
    inst = full();
    ASSERT_TRUE(*inst);
    ctl = inst->controller;
  }
  std::unique_ptr<testhost::Instance> inst;
  // Borrowed from inst, which holds the reference; tests must not release it.
  IEditController* ctl = nullptr;
};

TEST_F(ControllerTest, ParameterInfo) {
  // The valid indices are 0 to 7, which makes 8 and -1 below the nearest ones outside.
  ASSERT_EQ(ctl->lpVtbl->getParameterCount(ctl), 8);
  ParameterInfo info;
  ASSERT_EQ(ctl->lpVtbl->getParameterInfo(ctl, 0, &info), kResultOk);
  EXPECT_EQ(info.id, kGain);
  EXPECT_EQ(testhost::FromU16(info.title), "Gain");
  EXPECT_EQ(testhost::FromU16(info.shortTitle), "Gain");
  EXPECT_EQ(testhost::FromU16(info.units), "%");
  EXPECT_EQ(info.stepCount, 0);
  EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.5);
  EXPECT_EQ(info.unitId, 0);
  EXPECT_EQ(info.flags, kCanAutomate);
  // The program parameter comes last, registered by the core.
  ASSERT_EQ(ctl->lpVtbl->getParameterInfo(ctl, 7, &info), kResultOk);
  EXPECT_EQ(info.id, kProgram);
  EXPECT_EQ(testhost::FromU16(info.title), "Program");
  // Four steps make five programs, so program n sits at n / 4: 0.5 is program 2 and 0.75 is
  // program 3.
  EXPECT_EQ(info.stepCount, 4);
  EXPECT_EQ(info.flags, kCanAutomate | kIsList | kIsProgramChange);
  for (int32 bad : {8, -1}) EXPECT_EQ(ctl->lpVtbl->getParameterInfo(ctl, bad, &info), kResultFalse);
  EXPECT_EQ(ctl->lpVtbl->getParameterInfo(ctl, 0, nullptr), kResultFalse);

  // Long titles are cut to 127 units, one less where a surrogate pair would be split.
  auto p = plain();
  for (auto [index, units] : {std::pair{2, 127}, std::pair{3, 126}}) {
    ASSERT_EQ(p->controller->lpVtbl->getParameterInfo(p->controller, index, &info), kResultOk);
    // The length runs up to the terminating zero. A 128-unit string field has room for 127 units
    // and that zero.
    EXPECT_EQ(std::char_traits<char16_t>::length(info.title), static_cast<std::size_t>(units)) << index;
  }
}

TEST_F(ControllerTest, DisplayStringsAndConversions) {
  TChar text[128];
  ASSERT_EQ(ctl->lpVtbl->getParamStringByValue(ctl, kGain, 0.25, text), kResultOk);
  EXPECT_EQ(testhost::FromU16(text), "0.25");
  ASSERT_EQ(ctl->lpVtbl->getParamStringByValue(ctl, kMode, 1, text), kResultOk);
  EXPECT_EQ(testhost::FromU16(text), "On");
  // 0.5 of four steps is 2, the index of "Loud" in the program list.
  ASSERT_EQ(ctl->lpVtbl->getParamStringByValue(ctl, kProgram, 0.5, text), kResultOk);
  EXPECT_EQ(testhost::FromU16(text), "Loud");
  EXPECT_EQ(ctl->lpVtbl->getParamStringByValue(ctl, 999, 0.5, text), kResultFalse);
  // A missing text buffer is not an error here, unlike the missing info pointer in
  // getParameterInfo.
  EXPECT_EQ(ctl->lpVtbl->getParamStringByValue(ctl, kGain, 0.5, nullptr), kResultOk);

  struct Parse {
    ParamID id;
    const char* text;
    tresult result;
    double value;
  };
  // Parsing ignores case and surrounding blanks but wants the whole word: "of" is not taken for
  // "off". Where parsing fails, the expected value is -1, the preset, so the out value must be
  // left alone.
  for (const Parse& c :
       {Parse{kMode, "on", kResultOk, 1}, Parse{kMode, "YES", kResultOk, 1}, Parse{kMode, " on ", kResultOk, 1},
        Parse{kMode, "of", kResultFalse, -1}, Parse{kGain, "0.3", kResultOk, 0.3},
        Parse{kGain, "loud", kResultFalse, -1}, Parse{999, "0.3", kResultFalse, -1}}) {
    std::u16string s = testhost::ToU16(c.text);
    double v = -1;
    EXPECT_EQ(ctl->lpVtbl->getParamValueByString(ctl, c.id, s.data(), &v), c.result) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  double v = -1;
  EXPECT_EQ(ctl->lpVtbl->getParamValueByString(ctl, kGain, nullptr, &v), kResultFalse);  // reads as ""

  EXPECT_NEAR(ctl->lpVtbl->normalizedParamToPlain(ctl, kCutoff, 0.5), 632.159, 1e-3);
  EXPECT_NEAR(ctl->lpVtbl->plainParamToNormalized(ctl, kCutoff, 1000), 0.566383, 1e-6);
  // With an unknown id both conversions hand back their input, even 42, which lies outside 0 to 1.
  // Reading its value gives 0.
  EXPECT_DOUBLE_EQ(ctl->lpVtbl->normalizedParamToPlain(ctl, 999, 0.37), 0.37);
  EXPECT_DOUBLE_EQ(ctl->lpVtbl->plainParamToNormalized(ctl, 999, 42), 42);
  EXPECT_DOUBLE_EQ(ctl->lpVtbl->getParamNormalized(ctl, 999), 0);
}

TEST_F(ControllerTest, FaultInAControllerQueryIsContained) {
  // The preset "x" shows below that the failed call wrote nothing into the host's buffer.
  TChar text[128] = {u'x', 0};
  // Capture surrounds just the one call, so the report can come from nowhere else.
  testing::internal::CaptureStderr();
  const tresult r = ctl->lpVtbl->getParamStringByValue(ctl, kFault, 0.5, text);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, kResultFalse);
  // rfind with position 0 tests for a prefix: the report must begin with this line, and whatever
  // follows it is left open.
  EXPECT_EQ(report.rfind("norvel: panic in CoreEditControllerGetParamStringByValue: format fault\n", 0), 0u) << report;
  EXPECT_EQ(testhost::FromU16(text), "x");
  EXPECT_EQ(ctl->lpVtbl->getParameterCount(ctl), 8);  // still usable
}

TEST_F(ControllerTest, SetParamNormalized) {
  EXPECT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kGain, 1.5), kResultOk);
  // 1.5 is clamped to 1.0 and accepted, not refused.
  EXPECT_DOUBLE_EQ(ctl->lpVtbl->getParamNormalized(ctl, kGain), 1.0);
  // Values that are not finite are answered with kResultOk but must leave the stored 1.0 as it is.
  EXPECT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kGain, std::nan("")), kResultOk);
  EXPECT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kGain, std::numeric_limits<double>::infinity()), kResultOk);
  EXPECT_DOUBLE_EQ(ctl->lpVtbl->getParamNormalized(ctl, kGain), 1.0);
  EXPECT_EQ(ctl->lpVtbl->setParamNormalized(ctl, 999, 0.5), kResultFalse);
  // The program parameter refuses NaN, where an ordinary parameter ignores it and reports success.
  EXPECT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kProgram, std::nan("")), kResultFalse);
  EXPECT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kCutoff, -0.5), kResultOk);
  // The processor hears of the stored values only, clamped; not of the ignored ones.
  const Payload p = payloadOf(*inst);
  // Of the six calls above two remain: gain as 1.0 and cutoff as 0.0, in the order they were made.
  EXPECT_EQ(p.controllerIDs, (std::vector<std::uint32_t>{kGain, kCutoff}));
  EXPECT_EQ(p.controllerValues, (std::vector<double>{1.0, 0.0}));
}

TEST_F(ControllerTest, AValueSentAgainChangesNothing) {
  ASSERT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kGain, 0.1), kResultOk);
  const std::size_t told = payloadOf(*inst).controllerIDs.size();
  // Exactly, at single precision, and clamped to the same end: no change, not told.
  for (double again : {0.1, static_cast<double>(static_cast<float>(0.1))}) {
    EXPECT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kGain, again), kResultOk);
    // The comparison is exact on purpose. 0.1 at single precision is about 0.1000000015 as a
    // double, so if the second call had replaced the stored value, this would fail.
    EXPECT_EQ(ctl->lpVtbl->getParamNormalized(ctl, kGain), 0.1);
  }
  ASSERT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kCutoff, 1), kResultOk);
  EXPECT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kCutoff, 1.5), kResultOk);
  // Cutoff going to 1 is the one change told. The 1.5 is clamped to 1 before it is compared, and
  // so counts as the same value.
  EXPECT_EQ(payloadOf(*inst).controllerIDs.size(), told + 1);
  // One single-precision step away is a change.
  const double up = std::nextafter(static_cast<float>(0.1), 1.0f);
  // The next single-precision value above 0.1, about 0.100000009, is the smallest step that counts
  // as a change.
  EXPECT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kGain, up), kResultOk);
  EXPECT_EQ(ctl->lpVtbl->getParamNormalized(ctl, kGain), up);
  const Payload p = payloadOf(*inst);
  ASSERT_EQ(p.controllerIDs.size(), told + 2);
  EXPECT_EQ(p.controllerValues.back(), up);
}

TEST_F(ControllerTest, ComponentHandlerReferences) {
  RecordingHandler a, b;
  EXPECT_EQ(ctl->lpVtbl->setComponentHandler(ctl, a.get()), kResultOk);
  // A handler starts with one reference of its own; the second is the controller's.
  EXPECT_EQ(a.refs(), 2);
  EXPECT_EQ(ctl->lpVtbl->setComponentHandler(ctl, a.get()), kResultOk);  // the same twice: one held
  EXPECT_EQ(a.refs(), 2);
  EXPECT_EQ(ctl->lpVtbl->setComponentHandler(ctl, b.get()), kResultOk);
  // Setting b gives back the reference on a, and setting null below gives back the one on b.
  EXPECT_EQ(a.refs(), 1);
  EXPECT_EQ(b.refs(), 2);
  EXPECT_EQ(ctl->lpVtbl->setComponentHandler(ctl, nullptr), kResultOk);
  EXPECT_EQ(b.refs(), 1);

  // The final release gives the handler back.
  {
    // This instance leaves its scope with the handler still set, so only its own ending can return
    // the reference.
    auto other = full();
    ASSERT_EQ(other->controller->lpVtbl->setComponentHandler(other->controller, a.get()), kResultOk);
    EXPECT_EQ(a.refs(), 2);
  }
  EXPECT_EQ(a.refs(), 1);
}

TEST_F(ControllerTest, LatencyNotifications) {
  RecordingHandler handler(false);  // no IComponentHandler2 needed for this
  ASSERT_EQ(ctl->lpVtbl->setComponentHandler(ctl, handler.get()), kResultOk);
  IAudioProcessor* audio = inst->processor;
  // A host that has not read the latency yet has nothing to be told.
  ASSERT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kLatency, 0.2), kResultOk);
  EXPECT_TRUE(handler.calls().empty());
  // A latency value of 0.2 reads as 20 samples. Reading it also matters for what follows: from now
  // on the host has a figure that can become outdated.
  EXPECT_EQ(audio->lpVtbl->getLatencySamples(audio), 20u);
  ASSERT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kLatency, 0.1), kResultOk);
  // 0.1 means 10 samples, which differs from the 20 the host has read, so it is told.
  ASSERT_EQ(handler.calls().size(), 1u);
  EXPECT_EQ(handler.calls()[0].method, "restartComponent");
  EXPECT_EQ(handler.calls()[0].flags, kLatencyChanged);
  ASSERT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kLatency, 0.1), kResultOk);  // no change, no call
  // Told once, even before the host reads the new figure: any call after it finds it told.
  ctl->lpVtbl->getParamNormalized(ctl, kGain);
  // The host has still not read the new latency, yet the notification is not repeated by later
  // calls.
  EXPECT_EQ(handler.calls().size(), 1u);
  EXPECT_EQ(audio->lpVtbl->getLatencySamples(audio), 10u);

  // A state that brings another latency tells the host too; one with the same latency does not.
  const std::vector<std::uint8_t> state = inst->componentState();
  auto other = full();
  RecordingHandler second;
  ASSERT_EQ(other->controller->lpVtbl->setComponentHandler(other->controller, second.get()), kResultOk);
  // The new instance's latency is read as 0 first; without that read, the load below would have no
  // figure to contradict and would send no latency notice.
  EXPECT_EQ(other->processor->lpVtbl->getLatencySamples(other->processor), 0u);
  // Every restore changes the values behind the host's back: each is told, the latency once.
  auto told = [&](int32 flags) {
    int n = 0;
    // Flags are compared as a whole, so one call that combined both flags would be counted for
    // neither.
    for (const auto& c : second.calls()) n += c.method == "restartComponent" && c.flags == flags;
    return n;
  };
  ASSERT_EQ(other->setComponentState(state), kResultOk);
  EXPECT_EQ(told(kLatencyChanged), 1);
  EXPECT_EQ(told(kParamValuesChanged), 1);
  EXPECT_EQ(other->processor->lpVtbl->getLatencySamples(other->processor), 10u);
  ASSERT_EQ(other->setComponentState(state), kResultOk);
  EXPECT_EQ(told(kLatencyChanged), 1);
  EXPECT_EQ(told(kParamValuesChanged), 2);
  // The first load makes two calls, latency and values, and the second makes one, as its latency
  // is again 10 samples.
  EXPECT_EQ(second.calls().size(), 3u);
  // The handlers are locals and end before the instances that hold them, so they are taken back
  // here. Otherwise a controller would release a handler that no longer exists.
  EXPECT_EQ(ctl->lpVtbl->setComponentHandler(ctl, nullptr), kResultOk);
  EXPECT_EQ(other->controller->lpVtbl->setComponentHandler(other->controller, nullptr), kResultOk);
}

TEST_F(ControllerTest, StateThroughHostStreams) {
  IComponent* c = inst->component;
  ASSERT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kGain, 0.8), kResultOk);
  const std::vector<std::uint8_t> good = inst->componentState();
  ASSERT_GE(good.size(), 14u);
  EXPECT_EQ(std::string(good.begin(), good.begin() + 6), "NORVEL");

  EXPECT_EQ(c->lpVtbl->setState(c, nullptr), kResultFalse);
  EXPECT_EQ(c->lpVtbl->getState(c, nullptr), kResultFalse);
  EXPECT_EQ(ctl->lpVtbl->setState(ctl, nullptr), kResultFalse);
  EXPECT_EQ(ctl->lpVtbl->getState(ctl, nullptr), kResultFalse);

  // Moves the gain away from the saved 0.8, so that a load which should fail but takes effect
  // would show.
  ASSERT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kGain, 0.1), kResultOk);
  // Failing reads and malformed bytes change nothing.
  MemoryStream failing(good);
  // The bytes in this stream are good; only the read result reports failure, and that alone must
  // stop the load.
  failing.readResult = kResultFalse;
  EXPECT_EQ(c->lpVtbl->setState(c, failing.get()), kResultFalse);
  std::vector<std::uint8_t> badMagic = good;
  badMagic[0] = 'X';
  EXPECT_EQ(inst->setComponentState(badMagic), kResultFalse);
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 20);
  EXPECT_EQ(inst->setComponentState(truncated), kResultFalse);
  // One check covers the failed read, the wrong first byte and the cut-off state: the gain is
  // still 0.1.
  EXPECT_DOUBLE_EQ(ctl->lpVtbl->getParamNormalized(ctl, kGain), 0.1);

  // A stream that cannot seek is read in chunks, from where it stands.
  std::vector<std::uint8_t> prefixed = {1, 2, 3};
  // Three foreign bytes stand before the state. A load that started at position 0 would meet them
  // instead of the opening letters and fail.
  prefixed.insert(prefixed.end(), good.begin(), good.end());
  MemoryStream unseekable(prefixed);
  unseekable.failSeek = true;
  unseekable.pos = 3;
  EXPECT_EQ(c->lpVtbl->setState(c, unseekable.get()), kResultOk);
  EXPECT_DOUBLE_EQ(ctl->lpVtbl->getParamNormalized(ctl, kGain), 0.8);

  // A host that stores fewer bytes than given gets a failure.
  MemoryStream shortWrite;
  // Five bytes is less than even the six opening letters, so neither face can store a whole state.
  shortWrite.writeLimit = 5;
  EXPECT_EQ(c->lpVtbl->getState(c, shortWrite.get()), kResultFalse);
  EXPECT_EQ(ctl->lpVtbl->getState(ctl, shortWrite.get()), kResultFalse);
}

TEST_F(ControllerTest, StateLoadDropsAPendingProgram) {
  // Processing has to be started, as a program chosen while stopped would be applied at once and
  // never be pending.
  inst->start(48000, 64);
  // Saved before the program is chosen, so the state itself knows nothing of program 3.
  const std::vector<std::uint8_t> state = inst->componentState();
  ASSERT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kProgram, 0.75), kResultOk);  // pending
  ASSERT_EQ(inst->setComponentState(state), kResultOk);
  ProcessBlock block(64);
  ASSERT_EQ(inst->processor->lpVtbl->process(inst->processor, block.get()), kResultOk);
  // Without the load, this block would have applied program 3.
  EXPECT_TRUE(payloadOf(*inst).appliedPrograms.empty());
}

TEST_F(ControllerTest, ProgramSelectedWhileStopped) {
  ASSERT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kProgram, 0.75), kResultOk);
  // No block is processed here: setting the parameter applies program 0.75 * 4 = 3 directly.
  EXPECT_EQ(payloadOf(*inst).appliedPrograms, (std::vector<std::int32_t>{3}));
  EXPECT_DOUBLE_EQ(ctl->lpVtbl->normalizedParamToPlain(ctl, kProgram, ctl->lpVtbl->getParamNormalized(ctl, kProgram)),
                   3);
  // Applying a program moves other parameters as well; program 3 brings a gain of 0.3.
  EXPECT_DOUBLE_EQ(ctl->lpVtbl->getParamNormalized(ctl, kGain), 0.3);
  // 0.76 * 4 is 3.04, which rounds to 3. The selected program is unchanged, so it is not applied a
  // second time.
  ASSERT_EQ(ctl->lpVtbl->setParamNormalized(ctl, kProgram, 0.76), kResultOk);  // still program 3
  EXPECT_EQ(payloadOf(*inst).appliedPrograms, (std::vector<std::int32_t>{3}));
}

TEST_F(ControllerTest, MidiControllerAssignment) {
  void* obj = nullptr;
  ASSERT_EQ(ctl->lpVtbl->queryInterface(ctl, IMidiMapping_iid, &obj), kResultOk);
  auto* m = static_cast<IMidiMapping*>(obj);
  ASSERT_EQ(inst->component->lpVtbl->initialize(inst->component, nullptr), kResultOk);
  struct Case {
    int32 bus;
    int16 channel;
    int16 controller;
    tresult result;
    ParamID id;
  };
  // The cases sit on the edges: bus 0, channels 0 to 15 and controllers 0 to 129 are in range.
  // Controllers 1, 2 and 3 pass those checks, but the processor's answer to them gives no usable
  // parameter.
  for (const Case& c :
       {Case{0, 0, 7, kResultOk, kGain}, Case{0, 15, 129, kResultOk, kCutoff}, Case{0, 0, 130, kResultFalse, 0},
        Case{1, 0, 7, kResultFalse, 0}, Case{-1, 0, 7, kResultFalse, 0}, Case{0, 16, 7, kResultFalse, 0},
        Case{0, -1, 7, kResultFalse, 0}, Case{0, 0, -1, kResultFalse, 0}, Case{0, 0, 1, kResultFalse, 0},
        Case{0, 0, 2, kResultFalse, 0}, Case{0, 0, 3, kResultFalse, 0}}) {
    ParamID id = 0;
    EXPECT_EQ(m->lpVtbl->getMidiControllerAssignment(m, c.bus, c.channel, c.controller, &id), c.result)
        << c.bus << "/" << c.channel << "/" << c.controller;
    // On every refusal id must still be 0, so no rejected answer of the processor reaches the
    // host.
    EXPECT_EQ(id, c.id);
  }
  // Refused before the processor is asked: although this is controller 7 again, the list below
  // holds 7 only once.
  EXPECT_EQ(m->lpVtbl->getMidiControllerAssignment(m, 0, 0, 7, nullptr), kInvalidArgument);
  // Only the checks that passed reached the processor: 129 did, 130 did not.
  EXPECT_EQ(payloadOf(*inst).midiQueries, (std::vector<std::int32_t>{7, 129, 1, 2, 3}));
  // Gives back the reference from queryInterface; without it the object would outlive inst.
  m->lpVtbl->release(m);
}

TEST_F(ControllerTest, MidiControllerAssignmentBeforeInitialize) {
  // Hosts ask for mappings as soon as the instance exists; the processor's buses answer then.
  void* obj = nullptr;
  ASSERT_EQ(ctl->lpVtbl->queryInterface(ctl, IMidiMapping_iid, &obj), kResultOk);
  auto* m = static_cast<IMidiMapping*>(obj);
  ParamID id = 0;
  EXPECT_EQ(m->lpVtbl->getMidiControllerAssignment(m, 0, 0, 7, &id), kResultOk);
  EXPECT_EQ(id, kGain);
  // The bus check works here too: the single event input is bus 0, so bus 1 is refused.
  EXPECT_EQ(m->lpVtbl->getMidiControllerAssignment(m, 1, 0, 7, &id), kResultFalse);
  m->lpVtbl->release(m);
}

TEST_F(ControllerTest, UnitAndProgramListInformation) {
  void* obj = nullptr;
  ASSERT_EQ(ctl->lpVtbl->queryInterface(ctl, IUnitInfo_iid, &obj), kResultOk);
  auto* u = static_cast<IUnitInfo*>(obj);
  EXPECT_EQ(u->lpVtbl->getUnitCount(u), 1);
  UnitInfo unit;
  std::memset(&unit, 0xFF, sizeof unit);
  ASSERT_EQ(u->lpVtbl->getUnitInfo(u, 0, &unit), kResultOk);
  EXPECT_EQ(unit.id, kRootUnitId);
  EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
  EXPECT_EQ(testhost::FromU16(unit.name), kProgramListName);
  EXPECT_EQ(unit.programListId, kProgramListID);
  // Unit and list queries answer a bad index with kInvalidArgument, where getParameterInfo answers
  // kResultFalse.
  EXPECT_EQ(u->lpVtbl->getUnitInfo(u, 1, &unit), kInvalidArgument);
  EXPECT_EQ(u->lpVtbl->getUnitInfo(u, 0, nullptr), kInvalidArgument);

  EXPECT_EQ(u->lpVtbl->getProgramListCount(u), 1);
  ProgramListInfo list;
  std::memset(&list, 0xFF, sizeof list);
  ASSERT_EQ(u->lpVtbl->getProgramListInfo(u, 0, &list), kResultOk);
  EXPECT_EQ(list.id, kProgramListID);
  // Agrees with the program parameter's step count of 4, one less than the number of programs.
  EXPECT_EQ(list.programCount, 5);
  EXPECT_EQ(testhost::FromU16(list.name), kProgramListName);
  EXPECT_EQ(u->lpVtbl->getProgramListInfo(u, 1, &list), kInvalidArgument);
  EXPECT_EQ(u->lpVtbl->getProgramListInfo(u, 0, nullptr), kInvalidArgument);

  String128 name;
  for (int32 i = 0; i < 5; ++i) {
    ASSERT_EQ(u->lpVtbl->getProgramName(u, kProgramListID, i, name), kResultOk);
    EXPECT_EQ(testhost::FromU16(name), kProgramNames[static_cast<std::size_t>(i)]);
  }
  // A program index or list id that does not exist gives kResultFalse; only the missing name
  // buffer gives kInvalidArgument.
  EXPECT_EQ(u->lpVtbl->getProgramName(u, kProgramListID, 5, name), kResultFalse);
  EXPECT_EQ(u->lpVtbl->getProgramName(u, kProgramListID, -1, name), kResultFalse);
  EXPECT_EQ(u->lpVtbl->getProgramName(u, kProgramListID + 1, 0, name), kResultFalse);
  EXPECT_EQ(u->lpVtbl->getProgramName(u, kProgramListID, 0, nullptr), kInvalidArgument);

  // Program attributes and pitch names are not offered, so these calls say no even for a program
  // that exists.
  EXPECT_EQ(u->lpVtbl->getProgramInfo(u, kProgramListID, 0, "name", name), kResultFalse);
  EXPECT_EQ(u->lpVtbl->hasProgramPitchNames(u, kProgramListID, 0), kResultFalse);
  EXPECT_EQ(u->lpVtbl->getProgramPitchName(u, kProgramListID, 0, 60, name), kResultFalse);
  EXPECT_EQ(u->lpVtbl->getSelectedUnit(u), kRootUnitId);
  // The root unit, 0, is the only unit, so it can be selected and 1 cannot.
  EXPECT_EQ(u->lpVtbl->selectUnit(u, 0), kResultOk);
  EXPECT_EQ(u->lpVtbl->selectUnit(u, 1), kInvalidArgument);
  UnitID unitId = 5;
  EXPECT_EQ(u->lpVtbl->getUnitByBus(u, kAudio, kInput, 0, 0, &unitId), kResultFalse);
  EXPECT_EQ(u->lpVtbl->setUnitProgramData(u, 0, 0, nullptr), kNotImplemented);
  u->lpVtbl->release(u);
}

}  // namespace
}  // namespace coretest
