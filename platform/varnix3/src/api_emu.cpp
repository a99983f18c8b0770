// Test hooks. Each takes the library lock.
#include "bc.h"
#include "chip.h"
#include "library.h"
#include "register_bits.h"
#include "test_simulator.h"
#include "varnix3_emu.h"

#include <cstring>

using namespace vx3;

namespace {

constexpr int kBusCount = 8;

// Gives null for an index outside the adapter list, which covers every index while the list is
// empty. The pointer aims into lib.adapters, so use it only while holding the library lock.
Adapter *adapter_at(Library &lib, int device)
{
    if (device < 0 || size_t(device) >= lib.adapters.size())
        return nullptr;
    return &lib.adapters[size_t(device)];
}

} // namespace

extern "C" {

int vx3emu_set_clock(int mode)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    // Once the library has been started the mode is fixed, until vx3emu_reset_library clears
    // ever_started.
    if (lib.ever_started || (mode != VX3EMU_CLOCK_REAL && mode != VX3EMU_CLOCK_MANUAL))
        return -1;
    lib.clock.set_manual(mode == VX3EMU_CLOCK_MANUAL);
    return 0;
}

void vx3emu_advance(uint64_t us)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    // On the real clock this hook does nothing.
    if (!lib.clock.manual())
        return;
    // Time moves first and the events that fell due run after it; in the other order they would
    // wait for the next call that advances the library.
    lib.clock.advance_manual(us);
    lib.advance();
}

uint64_t vx3emu_now(void)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    // Bring the simulation up to date before reading the clock, so that a test does not see a time
    // whose events are still waiting.
    lib.advance();
    return lib.clock.now();
}

uint64_t vx3emu_clock_cuts(void)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return lib.clock.clamps();
}

int vx3emu_assign_bus(int device, int bus)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Adapter *adapter = adapter_at(lib, device);
    // The device must already be in the adapter list; a refused call leaves its bus as it was.
    if (adapter == nullptr || bus < -1 || bus >= kBusCount)
        return -1;
    adapter->bus = bus;
    return 0;
}

int vx3emu_fail_call(const char *function, int code, int nth, int sys_errno)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    try {
        return lib.faults.arm(function, code, nth, sys_errno) ? 0 : -1;
    } catch (...) {
        return -1;   // no exception may leave a C entry point
    }
}

int vx3emu_delay_call(const char *function, int nth, uint64_t us)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    try {
        return lib.faults.arm_delay(function, nth, us) ? 0 : -1;
    } catch (...) {
        return -1;   // no exception may leave a C entry point
    }
}

void vx3emu_clear_faults(void)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.faults.clear();
}

void vx3emu_log_enable(int on)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.log.set_enabled(on != 0);
}

int vx3emu_log_count(void)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return lib.log.count();
}

int vx3emu_log_line(int i, char *buf, int size)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    // The text belongs to the log, so it is copied out before the lock is released.
    const std::string *line = lib.log.line(i);
    if (line == nullptr || buf == nullptr || size <= 0)
        return -1;
    // One byte is kept for the terminator, and the result is the length copied, not the full
    // length: a line of 20 characters with size 8 gives 7 characters and returns 7. With size 1
    // the text is empty and the result 0.
    const size_t n = line->size() < size_t(size - 1) ? line->size() : size_t(size - 1);
    std::memcpy(buf, line->data(), n);
    buf[n] = '\0';
    return int(n);
}

void vx3emu_log_clear(void)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.log.clear();
}

int vx3emu_get_stats(int device, vx3emu_stats *out)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    const Adapter *adapter = adapter_at(lib, device);
    if (adapter == nullptr || out == nullptr)
        return -1;
    // The values below are matched to vx3emu_stats by position, so their order must follow the
    // order of its fields.
    const Counters &counters = adapter->stats;
    *out = vx3emu_stats{counters.bc_messages, counters.bc_passes,  counters.rt_answers, counters.rt_entries,
                        counters.mt_entries,  counters.wg_words,   counters.wg_captures, counters.ring_wraps,
                        counters.time_clamps, counters.callback_errors};
    out->time_clamps = lib.clock.clamps();   // the clock is shared by all adapters
    return 0;
}

