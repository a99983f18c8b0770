/*
 * Defines the small value sets carried by the frame, message, block and word nodes, and ties the
 * values to texts through MKO_ENUM_NAMES. Each enumeration except Level has such a table. A table
 * repeats the numbers by hand, so it must be changed together with its enumeration. The tables
 * stand outside the Tester namespace and therefore name the enumerations in full.
 */
#pragma once
// The enumerations of the test program, with the names its files use.

#include "framework/io/types.h"

namespace Tester {

// A node's `object_type` starts as Undef; BaseType::clone chooses the class of the new node by
// this value.
enum TypeObj {
    Undef = 0,
    WordGenerator = 1,
    WordMonitor = 2,
    BlockGenerator = 3,
    BlockMonitorType = 4, // file name "BlockMonitor"; the class of that name is a block
    MessageUsualType = 5, // file name "MessageUsual"
    MessageTerminalType = 6, // file name "MessageTerminal"
    MessageFreeType = 7, // file name "MessageFree"
    Frame = 8,
};

// SWord starts with DataWord, so the default of a word is 1 and not zero.
enum Synchro { Com_StatWord = 0, DataWord = 1 };
enum Channel { A = 0, B = 1, any = 2 };
enum WordSeqCheckType { Ignore = 0, Presense = 1, Structure = 2, Absense = 3 };
enum MessageFormats { BCtoRT = 0, RTtoBC = 1, RTtoRT = 2, ModeCode = 3 };
enum CodeTermMess { Loop = 0, Pause = 1, Stop = 2 };

// Only None has a written value; the rest count up from it, so SYNCHRO_000111 is 5 and SKIP is 28.
// An enumerator put in the middle would shift those after it away from their numbers in the name
// table.
enum ErrorDetail {
    None = 0,
    SYNCHRO_A, SYNCHRO_B, SYNCHRO_C, SYNCHRO_D,
    SYNCHRO_000111, SYNCHRO_111000, SYNCHRO_111100, SYNCHRO_110000, SYNCHRO_111001,
    SYNCHRO_011000, SYNCHRO_000011, SYNCHRO_001111, SYNCHRO_000110, SYNCHRO_100111,
    SIGN_LEFT, SIGN_RIGHT, SIGN_INVERT,
    PARITY_LEFT, PARITY_RIGHT, PARITY_INVERT,
    SHORTING_1_BIT, SHORTING_2_BIT, SHORTING_3_BIT,
    LENGTHENING_1_BIT, LENGTHENING_2_BIT, LENGTHENING_3_BIT,
    RECTIFY, SKIP,
};

// Tree levels of the nodes.
enum Level { WordLevel = 1, BlockLevel = 2, MessageLevel = 3, FrameLevel = 4 };

} // namespace Tester

MKO_ENUM_NAMES(Tester::TypeObj, {0, "Undef"}, {1, "WordGenerator"}, {2, "WordMonitor"}, {3, "BlockGenerator"},
               {4, "BlockMonitor"}, {5, "MessageUsual"}, {6, "MessageTerminal"}, {7, "MessageFree"}, {8, "Frame"});
MKO_ENUM_NAMES(Tester::Synchro, {0, "Com_StatWord"}, {1, "DataWord"});
MKO_ENUM_NAMES(Tester::Channel, {0, "A"}, {1, "B"}, {2, "any"});
MKO_ENUM_NAMES(Tester::WordSeqCheckType, {0, "Ignore"}, {1, "Presense"}, {2, "Structure"}, {3, "Absense"});
MKO_ENUM_NAMES(Tester::MessageFormats, {0, "BCtoRT"}, {1, "RTtoBC"}, {2, "RTtoRT"}, {3, "ModeCode"});
MKO_ENUM_NAMES(Tester::CodeTermMess, {0, "Loop"}, {1, "Pause"}, {2, "Stop"});
MKO_ENUM_NAMES(Tester::ErrorDetail, {0, "None"}, {1, "SYNCHRO_A"}, {2, "SYNCHRO_B"}, {3, "SYNCHRO_C"},
               {4, "SYNCHRO_D"}, {5, "SYNCHRO_000111"}, {6, "SYNCHRO_111000"}, {7, "SYNCHRO_111100"},
               {8, "SYNCHRO_110000"}, {9, "SYNCHRO_111001"}, {10, "SYNCHRO_011000"}, {11, "SYNCHRO_000011"},
               {12, "SYNCHRO_001111"}, {13, "SYNCHRO_000110"}, {14, "SYNCHRO_100111"}, {15, "SIGN_LEFT"},
               {16, "SIGN_RIGHT"}, {17, "SIGN_INVERT"}, {18, "PARITY_LEFT"}, {19, "PARITY_RIGHT"},
               {20, "PARITY_INVERT"}, {21, "SHORTING_1_BIT"}, {22, "SHORTING_2_BIT"}, {23, "SHORTING_3_BIT"},
               {24, "LENGTHENING_1_BIT"}, {25, "LENGTHENING_2_BIT"}, {26, "LENGTHENING_3_BIT"},
               {27, "RECTIFY"}, {28, "SKIP"});
