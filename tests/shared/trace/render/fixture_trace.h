#pragma once
// The fixture trace of the text export goldens: every message format with clean, flagged,
// no-answer, superseded, retry and error cases; the same messages for every mode, so the
// goldens show what each mode leaves out.

#include "tests/shared/trace/render/memory_trace.h"

#include <memory>

namespace fixture {

inline std::unique_ptr<MemoryTrace> fixture_trace(uint16_t mode)
{
    auto trace = std::make_unique<MemoryTrace>(mode, QDateTime(QDate(2026, 2, 3), QTime(9, 15, 30, 125), Qt::UTC));
    // The errors bit that says the transfer went through differs by mode (none for RT).
    const uint16_t g = mode == 1 ? 0x0010 : mode == 4 ? 0x0100 : 0x0000;
    const QList<Msg> messages{
        // clean BC to RT with 4 data words, bus A, transfer good
        {1, cmd(5, 0, 3, 4), 0x2800, g, 0, words(4, 0x1A00)},
        // RT to BC, 32 words (word count 0), bus B
        {2, cmd(5, 1, 3, 0), 0x2800, uint16_t(0x2000 | g), 1250, words(32, 0xB000)},
        // RT to RT, both status words clean
        {3, cmd(6, 0, 1, 2), 0x2800, g, 2600, words(2, 0x0C00), cmd(5, 1, 3, 2), 0x3000},
        // mode command without data, status with service request and busy
        {4, cmd(5, 1, 0, 2), 0x2818, g, 3100, {}},
        // mode command with data to the terminal (17, synchronise with data)
        {5, cmd(5, 0, 0, 17), 0x2800, g, 4000, words(1, 0x5555)},
        // mode command with data from the terminal: 18 under a flagged status keeps its data
        {6, cmd(5, 1, 0, 18), 0x2C00, uint16_t(0x1400 | g), 4750, words(1, 0x2C64)},
        // T/R bit contradicting code 20: named as code 31
        {4, cmd(5, 1, 0, 20), 0x2800, g, 5000, {}},
        // broadcast BC to RT
        {9, cmd(31, 0, 7, 3), 0x0000, g, 6000, words(3, 0x0900)},
        // broadcast RT to RT
        {11, cmd(31, 0, 1, 1), 0x2800, g, 7000, words(1, 0x0B00), cmd(5, 1, 3, 1), 0x0000},
        // broadcast mode commands
        {12, cmd(31, 1, 0, 1), 0x0000, g, 8000, {}},
        {13, cmd(31, 0, 31, 17), 0x0000, g, 9000, words(1, 0x0D0D)},
        // no answer to RT to BC
        {2, cmd(7, 1, 2, 2), 0x0000, 0x1200, 10000, words(2, 0xDEAD)},
        // flagged status (message error, terminal flag) after BC to RT, with a word-count error
        {1, cmd(7, 0, 2, 2), 0x3C01, 0x1504, 11000, words(2, 0x0E00)},
        // busy explains the word-count error; the BC retried twice
        {2, cmd(7, 1, 2, 1), 0x3808, uint16_t(0x1544 | g), 12000, words(1, 0x0F00)},
        // superseded receive buffer
        {1, cmd(8, 0, 4, 3), 0x4000, g, 13000, words(3, 0x4400), 0, 0, 0x100},
        // a format outside the table
        {7, cmd(8, 0, 4, 1), 0x4000, 0x0000, 14000, words(1, 0x7777)},
        // RT to RT without an answer from the transmitter
        {3, cmd(9, 0, 1, 2), 0x0000, 0x1200, 15000, words(2, 0x0C00), cmd(10, 1, 3, 2), 0x0000},
    };
    for (const Msg& m : messages)
        trace->add(m.record());
    return trace;
}

} // namespace fixture
