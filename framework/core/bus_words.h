#pragma once
// Facts about MKO command words shared by the bus controller, the tester and the
// message formatters: the mode codes the program knows, the number of data words a
// command word announces and the kind of transfer it starts.
//
// Command word: bits 11-15 terminal address, bit 10 T/R (1: the terminal transmits),
// bits 5-9 subaddress (0 and 31 mark a mode command), bits 0-4 word count or mode code.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// One known mode code. Texts are Windows-1251.
struct ModeCodeDesc {
    std::uint8_t code;      // 0-31
    std::uint8_t tr;        // T/R bit a command word with this code carries
    std::uint8_t data;      // 1: the mode command has a data word
    std::uint8_t broadcast; // 1: may be sent to all terminals
    std::string name;
    std::optional<std::string> short_name; // only where the full name is long
    std::string english_name;
};

// The 15 mode codes the program knows, in code order; 9-15 and 22-31 are absent.
// A function rather than a global array, so other static tables may use it safely.
const std::array<ModeCodeDesc, 15>& mode_code_table();

// The table row of the code (only its low 8 bits count), or null when unknown.
const ModeCodeDesc* find_mode_code(int code);

// True when the mode command's data word goes from the bus controller to the terminal.
bool mode_code_rx_data(const ModeCodeDesc* desc);

// Number of data words the command word announces, 0-32.
std::uint8_t cw_word_count(unsigned short command_word);

// Transfer kinds; terminal-to-terminal needs two command words, so only callers decide it.
enum TransferKind { tkReceive = 0, tkTransmit = 1, tkRtToRt = 2, tkModeCommand = 3 };

// tkReceive, tkTransmit or tkModeCommand.
int cw_transfer_kind(unsigned short command_word);

// Short Russian name of a transfer kind (Windows-1251); empty outside 0-3.
std::string transfer_kind_name(int kind);
