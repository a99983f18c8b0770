/*
 * Draws the tree of run results, one cell at a time: column 0 names the item, and the other
 * columns tell its delay or outcome. render_result() chooses the renderer by node type. Verdicts
 * are not stored but worked out again while drawing, through hasError(), verdict() and check(),
 * which rewrite the records' failed marks; that is why entries are passed as non-const. What was
 * expected is read from the program nodes the entries point to, so those nodes must live as long
 * as the tree is drawn.
 */
#include "modules/tester/text/result_texts.h"

#include "modules/tester/model/complex_index.h"
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/results/judging.h"
#include "modules/tester/rules/frame_rules.h"
#include "shared/text/text_block.h"

namespace tst {

namespace {

using namespace Tester;

const TextFormat kErrorMark(TextFormat::Bold, Qt::red);
const TextFormat kOverlaidMark(TextFormat::Bold, Qt::darkRed);
const TextFormat kGood(TextFormat::Bold, Qt::darkBlue);
const TextFormat kTemplateValue(TextFormat::Bold, Qt::darkGreen);
const TextFormat kBoldRed(TextFormat::Bold, Qt::red);
const TextFormat kBoldBlack(TextFormat::Bold, Qt::black);

// The same bits as in judging.cpp. The letters written here and the flags that colour them must
// agree on them, so change both places together.
constexpr uint16_t kIdChannelB = 0x0004;
constexpr uint16_t kIdCommandSync = 0x0008;
constexpr uint16_t kIdFaulty = 0x0010;

QString hex4(unsigned value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')); }

// The delay of a message: its first block's, or a terminal message's time.
unsigned startGap(const BaseType* message)
{
    return message ? FrameRules().messageTime(message) : 0;
}

void messageName(TextBlock& block, const BaseType* message)
{
    // The message must not be null; render_result_message() returns earlier for that, and handles
    // terminal messages itself.
    switch (message->object_type) {
    case MessageFreeType: block.append(QStringLiteral("НЕФОРМАТ")); return;
    case MessageUsualType: {
        const auto* usual = static_cast<const MessageUsual*>(message);
        QString text;
        switch (usual->format) {
        case BCtoRT: text = QStringLiteral("КШОУ"); break;
        case RTtoBC: text = QStringLiteral("ОУКШ"); break;
        case RTtoRT: text = QStringLiteral("ОУОУ"); break;
        case ModeCode: text = QStringLiteral("КУ"); break;
        default: break;
        }
        // Here the note depends on the flag alone, so it is shown for each format, even when the
        // name is empty.
        if (usual->broadcast)
            text += QStringLiteral(" (ГРУП.)");
        block.append(text);
        return;
    }
    default: return;
    }
}

QString checkName(int check)
{
    switch (check) {
    case Ignore: return QStringLiteral("ИГНОРОВАТЬ");
    case Presense: return QStringLiteral("ФАКТ ОТВЕТА");
    case Structure: return QStringLiteral("ШАБЛОН");
    case Absense: return QStringLiteral("НЕТ ОТВЕТА");
    default: return QString();
    }
}

void monitoredVerdict(TextBlock& block, ATF_infoBlk& entry, const BlockMonitor& monitored, int column)
{
    const int verdict = entry.verdict();
    if (column == 0) {
        // Ignored blocks get no star, because their verdict does not count as an error.
        if (verdict != 0 && monitored.check_type != Ignore)
            block.append(QStringLiteral("*"), kErrorMark);
        block.append(QStringLiteral("CMT: %1").arg(checkName(monitored.check_type)));
        return;
    }
    // This stands as it is for the Structure check, where the whole template has to match.
    bool ok = verdict == 0;
    switch (monitored.check_type) {
    case Ignore: block.append(QStringLiteral("-"), kGood); return;
    // Verdict 1 is NoAnswer. Presence accepts the other verdicts, so an answer with wrong words is
    // still OK here, while absence accepts only verdict 1.
    case Presense: ok = verdict != 1; break;
    case Absense: ok = verdict == 1; break;
    default: break;
    }
    if (ok)
        block.append(QStringLiteral("OK!"), kGood);
    else
        block.append(QStringLiteral("ОШИБКА!"), kErrorMark);
}

} // namespace

void render_result_message(TextBlock& block, ATF_infoMess* entry, int column)
{
    if (!entry)
        return;
    const BaseType* message = entry->message;
    if (column != 0) {
        // A missing message gives 0, and a zero delay leaves the cell empty.
        const unsigned gap = startGap(message);
        if (gap > 0)
            block.append(QStringLiteral("(%1 мкс)").arg(gap));
        return;
    }
    block.append(QStringLiteral("%1: ").arg(entry->indexInParent(), 4, 10, QLatin1Char('0')));
    // Asked before the test for a missing message, since judging uses the entry's blocks and not
    // the message. The space takes the star's place so that the names line up.
    if (entry->hasError())
        block.append(QStringLiteral("*"), kErrorMark);
    else
        block.append(QStringLiteral(" "));
    if (!message)
        return;   // an entry without its program message
    if (message->object_type == MessageTerminalType) {
        const auto* terminal = static_cast<const MessageTerminal*>(message);
        if (terminal->code == Loop)
            block.append(QStringLiteral("ЗАЦИКЛИТЬ"));
        else if (terminal->code == Pause)
            block.append(QStringLiteral("ПАУЗА %1 МКС").arg(terminal->time));
        else
            block.append(QStringLiteral("???"));
        // Terminal messages leave here, before the overlay signs.
        return;
    }
    messageName(block, message);
    const FrameRules rules;
    // The first sign means that this message starts over the one before it, the second that the
    // next message starts over this one; a message may carry both.
    if (rules.startsOverlaid(message))
        block.append(QStringLiteral(" <<"), kErrorMark);
    if (rules.followerOverlaid(message))
        block.append(QStringLiteral(" >>"), kOverlaidMark);
}

void render_result_block(TextBlock& block, ATF_infoBlk* entry, int column)
{
    if (!entry || !entry->block)
        return;   // an entry without its program block
    if (entry->isMonitored()) {
        // isMonitored() has compared the object type, which is what this cast relies on.
        monitoredVerdict(block, *entry, *static_cast<const BlockMonitor*>(entry->block), column);
        return;
    }
    const BaseType* programBlock = entry->block;
    if (column == 0) {
        const auto* withChannel = dynamic_cast<const SBlock*>(programBlock);
        const bool channelA = withChannel && withChannel->channel == A;
        block.append(QStringLiteral("ГСП:%1(%2 слов) ")
                         .arg(channelA ? QStringLiteral(" А ") : QStringLiteral(" Б "))
                         .arg(programBlock->childCount()));
        return;
    }
    const auto* generated = dynamic_cast<const BlockGenerate*>(programBlock);
    if (!generated)
        return;
    const FrameRules rules;
    // For an overlaid block the time is its first gap, so it tells how late the block starts.
    if (generated->overload) {
        block.append(QStringLiteral("НАЛОЖЕНИЕ "), kErrorMark);
        block.append(QStringLiteral("(%1 мкс)").arg(rules.blockTime(programBlock)));
    }
    // The cast drops const only to build the index; the node is not changed through it.
    const auto* next = dynamic_cast<const BlockGenerate*>(
        ComplexIndex(const_cast<BaseType*>(programBlock)).next().item());
    if (next && next->overload)
        block.append(QStringLiteral("ПЕРЕКРЫТО "), kOverlaidMark);
}

void render_result_record(TextBlock& block, MT_RECORDS* record, int column)
{
    if (!record)
        return;
    const auto* entry = dynamic_cast<const ATF_infoBlk*>(record->parent);
    const BaseType* programBlock = entry ? entry->block : nullptr;
    // Finds the template word by the same path as check(), so the text and the flags refer to the
    // same word.
    const auto* expected = programBlock ? dynamic_cast<const WordMon*>(programBlock->child(record->indexInParent()))
                                        : nullptr;
    // Called before the failed mark is read below, and also when there is no template word, so
    // that the mark is fresh in each case.
    const int flags = record->check();
    if (!expected) {
        // A captured word beyond the end of the template shows this in each column.
        block.append(QStringLiteral("---"));
        return;
    }
    const auto* monitored = dynamic_cast<const BlockMonitor*>(programBlock);
    if (column == 0) {
        // A difference in an ignored block is not starred, though its record is still marked as
        // failed.
        if (record->failed && monitored && monitored->check_type != Ignore)
            block.append(QStringLiteral("*"), kErrorMark);
        else
            block.append(QStringLiteral(" "));
        block.append(QStringLiteral("%1 ").arg(record->indexInParent(), 2));
        block.append(hex4(expected->value) + QLatin1Char(' '), kTemplateValue);
        block.append(monitored && monitored->channel == A ? QStringLiteral("А ") : QStringLiteral("Б "));
        block.append(expected->sync == Com_StatWord ? QStringLiteral("(КС/ОС)") : QStringLiteral("(СД)"));
        return;
    }
    // Without this case an empty record would read as the word 0000 on channel А with data sync,
    // as if it had been captured.
    if (record->word == 0 && record->id == 0) {
        block.append(QStringLiteral("нет"));
        return;
    }
    // Word 0x1234 with id 0x000c gives "1234 [000c: Б (КС)]".
    block.append(hex4(record->word) + QLatin1Char(' '),
                 TextFormat(TextFormat::Bold, (flags & ValueDiffers) ? Qt::red : Qt::darkBlue));
    block.append(QStringLiteral("[%2: ").arg(hex4(record->id)));
    // The letter tells what was captured and the colour whether it was expected: a red Б means
    // that the block's channel is А. The sync text below works the same way.
    block.append((record->id & kIdChannelB) ? QStringLiteral("Б ") : QStringLiteral("А "),
                 (flags & ChannelDiffers) ? kBoldRed : kBoldBlack);
    block.append((record->id & kIdCommandSync) ? QStringLiteral("(КС)") : QStringLiteral("(СД)"),
                 (flags & SyncDiffers) ? kBoldRed : kBoldBlack);
    if (record->id & kIdFaulty)
        block.append(QStringLiteral(" Ош."), kBoldRed);
    block.append(QStringLiteral("]"));
}

void render_result(TextBlock& block, ATF_BaseType* node, int column)
{
    if (!node)
        return;
    // The type field decides the static_cast, so it must match the node's real class; other types
    // draw nothing.
    switch (node->type) {
    case AMess: render_result_message(block, static_cast<ATF_infoMess*>(node), column); break;
    case ABlock: render_result_block(block, static_cast<ATF_infoBlk*>(node), column); break;
    case ARecord: render_result_record(block, static_cast<MT_RECORDS*>(node), column); break;
    default: break;
    }
}

} // namespace tst
