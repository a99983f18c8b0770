/*
 * Simulates a set of adapters in memory, so that the null driver can run without hardware. start()
 * fixes how many adapters exist, registers a table of plain functions with the library and starts
 * the driver; the library's calls then pass through that table to the single DeviceSimulator. Each
 * adapter has a slot whose memories are made by its first open, shared by later opens and dropped
 * by the last close. Reads and writes reach an open slot only, while the records describing the
 * adapters are fixed and can be asked for without opening one.
 */
#include "simul/device_simulator.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/device_mgr.h"
#include "framework/core/instruments_list.h"

#include <algorithm>
#include <ctime>
#include <string>

namespace simul {

namespace {

constexpr int kRegisterCount = 64;
constexpr uint32_t kCommandRegister = 3;
constexpr uint32_t kPowerOffBit = 0x1;
constexpr uint32_t kRefusal = 2;
constexpr uint32_t kRegisterLimitedType = 0x8347; // has no extension registers but 33
// Masks tested against the union of a type's mode sets; they decide in open() how much memory a
// slot gets.
constexpr uint16_t kMultiTerminalModes = 0x40;
constexpr uint16_t kTesterModes = 0x20;

struct RecordSpec {
    msp_BusType bus;
    uint32_t type_id;
    uint32_t instance;
    const wchar_t* serial;
    uint32_t logic_type;
    uint16_t vendor, device, subsys_vendor, subsys;
    bool busy;
};

// The position here is the adapter's index everywhere else. A smaller count given to start() keeps
// the first entries, so reordering them changes which adapters a short set has.
const RecordSpec kSpecs[kMaxSimulatedDevices] = {
    {msp_Bus_PCI, 0x1101, 0x13800, L"", 0, 0x6403, 0x0430, 0x6403, 0x0000, true},
    {msp_Bus_PCI, 0x2604, 0x24000, L"", 1, 0x6403, 0x0434, 0x6403, 0x0008, false},
    {msp_Bus_PCI, 0x2614, 0x25000, L"", 1, 0x6403, 0x0434, 0x1879, 0x0008, false},
    {msp_Bus_PCI, 0x2614, 0x25800, L"", 1, 0x6403, 0x0434, 0x1879, 0x0008, false},
    {msp_Bus_PCI, 0x2617, 0x36000, L"", 4, 0x6403, 0x0434, 0x6403, 0x0008, false},
    {msp_Bus_PCI, 0x2619, 0x36800, L"", 2, 0x6403, 0x0431, 0x2619, 0x0010, false},
    {msp_Bus_USB, 0x2620, 0, L"11", 1, 0x0403, 0x6001, 0x0000, 0x0000, false},
    {msp_Bus_USB, 0x2620, 0, L"12", 1, 0x0403, 0x6001, 0x0000, 0x0000, false},
    {msp_Bus_VXI, 0x8347, 0x10204, L"", 3, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, false},
};

// The records exist for the whole run, whether simulation is used or not.
struct Records {
    msp_DeviceInfoEx records[kMaxSimulatedDevices] = {};
    Records()
    {
        for (int i = 0; i < kMaxSimulatedDevices; ++i) {
            const RecordSpec& spec = kSpecs[i];
            msp_DeviceInfoEx& r = records[i];
            r.vendor_id = spec.vendor;
            r.device_id = spec.device;
            r.subsys_vendor_id = spec.subsys_vendor;
            r.subsys_id = spec.subsys;
            r.instance = spec.instance;
            // Only a busy record gets a nonzero process number, taken from the clock when the
            // records are first built, so it differs between runs.
            r.pid = spec.busy ? uint32_t(std::time(nullptr)) : 0;
            r.logic_type = spec.logic_type;
            r.bus_type = spec.bus;
            r.busy = spec.busy ? 1 : 0;
            r.serial = spec.serial;
            r.type_id = spec.type_id;
        }
    }
};

Records& records()
{
    // Built on the first call and never destroyed before the program ends, so pointers given out
    // by device_info() stay valid.
    static Records all;
    return all;
}

// Unites a zero-terminated list of mode sets: 0x20, 0x40, 0 gives 0x60. A null type or list gives
// 0.
uint16_t all_mode_sets(const null_DeviceTypeInfo* type)
{
    uint16_t modes = 0;
    if (type && type->mode_sets)
        for (const int16_t* set = type->mode_sets; *set != 0; ++set)
            modes |= uint16_t(*set);
    return modes;
}

// Plain functions for the library's callback table.
int cb_open(int index) { return DeviceSimulator::instance().open(index); }
int cb_close(int index) { return DeviceSimulator::instance().close(index); }
uint16_t cb_read(int index, int space, uint32_t address)
{
    return DeviceSimulator::instance().read(index, space, address);
}
int cb_write(int index, int space, uint32_t address, uint16_t value)
{
    return DeviceSimulator::instance().write(index, space, address, value);
}
int cb_count() { return DeviceSimulator::instance().count(); }
int cb_device_info(int index, const msp_DeviceInfoEx** record, const null_DeviceTypeInfo** type)
{
    return DeviceSimulator::instance().device_info(index, record, type);
}

uint16_t refuse_read()
{
    // The error code is what tells a refusal from a register or memory word that really holds
    // 0xFFFF.
    null_SetError(kRefusal);
    return 0xFFFF;
}

int refuse_write()
{
    null_SetError(kRefusal);
    return kRefusal;
}

// The VXI adapter type has only the chip's 32 registers and register 33.
bool is_missing_register(const null_DeviceTypeInfo* type, int space, uint32_t address)
{
    // For this type registers 0 to 31 and 33 answer, while 32 and 34 to 63 are refused although
    // the slot has words for them.
    return space == NULL_SPACE_REGS && type && type->type_id == kRegisterLimitedType && address >= 32 && address != 33;
}

// The entries go by position, so their order must follow the table's declaration. The table is
// static because the library is given its address.
const null_SimulatorTable kCallbacks = {cb_open, cb_close, cb_read, cb_write, cb_count, nullptr, cb_device_info};

} // namespace

const msp_DeviceInfoEx& simulated_device_record(int index)
{
    return records().records[index];
}

DeviceSimulator& DeviceSimulator::instance()
{
    static DeviceSimulator simulator;
    return simulator;
}

void DeviceSimulator::start(int device_count)
{
    count_ = std::clamp(device_count, 0, kMaxSimulatedDevices);
    // Contents and open counts of an earlier start are dropped before the callbacks are
    // registered, as these use both the count and the slots.
    for (Slot& slot : slots_)
        slot = Slot();
    null_SetSimulator(&kCallbacks);
    msp_StartupDrv(MSP_DRIVER_NULL);
}

int DeviceSimulator::open(int index)
{
    if (index < 0 || index >= count_) {
        null_SetError(kRefusal);
        return kRefusal;
    }
    Slot& slot = slots_[index];
    if (slot.open_count++ != 0)
        return 0; // later opens share the memories of the first
    slot.type = null_GetDeviceTypeInfo(records().records[index].type_id);
    const uint16_t modes = all_mode_sets(slot.type);
    // The larger of the type's two sizes is taken, then four times that for multi-terminal modes:
    // 4096 and 2048 words give 4096, or 16384. An unknown type gets no RAM but still has its
    // registers.
    size_t ram_words = slot.type ? std::max(slot.type->ram_words_a, slot.type->ram_words_b) : 0;
    if (modes & kMultiTerminalModes)
        ram_words *= 4;
    slot.registers.assign(kRegisterCount, 0);
    slot.ram.assign(ram_words, 0);
    // Without a tester mode the external memory stays empty, so every access to it is refused by
    // the bounds check.
    if ((modes & kTesterModes) && slot.type)
        slot.external_ram.assign(slot.type->ext_ram_words, 0);
    return 0;
}

int DeviceSimulator::close(int index)
{
    if (index < 0 || index >= count_) {
        null_SetError(kRefusal);
        return kRefusal;
    }
    Slot& slot = slots_[index];
    // After two opens the first close leaves the contents alone; the second clears the slot, and
    // the next open starts from zeroed memories.
    if (--slot.open_count <= 0)
        slot = Slot();
    return 0;
}

DeviceSimulator::Slot* DeviceSimulator::opened_slot(int index)
{
    // An index out of range and an adapter not open look the same to the caller: both give null
    // and end in a refusal.
    if (index < 0 || index >= count_ || slots_[index].open_count <= 0)
        return nullptr;
    return &slots_[index];
}

// The pointer leads into the slot itself, so writes through it last; it must not be kept across a
// close.
std::vector<uint16_t>* DeviceSimulator::memory(Slot& slot, int space)
{
    switch (space) {
    case NULL_SPACE_REGS: return &slot.registers;
    case NULL_SPACE_RAM: return &slot.ram;
    case NULL_SPACE_EXT: return &slot.external_ram;
    default: return nullptr;
    }
}

uint16_t DeviceSimulator::read(int index, int space, uint32_t address)
{
    Slot* slot = opened_slot(index);
    if (!slot)
        return refuse_read();
    std::vector<uint16_t>* words = memory(*slot, space);
    if (!words)
        return 0; // a space no adapter has reads as 0
    if (address >= words->size() || is_missing_register(slot->type, space, address))
        return refuse_read();
    return (*words)[address];
}

int DeviceSimulator::write(int index, int space, uint32_t address, uint16_t value)
{
    Slot* slot = opened_slot(index);
    if (!slot)
        return refuse_write();
    std::vector<uint16_t>* words = memory(*slot, space);
    if (!words)
        return 0; // ignored
    if (address >= words->size() || is_missing_register(slot->type, space, address))
        return refuse_write();
    // Checked before the store, so register 3 goes on reading as 0 whatever is written. Power-off
    // zeroes registers 0 to 31 and leaves 32 to 63 and both memories as they were.
    if (space == NULL_SPACE_REGS && address == kCommandRegister) {
        // The command register holds nothing; its power-off bit clears the chip's registers.
        if (value & kPowerOffBit)
            std::fill(words->begin(), words->begin() + 32, 0);
        return 0;
    }
    (*words)[address] = value;
    return 0;
}

int DeviceSimulator::device_info(int index, const msp_DeviceInfoEx** record, const null_DeviceTypeInfo** type)
{
    if (index < 0 || index >= count_) {
        null_SetError(kRefusal);
        return kRefusal;
    }
    *record = &records().records[index];
    *type = null_GetDeviceTypeInfo(records().records[index].type_id);
    return 0;
}

} // namespace simul

void simulate_devices(bool shortset)
{
    // The first call settles the number of adapters: after a short set of three, a later call for
    // the full set changes nothing. The instruments below are added on each call, provided the
    // application and its list exist.
    static bool started = false;
    if (!started) {
        simul::DeviceSimulator::instance().start(shortset ? 3 : simul::kMaxSimulatedDevices);
        started = true;
    }
    // An oscilloscope and a multimeter in mainframe 1.
    if (mko::core::MKOApplication* application = mko::core::MKOApplication::instance()) {
        if (TInstrumentsList* instruments = application->device_mgr()->instrument_list()) {
            instruments->add(1, 1, 2);
            instruments->add(2, 1, 3);
        }
    }
}
