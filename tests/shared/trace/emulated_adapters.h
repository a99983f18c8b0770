#pragma once
// Adapters of the emulated bus, programmed the way the BC, RT and monitor modules
// program them, for the trace devices and watchers: a bus controller on device 1, a
// remote terminal on device 2, a monitor on device 3 (all PCI), device 6 is USB, device 8
// the VXI adapter (type 0x8347), which keeps no count of a frame's passes.

#include "varnix3.h"
#include "varnix3_emu.h"

#include <QtTest>

#include <vector>

namespace fixture {

enum : int { kBcDevice = 1, kRtDevice = 2, kMtDevice = 3, kUsbDevice = 6, kVxiDevice = 8 };

// The emulated adapter a test runs a device mode on: 1 the controller, 2 the terminal,
// any other the monitor.
inline int adapter_of(uint16_t mode)
{
    switch (mode) {
    case 1: return kBcDevice;
    case 2: return kRtDevice;
    default: return kMtDevice;
    }
}

constexpr uint16_t kUnit2us = 0x0280;
constexpr uint16_t kUnit64us = 0x0000;
constexpr uint16_t kChannelA = 0x0080; // BC control word: bus A

// A clean library on the built-in simulator's nine adapters; the manual clock for
// tests, the real one for benchmarks.
inline void startLibrary(bool manualClock = true)
{
    vx3emu_reset_library();
    if (manualClock && vx3emu_set_clock(VX3EMU_CLOCK_MANUAL) != 0)
        qFatal("manual clock refused");
    if (vx3emu_use_test_simulator(9, nullptr) != 0 || msp_StartupDrv(MSP_DRIVER_NULL) != 0)
        qFatal("library start failed");
}

inline int open(int dev, int flags = 0)
{
    const int h = msp_OpenEx(dev, flags);
    if (h == 0)
        qFatal("msp_OpenEx(%d) failed with %d", dev, msp_GetLastError());
    return h;
}

struct Bc {
    int handle = 0;
    int frame = 0;
};

// A bus controller with an empty frame of `count` messages (add them, then load and start).
inline Bc openBc(int count, uint16_t period100us = 0, uint16_t unit = kUnit2us, int dev = kBcDevice)
{
    Bc bc;
    bc.handle = open(dev);
    const int h = bc.handle;
    if (msp_WriteReg(h, 3, 1) != 0 || msp_SelectMode(h, MSP_MODE_BC) != 0)
        qFatal("BC set-up failed");
    msp_WriteReg(h, 9, 0x0800);
    msp_WriteReg(h, 7, uint16_t(0x8000 | (count > 64 ? 0x6000 : 0)));
    msp_WriteReg(h, 1, 0x0060);
    msp_WriteReg(h, 2, uint16_t((msp_ReadReg(h, 2) & 0x0018) + 0x0400 + unit));
    msp_WriteReg(h, 8, 0x1800);
    bc.frame = msp_CreateFrame(h, period100us, count);
    if (bc.frame == 0)
        qFatal("msp_CreateFrame failed with %d", msp_GetLastError());
    return bc;
}

inline void addMessage(const Bc& bc, int type, int rt, int sa, int a5, int wc, std::vector<unsigned short> data = {},
                       int gap = 0)
{
    msp_Message record{};
    if (data.empty() && (type == 1 || type == 9))
        data.assign(size_t(wc), 0x1234);
    msp_FormatMessage(&record, type, uchar(rt), uchar(sa), uchar(a5), 0, uchar(wc), data.empty() ? nullptr : data.data(),
                      kChannelA);
    if (msp_GetLastError() != 0)
        qFatal("msp_FormatMessage type %d failed with %d", type, msp_GetLastError());
    const int msg = msp_CreateMessage(bc.handle, &record);
    if (msg == 0 || msp_AddMessage(bc.frame, msg, ushort(gap)) != 0)
        qFatal("adding message failed with %d", msp_GetLastError());
}

// A controller's frame of receives to `terminal`, subaddresses 1 to `messages`, `words` words
// each, every word of its own (the subaddress above, the word's number below), one after the other.
inline Bc receivesToTerminal(int terminal, int messages, int words)
{
    const Bc bc = openBc(messages);
    for (int sa = 1; sa <= messages; ++sa) {
        std::vector<unsigned short> data;
        for (int w = 0; w < words; ++w)
            data.push_back(ushort(sa << 8 | w));
        addMessage(bc, 1, terminal, sa, 0, words, data);
    }
    return bc;
}

inline void startBc(const Bc& bc, int loadMode)
{
    if (msp_LoadFrame(bc.frame, loadMode) != 0 || msp_WriteReg(bc.handle, 0, 0x0008) != 0 ||
        msp_WriteReg(bc.handle, 3, 0x000A) != 0)
        qFatal("BC start failed with %d", msp_GetLastError());
}

struct Rt {
    int handle = 0;
    int stack = 0;
};

// A terminal answering every subaddress and mode code, never busy, on the adapter open as `handle`.
inline Rt configureRt(int handle, int address = 5, bool separateBroadcast = false, uint16_t stackCode = 0,
                      uint16_t unit = kUnit2us)
{
    Rt rt;
    rt.handle = handle;
    const int h = rt.handle;
    msp_Command(h, 1);
    const uint32_t flags[] = {separateBroadcast ? 0x20001u : 0x80020001u, 0x70020, 0};
    const msp_REGVALUE regs[] = {{0x20380, unit}, {0x90600, 0}, {0x76000, stackCode}, {0, 0}};
    if (msp_Configure(h, MSP_MODE_RT, flags, regs) != 0)
        qFatal("msp_Configure failed with %d", msp_GetLastError());
    msp_SetVReg(h, MSPV_RT_ADDRESS, ushort(address));
    rt.stack = msp_CreateStack(h);
    if (rt.stack == 0 || msp_RTLoadStack(rt.stack, 0) != 0)
        qFatal("RT stack failed with %d", msp_GetLastError());
    const int kinds = separateBroadcast ? 3 : 2;
    for (int pa = 0; pa < 32 * kinds; ++pa) {
        const int b = msp_CreateBuffer(h, MSP_BUFFER_32, 0);
        if (b == 0 || msp_SetSABuffer(h, pa % 32, pa / 32, b, 2) != 0)
            qFatal("RT buffer %d failed with %d", pa, msp_GetLastError());
    }
    msp_FillRamBLK(h, 768, 0, 256); // every command legal
    msp_FillRamBLK(h, 576, 0, 8);   // nothing busy
    msp_SetFlag(h, 0xFF0001, 1);
    msp_SetFlag(h, 0xFF0002, 1);
    return rt;
}

// The same on adapter `dev`, opened here.
inline Rt openRt(int address = 5, bool separateBroadcast = false, uint16_t stackCode = 0, uint16_t unit = kUnit2us,
                 int dev = kRtDevice)
{
    return configureRt(open(dev), address, separateBroadcast, stackCode, unit);
}

struct Mt {
    int handle = 0;
    int commands = 0;
    int data = 0;
};

// A monitor recording every terminal; `stackCode` is the 0x71800 field, `dataCode` the
// 0x70700 field. Large stacks need the on-board memory (openFlags 1).
inline Mt openMt(uint16_t stackCode = 0, uint16_t unit = kUnit2us, int dev = kMtDevice, uint16_t dataCode = 0x0700,
                 int openFlags = 0)
{
    Mt mt;
    mt.handle = open(dev, openFlags);
    const int h = mt.handle;
    msp_Command(h, 1);
    if (msp_SelectMode(h, MSP_MODE_MT) != 0)
        qFatal("MT mode failed");
    msp_SetVReg(h, MSPV_MT_CMD_STACK, stackCode);
    msp_SetVReg(h, MSPV_MT_DATA_STACK, dataCode);
    mt.commands = msp_MTCreateStack(h);
    if (mt.commands == 0 || msp_MTLoadStack(mt.commands, 0) != 0)
        qFatal("MT command stack failed with %d", msp_GetLastError());
    mt.data = msp_MTCreateDataStack(h);
    if (mt.data == 0 || msp_MTLoadDataStack(mt.data, 0) != 0)
        qFatal("MT data stack failed with %d", msp_GetLastError());
    msp_ResetStack(mt.commands, 0);
    msp_SetVReg(h, MSPV_TIME_TAG_UNIT, unit);
    msp_MTSelectMessages(h, 0x0000, 0xFFFF, 1);
    msp_Command(h, 8);
    if (msp_Command(h, 2) != 0)
        qFatal("MT go failed with %d", msp_GetLastError());
    return mt;
}

} // namespace fixture
