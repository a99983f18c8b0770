#pragma once
// A terminal's records show the words their data buffer holds when the watcher reads them, not
// those the message carried: a later receive into the same buffer replaces them. A later one
// of the same poll marks the earlier record superseded (Device::exchangeLastIndex). But the
// adapter goes on storing messages while a poll reads its batch, and one of those may write a
// buffer before the batch's record of it was read. Those messages are the first ones the next
// batch holds (the reader tells how many: CommandStackReader::storedWhileRead()); this keeps the
// last record of each buffer from one batch to the next, and finds those that one of them may
// have written over. After messages were lost, any of the lost ones may have: all are found.

#include <array>
#include <cstdint>
#include <vector>

#include "shared/trace/device.h"

namespace trace {

class BufferRewrites {
public:
    // Every message of the next batch may have been stored while the batch was read.
    static constexpr uint32_t kAllOfTheNext = UINT32_MAX;

    explicit BufferRewrites(const Device& device);

    // While a batch is stored: the record at `index` (the watcher's: a trace file's record, a
    // stack ring's entry) is `message`.
    void stored(const Message& message, int index);
    // Once the batch is stored: the next batch begins at stack entry `nextPosition`, and its first
    // `storedWhileRead` messages were stored while this batch's data were read.
    void batchStored(uint32_t nextPosition, uint32_t storedWhileRead);

    // The next batch, oldest first, before it is stored.
    struct NextMessage {
        const Message* message;
        uint32_t position;
        bool lossBefore;
    };
    // The records of the batch stored before whose data buffer a message of `next` may have
    // written before they were read: they are to be marked superseded (each once).
    std::vector<int> rewrittenBy(const std::vector<NextMessage>& next);
    // The records of the batch stored last whose data buffer a message stored while the batch was
    // read, and not read yet, may have written: nothing confirms their words until the next batch
    // is read (rewrittenBy() then marks those it wrote).
    std::vector<int> notConfirmedYet() const;

private:
    const Device& device_;
    // The last record of each buffer in the batch being stored, and in the batch stored before.
    std::array<int, Device::kDataBuffers> storing_{};
    std::array<int, Device::kDataBuffers> carried_{};
    uint32_t next_position_ = 0;
    uint32_t stored_while_read_ = 0;
};

} // namespace trace
