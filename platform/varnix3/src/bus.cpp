/*
 * Works out what happens when a bus controller sends a message, and later carries it out. evaluate
 * asks the terminals on the bus for their decisions, derives outcome and duration, and lays out
 * the attempts in time, all inside the Transaction. commit then hands each attempt to the
 * terminals, the monitors and the trace, and bc_errors turns the outcome into error bits. The
 * caller has to keep the Transaction between the two steps, since commit works from the decisions
 * stored in it.
 */
#include "bus.h"

#include "command_word.h"
#include "mt.h"
#include "rt.h"
#include "register_bits.h"
#include "port.h"

#include <algorithm>

namespace vx3::bus {

namespace {

// Once a bus trace holds this many items, new ones are dropped and the old ones stay.
constexpr size_t kMaxTraceItems = 200000;

// Either of these bits in a status word marks a message as failed even though it ran to its end.
constexpr uint16_t kStatusFlagsThatFail = 0x0400 | 0x0008;
constexpr uint16_t kConfig1RetryEnable = 0x0010;
constexpr uint16_t kConfig1DoubleRetry = 0x0008;
constexpr uint16_t kConfig4FirstRetryOtherBus = 0x0100;
constexpr uint16_t kConfig4SecondRetryOtherBus = 0x0080;

} // namespace

uint64_t timeout_ns(uint16_t config5)
{
    // Two bits choose how long the BC waits for an answer; with both clear it is 18.5 us.
    switch (config5 & 0x0600) {
    case 0x0200: return 22'500;
    case 0x0400: return 50'500;
    case 0x0600: return 130'000;
    default: return 18'500;
    }
}

namespace {

// Formats 9, 11 and 13 are 1, 3 and 5 with this bit added.
bool is_broadcast_format(uint16_t format) { return (format & 8) != 0; }

// The terminals of the bus that take part in `command`; appends their decisions.
// Returns how many of them answer, and the index of the first that does.
int gather(Library &lib, Transaction &t, uint16_t command, rt::Transmitter transmitter, uint16_t command2, int &first)
{
    first = -1;
    int answering = 0;
    for (Adapter &adapter : lib.adapters) {
        // Leaves out a transaction without a bus, adapters on other buses and the sender itself.
        // The last test keeps rt_count within kMaxAdapters, as both stages of an RT->RT message
        // append to the same array.
        if (t.bus < 0 || adapter.bus != t.bus || adapter.index == t.source_device || t.rt_count >= kMaxAdapters)
            continue;
        bool broadcast = false;
        if (!rt::listens(lib, adapter, command, broadcast))
            continue;
        RtDecision &d = t.rts[t.rt_count];
        d = rt::decide(lib, adapter, command, broadcast, transmitter);
        // Only the receiving side of an RT->RT message passes a second command. Its decision then
        // carries both commands and the RT->RT format.
        if (command2 != 0) {
            d.command2 = command2;
            d.entry_format = broadcast ? 11 : 3;
        }
        // Terminals that listen but stay silent are kept in the list too, so commit still reaches
        // them.
        if (d.answers) {
            if (answering == 0)
                first = t.rt_count;
            ++answering;
        }
        ++t.rt_count;
    }
    return answering;
}

uint8_t max_words_out(const Transaction &t, int from)
{
    // Answers that collide occupy the bus as long as the longest of them. Starting at `from` skips
    // the decisions of an earlier stage.
    uint8_t most = 0;
    for (int i = from; i < t.rt_count; ++i)
        if (t.rts[i].answers)
            most = std::max(most, t.rts[i].words_out);
    return most;
}

// One terminal answers with status (+ data): returns the time the answer takes.
uint64_t answer_time(uint8_t words_out) { return kResponseGapNs + kWordNs * (1 + words_out); }

// Transmit-type messages (2, 6) and the transmitter stage of RT->RT.
uint64_t transmitter_stage(Library &lib, Transaction &t, uint16_t command, uint8_t expected, uint64_t timeout,
                           bool &data_ok)
{
    data_ok = false;
    int first = -1;
    const int from = t.rt_count;
    const int answering = gather(lib, t, command, rt::Transmitter::answered, 0, first);
    if (answering == 0) {
        t.outcome = Outcome::no_response;
        return timeout;
    }
    // In a collision neither status nor data is taken over from any of the terminals.
    if (answering > 1) {
        t.outcome = Outcome::collision;
        return answer_time(max_words_out(t, from));
    }
    const RtDecision &d = t.rts[first];
    t.status = d.status;
    t.status_seen = true;
    t.data_words = d.words_out;
    std::copy(d.data_out, d.data_out + d.words_out, t.data);
    // The count must match exactly. With 4 words expected, an answer of 3 gives missing_data,
    // though its status and its 3 words are kept.
    data_ok = d.words_out == expected;
    t.outcome = data_ok ? Outcome::complete : Outcome::missing_data;
    return answer_time(d.words_out);
}

// Receive-type and mode messages: one status word expected unless broadcast.
uint64_t receiver_stage(Library &lib, Transaction &t, uint16_t command, rt::Transmitter transmitter, uint16_t command2,
                        uint64_t timeout, uint16_t &status, bool &status_seen)
{
    int first = -1;
    const int answering = gather(lib, t, command, transmitter, command2, first);
    // Tested after gather, so the listeners' decisions are recorded; nobody answers a broadcast,
    // so it adds no time.
    if (is_broadcast_format(t.format))
        return 0;
    if (answering == 0) {
        // A message whose transmitter already fell short keeps that outcome, even if the receiver
        // is silent as well.
        t.outcome = t.outcome == Outcome::missing_data ? Outcome::missing_data : Outcome::no_response;
        return timeout;
    }
    if (answering > 1) {
        t.outcome = Outcome::collision;
        return answer_time(0);
    }
    status = t.rts[first].status;
    status_seen = true;
    return answer_time(0);
}

// Works out one attempt; returns its duration.
uint64_t evaluate_once(Library &lib, Adapter &bc_adapter, Transaction &t)
{
    const uint64_t timeout = timeout_ns(port::stored_register(lib, bc_adapter, mspRR_CONFIG5));
    const CommandWord c(t.command);
    // Everything from an earlier evaluation is cleared, because the same Transaction is filled
    // again for each message and when a terminal leaves in the middle of one.
    t.rt_count = 0;
    t.status = t.status2 = 0;
    t.status_seen = t.status2_seen = false;
    t.outcome = is_broadcast_format(t.format) ? Outcome::broadcast : Outcome::complete;
    t.data_words = t.bc_words;
    std::copy(t.bc_data, t.bc_data + t.bc_words, t.data);

    // Time for the BC's own words: one command and 4 data words take 5 word times, while an RT->RT
    // message takes 2 for its two commands.
    const uint64_t sent = kWordNs * ((t.command2 != 0 ? 2 : 1) + t.bc_words);
    switch (t.format) {
    case 2:
    case 6: {
        bool data_ok = false;
        // Format 2 expects the count in its command word; format 6 expects a single word.
        return sent + transmitter_stage(lib, t, t.command, t.format == 2 ? c.word_count() : 1, timeout, data_ok);
    }
    case 3:
    case 11: {
        bool data_ok = false;
        // The transmitter, addressed by command2, is worked out first, since the receiver's
        // decision depends on whether the words came.
        const uint64_t d = sent + transmitter_stage(lib, t, t.command2, CommandWord(t.command2).word_count(),
                                                    timeout, data_ok);
        const Outcome transmitter_outcome = t.outcome;
        // The receiver must not be given a partial set of words.
        if (!data_ok)
            t.data_words = 0;
        // The receiver answers only after the transmitter's words; without them the
        // BC has already given up, but the receiver still notes what it missed.
        const rt::Transmitter given = data_ok ? rt::Transmitter::answered
                                      : transmitter_outcome == Outcome::no_response ? rt::Transmitter::silent
                                                                                    : rt::Transmitter::short_of_data;
        const uint64_t receiver = receiver_stage(lib, t, t.command, given, t.command2, timeout, t.status2,
                                                 t.status2_seen);
        // The receiver's stage may have changed the outcome, so the transmitter's is put back.
        // Only the time up to the transmitter's failure counts.
        if (transmitter_outcome != Outcome::complete) {
            t.outcome = transmitter_outcome;
            return d;
        }
        if (t.format == 11)
            t.outcome = Outcome::complete;   // the BC expected the transmitter's words and got them
        return d + receiver;
    }
    default:
        return sent + receiver_stage(lib, t, t.command, rt::Transmitter::answered, 0, timeout, t.status, t.status_seen);
    }
}

void trace(Library &lib, const Transaction &t, const Attempt &a)
{
    // A transaction without a bus, or on one that has no trace, leaves no item.
    if (t.bus < 0 || size_t(t.bus) >= lib.bus_traces.size())
        return;
    auto &bus_trace = lib.bus_traces[size_t(t.bus)];
    if (!bus_trace.enabled || bus_trace.items.size() >= kMaxTraceItems)
        return;
    BusTraceItem item;
    item.start_us = a.start / kNsPerUs;
    item.end_us = a.end / kNsPerUs;
    item.kind = 1;
    item.channel = a.channel;
    item.source_device = t.source_device;
    auto put = [&](uint16_t w) {
        if (item.nwords < 40)
            item.words[item.nwords++] = w;
    };
    // Words are added in the order they cross the bus: commands, the BC's data, the first status,
    // the terminal's data, then the second status.
    put(t.command);
    if (t.command2 != 0)
        put(t.command2);
    for (uint32_t i = 0; i < t.bc_words; ++i)
        put(t.bc_data[i]);
    if (t.status_seen)
        put(t.status);
    // In the other formats t.data is a copy of the BC's words, which would then appear twice.
    if (t.format == 2 || t.format == 6 || t.format == 3 || t.format == 11)
        for (uint32_t i = 0; i < t.data_words; ++i)
            put(t.data[i]);
    if (t.status2_seen)
        put(t.status2);
    // One bit per word, so 3 words give binary 111. The separate case exists because shifting a
    // 64-bit value by 64 is undefined.
    item.valid_mask = item.nwords >= 64 ? ~0ull : ((1ull << item.nwords) - 1);
    bus_trace.items.push_back(item);
}

} // namespace

uint8_t words_sent_by_bc(uint16_t format, uint16_t command)
{
    switch (format) {
    case 1:
    case 9: return CommandWord(command).word_count();
    case 5:
    case 13: return 1;
    default: return 0;
    }
}

void evaluate(Library &lib, Adapter &bc_adapter, Transaction &t, uint64_t start_ns, int channel, bool retry_allowed)
{
    const uint64_t duration = evaluate_once(lib, bc_adapter, t);
    t.attempt_count = 1;
    t.attempts[0] = Attempt{start_ns, start_ns + duration, channel};

    // Only silence and a collision are retried; missing data or a failing status flag is not.
    const bool failed = t.outcome == Outcome::no_response || t.outcome == Outcome::collision;
    const uint16_t config1 = port::stored_register(lib, bc_adapter, mspRR_CONFIG1);
    // A retry needs both the message's own permission and the enable bit in the configuration
    // register.
    if (!failed || !retry_allowed || !(config1 & kConfig1RetryEnable))
        return;
    const uint16_t config4 = port::stored_register(lib, bc_adapter, mspRR_CONFIG4);
    const int retries = (config1 & kConfig1DoubleRetry) ? 2 : 1;
    for (int r = 1; r <= retries; ++r) {
        const uint16_t other_bus_bit = r == 1 ? kConfig4FirstRetryOtherBus : kConfig4SecondRetryOtherBus;
        // The other channel is counted from the original one, not from the previous attempt:
        // starting on 0 with both bits set, both retries use 1.
        const int retry_channel = (config4 & other_bus_bit) ? 1 - channel : channel;
        const uint64_t start = t.attempts[r - 1].end + kResponseGapNs;
        // Nothing on the bus changed between attempts, so each one ends alike.
        t.attempts[r] = Attempt{start, start + duration, retry_channel};
        t.attempt_count = r + 1;
    }
}

void commit(Library &lib, const Transaction &t)
{
    // Each attempt is applied separately, so a terminal that took part in a message with one retry
    // sees it twice.
    for (int a = 0; a < t.attempt_count; ++a) {
        const Attempt &attempt = t.attempts[a];
        for (int i = 0; i < t.rt_count; ++i) {
            const RtDecision &d = t.rts[i];
            // The decision holds an adapter index, which is checked against the present list
            // before use.
            if (d.device >= 0 && size_t(d.device) < lib.adapters.size())
                rt::apply(lib, lib.adapters[size_t(d.device)], d, t, attempt);
        }
        for (Adapter &adapter : lib.adapters)
            if (t.bus >= 0 && adapter.bus == t.bus && mt::recording(adapter))
                mt::record(lib, adapter, t, attempt);
        trace(lib, t, attempt);
    }
}

uint16_t bc_errors(const Transaction &t)
{
    uint16_t errors = 0;
    switch (t.outcome) {
    case Outcome::broadcast: errors = 0x0010; break;
    case Outcome::complete:
        errors = 0x0010;
        // The message still counts as complete, so both bits are set and the result is 0x1010.
        if ((t.status_seen && (t.status & kStatusFlagsThatFail)) || (t.status2_seen && (t.status2 & kStatusFlagsThatFail)))
            errors |= 0x1000;
        break;
    case Outcome::missing_data: errors = 0x1000 | 0x0004; break;
    case Outcome::no_response: errors = 0x1000 | 0x0200; break;
    case Outcome::collision: errors = 0x1000 | 0x0400; break;
    }
    // The two retry bits exclude each other. No response after two retries gives 0x1000, 0x0200
    // and 0x0040, together 0x1240.
    if (t.attempt_count == 2)
        errors |= 0x0020;
    else if (t.attempt_count == 3)
        errors |= 0x0040;
    return errors;
}

} // namespace vx3::bus
