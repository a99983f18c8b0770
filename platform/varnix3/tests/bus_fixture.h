#pragma once
// Adapters programmed as the program's modules program them: a BC on device 1,
// terminals on 2 (and 3), a monitor on 3. The sequences follow the program's
// calls in order, so the engines are tested against what they will really see.
#include "fixture.h"

#include <vector>

namespace fixture {

enum : int { kBcDevice = k2604, kRtDevice = k2614, kMtDevice = k2614b };

constexpr uint16_t kChannelA = 0x0080;   // BC control word: bus A

struct BcOptions {
    uint16_t config1Extra = 0;   // stop-on-error and retry bits
    uint16_t timeout = 0;        // register 9 field 0x0600
    uint16_t frameSizeCode = 0;  // register 7 field 0x6000
    uint16_t timeQuant = 0x0280; // 2 us
    uint16_t config4Extra = 0;
};

// open() of the BC module: reset, mode, then registers 9, 7, 1, 2, 8.
inline int openBc(int dev = kBcDevice, const BcOptions &o = {})
{
    const int h = openAdapter(dev);
    if (msp_WriteReg(h, 3, 1) != 0 || msp_SelectMode(h, MSP_MODE_BC) != 0)
        qFatal("BC set-up failed");
    msp_WriteReg(h, 9, uint16_t(o.timeout | 0x0800));
    msp_WriteReg(h, 7, uint16_t(o.frameSizeCode | 0x8000));
    msp_WriteReg(h, 1, uint16_t(0x0060 | o.config1Extra));
    msp_WriteReg(h, 2, uint16_t((msp_ReadReg(h, 2) & 0x0018) + 0x0400 + o.timeQuant));
    msp_WriteReg(h, 8, uint16_t(0x1800 | o.config4Extra));
    return h;
}

// Formats, creates and adds one message; fails the test on any refusal.
inline int addMessage(int h, int frame, int type, int rt, int sa, int a5, int a6, int wc,
                      const std::vector<unsigned short> &data = {}, uint32_t flags = kChannelA, int gap = 0)
{
    msp_Message record{};
    msp_FormatMessage(&record, type, uchar(rt), uchar(sa), uchar(a5), ushort(a6), uchar(wc),
                      data.empty() ? nullptr : data.data(), flags);
    if (msp_GetLastError() != 0)
        qFatal("msp_FormatMessage type %d failed with %d", type, msp_GetLastError());
    const int msg = msp_CreateMessage(h, &record);
    if (msg == 0)
        qFatal("msp_CreateMessage failed with %d", msp_GetLastError());
    if (msp_AddMessage(frame, msg, ushort(gap)) != 0)
        qFatal("msp_AddMessage failed with %d", msp_GetLastError());
    return msg;
}

struct RtOptions {
    int address = 5;
    bool extendedStatus = true;
    bool separateBroadcast = false;
    bool notUseGroupMsgs = false;
    bool externalBitWord = false;
    bool setTimestamp = false;     // a synchronize with data loads the time tag
    bool zeroTimestamp = false;    // a synchronize zeroes the time tag
    uint16_t timeQuant = 0x0280;   // 2 us; 0x0000 is 64 us
    uint16_t statusBits = 0;       // extended layout: status bits to raise (e.g. 0x0008 busy)
    std::vector<int> unusedSubaddresses;
    uint16_t stackSizeCode = 0;    // 0x76000 value
};

struct Rt {
    int handle = 0;
    int stack = 0;
    int buffer(int kind, int sa) const { return msp_GetSABuffer(handle, sa, kind, 0); }
};

// configure(7) of the RT module, in its order, with everything legal except the unused subaddresses.
inline Rt openRt(int dev = kRtDevice, const RtOptions &o = {})
{
    Rt rt;
    rt.handle = openAdapter(dev);
    const int h = rt.handle;
    msp_Command(h, 1);
    std::vector<uint32_t> flags = {0x90800, 0x20400, 0x22000, 0x21000, 0x20002, 0xFF0004, 0x70001, 0x28000,
                                   0x200080, 0x90800, 0x80090100u, o.notUseGroupMsgs ? 0x90080u : 0x80090080u,
                                   0x80098000u};
    const auto option = [&](uint32_t code, bool on) { flags.push_back(on ? code : (code | 0x80000000u)); };
    option(0x20800, false);
    option(0x20040, o.zeroTimestamp);
    option(0x20020, o.setTimestamp);
    option(0x20004, false);
    option(0x70040, false);
    option(0x70008, false);
    option(0x70010, false);
    option(0x70004, false);
    option(0x84000, false);
    option(0x82000, false);
    option(0x20001, o.separateBroadcast);
    option(0x88000, o.externalBitWord);
    if (o.extendedStatus) {
        flags.push_back(0x70020);
        const uint32_t codes[] = {0x10004, 0x10010, 0x10200, 0x10008, 0x10002, 0x10800, 0x10020, 0x10100, 0x10080, 0x10040};
        for (uint32_t code : codes)
            option(code, (o.statusBits << 1) & code & 0xFFFF);
    } else {
        flags.push_back(0x80070020u);
        // Basic layout: bit set -> code | 0x80000000 (active low).
        const struct { uint32_t code; uint16_t bit; } basic[] = {
            {0x10800, 0x0002}, {0x10400, 0x0008}, {0x10200, 0x0100}, {0x10100, 0x0004}, {0x10080, 0x0001}};
        for (const auto &b : basic)
            flags.push_back((o.statusBits & b.bit) ? (b.code | 0x80000000u) : b.code);
    }
    flags.push_back(0);
    const msp_REGVALUE regs[] = {{0x20380, o.timeQuant}, {0x90600, 0}, {0x76000, o.stackSizeCode}, {0, 0}};
    if (msp_Configure(h, MSP_MODE_RT, flags.data(), regs) != 0)
        qFatal("msp_Configure failed with %d", msp_GetLastError());
    msp_SetFlag(h, 0xFF0001, 0);
    msp_SetFlag(h, 0xFF0002, 0);
    msp_SetVReg(h, MSPV_RT_ADDRESS, ushort(o.address));
    if (o.extendedStatus)
        msp_SetFlag(h, 0x10400, 0);
    rt.stack = msp_CreateStack(h);
    if (rt.stack == 0 || msp_RTLoadStack(rt.stack, 0) != 0)
        qFatal("RT stack failed with %d", msp_GetLastError());
    msp_FillRamBLK(h, 768, 0xFFFF, 256);
    msp_FillRamBLK(h, 576, 0xFFFF, 8);
    const bool separate = o.separateBroadcast && !o.notUseGroupMsgs;
    const int buffers = separate ? 96 : 64;
    for (int pa = 0; pa < buffers; ++pa) {
        const int b = msp_CreateBuffer(h, MSP_BUFFER_32, 0);
        if (b == 0 || msp_SetSABuffer(h, pa % 32, pa / 32, b, 2) != 0)
            qFatal("RT buffer %d failed with %d", pa, msp_GetLastError());
    }
    msp_SetFlag(h, 0xFF0001, 1);
    msp_SetFlag(h, 0xFF0002, 1);
    // Subaddress legality: Cmd0/Cmd1 ranges as the RT module builds them.
    for (int sa = 1; sa <= 30; ++sa) {
        bool used = true;
        for (int u : o.unusedSubaddresses)
            used = used && u != sa;
        const int kinds = separate ? 3 : 2;
        for (int kind = 0; kind < kinds; ++kind) {
            const int b = msp_GetSABuffer(h, sa, kind, 0);
            if (used) {
                msp_IllegalizeForBuffer(b, 1, 32);
                msp_SetBufferFlag(b, MSP_BUFFLAG_BUSY, 0);
            } else {
                const ushort s = ushort(sa << 5);
                const ushort cw0 = kind == 1 ? ushort(0x400 | s) : kind == 2 ? ushort(0xF800 | s) : s;
                const ushort cw1 = kind == 1 ? ushort(0xFC00 | s | 0x1F)
                                             : (kind == 0 && !separate) ? ushort(0xF800 | s | 0x1F) : ushort(cw0 | 0x1F);
                msp_SetIllegalCommands(h, cw0, cw1, 1);
            }
        }
    }
    // Every mode code of the program's table legal, on subaddress 0 and 31.
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    for (int sa : {0, 31})
        for (int code : codes) {
            const ushort cw0 = ushort(sa << 5 | code);
            msp_SetIllegalCommands(h, cw0, ushort(cw0 | 0xFC00), 0);
        }
    msp_SetFlag(h, 0xFF0001, 1);
    msp_SetFlag(h, 0xFF0002, 1);
    return rt;
}

struct Mt {
    int handle = 0;
    int commands = 0;
    int data = 0;
};

// start() and go() of the monitor module; `selected(rt)` says which terminals it records.
template <typename Selected>
inline Mt openMt(Selected &&selected, int dev = kMtDevice, uint16_t cmdCode = 0, uint16_t dataCode = 0x0700)
{
    Mt mt;
    mt.handle = openAdapter(dev);
    const int h = mt.handle;
    msp_Command(h, 1);
    if (msp_SelectMode(h, MSP_MODE_MT) != 0)
        qFatal("MT mode failed");
    msp_SetVReg(h, MSPV_MT_CMD_STACK, cmdCode);
    msp_SetVReg(h, MSPV_MT_DATA_STACK, dataCode);
    mt.commands = msp_MTCreateStack(h);
    if (mt.commands == 0 || msp_MTLoadStack(mt.commands, 0) != 0)
        qFatal("MT command stack failed with %d", msp_GetLastError());
    mt.data = msp_MTCreateDataStack(h);
    if (mt.data == 0 || msp_MTLoadDataStack(mt.data, 0) != 0)
        qFatal("MT data stack failed with %d", msp_GetLastError());
    msp_ResetStack(mt.commands, 0);
    msp_Command(h, 8);
    msp_SetVReg(h, MSPV_TIME_TAG_UNIT, 0x0280);
    for (int rt = 0; rt < 32; ++rt)
        for (int sa = 0; sa < 32; ++sa) {
            const ushort rx = ushort(rt << 11 | sa << 5);
            msp_MTSelectMessages(h, rx, rx, selected(rt) ? 1 : 0);
            const ushort tx = ushort(rx | 0x400);
            msp_MTSelectMessages(h, tx, tx, selected(rt) ? 1 : 0);
        }
    if (msp_Command(h, 2) != 0)
        qFatal("MT go failed with %d", msp_GetLastError());
    return mt;
}

// Runs a frame once to its end and returns the BC entries.
inline std::vector<msp_Message> drain(int stack)
{
    std::vector<msp_Message> out;
    msp_Message m{};
    while (msp_RetrieveMessage(stack, MSP_NEXT_MESSAGE, &m) == 0)
        out.push_back(m);
    return out;
}

inline void runOnce(int bc, int frame, uint64_t us = 10000)
{
    if (msp_LoadFrame(frame, MSP_BC_ONCE) != 0 || msp_WriteReg(bc, 3, 0x000A) != 0)
        qFatal("BC start failed with %d", msp_GetLastError());
    vx3emu_advance(us);
}

} // namespace fixture
