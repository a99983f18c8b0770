#include "wg.h"

#include "bus.h"
#include "chip.h"
#include "port.h"
#include "word_bus.h"
#include "word_faults.h"

#include <algorithm>

namespace vx3::wg {

namespace {

using Phase = WgState::Phase;

constexpr uint16_t kEnd = 0xFFC0;
constexpr uint16_t kLoop = 0x0020;
constexpr uint16_t kPause = 0x0003;
constexpr uint16_t kInfiniteBlock = 0x0001;
constexpr uint16_t kFiniteBlock = 0x0007;
constexpr uint16_t kNotAWord = 0x0021;          // bits that end the program in any other word

constexpr uint16_t kControlContiguous = 0x0002;
constexpr uint16_t kControlChannelB = 0x0004;
constexpr uint16_t kControlCommandSync = 0x0008;
constexpr uint16_t kControlNoErrorWord = 0x0010;

constexpr uint16_t kCaptureValid = 0x0001;
constexpr uint16_t kCaptureChannelB = 0x0004;
constexpr uint16_t kCaptureCommandSync = 0x0008;
constexpr uint16_t kCaptureInvalid = 0x0010;

constexpr uint64_t kQuarterUsNs = 250;
constexpr uint64_t kFirstCaptureAddress = 256;
// A Loop of no time over a program that takes none would spin; it waits this long instead.
constexpr uint64_t kLoopFloorNs = 1000;

uint16_t image(Library &lib, Adapter &adapter, uint32_t address)
{
    if (address >= port::space_words(adapter, NULL_SPACE_EXT))
        return kEnd;   // running off the end of generator RAM ends the program
    uint16_t word = kEnd;
    port::read(lib, adapter, NULL_SPACE_EXT, address, word);
    return word;
}

void stop(WgState &wg) { wg.phase = Phase::idle; }

// When a generated word with this control word starts, by the timing rules of the image.
uint64_t word_start(const WgState &wg, uint16_t control)
{
    const int channel = (control & kControlChannelB) ? 1 : 0;
    if (control & kControlContiguous)
        return std::max(wg.channel_end[channel], wg.last_block_end);
    const bool with_error_word = !(control & kControlNoErrorWord);
    const int64_t code = control >> 6;
    const int64_t delay_quarters = code - (with_error_word ? 64 : 62);   // gap - 16 (15.5) us
    if (delay_quarters >= 0)
        return wg.previous_item_end + uint64_t(delay_quarters) * kQuarterUsNs;
    // An overlaid word: an offset from the start of the previous image word.
    return wg.previous_word_start + uint64_t(code) * kQuarterUsNs + 3'500;
}

// Puts the generated word at pc on the bus, or says when it is due.
void generated_word(Library &lib, Adapter &adapter, uint64_t now, uint16_t control)
{
    WgState &wg = adapter.wg;
    const uint64_t start_due = word_start(wg, control);
    if (start_due > now) {
        wg.next = start_due;
        return;
    }
    const bool with_error_word = !(control & kControlNoErrorWord);
    const uint16_t error_word = with_error_word ? image(lib, adapter, wg.pc + 1) : 0;
    const uint16_t value = image(lib, adapter, wg.pc + (with_error_word ? 2 : 1));

    BusWord word;
    word.start = now;   // a word due earlier (contiguous to an older one) cannot start in the past
    word.end = now + word_length_ns(error_word);
    word.channel = (control & kControlChannelB) ? 1 : 0;
    word.value = value;
    word.command_sync = (control & kControlCommandSync) != 0;
    word.fault = fault_of_error_word(error_word);
    word.valid = receivable(word.fault);
    words::announce(lib, adapter, word);
    ++adapter.stats.wg_words;

    wg.channel_end[word.channel] = word.end;
    wg.previous_word_start = word.start;
    wg.previous_item_end = word.end;
    wg.generation_end = std::max(wg.generation_end, word.end);
    wg.pc += with_error_word ? 3 : 2;
    wg.next = now;
}

void open_block(Library &lib, Adapter &adapter, uint64_t now, bool infinite)
{
    WgState &wg = adapter.wg;
    wg.phase = Phase::block;
    wg.infinite = infinite;
    wg.closing = false;
    wg.pairs = 0;
    wg.last_capture_end = 0;
    wg.window_start = now;
    if (infinite) {
        wg.slot = wg.pc + 1;
        wg.window_end = UINT64_MAX;
        wg.next = UINT64_MAX;   // no end before the first word
        return;
    }
    wg.slot = wg.pc + 2;
    const uint16_t code = image(lib, adapter, wg.pc + 1);   // time_out * 4 + 4
    const uint64_t length = code >= 4 ? uint64_t(code - 4) * kQuarterUsNs : 0;
    wg.window_end = now + length;
    wg.next = wg.window_end;
}

// The item at pc, at time `now`.
void step(Library &lib, Adapter &adapter, uint64_t now)
{
    WgState &wg = adapter.wg;
    const uint16_t item = image(lib, adapter, wg.pc);
    const bool control_item = item == kEnd || item == kLoop || item == kPause || item == kInfiniteBlock ||
                              item == kFiniteBlock || (item & kNotAWord) != 0;
    if (!control_item) {
        generated_word(lib, adapter, now, item);
        return;
    }
    // Everything but a word waits for what was generated before it to end.
    if (wg.generation_end > now) {
        wg.next = wg.generation_end;
        return;
    }
    switch (item) {
    case kLoop:
    case kPause: {
        uint64_t wait = uint64_t((image(lib, adapter, wg.pc + 1) + 20) & 0xFFFF) * kQuarterUsNs;
        if (item == kLoop && wait == 0 && now == wg.program_start)
            wait = kLoopFloorNs;
        wg.phase = Phase::waiting;
        wg.next = now + wait;
        return;
    }
    case kInfiniteBlock: open_block(lib, adapter, now, true); return;
    case kFiniteBlock: open_block(lib, adapter, now, false); return;
    default: stop(wg); return;   // 0xFFC0, or a word with bit 0 or 5 set
    }
}

void end_wait(Library &lib, Adapter &adapter, uint64_t now)
{
    WgState &wg = adapter.wg;
    const bool loop = image(lib, adapter, wg.pc) == kLoop;
    wg.last_block_end = wg.previous_item_end = now;
    wg.generation_end = std::max(wg.generation_end, now);
    wg.phase = Phase::item;
    wg.next = now;
    if (loop) {
        wg.pc = 0;
        wg.program_start = now;
    } else {
        wg.pc += 2;
    }
}

// The list goes at the capture cursor, or back at 256 when it would leave the on-chip window.
void write_capture_list(Library &lib, Adapter &adapter)
{
    WgState &wg = adapter.wg;
    const uint32_t words = 2 * wg.pairs + 2;
    const uint32_t window = adapter.type != nullptr ? adapter.type->ram_words_a : 0;
    uint32_t address = wg.capture_cursor;
    if (address + words > window)
        address = kFirstCaptureAddress;
    for (uint32_t i = 0; i < wg.pairs; ++i) {
        port::write(lib, adapter, NULL_SPACE_RAM, address + 2 * i, wg.captured[i][0]);
        port::write(lib, adapter, NULL_SPACE_RAM, address + 2 * i + 1, wg.captured[i][1]);
    }
    port::write(lib, adapter, NULL_SPACE_RAM, address + 2 * wg.pairs, 0);
    port::write(lib, adapter, NULL_SPACE_RAM, address + 2 * wg.pairs + 1, 0);
    port::write(lib, adapter, NULL_SPACE_EXT, wg.slot, uint16_t(address));
    wg.capture_cursor = uint16_t(address + words);
}

void block_event(Library &lib, Adapter &adapter, uint64_t now)
{
    WgState &wg = adapter.wg;
    // A finite block's window is over, but a word that started inside it is still on the bus.
    if (!wg.infinite && !wg.closing && wg.last_capture_end > now) {
        wg.closing = true;
        wg.next = wg.last_capture_end;
        return;
    }
    write_capture_list(lib, adapter);
    wg.last_block_end = wg.previous_item_end = now;
    wg.generation_end = std::max(wg.generation_end, now);
    wg.pc = wg.slot + 1;
    wg.phase = Phase::item;
    wg.next = now;
}

uint16_t capture_id(const BusWord &word)
{
    if (!word.valid)
        return kCaptureInvalid;
    uint16_t id = kCaptureValid;
    if (word.channel == 1)
        id |= kCaptureChannelB;
    if (word.command_sync)
        id |= kCaptureCommandSync;
    return id;
}

} // namespace

int32_t configure(Library &lib, Adapter &adapter)
{
    const int32_t error = chip::select_generator_mode(lib, adapter);
    if (error != 0)
        return error;
    adapter.wg = WgState{};
    return 0;
}

int32_t start(Library &lib, Adapter &adapter)
{
    WgState &wg = adapter.wg;
    const uint64_t now = lib.clock.now() * bus::kNsPerUs;
    words::drop_from(lib, adapter.index);   // a restart abandons what was still to come
    wg.phase = Phase::item;
    wg.pc = 0;
    wg.next = now;
    wg.program_start = now;
    wg.previous_item_end = wg.last_block_end = wg.previous_word_start = wg.generation_end = now;
    wg.channel_end[0] = wg.channel_end[1] = now;
    return 0;
}

void halt(Adapter &adapter) { stop(adapter.wg); }

bool running(const Adapter &adapter) { return adapter.mode == Mode::wg && adapter.wg.phase != Phase::idle; }

bool block_open(const Adapter &adapter) { return adapter.mode == Mode::wg && adapter.wg.phase == Phase::block; }

uint16_t program_address(const Adapter &adapter) { return uint16_t(adapter.wg.pc); }

bool next_event(const Adapter &adapter, uint64_t &when_ns)
{
    if (!running(adapter) || adapter.wg.next == UINT64_MAX)
        return false;
    when_ns = adapter.wg.next;
    return true;
}

void run_event(Library &lib, Adapter &adapter)
{
    const uint64_t now = adapter.wg.next;
    switch (adapter.wg.phase) {
    case Phase::item: step(lib, adapter, now); break;
    case Phase::waiting: end_wait(lib, adapter, now); break;
    case Phase::block: block_event(lib, adapter, now); break;
    case Phase::idle: break;
    }
}

void hear(Library &lib, Adapter &adapter, const BusWord &word)
{
    WgState &wg = adapter.wg;
    if (!block_open(adapter) || wg.closing || word.start < wg.window_start || word.start > wg.window_end)
        return;
    if (wg.pairs < WgState::kMaxPairs) {
        wg.captured[wg.pairs][0] = word.value;
        wg.captured[wg.pairs][1] = capture_id(word);
        ++wg.pairs;
        ++adapter.stats.wg_captures;
    }
    wg.last_capture_end = std::max(wg.last_capture_end, word.end);
    if (wg.infinite)   // it ends once the bus has been silent for the response time-out
        wg.next = wg.last_capture_end + bus::timeout_ns(port::stored_register(lib, adapter, mspRR_CONFIG5));
}

} // namespace vx3::wg
