/*
 * Converts the adapter library's error results into rtl_error exceptions whose context shows the
 * call and its arguments. Calls that return a status are checked by that status, with nonzero
 * meaning failure. Calls that return data need msp_GetLastError instead, asked straight after the
 * call so that the code belongs to it. The wrappers returning int for a status call can therefore
 * return only 0.
 */
#include "framework/core/msp_wrappers.h"

namespace msp {

int Startup()
{
    if (const int result = msp_Startup())
        throw rtl_error(result, "Startup: ");
    return 0;
}

int GetNumberOfDevices()
{
    // A negative count only signals the failure; the code for the exception comes from
    // msp_GetLastError. Zero devices is an ordinary result, not an error.
    const int count = msp_GetNumberOfDevices();
    if (count < 0)
        throw rtl_error(msp_GetLastError(), "GetNumberOfDevices: ");
    return count;
}

int GetDeviceInfoEx(int dev_no, msp_DeviceInfoEx* record)
{
    // For device 2 the message starts with "GetDeviceInfo(2): ".
    if (const int result = msp_GetDeviceInfoEx(dev_no, record))
        throw rtl_error(result, "GetDeviceInfo(%i): ", dev_no);
    return 0;
}

int WriteReg(int handle, unsigned char reg, unsigned short value)
{
    // The register is widened to match %hX, and the final H is literal: register 7 reads
    // "WriteReg(07H): ".
    if (const int result = msp_WriteReg(handle, reg, value))
        throw rtl_error(result, "WriteReg(%02hXH): ", static_cast<unsigned short>(reg));
    return 0;
}

unsigned short ReadReg(int handle, unsigned char reg)
{
    // The returned value is not tested, because the error code alone decides; it is narrowed to 16
    // bits only after that check.
    const int value = msp_ReadReg(handle, reg);
    if (const int error = msp_GetLastError())
        throw rtl_error(error, "ReadReg(%02hXH): ", static_cast<unsigned short>(reg));
    return static_cast<unsigned short>(value);
}

int WriteRamW(int handle, unsigned short address, unsigned short value)
{
    // The value comes first in the text, the reverse of the call's own order.
    if (const int result = msp_WriteRamW(handle, address, value))
        throw rtl_error(result, "WriteRam(%04XH adr=%04XH): ", unsigned(value), unsigned(address));
    return 0;
}

unsigned short ReadRamW(int handle, unsigned short address)
{
    // As in ReadReg, the error is asked for before the value is used.
    const int value = msp_ReadRamW(handle, address);
    if (const int error = msp_GetLastError())
        throw rtl_error(error, "ReadRam(%04XH): ", unsigned(address));
    return static_cast<unsigned short>(value);
}

int WriteRamBLK(int handle, unsigned short address, const unsigned short* words, unsigned short count)
{
    // The length is printed in decimal and the address in hexadecimal: 16 words at 0x200 read
    // "len=16 adr=0200H".
    if (const int result = msp_WriteRamBLK(handle, address, words, count))
        throw rtl_error(result, "WriteRamBLK(len=%hu adr=%04XH): ", count, unsigned(address));
    return 0;
}

int ReadRamBLK(int handle, unsigned short address, unsigned short* words, unsigned short count)
{
    if (const int result = msp_ReadRamBLK(handle, address, words, count))
        throw rtl_error(result, "ReadRamBLK(len=%hu adr=%04XH): ", count, unsigned(address));
    return 0;
}

} // namespace msp
