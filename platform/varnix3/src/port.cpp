/*
 * Adds to the port's inline calls a register read by number and the size of each memory space.
 */
#include "port.h"

namespace vx3::port {

uint16_t stored_register(Library &lib, Adapter &adapter, uint8_t number)
{
    uint16_t value = 0;
    read(lib, adapter, NULL_SPACE_REGS, number, value);
    return value;
}

uint32_t space_words(const Adapter &adapter, int space)
{
    if (space == NULL_SPACE_REGS)
        return 64;
    if (adapter.type == nullptr)
        return 0;
    if (space == NULL_SPACE_RAM)
        return simulator_ram_words(*adapter.type);
    // Types without the tester mode flag report 0 words here.
    if (space == NULL_SPACE_EXT)
        return (type_modes(*adapter.type) & MSP_MODEFLAG_TESTER) ? adapter.type->ext_ram_words : 0;
    return 0;
}

} // namespace vx3::port
