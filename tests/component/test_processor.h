// Test-only processors for the core's end-to-end and unit tests, and the product that registers
// them. The full class "CoreTest" has every optional capability the core knows; the plain class
// "CoreTest Plain" has none. Both are driven through the same core paths as the product's.
//
// What the full processor does, so that tests can see what the core handed it:
// - audio: left out = left in * gain, right out = the length of the chunk it was called with;
// - events: every input note is sent back as an output note at the same chunk-relative offset
//   (note 100 is also sent on the invalid channel 16, note 101 also at an offset past the chunk);
// - state: its custom payload carries a persistent word and a log of every ProcessAudio call
//   (chunk length, events, transport, the context's block size and change counts), of applied
//   programs, of MIDI mapping queries and of the values told through AutomationParameterChanged
//   and ControllerParameterChanged, the number of full processors alive, and what the context
//   still held (change counts, queued events) when the processor was stopped and deactivated;
// - faults: ProcessAudio throws while parameter kFault is above 0.5, after queueing its input
//   notes as output notes, and formatting kFault's value always throws;
// - latency: GetLatencySamples is the plain value of kLatency; changing it on the controller
//   face sends the latency notification.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instance/plugin.h"
#include "instance/registry.h"
#include "component/test_payload.h"

namespace coretest {

// Terminations of full processors in this process (unit tests link the processors directly).
std::uint32_t TerminateCount();

std::unique_ptr<norvel::Processor> NewFullProcessor();
std::unique_ptr<norvel::Processor> NewPlainProcessor();

norvel::Product Product();

}  // namespace coretest
