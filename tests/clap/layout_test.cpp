// Our CLAP declarations against the facts hosts are built on: every record's size, alignment and
// field offsets are pinned where the record is declared (include/clap), so including them here
// checks them at compile time; the constants, IDs and feature words are pinned below.
#include <gtest/gtest.h>

#include <string_view>

#include "clap/clap.h"

namespace {

using namespace clap;

// The module test expects the same 1, 2 and 10 in the built entry record, so moving to another
// CLAP version means changing both tests.
static_assert(kVersion.major == 1 && kVersion.minor == 2 && kVersion.revision == 10);
// The invalid ID has all 32 bits set, which leaves 0 free as an ordinary ID. The two sizes are
// lengths of character arrays inside records, so another value would also move the fields behind
// them.
static_assert(kInvalidId == 0xFFFFFFFFu && kNameSize == 256 && kPathSize == 1024);
// Both factors are 2 to the power of 31: times travel as fixed-point integers. One and a half
// beats become 3221225472, already too large for a signed 32-bit integer.
static_assert(kBeattimeFactor == 2147483648 && kSectimeFactor == 2147483648);

// Error is 0, so a status left zeroed reads as a failure. The tests beside this one therefore
// compare against kProcessError and let the other statuses pass.
static_assert(kProcessError == 0 && kProcessContinue == 1 && kProcessContinueIfNotQuiet == 2 && kProcessTail == 3 &&
              kProcessSleep == 4);

static_assert(kCoreEventSpaceId == 0 && kEventIsLive == 1 && kEventDontRecord == 2);
// Event types are consecutive numbers, not bits, so a type inserted in the middle would renumber
// those after it.
static_assert(kEventNoteOn == 0 && kEventNoteOff == 1 && kEventNoteChoke == 2 && kEventNoteEnd == 3 &&
              kEventNoteExpression == 4 && kEventParamValue == 5 && kEventParamMod == 6 &&
              kEventParamGestureBegin == 7 && kEventParamGestureEnd == 8 && kEventTransport == 9 && kEventMidi == 10 &&
              kEventMidiSysex == 11 && kEventMidi2 == 12);
// These are single bits that combine: a playing transport with a valid tempo carries 16 + 1 = 17.
static_assert(kTransportHasTempo == 1 && kTransportHasBeatsTimeline == 2 && kTransportHasSecondsTimeline == 4 &&
              kTransportHasTimeSignature == 8 && kTransportIsPlaying == 16 && kTransportIsRecording == 32 &&
              kTransportIsLoopActive == 64 && kTransportIsWithinPreRoll == 128);

static_assert(kAudioPortIsMain == 1 && kAudioPortSupports64Bits == 2 && kAudioPortPrefers64Bits == 4 &&
              kAudioPortRequiresCommonSampleSize == 8);
static_assert(kAudioPortsRescanNames == 1 && kAudioPortsRescanFlags == 2 && kAudioPortsRescanChannelCount == 4 &&
              kAudioPortsRescanPortType == 8 && kAudioPortsRescanInPlacePair == 16 && kAudioPortsRescanList == 32);

// One bit each, from bit 0 to bit 16. The per-note, per-key, per-channel and per-port variants
// have bits of their own, so 0x20 alone says nothing of them.
static_assert(kParamIsStepped == 0x1 && kParamIsPeriodic == 0x2 && kParamIsHidden == 0x4 && kParamIsReadonly == 0x8 &&
              kParamIsBypass == 0x10 && kParamIsAutomatable == 0x20 && kParamIsAutomatablePerNoteId == 0x40 &&
              kParamIsAutomatablePerKey == 0x80 && kParamIsAutomatablePerChannel == 0x100 &&
              kParamIsAutomatablePerPort == 0x200 && kParamIsModulatable == 0x400 &&
              kParamIsModulatablePerNoteId == 0x800 && kParamIsModulatablePerKey == 0x1000 &&
              kParamIsModulatablePerChannel == 0x2000 && kParamIsModulatablePerPort == 0x4000 &&
              kParamRequiresProcess == 0x8000 && kParamIsEnum == 0x10000);
// Rescan-all is a bit of its own, 8, and not the union of the other three, which would be 7. The
// same holds for clear-all below: 1, not 6.
static_assert(kParamRescanValues == 1 && kParamRescanText == 2 && kParamRescanInfo == 4 && kParamRescanAll == 8);
static_assert(kParamClearAll == 1 && kParamClearAutomations == 2 && kParamClearModulations == 4);

static_assert(kRenderRealtime == 0 && kRenderOffline == 1);
static_assert(kTimestampUnknown == 0);
// Location kinds are plain numbers, while the content flags below are bits and may be combined.
static_assert(kPresetDiscoveryLocationFile == 0 && kPresetDiscoveryLocationPlugin == 1);
static_assert(kPresetDiscoveryIsFactoryContent == 1 && kPresetDiscoveryIsUserContent == 2 &&
              kPresetDiscoveryIsDemoContent == 4 && kPresetDiscoveryIsFavorite == 8);
// The two misbehaving levels lie above fatal, so a filter that keeps everything from kLogError
// upwards keeps them too.
static_assert(kLogDebug == 0 && kLogInfo == 1 && kLogWarning == 2 && kLogError == 3 && kLogFatal == 4 &&
              kLogHostMisbehaving == 5 && kLogPluginMisbehaving == 6);
static_assert(kPosixFdRead == 1 && kPosixFdWrite == 2 && kPosixFdError == 4);

// Hosts compare IDs by their text: every letter counts.
TEST(ClapLayout, IdsAndWordsAreSpelledAsHostsSpellThem) {
  // Our constant stands on the left and the literal a host uses on the right. The literals are
  // typed out again on purpose: built from our constants, the table would agree with any
  // misspelling.
  const std::pair<const char*, std::string_view> ids[] = {
      {kPluginFactoryId, "clap.plugin-factory"},
      {kExtAudioPorts, "clap.audio-ports"},
      {kExtParams, "clap.params"},
      {kExtState, "clap.state"},
      {kExtLatency, "clap.latency"},
      {kExtTail, "clap.tail"},
      {kExtRender, "clap.render"},
      {kExtThreadCheck, "clap.thread-check"},
      {kExtLog, "clap.log"},
      {kExtGui, "clap.gui"},
      {kExtTimerSupport, "clap.timer-support"},
      {kExtPosixFdSupport, "clap.posix-fd-support"},
      {kWindowApiX11, "x11"},
      {kWindowApiWayland, "wayland"},
      {kWindowApiWin32, "win32"},
      {kWindowApiCocoa, "cocoa"},
      {kWindowApiUikit, "uikit"},
      {kExtPresetLoad, "clap.preset-load/2"},
      {kExtPresetLoadCompat, "clap.preset-load.draft/2"},
      {kPresetDiscoveryFactoryId, "clap.preset-discovery-factory/2"},
      {kPresetDiscoveryFactoryIdCompat, "clap.preset-discovery-factory/draft-2"},
      {kPortMono, "mono"},
      {kPortStereo, "stereo"},
      {kFeatureAudioEffect, "audio-effect"},
      {kFeaturePitchShifter, "pitch-shifter"},
      {kFeatureStereo, "stereo"},
  };
  // EXPECT rather than ASSERT, so one run reports all the wrong spellings.
  for (const auto& [ours, theirs] : ids) EXPECT_EQ(std::string_view(ours), theirs);
}

// A newer major passes as well as our own; 0.9.9 fails although its minor number is higher than
// our 2.
TEST(ClapLayout, OnlyTheMajorVersionDecidesCompatibility) {
  EXPECT_TRUE(IsCompatible({1, 0, 0}));
  EXPECT_TRUE(IsCompatible({1, 7, 3}));
  EXPECT_TRUE(IsCompatible({2, 0, 0}));
  EXPECT_FALSE(IsCompatible({0, 9, 9}));
}

}  // namespace
