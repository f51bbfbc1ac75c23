/*
 * Renders an event as short text holding the fields its type uses, and keeps queued events in one
 * vector sorted by Offset. The order is set on insertion, so reading a queue out is a plain
 * front-to-back copy with no sort. A queue can be filled, read and cleared again and again on the
 * same storage.
 */
#include "framework/process/events.h"

#include <algorithm>

namespace norvel::process {

namespace {
const char* const kTypeNames[] = {
    "NoteOff", "NoteOn", "PolyPressure", "ControlChange", "ProgramChange", "ChannelPressure", "PitchBend",
    "SysEx",   "Clock",  "Start",        "Stop",          "Continue",      "Reset",           "ActiveSensing"};

std::string num(unsigned v) { return std::to_string(v); }
}  // namespace

std::string String(EventType type) {
  auto v = static_cast<std::size_t>(type);
  // The table is indexed by the enum's value, so its entries must stay in the order of EventType.
  if (v < std::size(kTypeNames)) return kTypeNames[v];
  return "EventType(" + std::to_string(v) + ")";
}

// NoteOff, NoteOn and PolyPressure are 0 to 2, so one comparison selects them; renumbering
// EventType would break this and Velocity.
std::uint8_t Event::Note() const { return static_cast<std::uint8_t>(Type) <= 2 ? Data1 : 0; }

std::uint8_t Event::Velocity() const { return static_cast<std::uint8_t>(Type) <= 1 ? Data2 : 0; }

std::string Event::String() const {
  // The qualifier is needed: inside Event, a plain String finds the member, which hides the free
  // function.
  std::string s = process::String(Type) + "{";
  switch (Type) {
    case EventType::NoteOff:
    case EventType::NoteOn:
      s += "ch:" + num(Channel) + ", note:" + num(Data1) + ", vel:" + num(Data2) + ", ";
      break;
    case EventType::PolyPressure:
      s += "ch:" + num(Channel) + ", note:" + num(Data1) + ", pressure:" + num(Data2) + ", ";
      break;
    case EventType::ControlChange:
      s += "ch:" + num(Channel) + ", ctrl:" + num(Data1) + ", val:" + num(Data2) + ", ";
      break;
    case EventType::ProgramChange:
      s += "ch:" + num(Channel) + ", prog:" + num(Data1) + ", ";
      break;
    case EventType::ChannelPressure:
      s += "ch:" + num(Channel) + ", pressure:" + num(Data1) + ", ";
      break;
    case EventType::PitchBend:
      s += "ch:" + num(Channel) + ", val:" + std::to_string(Bend) + ", ";
      break;
    case EventType::SysEx:
      s += "bytes:" + std::to_string(SysEx.size()) + ", ";
      break;
    // Types without fields of their own show just the offset, as in "Clock{offset:0}".
    default:
      break;
  }
  return s + "offset:" + std::to_string(Offset) + "}";
}

void EventQueue::Add(const Event& event) {
  // With offsets 0, 64, 64, 128 queued, adding another 64 finds the 128 and inserts before it,
  // behind both equal ones.
  auto pos = std::upper_bound(events_.begin(), events_.end(), event.Offset,
                              [](std::int32_t offset, const Event& e) { return offset < e.Offset; });
  events_.insert(pos, event);
}

std::vector<Event>& EventQueue::AppendAllEvents(std::vector<Event>& list) const {
  list.insert(list.end(), events_.begin(), events_.end());
  return list;
}

void EventQueue::Clear() { events_.clear(); }

void EventQueue::Reserve(std::size_t capacity) { events_.reserve(capacity); }

std::size_t EventQueue::Len() const { return events_.size(); }

std::size_t EventQueue::Capacity() const { return events_.capacity(); }

}  // namespace norvel::process
