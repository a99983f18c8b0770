#pragma once
// What a benchmark does with the program's reports: nobody sits at the screen of a timed run,
// so no report may wait on a box. For as long as it lives, every error the program reports
// (its message output and its critical boxes) goes into the test's output at once and is
// kept for the checks, and the run goes on.
//
//   fixture::PrintedReports reports;   // before the devices stop: a stop tells of lost messages

#include "tests/support/overrides.h"

#include <QStringList>
#include <QtGlobal>

namespace fixture {

class PrintedReports : public mko::core::IMessageHandler {
public:
    void message(const QString& text) override
    {
        qInfo("reported: %s", qPrintable(text));
        texts << text;
    }
    QStringList texts;

    // What was reported besides the losses a loaded machine may cause: a watcher that came
    // late tells how many messages or frame passes its trace missed (and marks them there).
    QStringList besides_losses() const
    {
        QStringList rest;
        for (const QString& text : texts)
            if (!text.startsWith(QStringLiteral("Число переполнений стека адаптера за время записи трассы"))
                && !text.startsWith(QStringLiteral("Число проходов кадра, пропущенных за время записи трассы")))
                rest << text;
        return rest;
    }

private:
    ScopedOutputSink sink_{this};
    ScopedCriticalBox boxes_{[this](QWidget*, const QString&, const QString& text) { message(text); }};
};

} // namespace fixture
