/*
 * Turns one bus-controller message into Windows-1251 text pieces, driven by a single
 * forward-moving state. nextLine() opens a line and advances the state past optional lines that do
 * not apply, while nextItem() hands out the remaining pieces of the line just opened. The header
 * measures the indents that later lines reuse, and the kind line sets the mode-command fields that
 * the data-word count reads, so lines must be produced in order. Messages, settings and the ruler
 * are borrowed pointers and must outlive their use here.
 */
#include "modules/bc/msg_formatter.h"

#include "framework/core/base/text.h"
#include "framework/core/bus_words.h"
#include "framework/core/model/com_conf.h"
#include "modules/bc/bc_config.h"

#include <algorithm>
#include <cstdio>

namespace bc::draw {

namespace {

// Tests bit 10, the T/R bit: set in 0x0C43, clear in 0x0843.
bool transmits(quint16 word)
{
    return (word & 0x0400) != 0;
}

// Four or more upper-case hexadecimal digits.
std::string hex(quint16 word)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned(word));
    return text;
}

std::unique_ptr<TextItem> piece(std::string text, int attr = 0)
{
    auto item = std::make_unique<TextItem>();
    item->text = std::move(text);
    item->attr = attr;
    return item;
}

// The control word's status-flag masks, in the order they are listed.
struct MaskName {
    quint16 bit;
    const char* name;
};
const MaskName kMaskNames[] = {{0x4000, "ОШС"}, {0x2000, "ЗО"}, {0x0200, "РЕЗ"}, {0x0020, "ПГК"},
                               {0x1000, "АЗ"},  {0x0800, "НА"}, {0x0400, "НОУ"}};
// Must stay the OR of the bits in kMaskNames. A bit here without a name would open the mask line
// with an empty list, and trimming the last separator would then cut into the line's own prefix.
constexpr quint16 kMaskBits = 0x7E20;
constexpr quint16 kRetryBit = 0x0100;
constexpr quint16 kChannelABit = 0x0080;

} // namespace

std::string command_word_text(quint16 word)
{
    char text[32];
    std::snprintf(text, sizeof text, "(%02u-%u-%02u-%02u)", unsigned(word >> 11), unsigned((word >> 10) & 1),
                  unsigned((word >> 5) & 0x1F), unsigned(word & 0x1F));
    return text;
}

void AceDisplayFormatter::reset()
{
    state_ = Start;
    lineIndent_ = 0;
    commandIndent_ = 0;
}

void AceDisplayFormatter::setMessage(const AceMsg* message)
{
    message_ = message;
    modeCommand_ = false;
    reset();
}

// Progress and indents are not copied; the copy starts at the header, which measures the indents
// again if there is a ruler.
std::unique_ptr<Formatter> AceDisplayFormatter::clone() const
{
    auto copy = std::make_unique<AceDisplayFormatter>();
    copy->message_ = message_;
    copy->settings_ = settings_;
    copy->comconf_ = comconf_;
    copy->ruler_ = ruler_;
    copy->reset();
    return copy;
}

// Dereferences without a check, as second() does; nextItem() and nextLine() first make sure that
// the message and its words exist.
quint16 AceDisplayFormatter::first() const
{
    return message_->words->cmd();
}

quint16 AceDisplayFormatter::second() const
{
    return message_->words->cmd2();
}

std::unique_ptr<TextItem> AceDisplayFormatter::header()
{
    char number[16];
    std::snprintf(number, sizeof number, "%04d ", message_->index);
    std::string text = number;
    // Measured halfway through the text: remarks align under the channel letter, while the second
    // command, kind and data lines align under the first command word. Without a ruler nothing is
    // measured here.
    if (ruler_)
        remarkIndent_ = ruler_->width(text.c_str());
    text += (message_->bccw & kChannelABit) ? '\xC0' : '\xC1'; // "А" / "Б"
    text += ' ';
    if (ruler_)
        commandIndent_ = ruler_->width(text.c_str());
    lineIndent_ = 0;
    state_ = FirstHex;
    return piece(text);
}

std::unique_ptr<TextItem> AceDisplayFormatter::nextItem()
{
    if (!message_ || !message_->words)
        return nullptr;
    switch (state_) {
    case Start:
        return header();
    case FirstHex:
        state_ = FirstDecoded;
        return piece(hex(first()) + ' ', 1);
    case FirstDecoded:
        state_ = FirstDone;
        return piece(command_word_text(first()));
    case SecondDecoded:
        state_ = SecondDone;
        return piece(command_word_text(second()));
    default:
        return nullptr;
    }
}

