#pragma once
// The record of one bus message as every trace operation reads and writes it: the
// adapter library's 88-byte record followed by the message's time after the trace's
// base time. Traces keep two marks of their own in the word count.

#include "framework/core/msp_wrappers.h"

#include <cstddef>
#include <cstdint>

namespace trace {

struct Message : msp_Message {
    // Only the time is set: whoever reads a message into it fills the library bytes,
    // and a file record leaves the bytes it does not store as they were.
    Message() : time(0) {}

    static constexpr uint16_t kRollOverMark = 0x80;    // the adapter's stack ran over before it
    static constexpr uint16_t kSupersededMark = 0x100; // a later receive replaced its data buffer

    uint16_t dataWordCount() const { return wordCount & 0xFE7F; }
    bool isRollOver() const { return (wordCount & kRollOverMark) != 0; }
    bool isSuperseded() const { return (wordCount & kSupersededMark) != 0; }
    void setRollOver() { wordCount |= kRollOverMark; }
    void setSuperseded() { wordCount |= kSupersededMark; }

    uint64_t time; // microseconds after the trace's base time
};

// Message formats (the record's `format`); bit 3 marks the broadcast formats.
enum MessageFormat : uint16_t {
    kBcToRt = 1,
    kRtToBc = 2,
    kRtToRt = 3,
    kModeNoData = 4,
    kModeDataToRt = 5,
    kModeDataFromRt = 6,
    kBroadcastBcToRt = 9,
    kBroadcastRtToRt = 11,
    kBroadcastModeNoData = 12,
    kBroadcastModeData = 13,
};

static_assert(sizeof(msp_Message) == 88, "the adapter record is 88 bytes");
static_assert(sizeof(Message) == 96, "a trace message is the adapter record and a 64-bit time at 88");
static_assert(alignof(Message) == 8, "the time is a naturally aligned 64-bit word");
// The fields the traces read, at the offsets where the adapter library fills them.
static_assert(offsetof(msp_Message, format) == 0 && offsetof(msp_Message, wordCount) == 2 &&
                  offsetof(msp_Message, command) == 6 && offsetof(msp_Message, command2) == 8 &&
                  offsetof(msp_Message, data) == 10 && offsetof(msp_Message, status) == 74 &&
                  offsetof(msp_Message, status2) == 76 && offsetof(msp_Message, errors) == 80 &&
                  offsetof(msp_Message, timeTag) == 82,
              "the adapter record's fields lie where every reader expects them");

} // namespace trace
