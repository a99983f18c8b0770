/*
 * Works out how a remote terminal responds to a command word and records the outcome. decide()
 * fills an RtDecision from the registers, the legality and busy tables in RAM and the bound
 * buffers; apply() carries it out when the message ends, storing data, running mode-code effects
 * and appending a stack entry. record_bad_message() takes the place of that pair when the words
 * themselves were bad. The kept status and command in adapter.rt link one message to the next, so
 * decide() must run before the apply() of the same message replaces them.
 */
#include "rt.h"

#include "bus.h"
#include "chip.h"
#include "command_word.h"
#include "register_bits.h"
#include "ring.h"
#include "port.h"

namespace vx3::rt {

namespace {

// One bit per e (0 to 127), so the busy table takes eight words, 576 to 583. The legality table
// has two words per e, 768 to 1023. The session's reserved areas must match both ranges.
constexpr uint32_t kBusyTable = 576;
constexpr uint32_t kLegalityTable = 768;

constexpr uint16_t kStatusMessageError = 0x0400;
constexpr uint16_t kStatusBroadcastReceived = 0x0010;
constexpr uint16_t kStatusBusy = 0x0008;

constexpr uint16_t kEntryError = 0x1000;
constexpr uint16_t kEntryIllegal = 0x0040;
constexpr uint16_t kEntryNoResponse = 0x0200;
constexpr uint16_t kEntryMissingData = 0x0004;   // RT->RT transfer error
constexpr uint16_t kEntryFormatError = 0x0400;
constexpr uint16_t kEntryWordCount = 0x0020;
constexpr uint16_t kEntryBusB = 0x2000;
// Goes to chip::latch_status(), not into a stack entry, although the value equals kEntryError.
constexpr uint16_t kRingWrapLatch = 0x1000;

// Register bits the terminal looks at.
constexpr uint16_t kConfig2SyncSetsTimeTag = 0x0020;
constexpr uint16_t kConfig2SyncZeroesTimeTag = 0x0040;
constexpr uint16_t kConfig3ExtendedStatus = 0x0020;
constexpr uint16_t kConfig3IgnoreReceiveWhenBusy = 0x0008;
constexpr uint16_t kConfig4ExternalBitWord = 0x8000;
constexpr uint16_t kConfig4WithholdBitWordWhenBusy = 0x4000;
constexpr uint16_t kConfig4WithholdVectorWhenBusy = 0x2000;
constexpr uint16_t kConfig5GroupMessagesUnused = 0x0080;

constexpr uint8_t kCodeSync = 1;
constexpr uint8_t kCodeTransmitStatus = 2;
constexpr uint8_t kCodeVectorWord = 16;
constexpr uint8_t kCodeSyncWithData = 17;
constexpr uint8_t kCodeLastCommand = 18;
constexpr uint8_t kCodeBitWord = 19;

constexpr uint8_t kFlagAnswers = 0x01;
constexpr uint8_t kFlagLogs = 0x02;

uint16_t ram(Library &lib, Adapter &adapter, uint32_t address)
{
    // Starts at 0, which both tables read as legal and not busy.
    uint16_t value = 0;
    port::read(lib, adapter, NULL_SPACE_RAM, address, value);
    return value;
}

// The status flags in the layout register 7 selects. The basic layout's flags are active low.
uint16_t layout_bits(uint16_t config1, uint16_t config3)
{
    // The extended layout holds status bits 0 to 10 in register bits 1 to 11, active high: config1
    // 0x0010 gives 0x0008, busy.
    if (config3 & kConfig3ExtendedStatus)
        return uint16_t((config1 >> 1) & 0x07FF);
    // With config1 at 0 the five flags are all set and the result is 0x010F, busy included; 0x0F80
    // in config1 clears them.
    uint16_t bits = 0;
    if (!(config1 & 0x0800)) bits |= 0x0002;
    if (!(config1 & 0x0400)) bits |= 0x0008;
    if (!(config1 & 0x0200)) bits |= 0x0100;
    if (!(config1 & 0x0100)) bits |= 0x0004;
    if (!(config1 & 0x0080)) bits |= 0x0001;
    return bits;
}

// A set bit means illegal. Fields 0 to 15 are in the first word of the pair, 16 to 31 in the
// second: e = 33 with field 18 is bit 2 of word 768 + 66 + 1 = 835.
bool legality_bit(Library &lib, Adapter &adapter, uint32_t e, uint8_t field)
{
    const uint16_t word = ram(lib, adapter, kLegalityTable + 2 * e + (field >= 16 ? 1 : 0));
    return (word >> (field & 15)) & 1;
}

bool busy_bit(Library &lib, Adapter &adapter, uint32_t e)
{
    // Sixteen e values share a word: e = 33 is bit 1 of word 578.
    return (ram(lib, adapter, kBusyTable + (e >> 4)) >> (e & 15)) & 1;
}

uint16_t data_format(const CommandWord &c, bool broadcast)
{
    if (c.tr)
        return 2;
    return broadcast ? 9 : 1;
}

uint16_t mode_format(const CommandWord &c, bool broadcast)
{
    // Without a data word the direction makes no difference to the format; with one, a transmit
    // command gives 6 whether broadcast or not.
    if (!c.mode_with_data())
        return broadcast ? 12 : 4;
    if (c.tr)
        return 6;
    return broadcast ? 13 : 5;
}

void decide_data(Library &lib, Adapter &adapter, const CommandWord &c, bool broadcast, bool terminal_busy,
                 uint32_t e, RtDecision &d)
{
    // Register 2 is read only for a broadcast the terminal receives.
    const bool separate_broadcast =
        !c.tr && broadcast && (port::stored_register(lib, adapter, mspRR_CONFIG2) & kConfig2SeparateBroadcast) != 0;
    // Unless register 2 separates them, broadcasts land in the ordinary receive buffer of the
    // subaddress.
    const int kind = c.tr ? MSP_SA_TX : (separate_broadcast ? MSP_SA_BCAST_RX : MSP_SA_RX);
    // Set before the legality check on purpose of the log: an illegal command to a bound
    // subaddress still gets the buffer's address in its entry, with no data source.
    d.buffer = adapter.rt.bindings[kind][c.sa];
    d.entry_format = data_format(c, broadcast);
    // A subaddress without a buffer has nowhere to take data from or put it: illegal.
    if (d.illegal || d.buffer == nullptr) {
        d.illegal = true;
        return;
    }
    // Busy comes from the status flags for the whole terminal or from the table for this one e;
    // either is enough.
    d.busy = terminal_busy || busy_bit(lib, adapter, e);
    if (d.busy)
        d.status |= kStatusBusy;
    const uint8_t wc = c.word_count();
    if (c.tr) {
        // A busy terminal answers with its status alone, so no data word is picked up.
        if (d.busy)
            return;
        d.words_out = wc;
        // The words are copied now, so a later change to the buffer does not alter this answer.
        for (uint32_t i = 0; i < wc; ++i)
            d.data_out[i] = ram(lib, adapter, d.buffer->address + i);
        d.entry_word_count = wc;
        return;
    }
    // Busy alone does not stop reception: the data is still stored, with busy in the status,
    // unless register 3 says to ignore it.
    d.stores = !(d.busy && (port::stored_register(lib, adapter, mspRR_CONFIG3) & kConfig3IgnoreReceiveWhenBusy));
    if (d.stores)
        d.entry_word_count = wc;
}

void decide_mode(Library &lib, Adapter &adapter, const CommandWord &c, bool broadcast, bool terminal_busy,
                 RtDecision &d)
{
    d.entry_format = mode_format(c, broadcast);
    // Leaves keeps_last alone, so an illegal status or last-command request replaces the kept
    // status and command like any other message.
    if (d.illegal)
        return;
    const int cls = broadcast ? 1 : 0;
    // Same shape as e, with the mode code in place of the subaddress: a broadcast synchronise with
    // data (code 17, receive) is 64 + 17 = 81.
    const uint16_t slot = uint16_t(cls << 6 | c.tr << 5 | c.field);
    switch (c.field) {
    case kCodeTransmitStatus:
        // The answer is the status of the previous message, not the one built from the current
        // flags. keeps_last stops apply() from overwriting it, so the request can be repeated with
        // the same result.
        d.status = adapter.rt.last_status;
        d.keeps_last = true;
        return;
    case kCodeLastCommand:
        d.status = adapter.rt.last_status;
        d.keeps_last = true;
        // Unlike the status request, this one goes on to send a data word.
        break;
    default:
        break;
    }
    if (!c.mode_with_data())
        return;
    d.entry_word_count = 1;
    d.mode_slot = slot;
    if (!c.tr)
        return;   // the data word arrives; apply() stores it
    const uint16_t config4 = port::stored_register(lib, adapter, mspRR_CONFIG4);
    // Transmit words are in the upper half of the store, at 32 + code; received ones go to the
    // lower half, so the two directions of a code do not overwrite each other.
    uint16_t word = adapter.rt.mode_store[cls][32 | c.field];
    bool withheld = false;
    if (c.field == kCodeLastCommand)
        word = adapter.rt.last_command;
    else if (c.field == kCodeBitWord) {
        // Without the external option the word is still sent, but as 0.
        if (!(config4 & kConfig4ExternalBitWord))
            word = 0;
        withheld = terminal_busy && (config4 & kConfig4WithholdBitWordWhenBusy);
    } else if (c.field == kCodeVectorWord) {
        withheld = terminal_busy && (config4 & kConfig4WithholdVectorWhenBusy);
    }
    // The status goes out without its data word. The zero count also makes apply() leave the entry
    // without a data source, although mode_slot is set.
    if (withheld) {
        d.entry_word_count = 0;
        return;
    }
    d.words_out = 1;
    d.data_out[0] = word;
}

} // namespace

uint16_t own_address(Library &lib, Adapter &adapter)
{
    return port::stored_register(lib, adapter, MSP_REG_EXT_RT_ADDRESS) & 0x1F;
}

bool listens(Library &lib, Adapter &adapter, uint16_t command, bool &broadcast)
{
    broadcast = false;
    if (adapter.mode != Mode::rt || !(adapter.pseudo_ff & kFlagAnswers) || adapter.rt.stack == nullptr)
        return false;
    const CommandWord c(command);
    if (c.broadcast_address()) {
        // With group messages unused the command is refused here and is not compared with the
        // terminal's own address.
        if (port::stored_register(lib, adapter, mspRR_CONFIG5) & kConfig5GroupMessagesUnused)
            return false;
        // Set even if the next line refuses the command, so callers must look at the return value
        // first.
        broadcast = true;
        return !(c.tr && !c.mode_command());
    }
    return own_address(lib, adapter) == c.rt;
}

RtDecision decide(Library &lib, Adapter &adapter, uint16_t command, bool broadcast, Transmitter transmitter)
{
    RtDecision d;
    d.device = adapter.index;
    d.broadcast = broadcast;
    d.command = command;
    d.answers = !broadcast;
    const CommandWord c(command);
    const uint16_t layout = layout_bits(port::stored_register(lib, adapter, mspRR_CONFIG1),
                                        port::stored_register(lib, adapter, mspRR_CONFIG3));
    const bool terminal_busy = (layout & kStatusBusy) != 0;
    // The address fills bits 11 to 15: terminal 5 with the busy flag gives 0x2800 | 0x0008 =
    // 0x2808.
    d.status = uint16_t(own_address(lib, adapter) << 11 | layout);

    if (transmitter != Transmitter::answered) {
        // RT->RT receiver left without data: it never answers. A silent transmitter is a
        // time-out of the transfer; a status without its data words a word-count error,
        // which a terminal reports as a format error too (as the word level does).
        d.answers = false;
        d.entry_format = broadcast ? 11 : 3;
        d.entry_errors = transmitter == Transmitter::silent
                             ? uint16_t(kEntryError | kEntryNoResponse | kEntryMissingData)
                             : uint16_t(kEntryError | kEntryFormatError | kEntryWordCount);
        // Nothing is sent, but apply() keeps this status, so a later transmit-status request
        // reports the error.
        d.status |= kStatusMessageError;
        return d;
    }
    const uint32_t e = uint32_t((broadcast ? 1 : 0) << 6 | c.tr << 5 | c.sa);
    // Must come before the two helpers, which stop early on an illegal command. decide_data() can
    // also set the flag itself, so the check on it follows them.
    d.illegal = legality_bit(lib, adapter, e, c.field);
    if (c.mode_command())
        decide_mode(lib, adapter, c, broadcast, terminal_busy, d);
    else
        decide_data(lib, adapter, c, broadcast, terminal_busy, e, d);
    if (d.illegal) {
        // An illegal command never gets the busy bit and moves no data.
        d.status = uint16_t((d.status & ~kStatusBusy) | kStatusMessageError);
        // d.answers stays as it was: an illegal command addressed to this terminal alone is still
        // answered, with the message-error bit.
        d.busy = false;
        d.stores = false;
        d.words_out = 0;
        d.entry_word_count = 0;
        // 0xFFFF means no slot; real slots end at 127.
        d.mode_slot = 0xFFFF;
        d.entry_errors = kEntryError | kEntryIllegal;
    }
    return d;
}

namespace {

void apply_mode_effects(Library &lib, Adapter &adapter, const RtDecision &d, const Transaction &t,
                        const Attempt &attempt)
{
    const CommandWord c(d.command);
    if (!c.mode_command() || d.illegal)
        return;
    const uint16_t config2 = port::stored_register(lib, adapter, mspRR_CONFIG2);
    const uint16_t word = t.data_words > 0 ? t.data[0] : 0;
    // The index matches the mode_slot decide_mode() gave the command, so the stack entry points at
    // the word stored here.
    if (!c.tr && c.mode_with_data())
        adapter.rt.mode_store[d.broadcast ? 1 : 0][c.field] = word;
    // The timer's base counts microseconds; the message's start is in nanoseconds.
    const uint64_t start_us = attempt.start / bus::kNsPerUs;
    if (c.field == kCodeSync && (config2 & kConfig2SyncZeroesTimeTag))
        adapter.t0 = start_us;
    // Moves the base back so that `word` units have already passed at the start of the message.
    // With a 2 us unit, word 100 and a start at 5000 us, t0 becomes 4800.
    if (c.field == kCodeSyncWithData && !c.tr && (config2 & kConfig2SyncSetsTimeTag))
        adapter.t0 = start_us - uint64_t(word) * chip::time_unit_us(lib, adapter);
}

} // namespace

void apply(Library &lib, Adapter &adapter, const RtDecision &d, const Transaction &t, const Attempt &attempt)
{
    const CommandWord c(d.command);
    // decide() leaves command2 alone; the caller fills it in between for the receiver of RT->RT. A
    // transmit command has its T/R bit set, so 0 is free to mean none.
    const bool receiver_of_rt_to_rt = d.command2 != 0;
    if (d.stores && d.buffer != nullptr) {
        // The count comes from the command, not from t.data_words, so the caller must have filled
        // that many words.
        const uint8_t n = c.word_count();
        for (uint32_t i = 0; i < n; ++i)
            port::write(lib, adapter, NULL_SPACE_RAM, d.buffer->address + i, t.data[i]);
        d.buffer->last_count = n;
    }
    apply_mode_effects(lib, adapter, d, t, attempt);
    // The time tag is taken after a synchronisation has moved the time base, as the adapter does.
    if (!d.keeps_last) {
        // The broadcast bit goes into the kept copy, because the broadcast itself gets no answer;
        // a following transmit-status request shows it.
        uint16_t kept = d.status;
        if (d.broadcast)
            kept |= kStatusBroadcastReceived;
        adapter.rt.last_status = kept;
        adapter.rt.last_command = d.command;
    }
    if (d.answers)
        ++adapter.stats.rt_answers;
    // Data, mode effects, kept status and the answer count are done by now, so switching logging
    // off loses just the stack entry.
    if (!(adapter.pseudo_ff & kFlagLogs) || adapter.rt.stack == nullptr)
        return;

    StackEntry entry;
    entry.format = d.entry_format;
    entry.word_count = d.entry_word_count;
    entry.command = d.command;
    entry.command2 = d.command2;
    // For the receiver of RT->RT the first status is the transmitting terminal's and the second
    // its own.
    entry.status_word = receiver_of_rt_to_rt ? t.status : d.status;
    entry.status2 = receiver_of_rt_to_rt ? d.status : 0;
    entry.errors = uint16_t(d.entry_errors | (attempt.channel == 1 ? kEntryBusB : 0));
    entry.time_tag = chip::time_tag_at(lib, adapter, attempt.start / bus::kNsPerUs);
    if (d.buffer != nullptr && !c.mode_command()) {
        entry.data_address = uint16_t(d.buffer->address);
        // An illegal, ignored or withheld transfer has a count of 0, so the entry keeps the
        // address but claims no data.
        entry.source = entry.word_count > 0 ? DataSource::ram : DataSource::none;
    } else if (d.mode_slot != 0xFFFF && entry.word_count > 0) {
        if (c.tr && (c.field == kCodeLastCommand || c.field == kCodeBitWord)) {
            entry.source = DataSource::word;   // not a stored word: what was sent
            entry.word = d.data_out[0];
        } else {
            entry.source = DataSource::mode_store;
            entry.mode_slot = d.mode_slot;
        }
    }
    bool wrapped = false;
    ring::append(lib, adapter, adapter.rt.stack->ring, entry, wrapped);
    ++adapter.stats.rt_entries;
    // Reported with the entry that fills the last slot: in a ring of 64 entries started at 0, the
    // 64th append latches it.
    if (wrapped) {
        ++adapter.stats.ring_wraps;
        chip::latch_status(adapter, lib, kRingWrapLatch);
    }
}

void record_bad_message(Library &lib, Adapter &adapter, uint16_t command, uint16_t command2, bool broadcast,
                        int channel, uint64_t start_ns, uint16_t errors)
{
    // Does the work of decide() and apply() in one go, without looking at the legality or busy
    // tables and without storing data. Mode commands get no exception here: a badly received
    // status request replaces the kept status too.
    const CommandWord c(command);
    const uint16_t layout = layout_bits(port::stored_register(lib, adapter, mspRR_CONFIG1),
                                        port::stored_register(lib, adapter, mspRR_CONFIG3));
    const uint16_t status = uint16_t(own_address(lib, adapter) << 11 | layout | kStatusMessageError);
    adapter.rt.last_status = status;
    adapter.rt.last_command = command;
    if (!(adapter.pseudo_ff & kFlagLogs) || adapter.rt.stack == nullptr)
        return;
    StackEntry entry;
    // A second command marks the receiver of RT->RT, whose format does not depend on the first
    // command's kind.
    if (command2 != 0)
        entry.format = broadcast ? 11 : 3;
    else
        entry.format = c.mode_command() ? mode_format(c, broadcast) : data_format(c, broadcast);
    entry.command = command;
    entry.command2 = command2;
    entry.status_word = status;
    entry.errors = uint16_t(errors | (channel == 1 ? kEntryBusB : 0));
    entry.time_tag = chip::time_tag_at(lib, adapter, start_ns / bus::kNsPerUs);
    bool wrapped = false;
    ring::append(lib, adapter, adapter.rt.stack->ring, entry, wrapped);
    ++adapter.stats.rt_entries;
    if (wrapped) {
        ++adapter.stats.ring_wraps;
        chip::latch_status(adapter, lib, kRingWrapLatch);
    }
}

// Bits of illegal_mask outside `touched` are ignored. If the second half fails, the first stays
// written.
int32_t set_legality_bits(Library &lib, Adapter &adapter, uint32_t e, uint32_t illegal_mask, uint32_t touched)
{
    for (uint32_t half = 0; half < 2; ++half) {
        const uint16_t touch = uint16_t(touched >> (16 * half));
        // An untouched half is neither read nor written.
        if (touch == 0)
            continue;
        const uint32_t address = kLegalityTable + 2 * e + half;
        uint16_t word = 0;
        if (const int32_t error = port::read(lib, adapter, NULL_SPACE_RAM, address, word))
            return error;
        word = uint16_t((word & ~touch) | (uint16_t(illegal_mask >> (16 * half)) & touch));
        if (const int32_t error = port::write(lib, adapter, NULL_SPACE_RAM, address, word))
            return error;
    }
    return 0;
}

int32_t set_busy_bit(Library &lib, Adapter &adapter, uint32_t e, bool busy)
{
    // The word is read back first because it also holds the bits of 15 other e values: e = 67 is
    // bit 3 of word 580.
    const uint32_t address = kBusyTable + (e >> 4);
    uint16_t word = 0;
    if (const int32_t error = port::read(lib, adapter, NULL_SPACE_RAM, address, word))
        return error;
    const uint16_t bit = uint16_t(1u << (e & 15));
    word = busy ? uint16_t(word | bit) : uint16_t(word & ~bit);
    return port::write(lib, adapter, NULL_SPACE_RAM, address, word);
}

} // namespace vx3::rt
