// Entry points: registers, modes, flags and virtual registers.
#include "chip.h"
#include "entry.h"

using namespace vx3;

namespace {

// The list calls apply entries one by one and stop at the first failure.
int32_t apply_flags(Library &lib, Adapter &adapter, const uint32_t *flags, bool on)
{
    // Code 0 ends the list and a null pointer counts as an empty list, which succeeds. Nothing is
    // rolled back: if the second of three flags fails, the first stays changed and the third is
    // not tried.
    for (const uint32_t *code = flags; code != nullptr && *code != 0; ++code)
        if (const int32_t error = chip::set_flag(lib, adapter, *code, on))
            return error;
    return 0;
}

int32_t apply_vregs(Library &lib, Adapter &adapter, const msp_REGVALUE *regs)
{
    // Only an entry with both code and value 0 ends the list. An entry with code 0 and value 5 is
    // still applied, so a caller that ends the list with code 0 alone would let the loop run past
    // its end. A null list is empty and succeeds.
    for (const msp_REGVALUE *r = regs; r != nullptr && !(r->code == 0 && r->value == 0); ++r)
        if (const int32_t error = chip::set_vreg(lib, adapter, r->code, r->value))
            return error;
    return 0;
}

} // namespace

// Flag and virtual-register calls are register calls: like msp_ReadReg they accept
// an access handle too, so an inspector can read fields through its own handle.

extern "C" {

msp_ERROR msp_WriteReg(int h, unsigned char reg, unsigned short v)
{
    return handle_status_entry(
        "msp_WriteReg", h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &) { return chip::write_register(lib, adapter, reg, v); },
        reg, v);
}

int msp_ReadReg(int h, unsigned char reg)
{
    return handle_entry(
        "msp_ReadReg", 0xFFFF, h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &handle, int &result) {
            uint16_t value = 0xFFFF;
            // The handle is passed along here, unlike in msp_WriteReg, because the read depends on
            // which handle asks and not just on the adapter.
            const int32_t error = chip::read_register(lib, adapter, handle, reg, value);
            result = value;
            return error;
        },
        reg);
}

msp_ERROR msp_SelectMode(int h, int mode)
{
    return handle_status_entry(
        "msp_SelectMode", h, Expect::adapter,
        [&](Library &lib, Adapter &adapter, Handle &) { return chip::select_mode(lib, adapter, mode); },
        mode);
}

msp_ERROR msp_Configure(int h, int mode, const uint32_t *flags, const msp_REGVALUE *regs)
{
    return handle_status_entry(
        "msp_Configure", h, Expect::adapter,
        [&](Library &lib, Adapter &adapter, Handle &) -> int32_t {
            // The steps run in the order mode, flags, virtual registers, and the first error ends
            // the call. Steps already done stay in effect, so after a failure the adapter may be
            // in the new mode with only part of the lists applied.
            if (const int32_t error = chip::select_mode(lib, adapter, mode))
                return error;
            // The flag list can only switch flags on. Switching a list of flags off takes
            // msp_SetFlagsIndirect with v = 0.
            if (const int32_t error = apply_flags(lib, adapter, flags, true))
                return error;
            return apply_vregs(lib, adapter, regs);
        },
        mode, flags, regs);
}

msp_ERROR msp_SetFlagsIndirect(int h, const uint32_t *flags, int v)
{
    return handle_status_entry(
        "msp_SetFlagsIndirect", h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &) { return apply_flags(lib, adapter, flags, v != 0); },
        flags, v);
}

msp_ERROR msp_SetVRegsIndirect(int h, const msp_REGVALUE *regs)
{
    return handle_status_entry(
        "msp_SetVRegsIndirect", h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &) { return apply_vregs(lib, adapter, regs); }, regs);
}

msp_ERROR msp_SetFlag(int h, uint32_t code, int v)
{
    return handle_status_entry(
        "msp_SetFlag", h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &) { return chip::set_flag(lib, adapter, code, v != 0); },
        code, v);
}

unsigned char msp_GetFlag(int h, uint32_t code)
{
    return handle_entry(
        "msp_GetFlag", static_cast<unsigned char>(0), h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &handle, unsigned char &result) {
            bool on = false;
            const int32_t error = chip::get_flag(lib, adapter, handle, code, on);
            // The result is exactly 0 or 1. A lookup that fails without storing anything also
            // gives 0, so the error status is needed to tell it from a flag that is off.
            result = on ? 1 : 0;
            return error;
        },
        code);
}

msp_ERROR msp_SetVReg(int h, uint32_t code, unsigned short v)
{
    return handle_status_entry(
        "msp_SetVReg", h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &) { return chip::set_vreg(lib, adapter, code, v); }, code,
        v);
}

int msp_GetVReg(int h, uint32_t code)
{
    return handle_entry(
        "msp_GetVReg", 0xFFFF, h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &handle, int &result) {
            // Preset to 0xFFFF for the same reason as in msp_ReadReg. A full 16-bit field may hold
            // this value legitimately.
            uint16_t value = 0xFFFF;
            const int32_t error = chip::get_vreg(lib, adapter, handle, code, value);
            result = value;
            return error;
        },
        code);
}

msp_ERROR msp_Command(int h, int code)
{
    return handle_status_entry(
        "msp_Command", h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &) {
            // A command is an ordinary write to the command register, and only the low 16 bits of
            // code are used: 0x10008 is written as 0x0008.
            return chip::write_register(lib, adapter, mspRR_COMMAND, uint16_t(code & 0xFFFF));
        },
        code);
}

} // extern "C"
