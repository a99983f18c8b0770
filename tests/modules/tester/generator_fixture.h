#pragma once
// The emulated bus for the tester's engine: the library on the manual clock with the
// standard simulated adapters, a word generator on device 5 and a scripted responder
// (a remote terminal with address 5 on device 2) answering from its buffers.

#include "modules/tester/engine/wg_engine.h"
#include "modules/tester/model/result_records.h"

#include "varnix3.h"
#include "varnix3_emu.h"

#include <QtTest>

#include <vector>

namespace fixture {

constexpr int kGeneratorDevice = 5;   // type 0x2619: word generator only
constexpr int kResponderDevice = 2;
constexpr int kResponderAddress = 5;

inline void startEmulatedBus()
{
    vx3emu_reset_library();
    QCOMPARE(vx3emu_set_clock(VX3EMU_CLOCK_MANUAL), 0);
    QCOMPARE(vx3emu_use_test_simulator(9, nullptr), 0);
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
}

inline int openGenerator()
{
    const int h = msp_OpenEx(kGeneratorDevice, 0);
    if (h == 0)
        qFatal("generator open failed with %d", msp_GetLastError());
    return h;
}

// A terminal that answers every command to its address: transmit subaddresses send
// `transmitWords`, receive subaddresses store what comes.
struct Responder {
    int handle = 0;
    int stack = 0;
    std::vector<int> receiveBuffers = std::vector<int>(32, 0);
};

inline Responder startResponder(const std::vector<ushort>& transmitWords)
{
    Responder rt;
    rt.handle = msp_OpenEx(kResponderDevice, 0);
    const int h = rt.handle;
    if (h == 0 || msp_Command(h, 1) != 0 || msp_SelectMode(h, MSP_MODE_RT) != 0)
        qFatal("responder set-up failed with %d", msp_GetLastError());
    msp_SetVReg(h, MSPV_RT_ADDRESS, kResponderAddress);
    msp_SetFlag(h, 0x70020, 1);   // extended status layout: no status flags raised
    rt.stack = msp_CreateStack(h);
    msp_RTLoadStack(rt.stack, 0);
    msp_FillRamBLK(h, 768, 0, 256);   // everything legal
    msp_FillRamBLK(h, 576, 0, 8);     // nothing busy
    for (int sa = 1; sa <= 30; ++sa) {
        const int tx = msp_CreateBuffer(h, MSP_BUFFER_32, 0);
        const int rx = msp_CreateBuffer(h, MSP_BUFFER_32, 0);
        msp_SetSABuffer(h, sa, MSP_SA_TX, tx, 2);
        msp_SetSABuffer(h, sa, MSP_SA_RX, rx, 2);
        rt.receiveBuffers[size_t(sa)] = rx;
        if (!transmitWords.empty())
            msp_WriteSAData(tx, transmitWords.data(), 0, int(transmitWords.size()), 0);
    }
    return rt;
}

// Generator RAM from address 0.
inline std::vector<ushort> image(int h, int words)
{
    std::vector<ushort> out(size_t(words), 0);
    msp_WGReadRamBLK(h, 0, out.data(), uint32_t(words));
    return out;
}

// Runs the engine's frame to its end on the manual clock, the way the window polls.
inline bool runToEnd(tst::WGEngine& engine, int pollsOf300us = 100)
{
    if (!engine.start())
        return false;
    for (int i = 0; i < pollsOf300us && engine.busy(); ++i)
        vx3emu_advance(300);
    if (engine.busy())
        return false;
    engine.readResults();
    return true;
}

} // namespace fixture
