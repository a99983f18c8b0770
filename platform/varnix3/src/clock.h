#pragma once
#include <cstdint>

namespace vx3 {

// Simulated time in microseconds. In real mode it follows CLOCK_MONOTONIC, but a
// single advance never covers more than two seconds: the origin slides instead,
// so engines never have to replay a long idle gap. In manual mode only tests move it.
class Clock {
public:
    Clock();
    void set_manual(bool manual);
    bool manual() const { return manual_; }

    // Brings "now" up to date (real mode) and returns it.
    uint64_t advance();
    // Manual mode only: moves "now" forward.
    void advance_manual(uint64_t us) { now_ += us; }
    uint64_t now() const { return now_; }
    uint64_t clamps() const { return clamps_; }

private:
    static uint64_t monotonic_us();

    bool manual_ = false;
    uint64_t origin_us_ = 0;
    uint64_t now_ = 0;
    uint64_t clamps_ = 0;
};

} // namespace vx3
