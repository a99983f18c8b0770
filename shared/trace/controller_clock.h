#pragma once
// A bus controller's clock. The controller's timer starts at 0 with its start command and counts
// ticks of the timer unit, 65536 to a round; a controller's times count from that start, which is
// its trace's base time, and a reading of the timer tells the time since the start by adding the
// whole rounds that passed.
//
// Where the timer read 0 is placed on the watcher's clock: within the start command, as the
// watcher's clock read just before and after it bounds it, and a whole number of rounds before a
// reading of the timer went back by its value. A loaded machine may hold the start command, or a
// reading, for tens of milliseconds: each only bounds the moment, and together they place it
// where both allow. Once placed, every later reading made while the controller runs narrows it;
// the rounds of a reading are counted from it, not from the start command, which a hold may have
// moved half a round or more away from it.

#include <QtGlobal>

#include <cstdint>

namespace trace {

class ControllerClock {
public:
    explicit ControllerClock(int64_t unitUs);

    // The start command was given between these readings of the watcher's clock (milliseconds,
    // and microseconds).
    void commandGiven(qint64 fromMs, qint64 toMs, qint64 fromUs, qint64 toUs);
    bool commandTimed() const { return command_from_ms_ >= 0; }
    qint64 commandFromMs() const { return command_from_ms_; }
    qint64 commandToMs() const { return command_to_ms_; }
    // No start command was timed: the controller started about when the watcher's clocks did,
    // at `clockUs` (which tells the round of the first reading, not where in it the start lies).
    void startedAbout(qint64 clockUs);

    // A reading `timer` of the controller's timer, made while it ran between two readings of the
    // watcher's clock (microseconds): where the timer read 0, on the round nearest to where it
    // was placed before (at first, to the start command). A reading whose clock readings lie half
    // a round apart or more cannot be placed within one round: it is not used.
    void read(uint16_t timer, qint64 beforeUs, qint64 afterUs);
    // Whether a reading placed where the timer read 0.
    bool zeroPlaced() const { return placed_; }
    // The watcher's clock (microseconds) when the timer read 0: the middle of what the start
    // command and the readings allow (before any reading, of the start command).
    qint64 zeroUs() const { return zero_from_us_ + (zero_to_us_ - zero_from_us_) / 2; }
    // How far apart the moments lie that the start command and the readings allow.
    qint64 widthUs() const { return zero_to_us_ - zero_from_us_; }
    // The time since the start (microseconds) when the timer read `timer` between two readings
    // of the watcher's clock: its value plus the whole rounds since the timer read 0. False where
    // that is not placed yet, or the reading cannot be placed within one round.
    bool sinceStartUs(uint16_t timer, qint64 beforeUs, qint64 afterUs, int64_t& out) const;

private:
    int64_t unit_us_;
    int64_t round_us_;
    qint64 command_from_ms_ = -1; // -1: no start command timed
    qint64 command_to_ms_ = -1;
    // Where the timer read 0 lies, on the watcher's clock.
    qint64 zero_from_us_ = 0;
    qint64 zero_to_us_ = 0;
    bool placed_ = false;
    // The window bounds the start (a start command timed), rather than only telling the round
    // nearest to it.
    bool bounds_ = false;
};

} // namespace trace
