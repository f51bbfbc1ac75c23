#pragma once

namespace pitchengine {

// Processor extensions the vector stages may use. Every x86-64 processor has
// SSE and SSE2, so both are on unless a caller masks them out (tests do, to
// exercise the plain variants).
constexpr unsigned CpuSse = 0x08;
constexpr unsigned CpuSse2 = 0x10;

unsigned cpuExtensions();
void disableCpuExtensions(unsigned mask);

// Whether the mono correlation and mono filter may run eight lanes wide
// (AVX2, detected once at load). The wide paths compute the very same sums
// in the very same order as the four-lane ones; they only run more of the
// independent sums side by side. Tests switch them off to compare. Code built
// for AVX2 lives only in functions named ...Wide that run behind this check: the
// library must load and run on any x86-64 processor, and a test of the built
// file holds every other function to SSE2.
bool useWideVectors();
void allowWideVectors(bool allow);

}  // namespace pitchengine
