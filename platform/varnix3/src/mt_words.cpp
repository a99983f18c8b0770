#include "mt_words.h"

#include "bus.h"
#include "command_word.h"
#include "mt.h"
#include "port.h"

#include <algorithm>

namespace vx3::mtword {

namespace {

using Phase = MtDecoder::Phase;

constexpr uint64_t kContiguityNs = 2'000;   // between the end of a word and the start of the next

// Entry error bits of a monitor (the error flag 0x1000 is added when any is set).
constexpr uint16_t kFormatError = 0x0400;
constexpr uint16_t kNoResponse = 0x0200;
constexpr uint16_t kWordCount = 0x0020;
constexpr uint16_t kWrongSync = 0x0010;
constexpr uint16_t kInvalidWord = 0x0008;

struct Shape {
    uint8_t bc_words = 0;        // data words the BC sends after the command
    bool status = false;         // the terminal answers with a status word
    uint8_t terminal_words = 0;  // data words after that status
    uint16_t format = 0;
};

Shape shape_of(uint16_t command)
{
    const CommandWord c(command);
    const bool broadcast = c.broadcast_address();
    Shape s;
    s.status = !broadcast;
    if (c.mode_command()) {
        if (!c.mode_with_data())
            s.format = 4;
        else if (c.tr) {
            s.terminal_words = broadcast ? 0 : 1;
            s.format = 6;
        } else {
            s.bc_words = 1;
            s.format = 5;
        }
    } else if (c.tr) {
        s.terminal_words = broadcast ? 0 : c.word_count();
        s.format = 2;
    } else {
        s.bc_words = c.word_count();
        s.format = 1;
    }
    if (broadcast)
        s.format = uint16_t(s.format | 8);   // 9, 12, 13
    return s;
}

uint64_t response_timeout(Library &lib, Adapter &adapter)
{
    return bus::timeout_ns(port::stored_register(lib, adapter, mspRR_CONFIG5));
}

bool contiguous(const MtDecoder &d, const BusWord &word) { return word.start <= d.last_end + kContiguityNs; }

void take_word(MtDecoder &d, const BusWord &word)
{
    d.last_end = word.end;
    d.due = d.last_end + kContiguityNs;   // the next data word must follow at once
    ++d.positions;
    if (!word.valid)
        d.errors |= kInvalidWord;   // there, but not a word the monitor can store
    else if (d.positions > d.expected)
        d.errors |= kWordCount;     // too many
    else if (d.data_words < 32)
        d.data[d.data_words++] = word.value;
}

void await_status(Library &lib, Adapter &adapter, MtDecoder &d, uint8_t rt)
{
    d.phase = Phase::awaiting_status;
    d.awaited_rt = rt;
    d.due = d.last_end + response_timeout(lib, adapter);
}

void expect_data(MtDecoder &d, Phase phase, uint8_t words)
{
    d.phase = phase;
    d.expected = words;
    d.positions = 0;
    d.due = d.last_end + kContiguityNs;
}

void finish(MtDecoder &d)
{
    d.phase = Phase::done;
    d.due = d.last_end;
}

// The BC's data words are over (all taken, or cut short).
void after_command_data(Library &lib, Adapter &adapter, MtDecoder &d)
{
    if (d.positions < d.expected)
        d.errors |= kWordCount;   // too few
    const Shape shape = shape_of(d.command);
    if (shape.status)
        await_status(lib, adapter, d, CommandWord(d.command).rt);
    else
        finish(d);
}

// The terminal's data words are over: RT->RT goes on with the receiver's status.
void after_terminal_data(Library &lib, Adapter &adapter, MtDecoder &d)
{
    if (d.positions < d.expected)
        d.errors |= kWordCount;
    const bool receiver_answers = d.command2 != 0 && d.statuses_seen == 1 && !CommandWord(d.command).broadcast_address();
    if (receiver_answers)
        await_status(lib, adapter, d, CommandWord(d.command).rt);
    else
        finish(d);
}

// A real monitor reports every word it could not take (or take in its place) as a format
// error of the message as well; the statistics count such a message as invalid by that bit.
uint16_t entry_errors(uint16_t errors)
{
    if (errors == 0)
        return mt::kAllPresent;
    if (errors & (kWordCount | kWrongSync | kInvalidWord))
        errors |= kFormatError;
    return uint16_t(0x1000 | errors);
}

void close(Library &lib, Adapter &adapter, MtDecoder &d, int channel)
{
    if (d.phase == Phase::idle)
        return;
    if (!mt::recording(adapter)) {   // its rings went away meanwhile
        d = MtDecoder{};
        return;
    }
    Transaction t;
    t.bus = adapter.bus;
    t.format = shape_of(d.command).format;
    if (d.command2 != 0)
        t.format = CommandWord(d.command).broadcast_address() ? 11 : 3;
    t.command = d.command;
    t.command2 = d.command2;
    t.status = d.status;
    t.status2 = d.status2;
    t.data_words = d.data_words;
    std::copy(d.data, d.data + d.data_words, t.data);
    const Attempt attempt{d.start, d.last_end, channel};
    mt::record_decoded(lib, adapter, t, attempt, entry_errors(d.errors));
    d = MtDecoder{};
}

void begin(MtDecoder &d, const BusWord &word)
{
    d = MtDecoder{};
    d.command = word.value;
    d.start = word.start;
    d.last_end = word.end;
    expect_data(d, Phase::command_data, shape_of(word.value).bc_words);
}

// A receive command followed at once by a transmit command to another terminal.
bool starts_rt_to_rt(const MtDecoder &d, const BusWord &word)
{
    const CommandWord first(d.command), second(word.value);
    return d.positions == 0 && d.command2 == 0 && !first.tr && !first.mode_command() && second.tr &&
           !second.mode_command() && second.rt != first.rt && contiguous(d, word);
}

void status_word(MtDecoder &d, const BusWord &word, bool readable)
{
    if (d.statuses_seen == 0)
        d.status = readable ? word.value : 0;
    else
        d.status2 = readable ? word.value : 0;
    ++d.statuses_seen;
    d.last_end = word.end;
    if (d.command2 != 0 && d.statuses_seen == 1) {
        expect_data(d, Phase::terminal_data, CommandWord(d.command2).word_count());
        return;
    }
    if (d.command2 != 0) {
        finish(d);
        return;
    }
    const Shape shape = shape_of(d.command);
    if (shape.terminal_words > 0)
        expect_data(d, Phase::terminal_data, shape.terminal_words);
    else
        finish(d);
}

} // namespace

void hear(Library &lib, Adapter &adapter, const BusWord &word)
{
    if (!mt::recording(adapter) || word.channel < 0 || word.channel > 1)
        return;
    MtDecoder &d = adapter.mt.decoders[word.channel];
    const bool command_sync = word.valid && word.command_sync;
    switch (d.phase) {
    case Phase::idle:
        break;
    case Phase::command_data:
        if (command_sync && starts_rt_to_rt(d, word)) {
            d.command2 = word.value;
            d.last_end = word.end;
            await_status(lib, adapter, d, CommandWord(word.value).rt);
            return;
        }
        if (!command_sync && contiguous(d, word)) {
            take_word(d, word);
            if (d.positions == d.expected)
                after_command_data(lib, adapter, d);
            return;
        }
        after_command_data(lib, adapter, d);   // cut short by a status or a new command
        if (d.phase == Phase::awaiting_status)
            break;
        close(lib, adapter, d, word.channel);
        break;
    case Phase::awaiting_status:
        if (!word.command_sync && word.valid && d.statuses_seen == 0 && contiguous(d, word) &&
            shape_of(d.command).bc_words > 0) {
            d.errors |= kWordCount;   // the BC went on sending data
            d.last_end = word.end;
            d.due = d.last_end + response_timeout(lib, adapter);
            return;
        }
        break;
    case Phase::terminal_data:
        if (!command_sync && contiguous(d, word)) {
            take_word(d, word);
            if (d.positions == d.expected)
                after_terminal_data(lib, adapter, d);
            return;
        }
        after_terminal_data(lib, adapter, d);
        if (d.phase == Phase::awaiting_status)
            break;
        close(lib, adapter, d, word.channel);
        break;
    case Phase::done:
        if (!command_sync && contiguous(d, word)) {
            d.errors |= word.valid ? kWordCount : kInvalidWord;   // more than the message holds
            d.last_end = d.due = word.end;
            return;
        }
        close(lib, adapter, d, word.channel);
        break;
    }

    if (d.phase == Phase::awaiting_status) {
        if (command_sync && CommandWord(word.value).rt == d.awaited_rt) {
            status_word(d, word, true);
            return;
        }
        if (!word.valid || !word.command_sync) {
            // A response in place of the status that the monitor cannot read, or one with data sync.
            d.errors |= word.valid ? kWrongSync : kInvalidWord;
            status_word(d, word, false);
            return;
        }
        d.errors |= kNoResponse;   // a command of another message: the awaited status never came
        close(lib, adapter, d, word.channel);
    }
    if (command_sync)
        begin(d, word);
}

bool next_event(const Adapter &adapter, uint64_t &when_ns)
{
    if (!mt::recording(adapter))
        return false;
    bool any = false;
    for (const MtDecoder &d : adapter.mt.decoders) {
        if (d.phase == Phase::idle)
            continue;
        if (!any || d.due < when_ns)
            when_ns = d.due;
        any = true;
    }
    return any;
}

void run_event(Library &lib, Adapter &adapter)
{
    int channel = -1;
    for (int c = 0; c < 2; ++c) {
        const MtDecoder &d = adapter.mt.decoders[c];
        if (d.phase != Phase::idle && (channel < 0 || d.due < adapter.mt.decoders[channel].due))
            channel = c;
    }
    if (channel < 0)
        return;
    MtDecoder &d = adapter.mt.decoders[channel];
    switch (d.phase) {
    case Phase::command_data: after_command_data(lib, adapter, d); break;
    case Phase::terminal_data: after_terminal_data(lib, adapter, d); break;
    case Phase::awaiting_status:
        d.errors |= kNoResponse;
        close(lib, adapter, d, channel);
        break;
    case Phase::done: close(lib, adapter, d, channel); break;
    case Phase::idle: break;
    }
}

void reset(Adapter &adapter)
{
    for (MtDecoder &d : adapter.mt.decoders)
        d = MtDecoder{};
}

} // namespace vx3::mtword
