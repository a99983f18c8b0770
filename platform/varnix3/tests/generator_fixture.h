#pragma once
// The word generator programmed as the tester programs it (device 5), and what the
// tests read back: capture lists and the word events of the bus trace.
#include "bus_fixture.h"

#include <utility>
#include <vector>

namespace fixture {

constexpr int kGenerator = kTester2619;
constexpr uint16_t kTransmitSa1TwoWords = 0x2C22;   // RT 5, transmit, sa 1, 2 words
constexpr uint16_t kReceiveSa1TwoWords = 0x2822;    // RT 5, receive, sa 1, 2 words

inline int openGenerator()
{
    const int h = openAdapter(kGenerator);
    msp_Command(h, 1);
    if (msp_WG_QuickConfig(h, 0, 1) != 0)
        qFatal("msp_WG_QuickConfig failed with %d", msp_GetLastError());
    return h;
}

inline void writeImage(int h, const std::vector<ushort> &image)
{
    for (size_t i = 0; i < image.size(); ++i)
        if (msp_WGWriteRamW(h, ushort(i), image[i]) != 0)
            qFatal("msp_WGWriteRamW failed with %d", msp_GetLastError());
}

inline bool running(int h) { return (msp_ReadReg(h, 1) & 9) != 0; }

// The capture list a slot points at, pairs up to and including the (0, 0) end.
inline std::vector<std::pair<int, int>> captureList(int h, int slotAddress)
{
    std::vector<std::pair<int, int>> pairs;
    int a = msp_WGReadRamW(h, ushort(slotAddress));
    for (int i = 0; i < 300; ++i, a += 2) {
        pairs.emplace_back(msp_ReadRamW(h, ushort(a)), msp_ReadRamW(h, ushort(a + 1)));
        if (pairs.back() == std::make_pair(0, 0))
            break;
    }
    return pairs;
}

using Pairs = std::vector<std::pair<int, int>>;

struct WordEvent {
    uint64_t start, end;
    int channel, source, word;
    bool valid;
    int fault;   // VX3EMU_FAULT_*
};

inline std::vector<WordEvent> wordEvents(int bus = 0)
{
    std::vector<WordEvent> out;
    for (int i = 0; i < vx3emu_bus_trace_count(bus); ++i) {
        vx3emu_bus_item item{};
        vx3emu_bus_trace_get(bus, i, &item);
        if (item.kind == 2)
            out.push_back({item.start_us, item.end_us, item.channel, item.source_device, item.words[0],
                           (item.valid_mask & 1) != 0, item.fault});
    }
    return out;
}

} // namespace fixture
