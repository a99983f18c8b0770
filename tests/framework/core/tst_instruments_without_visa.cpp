/*
 * Builds the instruments list while TAVRIN_VISA_LIB names a library that cannot be used, and
 * expects an empty list with no message box and no output. The list reads the variable when it is
 * constructed, so the test sets it first.
 */
#include "framework/core/Output.h"
#include "framework/core/critical_box.h"
#include "framework/core/instruments_list.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <optional>

using mko::core::IMessageHandler;
using mko::core::Output;

namespace {

} // namespace

// Without a usable VISA library the program has no instruments and says nothing about it.
class InstrumentsWithoutVisaTest : public QObject {
    Q_OBJECT
private slots:
    void no_instruments_and_no_message_data();
    void no_instruments_and_no_message();
};

void InstrumentsWithoutVisaTest::no_instruments_and_no_message_data()
{
    QTest::addColumn<QByteArray>("library");
    QTest::newRow("no library") << QByteArray("tavrin_no_such_visa_library");
    // This library is there to be loaded but lacks a function the list needs, so the failure comes
    // later than in the row above.
    QTest::newRow("entry point missing") << QByteArray(FAKE_VISA_INCOMPLETE_LIB);
}

void InstrumentsWithoutVisaTest::no_instruments_and_no_message()
{
    QFETCH(QByteArray, library);
    qputenv("TAVRIN_VISA_LIB", library);
    QStringList boxes;
    fixture::RecordedMessages sink;
    // The optional lets the list be constructed while both recorders are active and still be
    // checked after they are gone.
    std::optional<TInstrumentsList> list_made;
    {
        fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { boxes << text; });
        fixture::ScopedOutputSink recording(&sink);
        list_made.emplace();
    }
    TInstrumentsList& list = *list_made;
    QCOMPARE(list.count(), 0u);
    QVERIFY(!list.get(0));
    QVERIFY(boxes.isEmpty());
    QVERIFY(sink.texts.isEmpty());
}

TAVRIN_TEST_MAIN(InstrumentsWithoutVisaTest)
#include "tst_instruments_without_visa.moc"
