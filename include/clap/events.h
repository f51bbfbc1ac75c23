// Events: the header every event starts with, the core types an effect reads and writes, and the
// host's input and output lists.
#pragma once

#include "clap/base.h"

namespace clap {

inline constexpr std::uint16_t kCoreEventSpaceId = 0;

// Header flags.
inline constexpr std::uint32_t kEventIsLive = 1;
inline constexpr std::uint32_t kEventDontRecord = 2;

// Core event types.
inline constexpr std::uint16_t kEventNoteOn = 0;
inline constexpr std::uint16_t kEventNoteOff = 1;
inline constexpr std::uint16_t kEventNoteChoke = 2;
inline constexpr std::uint16_t kEventNoteEnd = 3;
inline constexpr std::uint16_t kEventNoteExpression = 4;
inline constexpr std::uint16_t kEventParamValue = 5;
inline constexpr std::uint16_t kEventParamMod = 6;
inline constexpr std::uint16_t kEventParamGestureBegin = 7;
inline constexpr std::uint16_t kEventParamGestureEnd = 8;
inline constexpr std::uint16_t kEventTransport = 9;
inline constexpr std::uint16_t kEventMidi = 10;
inline constexpr std::uint16_t kEventMidiSysex = 11;
inline constexpr std::uint16_t kEventMidi2 = 12;

struct event_header_t {
  std::uint32_t size;  // the whole event, header included
  std::uint32_t time;  // frame offset in the block
  std::uint16_t space_id;
  std::uint16_t type;
  std::uint32_t flags;
};
CLAP_PIN(event_header_t, 16, 4);
CLAP_AT(event_header_t, size, 0);
CLAP_AT(event_header_t, time, 4);
CLAP_AT(event_header_t, space_id, 8);
CLAP_AT(event_header_t, type, 10);
CLAP_AT(event_header_t, flags, 12);

// A parameter's plain value (type 5), or a modulation offset in plain units (type 6, `value`
// is then the amount). -1 in note_id, port_index, channel and key means any.
struct event_param_value_t {
  event_header_t header;
  clap_id param_id;
  void* cookie;
  std::int32_t note_id;
  std::int16_t port_index;
  std::int16_t channel;
  std::int16_t key;
  double value;
};
CLAP_PIN(event_param_value_t, 56, 8);
CLAP_AT(event_param_value_t, header, 0);
CLAP_AT(event_param_value_t, param_id, 16);
CLAP_AT(event_param_value_t, cookie, 24);
CLAP_AT(event_param_value_t, note_id, 32);
CLAP_AT(event_param_value_t, port_index, 36);
CLAP_AT(event_param_value_t, channel, 38);
CLAP_AT(event_param_value_t, key, 40);
CLAP_AT(event_param_value_t, value, 48);

struct event_param_mod_t {
  event_header_t header;
  clap_id param_id;
  void* cookie;
  std::int32_t note_id;
  std::int16_t port_index;
  std::int16_t channel;
  std::int16_t key;
  double amount;
};
CLAP_PIN(event_param_mod_t, 56, 8);
CLAP_AT(event_param_mod_t, param_id, 16);
CLAP_AT(event_param_mod_t, cookie, 24);
CLAP_AT(event_param_mod_t, note_id, 32);
CLAP_AT(event_param_mod_t, port_index, 36);
CLAP_AT(event_param_mod_t, channel, 38);
CLAP_AT(event_param_mod_t, key, 40);
CLAP_AT(event_param_mod_t, amount, 48);

// Around an edit in the plug-in's own editor (types 7 and 8).
struct event_param_gesture_t {
  event_header_t header;
  clap_id param_id;
};
CLAP_PIN(event_param_gesture_t, 20, 4);
CLAP_AT(event_param_gesture_t, header, 0);
CLAP_AT(event_param_gesture_t, param_id, 16);

// Transport flags.
inline constexpr std::uint32_t kTransportHasTempo = 1;
inline constexpr std::uint32_t kTransportHasBeatsTimeline = 2;
inline constexpr std::uint32_t kTransportHasSecondsTimeline = 4;
inline constexpr std::uint32_t kTransportHasTimeSignature = 8;
inline constexpr std::uint32_t kTransportIsPlaying = 16;
inline constexpr std::uint32_t kTransportIsRecording = 32;
inline constexpr std::uint32_t kTransportIsLoopActive = 64;
inline constexpr std::uint32_t kTransportIsWithinPreRoll = 128;

struct event_transport_t {
  event_header_t header;
  std::uint32_t flags;
  beattime song_pos_beats;
  sectime song_pos_seconds;
  double tempo;  // beats per minute
  double tempo_inc;
  beattime loop_start_beats;
  beattime loop_end_beats;
  sectime loop_start_seconds;
  sectime loop_end_seconds;
  beattime bar_start;
  std::int32_t bar_number;
  std::uint16_t tsig_num;
  std::uint16_t tsig_denom;
};
CLAP_PIN(event_transport_t, 104, 8);
CLAP_AT(event_transport_t, header, 0);
CLAP_AT(event_transport_t, flags, 16);
CLAP_AT(event_transport_t, song_pos_beats, 24);
CLAP_AT(event_transport_t, song_pos_seconds, 32);
CLAP_AT(event_transport_t, tempo, 40);
CLAP_AT(event_transport_t, tempo_inc, 48);
CLAP_AT(event_transport_t, loop_start_beats, 56);
CLAP_AT(event_transport_t, loop_end_beats, 64);
CLAP_AT(event_transport_t, loop_start_seconds, 72);
CLAP_AT(event_transport_t, loop_end_seconds, 80);
CLAP_AT(event_transport_t, bar_start, 88);
CLAP_AT(event_transport_t, bar_number, 96);
CLAP_AT(event_transport_t, tsig_num, 100);
CLAP_AT(event_transport_t, tsig_denom, 102);

// The host's events of one block, sorted by time; the list owns them.
struct input_events_t {
  void* ctx;
  std::uint32_t (*size)(const input_events_t* list);
  const event_header_t* (*get)(const input_events_t* list, std::uint32_t index);
};
CLAP_PIN(input_events_t, 24, 8);
CLAP_AT(input_events_t, ctx, 0);
CLAP_AT(input_events_t, size, 8);
CLAP_AT(input_events_t, get, 16);

// Where the plug-in's events go, in time order: the host copies `size` bytes of each.
struct output_events_t {
  void* ctx;
  bool (*try_push)(const output_events_t* list, const event_header_t* event);
};
CLAP_PIN(output_events_t, 16, 8);
CLAP_AT(output_events_t, ctx, 0);
CLAP_AT(output_events_t, try_push, 8);

}  // namespace clap
