/*
 * Simulates a set of adapters in plain memory, reached through a table of callbacks that share
 * g_devices. configure installs the devices while none is open; the first open of a device sizes
 * and zeroes its memory, and the last close empties its RAM. Reads and writes find their word
 * through cell, which aborts on a closed device or a bad address. Registers that a device type
 * lacks are refused with an ordinary error instead.
 */
#include "test_simulator.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace vx3::testsim {

namespace {

constexpr uint32_t kVxiType = 0x8347;
constexpr uint32_t kUsbType = 0x2620;
constexpr uint32_t kRegisterCount = 64;
constexpr uint32_t kResetCommandRegister = 3;
// Registers 0 to 31 are cleared by a reset command; 32 to 63 keep their values.
constexpr uint32_t kZeroedByReset = 32;

// The opens field counts nested opens, and the two RAM vectors have their sizes only while it is
// above 0. The serial field owns the text that record.serial points to.
struct Device {
    msp_DeviceInfoEx record{};
    std::wstring serial;
    int opens = 0;
    std::array<uint16_t, kRegisterCount> regs{};
    std::vector<uint16_t> ram;   // space 1
    std::vector<uint16_t> ext;   // space 2
};

// Guarded by the library lock: the library calls back only while holding it.
std::vector<Device> g_devices;

[[noreturn]] void rule_broken(const char *what, int index, uint32_t detail)
{
    std::fprintf(stderr, "varnix3 test simulator: callback rule broken: %s (index %d, %u)\n", what, index,
                 unsigned(detail));
    std::abort();
}

Device &device(int index, const char *callback)
{
    if (index < 0 || size_t(index) >= g_devices.size())
        rule_broken(callback, index, 0);
    return g_devices[size_t(index)];
}

Device make_device(msp_BusType bus, uint32_t type, uint32_t lt, uint32_t location, const wchar_t *serial,
                   bool busy)
{
    Device d;
    d.record.instance = location;
    d.record.logic_type = lt;
    d.record.bus_type = bus;
    d.record.busy = busy ? 1 : 0;
    d.record.type_id = type;
    d.serial = serial;
    return d;
}

// The order matters because configure keeps the first entries: a count of 6 gives just the PCI
// devices, and 7 adds the first USB one.
std::vector<Device> standard_nine()
{
    return {
        make_device(msp_Bus_PCI, 0x1101, 0, 0x13800, L"", true),
        make_device(msp_Bus_PCI, 0x2604, 1, 0x24000, L"", false),
        make_device(msp_Bus_PCI, 0x2614, 1, 0x25000, L"", false),
        make_device(msp_Bus_PCI, 0x2614, 1, 0x25800, L"", false),
        make_device(msp_Bus_PCI, 0x2617, 4, 0x36000, L"", false),
        make_device(msp_Bus_PCI, 0x2619, 2, 0x36800, L"", false),
        make_device(msp_Bus_USB, kUsbType, 1, 0, L"11", false),
        make_device(msp_Bus_USB, kUsbType, 1, 0, L"12", false),
        make_device(msp_Bus_VXI, kVxiType, 3, 0x10204, L"", false),
    };
}

Device device_of_type(uint32_t type, int i)
{
    // USB devices differ by serial number, not location: i = 2 gives "13".
    if (type == kUsbType)
        return make_device(msp_Bus_USB, type, 1, 0, std::to_wstring(11 + i).c_str(), false);
    if (type == kVxiType)
        return make_device(msp_Bus_VXI, type, 3, 0x10204, L"", false);
    // PCI locations are 0x800 apart: i = 2 gives 0x21000.
    return make_device(msp_Bus_PCI, type, 1, uint32_t(0x20000 + (i << 11)), L"", false);
}

int16_t modes_of(const null_DeviceTypeInfo *type)
{
    int16_t modes = 0;
    // The list of mode sets ends with a 0 entry. A null type or a null list yields no modes.
    for (const int16_t *set = type ? type->mode_sets : nullptr; set != nullptr && *set != 0; ++set)
        modes = int16_t(modes | *set);
    return modes;
}

void allocate(Device &d)
{
    const null_DeviceTypeInfo *type = null_GetDeviceTypeInfo(d.record.type_id);
    const int16_t modes = modes_of(type);
    uint32_t ram = 0;
    // The larger of the two sizes counts, and mode bit 0x40 multiplies it by four: 1000 and 3000
    // words give 12000 with the bit set.
    if (type != nullptr)
        ram = type->ram_words_a > type->ram_words_b ? type->ram_words_a : type->ram_words_b;
    if (modes & 0x40)
        ram *= 4;
    d.regs.fill(0);
    d.ram.assign(ram, 0);
    d.ext.assign((modes & 0x20) && type != nullptr ? type->ext_ram_words : 0, 0);
}

bool refused(const Device &d, int space, uint32_t address)
{
    // The VXI type has registers 0 to 31 and 33, so 32 and 34 to 63 are refused.
    return space == NULL_SPACE_REGS && d.record.type_id == kVxiType && address >= 32 && address != 33;
}

uint16_t *cell(Device &d, int index, int space, uint32_t address, const char *callback)
{
    // Tested before the address because the register array exists even when the device is closed;
    // the range checks alone would let a register access through.
    if (d.opens == 0)
        rule_broken(callback, index, address);
    switch (space) {
    case NULL_SPACE_REGS:
        if (address < kRegisterCount)
            return &d.regs[address];
        break;
    case NULL_SPACE_RAM:
        if (address < d.ram.size())
            return &d.ram[address];
        break;
    case NULL_SPACE_EXT:
        if (address < d.ext.size())
            return &d.ext[address];
        break;
    default:
        break;
    }
    // Out-of-range addresses and unknown spaces both end here. The call does not return, so no
    // value is needed after it.
    rule_broken(callback, index, address);
}

int sim_open(int index)
{
    Device &d = device(index, "open");
    // Only the first open allocates. A second one must not, or it would wipe memory the first user
    // is still working with.
    if (d.opens++ == 0)
        allocate(d);
    return 0;
}

int sim_close(int index)
{
    Device &d = device(index, "close");
    if (d.opens == 0)
        rule_broken("close without open", index, 0);
    // Registers are left as they are here; allocate zeroes them at the next first open.
    if (--d.opens == 0) {
        d.ram.clear();
        d.ext.clear();
    }
    return 0;
}

uint16_t sim_read(int index, int space, uint32_t address)
{
    Device &d = device(index, "read");
    // cell runs before the refusal test, so an address past the register file aborts even on the
    // VXI type.
    uint16_t *word = cell(d, index, space, address, "read");
    if (refused(d, space, address)) {
        // A read can return only data, so its refusal travels through the error slot; sim_write
        // returns the code directly.
        null_SetError(MSP_ERR_INVALID_PARAMETER);
        return 0xFFFF;
    }
    if (space == NULL_SPACE_REGS && address == kResetCommandRegister)
        return 0;
    return *word;
}

int sim_write(int index, int space, uint32_t address, uint16_t value)
{
    Device &d = device(index, "write");
    uint16_t *word = cell(d, index, space, address, "write");
    if (refused(d, space, address))
        return MSP_ERR_INVALID_PARAMETER;
    if (space == NULL_SPACE_REGS && address == kResetCommandRegister) {
        // Only the reset bit has an effect. Other command values are accepted and ignored, and RAM
        // is untouched by a reset.
        if (value & MSP_CMD_RESET)
            for (uint32_t r = 0; r < kZeroedByReset; ++r)
                d.regs[r] = 0;
        return 0;   // register 3 is never stored
    }
    *word = value;
    return 0;
}

int sim_count() { return int(g_devices.size()); }

int sim_device_info(int index, const msp_DeviceInfoEx **record, const null_DeviceTypeInfo **type)
{
    Device &d = device(index, "device_info");
    if (d.record.busy != 0)
        d.record.pid = uint32_t(std::time(nullptr));
    // Set again on each query, because copying or moving a Device can leave the text at another
    // address.
    d.record.serial = d.serial.c_str();
    // The caller receives a pointer into g_devices, which holds only until configure or forget
    // replaces the list.
    if (record != nullptr)
        *record = &d.record;
    if (type != nullptr)
        *type = null_GetDeviceTypeInfo(d.record.type_id);
    return 0;
}

const null_SimulatorTable kTable = {sim_open, sim_close, sim_read, sim_write, sim_count, nullptr, sim_device_info};

} // namespace

bool configure(int count, const uint32_t *type_ids)
{
    if (any_device_open() || count < 0)
        return false;
    // The new list is built aside, so a failure below leaves the current devices unchanged.
    std::vector<Device> devices;
    if (type_ids == nullptr) {
        devices = standard_nine();
        // Without this test, resize would pad the list with blank devices for a count above 9.
        if (size_t(count) > devices.size())
            return false;
        devices.resize(size_t(count));
    } else {
        // The library side clamps its count to the same 16, so further devices would not be seen.
        if (count > 16)
            return false;
        for (int i = 0; i < count; ++i) {
            if (null_GetDeviceTypeInfo(type_ids[i]) == nullptr)
                return false;
            devices.push_back(device_of_type(type_ids[i], i));
        }
    }
    g_devices = std::move(devices);
    return true;
}

bool any_device_open()
{
    for (const auto &d : g_devices)
        if (d.opens != 0)
            return true;
    return false;
}

// Open devices are not checked for here. Afterwards a callback that takes an index aborts, since
// the list is empty.
void forget() { g_devices.clear(); }

const null_SimulatorTable &table() { return kTable; }

} // namespace vx3::testsim
