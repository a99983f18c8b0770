#include "modules/tester/engine/image_limits.h"

#include "modules/tester/engine/image_words.h"

#include <QCoreApplication>
#include <QString>

#include "framework/core/base/text.h"

#include <stdexcept>

namespace tst {

namespace {

constexpr uint32_t kMaxQuarters = 0xFFFF;
// Block time-out: time_out * 4 + 4 quarter microseconds in one image word.
constexpr uint32_t kMaxTimeOut = (kMaxQuarters - 4) / 4;
// Loop and pause: time * 4 - 20 quarter microseconds in one image word.
constexpr uint32_t kMaxControlTime = (kMaxQuarters + 20) / 4;
constexpr uint32_t kMinControlTime = 5;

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
    return withError ? kMaxGapCode / 4 - 16 : uint32_t((kMaxGapCode / 4.0) - 15.5);
}

void checkWords(const Tester::BaseType& block)
{
    const auto* generated = dynamic_cast<const Tester::BlockGenerate*>(&block);
    for (int i = 0; i < block.childCount(); ++i) {
        const auto* word = dynamic_cast<const Tester::WordGSW*>(block.child(i));
        if (!word)
            continue;
        if (word->error)
            errorWord(*word);   // throws for a fault the generator cannot make
        // An overlaid block's first word gets an offset in place of its gap.
        if (i == 0 && generated && generated->overload)
            continue;
        if (gapCode(*word) > kMaxGapCode)
            refuse(tr("Интервал %1 мкс перед словом слишком велик: генератор допускает не более %2 мкс")
                       .arg(word->gap)
                       .arg(maxGap(word->error)));
    }
}

void checkBlock(const Tester::BaseType& block)
{
    if (const auto* monitored = dynamic_cast<const Tester::BlockMonitor*>(&block)) {
        if (!monitored->infinity && monitored->time_out > kMaxTimeOut)
            refuse(tr("Время ожидания ответа %1 мкс слишком велико: генератор допускает не более %2 мкс")
                       .arg(monitored->time_out)
                       .arg(kMaxTimeOut));
        return;
    }
    checkWords(block);
}

void checkTerminal(const Tester::MessageTerminal& message)
{
    if (message.code == Tester::Stop)
        return;   // the generator stops there and never reads the time
    if (message.time < kMinControlTime)
        refuse(tr("Время %1 мкс управляющего сообщения слишком мало: генератор допускает не менее %2 мкс")
                   .arg(message.time)
                   .arg(kMinControlTime));
    if (message.time > kMaxControlTime)
        refuse(tr("Время %1 мкс управляющего сообщения слишком велико: генератор допускает не более %2 мкс")
                   .arg(message.time)
                   .arg(kMaxControlTime));
}

} // namespace

void checkImageLimits(const Tester::SFrame& frame)
{
    for (const Tester::BaseType* message : frame.Subelements) {
        if (!message)
            continue;
        if (const auto* terminal = dynamic_cast<const Tester::MessageTerminal*>(message)) {
            checkTerminal(*terminal);
            continue;
        }
        for (const Tester::BaseType* block : message->Subelements)
            if (block)
                checkBlock(*block);
    }
}

} // namespace tst
