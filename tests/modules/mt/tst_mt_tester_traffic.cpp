// A monitor beside the tester: the monitor window's device records the messages that the
// tester's word generator puts on the emulated bus, with the terminal's answers, marks a
// message whose data word was faulty, and counts what it records like BC traffic.

#include "modules/tester/engine/wg_engine.h"
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/model/result_records.h"
#include "shared/trace/gui/trace_control.h"
#include "shared/trace/render/message_errors.h"
#include "tests/modules/mt/monitor_stand.h"
#include "tests/modules/tester/generator_fixture.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>
#include <QTextCodec>

#include <atomic>

namespace {

class CountingCollector : public IBusStatCollector {
public:
    void statMessage(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) override { seen.fetch_add(1); }
    void stateChanged(int) override {}
    std::atomic<int> seen{0};
};

// A receive command to terminal 5 (sa 1, two words) whose second data word carries `fault`,
// and a monitored block for the status.
Tester::MessageUsual receiveWithFaultyWord(Tester::ErrorDetail fault)
{
    Tester::BlockGenerate words;
    const uint16_t values[] = {0x2822, 0x1111, 0x2222};
    for (int i = 0; i < 3; ++i) {
        Tester::WordGSW w;
        w.sync = i == 0 ? Tester::Com_StatWord : Tester::DataWord;
        w.value = values[i];
        w.gap = 0;
        if (i == 2) {
            w.error = true;
            w.error_def.detail = fault;
        }
        words.appendChild(&w);
    }
    Tester::BlockMonitor status = fixture::monitoredBlock(1);
    status.time_out = 100;
    return fixture::message(words, status);
}

} // namespace

class TestMtTesterTraffic : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { vx3emu_reset_library(); }

    void monitorRecordsATesterRun();
};

void TestMtTesterTraffic::monitorRecordsATesterRun()
{
    fixture::MonitorStand stand(mko::core::WithWindow::yes);
    QVERIFY(stand.ready());
    CountingCollector collector;
    stand.control()->attachCollector(&collector);
    stand.control()->run();
    QVERIFY(stand.record()->is_running());
    fixture::startResponder({0x0101, 0x0202});

    Tester::SFrame frame;
    Tester::MessageUsual good = fixture::commandAndAnswerMessage();
    Tester::MessageUsual faulty = receiveWithFaultyWord(Tester::PARITY_INVERT);
    frame.appendChild(&good);
    frame.appendChild(&faulty);
    frame.setParents();
    Tester::ResSer results;
    tst::WGEngine engine(fixture::openGenerator(), &frame, &results);
    QVERIFY(fixture::runToEnd(engine));
    vx3emu_advance(10000);   // the monitor's reader takes what is left

    trace::Trace* trace = stand.control()->traceControl()->trace();
    QTRY_COMPARE(fixture::trace_commands(trace), (QList<int>{0x2C22, 0x2822}));
    trace::Message answered, marked;
    QVERIFY(trace->message(0, answered) && trace->message(1, marked));
    QCOMPARE(int(answered.status), 0x2800);
    QCOMPARE(int(answered.wordCount), 2);
    QCOMPARE(int(answered.data[1]), 0x0202);
    QVERIFY(!has_error_text(kModeMonitor, answered.errors));
    QCOMPARE(int(marked.errors) & 0x1008, 0x1008);   // invalid word; the terminal kept silent
    QCOMPARE(int(marked.status), 0);
    QCOMPARE(int(marked.wordCount), 1);              // the faulty word is not stored
    QStringList texts;
    bool isError = false;
    error_texts(kModeMonitor, marked.errors, texts, isError);
    QVERIFY2(texts.contains(QStringLiteral("НЕДОСТОВЕРНОЕ СЛОВО")), qPrintable(texts.join(QLatin1Char(','))));
    QTRY_COMPARE(collector.seen.load(), 2);

    QTemporaryDir dir;
    const QString text_file = dir.filePath(QStringLiteral("monitor.txt"));
    stand.control()->stop();
    stand.control()->save_trace_as_text(text_file);
    const QString text = QTextCodec::codecForName("Windows-1251")->toUnicode(fixture::file_bytes(text_file));
    // Both messages reach the text; the faulty one with its good word and its missing answer marked.
    for (const char* expected : {"A 2C22 (05-1-01-02)", "0101 0202", "A 2822 (05-0-01-02)", "1111\n!      ---- (ОО)"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));
    stand.control()->detachCollector(&collector);
}

TAVRIN_TEST_MAIN(TestMtTesterTraffic)
#include "tst_mt_tester_traffic.moc"
