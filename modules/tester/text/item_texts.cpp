/*
 * Turns test-program items into coloured Russian text. render_item() picks a renderer by the
 * node's level, and for words also by object type; the renderer appends its pieces to the caller's
 * text block and leaves the program unchanged. A message line is built from its number, error
 * marks, kind and a tail taken from its first block, so a change to that block alters the message
 * line too. Delays and error marks come from FrameRules, which is created where it is needed since
 * these queries keep no state.
 */
#include "modules/tester/text/item_texts.h"

#include "modules/tester/model/program_nodes.h"
#include "modules/tester/rules/frame_rules.h"
#include "shared/text/text_block.h"

namespace tst {

namespace {

using namespace Tester;

const TextFormat kErrorMark(TextFormat::Bold, Qt::red);
const TextFormat kFormatMark(TextFormat::Bold, Qt::magenta);
const TextFormat kGeneratedValue(TextFormat::Bold, Qt::blue);
const TextFormat kTemplateValue(TextFormat::Bold, Qt::darkGreen);

constexpr int kBlockIndent = 6;
constexpr int kWordIndent = 4;

// Pads with zeros to at least four lower-case digits, so 0x1f gives "001f"; a longer value is not
// cut.
QString hex4(unsigned value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')); }

// The delay of a block: first gap of a generated block, time-out of a monitored one.
unsigned delayOf(const BaseType* block) { return FrameRules().blockTime(block); }

// Both marks can appear together. They are the same character, so the order and the colour are
// what tells an error from a format error.
void appendMarks(TextBlock& block, bool error, bool formatError)
{
    if (error)
        block.append(QStringLiteral("!"), kErrorMark);
    if (formatError)
        block.append(QStringLiteral("!"), kFormatMark);
}

void appendOverlayOrPause(TextBlock& block, bool overlaid, unsigned delay)
{
    if (overlaid) {
        block.append(QStringLiteral(", "));
        block.append(QStringLiteral("!НАЛОЖЕНИЕ"), kErrorMark);
        // A zero delay is left out in both branches, so a block that is not overlaid and has no
        // delay adds nothing to the line.
        if (delay > 0)
            block.append(QStringLiteral(", ЗАДЕРЖКА %1 МКС").arg(delay));
    } else if (delay > 0) {
        block.append(QStringLiteral(", ПАУЗА %1 МКС").arg(delay));
    }
}

QString formatName(int format)
{
    switch (format) {
    case BCtoRT: return QStringLiteral("КШОУ");
    case RTtoBC: return QStringLiteral("ОУКШ");
    case RTtoRT: return QStringLiteral("ОУОУ");
    case ModeCode: return QStringLiteral("КУ");
    // render_message() uses the empty name to leave out the broadcast note for an unknown format.
    default: return QString();
    }
}

QString roles(int role)
{
    // Several bits may be set at once: 0x60 gives " (КШ,ОУ)", and without one of these three bits
    // the result is " (-)". The leading space separates it from the format name.
    QStringList list;
    if (role & 0x40)
        list << QStringLiteral("КШ");
    if (role & 0x20)
        list << QStringLiteral("ОУ");
    if (role & 0x10)
        list << QStringLiteral("ОУ2");
    return list.isEmpty() ? QStringLiteral(" (-)") : QStringLiteral(" (%1)").arg(list.join(QLatin1Char(',')));
}

// The tail of a message line: what its first block says about its start.
void appendMessageTail(TextBlock& block, const BaseType* message)
{
    // If the first child is null, both casts fail and the line gets no tail.
    const BaseType* first = message->child(0);
    if (const auto* generated = dynamic_cast<const BlockGenerate*>(first)) {
        appendOverlayOrPause(block, generated->overload, delayOf(first));
    } else if (const auto* monitored = dynamic_cast<const BlockMonitor*>(first)) {
        // The unlimited flag wins over time_out, so a number left in that field is not shown.
        if (monitored->infinity)
            block.append(QStringLiteral(", ВРЕМЯ НАБЛЮДЕНИЯ НЕОГРАНИЧЕНО"));
        else if (monitored->time_out > 0)
            block.append(QStringLiteral(", ВРЕМЯ НАБЛЮДЕНИЯ %1 МКС").arg(monitored->time_out));
    }
}

QString synchroFault(int detail, Synchro sync)
{
    // The patterns for a data word are the bitwise inverse of those for the other sync kind, so
    // the same fault reads 000011 in one and 111100 in the other.
    const bool data = sync == DataWord;
    switch (detail) {
    case SYNCHRO_A: return data ? QStringLiteral("(!СИНХРО 000011)") : QStringLiteral("(!СИНХРО 111100)");
    case SYNCHRO_B: return data ? QStringLiteral("(!СИНХРО 001111)") : QStringLiteral("(!СИНХРО 110000)");
    case SYNCHRO_C: return data ? QStringLiteral("(!СИНХРО 000110)") : QStringLiteral("(!СИНХРО 111001)");
    case SYNCHRO_D: return data ? QStringLiteral("(!СИНХРО 100111)") : QStringLiteral("(!СИНХРО 011000)");
    default: return QString();
    }
}

QString faultText(const WordGSW& word)
{
    const ErrorDef& def = word.error_def;
    // x counts half bits from 0, so both 6 and 7 fall in bit 4; for the shift faults the even one
    // is its start and the odd one its middle.
    const int bit = def.x / 2 + 1;
    switch (def.detail) {
    case SYNCHRO_A: case SYNCHRO_B: case SYNCHRO_C: case SYNCHRO_D: return synchroFault(def.detail, word.sync);
    case SIGN_LEFT:
    case SIGN_RIGHT: {
        const QString direction = def.detail == SIGN_LEFT ? QStringLiteral("ВЛЕВО") : QStringLiteral("ВПРАВО");
        // Position 3 is worded as a shift of the sync signal itself; without this case it would
        // read as the middle of bit 2.
        if (def.x == 3)
            return QStringLiteral("(!СДВИГ %1 СИНХРОСИГНАЛА НА %2 НС)").arg(direction).arg(def.y);
        const QString where = def.x % 2 != 0 ? QStringLiteral("СЕРЕД.") : QStringLiteral("НАЧ.");
        // The two-string arg() fills %1 and %2 in one step, and the later calls take %3 and %4. A
        // left shift with x = 7 and y = 150 gives "(!СДВИГ ВЛЕВО СЕРЕД. 4 Р. НА 150 НС)".
        return QStringLiteral("(!СДВИГ %1 %2 %3 Р. НА %4 НС)").arg(direction, where).arg(bit).arg(def.y);
    }
    case PARITY_INVERT: return QStringLiteral("(!ЧЕТНОСТЬ)");
    case SHORTING_1_BIT: return QStringLiteral("(!ДЛИНА -1 Р.)");
    case SHORTING_2_BIT: return QStringLiteral("(!ДЛИНА -2 Р.)");
    case SHORTING_3_BIT: return QStringLiteral("(!ДЛИНА -3 Р.)");
    case LENGTHENING_1_BIT: return QStringLiteral("(!ДЛИНА +1 Р.)");
    case LENGTHENING_2_BIT: return QStringLiteral("(!ДЛИНА +2 Р.)");
    case LENGTHENING_3_BIT: return QStringLiteral("(!ДЛИНА +3 Р.)");
    case RECTIFY:
        return QStringLiteral("(!УДЕРЖАНИЕ %1 Р. %2)")
            .arg(bit)
            .arg(def.high ? QStringLiteral("ВЫС.") : QStringLiteral("НИЗ."));
    case SKIP: return QStringLiteral("(!ПРОСКОК В %1 Р.)").arg(bit);
    // An unlisted detail has no text, so the word line then ends with just the separating space.
    default: return QString();
    }
}

const BaseType* messageOf(const BaseType* word)
{
    // Goes from the word through its block to the message, and gives null if a link on the way is
    // missing.
    return word && word->parent ? word->parent->parent : nullptr;
}

} // namespace

void render_message(TextBlock& block, const BaseType* message)
{
    if (!message)
        return;
    const FrameRules rules;
    // A message without a position in a parent, with a negative index, is numbered 0 so that the
    // line still starts with four digits; index 7 gives "0007: ".
    block.append(QStringLiteral("%1: ").arg(message->indexInParent() < 0 ? 0 : message->indexInParent(), 4, 10,
                                            QLatin1Char('0')));
    // Placed before the switch so that the marks follow the number whatever the message's type.
    appendMarks(block, rules.messageHasErrors(message), rules.messageHasFormatErrors(message));
    switch (message->object_type) {
    case MessageFreeType:
        block.append(QStringLiteral("НЕФОРМАТ"));
        break;
    case MessageTerminalType: {
        const auto* terminal = static_cast<const MessageTerminal*>(message);
        if (terminal->code == Loop)
            block.append(QStringLiteral("ЗАЦИКЛИТЬ"));
        else if (terminal->code == Pause)
            block.append(QStringLiteral("ПАУЗА %1 МКС").arg(terminal->time));
        else
            block.append(QStringLiteral("???"));
        // Leaves before the tail: a terminal message shows its own time and not the delay of a
        // first block.
        return;
    }
    case MessageUsualType: {
        const auto* usual = static_cast<const MessageUsual*>(message);
        QString text = formatName(usual->format);
        // The broadcast note needs a known format other than RTtoBC, even if the flag is set in
        // the node.
        if (usual->broadcast && usual->format != RTtoBC && !text.isEmpty())
            text += QStringLiteral(" (ГРУППОВАЯ)");
        block.append(text + roles(usual->role));
        break;
    }
    default:
        // For an unknown type the line keeps only its number and marks.
        return;
    }
    appendMessageTail(block, message);
}

void render_block(TextBlock& block, const BaseType* programBlock)
{
    if (const auto* generated = dynamic_cast<const BlockGenerate*>(programBlock)) {
        const FrameRules rules;
        block.append(QStringLiteral("ГСП: "));
        appendMarks(block, rules.blockHasErrors(programBlock), rules.blockHasFormatErrors(programBlock));
        block.setIndent(kBlockIndent, false);
        // A channel other than A is written as Б; there is no third sign here, unlike in a
        // monitored word.
        block.append(QStringLiteral("БЛОК %1 (СЛОВ %2)")
                         .arg(generated->channel == A ? QStringLiteral("А") : QStringLiteral("Б"))
                         .arg(generated->childCount()));
        appendOverlayOrPause(block, generated->overload, delayOf(programBlock));
        return;
    }
    if (const auto* monitored = dynamic_cast<const BlockMonitor*>(programBlock)) {
        block.setIndent(kBlockIndent, false);
        block.append(QStringLiteral("СМТ: "));
        // For an ignored block the line says that no template is set and leaves out the word
        // count, even if the block has words.
        if (monitored->check_type == Ignore) {
            block.append(QStringLiteral(" ШАБЛОН НЕ ЗАДАН"));
        } else {
            // Stays "?" for a check type outside the known ones, so that such a value is visible
            // in the text.
            QString kind = QStringLiteral("?");
            if (monitored->check_type == Presense)
                kind = QStringLiteral("ПО");
            else if (monitored->check_type == Structure)
                kind = QStringLiteral("СО");
            else if (monitored->check_type == Absense)
                kind = QStringLiteral("ОО");
            block.append(QStringLiteral(" ШАБЛОН:%1 (СЛОВ %2)").arg(kind).arg(monitored->childCount()));
        }
        if (monitored->infinity)
            block.append(QStringLiteral(", ВРЕМЯ НАБЛЮДЕНИЯ НЕ ОГРАНИЧЕНО"));
        else if (monitored->time_out > 0)
            block.append(QStringLiteral(", ВРЕМЯ НАБЛЮДЕНИЯ %1 МКС").arg(monitored->time_out));
        return;
    }
    // A null pointer also ends up here, since both casts fail on it; the message and word
    // renderers write nothing for null.
    block.append(QStringLiteral("???"));
}

void render_generated_word(TextBlock& block, const WordGSW* word, int row, int channel)
{
    if (!word)
        return;
    block.setIndent(kWordIndent, false);
    block.append(QStringLiteral("%1 ").arg(row, 2, 10, QLatin1Char('0')));
    // The mark needs a fault that has been chosen, not just the error flag. The space in the other
    // branch keeps the values in one column.
    if (word->error && word->error_def.detail != None)
        block.append(QStringLiteral("!"), kErrorMark);
    else
        block.append(QStringLiteral(" "));
    block.append(hex4(word->value), kGeneratedValue);
    // The channel comes from the caller because the word does not hold it; render_item() takes it
    // from the parent block.
    block.append(channel == 0 ? QStringLiteral(" А ") : QStringLiteral(" Б "));
    block.append(word->sync == DataWord ? QStringLiteral("(СД)") : QStringLiteral("(КС/ОС)"));
    // An error hides the format note, so a word shows one explanation at most.
    if (word->error) {
        block.append(QStringLiteral(" "));
        // Appended separately from the space before it, so that only the fault text carries the
        // error format.
        block.append(faultText(*word), kErrorMark);
    } else if (word->format_error && dynamic_cast<const MessageUsual*>(messageOf(word))) {
        block.append(QStringLiteral(" "));
        block.append(QStringLiteral("(!ФОРМАТ)"), kFormatMark);
    }
}

void render_monitored_word(TextBlock& block, const WordMon* word, int row)
{
    if (!word)
        return;
    // May be null for a word outside a monitored block; the value is then shown as XXXX and the
    // channel as X.
    const auto* monitored = dynamic_cast<const BlockMonitor*>(word->parent);
    block.setIndent(kWordIndent, false);
    block.append(QStringLiteral("%1  ").arg(row, 2, 10, QLatin1Char('0')));
    const bool structure = monitored && monitored->check_type == Structure;
    // The value is shown only under the Structure check, while the mask is shown under each: value
    // 0x1200 with mask 0xff00 gives "1200:ff00" there and "XXXX:ff00" elsewhere.
    block.append(structure ? hex4(word->value) : QStringLiteral("XXXX"), kTemplateValue);
    block.append(QStringLiteral(":%1  ").arg(hex4(word->mask)));
    const int channel = monitored ? monitored->channel : any;
    block.append(channel == A ? QStringLiteral(" А ") : channel == B ? QStringLiteral(" Б ") : QStringLiteral(" X "));
    block.append(word->sync == DataWord ? QStringLiteral("(СД)") : QStringLiteral("(КС/ОС)"));
}

void render_item(TextBlock& block, const ComplexIndex& index)
{
    const BaseType* node = index.item();
    // Nothing is appended for an invalid index, so the caller's text stays as it was.
    if (!index.isValid() || !node)
        return;
    switch (node->level) {
    case MessageLevel: render_message(block, node); break;
    case BlockLevel: render_block(block, node); break;
    case WordLevel:
        // The object type decides the static_cast, so it has to agree with the node's real class.
        // A word of another type adds no text.
        if (node->object_type == WordGenerator)
            render_generated_word(block, static_cast<const WordGSW*>(node), node->indexInParent(),
                                  FrameRules().parentChannel(node));
        else if (node->object_type == WordMonitor)
            render_monitored_word(block, static_cast<const WordMon*>(node), node->indexInParent());
        break;
    default: break;
    }
}

} // namespace tst
