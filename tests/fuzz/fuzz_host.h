// The host-facing fuzz targets drive the built bundle through the test host, as a host would.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/host.h"
#include "host/objects.h"

namespace fuzz {

// Loads the module once and keeps its pitch-engine library mapped for the whole run: the engine
// loader closes the library with its last stream, and an unmapped library would take the
// coverage counters the fuzzer reads with it. The test host's expectations become fatal here.
testhost::FactoryRef& Factory();
std::unique_ptr<testhost::Instance> NewInstance(bool early);

std::vector<std::uint8_t> SavedState(testhost::Instance& inst);

enum class StateFace { Component, Controller, ControllerComponent };

// Loads `bytes` through one of the instance's state calls and checks what a host relies on: the
// answer is kResultOk or kResultFalse; a refused state changes nothing (the saved state is the
// same byte for byte); an accepted one leaves every parameter within 0..1 and saves a state that
// a fresh instance of the class takes back unchanged.
vst3::tresult CheckStateLoad(testhost::Instance& inst, bool early, StateFace face,
                             const std::vector<std::uint8_t>& bytes);

}  // namespace fuzz
