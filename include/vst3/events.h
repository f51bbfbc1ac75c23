// IEventList and the event records a host passes in and out of process.
#pragma once

#include "vst3/base.h"

namespace vst3 {

// Lays out the note, chord, scale and controller records of a block and the list that carries
// them. The type value in an Event decides which member of its union may be read. A reader takes
// the count from the list and fetches records by index, while a producer appends them. Widths and
// field order are part of the binary interface, so both sides must match exactly.
enum EventTypes : uint16 {
  kNoteOnEvent = 0,
  kNoteOffEvent = 1,
  kDataEvent = 2,
  kPolyPressureEvent = 3,
  kNoteExpressionValueEvent = 4,
  kNoteExpressionTextEvent = 5,
  kChordEvent = 6,
  kScaleEvent = 7,
  kNoteExpressionIntValueEvent = 8,
  kLegacyMIDICCOutEvent = 65535,
};
enum EventFlags : uint16 { kIsLive = 1, kUserReserved1 = 0x4000, kUserReserved2 = 0x8000 };

struct NoteOnEvent {
  int16 channel;
  int16 pitch;
  float tuning;
  float velocity;
  int32 length;
  int32 noteId;
};
// Here tuning comes last, while NoteOnEvent has it before velocity, so the two records cannot
// stand in for each other.
struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;
  float tuning;
};
// Only the pointer lives in the record: copying an Event shares the bytes and does not duplicate
// them.
struct DataEvent {
  uint32 size;
  uint32 type;
  const uint8* bytes;
};
struct PolyPressureEvent {
  int16 channel;
  int16 pitch;
  float pressure;
  int32 noteId;
};
struct NoteExpressionValueEvent {
  uint32 typeId;
  int32 noteId;
  double value;
};
struct NoteExpressionTextEvent {
  uint32 typeId;
  int32 noteId;
  uint32 textLen;
  const TChar* text;
};
struct ChordEvent {
  int16 root;
  int16 bassNote;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};
struct ScaleEvent {
  int16 root;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};
struct NoteExpressionIntValueEvent {
  uint32 typeId;
  int32 noteId;
  uint64 value;
};
struct LegacyMIDICCOutEvent {
  uint8 controlNumber;
  int8 channel;
  int8 value;
  int8 value2;
};
// On x86-64 the union starts at byte 24, after four bytes of padding behind type.
// NoteExpressionTextEvent makes it 24 bytes long, so a record takes 48.
struct Event {
  int32 busIndex;
  int32 sampleOffset;
  TQuarterNotes ppqPosition;
  uint16 flags;
  uint16 type;
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionValueEvent noteExpressionValue;
    NoteExpressionTextEvent noteExpressionText;
    NoteExpressionIntValueEvent noteExpressionIntValue;
    ChordEvent chord;
    ScaleEvent scale;
    LegacyMIDICCOutEvent midiCCOut;
  };
};

inline constexpr TUID IEventList_iid = VST3_IID_BYTES(0x3A2C4214u, 0x346349FEu, 0xB2C4F397u, 0xB9695A44u);
struct IEventList;
struct IEventListVtbl {
  VST3_FUNKNOWN_SLOTS(IEventList);
  // Processing thread: called only from within process.
  int32 (*getEventCount)(IEventList* self);
  tresult (*getEvent)(IEventList* self, int32 index, Event* e);
  tresult (*addEvent)(IEventList* self, Event* e);
};
struct IEventList {
  const IEventListVtbl* lpVtbl;
};

}  // namespace vst3