int vx3emu_force(int device, int what, int on)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    Adapter *adapter = adapter_at(lib, device);
    if (adapter == nullptr)
        return -1;
    switch (what) {
    case VX3EMU_FREEZE_BC:
        // Run everything due up to now first, so that the freeze takes hold at the current time
        // and not at the last advance.
        lib.advance();
        bc::freeze(*adapter, on != 0, lib.clock.now());
        return 0;
    case VX3EMU_DROP_BC_ENABLE:
        adapter->drop_bc_enable = on != 0;
        return 0;
    case VX3EMU_RAISE_STATUS15:
        // Only switching on has an effect: with on = 0 the call still returns 0, but a status bit
        // latched earlier stays latched.
        if (on != 0)
            chip::latch_status(*adapter, lib, kStatusAckable);
        return 0;
    default:
        return -1;
    }
}

int vx3emu_use_test_simulator(int count, const uint32_t *type_ids)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    try {
        // Configured before the pending table is touched, so a refusal or an exception leaves an
        // earlier choice of pending simulator in place.
        if (!testsim::configure(count, type_ids))
            return -1;
    } catch (...) {
        return -1;
    }
    lib.pending_simulator = testsim::table();
    lib.have_pending_simulator = true;
    return 0;
}

int vx3emu_bus_trace(int bus, int enable)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (bus < 0 || bus >= kBusCount)
        return -1;
    lib.advance();   // what happened before belongs to the old setting
    auto &trace = lib.bus_traces[size_t(bus)];
    trace.enabled = enable != 0;
    // Enabling starts an empty trace, even if tracing was already on. Disabling keeps the recorded
    // items, so they can still be read afterwards.
    if (trace.enabled)
        trace.items.clear();
    return 0;
}

int vx3emu_bus_trace_count(int bus)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (bus < 0 || bus >= kBusCount)
        return -1;
    // Lets transactions that have ended by now reach the trace before it is counted.
    lib.advance();
    return int(lib.bus_traces[size_t(bus)].items.size());
}

int vx3emu_bus_trace_get(int bus, int i, vx3emu_bus_item *out)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (bus < 0 || bus >= kBusCount || out == nullptr)
        return -1;
    // Reads the trace as it stands, without advancing; call vx3emu_bus_trace_count first to bring
    // it up to date.
    const auto &items = lib.bus_traces[size_t(bus)].items;
    if (i < 0 || size_t(i) >= items.size())
        return -1;
    const BusTraceItem &item = items[size_t(i)];
    *out = vx3emu_bus_item{};
    out->start_us = item.start_us;
    out->end_us = item.end_us;
    out->kind = item.kind;
    out->channel = item.channel;
    out->source_device = item.source_device;
    // The copy below takes its size from the destination, so a shorter source array would be read
    // past its end.
    static_assert(sizeof out->words == sizeof item.words, "the hook's bus item holds every word");
    std::memcpy(out->words, item.words, sizeof out->words);
    out->nwords = item.nwords;
    out->valid_mask = item.valid_mask;
    // The fault is handed over as a plain number. Only two kinds are compared, so the ones between
    // them rely on both enums keeping the same order.
    static_assert(int(WordFault::sync) == VX3EMU_FAULT_SYNC && int(WordFault::bit_count_high) == VX3EMU_FAULT_BITS_HIGH,
                  "the hook's fault numbers are the library's");
    out->fault = item.fault;
    return 0;
}

void vx3emu_reset_library(void)
{
    Library &lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    // Cleanup goes first, while the simulator table and handles it may need for closing adapters
    // are still in place.
    cleanup(lib);
    lib.have_simulator = false;
    lib.have_pending_simulator = false;
    lib.simulator = null_SimulatorTable{};
    lib.pending_simulator = null_SimulatorTable{};
    lib.handles.forget_all();
    lib.faults.clear();
    lib.log.set_enabled(false);
    lib.log.clear();
    // A new clock drops the manual mode, the simulated time and the count of cuts together, so a
    // test must choose its clock mode again after a reset.
    lib.clock = Clock{};
    // Makes vx3emu_set_clock acceptable again.
    lib.ever_started = false;
    for (auto &trace : lib.bus_traces)
        trace = Library::BusTrace{};
    for (auto &pending : lib.bus_words)
        pending.clear();
    // Left until after cleanup, because the built-in simulator may be the one that was running.
    testsim::forget();
}

} // extern "C"
