#pragma once

#include "sample_fifo.h"

// Builds FIFOs of a chosen size within a scope, as a stream creation does.
class FifoCapacityScope {
public:
    explicit FifoCapacityScope(unsigned frames) { norvel_pitch_fifo_capacity() = frames; }
    ~FifoCapacityScope() { norvel_pitch_fifo_capacity() = 32; }
    FifoCapacityScope(const FifoCapacityScope&) = delete;
    FifoCapacityScope& operator=(const FifoCapacityScope&) = delete;
};
