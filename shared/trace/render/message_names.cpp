/*
 * Turns the numeric fields of a bus message and of an adapter into display names. Message types
 * and status flags come back as translated strings, looked up when asked for, while the
 * mode-command and adapter names are plain pointers to literals. A mode command's name is reached
 * in two steps: checked_mode_code() first tests the command's T/R bit against a table, then the
 * resulting code indexes the name table. Both tables have 32 entries in the same order, so they
 * must be changed together.
 */
#include "shared/trace/render/message_names.h"

#include <QCoreApplication>

namespace {

// The renderer's own names, indexed by mode code; independent of the mode-code table
// the modules use.
const char* const mode_command_names[32] = {
    QT_TRANSLATE_NOOP("MessageRenderer", "ПРИНЯТЬ УПРАВЛЕНИЕ ИНТЕРФЕЙСОМ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "СИНХРОНИЗАЦИЯ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "ПЕРЕДАТЬ ОС"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НАЧАТЬ САМОКОНТРОЛЬ ОУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "БЛОКИРОВАТЬ ПЕРЕДАТЧИК"),
    QT_TRANSLATE_NOOP("MessageRenderer", "РАЗБЛОКИРОВАТЬ ПЕРЕДАТЧИК"),
    QT_TRANSLATE_NOOP("MessageRenderer", "БЛОКИРОВАТЬ ПРИЗНАК НЕИСПРАВНОСТИ ОУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "РАЗБЛОКИРОВАТЬ ПРИЗНАК НЕИСПРАВНОСТИ ОУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "УСТАНОВИТЬ ОУ В ИСХОДНОЕ СОСТОЯНИЕ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "ПЕРЕДАТЬ ВЕКТОРНОЕ СЛОВО"),
    QT_TRANSLATE_NOOP("MessageRenderer", "СИНХРОНИЗАЦИЯ (С СД)"),
    QT_TRANSLATE_NOOP("MessageRenderer", "ПЕРЕДАТЬ ПОСЛЕДНЮЮ КОМАНДУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "ПЕРЕДАТЬ СЛОВО ВСК ОУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "БЛОКИРОВАТЬ I-Й ПЕРЕДАТЧИК"),
    QT_TRANSLATE_NOOP("MessageRenderer", "РАЗБЛОКИРОВАТЬ I-Й ПЕРЕДАТЧИК"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
    QT_TRANSLATE_NOOP("MessageRenderer", "НЕОПРЕДЕЛЕННЫЙ КОД КУ"),
};

// The T/R bit each mode code must carry: only 17, 20 and 21 are received with data.
const unsigned char mode_command_tr_bits[32] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, //
    1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

// The context must be the one given to QT_TRANSLATE_NOOP in the tables, or their strings would not
// be found in the translation.
QString tr(const char* text)
{
    return QCoreApplication::translate("MessageRenderer", text);
}

// The head arrives already translated; the quoted pattern and the mode name are translated here. A
// command whose T/R bit contradicts its code gets the name of entry 31, the undefined code.
QString with_mode_name(const QString& head, uint16_t command)
{
    return head
           + tr(" \"%1\"").arg(tr(mode_command_names[checked_mode_code(command)]));
}

struct StatusFlag {
    uint16_t bit;
    const char* text;
};

// The order of the rows is the order of the flags in the text.
const StatusFlag status_flags[] = {
    {0x400, QT_TRANSLATE_NOOP("MessageRenderer", "ОШС")}, {0x100, QT_TRANSLATE_NOOP("MessageRenderer", "ЗО")},
    {0x010, QT_TRANSLATE_NOOP("MessageRenderer", "ПГК")}, {0x008, QT_TRANSLATE_NOOP("MessageRenderer", "АЗ")},
    {0x004, QT_TRANSLATE_NOOP("MessageRenderer", "НА")},  {0x002, QT_TRANSLATE_NOOP("MessageRenderer", "ПУИ")},
    {0x001, QT_TRANSLATE_NOOP("MessageRenderer", "НОУ")},
};

} // namespace

int checked_mode_code(uint16_t command)
{
    const int code = command & 0x1F;
    const unsigned tr_bit = (command >> 10) & 1;
    // 0x0011 has code 17 and T/R bit 0, as the table wants, and gives 17; 0x0411 has the same code
    // with the bit set and gives 31.
    return tr_bit == mode_command_tr_bits[code] ? code : 31;
}

const char* mode_command_name(int code)
{
    // The mask keeps any int inside the table, so 33 gives the name of code 1. The T/R bit is not
    // looked at here.
    return mode_command_names[code & 0x1F];
}

QString message_type_name(uint16_t format, uint16_t command)
{
    switch (format) {
    case 1: return tr("КШОУ");
    case 2: return tr("ОУКШ");
    case 3: return tr("ОУОУ");
    case 4:
    case 5:
    case 6: return with_mode_name(tr("КУ"), command);
    case 9: return tr("КШОУ (ГРУППОВАЯ)");
    case 11: return tr("ОУОУ (ГРУППОВАЯ)");
    case 12:
    case 13: return with_mode_name(tr("КУ (ГРУППОВАЯ)"), command);
    // The 16 is a field width, not a number base: format 7 is shown in decimal after 15 spaces.
    default: return tr("Тип сообщения %1 ?? ").arg(format, 16);
    }
}

bool status_has_error(uint16_t status)
{
    // Narrower than the flags listed by status_flags_text(): a status word with only 0x008 set
    // shows a flag but is no error here.
    return (status & 0x405) != 0;
}

// The caller alone decides on the leading "НС"; the status word has no say in it. With it 0x408
// gives "НС,ОШС,АЗ", without it "ОШС,АЗ". Bits outside the table are passed over, so a word
// without listed flags gives an empty text when withNs is false.
QString status_flags_text(uint16_t status, bool withNs)
{
    QString text;
    if (withNs)
        text = tr("НС");
    for (const StatusFlag& flag : status_flags) {
        if ((status & flag.bit) == 0)
            continue;
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += tr(flag.text);
    }
    return text;
}

// All the names are padded to 15 characters; a new one needs the same width to keep them equal.
const char* logic_type_name(int logicType)
{
    switch (logicType) {
    case 0:
    case 255:
    case 1: return "BC/RT/MT       ";
    case 2: return "TESTER         ";
    case 3: return "TESTER/BC/RT/MT";
    case 4: return "BC/RT/MT/31RT  ";
    default: return "OTHER          ";
    }
}

const char* bus_type_name(int busType)
{
    switch (busType) {
    case 1: return "PCI";
    case 2: return "USB";
    // The text "NULL", not a null pointer: callers get a printable string for every value.
    case 3: return "NULL";
    case 4: return "VXI";
    default: return "XXX";
    }
}

const char* ready_busy_name(int busy)
{
    return busy == 0 ? "READY" : "BUSY";
}
