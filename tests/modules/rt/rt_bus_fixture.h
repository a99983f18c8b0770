#pragma once
// A remote terminal under test on the emulated bus (manual clock): the terminal is an
// adapter opened as the program opens it, and a bus controller on another adapter sends
// it one message at a time, the way a BC frame of one message runs.

#include "framework/core/core_device.h"
#include "framework/core/device_cash.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/rt_device.h"

#include "varnix3.h"
#include "varnix3_emu.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace fixture {

constexpr int kBcAdapter = 1;
constexpr int kRtAdapter = 2;
constexpr int kUsbRtAdapter = 6; // type 0x2620: power switch, automatic cache update, no on-board memory
constexpr int kVxiAdapter = 8;   // type 0x8347: no clock register
constexpr int kRtAddress = 5;

// What the bus controller saw of one message.
struct Exchange {
    quint16 status = 0;
    quint16 errors = 0;
    std::vector<quint16> data; // the data words of a transmit answer
};

// A library on the built-in simulator's nine adapters, with the manual clock.
inline void start_emulated_bus()
{
    vx3emu_reset_library();
    if (vx3emu_set_clock(VX3EMU_CLOCK_MANUAL) != 0 || vx3emu_use_test_simulator(9, nullptr) != 0 ||
        msp_StartupDrv(MSP_DRIVER_NULL) != 0)
        qFatal("library start failed");
}

class BusController {
public:
    BusController() : handle_(msp_OpenEx(kBcAdapter, 0))
    {
        if (handle_ == 0)
            qFatal("BC open failed with %d", msp_GetLastError());
    }
    ~BusController() { msp_Close(handle_); }

    // One message (msp_FormatMessage's type and arguments) on bus A; the bus runs until done.
    Exchange send(int type, int rt, int sa, int a5, int wc, const std::vector<unsigned short>& data = {}, int a6 = 0)
    {
        const int h = handle_;
        if (msp_WriteReg(h, 3, 1) != 0 || msp_SelectMode(h, MSP_MODE_BC) != 0)
            qFatal("BC mode failed");
        msp_WriteReg(h, 9, 0x0800);
        msp_WriteReg(h, 7, 0x8000);
        msp_WriteReg(h, 1, 0x0060);
        const int frame = msp_CreateFrame(h, 0, 1);
        msp_Message record{};
        msp_FormatMessage(&record, type, uchar(rt), uchar(sa), uchar(a5), ushort(a6), uchar(wc),
                          data.empty() ? nullptr : data.data(), 0x0080);
        if (msp_GetLastError() != 0)
            qFatal("msp_FormatMessage type %d failed with %d", type, msp_GetLastError());
        const int message = msp_CreateMessage(h, &record);
        if (frame == 0 || message == 0 || msp_AddMessage(frame, message, 0) != 0 || msp_LoadFrame(frame, 0) != 0 ||
            msp_WriteReg(h, 3, 0x000A) != 0)
            qFatal("BC run failed with %d", msp_GetLastError());
        vx3emu_advance(2000);
        msp_Message done{};
        if (msp_RetrieveMessage(frame, 0, &done) != 0)
            qFatal("BC retrieval failed with %d", msp_GetLastError());
        Exchange exchange;
        exchange.status = done.status;
        exchange.errors = done.errors;
        if (type == 2 || type == 6)
            exchange.data.assign(done.data, done.data + done.wordCount);
        return exchange;
    }

    // Receive (BC to RT) of `words` to the terminal's subaddress.
    Exchange receive(int rt, int sa, const std::vector<unsigned short>& words)
    {
        return send(1, rt, sa, 0, int(words.size()), words);
    }
    // Transmit (RT to BC) of `count` words.
    Exchange transmit(int rt, int sa, int count) { return send(2, rt, sa, 0, count); }
    // A mode command: without data (codes below 16), with a data word to the terminal
    // (17, 20, 21) or from it (16, 18, 19); rt 31 is broadcast.
    Exchange mode(int rt, int sa, int code, int data_word = 0)
    {
        int type = code < 16 ? 4 : (code == 17 || code == 20 || code == 21) ? 5 : 6;
        if (rt == 31)
            type = code < 16 ? 12 : 13;
        return send(type, rt, sa, code, code < 16 ? 0 : 1, {}, data_word);
    }

private:
    int handle_;
};

// The terminal: the adapter, its configuration and the RTDevice of one run.
struct Terminal {
    explicit Terminal(int adapter = kRtAdapter) : device(adapter)
    {
        if (!device.open(0))
            qFatal("RT open failed with %d", device.library_error());
        config.AllConf_.set_rtAddrv(kRtAddress);
        config.adapt_to_device(device);
    }

    // A new RTDevice after a reset, configured with all parts.
    int configure()
    {
        rt = std::make_unique<RTDevice>(&device, &config);
        msp_Command(device.handle(), 1);
        return rt->configure(RTDevice::kAllParts);
    }
    void run()
    {
        QCOMPARE(configure(), 0);
        rt->attach(&config.AllConf_);
    }

    mko::core::CoreDevice device;
    RTConfig config;
    std::unique_ptr<RTDevice> rt;
};

constexpr quint16 kMessageError = 0x0400;
constexpr quint16 kBusy = 0x0008;
inline quint16 own_status(quint16 bits = 0) { return quint16(kRtAddress << 11 | bits); }

} // namespace fixture
