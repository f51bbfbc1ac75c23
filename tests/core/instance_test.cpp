// Instances behind handles, linked directly: handle numbering, final release, termination,
// factory-program creation errors, the host notifications and the fault answers of the entry
// points. Runs in its own process so that handles start at 1.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/vst3/bridge/bridge.h"
#include "formats/vst3/entry.h"
#include "host/objects.h"
#include "instance/registry.h"
#include "component/test_processor.h"
#include "formats/vst3/utf16.h"
#include "framework/hostio/error_codes.h"
#include "formats/vst3/wrapper.h"

using namespace vst3;

namespace {

// These tests make instances without the module's start-up code: install the bridge as it does.
[[maybe_unused]] const bool bridgeInstalled = (norvelInstallBridge(), true);

// A processor whose program list is broken in a chosen way.
class badPrograms final : public norvel::BaseProcessor, public norvel::FactoryProgramProvider {
 public:
  // Selects the one rule the list breaks: 0 a default index out of range, 1 an empty program name,
  // 2 an empty list name.
  explicit badPrograms(int kind) : kind_(kind) {}
  norvel::FactoryProgramList FactoryPrograms() override {
    // Starts from a list with two names and default 0, so that each kind spoils a single field.
    // For two names the valid default indices are 0 and 1.
    norvel::FactoryProgramList l{0, "Bank", 9, {"A", "B"}, 0};
    if (kind_ == 0) l.DefaultIndex = 2;  // equal to the number of names
    if (kind_ == 1) l.Names[1].clear();
    if (kind_ == 2) l.Name.clear();
    return l;
  }
  void ApplyFactoryProgram(std::int32_t) override {}

