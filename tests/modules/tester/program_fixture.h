#pragma once
// Small test programs built in code.

#include "modules/tester/model/program_nodes.h"

#include <memory>

namespace fixture {

// A generated block of `count` plain words on `channel`, the first word with `first_gap`.
inline Tester::BlockGenerate generatedBlock(int count, Tester::Channel channel = Tester::A, unsigned first_gap = 4)
{
    Tester::BlockGenerate block;
    block.channel = channel;
    for (int i = 0; i < count; ++i) {
        Tester::WordGSW word;
        word.value = static_cast<uint16_t>(0x100 * (block.childCount() + 1));
        if (i == 0)
            word.gap = first_gap;
        block.appendChild(&word);
    }
    return block;
}

inline Tester::BlockMonitor monitoredBlock(int count)
{
    Tester::BlockMonitor block;
    for (int i = 0; i < count; ++i) {
        Tester::WordMon word;
        word.value = static_cast<uint16_t>(i + 1);
        block.appendChild(&word);
    }
    return block;
}

// A message holding copies of the given blocks.
template <class... Blocks>
Tester::MessageUsual message(const Blocks&... blocks)
{
    Tester::MessageUsual result;
    (result.appendChild(&blocks), ...);
    return result;
}

} // namespace fixture
