#pragma once
// The mirror of an adapter's command stack: a fixed ring with one entry per stack
// position. Only the deltas between neighbouring entries are kept, so a message's time
// is the sum of the deltas after the oldest entry. The base time is the oldest entry's
// time to the microsecond, so a message keeps its time as older entries leave the ring.

#include "shared/trace/trace.h"

#include <vector>

namespace trace {

class Device;

class StackTrace : public Trace {
    Q_OBJECT
public:
    // Takes the ring size from the device's command stack.
    StackTrace(const Device& device, uint16_t mode);

    struct ExtraMesData {
        uint64_t delta = 0;       // microseconds after the entry before it in ring order
        bool rollOver = false;
        bool superseded = false;
    };

    uint32_t stackSize() const { return stack_size_; }
    // Ring position of the oldest entry.
    uint32_t start() const;

    // Filling the ring belongs to its watcher, which holds the mutex around these.
    void setEntry(uint32_t position, const msp_Message& message) { messages_[position] = message; }
    ExtraMesData& extra(uint32_t position) { return extras_[position]; }
    void setStart(uint32_t position) { start_ = position; }
    void setCount(uint32_t count) { count_ = count; }
    uint32_t count() const { return count_; }
    // The time of the oldest entry: whole milliseconds and the microseconds past them,
    // kept as is (nothing else to update for a ring).
    void setBaseTimeInPlace(const QDateTime& time, uint64_t microseconds = 0)
    {
        baseTime_ = time;
        base_microseconds_ = microseconds;
    }

    uint64_t baseMicroseconds() const override;
    // The oldest entry leaves as the watcher keeps more: every index moves then.
    bool listedRecordsMove() const override { return true; }

protected:
    bool getMessage(unsigned index, Message& out) override;
    bool getMessages(unsigned first, unsigned count, Message* out) override;

private:
    // Message `index` at ring position start + index with the given time.
    void fill(unsigned index, uint64_t time, Message& out) const;

    const uint32_t stack_size_;
    uint32_t start_ = 0;
    uint64_t base_microseconds_ = 0;
    std::vector<ExtraMesData> extras_;
    std::vector<msp_Message> messages_;
};

} // namespace trace