 private:
  int kind_;
};

// Throws whenever the buses are asked for. Creation does not ask for them, so an instance can be
// made and the fault appears first inside an entry point.
class faultingProcessor final : public norvel::BaseProcessor {
 public:
  norvel::bus::Configuration* GetBuses() override { throw std::runtime_error("buses fault"); }
};

// IComponent does not expose its handle, so this searches the registry for the wrapper that holds
// the pointer. It covers handles 1 to 999 and returns 0, which is not a valid handle, when nothing
// matches.
CoreHandle handleOf(vst3::IComponent* c) {
  for (CoreHandle i = 1; i < 1000; ++i) {
    // A released handle yields a null wrapper. The search steps over such gaps, since numbers are
    // not filled again.
    if (norvel::componentWrapper* w = norvel::getComponent(i); w && w->handle == c) return i;
  }
  return 0;
}

// Runs first in its process (alone under ctest, first in the file otherwise).
TEST(Instances, HandlesAreNumberedOnceAndNeverReused) {
  // The fixed numbers 1, 2 and 3 below hold only if no instance was made earlier in this process.
  vst3::IComponent* first = norvel::newInstance(coretest::NewFullProcessor());
  vst3::IComponent* second = norvel::newInstance(coretest::NewPlainProcessor());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(norvel::getComponent(1), nullptr);
  EXPECT_EQ(norvel::getComponent(1)->handle, first);
  EXPECT_EQ(norvel::getComponent(2)->handle, second);
  EXPECT_EQ(first->lpVtbl->release(first), 0u);  // the final release ends handle 1
  EXPECT_EQ(norvel::getComponent(1), nullptr);
  vst3::IComponent* third = norvel::newInstance(coretest::NewPlainProcessor());
  // The third instance gets 3 although 1 is free again. A stale handle kept by a host can
  // therefore not reach a newer instance.
  EXPECT_EQ(norvel::getComponent(3)->handle, third);

  // Handle 1 now answers as "not found" everywhere; 0 never names anything.
  for (CoreHandle h : {CoreHandle{0}, CoreHandle{1}, CoreHandle{99}}) {
    EXPECT_EQ(CoreComponentInitialize(h, nullptr), kResultFalse);
    EXPECT_EQ(CoreComponentGetBusCount(h, 0, 0), 0);
    EXPECT_EQ(CoreAudioProcess(h, nullptr), kResultFalse);
    EXPECT_EQ(CoreAudioGetLatencySamples(h), 0u);
    // A conversion without an instance hands its input back, here 0.37, while reading a parameter
    // gives 0.0.
    EXPECT_EQ(CoreEditControllerNormalizedParamToPlain(h, 1, 0.37), 0.37);
    EXPECT_EQ(CoreEditControllerGetParamNormalized(h, 1), 0.0);
    EXPECT_EQ(CoreEditControllerSetComponentHandler(h, nullptr), kResultFalse);
    EXPECT_EQ(CoreFactoryProgramListCount(h), 0);
    EXPECT_EQ(CoreHasMIDIControllerMapping(h), 0);
    CoreReleaseComponent(h);  // nothing happens
  }
  second->lpVtbl->release(second);
  third->lpVtbl->release(third);
}

// Every instance entry point gives its fixed answer for a handle that names nothing, and leaves
// its output arguments alone.
TEST(Instances, EveryEntryPointAnswersAnUnknownHandle) {
  // 0 is reserved and 4096 lies far beyond the number of instances these tests make.
  for (CoreHandle h : {CoreHandle{0}, CoreHandle{4096}}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(CoreComponentTerminate(h), kResultFalse);
    EXPECT_EQ(CoreComponentSetIoMode(h, 0), kResultFalse);
    BusInfo bus;
    // Fills the record with a pattern, so that any write shows, even one of zeros. Four bytes of
    // 0x5a read as an int give 0x5a5a5a5a.
    std::memset(&bus, 0x5a, sizeof bus);
    EXPECT_EQ(CoreComponentGetBusInfo(h, 0, 0, 0, &bus), kResultFalse);
    EXPECT_EQ(bus.channelCount, 0x5a5a5a5a);
    EXPECT_EQ(CoreComponentActivateBus(h, 0, 0, 0, 1), kResultFalse);
    EXPECT_EQ(CoreComponentSetActive(h, 1), kResultFalse);
    EXPECT_EQ(CoreComponentSetState(h, nullptr), kResultFalse);
    EXPECT_EQ(CoreComponentGetState(h, nullptr), kResultFalse);

    SpeakerArrangement arr = 77;
    EXPECT_EQ(CoreAudioSetBusArrangements(h, &arr, 1, &arr, 1), kResultFalse);
    EXPECT_EQ(CoreAudioGetBusArrangement(h, 0, 0, &arr), kResultFalse);
    EXPECT_EQ(arr, 77u);
    EXPECT_EQ(CoreAudioCanProcessSampleSize(h, kSample32), kResultFalse);
    EXPECT_EQ(CoreAudioSetupProcessing(h, nullptr), kResultFalse);
    EXPECT_EQ(CoreAudioSetProcessing(h, 1), kResultFalse);
    EXPECT_EQ(CoreAudioGetTailSamples(h), 0u);

    EXPECT_EQ(CoreEditControllerSetComponentState(h, nullptr), kResultFalse);
    EXPECT_EQ(CoreEditControllerSetState(h, nullptr), kResultFalse);
    EXPECT_EQ(CoreEditControllerGetState(h, nullptr), kResultFalse);
    EXPECT_EQ(CoreEditControllerGetParameterCount(h), 0);
    ParameterInfo info;
    std::memset(&info, 0x5a, sizeof info);
    EXPECT_EQ(CoreEditControllerGetParameterInfo(h, 0, &info), kResultFalse);
    EXPECT_EQ(info.stepCount, 0x5a5a5a5a);
    TChar text[128] = {u'x', 0};
    EXPECT_EQ(CoreEditControllerGetParamStringByValue(h, 1, 0.5, text), kResultFalse);
    EXPECT_EQ(text[0], u'x');
    double value = 0.25;
    EXPECT_EQ(CoreEditControllerGetParamValueByString(h, 1, text, &value), kResultFalse);
    EXPECT_EQ(value, 0.25);
    // The value comes back as it is, without being limited to the normalized range from 0 to 1.
    EXPECT_EQ(CoreEditControllerPlainParamToNormalized(h, 1, -3.5), -3.5);
    EXPECT_EQ(CoreEditControllerSetParamNormalized(h, 1, 0.5), kResultFalse);

    std::uint32_t id = 5;
    EXPECT_EQ(CoreGetMIDIControllerAssignment(h, 0, 0, 1, &id), kResultFalse);
    EXPECT_EQ(id, 5u);
    ProgramListInfo list;
    std::memset(&list, 0x5a, sizeof list);
    EXPECT_EQ(CoreFactoryProgramListInfo(h, &list), kResultFalse);
    EXPECT_EQ(list.programCount, 0x5a5a5a5a);
    EXPECT_EQ(CoreFactoryProgramName(h, 0, 0, text), kResultFalse);
    EXPECT_EQ(text[0], u'x');
  }
}

TEST(Instances, TerminationHappensOnceAndFailuresAreRetried) {
  // The counter covers the whole process and other tests raise it too, so the checks compare
  // against its value at the start.
  const std::uint32_t before = coretest::TerminateCount();
  vst3::IComponent* c = norvel::newInstance(coretest::NewFullProcessor());
  const CoreHandle h = handleOf(c);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(CoreComponentTerminate(h), kResultOk);
  // The second call succeeds without reaching the processor, which is why the counter goes up by
  // one and not by two.
  EXPECT_EQ(CoreComponentTerminate(h), kResultOk);
  EXPECT_EQ(coretest::TerminateCount(), before + 1);
  c->lpVtbl->release(c);  // final release: already terminated
  EXPECT_EQ(coretest::TerminateCount(), before + 1);
  // The release above already removed the handle, so this call finds nothing and must not
  // terminate again.
  CoreReleaseComponent(h);
  EXPECT_EQ(coretest::TerminateCount(), before + 1);

  // A processor that refuses: terminate fails, a later attempt terminates it, and a refusal at
  // the final release is reported and the handle still goes.
  vst3::IComponent* d = norvel::newInstance(coretest::NewFullProcessor());
  const CoreHandle hd = handleOf(d);
  // While this parameter is 1 the test processor refuses to terminate.
  ASSERT_EQ(CoreEditControllerSetParamNormalized(hd, coretest::kRefuse, 1), kResultOk);
  EXPECT_EQ(CoreComponentTerminate(hd), kResultFalse);
  ASSERT_EQ(CoreEditControllerSetParamNormalized(hd, coretest::kRefuse, 0), kResultOk);
  // The refusal did not mark the instance as terminated. That is why this attempt reaches the
  // processor and the counter arrives at before + 2.
  EXPECT_EQ(CoreComponentTerminate(hd), kResultOk);
  EXPECT_EQ(coretest::TerminateCount(), before + 2);
  d->lpVtbl->release(d);

  vst3::IComponent* e = norvel::newInstance(coretest::NewFullProcessor());
  const CoreHandle he = handleOf(e);
  ASSERT_EQ(CoreEditControllerSetParamNormalized(he, coretest::kRefuse, 1), kResultOk);
  testhost::RecordingHandler handler;
  // With a stored handler the final release has something to give back even on the path where
  // termination fails.
  ASSERT_EQ(CoreEditControllerSetComponentHandler(he, handler.get()), kResultOk);
  testing::internal::CaptureStderr();
  EXPECT_EQ(e->lpVtbl->release(e), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "norvel: terminate component on final release: refused by the test processor\n");
  EXPECT_EQ(norvel::getComponent(he), nullptr);
  // Back to the test's own reference: the refused termination did not keep the wrapper from
  // letting go of the handler.
  EXPECT_EQ(handler.refs(), 1);
}

TEST(Instances, BrokenProgramListsAbortCreation) {
  // Indexed by kind. Kind 1 names the offending program by its position, while a bad default index
  // and an empty list name share one message.
  const char* messages[] = {
      "norvel: invalid factory program list: invalid argument\n",
      "norvel: empty name for factory program 1: invalid argument\n",
      "norvel: invalid factory program list: invalid argument\n",
  };
  for (int kind = 0; kind < 3; ++kind) {
    testing::internal::CaptureStderr();
    // The program list is checked during creation, so the caller gets null and no handle has to be
    // cleaned up.
    EXPECT_EQ(norvel::newInstance(std::make_unique<badPrograms>(kind)), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), messages[kind]);
  }
}

