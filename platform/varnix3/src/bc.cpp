/*
 * Runs the loaded frame as a chain of timed events, counted in nanoseconds. next_event gives the
 * time of the next one, and run_event then begins or ends a message depending on bc.in_message.
 * Beginning a message works out its whole course into bc.pending; ending it commits that result,
 * writes the stack entry and sets the time of the next slot or pass, or stops. load must come
 * before start, and the stop, freeze and terminal_gone calls adjust this state between events.
 */
#include "bc.h"

#include "bus.h"
#include "chip.h"
#include "register_bits.h"
#include "ring.h"
#include "session.h"
#include "port.h"

#include <algorithm>

namespace vx3::bc {

namespace {

// Frame periods count in units of 100 us, so a period of 200 is 20 ms.
constexpr uint64_t kPeriodUnitNs = 100 * bus::kNsPerUs;
constexpr uint16_t kPassCompletedLatch = 0x0008;
constexpr uint16_t kControlChannelA = 0x0080;
constexpr uint16_t kErrorsBusB = 0x2000;
constexpr uint16_t kErrorsFailed = 0x1000;
constexpr uint16_t kConfig1StopMessageOnError = 0x1000;
constexpr uint16_t kConfig1StopFrameOnError = 0x0800;

// The formats in which terminals put data words on the bus, which the BC then stores in the
// message's RAM.
bool receives_data(uint16_t format) { return format == 2 || format == 6 || format == 3 || format == 11; }

// Also drops both pending stop requests, so the next run does not inherit them. The loaded frame
// and the pass count stay, which lets the count be read after a stop.
void stop(BcState &bc)
{
    bc.running = false;
    bc.pass_active = false;
    bc.in_message = false;
    bc.stop_at_pass_end = false;
    bc.stop_after_message = false;
}

// Works out the message of the current slot as the bus stands now, starting at `start_ns`.
void evaluate_current(Library &lib, Adapter &adapter, uint64_t start_ns)
{
    BcState &bc = adapter.bc;
    // Needs a loaded frame and a next_slot inside it; neither is checked here.
    const Message &message = *bc.loaded->slots[bc.next_slot].message;
    Transaction &t = bc.pending;
    t.bus = adapter.bus;
    t.source_device = adapter.index;
    t.format = message.format;
    t.command = message.command;
    t.command2 = message.command2;
    t.bc_words = bus::words_sent_by_bc(message.format, message.command);
    t.bc_data = message.data;
    const int channel = (message.control & kControlChannelA) ? 0 : 1;
    bus::evaluate(lib, adapter, t, start_ns, channel, (message.control & kControlRetry) != 0);
}

void begin_message(Library &lib, Adapter &adapter)
{
    BcState &bc = adapter.bc;
    Frame &frame = *bc.loaded;
    const uint32_t k = bc.next_slot;
    // Slot 0 opens a pass. Its start time is kept because the next pass is timed from it, not from
    // the end of this one.
    if (k == 0) {
        bc.pass_active = true;
        bc.pass_start = bc.next_time;
    }
    evaluate_current(lib, adapter, bc.next_time);
    const Transaction &t = bc.pending;

    StackEntry &entry = frame.ring.entries[k];
    // Kept so that halt can put the old status back if this message is abandoned.
    bc.prior_entry_status = entry.status;
    entry.status = MSP_ENTRY_IN_PROGRESS;
    bc.message_start = bc.next_time;
    // The end of the last attempt, so the message stays on the bus until its retries are over.
    bc.next_time = t.attempts[t.attempt_count - 1].end;
    bc.in_message = true;
}

void write_entry(Library &lib, Adapter &adapter, const Message &message, uint32_t k)
{
    const Transaction &t = adapter.bc.pending;
    // Stops at the smaller of the words that came and the words the message has room for. The
    // words of a short answer still reach RAM, although the entry below then reports a count of 0.
    if (receives_data(t.format))
        for (uint32_t i = 0; i < t.data_words && i < message.data_words; ++i)
            port::write(lib, adapter, NULL_SPACE_RAM, message.address + Message::kDataOffset + i, t.data[i]);
    StackEntry entry = entry_words_of(t);
    // Words count only when they all arrived; a failed message carries none.
    const bool delivered = t.outcome == Outcome::complete || t.outcome == Outcome::broadcast;
    entry.word_count = delivered ? t.data_words : 0;
    // The bus bit follows the message's control word, not the channel of a retry.
    entry.errors = uint16_t(bus::bc_errors(t) | ((message.control & kControlChannelA) ? 0 : kErrorsBusB));
    // The tag is the time the message started, although the entry is written when it ends.
    entry.time_tag = chip::time_tag_at(lib, adapter, adapter.bc.message_start / bus::kNsPerUs);
    entry.data_address = uint16_t(message.address + Message::kDataOffset);
    entry.source = entry.word_count > 0 ? DataSource::ram : DataSource::none;
    CommandRing &ring = adapter.bc.loaded->ring;
    ring::write_at(lib, adapter, ring, k, entry);
    // Points at the entry to be written next and wraps: in a ring of 4, slot 3 leads back to 0.
    ring.write_index = (k + 1) % ring.size();
}

void end_message(Library &lib, Adapter &adapter)
{
    BcState &bc = adapter.bc;
    Frame &frame = *bc.loaded;
    const uint32_t k = bc.next_slot;
    const Message &message = *frame.slots[k].message;
    const uint64_t end = bc.next_time;
    bc.in_message = false;

    bus::commit(lib, bc.pending);
    write_entry(lib, adapter, message, k);
    ++adapter.stats.bc_messages;

    // Stop-on-error sets the same flags as the stop commands, so the code below handles both in
    // this same call.
    if (frame.ring.entries[k].errors & kErrorsFailed) {
        const uint16_t config1 = port::stored_register(lib, adapter, mspRR_CONFIG1);
        if (config1 & kConfig1StopMessageOnError)
            bc.stop_after_message = true;
        if (config1 & kConfig1StopFrameOnError)
            bc.stop_at_pass_end = true;
    }

    if (k + 1 == frame.slots.size()) {
        bc.pass_active = false;
        bc.next_slot = 0;
        ++adapter.stats.bc_passes;
        ++bc.passes_completed;
        // Latched before the run can stop, so a single pass reports its completion too.
        chip::latch_status(adapter, lib, kPassCompletedLatch);
        if (bc.repeat == MSP_BC_ONCE || bc.stop_at_pass_end || bc.stop_after_message) {
            stop(bc);
            return;
        }
        // The next pass starts one period after this one started, but not before a response gap
        // has followed the last message. With a period of 10 (1000 us) and a last message ending
        // at 1200 us, it starts at 1200 us plus that gap.
        bc.next_time = std::max(bc.pass_start + frame.period * kPeriodUnitNs, end + bus::kResponseGapNs);
        return;
    }
    if (bc.stop_after_message) {
        stop(bc);   // the pass is cut short and does not count
        return;
    }
    const uint64_t duration = end - bc.message_start;
    const uint64_t gap = uint64_t(frame.slots[k].gap_us) * bus::kNsPerUs;
    bc.next_slot = k + 1;
    // gap_us runs from message start to message start. A 60 us message with a gap_us of 50 is
    // followed after 60 us plus the response gap, since the next one cannot start while this one
    // is on the bus.
    bc.next_time = bc.message_start + std::max(duration + bus::kResponseGapNs, gap);
}

} // namespace

int32_t load(Library &lib, Adapter &adapter, Frame &frame, int mode)
{
    if (mode != MSP_BC_ONCE && mode != MSP_BC_REPEAT)
        return MSP_ERR_INVALID_PARAMETER;
    if (frame.slots.empty())
        return MSP_ERR_EMPTY_FRAME;
    if (frame.broken)
        return MSP_ERR_HANDLE_OUT_OF_SCOPE;
    // Comes after the checks, so a refused load leaves the current run alone, and before the frame
    // is replaced, because halt restores an entry in the old frame's ring.
    halt(adapter);
    adapter.bc.loaded = &frame;
    adapter.bc.repeat = mode;
    return session::clear_ring(lib, adapter, frame.ring);
}

int32_t start(Adapter &adapter, uint64_t now_us)
{
    BcState &bc = adapter.bc;
    if (bc.loaded == nullptr)
        return MSP_ERR_NOT_LOADED;
    // Starting a running engine succeeds and changes nothing; the pass count is not reset.
    if (bc.running)
        return 0;
    stop(bc);
    bc.running = true;
    bc.passes_completed = 0;
    bc.started = true;
    // Set before the first message begins, so a stop at the pass end requested now still lets the
    // first pass run.
    bc.pass_active = true;
    bc.pass_start = now_us * bus::kNsPerUs;
    bc.next_time = bc.pass_start;
    bc.next_slot = 0;
    // The thaw shifts times by the stretch since frozen_at, which must not reach back before this
    // start.
    if (bc.frozen)
        bc.frozen_at = bc.next_time;
    return 0;
}

void stop_at_pass_end(Adapter &adapter)
{
    BcState &bc = adapter.bc;
    if (!bc.running)
        return;
    // Between passes there is no pass end to wait for, so the run stops at once.
    if (bc.pass_active)
        bc.stop_at_pass_end = true;
    else
        stop(bc);
}

void stop_after_message(Adapter &adapter)
{
    BcState &bc = adapter.bc;
    if (!bc.running)
        return;
    // end_message acts on the request; with no message on the bus nothing would, so the run stops
    // here.
    if (bc.in_message)
        bc.stop_after_message = true;
    else
        stop(bc);
}

void halt(Adapter &adapter)
{
    BcState &bc = adapter.bc;
    // Must precede stop, which clears in_message. Without it the abandoned message's entry would
    // stay marked as in progress.
    if (bc.in_message && bc.loaded != nullptr && bc.next_slot < bc.loaded->ring.size())
        bc.loaded->ring.entries[bc.next_slot].status = bc.prior_entry_status;
    stop(bc);
}

void terminal_gone(Library &lib, int device)
{
    for (Adapter &adapter : lib.adapters) {
        BcState &bc = adapter.bc;
        if (!bc.in_message || bc.loaded == nullptr || adapter.mode != Mode::bc)
            continue;
        bool involved = false;
        for (int i = 0; i < bc.pending.rt_count; ++i)
            involved = involved || bc.pending.rts[i].device == device;
        if (!involved)
            continue;
        // Its answer had not ended, so it never came whole: the message is worked out
        // again without it. Nothing of the old decisions is kept, as they may point
        // into the objects that went. The BC cannot notice the silence before now.
        evaluate_current(lib, adapter, bc.message_start);
        Transaction &t = bc.pending;
        // For a frozen engine time stands at frozen_at; the thaw later moves the new times along
        // with the rest.
        const uint64_t noticed = bc.frozen ? bc.frozen_at : lib.clock.now() * bus::kNsPerUs;
        // A first attempt that would have ended in the past is stretched to now, and the retries
        // move by the same amount. If it ended at 50 us and it is now 70 us, a retry at 60 to 110
        // us moves to 80 to 130 us.
        if (t.attempts[0].end < noticed) {
            const uint64_t shift = noticed - t.attempts[0].end;
            t.attempts[0].end = noticed;
            for (int a = 1; a < t.attempt_count; ++a) {
                t.attempts[a].start += shift;
                t.attempts[a].end += shift;
            }
        }
        bc.next_time = t.attempts[t.attempt_count - 1].end;
    }
}

void freeze(Adapter &adapter, bool on, uint64_t now_us)
{
    BcState &bc = adapter.bc;
    const uint64_t now = now_us * bus::kNsPerUs;
    // Freezing twice keeps the first frozen_at. Frozen at 100 us and resumed at 250 us, an event
    // due at 130 us becomes due at 280 us.
    if (on && !bc.frozen) {
        bc.frozen = true;
        bc.frozen_at = now;
    } else if (!on && bc.frozen) {
        // Resume where it stood: every pending time moves by the frozen stretch.
        const uint64_t shift = now - bc.frozen_at;
        bc.frozen = false;
        bc.pass_start += shift;
        bc.message_start += shift;
        bc.next_time += shift;
        for (int a = 0; a < bc.pending.attempt_count; ++a) {
            bc.pending.attempts[a].start += shift;
            bc.pending.attempts[a].end += shift;
        }
    }
}

bool next_event(const Adapter &adapter, uint64_t &when_ns)
{
    const BcState &bc = adapter.bc;
    if (!bc.running || bc.frozen || adapter.mode != Mode::bc || bc.loaded == nullptr)
        return false;
    when_ns = bc.next_time;
    return true;
}

// Runs one event per call. Call it only after next_event returned true, as the loaded frame is
// used here without a check.
void run_event(Library &lib, Adapter &adapter)
{
    if (adapter.bc.in_message)
        end_message(lib, adapter);
    else
        begin_message(lib, adapter);
}

uint16_t passes_completed(const Adapter &adapter)
{
    return adapter.bc.passes_completed;
}

bool pass_count_readable(const Adapter &adapter)
{
    return adapter.mode == Mode::bc || (adapter.mode == Mode::none && adapter.bc.started);
}

void forget_passes(Adapter &adapter)
{
    adapter.bc.passes_completed = 0;
    adapter.bc.started = false;
}

bool enabled(const Adapter &adapter) { return adapter.bc.running && !adapter.drop_bc_enable; }

bool pass_in_progress(const Adapter &adapter) { return adapter.bc.running && adapter.bc.pass_active; }

uint16_t frame_time_remaining(const Adapter &adapter, uint64_t now_us)
{
    const BcState &bc = adapter.bc;
    if (!bc.running || bc.loaded == nullptr)
        return 0;
    const uint64_t now = bc.frozen ? bc.frozen_at : now_us * bus::kNsPerUs;
    const uint64_t pass_end = bc.pass_start + bc.loaded->period * kPeriodUnitNs;
    if (now >= pass_end)
        return 0;
    // Whole 100 us units, rounded down: with a period of 100 and 3.25 ms gone, 6.75 ms remain and
    // the result is 67.
    return uint16_t((pass_end - now) / kPeriodUnitNs);
}

uint16_t next_entry_address(const Adapter &adapter)
{
    const Frame *frame = adapter.bc.loaded;
    if (frame == nullptr || frame->ring.size() == 0)
        return 0;
    // Each entry takes four words, so base 0x0100 and write_index 3 give 0x010C.
    return uint16_t(frame->ring.base + 4 * frame->ring.write_index);
}

} // namespace vx3::bc
