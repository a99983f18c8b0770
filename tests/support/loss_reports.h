#pragma once
// What a device tells once its run stops and its trace lost messages: a terminal or a
// monitor whose adapter's stack ran over, a controller whose trace missed passes of the
// frame. A loaded machine may hold any watcher up, so tests of other reports set these aside.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace fixture {

inline bool is_loss_report(const QString& text)
{
    static const QRegularExpression report(QStringLiteral(
        "^(Число переполнений стека адаптера за время записи трассы( устройства .+?)?: [1-9][0-9]*\\. "
        "Сообщения, пришедшие при переполнении, потеряны|"
        "Число проходов кадра, пропущенных за время записи трассы( устройства .+?)?: (не менее )?[1-9][0-9]*\\. "
        "Не прочитанные сообщения этих проходов потеряны); в трассе место каждой потери видно только по "
        "увеличенному значению ИНТЕРВАЛ следующего сообщения\\.$"));
    return report.match(text).hasMatch();
}

// The texts other than loss reports, in their order.
inline QStringList besides_loss_reports(const QStringList& texts)
{
    QStringList others;
    for (const QString& text : texts)
        if (!is_loss_report(text))
            others << text;
    return others;
}

} // namespace fixture
