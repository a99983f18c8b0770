/*
 * Checks the arguments of each simulator call, makes the call and reduces its outcome to one error
 * code. A bad index, or an address outside space_words, is turned away before the simulator sees
 * it. What passes goes through guarded, which merges the error slot with the returned value and
 * counts failures per adapter. read and write also need an entry in the adapter's open_handles,
 * and stored_register is built on read.
 */
#include "simulator_port.h"

#include "last_error.h"

namespace vx3::sim {

namespace {

constexpr int kMaxSimulatedAdapters = 16;

// Runs one callback and returns its error: the slot null_SetError filled, else `result`.
template <typename Call>
int32_t guarded(Library &lib, int index, Call &&call)
{
    // Clearing first keeps an error left by an earlier callback from being charged to this one.
    begin_callback();
    const int32_t returned = call();
    int32_t error = end_callback();
    // The slot wins over the returned value. For count and read it is the only source of an error,
    // since their lambdas return 0.
    if (error == 0)
        error = returned;
    // count passes index -1, which belongs to no adapter, so its failures are returned but not
    // tallied.
    if (error != 0 && index >= 0 && size_t(index) < lib.adapters.size())
        ++lib.adapters[size_t(index)].stats.callback_errors;
    return error;
}

bool address_ok(const Adapter &adapter, int space, uint32_t address)
{
    // The bound is exclusive: register 63 passes and 64 is refused. A space of 0 words refuses any
    // address.
    return !adapter.open_handles.empty() && address < space_words(adapter, space);
}

} // namespace

uint32_t space_words(const Adapter &adapter, int space)
{
    if (space == NULL_SPACE_REGS)
        return 64;
    // RAM sizes come from the type record; registers are answered above because they do not need
    // one.
    if (adapter.type == nullptr)
        return 0;
    if (space == NULL_SPACE_RAM)
        return simulator_ram_words(*adapter.type);
    if (space == NULL_SPACE_EXT)
        return (type_modes(*adapter.type) & MSP_MODEFLAG_TESTER) ? adapter.type->ext_ram_words : 0;
    return 0;
}

int32_t count(Library &lib, int &out)
{
    out = 0;
    if (!lib.have_simulator)
        return 0;
    int n = 0;
    // The callback's result is a count, not an error, so it leaves through n.
    const int32_t error = guarded(lib, -1, [&] { n = lib.simulator.count(); return 0; });
    if (error != 0)
        return error;
    // The count is clamped: -3 becomes 0 and 20 becomes 16.
    out = n < 0 ? 0 : (n > kMaxSimulatedAdapters ? kMaxSimulatedAdapters : n);
    return 0;
}

int32_t device_info(Library &lib, int index, const msp_DeviceInfoEx *&record)
{
    record = nullptr;
    if (!lib.have_simulator || index < 0 || size_t(index) >= lib.adapters.size())
        return MSP_ERR_INTERNAL_ALGORITHM;
    const null_DeviceTypeInfo *type = nullptr;
    return guarded(lib, index, [&] { return lib.simulator.device_info(index, &record, &type); });
}

int32_t open(Library &lib, int index)
{
    if (!lib.have_simulator || index < 0 || size_t(index) >= lib.adapters.size())
        return MSP_ERR_INTERNAL_ALGORITHM;
    return guarded(lib, index, [&] { return lib.simulator.open(index); });
}

int32_t close(Library &lib, int index)
{
    if (!lib.have_simulator || index < 0 || size_t(index) >= lib.adapters.size())
        return MSP_ERR_INTERNAL_ALGORITHM;
    return guarded(lib, index, [&] { return lib.simulator.close(index); });
}

int32_t read(Library &lib, Adapter &adapter, int space, uint32_t address, uint16_t &value)
{
    // Set before the checks, so a refused access still leaves a defined value.
    value = 0xFFFF;
    if (!lib.have_simulator || !address_ok(adapter, space, address))
        return MSP_ERR_INTERNAL_ALGORITHM;
    return guarded(lib, adapter.index, [&] {
        value = lib.simulator.read(adapter.index, space, address);
        return 0;
    });
}

int32_t write(Library &lib, Adapter &adapter, int space, uint32_t address, uint16_t value)
{
    if (!lib.have_simulator || !address_ok(adapter, space, address))
        return MSP_ERR_INTERNAL_ALGORITHM;
    return guarded(lib, adapter.index,
                   [&] { return lib.simulator.write(adapter.index, space, address, value); });
}

uint16_t stored_register(Library &lib, Adapter &adapter, uint8_t number)
{
    uint16_t value = 0;
    // The error is dropped, so a caller cannot tell a refusal from a register that holds 0xFFFF.
    read(lib, adapter, NULL_SPACE_REGS, number, value);
    return value;
}

} // namespace vx3::sim
