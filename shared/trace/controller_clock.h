#pragma once
// A bus controller's clock. The controller's timer starts at 0 with its start command and counts
// ticks of the timer unit, 65536 to a round; a controller's times count from that start, which is
// its trace's base time. The start lies within the start command, as the watcher's clock read
// just before and after it bounds it, and a whole number of rounds before a reading of the timer
// went back by its value.

#include <QtGlobal>

#include <cstdint>

namespace trace {

class ControllerClock {
public:
    explicit ControllerClock(int64_t unitUs);

    // The start command was given between these readings of the watcher's clock.
    void commandGiven(qint64 fromMs, qint64 toMs, qint64 fromUs, qint64 toUs);
    bool commandTimed() const { return command_from_ms_ >= 0; }
    qint64 commandFromMs() const { return command_from_ms_; }
    qint64 commandToMs() const { return command_to_ms_; }
    qint64 commandFromUs() const { return command_from_us_; }
    qint64 commandToUs() const { return command_to_us_; }

    // The wall times (microseconds since the epoch) the start lies between: its start command's,
    // or where none was timed, when the watcher's clocks started.
    void startBetween(int64_t fromWallUs, int64_t toWallUs);
    // Wall time (microseconds since the epoch) when the timer read 0, from its reading `timer`
    // between two wall readings (`known` false: the reading failed).
    int64_t startWallUs(bool known, uint16_t timer, int64_t beforeWallUs, int64_t afterWallUs) const;

private:
    int64_t unit_us_;
    int64_t start_wall_from_us_ = 0;
    int64_t start_wall_to_us_ = 0;
    // The watcher's clock just before and after the start command; -1 when not given.
    qint64 command_from_ms_ = -1;
    qint64 command_to_ms_ = -1;
    qint64 command_from_us_ = 0; // the same in microseconds
    qint64 command_to_us_ = 0;
};

} // namespace trace