TEST(Instances, FaultsGetTheTabledAnswers) {
  vst3::IComponent* c = norvel::newInstance(std::make_unique<faultingProcessor>());
  ASSERT_NE(c, nullptr);
  const CoreHandle h = handleOf(c);
  ASSERT_NE(h, 0u);
  testing::internal::CaptureStderr();
  // An exception must not escape into the host. The entry point catches it, reports its own name
  // with the exception text and returns a fixed answer, which differs from one entry point to the
  // next.
  EXPECT_EQ(CoreComponentInitialize(h, nullptr), kResultOk);  // its zero answer is kResultOk
  EXPECT_EQ(CoreComponentGetBusCount(h, 0, 0), 0);
  BusInfo info;
  EXPECT_EQ(CoreComponentGetBusInfo(h, 0, 0, 0, &info), kResultFalse);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("norvel: panic in CoreComponentInitialize: buses fault\n"), std::string::npos) << report;
  EXPECT_NE(report.find("norvel: panic in CoreComponentGetBusCount: buses fault\n"), std::string::npos);
  EXPECT_NE(report.find("norvel: panic in CoreComponentGetBusInfo: buses fault\n"), std::string::npos);
  EXPECT_NE(norvel::getComponent(h), nullptr);  // still registered and usable
  EXPECT_EQ(CoreEditControllerGetParameterCount(h), 0);
  c->lpVtbl->release(c);
}

