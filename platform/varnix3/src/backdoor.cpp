/*
 * Turns the bank chosen on an access handle into a window, a memory space with a size, and guards
 * access to the bridge registers. switch_bank gets the window from bank_window and stores it in
 * the handle with the bank number. read_bridge and write_bridge both go through check_bridge
 * before they touch adapter.bridge.
 */
#include "backdoor.h"

#include "port.h"

namespace vx3::backdoor {

int32_t bank_window(const Adapter &adapter, int bank, Window &window)
{
    // The RAM sizes come from the type record, so an adapter without one has no windows at all.
    if (adapter.type == nullptr)
        return MSP_ERR_INTERNAL_ALGORITHM;
    switch (bank) {
    case MSP_BANK_INT:
        window = Window{NULL_SPACE_RAM, adapter.type->ram_words_a};
        return 0;
    case MSP_BANK_EXT_A:
    // Both external banks get the same window; only access.bank tells them apart.
    case MSP_BANK_EXT_B:
        // Size 0 without on-board RAM: every access then gives 8.
        window = Window{NULL_SPACE_RAM, adapter.type->ram_words_b};
        return 0;
    case MSP_BANK_MONITOR:
        window = Window{NULL_SPACE_RAM, port::space_words(adapter, NULL_SPACE_RAM)};
        return 0;
    case MSP_BANK_GSW:
        window = Window{NULL_SPACE_EXT, port::space_words(adapter, NULL_SPACE_EXT)};
        return 0;
    default:
        return MSP_ERR_INVALID_PARAMETER;
    }
}

int32_t switch_bank(Adapter &adapter, Handle &access, int bank)
{
    // Filled locally first, so a bad bank number leaves the handle on its old bank and window.
    Window window;
    if (const int32_t error = bank_window(adapter, bank, window))
        return error;
    access.bank = bank;
    access.window = window;
    return 0;
}

namespace {

int32_t check_bridge(const Adapter &adapter, unsigned index)
{
    // Only PCI adapters have a bridge.
    if (adapter.bus_type != msp_Bus_PCI || adapter.type == nullptr || adapter.type->bridge_regs == 0)
        return MSP_ERR_UNSUPPORTED_FUNCTION;
    // The index must be below both the type's own register count and the fixed limit. It is
    // unsigned, so there is no lower bound to test.
    if (index >= adapter.type->bridge_regs || index >= unsigned(kBridgeRegisters))
        return MSP_ERR_INVALID_PARAMETER;
    return 0;
}

} // namespace

int32_t read_bridge(const Adapter &adapter, unsigned index, uint32_t &value)
{
    if (const int32_t error = check_bridge(adapter, index))
        return error;
    value = adapter.bridge[index];
    return 0;
}

int32_t write_bridge(Adapter &adapter, unsigned index, uint32_t value)
{
    if (const int32_t error = check_bridge(adapter, index))
        return error;
    adapter.bridge[index] = value;
    return 0;
}

} // namespace vx3::backdoor