std::string AceDisplayFormatter::kindText()
{
    const MsgKind kind = message_->words->kind();
    modeCommand_ = kind == ModeCommand;
    std::string text = transfer_kind_name(kind);
    // With no configuration attached, address 31 counts as broadcast.
    const bool broadcast_allowed = !comconf_ || !comconf_->notUseGroupMsgs;
    if ((first() >> 11) == 31 && broadcast_allowed)
        text += cp1251(" (ГРУППОВАЯ)");
    if (modeCommand_) {
        modeRow_ = find_mode_code(first() & 0x1F);
        text += ' ';
        if (modeRow_)
            text += '\x93' + modeRow_->name + '\x94';
        else
            text += cp1251("(неизвестная команда)");
    } else {
        modeRow_ = nullptr;
    }
    return text;
}

int AceDisplayFormatter::dataWordCount() const
{
    int count = 0;
    // Relies on kindText() having run for this message. An unknown mode code gives no data words.
    if (modeCommand_)
        count = (modeRow_ && mode_code_rx_data(modeRow_)) ? 1 : 0;
    else if (!transmits(first()) && !transmits(second()))
        count = (first() & 0x1F) == 0 ? 32 : (first() & 0x1F);
    // A mode command whose word carries the other T/R bit than its code's has no data word
    // in the record: never read past the words there are.
    return std::min(count, int(message_->words->data_count()));
}

std::unique_ptr<TextItem> AceDisplayFormatter::nextLine()
{
    if (!message_ || !message_->words)
        return nullptr;
    if (state_ == Start)
        return header();
    if (state_ >= DataDone)
        return nullptr;
    // Holds wherever the caller stopped in the first line, so pieces not yet fetched are dropped.
    // Without a transmit bit in the second command, control falls through to the kind line in the
    // same call.
    if (state_ < SecondDecoded) {
        state_ = SecondDecoded;
        if (transmits(second())) {
            lineIndent_ = commandIndent_;
            return piece(hex(second()) + ' ', 1);
        }
    }
    if (state_ < KindDone) {
        state_ = KindDone;
        lineIndent_ = commandIndent_;
        return piece(kindText());
    }
    if (state_ == KindDone) {
        state_ = GapDone;
        if (message_->gaptime != 0) {
            lineIndent_ = remarkIndent_;
            return piece(cp1251("* ИНТЕРВАЛ ") + std::to_string(message_->gaptime) + cp1251(" МКС"));
        }
    }
    if (state_ == GapDone) {
        state_ = RetryDone;
        if (message_->bccw & kRetryBit) {
            lineIndent_ = remarkIndent_;
            // Without settings attached the retry is shown as enabled.
            const bool disabled = settings_ && !settings_->retryEnable;
            return piece(cp1251(disabled ? "* ВПС (ОТКЛЮЧЕНО КОНФИГУРАЦИЕЙ)" : "* ВПС"));
        }
    }
    if (state_ == RetryDone) {
        state_ = MaskDone;
        if (message_->bccw & kMaskBits) {
            lineIndent_ = remarkIndent_;
            std::string text = cp1251("* МАСКИРОВАТЬ ");
            for (const MaskName& mask : kMaskNames)
                if (message_->bccw & mask.bit)
                    text += cp1251(mask.name) + ", ";
            // Drops the final comma and space: control word 0x4020 gives "* МАСКИРОВАТЬ ОШС, ПГК".
            text.resize(text.size() - 2);
            return piece(text);
        }
    }
    // state_ == MaskDone
    const int count = dataWordCount();
    if (count <= 0) {
        // Also a final state, so further nextLine() calls keep returning null until reset() or
        // setMessage().
        state_ = NoData;
        return nullptr;
    }
    state_ = DataDone;
    lineIndent_ = commandIndent_;
    std::string text;
    for (int i = 0; i < count; ++i)
        text += hex(message_->words->data()[i]) + ' ';
    // Removes the trailing space; the text cannot be empty because count is at least 1 here.
    text.pop_back();
    return piece(text);
}

} // namespace bc::draw
