/*
 * Decides which vector paths the filters may take, combining one processor check at load with
 * process-wide switches held in relaxed atomics.
 */
#include "cpu_extensions.h"

#include <atomic>

namespace pitchengine {

namespace {

std::atomic<unsigned> disabledExtensions{0};

bool detectAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

const bool avx2Available = detectAvx2();
std::atomic<bool> wideAllowed{true};

}  // namespace

unsigned cpuExtensions() {
    return (CpuSse | CpuSse2) & ~disabledExtensions.load(std::memory_order_relaxed);
}

// Replaces the earlier mask rather than adding to it, so 0 turns both extensions back on.
void disableCpuExtensions(unsigned mask) {
    disabledExtensions.store(mask, std::memory_order_relaxed);
}

bool useWideVectors() { return avx2Available && wideAllowed.load(std::memory_order_relaxed); }

void allowWideVectors(bool allow) { wideAllowed.store(allow, std::memory_order_relaxed); }

}  // namespace pitchengine
