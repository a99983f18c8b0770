#pragma once
// The monotonic clock of the trace watchers, in milliseconds and, where it can tell them, in
// microseconds, and the wall clock that dates their traces. The program uses the steady clock
// and the system's; tests hand in a clock they move themselves.

#include <QElapsedTimer>

#include <atomic>
#include <chrono>

namespace trace {

class WatchClock {
public:
    virtual ~WatchClock() = default;
    // Milliseconds from some fixed point; never decreases.
    virtual qint64 nowMs() = 0;
    // Microseconds from the same point; a clock that counts only milliseconds tells them.
    virtual qint64 nowUs() { return nowMs() * 1000; }
    // Microseconds since the epoch.
    virtual qint64 wallUs()
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

class SteadyClock : public WatchClock {
public:
    SteadyClock() { timer_.start(); }
    qint64 nowMs() override { return timer_.elapsed(); }
    qint64 nowUs() override { return timer_.nsecsElapsed() / 1000; }

private:
    QElapsedTimer timer_;
};

// A clock that moves only when told to.
class ManualClock : public WatchClock {
public:
    qint64 nowMs() override { return ms_.load(); }
    void advance(qint64 ms) { ms_ += ms; }

private:
    std::atomic<qint64> ms_{0};
};

} // namespace trace