TEST(Instances, NotificationsThroughTheHandler) {
  vst3::IComponent* c = norvel::newInstance(coretest::NewPlainProcessor());
  norvel::componentWrapper* w = norvel::getComponent(handleOf(c));
  ASSERT_NE(w, nullptr);
  // Without a handler nothing is sent and the dirty request fails.
  w->notifyParamBeginEdit(1);
  // No stored handler is reported as ErrNotImplemented.
  EXPECT_TRUE(w->MarkDirty().Is(norvel::hostio::ErrNotImplemented));

  testhost::RecordingHandler with, without(false);
  w->setComponentHandler(with.get());
  w->notifyParamBeginEdit(10);
  w->notifyParamPerformEdit(10, 0.5);
  w->notifyParamEndEdit(10);
  w->notifyLatencyChanged();
  // An Error converts to true when it holds a failure, so false means that the host accepted the
  // request.
  EXPECT_FALSE(w->MarkDirty());
  with.dirtyResult = kResultFalse;
  // The host's kResultFalse becomes the same ErrNotImplemented as a missing handler; a caller
  // cannot tell the two apart.
  EXPECT_TRUE(w->MarkDirty().Is(norvel::hostio::ErrNotImplemented));
  std::vector<std::string> methods;
  for (const auto& call : with.calls()) methods.push_back(call.method);
  // The latency change arrives as restartComponent. setDirty appears twice because the refused
  // request did reach the handler.
  EXPECT_EQ(methods, (std::vector<std::string>{"beginEdit", "performEdit", "endEdit", "restartComponent", "setDirty",
                                               "setDirty"}));
  EXPECT_EQ(with.refs(), 2);  // only the stored reference remains
  // Replacing the handler gives back the reference on the old one and takes one on the new one,
  // which the final release returns.
  w->setComponentHandler(without.get());
  EXPECT_EQ(with.refs(), 1);
  EXPECT_TRUE(w->MarkDirty().Is(norvel::hostio::ErrNotImplemented));
  EXPECT_TRUE(without.calls().empty());
  c->lpVtbl->release(c);
  EXPECT_EQ(without.refs(), 1);
}

