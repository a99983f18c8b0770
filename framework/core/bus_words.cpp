/*
 * Decodes command words with shifts and masks and looks mode codes up in a table built on the
 * first call. The subaddress test comes first in both the word count and the transfer kind,
 * because it decides whether the low five bits are a count or a mode code. Pointers returned by
 * the lookup point into that static table, so callers don't free them.
 */
#include "framework/core/bus_words.h"

#include "framework/core/base/text.h"

#include <iterator>

namespace {

bool is_mode_subaddress(unsigned short command_word)
{
    // For 0x0BE5 the shift gives 0x5F and the mask leaves 31, a mode command.
    const unsigned subaddress = (command_word >> 5) & 0x1F;
    return subaddress == 0 || subaddress == 31;
}

} // namespace

const std::array<ModeCodeDesc, 15>& mode_code_table()
{
    static const std::array<ModeCodeDesc, 15> table = {{
        {0, 1, 0, 0, cp1251("Принять управление интерфейсом"), cp1251("Принять управ.интерфейсом"),
         "Dynamic Bus Control"},
        {1, 1, 0, 1, cp1251("Синхронизация"), std::nullopt, "Synchronize"},
        // The last letter is a Latin "C": the name has always been written so.
        {2, 1, 0, 0, cp1251("Передать О") + "C", std::nullopt, "Transmit Status"},
        {3, 1, 0, 1, cp1251("Начать самоконтроль ОУ"), std::nullopt, "Initiate Self Test"},
        {4, 1, 0, 1, cp1251("Блокировать передатчик"), std::nullopt, "Transmitter Shutdown"},
        {5, 1, 0, 1, cp1251("Разблокировать передатчик"), std::nullopt, "Override Transmitter Shutdown"},
        {6, 1, 0, 1, cp1251("Блокировать признак неисправности ОУ"), cp1251("Блокир.призн.неисправн.ОУ"),
         "Inhibit Terminal Flag Bit"},
        {7, 1, 0, 1, cp1251("Разблокировать признак неисправности ОУ"), cp1251("Разблок.признак неиспр.ОУ"),
         "Override Inhibit Terminal Flag Bit"},
        {8, 1, 0, 1, cp1251("Установить ОУ в исходное состояние"), cp1251("Уст.ОУ в исходн.состояние"),
         "Reset Remote Terminal"},
        {16, 1, 1, 0, cp1251("Передать векторное слово"), std::nullopt, "Transmit Vector Word"},
        {17, 0, 1, 1, cp1251("Синхронизация (с СД)"), std::nullopt, "Synchronize (DW)"},
        {18, 1, 1, 0, cp1251("Передать последнюю команду"), cp1251("Передать последн.команду"),
         "Transmit Last Command"},
        {19, 1, 1, 0, cp1251("Передать слово ВСК ОУ"), std::nullopt, ""},
        {20, 0, 1, 1, cp1251("Блокировать i-й передатчик"), cp1251("Блокировать i-й передатчик"),
         "Selected Transmitter Shutdown"},
        {21, 0, 1, 1, cp1251("Разблокировать i-й передатчик"), cp1251("Разблокир. i-й передатчик"),
         "Override Selected Transmitter Shutdown"},
    }};
    return table;
}

const ModeCodeDesc* find_mode_code(int code)
{
    // The mask lets a caller pass a whole command word's value: 0x0C11 becomes 0x11 and finds code
    // 17. A negative code such as -1 becomes 255 and matches no row.
    const unsigned low_byte = unsigned(code) & 0xFF;
    for (const ModeCodeDesc& row : mode_code_table()) {
        if (row.code == low_byte)
            return &row;
    }
    return nullptr;
}

bool mode_code_rx_data(const ModeCodeDesc* desc)
{
    // Holds for codes 17, 20 and 21; null gives false, so a find_mode_code result can be passed
    // unchecked.
    return desc && desc->data && desc->tr == 0;
}

std::uint8_t cw_word_count(unsigned short command_word)
{
    // Bit 4 alone decides, without the table, so a code the table lacks, such as 22, still counts
    // one word.
    if (is_mode_subaddress(command_word))
        return (command_word & 0x10) ? 1 : 0; // mode codes 16-31 carry one data word
    const unsigned count = command_word & 0x1F;
    // Five bits cannot hold 32, so zero stands for it: 0x0820 (subaddress 1, count field 0)
    // announces 32 words.
    return std::uint8_t(count == 0 ? 32 : count);
}

int cw_transfer_kind(unsigned short command_word)
{
    if (is_mode_subaddress(command_word))
        return tkModeCommand;
    // The T/R bit equals the enum value: 0x0C20 gives 1, tkTransmit.
    return (command_word >> 10) & 1;
}

std::string transfer_kind_name(int kind)
{
    // Indexed by TransferKind, so the order must follow that enum.
    static const std::string names[] = {cp1251("КШОУ"), cp1251("ОУКШ"), cp1251("ОУОУ"), cp1251("КУ")};
    if (kind < 0 || kind >= int(std::size(names)))
        return std::string();
    return names[kind];
}
