#pragma once
// Names of what a bus message carries: the message type with its mode-command name and
// the flags of a status word.

#include <QString>

#include <cstdint>

// The mode code a command word names (its low five bits), or 31 when the command's T/R
// bit contradicts the code (a transmit-only code received, or the other way round).
int checked_mode_code(uint16_t command);

// The mode-command name of that code, untranslated.
const char* mode_command_name(int code);

// The translated type line of a message: "КШОУ", "КУ \"СИНХРОНИЗАЦИЯ\"", ...; formats
// outside the table give "Тип сообщения %1 ?? " with the number right-aligned in 16.
QString message_type_name(uint16_t format, uint16_t command);

// A status word is flagged when any of the bits 0x405 ("ОШС", "НА", "НОУ") is set.
bool status_has_error(uint16_t status);

// The set flags of a status word joined by "," without spaces; a clean word begins
// with "НС".
QString status_flags_text(uint16_t status, bool withNs);

// Names for the adapter information labels of the adapter inspector.
const char* logic_type_name(int logicType);
const char* bus_type_name(int busType);
const char* ready_busy_name(int busy);
