// MIDI-style events and the queues that carry them into and out of a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace norvel::process {

enum class EventType : std::uint8_t {
  NoteOff = 0,
  NoteOn = 1,
  PolyPressure = 2,
  ControlChange = 3,
  ProgramChange = 4,
  ChannelPressure = 5,
  PitchBend = 6,
  SysEx = 7,
  Clock = 8,
  Start = 9,
  Stop = 10,
  Continue = 11,
  Reset = 12,
  ActiveSensing = 13,
};

// "NoteOn" etc.; values without a name print as "EventType(20)".
std::string String(EventType type);

struct Event {
  // The bytes of a system-exclusive event. Not owned: whoever queues the
  // event keeps the bytes alive for the block, so queueing never allocates.
  std::span<const std::uint8_t> SysEx;
  std::int32_t Offset = 0;
  std::int16_t Bend = 0;
  EventType Type = EventType::NoteOff;
  std::uint8_t Channel = 0;
  std::uint8_t Data1 = 0;
  std::uint8_t Data2 = 0;

  // Data1 for note-off, note-on and poly pressure, else 0.
  std::uint8_t Note() const;
  // Data2 for note-off and note-on, else 0.
  std::uint8_t Velocity() const;
  std::string String() const;
};

// Events in ascending offset order; equal offsets keep their arrival order.
// A queue belongs to the thread that processes its context (the audio
// thread), so it takes no lock: nothing on the audio path may block.
class EventQueue {
 public:
  explicit EventQueue(std::size_t capacity = 128) { events_.reserve(capacity); }
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Inserts after every queued event whose offset is not greater. Grows
  // only beyond the reserved capacity.
  void Add(const Event& event);
  // Appends copies of all queued events to `list` and returns it.
  std::vector<Event>& AppendAllEvents(std::vector<Event>& list) const;
  // Empties the queue; keeps its storage.
  void Clear();
  void Reserve(std::size_t capacity);
  std::size_t Len() const;
  std::size_t Capacity() const;

 private:
  std::vector<Event> events_;
};

struct EventBuffer {
  EventQueue Input;
  EventQueue Output;

  void ReserveOutputEvents(std::size_t n) { Output.Reserve(n); }
  void ClearAll() {
    Input.Clear();
    Output.Clear();
  }
};

}  // namespace norvel::process
