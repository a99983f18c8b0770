#pragma once
// Objects a session creates in adapter RAM: frames, messages, command stacks,
// the monitor's data ring and RT buffers. Each has a RAM block from the
// allocator and a handle; the host-side parts (stack shadows, frame slots) are
// sized at creation so the engines never allocate while they run.

#include "varnix3.h"

#include <cstdint>
#include <vector>

namespace vx3 {

enum class Kind : uint8_t;

struct Object {
    virtual ~Object() = default;
    Kind kind{};
    int handle = 0;
    uint32_t address = 0;   // RAM word address of the block (space 1)
    uint32_t words = 0;
};

// Where the data words of a stack entry are read from at retrieval time.
enum class DataSource : uint8_t { none, ram, ram_ring, mode_store, word };

// The host copy of one command-stack entry; the four RAM words mirror part of it.
struct StackEntry {
    uint8_t status = MSP_ENTRY_EMPTY;
    bool fresh = false;   // written and not yet retrieved with "next"
    uint16_t format = 0, word_count = 0, command = 0, command2 = 0;
    uint16_t status_word = 0, status2 = 0, errors = 0, time_tag = 0, data_address = 0;
    DataSource source = DataSource::none;
    uint16_t mode_slot = 0;              // DataSource::mode_store: class << 6 | T/R << 5 | mode code
    uint16_t word = 0;                   // DataSource::word: the one data word itself
    uint32_t ring_base = 0, ring_words = 0;
};

// A ring of 4-word entries in RAM with its shadow and the positions of writer and reader.
struct CommandRing {
    uint32_t base = 0;   // RAM address of entry 0
    std::vector<StackEntry> entries;
    uint32_t write_index = 0;
    uint32_t read_index = 0;
    uint32_t size() const { return uint32_t(entries.size()); }
};

struct Message : Object {
    uint16_t format = 0;
    uint16_t control = 0;     // BC control word
    uint16_t command = 0, command2 = 0;
    uint8_t data_words = 0;   // words of the format's data part (block size - 8)
    uint16_t data[32] = {};   // what the BC sends
    static constexpr uint32_t kDataOffset = 8;
};

struct FrameSlot {
    Message *message = nullptr;
    uint16_t gap_us = 0;
};

struct Frame : Object {
    uint16_t period = 0;      // 100-us units
    uint32_t capacity = 0;
    std::vector<FrameSlot> slots;
    CommandRing ring;
    bool broken = false;      // one of its messages was destroyed: it can no longer run
    static constexpr uint32_t kHeaderWords = 8;
};

struct StackObject : Object {   // RT command stack or MT command stack
    CommandRing ring;
};

struct DataRing : Object {      // MT data stack
    uint32_t next = 0;          // offset of the next word to write
};

struct Buffer : Object {        // RT subaddress buffer of 32 words
    uint16_t last_count = 0;    // words of the last message received into it
    static constexpr uint32_t kWords = 32;
};

// A half-open range of RAM words.
struct Range {
    uint32_t begin = 0, end = 0;
};

// First fit over a window, skipping reserved ranges.
class Allocator {
public:
    void reset(uint32_t window_words, std::vector<Range> reserved);
    bool allocate(uint32_t words, uint32_t &address);
    void release(uint32_t address);
    void clear() { used_.clear(); }

private:
    uint32_t limit_ = 0;
    std::vector<Range> reserved_;
    std::vector<Range> used_;   // sorted by begin
};

} // namespace vx3
