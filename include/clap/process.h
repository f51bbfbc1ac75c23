// The process call's record: the block's audio buffers, transport and event lists, and what the
// plug-in answers.
#pragma once

#include "clap/base.h"
#include "clap/events.h"

namespace clap {

using process_status = std::int32_t;
inline constexpr process_status kProcessError = 0;
inline constexpr process_status kProcessContinue = 1;
inline constexpr process_status kProcessContinueIfNotQuiet = 2;
inline constexpr process_status kProcessTail = 3;
inline constexpr process_status kProcessSleep = 4;

// One port's channels, data32[channel][frame]; exactly one of data32 and data64 is set.
struct audio_buffer_t {
  float** data32;
  double** data64;
  std::uint32_t channel_count;
  std::uint32_t latency;
  std::uint64_t constant_mask;  // bit n: every sample of channel n equals its first
};
CLAP_PIN(audio_buffer_t, 32, 8);
CLAP_AT(audio_buffer_t, data32, 0);
CLAP_AT(audio_buffer_t, data64, 8);
CLAP_AT(audio_buffer_t, channel_count, 16);
CLAP_AT(audio_buffer_t, latency, 20);
CLAP_AT(audio_buffer_t, constant_mask, 24);

struct process_t {
  std::int64_t steady_time;  // -1 when unknown
  std::uint32_t frames_count;
  const event_transport_t* transport;  // null for a free-running host
  const audio_buffer_t* audio_inputs;
  audio_buffer_t* audio_outputs;
  std::uint32_t audio_inputs_count;
  std::uint32_t audio_outputs_count;
  const input_events_t* in_events;
  const output_events_t* out_events;
};
CLAP_PIN(process_t, 64, 8);
CLAP_AT(process_t, steady_time, 0);
CLAP_AT(process_t, frames_count, 8);
CLAP_AT(process_t, transport, 16);
CLAP_AT(process_t, audio_inputs, 24);
CLAP_AT(process_t, audio_outputs, 32);
CLAP_AT(process_t, audio_inputs_count, 40);
CLAP_AT(process_t, audio_outputs_count, 44);
CLAP_AT(process_t, in_events, 48);
CLAP_AT(process_t, out_events, 56);

}  // namespace clap
