#pragma once
// The words a generated word becomes in the word generator's image: its control word
// (channel, sync, gap code), its error word (the injected fault) and its value.

#include "modules/tester/model/program_nodes.h"

#include <cstdint>

namespace tst {

// The largest gap code the control word holds (bits 6-15).
constexpr int kMaxGapCode = 0x3FF;

// Quarter microseconds before the word: 0 for gap 0, else (gap + 16) * 4 with an
// error word and (gap + 15.5) * 4 without, truncated.
int gapCode(const Tester::WordGSW& word);

// The control word. `channel` is the block's (B sets bit 2; A and any do not);
// `gapCode` replaces the word's own code (an overlaid word's offset).
uint16_t controlWord(const Tester::WordGSW& word, int channel, bool firstOfBlock, int gapCode);

// The error word of a word whose `error` is set. Throws std::runtime_error
// "Некорректный тип ошибки!" for a fault the generator cannot make.
uint16_t errorWord(const Tester::WordGSW& word);

// Bit steps of 41.66 ns in a fault position given in nanoseconds, rounded to the
// nearest step and kept inside 0..`last`, so a position saved and read back as text
// gives the same image.
int faultSteps(double nanoseconds, int last);

} // namespace tst
