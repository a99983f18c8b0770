/*
 * Turns a message's errors word into display texts and a yes-or-no answer by scanning one table
 * for the rows of a device mode. effective_errors() works apart from that table: it returns a copy
 * of the word with the bits cleared that the status word accounts for. The two table functions do
 * no such clearing themselves, so a caller that wants it passes them the returned word.
 */
#include "shared/trace/render/message_errors.h"

namespace {

enum : uint16_t { kAllModes = kModeBusController | kModeRemoteTerminal | kModeMonitor };

struct ErrorBit {
    uint16_t modes; // 0 ends the table
    uint32_t bit;
    uint8_t countsAsError;
    const char* text; // shown as it stands, never translated
};

// The same bit can mean different things by mode: 0x0008 is an address or gap error for the bus
// controller, an invalid word for the other two. New rows go above the closing one, as both scans
// stop there.
const ErrorBit error_bit_table[] = {
    {kAllModes, 0x1000, 1, "ПРИЗНАК ОШИБКИ"},
    {kAllModes, 0x0400, 1, "ОШИБОЧНЫЙ ФОРМАТ"},
    {kAllModes, 0x0200, 1, "ИСТЕЧЕНИЕ ВРЕМЕНИ ОЖИДАНИЯ ОС"},
    {kModeBusController, 0x0100, 1, "ОШИБКА ПРОВЕРОЧНОГО ВОЗВРАТА"},
    {kModeBusController, 0x0008, 1, "НЕВЕРНЫЙ АДРЕС в ОС / НЕТ ПАУЗЫ"},
    {kModeBusController, 0x0004, 1, "ОШИБКА КОЛИЧЕСТВА СЛОВ"},
    {kModeBusController, 0x0002, 1, "НЕВЕРНЫЙ ТИП СИНХРОСИГНАЛА"},
    {kModeBusController, 0x0001, 1, "НЕДОСТОВЕРНОЕ СЛОВО"},
    {kModeRemoteTerminal, 0x0100, 1, "ОШИБКА ПРОВЕРОЧНОГО ВОЗВРАТА"},
    {kModeRemoteTerminal, 0x0040, 1, "НЕДОПУСТИМОСТЬ КС"},
    {kModeRemoteTerminal, 0x0020, 1, "ОШИБКА КОЛИЧЕСТВА СЛОВ"},
    {kModeRemoteTerminal, 0x0010, 1, "НЕВЕРНЫЙ ТИП СИНХРОСИГНАЛА"},
    {kModeRemoteTerminal, 0x0008, 1, "НЕДОСТОВЕРНОЕ СЛОВО"},
    {kModeRemoteTerminal, 0x0004, 1, "ОШИБКА В ПЕРЕДАЧЕ ОУ-ОУ"},
    {kModeRemoteTerminal, 0x0002, 1, "ОШИБКА КС2 В ФОРМАТЕ ОУ-ОУ"},
    {kModeRemoteTerminal, 0x0001, 1, "КС НЕ СООТВЕТСТВУЕТ СТАНДАРТУ"},
    {kModeMonitor, 0x0020, 1, "ОШИБКА КОЛИЧЕСТВА СЛОВ"},
    {kModeMonitor, 0x0010, 1, "НЕВЕРНЫЙ ТИП СИНХРОСИГНАЛА"},
    {kModeMonitor, 0x0008, 1, "НЕДОСТОВЕРНОЕ СЛОВО"},
    {kModeMonitor, 0x0004, 1, "ОШИБКА В ПЕРЕДАЧЕ ОУ-ОУ"},
    {kModeMonitor, 0x0002, 1, "ОШИБКА КС2 В ФОРМАТЕ ОУ-ОУ"},
    {kModeMonitor, 0x0001, 1, "КС НЕ СООТВЕТСТВУЕТ СТАНДАРТУ"},
    {0, 0, 0, nullptr},
};

bool matches(const ErrorBit& entry, uint16_t mode, uint16_t errors)
{
    return (entry.modes & mode) != 0 && (entry.bit & errors) != 0;
}

// The status word's message-error (0x400) and busy (0x008) bits explain the errors
// that a refused or aborted exchange leaves behind.
uint16_t forgive(uint16_t errors, uint16_t cleared, uint16_t restMask, uint16_t keepFlagMask)
{
    errors &= ~cleared;
    // Tested after the clearing above, so a cleared bit cannot count as a remaining error.
    const bool rest = (errors & restMask) != 0;
    if (!rest)
        errors &= ~0x0400;
    // For the bus controller 0x1404 becomes 0, while 0x1604 becomes 0x1200: 0x0200 is in
    // keepFlagMask, so the general flag 0x1000 stays.
    if (!rest && (errors & keepFlagMask) == 0)
        errors &= ~0x1000;
    return errors;
}

} // namespace

uint16_t effective_errors(uint16_t errors, uint16_t status, uint16_t mode, uint16_t mask)
{
    if ((status & 0x408 & mask) == 0)
        return errors;
    switch (mode) {
    case kModeBusController: return forgive(errors, 0x0004, 0x000B, 0x0300);
    case kModeRemoteTerminal: return forgive(errors, 0x0020, 0x005F, 0x0300);
    // For a monitor 0x0100 says the transfer went through, so only 0x0200 keeps the general flag.
    case kModeMonitor: return forgive(errors, 0x0020, 0x001F, 0x0200);
    default: return errors;
    }
}

void error_texts(uint16_t mode, uint16_t errors, QStringList& texts, bool& isError)
{
    // Only the flag is reset; texts are appended to what the list already holds.
    isError = false;
    bool first = true;
    for (const ErrorBit* entry = error_bit_table; entry->modes != 0; ++entry) {
        if (!matches(*entry, mode, errors))
            continue;
        if (first)
            isError = entry->countsAsError != 0;
        first = false;
        texts << QString::fromUtf8(entry->text);
    }
}

bool has_error_text(uint16_t mode, uint16_t errors)
{
    for (const ErrorBit* entry = error_bit_table; entry->modes != 0; ++entry) {
        // Looks past the first match, unlike isError in error_texts(); the two agree as long as
        // every row above the closing one counts as an error.
        if (matches(*entry, mode, errors) && entry->countsAsError != 0)
            return true;
    }
    return false;
}
