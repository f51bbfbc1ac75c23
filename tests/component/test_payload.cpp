/*
 * Turns a saved state stream back into a Payload in one forward pass with a bounds-checked
 * little-endian cursor. DecodeState steps over the leading framing, checks the magic, then reads
 * the fields in the order fullProcessor::SaveCustomState writes them, so the two must change
 * together. A read past the end clears the cursor's ok flag and yields 0; the loops stop on that
 * flag, and *out is assigned only if it is still set at the end.
 */
#include <cstring>
#include <utility>

#include "component/test_payload.h"

namespace coretest {

namespace {

struct reader {
  const std::vector<std::uint8_t>& b;
  std::size_t pos;
  bool ok = true;
  // Lowest byte first: 01 02 00 00 gives 0x0201, or 513. On a short buffer pos stays where it is,
  // and ok is never set again.
  std::uint64_t take(std::size_t n) {
    if (pos + n > b.size()) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t(b[pos + i]) << (8 * i);
    pos += n;
    return v;
  }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }
  double f64() {
    const std::uint64_t v = take(8);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
  }
};

}  // namespace

bool DecodeState(const std::vector<std::uint8_t>& state, Payload* out) {
  reader r{state, 10};
  const std::uint32_t count = r.u32();
  // Skips 12 bytes per entry: a count of 3 moves pos from 14 to 50.
  r.pos += 12 * std::size_t(count);
  if (r.u32() == 0) return false;  // no custom block
  r.u64();                         // its length
  // ok and the remaining length are tested first, so memcmp runs only with four bytes left to
  // compare.
  if (!r.ok || r.pos + 4 > state.size() || std::memcmp(&state[r.pos], kPayloadMagic, 4) != 0) return false;
  r.pos += 4;
  Payload p;
  p.persistent = r.u32();
  p.totalCalls = r.u64();
  const std::uint32_t calls = r.u32();
  for (std::uint32_t i = 0; i < calls && r.ok; ++i) {
    CallRecord c;
    c.numSamples = static_cast<std::int32_t>(r.u32());
    c.inputChannels = static_cast<std::int32_t>(r.u32());
    c.outputChannels = static_cast<std::int32_t>(r.u32());
    c.eventCount = static_cast<std::int32_t>(r.u32());
    for (std::size_t k = 0; k < 4; ++k) {
      c.eventOffsets[k] = static_cast<std::int32_t>(r.u32());
      // Note 60, velocity 127 and type 1 arrive as 0x00017F3C, unpacked here from the low byte up.
      const std::uint32_t packed = r.u32();
      c.eventNotes[k] = packed & 0xFF;
      c.eventVelocities[k] = (packed >> 8) & 0xFF;
      c.eventTypes[k] = (packed >> 16) & 0xFF;
    }
    c.projectTimeSamples = static_cast<std::int64_t>(r.u64());
    c.continuousTimeSamples = static_cast<std::int64_t>(r.u64());
    c.projectTimeMusic = r.f64();
    c.barPositionMusic = r.f64();
    c.tempo = r.f64();
    c.sampleRate = r.f64();
    c.playing = static_cast<std::uint8_t>(r.u32());
    c.gain = r.f64();
    c.maxBlockSize = static_cast<std::int32_t>(r.u32());
    c.coalescedChanges = r.u32();
    c.droppedChanges = r.u32();
    p.calls.push_back(c);
  }
  for (std::vector<std::int32_t>* list : {&p.appliedPrograms, &p.midiQueries}) {
    const std::uint32_t n = r.u32();
    for (std::uint32_t i = 0; i < n && r.ok; ++i) list->push_back(static_cast<std::int32_t>(r.u32()));
  }
  for (auto [ids, values] :
       {std::pair{&p.automation, &p.automationValues}, std::pair{&p.controllerIDs, &p.controllerValues}}) {
    const std::uint32_t n = r.u32();
    for (std::uint32_t i = 0; i < n && r.ok; ++i) {
      ids->push_back(r.u32());
      values->push_back(r.f64());
    }
  }
  p.terminations = r.u32();
  p.liveProcessors = r.u32();
  for (ContextSnapshot* s : {&p.atStop, &p.atDeactivation}) {
    s->changes = r.u32();
    s->coalesced = r.u32();
    s->dropped = r.u32();
    s->inputEvents = r.u32();
    s->outputEvents = r.u32();
  }
  if (!r.ok) return false;
  *out = std::move(p);
  return true;
}

}  // namespace coretest
