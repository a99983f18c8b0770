#pragma once
// Per-adapter state of the session and of the bus engines. Plain data: the
// behaviour lives in session.cpp, bc.cpp, rt.cpp, mt.cpp and bus.cpp.

#include "objects.h"
#include "word_faults.h"

#include <memory>

namespace vx3 {

constexpr int kMaxAdapters = 16;

// What one terminal decided about one command. Worked out when the message
// starts and applied when it ends, so a reset in between leaves no trace.
struct RtDecision {
    int device = -1;
    bool broadcast = false;
    bool answers = false;        // sends a status word
    bool illegal = false;
    bool busy = false;
    bool stores = false;         // keeps the received data words
    bool keeps_last = false;     // mode codes 2 and 18 leave the kept status and command alone
    uint16_t command = 0;        // the command it acted on
    uint16_t command2 = 0;       // RT->RT receiver: the transmit command
    uint16_t status = 0;
    uint8_t words_out = 0;       // data words sent after the status
    uint16_t data_out[32] = {};
    Buffer *buffer = nullptr;    // buffer read or written
    uint16_t entry_format = 0;
    uint16_t entry_word_count = 0;
    uint16_t entry_errors = 0;
    uint16_t mode_slot = 0xFFFF; // class << 5 | code of the mode-code store used, or none
};

enum class Outcome : uint8_t { complete, no_response, collision, missing_data, broadcast };

struct Attempt {
    uint64_t start = 0, end = 0;
    int channel = 0;   // 0 A, 1 B
};

// One BC message on the bus, with up to two retries.
struct Transaction {
    int bus = 0;
    int source_device = -1;
    uint16_t format = 0, command = 0, command2 = 0;
    uint8_t bc_words = 0;        // data words the BC sends
    const uint16_t *bc_data = nullptr;
    Outcome outcome = Outcome::complete;
    uint16_t status = 0, status2 = 0;
    bool status_seen = false, status2_seen = false;
    uint8_t data_words = 0;      // data words on the bus, from whoever sent them
    uint16_t data[32] = {};
    Attempt attempts[3];
    int attempt_count = 0;
    RtDecision rts[kMaxAdapters];
    int rt_count = 0;
};

// The words of a transaction that every stack entry records, whoever keeps the stack.
inline StackEntry entry_words_of(const Transaction &t)
{
    StackEntry entry;
    entry.format = t.format;
    entry.command = t.command;
    entry.command2 = t.command2;
    entry.status_word = t.status;
    entry.status2 = t.status2;
    return entry;
}

struct Session {
    std::vector<std::unique_ptr<Object>> objects;
    Allocator allocator;
};

struct BcState {
    Frame *loaded = nullptr;
    int repeat = MSP_BC_ONCE;
    bool running = false;
    bool pass_active = false;
    bool in_message = false;        // a transaction is on the bus until next_time
    bool stop_at_pass_end = false;
    bool stop_after_message = false;
    uint64_t pass_start = 0;
    uint64_t message_start = 0;
    uint64_t next_time = 0;         // start of the next message, or end of the one on the bus
    uint32_t next_slot = 0;
    uint8_t prior_entry_status = 0; // restored when a reset abandons the message
    uint16_t passes_completed = 0;  // since the last start, modulo 65536 (register 0x26)
    bool started = false;           // since the last mode selection: the count is readable
    bool frozen = false;
    uint64_t frozen_at = 0;
    Transaction pending;
};

struct RtState {
    StackObject *stack = nullptr;   // loaded command stack
    Buffer *bindings[3][32] = {};   // [kind][sa]
    uint16_t last_status = 0;
    uint16_t last_command = 0;
    uint16_t mode_store[2][64] = {};   // [class][T/R << 5 | code]
};

// The word decoder of a monitor on one channel: the message it is building from word events.
struct MtDecoder {
    enum class Phase : uint8_t { idle, command_data, awaiting_status, terminal_data, done };
    Phase phase = Phase::idle;
    uint16_t command = 0, command2 = 0;
    uint16_t status = 0, status2 = 0;
    uint8_t statuses_seen = 0;      // status words taken so far (RT->RT has two)
    uint8_t awaited_rt = 0;         // the terminal whose status comes next
    uint8_t expected = 0;           // data words of the stage in progress
    uint8_t positions = 0;          // words seen in that stage, taken or not
    uint8_t data_words = 0;
    uint16_t data[32] = {};
    uint16_t errors = 0;            // entry error bits found so far, without the error flag
    uint64_t start = 0;             // ns: start of the command word
    uint64_t last_end = 0;          // ns: end of the last word of the message
    uint64_t due = 0;               // ns: when the stage in progress ends by silence
};

struct MtState {
    StackObject *commands = nullptr;
    DataRing *data = nullptr;
    bool recording = false;
    MtDecoder decoders[2];          // channels A and B, decoded apart as a dual-bus monitor does
};

// One word on the word level of a bus: a generator word or a terminal's answer to one.
struct BusWord {
    uint64_t start = 0, end = 0;   // ns
    int channel = 0;               // 0 A, 1 B
    int source_device = -1;
    uint16_t value = 0;
    bool command_sync = false;     // command/status sync, else data sync
    bool valid = true;             // a receiver can take it: no fault
    WordFault fault = WordFault::none;
};

// The word generator (WG mode): where it stands in its program and the monitored block it has open.
struct WgState {
    enum class Phase : uint8_t { idle, item, waiting, block };
    static constexpr uint32_t kMaxPairs = 255;

    Phase phase = Phase::idle;
    uint32_t pc = 0;
    uint16_t capture_cursor = 256;
    uint64_t next = 0;              // ns: when the engine acts next
    uint64_t program_start = 0;     // ns: start of the current pass through the program (Loop)
    // Timing of generated words.
    uint64_t previous_item_end = 0;
    uint64_t last_block_end = 0;    // end of the last monitored block or pause
    uint64_t channel_end[2] = {};   // end of the previous word on each channel
    uint64_t previous_word_start = 0;
    uint64_t generation_end = 0;    // the latest end of anything produced so far
    // The monitored block in progress.
    bool infinite = false;
    bool closing = false;           // finite block past its window, waiting for a word to end
    uint64_t window_start = 0, window_end = 0;
    uint64_t last_capture_end = 0;
    uint32_t slot = 0;              // generator-RAM address of the block's slot word
    uint32_t pairs = 0;
    uint16_t captured[kMaxPairs][2] = {};
};

// The word decoder of a terminal: the message it is taking in word by word.
struct RtWordState {
    enum class Phase : uint8_t { idle, data, transmitter_status, decide };
    Phase phase = Phase::idle;
    int channel = 0;
    uint16_t command = 0, command2 = 0;
    uint16_t transmitter_status = 0;
    bool broadcast = false;
    uint8_t expected = 0, received = 0;
    uint16_t data[32] = {};
    uint16_t failure = 0;           // entry errors of a message taken in badly, 0 when fine
    uint64_t message_start = 0;     // ns
    uint64_t last_end = 0;          // ns: end of the last word of the message
    uint64_t decide_at = 0;         // ns
};

} // namespace vx3
