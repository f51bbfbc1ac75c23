// Every record's size, alignment and field offsets and every function table's slots, as hosts
// lay them out on Linux x86-64. These are compile-time checks: a wrong declaration does not build.
#include <cstddef>

#include "vst3/vst3.h"

namespace {

using namespace vst3;

// Both checks sit in one macro so a record's size and alignment are always pinned together. The
// last assertion has no semicolon, so the use supplies it. #T puts the type's name into the
// message, and a failed check then names the record, as in "BusInfo size".
#define VST3_PIN(T, size, align)                  \
  static_assert(sizeof(T) == (size), #T " size"); \
  static_assert(alignof(T) == (align), #T " alignment")
// The pieces of the message are adjacent string literals that the compiler joins, so a moved field
// reports itself as "PFactoryInfo.url offset". The check costs nothing at run time.
#define VST3_AT(T, field, off) static_assert(offsetof(T, field) == (off), #T "." #field " offset")

// These four are the building blocks of the records below. If one of them changed, many later
// offsets would fail at once, so look here first when that happens.
VST3_PIN(TBool, 1, 1);
VST3_PIN(char16, 2, 2);
// Alignment 1 lets an id sit at any offset without padding. In PClassInfo it fills bytes 0 to 15
// and cardinality follows directly at 16.
VST3_PIN(TUID, 16, 1);
// 128 characters of 2 bytes each give 256 bytes. Fields after such a string move by exactly that
// much, as in BusInfo, where name starts at 12 and busType at 268.
VST3_PIN(String128, 256, 2);

// The gaps between offsets fix the text lengths too: 64 bytes for vendor, 256 for url and 128 for
// email. With 4 bytes of flags that makes 64 + 256 + 128 + 4 = 452, with no padding.
VST3_PIN(PFactoryInfo, 452, 4);
VST3_AT(PFactoryInfo, vendor, 0);
VST3_AT(PFactoryInfo, url, 64);
VST3_AT(PFactoryInfo, email, 320);
VST3_AT(PFactoryInfo, flags, 448);

// The name takes what is left after offset 52, which is 116 - 52 = 64 bytes.
VST3_PIN(PClassInfo, 116, 4);
VST3_AT(PClassInfo, cid, 0);
VST3_AT(PClassInfo, cardinality, 16);
VST3_AT(PClassInfo, category, 20);
VST3_AT(PClassInfo, name, 52);

// classFlags starts at 116, exactly the size of PClassInfo, so the fields this record adds begin
// where the shorter one ends. From there the offsets give 128 bytes to subCategories and 64 each
// to vendor, version and sdkVersion, ending at 440.
VST3_PIN(PClassInfo2, 440, 4);
VST3_AT(PClassInfo2, classFlags, 116);
VST3_AT(PClassInfo2, subCategories, 120);
VST3_AT(PClassInfo2, vendor, 248);
VST3_AT(PClassInfo2, version, 312);
VST3_AT(PClassInfo2, sdkVersion, 376);
// Up to name the offsets equal those of PClassInfo. Then name grows from 64 to 128 bytes, which
// moves classFlags from 116 to 180. vendor, version and sdkVersion double in the same way, but
// subCategories keeps its 128 bytes, from 184 to 312. The two records are therefore not
// interchangeable past name.
VST3_PIN(PClassInfoW, 696, 4);
VST3_AT(PClassInfoW, cid, 0);
VST3_AT(PClassInfoW, cardinality, 16);
VST3_AT(PClassInfoW, category, 20);
VST3_AT(PClassInfoW, name, 52);
VST3_AT(PClassInfoW, classFlags, 180);
VST3_AT(PClassInfoW, subCategories, 184);
VST3_AT(PClassInfoW, vendor, 312);
VST3_AT(PClassInfoW, version, 440);
VST3_AT(PClassInfoW, sdkVersion, 568);

VST3_PIN(ViewRect, 16, 4);
VST3_AT(ViewRect, left, 0);
VST3_AT(ViewRect, top, 4);
VST3_AT(ViewRect, right, 8);
VST3_AT(ViewRect, bottom, 12);

// Three 4-byte fields, a 256-byte name and two more 4-byte fields add up to 12 + 256 + 8 = 276.
VST3_PIN(BusInfo, 276, 4);
VST3_AT(BusInfo, mediaType, 0);
VST3_AT(BusInfo, direction, 4);
VST3_AT(BusInfo, channelCount, 8);
VST3_AT(BusInfo, name, 12);
VST3_AT(BusInfo, busType, 268);
VST3_AT(BusInfo, flags, 272);

VST3_PIN(RoutingInfo, 12, 4);
VST3_AT(RoutingInfo, busIndex, 4);
VST3_AT(RoutingInfo, channel, 8);

// The three strings take 256 bytes each, from 4 to 772. With stepCount behind them the next offset
// is 776, a multiple of 8, so the default value needs no padding before it. Another 4-byte field
// ahead of it would bring in a gap.
VST3_PIN(ParameterInfo, 792, 8);
VST3_AT(ParameterInfo, id, 0);
VST3_AT(ParameterInfo, title, 4);
VST3_AT(ParameterInfo, shortTitle, 260);
VST3_AT(ParameterInfo, units, 516);
VST3_AT(ParameterInfo, stepCount, 772);
VST3_AT(ParameterInfo, defaultNormalizedValue, 776);
VST3_AT(ParameterInfo, unitId, 784);
VST3_AT(ParameterInfo, flags, 788);

// maxSamplesPerBlock ends at 12, but sampleRate needs a multiple of 8, so bytes 12 to 15 are
// padding.
VST3_PIN(ProcessSetup, 24, 8);
VST3_AT(ProcessSetup, processMode, 0);
VST3_AT(ProcessSetup, symbolicSampleSize, 4);
VST3_AT(ProcessSetup, maxSamplesPerBlock, 8);
VST3_AT(ProcessSetup, sampleRate, 16);

// numChannels is followed by 4 bytes of padding that bring silenceFlags to 8. Both channel
// pointers are expected at 16 because they share storage, and the size of 24 leaves room for just
// one of them.
VST3_PIN(AudioBusBuffers, 24, 8);
VST3_AT(AudioBusBuffers, numChannels, 0);
VST3_AT(AudioBusBuffers, silenceFlags, 8);
VST3_AT(AudioBusBuffers, channelBuffers32, 16);
VST3_AT(AudioBusBuffers, channelBuffers64, 16);

// Five 4-byte fields end at 20 and 4 bytes of padding follow. The remaining seven fields take 8
// bytes each, so 24 + 7 × 8 = 80.
VST3_PIN(ProcessData, 80, 8);
VST3_AT(ProcessData, processMode, 0);
VST3_AT(ProcessData, symbolicSampleSize, 4);
VST3_AT(ProcessData, numSamples, 8);
VST3_AT(ProcessData, numInputs, 12);
VST3_AT(ProcessData, numOutputs, 16);
VST3_AT(ProcessData, inputs, 24);
VST3_AT(ProcessData, outputs, 32);
VST3_AT(ProcessData, inputParameterChanges, 40);
VST3_AT(ProcessData, outputParameterChanges, 48);
VST3_AT(ProcessData, inputEvents, 56);
VST3_AT(ProcessData, outputEvents, 64);
VST3_AT(ProcessData, processContext, 72);

// Chord and FrameRate are pinned on their own because ProcessContext embeds both: chord fills 88
// to 91 and frameRate 96 to 103. A change in either would shift the fields behind it.
VST3_PIN(Chord, 4, 2);
VST3_PIN(FrameRate, 8, 4);
// Padding after state brings sampleRate to 8, and from there to timeSigNumerator at 80 the fields
// follow one another in steps of 8. The total must stay a multiple of the 8-byte alignment.
VST3_PIN(ProcessContext, 112, 8);
VST3_AT(ProcessContext, state, 0);
VST3_AT(ProcessContext, sampleRate, 8);
VST3_AT(ProcessContext, projectTimeSamples, 16);
VST3_AT(ProcessContext, systemTime, 24);
VST3_AT(ProcessContext, continousTimeSamples, 32);
VST3_AT(ProcessContext, projectTimeMusic, 40);
VST3_AT(ProcessContext, barPositionMusic, 48);
VST3_AT(ProcessContext, cycleStartMusic, 56);
VST3_AT(ProcessContext, cycleEndMusic, 64);
VST3_AT(ProcessContext, tempo, 72);
VST3_AT(ProcessContext, timeSigNumerator, 80);
VST3_AT(ProcessContext, timeSigDenominator, 84);
VST3_AT(ProcessContext, chord, 88);
VST3_AT(ProcessContext, smpteOffsetSubframes, 92);
VST3_AT(ProcessContext, frameRate, 96);
VST3_AT(ProcessContext, samplesToNextClock, 104);

// pitch at 2 leaves two bytes for the field before it. The record is 20 bytes long, so it fits the
// 24 bytes that Event has for its payload.
VST3_PIN(NoteOnEvent, 20, 4);
VST3_AT(NoteOnEvent, pitch, 2);
VST3_AT(NoteOnEvent, tuning, 4);
VST3_AT(NoteOnEvent, velocity, 8);
VST3_AT(NoteOnEvent, length, 12);
VST3_AT(NoteOnEvent, noteId, 16);
// The order differs from NoteOnEvent: velocity is at 4 instead of 8, and tuning is at 12 instead
// of 4. Code must pick the right record before it reads these fields, even though both start at
// the same place in Event.
VST3_PIN(NoteOffEvent, 16, 4);
VST3_AT(NoteOffEvent, pitch, 2);
VST3_AT(NoteOffEvent, velocity, 4);
VST3_AT(NoteOffEvent, noteId, 8);
VST3_AT(NoteOffEvent, tuning, 12);
VST3_PIN(DataEvent, 16, 8);
VST3_AT(DataEvent, bytes, 8);
VST3_PIN(PolyPressureEvent, 12, 4);
VST3_PIN(NoteExpressionValueEvent, 16, 8);
// text needs an offset that is a multiple of 8, so it lands at 16 although textLen starts at 8. At
// 24 bytes this is the largest payload pinned here, and it decides the size of Event.
VST3_PIN(NoteExpressionTextEvent, 24, 8);
VST3_AT(NoteExpressionTextEvent, textLen, 8);
VST3_AT(NoteExpressionTextEvent, text, 16);
// textLen sits directly before the pointer at 6 here but at 4 in ScaleEvent. In both records the
// text pointer is at 8.
VST3_PIN(ChordEvent, 16, 8);
VST3_AT(ChordEvent, textLen, 6);
VST3_AT(ChordEvent, text, 8);
VST3_PIN(ScaleEvent, 16, 8);
VST3_AT(ScaleEvent, textLen, 4);
VST3_AT(ScaleEvent, text, 8);
VST3_PIN(NoteExpressionIntValueEvent, 16, 8);
VST3_PIN(LegacyMIDICCOutEvent, 4, 1);
// The header runs up to type at 18, and the payload is aligned to 8, so it starts at 24. Adding
// the largest payload gives 24 + 24 = 48.
VST3_PIN(Event, 48, 8);
VST3_AT(Event, busIndex, 0);
VST3_AT(Event, sampleOffset, 4);
VST3_AT(Event, ppqPosition, 8);
VST3_AT(Event, flags, 16);
VST3_AT(Event, type, 18);
// Equal offsets for these three members prove that the payloads overlap in a union. Only the one
// that matches type may be read.
VST3_AT(Event, noteOn, 24);
VST3_AT(Event, noteOff, 24);
VST3_AT(Event, noteExpressionText, 24);

// 4 + 4 + 256 + 4 = 268. ProgramListInfo has one 4-byte field fewer ahead of its name, which makes
// it 264.
VST3_PIN(UnitInfo, 268, 4);
VST3_AT(UnitInfo, parentUnitId, 4);
VST3_AT(UnitInfo, name, 8);
VST3_AT(UnitInfo, programListId, 264);
VST3_PIN(ProgramListInfo, 264, 4);
VST3_AT(ProgramListInfo, name, 4);
VST3_AT(ProgramListInfo, programCount, 260);

// Every interface record is one table pointer; every table is 8 bytes a slot.
static_assert(sizeof(IPluginFactoryVtbl) == 7 * 8);
// The slot checks further down catch methods in the wrong order, while these sizes catch an extra
// entry at the end. The factory tables grow from 7 to 8 to 10 slots as each one extends the last.
static_assert(sizeof(IPluginFactory2Vtbl) == 8 * 8);
static_assert(sizeof(IPluginFactory3Vtbl) == 10 * 8);
static_assert(sizeof(IComponentVtbl) == 14 * 8);
static_assert(sizeof(IAudioProcessorVtbl) == 11 * 8);
static_assert(sizeof(IEditControllerVtbl) == 18 * 8);
static_assert(sizeof(IMidiMappingVtbl) == 4 * 8);
static_assert(sizeof(IUnitInfoVtbl) == 15 * 8);
static_assert(sizeof(IPlugViewVtbl) == 15 * 8);
static_assert(sizeof(IPlugViewContentScaleSupportVtbl) == 4 * 8);
static_assert(sizeof(IPlugFrameVtbl) == 4 * 8);
static_assert(sizeof(IRunLoopVtbl) == 7 * 8);
static_assert(sizeof(ITimerHandlerVtbl) == 4 * 8);
static_assert(sizeof(IEventHandlerVtbl) == 4 * 8);
static_assert(sizeof(IBStreamVtbl) == 7 * 8);
static_assert(sizeof(IComponentHandlerVtbl) == 7 * 8);
static_assert(sizeof(IComponentHandler2Vtbl) == 7 * 8);
static_assert(sizeof(IParameterChangesVtbl) == 6 * 8);
static_assert(sizeof(IParamValueQueueVtbl) == 7 * 8);
static_assert(sizeof(IEventListVtbl) == 6 * 8);
static_assert(sizeof(IHostApplicationVtbl) == 5 * 8);
// An object seen through its interface is just the pointer to its table, so 8 bytes is the whole
// record. A data member added here would break that.
static_assert(sizeof(IComponent) == 8 && sizeof(IBStream) == 8);

// Every slot of every function table at its index (offset 8 × slot), as the ABI sheet lists them.
#define VST3_SLOT(T, method, n) static_assert(offsetof(T##Vtbl, method) == (n)*8, #T "::" #method " slot")
// T##Vtbl forms the table's type name, while the message shows the plain interface name. A call
// through the table uses only the slot's position, so two swapped methods would still build and
// then run the wrong function. Slots 0 to 2 hold the reference-counting methods, and an
// interface's own methods start at 3.
VST3_SLOT(IPluginFactory, queryInterface, 0);
VST3_SLOT(IPluginFactory, addRef, 1);
VST3_SLOT(IPluginFactory, release, 2);
VST3_SLOT(IPluginFactory, getFactoryInfo, 3);
VST3_SLOT(IPluginFactory, countClasses, 4);
VST3_SLOT(IPluginFactory, getClassInfo, 5);
VST3_SLOT(IPluginFactory, createInstance, 6);
// createInstance stays at 6 and the new method is appended at 7, so code that knows only
// IPluginFactory can use this table too. Extend these tables at the end only.
VST3_SLOT(IPluginFactory2, createInstance, 6);
VST3_SLOT(IPluginFactory2, getClassInfo2, 7);
VST3_SLOT(IPluginFactory3, queryInterface, 0);
VST3_SLOT(IPluginFactory3, createInstance, 6);
VST3_SLOT(IPluginFactory3, getClassInfo2, 7);
VST3_SLOT(IPluginFactory3, getClassInfoUnicode, 8);
VST3_SLOT(IPluginFactory3, setHostContext, 9);
VST3_SLOT(IComponent, queryInterface, 0);
VST3_SLOT(IComponent, addRef, 1);
VST3_SLOT(IComponent, release, 2);
VST3_SLOT(IComponent, initialize, 3);
VST3_SLOT(IComponent, terminate, 4);
VST3_SLOT(IComponent, getControllerClassId, 5);
VST3_SLOT(IComponent, setIoMode, 6);
VST3_SLOT(IComponent, getBusCount, 7);
VST3_SLOT(IComponent, getBusInfo, 8);
VST3_SLOT(IComponent, getRoutingInfo, 9);
VST3_SLOT(IComponent, activateBus, 10);
VST3_SLOT(IComponent, setActive, 11);
VST3_SLOT(IComponent, setState, 12);
VST3_SLOT(IComponent, getState, 13);
// This interface does not extend IComponent: slot 3 is setBusArrangements here and initialize
// there. A pointer to one must be obtained with queryInterface, not by casting the other.
VST3_SLOT(IAudioProcessor, queryInterface, 0);
VST3_SLOT(IAudioProcessor, addRef, 1);
VST3_SLOT(IAudioProcessor, release, 2);
VST3_SLOT(IAudioProcessor, setBusArrangements, 3);
VST3_SLOT(IAudioProcessor, getBusArrangement, 4);
VST3_SLOT(IAudioProcessor, canProcessSampleSize, 5);
VST3_SLOT(IAudioProcessor, getLatencySamples, 6);
VST3_SLOT(IAudioProcessor, setupProcessing, 7);
VST3_SLOT(IAudioProcessor, setProcessing, 8);
VST3_SLOT(IAudioProcessor, process, 9);
VST3_SLOT(IAudioProcessor, getTailSamples, 10);
VST3_SLOT(IEditController, queryInterface, 0);
VST3_SLOT(IEditController, addRef, 1);
VST3_SLOT(IEditController, release, 2);
VST3_SLOT(IEditController, initialize, 3);
VST3_SLOT(IEditController, terminate, 4);
VST3_SLOT(IEditController, setComponentState, 5);
// IComponent has methods of the same names at 12 and 13, so the slot depends on which interface
// the pointer belongs to.
VST3_SLOT(IEditController, setState, 6);
VST3_SLOT(IEditController, getState, 7);
VST3_SLOT(IEditController, getParameterCount, 8);
VST3_SLOT(IEditController, getParameterInfo, 9);
VST3_SLOT(IEditController, getParamStringByValue, 10);
VST3_SLOT(IEditController, getParamValueByString, 11);
VST3_SLOT(IEditController, normalizedParamToPlain, 12);
VST3_SLOT(IEditController, plainParamToNormalized, 13);
VST3_SLOT(IEditController, getParamNormalized, 14);
VST3_SLOT(IEditController, setParamNormalized, 15);
VST3_SLOT(IEditController, setComponentHandler, 16);
VST3_SLOT(IEditController, createView, 17);
VST3_SLOT(IMidiMapping, queryInterface, 0);
VST3_SLOT(IMidiMapping, addRef, 1);
VST3_SLOT(IMidiMapping, release, 2);
VST3_SLOT(IMidiMapping, getMidiControllerAssignment, 3);
VST3_SLOT(IUnitInfo, queryInterface, 0);
VST3_SLOT(IUnitInfo, addRef, 1);
VST3_SLOT(IUnitInfo, release, 2);
VST3_SLOT(IUnitInfo, getUnitCount, 3);
VST3_SLOT(IUnitInfo, getUnitInfo, 4);
VST3_SLOT(IUnitInfo, getProgramListCount, 5);
VST3_SLOT(IUnitInfo, getProgramListInfo, 6);
VST3_SLOT(IUnitInfo, getProgramName, 7);
VST3_SLOT(IUnitInfo, getProgramInfo, 8);
VST3_SLOT(IUnitInfo, hasProgramPitchNames, 9);
VST3_SLOT(IUnitInfo, getProgramPitchName, 10);
VST3_SLOT(IUnitInfo, getSelectedUnit, 11);
VST3_SLOT(IUnitInfo, selectUnit, 12);
VST3_SLOT(IUnitInfo, getUnitByBus, 13);
VST3_SLOT(IUnitInfo, setUnitProgramData, 14);
VST3_SLOT(IPlugView, queryInterface, 0);
VST3_SLOT(IPlugView, addRef, 1);
VST3_SLOT(IPlugView, release, 2);
VST3_SLOT(IPlugView, isPlatformTypeSupported, 3);
VST3_SLOT(IPlugView, attached, 4);
VST3_SLOT(IPlugView, removed, 5);
VST3_SLOT(IPlugView, onWheel, 6);
VST3_SLOT(IPlugView, onKeyDown, 7);
VST3_SLOT(IPlugView, onKeyUp, 8);
VST3_SLOT(IPlugView, getSize, 9);
VST3_SLOT(IPlugView, onSize, 10);
VST3_SLOT(IPlugView, onFocus, 11);
VST3_SLOT(IPlugView, setFrame, 12);
VST3_SLOT(IPlugView, canResize, 13);
VST3_SLOT(IPlugView, checkSizeConstraint, 14);
VST3_SLOT(IPlugViewContentScaleSupport, queryInterface, 0);
VST3_SLOT(IPlugViewContentScaleSupport, addRef, 1);
VST3_SLOT(IPlugViewContentScaleSupport, release, 2);
VST3_SLOT(IPlugViewContentScaleSupport, setContentScaleFactor, 3);
VST3_SLOT(IPlugFrame, queryInterface, 0);
VST3_SLOT(IPlugFrame, addRef, 1);
VST3_SLOT(IPlugFrame, release, 2);
VST3_SLOT(IPlugFrame, resizeView, 3);
VST3_SLOT(IRunLoop, queryInterface, 0);
VST3_SLOT(IRunLoop, addRef, 1);
VST3_SLOT(IRunLoop, release, 2);
VST3_SLOT(IRunLoop, registerEventHandler, 3);
VST3_SLOT(IRunLoop, unregisterEventHandler, 4);
VST3_SLOT(IRunLoop, registerTimer, 5);
VST3_SLOT(IRunLoop, unregisterTimer, 6);
// ITimerHandler and IEventHandler both have four slots, so their sizes cannot tell them apart. The
// method name at slot 3 does.
VST3_SLOT(ITimerHandler, queryInterface, 0);
VST3_SLOT(ITimerHandler, addRef, 1);
VST3_SLOT(ITimerHandler, release, 2);
VST3_SLOT(ITimerHandler, onTimer, 3);
VST3_SLOT(IEventHandler, queryInterface, 0);
VST3_SLOT(IEventHandler, addRef, 1);
VST3_SLOT(IEventHandler, release, 2);
VST3_SLOT(IEventHandler, onFDIsSet, 3);
VST3_SLOT(IBStream, queryInterface, 0);
VST3_SLOT(IBStream, addRef, 1);
VST3_SLOT(IBStream, release, 2);
VST3_SLOT(IBStream, read, 3);
VST3_SLOT(IBStream, write, 4);
VST3_SLOT(IBStream, seek, 5);
VST3_SLOT(IBStream, tell, 6);
VST3_SLOT(IComponentHandler, queryInterface, 0);
VST3_SLOT(IComponentHandler, addRef, 1);
VST3_SLOT(IComponentHandler, release, 2);
VST3_SLOT(IComponentHandler, beginEdit, 3);
VST3_SLOT(IComponentHandler, performEdit, 4);
VST3_SLOT(IComponentHandler, endEdit, 5);
VST3_SLOT(IComponentHandler, restartComponent, 6);
// Unlike the factories, this interface starts its own methods at 3 again. setDirty takes the
// position that beginEdit has in IComponentHandler, so the two tables cannot stand in for each
// other.
VST3_SLOT(IComponentHandler2, queryInterface, 0);
VST3_SLOT(IComponentHandler2, addRef, 1);
VST3_SLOT(IComponentHandler2, release, 2);
VST3_SLOT(IComponentHandler2, setDirty, 3);
VST3_SLOT(IComponentHandler2, requestOpenEditor, 4);
VST3_SLOT(IComponentHandler2, startGroupEdit, 5);
VST3_SLOT(IComponentHandler2, finishGroupEdit, 6);
VST3_SLOT(IParameterChanges, queryInterface, 0);
VST3_SLOT(IParameterChanges, addRef, 1);
VST3_SLOT(IParameterChanges, release, 2);
VST3_SLOT(IParameterChanges, getParameterCount, 3);
VST3_SLOT(IParameterChanges, getParameterData, 4);
VST3_SLOT(IParameterChanges, addParameterData, 5);
VST3_SLOT(IParamValueQueue, queryInterface, 0);
VST3_SLOT(IParamValueQueue, addRef, 1);
VST3_SLOT(IParamValueQueue, release, 2);
VST3_SLOT(IParamValueQueue, getParameterId, 3);
VST3_SLOT(IParamValueQueue, getPointCount, 4);
VST3_SLOT(IParamValueQueue, getPoint, 5);
// The last slot plus one must match the table size: 6 + 1 = 7 slots, or 56 bytes.
VST3_SLOT(IParamValueQueue, addPoint, 6);
VST3_SLOT(IEventList, queryInterface, 0);
VST3_SLOT(IEventList, addRef, 1);
VST3_SLOT(IEventList, release, 2);
VST3_SLOT(IEventList, getEventCount, 3);
VST3_SLOT(IEventList, getEvent, 4);
VST3_SLOT(IEventList, addEvent, 5);
VST3_SLOT(IHostApplication, queryInterface, 0);
VST3_SLOT(IHostApplication, addRef, 1);
VST3_SLOT(IHostApplication, release, 2);
VST3_SLOT(IHostApplication, getName, 3);
VST3_SLOT(IHostApplication, createInstance, 4);
#undef VST3_SLOT

#undef VST3_AT
#undef VST3_PIN

}  // namespace
