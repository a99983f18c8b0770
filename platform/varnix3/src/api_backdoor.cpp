// Entry points: back door access and bridge registers.
#include "backdoor.h"
#include "entry.h"

using namespace vx3;

extern "C" {

int mspi_OpenBackDoor(int dev)
{
    // No handle exists yet to look up, so the entry only requires a started library; open_access
    // stores the new handle in result, and 0 means failure.
    return api_entry(
        "mspi_OpenBackDoor", 0, Needs::started, [&](int &result) { return open_access(library(), dev, result); },
        dev);
}

msp_ERROR mspi_SwitchBackDoorBank(int acc, int bank)
{
    // Needs an access handle, while the bridge calls below ask for a device handle.
    return handle_status_entry(
        "mspi_SwitchBackDoorBank", acc, Expect::access,
        [&](Library &, Adapter &adapter, Handle &h) { return backdoor::switch_bank(adapter, h, bank); }, bank);
}

msp_ERROR mspi_CloseAccess(int h)
{
    // Both handle kinds: the program closes access handles either way.
    return status_entry(
        "mspi_CloseAccess", Needs::started, [&] { return close_handle(library(), h); }, h);
}

uint32_t msp_LPCI_ReadReg(int h, unsigned char index)
{
    // The failure value has the same width as a register, so only msp_GetLastError() tells a
    // failed read from a register holding all ones.
    return handle_entry(
        "msp_LPCI_ReadReg", 0xFFFFFFFFu, h, Expect::device,
        [&](Library &, Adapter &adapter, Handle &, uint32_t &result) {
            return backdoor::read_bridge(adapter, index, result);
        },
        index);
}

msp_ERROR msp_LPCI_WriteReg(int h, unsigned char index, uint32_t v)
{
    return handle_status_entry(
        "msp_LPCI_WriteReg", h, Expect::device,
        [&](Library &, Adapter &adapter, Handle &) { return backdoor::write_bridge(adapter, index, v); }, index,
        v);
}

} // extern "C"
