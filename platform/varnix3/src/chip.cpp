/*
 * Models one adapter's registers, modes and RAM on top of port::read and port::write. Register
 * reads come from engine state or from storage, depending on the register and the mode; register
 * writes are stored first, and a write to the command register is then decoded into engine calls.
 * Flags and virtual registers are masked fields sharing one read path and one write path. Mode,
 * time base and pseudo register belong to the adapter, while pending status bits are kept per
 * handle. A mode must be selected before a start can succeed.
 */
#include "chip.h"
#include "register_bits.h"

#include "bc.h"
#include "mt.h"
#include "rt_words.h"
#include "session.h"
#include "port.h"
#include "wg.h"
#include "word_bus.h"

namespace vx3::chip {

namespace {

constexpr uint8_t kRegisterCount = 64;
constexpr uint8_t kPseudoRegister = 0xFF;

constexpr uint16_t kRtSwitchesAllOn = 0x0007; // 0xFF: answer, log, spare

// BC mode: bit 2 = enabled, bit 1 = pass in progress. WG mode: bit 0 = running, bit 3 = block open.
constexpr uint16_t kBcEnabled = 0x0004;
constexpr uint16_t kBcPassInProgress = 0x0002;
constexpr uint16_t kBcEngineBits = kBcEnabled | kBcPassInProgress;
constexpr uint16_t kWgRunning = 0x0001;
constexpr uint16_t kWgBlockOpen = 0x0008;
constexpr uint16_t kWgEngineBits = kWgRunning | kWgBlockOpen;

// The unit code sits in bits 7-9: 0x0100 gives code 2, so 16 us per count.
uint32_t time_tag_unit_us(uint16_t config2)
{
    switch ((config2 >> 7) & 7) {
    case 1: return 32;
    case 2: return 16;
    case 3: return 8;
    case 4: return 4;
    case 5: return 2;
    default: return 64;   // 0, and the two codes outside the table
    }
}

// Handle values that no longer resolve to a live handle are skipped.
void clear_latches(Adapter &adapter, Library &lib, uint16_t bits)
{
    for (const int value : adapter.open_handles)
        if (Handle *h = lib.handles.live(value))
            h->pending_status = uint16_t(h->pending_status & ~bits);
}

// Halts the engines whatever the current mode is, and restarts the time tag from now. A mode has
// to be selected again before the next start.
void reset(Library &lib, Adapter &adapter)
{
    // Session objects survive a reset: a trace watcher may still read them.
    bc::halt(adapter);
    mt::stop(adapter);
    wg::halt(adapter);
    rtword::reset(adapter);
    words::drop_from(lib, adapter.index);
    adapter.mode = Mode::none;
    adapter.t0 = lib.clock.now();
    adapter.pseudo_ff = 0;
    clear_latches(adapter, lib, 0xFFFF);
}

// Start (register 3 bit 1).
int32_t start(Library &lib, Adapter &adapter)
{
    switch (adapter.mode) {
    case Mode::none: return MSP_ERR_MODE_NOT_SELECTED;
    case Mode::rt: return 0;
    case Mode::bc: return bc::start(adapter, lib.clock.now());
    case Mode::mt: return mt::start(adapter);
    case Mode::wg: return wg::start(lib, adapter);
    }
    return 0;
}

// The order of the tests matters when one write carries several bits. Reset wins and the other
// bits are ignored. Acknowledge and timer reset come before start, so they hold even if the start
// fails, and they cannot wipe status latched by the run being started. A failed start returns
// before the stop bits are looked at.
int32_t decode_command(Library &lib, Adapter &adapter, uint16_t command)
{
    if (command & MSP_CMD_RESET) {
        reset(lib, adapter);
        return 0;
    }
    if (command & MSP_CMD_ACK)
        clear_latches(adapter, lib, kStatusAckable);
    if (command & MSP_CMD_TIMER_RESET)
        adapter.t0 = lib.clock.now();
    if (command & MSP_CMD_START) {
        const int32_t error = start(lib, adapter);
        if (error != 0)
            return error;
    }
    if ((command & MSP_CMD_STOP_FRAME) && adapter.mode == Mode::bc)
        bc::stop_at_pass_end(adapter);
    if (command & MSP_CMD_STOP_MESSAGE) {
        if (adapter.mode == Mode::bc)
            bc::stop_after_message(adapter);
        else if (adapter.mode == Mode::mt)
            mt::stop(adapter);
    }
    return 0;
}

// A flag or virtual-register code: register in bits 16-23, field mask in bits 0-15,
// bit 31 inverts a flag. Anything else in bits 24-30 makes the code invalid.
struct Field {
    uint8_t reg;
    uint16_t mask;
    bool inverted;
};

// Example: 0x80010004 is register 1, mask 0x0004, inverted. An empty mask is refused, as is the
// command register, because field writes go straight to storage and would not reach
// decode_command. The field is filled in even when the result is false, so callers must check the
// result first.
bool decode_field(uint32_t code, bool inversion_allowed, Field &field)
{
    field.reg = uint8_t(code >> 16);
    field.mask = uint16_t(code);
    field.inverted = (code & MSP_FLAG_OFF) != 0;
    const bool reg_ok = field.reg != mspRR_COMMAND && (field.reg < kRegisterCount || field.reg == kPseudoRegister);
    return field.mask != 0 && reg_ok && (code & 0x7F000000u) == 0 && (inversion_allowed || !field.inverted);
}

// The stored value (what a write changes), never the computed one.
int32_t read_stored(Library &lib, Adapter &adapter, uint8_t reg, uint16_t &value)
{
    // The pseudo register has no cell in the simulator; its value lives in the adapter.
    if (reg == kPseudoRegister) {
        value = adapter.pseudo_ff;
        return 0;
    }
    return port::read(lib, adapter, NULL_SPACE_REGS, reg, value);
}

int32_t write_stored(Library &lib, Adapter &adapter, uint8_t reg, uint16_t value)
{
    if (reg == kPseudoRegister) {
        adapter.pseudo_ff = value;
        return 0;
    }
    return port::write(lib, adapter, NULL_SPACE_REGS, reg, value);
}

// Unlike write_field, this goes through read_register, so a field of a computed register shows the
// live value. Status bits outside the mask stay pending for a later read, which a plain
// read_register call would have cleared.
int32_t read_field(Library &lib, Adapter &adapter, Handle &handle, const Field &field, uint16_t &value)
{
    uint16_t whole = 0;
    int32_t error = 0;
    if (field.reg == kPseudoRegister)
        whole = adapter.pseudo_ff;
    else if (field.reg == mspRR_INTERRUPT_STATUS) {
        // Only the latches inside the mask are consumed.
        whole = uint16_t(handle.pending_status & field.mask);
        handle.pending_status = uint16_t(handle.pending_status & ~field.mask);
    } else
        error = read_register(lib, adapter, handle, field.reg, whole);
    value = uint16_t(whole & field.mask);
    return error;
}

// Read-modify-write that keeps the neighbouring fields: stored 0x00F0, mask 0x000F and bits 0x0125
// give 0x00F5. Bits of the argument outside the mask are dropped.
int32_t write_field(Library &lib, Adapter &adapter, const Field &field, uint16_t bits)
{
    uint16_t stored = 0;
    int32_t error = read_stored(lib, adapter, field.reg, stored);
    if (error != 0)
        return error;
    stored = uint16_t((stored & ~field.mask) | (bits & field.mask));
    return write_stored(lib, adapter, field.reg, stored);
}

} // namespace

void start_session(Library &lib, Adapter &adapter)
{
    adapter.mode = Mode::none;
    adapter.t0 = lib.clock.now();
    adapter.pseudo_ff = 0;
    adapter.bridge.fill(0);
    clear_latches(adapter, lib, 0xFFFF);
}

void end_session(Library &lib, Adapter &adapter)
{
    session::reclaim(lib, adapter);
    adapter.mode = Mode::none;
}

uint32_t time_unit_us(Library &lib, Adapter &adapter)
{
    uint16_t config2 = 0;
    port::read(lib, adapter, NULL_SPACE_REGS, mspRR_CONFIG2, config2);
    return time_tag_unit_us(config2);
}

// A time before t0 still gives a consistent tag: 64 us earlier with a 64 us unit yields 0xFFFF,
// one count below zero.
uint16_t time_tag_at(Library &lib, Adapter &adapter, uint64_t t_us)
{
    // Unsigned wrap-around is exact: unit and 65536 * unit divide 2^64.
    return uint16_t((t_us - adapter.t0) / time_unit_us(lib, adapter));
}

// Bits accumulate in each handle separately, so one handle reading its status does not consume the
// event for the others.
void latch_status(Adapter &adapter, Library &lib, uint16_t bits)
{
    for (const int value : adapter.open_handles)
        if (Handle *h = lib.handles.live(value))
            h->pending_status = uint16_t(h->pending_status | bits);
}

namespace {

// Register 3 read: where the active command stack writes its next entry.
uint16_t next_entry_address(const Adapter &adapter)
{
    const CommandRing *ring = nullptr;
    switch (adapter.mode) {
    case Mode::bc: return bc::next_entry_address(adapter);
    case Mode::rt: ring = adapter.rt.stack != nullptr ? &adapter.rt.stack->ring : nullptr; break;
    case Mode::mt: ring = adapter.mt.commands != nullptr ? &adapter.mt.commands->ring : nullptr; break;
    case Mode::wg: return wg::program_address(adapter);
    default: break;
    }
    // An entry takes four words: base 0x0100 with write index 3 gives 0x010C. Without a loaded
    // stack the address is 0.
    return ring == nullptr ? 0 : uint16_t(ring->base + 4 * ring->write_index);
}

} // namespace

int32_t read_register(Library &lib, Adapter &adapter, Handle &handle, uint8_t reg, uint16_t &value)
{
    // A register number out of range leaves the caller with 0xFFFF.
    value = 0xFFFF;
    if (reg >= kRegisterCount)
        return MSP_ERR_INVALID_PARAMETER;

    // Computed registers; idle values while no engine feeds them.
    switch (reg) {
    case mspRR_COMMAND:
        value = next_entry_address(adapter);
        return 0;
    case mspRR_TIME_TAG: {
        uint16_t config2 = 0;
        const int32_t error = port::read(lib, adapter, NULL_SPACE_REGS, mspRR_CONFIG2, config2);
        if (error != 0)
            return error;
        // The unit in force now is applied to the whole time since t0, so changing it in
        // configuration register 2 rescales the tag at once.
        value = uint16_t((lib.clock.now() - adapter.t0) / time_tag_unit_us(config2));
        return 0;
    }
    case mspRR_INTERRUPT_STATUS:
        // Reading consumes the latches, but only those of this handle.
        value = handle.pending_status;
        handle.pending_status = 0;
        return 0;
    case mspRR_DATA_STACK_ADDRESS:
        if (adapter.mode == Mode::mt) {
            const DataRing *data = adapter.mt.data;
            value = data == nullptr ? 0 : uint16_t(data->address + data->next);
            return 0;
        }
        // In other modes this register is ordinary storage and is read through the port below.
        break;
    case mspRR_FRAME_TIME_REMAINING:
        if (adapter.mode == Mode::bc) {
            value = bc::frame_time_remaining(adapter, lib.clock.now());
            return 0;
        }
        break;
    case mspRR_RT_LAST_COMMAND:
        if (adapter.mode == Mode::bc) {
            // The same register number means the loaded frame's period in BC mode and the last
            // command word in RT mode.
            value = adapter.bc.loaded == nullptr ? 0 : adapter.bc.loaded->period;
            return 0;
        }
        if (adapter.mode == Mode::rt) {
            value = adapter.rt.last_command;
            return 0;
        }
        break;
    case mspRR_RT_STATUS_WORD:
        if (adapter.mode == Mode::rt) {
            value = adapter.rt.last_status;
            return 0;
        }
        break;
    default:
        break;
    }

    const int32_t error = port::read(lib, adapter, NULL_SPACE_REGS, reg, value);
    if (error != 0)
        return error;
    if (reg == mspRR_CONFIG1 && adapter.mode == Mode::bc) {
        // The stored copies of these bits are what the program last wrote, so they are replaced by
        // the engine's real state: stored 0x0006 with the engine enabled between passes reads as
        // 0x0004.
        value = uint16_t(value & ~kBcEngineBits);
        if (bc::enabled(adapter))
            value |= kBcEnabled;
        if (bc::pass_in_progress(adapter))
            value |= kBcPassInProgress;
    }
    else if (reg == MSP_REG_BC_PASS_COUNT && bc::pass_count_readable(adapter))
        value = bc::passes_completed(adapter);   // only where the adapter has the register
    else if (reg == mspRR_CONFIG1 && adapter.mode == Mode::wg) {
        value = uint16_t(value & ~kWgEngineBits);
        if (wg::running(adapter))
            value |= kWgRunning;
        if (wg::block_open(adapter))
            value |= kWgBlockOpen;
    }
    return 0;
}

int32_t write_register(Library &lib, Adapter &adapter, uint8_t reg, uint16_t value)
{
    if (reg >= kRegisterCount)
        return MSP_ERR_INVALID_PARAMETER;
    // The simulator sees every write, register 3 included (its bit 0 zeroes registers 0-31).
    const int32_t error = port::write(lib, adapter, NULL_SPACE_REGS, reg, value);
    // A command whose write failed is not decoded, so no engine changes state.
    if (error != 0)
        return error;
    return reg == mspRR_COMMAND ? decode_command(lib, adapter, value) : 0;
}

namespace {

// The capability check comes before any change, so a refused mode leaves the current one and its
// objects in place. A needed value of 0 skips the check, which lets even an adapter without a type
// switch to Mode::none.
int32_t enter_mode(Library &lib, Adapter &adapter, Mode target, int16_t needed)
{
    if (needed != 0 && (adapter.type == nullptr || (type_modes(*adapter.type) & needed) == 0))
        return MSP_ERR_UNSUPPORTED_MODE;

    // Objects of the previous mode are reclaimed: the program never deletes its
    // frames and messages, and every run selects the mode again.
    const Handle *holder = lib.handles.live(adapter.regular_holder);
    // With no live regular holder the session begins with a RAM size of 0 words.
    session::begin(lib, adapter, target, holder != nullptr ? holder->window.words : 0);
    // Events of the previous mode must not reach the new one (a stale "frame
    // completed" would end the next BC run at once). The time base stays.
    clear_latches(adapter, lib, 0xFFFF);
    bc::forget_passes(adapter);
    adapter.mode = target;
    // This happens on every entry to RT mode, so switches turned off earlier come back on; the
    // other pseudo register bits keep their values.
    if (target == Mode::rt)
        adapter.pseudo_ff = uint16_t(adapter.pseudo_ff | kRtSwitchesAllOn);
    return 0;
}

} // namespace

int32_t select_mode(Library &lib, Adapter &adapter, int mode)
{
    switch (mode) {
    case MSP_MODE_BC: return enter_mode(lib, adapter, Mode::bc, MSP_MODEFLAG_BC);
    case MSP_MODE_RT: return enter_mode(lib, adapter, Mode::rt, MSP_MODEFLAG_RT);
    case MSP_MODE_MT: return enter_mode(lib, adapter, Mode::mt, MSP_MODEFLAG_MT);
    case MSP_MODE_RT_OFF: return enter_mode(lib, adapter, Mode::none, 0);
    default: return MSP_ERR_UNSUPPORTED_MODE;
    }
}

int32_t select_generator_mode(Library &lib, Adapter &adapter)
{
    return enter_mode(lib, adapter, Mode::wg, MSP_MODEFLAG_TESTER);
}

// Turning on an inverted flag clears its bits, and turning it off sets them. With a mask of
// several bits, all of them change together.
int32_t set_flag(Library &lib, Adapter &adapter, uint32_t code, bool on)
{
    Field field{};
    if (!decode_field(code, true, field))
        return MSP_ERR_INVALID_FLAG;
    const bool set = on != field.inverted;
    return write_field(lib, adapter, field, set ? field.mask : 0);
}

// With several bits in the mask, a normal flag is on if any bit is set and an inverted one only if
// all are clear. Asking for a status flag also consumes it for this handle.
int32_t get_flag(Library &lib, Adapter &adapter, Handle &handle, uint32_t code, bool &on)
{
    on = false;
    Field field{};
    if (!decode_field(code, true, field))
        return MSP_ERR_INVALID_FLAG;
    uint16_t bits = 0;
    const int32_t error = read_field(lib, adapter, handle, field, bits);
    if (error != 0)
        return error;
    on = (bits != 0) != field.inverted;
    return 0;
}

// The value is not shifted: it must already stand at the mask's position, so a field with mask
// 0x0380 takes code 2 as 0x0100. A code with bit 31 set is refused, since inversion has no meaning
// for a value.
int32_t set_vreg(Library &lib, Adapter &adapter, uint32_t code, uint16_t value)
{
    Field field{};
    if (!decode_field(code, false, field))
        return MSP_ERR_INVALID_VREG;
    return write_field(lib, adapter, field, value);
}

// The result keeps its place in the register too, so a value read here can be passed back to
// set_vreg unchanged. An invalid code leaves 0xFFFF.
int32_t get_vreg(Library &lib, Adapter &adapter, Handle &handle, uint32_t code, uint16_t &value)
{
    value = 0xFFFF;
    Field field{};
    if (!decode_field(code, false, field))
        return MSP_ERR_INVALID_VREG;
    return read_field(lib, adapter, handle, field, value);
}

namespace {

// The sum is 64-bit so that a large address cannot wrap past the limit. A length of 0 is accepted
// up to and including the address just past the window.
bool inside(const Window &window, uint32_t address, uint32_t n)
{
    return uint64_t(address) + n <= window.words;
}

} // namespace

// The whole range is checked before the first access. If the port fails midway, the words already
// read stay in the caller's array.
int32_t read_ram(Library &lib, Adapter &adapter, const Window &window, uint32_t address, uint16_t *words,
                 uint32_t n)
{
    if (!inside(window, address, n))
        return MSP_ERR_ADDRESS_OUT_OF_RAM;
    for (uint32_t i = 0; i < n; ++i)
        if (const int32_t error = port::read(lib, adapter, window.space, address + i, words[i]))
            return error;
    return 0;
}

// A port error stops the loop without undoing the words written before it.
int32_t write_ram(Library &lib, Adapter &adapter, const Window &window, uint32_t address,
                  const uint16_t *words, uint32_t n)
{
    if (!inside(window, address, n))
        return MSP_ERR_ADDRESS_OUT_OF_RAM;
    for (uint32_t i = 0; i < n; ++i)
        if (const int32_t error = port::write(lib, adapter, window.space, address + i, words[i]))
            return error;
    return 0;
}

int32_t fill_ram(Library &lib, Adapter &adapter, const Window &window, uint32_t address, uint16_t value,
                 uint32_t n)
{
    if (!inside(window, address, n))
        return MSP_ERR_ADDRESS_OUT_OF_RAM;
    for (uint32_t i = 0; i < n; ++i)
        if (const int32_t error = port::write(lib, adapter, window.space, address + i, value))
            return error;
    return 0;
}

// Covers the whole extended space from address 0, independent of any handle's own window.
Window generator_window(const Adapter &adapter)
{
    return Window{NULL_SPACE_EXT, port::space_words(adapter, NULL_SPACE_EXT)};
}

} // namespace vx3::chip
