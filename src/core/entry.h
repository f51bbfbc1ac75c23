// The core's entry points, called by the host bridge with plain C types. Every one of them waits
// for load-time initialisation, contains faults, and answers as its table says when a fault was
// contained.
#pragma once

#include <cstdint>

#include "vst3/vst3.h"

extern "C" {

void CoreGetFactoryInfo(char* vendor, char* url, char* email, std::int32_t* flags);
std::int32_t CoreCountClasses();
vst3::tresult CoreGetClassInfo(std::int32_t index, std::int8_t* cid, std::int32_t* cardinality, char* category,
                               char* name);
// A new C component object holding one reference, or null.
vst3::IComponent* CoreCreateInstance(const std::int8_t* cid);

}  // extern "C"
