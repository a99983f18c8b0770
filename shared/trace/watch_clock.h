#pragma once
// The monotonic millisecond clock of the trace watchers. The program uses the steady
// clock; tests hand in a clock they move themselves.

#include <QElapsedTimer>

#include <atomic>

namespace trace {

class WatchClock {
public:
    virtual ~WatchClock() = default;
    // Milliseconds from some fixed point; never decreases.
    virtual qint64 nowMs() = 0;
};

class SteadyClock : public WatchClock {
public:
    SteadyClock() { timer_.start(); }
    qint64 nowMs() override { return timer_.elapsed(); }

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
