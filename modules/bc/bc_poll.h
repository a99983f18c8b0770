#pragma once
// The polling thread of one bus-controller run: about once a millisecond it counts completed
// frames (calling the window's completion handler on this thread with the passes completed
// since the start, at each look that finds more than the look before), and ends with disabled()
// when the bus controller stops or makes no progress for 100 ms of adapter time, or with
// error(code) when a library call fails.

#include "framework/core/status_latches.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>

namespace bc {

class Ace;

class Poll : public QThread {
    Q_OBJECT
public:
    // `passes`: the passes completed since the start, as far as the thread knows them now.
    using CompletionFunction = void (*)(void* target, uint64_t passes);
    // Passes completed since the start that another reader of the adapter found (the trace's
    // reader of the frame, which tells them from the stack and the timer); thread-safe.
    using FoundPasses = std::function<uint64_t()>;

    // Adapter time without progress after which the bus controller counts as stuck.
    static constexpr int kStallLimitUs = 100000;

    // Joins the keeper of the register-6 latches of the controller's handle: build it after
    // the adapter is opened and before the controller starts.
    Poll(Ace* ace, void* completion_target, CompletionFunction completion);
    ~Poll() override;

    // Register 0 := 0x0008 (latched when the cache is active); false when a call fails.
    bool openInterrupts();
    // An adapter without a count of passes: passes the latch of register 6 cannot tell apart
    // (several completed between two reads show as one) are taken from `found` as well. Set
    // before the thread starts.
    void setFoundPasses(FoundPasses found) { foundPasses_ = std::move(found); }
    // Reads register 6 (through the keeper of its latches: a dump of the adapter's registers
    // takes nothing from it, from the poll's construction on) and the adapter's count of
    // passes: calls the completion handler when passes completed since its last call,
    // answers bit 15. 0, or the failing library code.
    int countFrames();
    // The passes completed since the start, counted again now (the handler asks after it
    // wrote a stop: a pass may have ended meanwhile). Polling thread only.
    uint64_t passesNow();
    // The passes that completed after the thread's last count (the run has stopped, the
    // thread has ended). GUI thread.
    int passesAfterTheThread();
    // The adapter keeps no count of passes: they are counted by the latch of register 6,
    // which shows several passes completed between two reads as one, and by `found`.
    bool countsByLatch() const { return byLatch_.load(); }
    // Sets the stop request and waits for the thread to end. GUI thread.
    void stopAndWait();

    bool frameDone() const { return frameDone_.load(); }

signals:
    void disabled();
    void error(int code);

protected:
    void run() override;

private:
    void closeInterrupts();
    void refreshRegisters();
    bool cacheActive() const;
    // Debug line and error(code).
    void fail(const char* format, int code);
    bool stopRequested() const { return stopRequested_.load(); }
    // The passes completed since the last call, by the adapter's count (which begins at 0
    // with the start), or by the latch when the adapter has none. 0, or the failing code.
    int newPasses(int status, int& passes);
    // What the other reader found, read before the latch (0 where the adapter counts).
    uint64_t foundBeforeTheLatch() const;
    // Adds `passes` newly counted; passes `found` by the other reader count too.
    void addPasses(int passes, uint64_t found);

    Ace* ace_; // not owned
    void* completionTarget_;
    CompletionFunction completion_;
    std::atomic<bool> frameDone_{false};
    std::atomic<bool> stopRequested_{false};
    uint16_t passesCounted_ = 0; // the adapter's count as last read
    uint64_t passes_ = 0;        // completed since the start, as known
    uint64_t passesHanded_ = 0;  // as last handed to the handler
    FoundPasses foundPasses_;
    std::atomic<bool> byLatch_{false};
    // This run's share of the register-6 latches of the controller's handle (the pass bit and
    // bit 15), from before the controller starts: a pass whose bit another reader read
    // between the start and the thread's first look is still this run's.
    mko::core::StatusLatchReader latches_;
};

// Microseconds per count of register 5 for a time-unit code (virtual register 0x20380).
int time_unit_us(int code);
// Adapter time from `base` to `now` of the 16-bit counter, wrap included: exact when less
// than one round of the counter lies between the two readings.
qint64 elapsed_us(int base, int now, int unit_us);

} // namespace bc