TEST(SpeakerArrangements, ByChannelCount) {
  const std::pair<std::int32_t, std::uint64_t> table[] = {
      {1, 0x80000}, {2, 0x3},    {3, 0x7},   {4, 0x33},  {5, 0x37},
      {6, 0x3F},    {7, 0x637},  {8, 0x63F}, {9, 0x1FF}, {63, 0x7FFFFFFFFFFFFFFF},
      {64, ~0ull},  {100, ~0ull}};
  // Each mask has as many bits set as there are channels: 0x637 has 2 + 2 + 3 = 7. One channel
  // uses bit 19 instead of bit 0. From 64 channels on all 64 bits are set; a shift by 64 would be
  // undefined, so that range needs its own case.
  for (auto [channels, arrangement] : table) EXPECT_EQ(norvel::speakerArrangement(channels), arrangement) << channels;
}

TEST(UTF16, CutsAndReadsSafely) {
  TChar field[128];
  // The nonzero fill makes a missing terminator visible.
  std::memset(field, 0x55, sizeof field);
  norvel::putUTF16(field, std::string(130, 'a'));
  EXPECT_EQ(std::char_traits<char16_t>::length(field), 127u);
  // The emoji takes two UTF-16 units. 126 + 2 would fill all 128 and leave no room for the
  // terminator, so the pair is dropped whole and not cut in half.
  norvel::putUTF16(field, std::string(126, 'a') + "\xF0\x9F\x98\x80");
  EXPECT_EQ(std::char_traits<char16_t>::length(field), 126u);
  norvel::putUTF16(field, "h\xC3\xA9\xFF");  // invalid byte: replacement character
  EXPECT_EQ(field[1], u'\u00E9');
  EXPECT_EQ(field[2], u'\uFFFD');
  EXPECT_EQ(field[3], 0);
  // A class record's 64-unit field: the same cut at 63 units, nothing written past it.
  std::memset(field, 0x55, sizeof field);
  norvel::putUTF16(field, std::string(70, 'a'), 64);
  EXPECT_EQ(std::char_traits<char16_t>::length(field), 63u);
  // Unit 64 is the first one behind the 64-unit field and still holds the fill pattern.
  EXPECT_EQ(field[64], 0x5555);
  // Again 62 + 2 units leave no place for the terminator, so the text ends at 62.
  norvel::putUTF16(field, std::string(62, 'a') + "\xF0\x9F\x98\x80", 64);
  EXPECT_EQ(std::char_traits<char16_t>::length(field), 62u);

  const TChar lone[] = {u'a', 0xD800, u'b', 0xDE00, 0};
  // The high surrogate before b and the low one at the end have no partner, and each becomes
  // U+FFFD, the bytes EF BF BD. The expected text is split because b directly after \xBD would be
  // read as another hex digit.
  EXPECT_EQ(norvel::takeUTF16(lone),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // 0x3D * 0x400 + 0x200 + 0x10000 gives U+1F600, which takes four bytes in UTF-8.
  const TChar pair[] = {0xD83D, 0xDE00, 0};
  EXPECT_EQ(norvel::takeUTF16(pair), "\xF0\x9F\x98\x80");
  TChar full[128];
  for (TChar& u : full) u = u'z';  // no terminator: all 128 units
  // Reading has to stop after 128 units by itself, since the array ends there without a zero.
  EXPECT_EQ(norvel::takeUTF16(full), std::string(128, 'z'));
  EXPECT_EQ(norvel::takeUTF16(nullptr), "");
}

}  // namespace
