/*
 * Keeps a command ring in two copies: a full host entry and four RAM words that mirror part of it.
 * append advances the writer and hands the entry to write_at, which marks it fresh; retrieve turns
 * an entry back into a message record and fetches the data words from wherever the entry's source
 * says. Entries are read from the host copy, so a change made to the four RAM words alone does not
 * show.
 */
#include "ring.h"

#include "port.h"

#include <cstring>

namespace vx3::ring {

namespace {

constexpr uint16_t kEntryComplete = 0x8000;

// Errors 0x1620 read back as 0x9620 in word 0; an entry never written gives 0 for any word.
uint16_t entry_word(const StackEntry &entry, int word)
{
    if (entry.status == MSP_ENTRY_EMPTY)
        return 0;
    switch (word) {
    case 0: return uint16_t(kEntryComplete | entry.errors);
    case 1: return entry.time_tag;
    case 2: return entry.data_address;
    default: return entry.command;
    }
}

// Data are read now, not when the entry was written: a later receive into the
// same buffer shows through an older entry, as on the adapter.
int32_t read_data(Library &lib, Adapter &adapter, const StackEntry &entry, uint16_t *data)
{
    // The record's data array holds 32 words.
    const uint32_t n = entry.word_count > 32 ? 32 : entry.word_count;
    switch (entry.source) {
    case DataSource::none: return 0;
    case DataSource::word:
        data[0] = entry.word;
        return 0;
    case DataSource::mode_store:
        // Slot 112 (class 1, T/R 1, code 16) reads mode_store[1][48].
        data[0] = adapter.rt.mode_store[(entry.mode_slot >> 6) & 1][entry.mode_slot & 63];
        return 0;
    case DataSource::ram:
        for (uint32_t i = 0; i < n; ++i)
            if (const int32_t e = port::read(lib, adapter, NULL_SPACE_RAM, entry.data_address + i, data[i]))
                return e;
        return 0;
    case DataSource::ram_ring: {
        const uint32_t offset = entry.data_address - entry.ring_base;
        for (uint32_t i = 0; i < n; ++i) {
            // For a ring of 64 words at 1000 and data at 1062, four words come from 1062, 1063,
            // 1000 and 1001.
            const uint32_t address = entry.ring_base + (offset + i) % entry.ring_words;
            if (const int32_t e = port::read(lib, adapter, NULL_SPACE_RAM, address, data[i]))
                return e;
        }
        return 0;
    }
    }
    return 0;
}

int32_t fill_record(Library &lib, Adapter &adapter, const StackEntry &entry, uint32_t index, msp_Message &out)
{
    std::memset(&out, 0, sizeof out);
    // An empty entry succeeds with an all-zero record.
    if (entry.status == MSP_ENTRY_EMPTY)
        return 0;
    out.format = entry.format;
    out.wordCount = entry.word_count;
    out.lib4 = entry_word(entry, 0);
    out.command = entry.command;
    out.command2 = entry.command2;
    out.status = entry.status_word;
    out.status2 = entry.status2;
    out.lib78 = entry.data_address;
    out.errors = entry.errors;
    out.timeTag = entry.time_tag;
    out.lib84[0] = uint16_t(index);
    return read_data(lib, adapter, entry, out.data);
}

} // namespace

int32_t write_at(Library &lib, Adapter &adapter, CommandRing &ring, uint32_t index, StackEntry entry)
{
    entry.status = MSP_ENTRY_COMPLETE;
    entry.fresh = true;
    // The host copy is stored before the RAM words, so the entry can be retrieved even if a write
    // below fails.
    ring.entries[index] = entry;
    const uint32_t base = ring.base + 4 * index;
    for (int word = 0; word < 4; ++word)
        if (const int32_t e = port::write(lib, adapter, NULL_SPACE_RAM, base + uint32_t(word), entry_word(entry, word)))
            return e;
    return 0;
}

int32_t append(Library &lib, Adapter &adapter, CommandRing &ring, const StackEntry &entry, bool &wrapped)
{
    wrapped = false;
    if (ring.size() == 0)
        return 0;
    const uint32_t index = ring.write_index;
    // The writer moves on without looking whether the entry it replaces was read. In a ring of 4,
    // writing index 3 moves it to 0 and reports the wrap.
    ring.write_index = (index + 1) % ring.size();
    wrapped = ring.write_index == 0;
    return write_at(lib, adapter, ring, index, entry);
}

int32_t retrieve(Library &lib, Adapter &adapter, CommandRing &ring, uint16_t index, msp_Message &out)
{
    if (index == MSP_NEXT_MESSAGE) {
        if (ring.size() == 0)
            return MSP_ERR_NO_NEXT_MESSAGE;
        StackEntry &entry = ring.entries[ring.read_index];
        if (!entry.fresh)
            return MSP_ERR_NO_NEXT_MESSAGE;
        const uint32_t at = ring.read_index;
        if (const int32_t e = fill_record(lib, adapter, entry, at, out))
            return e;
        // Cleared only once the record is filled, so after a failed read the same message is still
        // next.
        entry.fresh = false;
        ring.read_index = (at + 1) % ring.size();
        return 0;
    }
    if (index >= ring.size())
        return MSP_ERR_INDEX_OUT_OF_RANGE;
    // Reading by index leaves fresh and the read position alone, so it does not consume the
    // message.
    return fill_record(lib, adapter, ring.entries[index], index, out);
}

int32_t read_word(const CommandRing &ring, int entry, int word, uint16_t &value)
{
    // Stays 0xFFFF when the entry or word number is refused.
    value = 0xFFFF;
    if (entry < 0 || uint32_t(entry) >= ring.size())
        return MSP_ERR_INDEX_OUT_OF_RANGE;
    if (word < 0 || word > 3)
        return MSP_ERR_INVALID_PARAMETER;
    value = entry_word(ring.entries[size_t(entry)], word);
    return 0;
}

int32_t entry_status(const CommandRing &ring, int entry, int &status)
{
    status = -1;
    if (entry < 0 || uint32_t(entry) >= ring.size())
        return MSP_ERR_INDEX_OUT_OF_RANGE;
    status = ring.entries[size_t(entry)].status;
    return 0;
}

} // namespace vx3::ring
