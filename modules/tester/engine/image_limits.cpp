#include "modules/tester/engine/image_limits.h"

#include "modules/tester/engine/image_words.h"
#include "modules/tester/rules/frame_rules.h"

#include <QCoreApplication>
#include <QString>

#include "framework/core/base/text.h"

#include <stdexcept>

namespace tst {

namespace {

// Loop and pause: time * 4 - 20 quarter microseconds in one image word, which the
// generator turns back into time * 4 modulo 16 bits. So every time whose quarters fit
// 16 bits comes out as written, down to 0 (a loop's time is 0: the word is 0xFFEC).
static_assert(kMaxControlTime * 4 <= 0xFFFF && (kMaxControlTime + 1) * 4 > 0xFFFF);
static_assert(kMaxTimeOut * 4 + 4 <= 0xFFFF && (kMaxTimeOut + 1) * 4 + 4 > 0xFFFF);

[[noreturn]] void refuse(const QString& text)
{
    throw std::runtime_error(to_std_string(text));
}

QString tr(const char* text)
{
    return QCoreApplication::translate("tst::WGEngine", text);
}

// The largest gap whose code still fits the control word.
uint32_t maxGap(bool withError)
{
    return withError ? kMaxPlainGap - 1 : kMaxPlainGap;
}
static_assert(int((kMaxPlainGap + 15.5) * 4) <= kMaxGapCode && int((kMaxPlainGap + 1 + 15.5) * 4) > kMaxGapCode);
static_assert(int((kMaxPlainGap - 1 + 16) * 4) <= kMaxGapCode && int((kMaxPlainGap + 16) * 4) > kMaxGapCode);

// A refusal names the message and the word as the program tree numbers them (from 0000 and
// from 00) and the block by its place in the message (from 1: the tree shows no number).
QString messageNumber(int message) { return QStringLiteral("%1").arg(message, 4, 10, QLatin1Char('0')); }
QString wordNumber(int word) { return QStringLiteral("%1").arg(word, 2, 10, QLatin1Char('0')); }

void checkWords(const Tester::BaseType& block, bool placedByOverlay, int message, int blockNo)
{
    for (int i = 0; i < block.childCount(); ++i) {
        const auto* word = dynamic_cast<const Tester::WordGSW*>(block.child(i));
        if (!word)
            continue;
        if (word->error)
            errorWord(*word);   // throws for a fault the generator cannot make
        // An overlaid block's first word gets an offset in place of its gap.
        if (i == 0 && placedByOverlay)
            continue;
        // Compared as written: a gap of billions of microseconds has a code beyond any int.
        if (word->gap > maxGap(word->error))
            refuse(tr("Сообщение %1, блок %2, слово %3: интервал %4 мкс перед словом слишком велик: "
                      "генератор допускает не более %5 мкс")
                       .arg(messageNumber(message))
                       .arg(blockNo)
                       .arg(wordNumber(i))
                       .arg(word->gap)
                       .arg(maxGap(word->error)));
    }
}

void checkBlock(const Tester::BaseType& block, bool placedByOverlay, int message, int blockNo)
{
    if (const auto* monitored = dynamic_cast<const Tester::BlockMonitor*>(&block)) {
        if (!monitored->infinity && monitored->time_out > kMaxTimeOut)
            refuse(tr("Сообщение %1, блок %2: время ожидания ответа %3 мкс слишком велико: "
                      "генератор допускает не более %4 мкс")
                       .arg(messageNumber(message))
                       .arg(blockNo)
                       .arg(monitored->time_out)
                       .arg(kMaxTimeOut));
        return;
    }
    checkWords(block, placedByOverlay, message, blockNo);
}

void checkTerminal(const Tester::MessageTerminal& message, int number)
{
    if (message.code == Tester::Stop)
        return;   // the generator stops there and never reads the time
    if (message.time > kMaxControlTime)
        refuse(tr("Сообщение %1: время %2 мкс управляющего сообщения слишком велико: "
                  "генератор допускает не более %3 мкс")
                   .arg(messageNumber(number))
                   .arg(message.time)
                   .arg(kMaxControlTime));
}

} // namespace

void checkImageLimits(const Tester::SFrame& frame)
{
    const Tester::FrameRules rules;
    // Walks the messages as the compiler does: a message overlaid on the one before is
    // compiled with it, and only there its first word takes an offset in place of its gap.
    bool follower = false;
    for (int m = 0; m < frame.childCount(); ++m) {
        const Tester::BaseType* message = frame.child(m);
        const bool placedByOverlay = follower;
        follower = !placedByOverlay && rules.followerOverlaid(message);
        if (!message)
            continue;
        if (const auto* terminal = dynamic_cast<const Tester::MessageTerminal*>(message)) {
            checkTerminal(*terminal, m);
            continue;
        }
        for (int b = 0; b < message->childCount(); ++b) {
            if (const Tester::BaseType* block = message->child(b))
                checkBlock(*block, placedByOverlay && b == 0, m, b + 1);
        }
    }
}

} // namespace tst
