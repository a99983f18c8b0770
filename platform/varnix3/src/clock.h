#pragma once
#include <cstdint>

namespace vx3 {

// Simulated time in microseconds. In real mode it follows CLOCK_MONOTONIC, as an adapter's
// timer runs on whatever the program does. Only where engine events fell due over a stretch
// longer than two seconds without a call (the process was held while a frame ran) does the
// origin slide, so that an advance never replays more than two seconds of events; each slide
// is counted. A stretch in which nothing falls due is passed whole: there is nothing to replay.
// In manual mode only tests move it.
class Clock {
public:
    Clock();
    void set_manual(bool manual);
    bool manual() const { return manual_; }

    // Brings "now" up to date (real mode) and returns it; `first_due_us` is when the
    // earliest engine event not yet run is due (kNothingDue: none is pending).
    static constexpr uint64_t kNothingDue = UINT64_MAX;
    uint64_t advance(uint64_t first_due_us);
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
