#include "rt_words.h"

#include "bus.h"
#include "command_word.h"
#include "port.h"
#include "rt.h"
#include "word_bus.h"

#include <algorithm>

namespace vx3::rtword {

namespace {

using Phase = RtWordState::Phase;

constexpr uint64_t kContiguityNs = 2'000;     // between the end of a word and the start of the next
constexpr uint16_t kEntryError = 0x1000;
constexpr uint16_t kEntryFormatError = 0x0400;   // with every word error, as a real terminal logs it
constexpr uint16_t kEntryInvalidWord = 0x0008;
constexpr uint16_t kEntryWordCount = 0x0020;
constexpr uint16_t kEntryNoResponse = 0x0200;
constexpr uint16_t kEntryTransferError = 0x0004;   // RT->RT

bool takes_data(const CommandWord &c)
{
    if (c.tr)
        return false;
    return !c.mode_command() || c.mode_with_data();
}

void begin_message(Adapter &adapter, const BusWord &word, bool broadcast)
{
    RtWordState &s = adapter.rt_words;
    const CommandWord c(word.value);
    s = RtWordState{};
    s.channel = word.channel;
    s.command = word.value;
    s.broadcast = broadcast;
    s.message_start = word.start;
    s.last_end = word.end;
    if (takes_data(c)) {
        s.phase = Phase::data;
        s.expected = c.mode_command() ? 1 : c.word_count();
    } else {
        s.phase = Phase::decide;   // answers 4 us after the command
        s.decide_at = word.end + bus::kResponseGapNs;
    }
}

void fail(RtWordState &s, uint16_t errors)
{
    if (s.failure == 0)
        s.failure = uint16_t(kEntryError | kEntryFormatError | errors);
}

// A word on the channel of the message in progress.
void continue_message(Library &lib, Adapter &adapter, const BusWord &word)
{
    RtWordState &s = adapter.rt_words;
    const bool contiguous = word.start <= s.last_end + kContiguityNs;
    if (s.phase == Phase::transmitter_status) {
        if (word.command_sync && word.valid) {   // the transmitting terminal's status word
            s.transmitter_status = word.value;
            s.last_end = word.end;
            s.phase = Phase::data;
        }
        return;
    }
    if (s.phase != Phase::data || !contiguous)
        return;   // not part of this message; a gap ends it at its decision
    if (word.command_sync) {
        const CommandWord c(word.value);
        const bool rt_to_rt = s.received == 0 && s.command2 == 0 && word.valid && c.tr && !c.mode_command() &&
                              c.rt != rt::own_address(lib, adapter);
        if (rt_to_rt) {   // receiver of RT->RT: skip the transmit command, wait for the status
            s.command2 = word.value;
            s.last_end = word.end;
            s.phase = Phase::transmitter_status;
            return;
        }
        fail(s, kEntryWordCount);   // a command in place of a data word: too few
        s.last_end = word.end;
        return;
    }
    if (!word.valid)
        fail(s, kEntryInvalidWord);
    else if (s.received >= s.expected)
        fail(s, kEntryWordCount);   // too many
    else
        s.data[s.received++] = word.value;
    s.last_end = word.end;
}

// Handles the message as the atomic path does and puts the answer on the bus.
void answer(Library &lib, Adapter &adapter, uint64_t now)
{
    RtWordState &s = adapter.rt_words;
    RtDecision d = rt::decide(lib, adapter, s.command, s.broadcast);
    if (s.command2 != 0) {
        d.command2 = s.command2;
        d.entry_format = s.broadcast ? 11 : 3;
    }
    Transaction t;
    t.bus = adapter.bus;
    t.format = d.entry_format;
    t.command = s.command;
    t.command2 = s.command2;
    t.status = s.transmitter_status;
    t.data_words = s.received;
    std::copy(s.data, s.data + s.received, t.data);
    const Attempt attempt{s.message_start, now, s.channel};
    rt::apply(lib, adapter, d, t, attempt);
    if (!d.answers)
        return;
    BusWord word;
    word.channel = s.channel;
    word.start = now;
    for (uint32_t i = 0; i <= d.words_out; ++i) {
        word.end = word.start + bus::kWordNs;
        word.command_sync = i == 0;
        word.value = i == 0 ? d.status : d.data_out[i - 1];
        words::announce(lib, adapter, word);
        word.start = word.end;
    }
}

} // namespace

void hear(Library &lib, Adapter &adapter, const BusWord &word)
{
    RtWordState &s = adapter.rt_words;
    bool broadcast = false;
    const bool addressed = word.valid && word.command_sync && rt::listens(lib, adapter, word.value, broadcast);
    const bool in_progress = s.phase == Phase::data || s.phase == Phase::transmitter_status;
    // The receiver of RT->RT sees the transmit command as part of its own message.
    if (in_progress && word.channel == s.channel) {
        const RtWordState before = s;
        continue_message(lib, adapter, word);
        const bool taken = s.command2 != before.command2 || s.phase != before.phase;
        if (taken || !addressed)
            return;
    }
    if (addressed)
        begin_message(adapter, word, broadcast);   // supersedes a message in progress
}

bool next_event(const Adapter &adapter, uint64_t &when_ns)
{
    const RtWordState &s = adapter.rt_words;
    if (adapter.mode != Mode::rt)
        return false;
    switch (s.phase) {
    case Phase::data: when_ns = s.last_end + bus::kResponseGapNs; return true;
    case Phase::transmitter_status: when_ns = s.last_end + bus::timeout_ns(0) + bus::kResponseGapNs; return true;
    case Phase::decide: when_ns = s.decide_at; return true;
    case Phase::idle: return false;
    }
    return false;
}

void run_event(Library &lib, Adapter &adapter)
{
    RtWordState &s = adapter.rt_words;
    uint64_t now = 0;
    next_event(adapter, now);
    const bool got_everything = s.phase == Phase::decide || (s.phase == Phase::data && s.received == s.expected);
    if (s.failure == 0 && s.phase == Phase::transmitter_status)
        s.failure = kEntryError | kEntryNoResponse | kEntryTransferError;   // no transmitter in RT->RT
    else if (s.failure == 0 && !got_everything)
        fail(s, kEntryWordCount);   // too few words
    bool broadcast = false;
    if (rt::listens(lib, adapter, s.command, broadcast)) {
        if (s.failure != 0)
            rt::record_bad_message(lib, adapter, s.command, s.command2, s.broadcast, s.channel, s.message_start,
                                   s.failure);
        else
            answer(lib, adapter, now);
    }
    s.phase = Phase::idle;
}

void reset(Adapter &adapter) { adapter.rt_words = RtWordState{}; }

} // namespace vx3::rtword
