/*
 * Walks the adapters by index and, for each one that can be queried and is not busy, resets it and
 * zeroes its on-chip RAM, then its board RAM where it has any. The two memories are cleared
 * through separate handles, the first closed before the second is opened. A failure is reported
 * and the walk goes on. Every line passes through report_line, either as Windows-1251 text or as a
 * QString.
 */
#include "framework/gui/main/clear_devices.h"

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/format.h"
#include "framework/core/msp_wrappers.h"

#include <string>

namespace {

// `format` needs exactly one %d, for the error code. Call this before any other library call,
// which could replace the stored error.
void report_failure(const char* format)
{
    // The library's error of the call that has just failed.
    report_line(format_string(format, int(msp_GetLastError())).c_str());
}

// "Vend Dev  SVnd Subs LT Type     Instance/SN Busy PID" line of one adapter.
std::string description_line(const msp_DeviceInfoEx& info)
{
    std::string line = format_string("%04X %04X %04X %04X %1d  %s\t", info.vendor_id, info.device_id,
                                     info.subsys_vendor_id, info.subsys_id, int(info.logic_type),
                                     info.type_name ? info.type_name : "");
    // USB adapters are identified by serial number, the others by instance as eight hexadecimal
    // digits.
    if (info.bus_type == msp_Bus_USB)
        line += to_std_string(info.serial ? QString::fromWCharArray(info.serial) : QString());
    else
        append_format(line, "%08X ", unsigned(info.instance));
    append_format(line, "   %1d    %08X", int(info.busy), unsigned(info.pid));
    return line;
}

// Word 0 is written with 0 and the fill covers the words from 1 to the last.
bool clear_memory(int handle)
{
    msp_WriteRamW(handle, 0, 0);
    // The count leaves out word 0: with 1024 words in total, 1023 are filled from address 1.
    return msp_FillRamBLK(handle, 1, 0, uint32_t(msp_RamTotal(handle) - 1)) == 0;
}

void close_adapter(int handle)
{
    if (msp_Close(handle) != 0)
        report_failure("\tFailed to close the device, with error %d");
}

void clear_internal_memory(int index)
{
    const int handle = msp_Open(index);
    if (handle == 0) {
        report_failure("\tFailed to open the device, with error %d");
        return;
    }
    // A failed reset does not end the work: clearing is still tried and the handle is still
    // closed.
    if (msp_Command(handle, MSP_CMD_RESET) != 0)
        report_failure("\tFailed to reset the device, with error %d");
    else
        report_line("\tDevice reset.");
    if (clear_memory(handle))
        report_line("\tRAM cleared.");
    else
        report_failure("\tFailed to clear RAM, with error %d");
    close_adapter(handle);
}

void clear_external_memory(int index)
{
    const int handle = msp_OpenEx(index, MSP_OPEN_BOARD_RAM);
    if (handle == 0) {
        report_failure("\tFailed to open EXT RAM of the device, with error %d");
        return;
    }
    if (clear_memory(handle))
        report_line("\tEXT RAM cleared.");
    else
        report_failure("\tFailed to clear EXT RAM, with error %d");
    close_adapter(handle);
}

void clear_adapter(int index)
{
    msp_DeviceInfoEx info{};
    const int result = msp_GetDeviceInfoEx(index, &info);
    // Here the error is the call's own result, so report_failure is not used.
    if (result != 0) {
        report_line(format_string("Can't get info on device %d, with error %d", index, result).c_str());
        return;
    }
    report_line(description_line(info).c_str());
    report_line(format_string("\tiRam: %d, eRam: %d", int(info.ram_on_chip_words), int(info.ram_on_board_words)).c_str());
    if (info.busy) {
        report_line("\tDevice is busy.");
        return;
    }
    clear_internal_memory(index);
    if (info.ram_on_board_words > 0)
        clear_external_memory(index);
}

} // namespace

void report_line(const QString& text)
{
    mko::core::Output::console()->print(text);
    // The text is passed as an argument, so a percent sign in it is not read as a format.
    qDebug("%s", text.toLocal8Bit().constData());
}

void report_line(const char* cp1251_text)
{
    report_line(to_qstring(cp1251_text));
}

void ClearDevices()
{
    report_line("ClearDevices starts---");
    const int count = msp_GetNumberOfDevices();
    report_line(format_string("Found devices: %d", count).c_str());
    if (count > 0)
        report_line("Vend Dev  SVnd Subs LT Type     Instance/SN Busy PID");
    for (int index = 0; index < count; ++index)
        clear_adapter(index);
    report_line("ClearDevices ends---");
}
