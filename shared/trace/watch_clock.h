#pragma once
// The monotonic clock of the trace watchers, in milliseconds and, where it can tell them, in
// microseconds. The program uses the steady clock; tests hand in a clock they move themselves.

#include <QElapsedTimer>

#include <atomic>

namespace trace {

class WatchClock {
public:
    virtual ~WatchClock() = default;
    // Milliseconds from some fixed point; never decreases.
    virtual qint64 nowMs() = 0;
    // Microseconds from the same point; a clock that counts only milliseconds tells them.
    virtual qint64 nowUs() { return nowMs() * 1000; }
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
