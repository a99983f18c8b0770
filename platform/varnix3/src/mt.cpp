/*
 * Stores monitored bus messages in adapter RAM: data words go into the data ring, and an entry
 * describing them goes into the command ring. Whole transactions arrive through record, which
 * works out their error bits, while messages decoded word by word reach record_decoded with theirs
 * already set. Both pass the selection table, which select edits. The rings must be loaded before
 * recording, since record_decoded uses them without a check of its own.
 */
#include "mt.h"

#include "bus.h"
#include "chip.h"
#include "mt_words.h"
#include "command_word.h"
#include "ring.h"
#include "port.h"

#include <algorithm>

namespace vx3::mt {

namespace {

constexpr uint32_t kSelectionTable = 640;
constexpr uint16_t kRingWrapLatch = 0x0800;

constexpr uint16_t kError = 0x1000;
constexpr uint16_t kNoResponse = 0x0200;
constexpr uint16_t kCollision = 0x0400;
constexpr uint16_t kMissingData = 0x0020;   // a word-count error
// Shares its bit with kCollision: a collision gives 0x1400, missing data 0x1420.
constexpr uint16_t kFormatError = 0x0400;
constexpr uint16_t kBusB = 0x2000;

// RT 3, transmit, subaddress 2 gives 3*64 + 32 + 2 = 226, which is bit 2 of RAM word 640 + 14.
uint32_t selection_index(uint16_t cw)
{
    const CommandWord c(cw);
    return uint32_t(c.rt) << 6 | uint32_t(c.tr) << 5 | c.sa;
}

bool selected(Library &lib, Adapter &adapter, uint16_t cw)
{
    const uint32_t s = selection_index(cw);
    uint16_t word = 0;
    port::read(lib, adapter, NULL_SPACE_RAM, kSelectionTable + (s >> 4), word);
    return (word >> (s & 15)) & 1;
}

uint16_t errors_of(Outcome outcome)
{
    switch (outcome) {
    case Outcome::complete:
    case Outcome::broadcast: return kAllPresent;
    case Outcome::no_response: return kError | kNoResponse;
    case Outcome::collision: return kError | kCollision;
    case Outcome::missing_data: return kError | kFormatError | kMissingData;
    }
    return 0;
}

// The monitor sees the whole message as its word level would: words missing are a word-count
// error, reported as a format error too; an RT->RT receiver left without data does not answer.
uint16_t errors_of(const Transaction &t)
{
    uint16_t errors = errors_of(t.outcome);
    // With no second status seen, 0x1420 becomes 0x1620.
    if (t.format == 3 && t.outcome == Outcome::missing_data && !t.status2_seen)
        errors |= kNoResponse;
    return errors;
}

} // namespace

int32_t start(Adapter &adapter)
{
    if (adapter.mt.commands == nullptr || adapter.mt.data == nullptr)
        return MSP_ERR_NOT_LOADED;
    adapter.mt.recording = true;
    mtword::reset(adapter);
    return 0;
}

void stop(Adapter &adapter)
{
    adapter.mt.recording = false;
    mtword::reset(adapter);   // a message half decoded is not recorded
}

void record(Library &lib, Adapter &adapter, const Transaction &t, const Attempt &attempt)
{
    record_decoded(lib, adapter, t, attempt, errors_of(t));
}

void record_decoded(Library &lib, Adapter &adapter, const Transaction &t, const Attempt &attempt, uint16_t errors)
{
    if (!selected(lib, adapter, t.command))
        return;
    MtState &mt = adapter.mt;
    DataRing &data = *mt.data;
    bool wrapped = false;

    StackEntry entry = entry_words_of(t);
    entry.word_count = t.data_words;
    entry.errors = uint16_t(errors | (attempt.channel == 1 ? kBusB : 0));
    entry.time_tag = chip::time_tag_at(lib, adapter, attempt.start / bus::kNsPerUs);
    // Taken before the loop below moves data.next, so that it points at the message's first word.
    entry.data_address = uint16_t(data.address + data.next);
    entry.source = t.data_words > 0 ? DataSource::ram_ring : DataSource::none;
    entry.ring_base = data.address;
    entry.ring_words = data.words;
    for (uint32_t i = 0; i < t.data_words; ++i) {
        port::write(lib, adapter, NULL_SPACE_RAM, data.address + data.next, t.data[i]);
        // With 64 words and next at 62, four words land at offsets 62, 63, 0 and 1; filling the
        // last word exactly counts as a wrap too.
        data.next = (data.next + 1) % data.words;
        wrapped = wrapped || data.next == 0;
    }
    bool command_wrap = false;
    ring::append(lib, adapter, mt.commands->ring, entry, command_wrap);
    ++adapter.stats.mt_entries;
    if (wrapped || command_wrap) {
        ++adapter.stats.ring_wraps;
        chip::latch_status(adapter, lib, kRingWrapLatch);
    }
}

int32_t select(Library &lib, Adapter &adapter, uint16_t cw0, uint16_t cw1, bool on)
{
    const CommandWord a(cw0), b(cw1);
    // The two command words are corners of the box in either order, both included: RT 1 receive
    // subaddress 0 to RT 1 transmit subaddress 31 covers 64 bits, in words 644 to 647.
    for (uint32_t rt = std::min(a.rt, b.rt); rt <= std::max(a.rt, b.rt); ++rt)
        for (uint32_t tr = std::min(a.tr, b.tr); tr <= std::max(a.tr, b.tr); ++tr)
            for (uint32_t sa = std::min(a.sa, b.sa); sa <= std::max(a.sa, b.sa); ++sa) {
                const uint32_t s = rt << 6 | tr << 5 | sa;
                const uint32_t address = kSelectionTable + (s >> 4);
                uint16_t word = 0;
                // Sixteen selections share a word, so it is read and rewritten to keep the others;
                // an error midway leaves the earlier changes in place.
                if (const int32_t e = port::read(lib, adapter, NULL_SPACE_RAM, address, word))
                    return e;
                const uint16_t bit = uint16_t(1u << (s & 15));
                word = on ? uint16_t(word | bit) : uint16_t(word & ~bit);
                if (const int32_t e = port::write(lib, adapter, NULL_SPACE_RAM, address, word))
                    return e;
            }
    return 0;
}

} // namespace vx3::mt
