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

// A transmit command to terminal 5, subaddress 1, two words (2C22).
inline Tester::BlockGenerate commandToTerminal5()
{
    Tester::BlockGenerate command;
    Tester::WordGSW cw;
    cw.sync = Tester::Com_StatWord;
    cw.value = 0x2C22;
    cw.gap = 0;
    command.appendChild(&cw);
    return command;
}

// The answer expected of terminal 5, checked by its structure within 100 us: the status
// word 2800, then 0101 and `secondWord`.
inline Tester::BlockMonitor answerOfTerminal5(uint16_t secondWord = 0x0202)
{
    Tester::BlockMonitor answer = monitoredBlock(3);
    answer.time_out = 100;
    answer.check_type = Tester::Structure;
    static_cast<Tester::WordMon*>(answer.child(0))->value = 0x2800;
    static_cast<Tester::WordMon*>(answer.child(0))->sync = Tester::Com_StatWord;
    static_cast<Tester::WordMon*>(answer.child(1))->value = 0x0101;
    static_cast<Tester::WordMon*>(answer.child(2))->value = secondWord;
    return answer;
}

// The command and its answer as one message (role 0x40).
inline Tester::MessageUsual commandAndAnswerMessage(const Tester::BlockMonitor& answer = answerOfTerminal5())
{
    Tester::MessageUsual result = message(commandToTerminal5(), answer);
    result.role = 0x40;
    return result;
}

} // namespace fixture
