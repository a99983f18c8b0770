// The script example of the README, run as the README's command line shows it (the command
// read from the README itself, the files it names), on the emulated bus of tavrin_bus_recorded:
// it ends with status 0 and says what it did; the bus carried the controller's frame, read from
// its configuration file apart from the program, as many passes as the file asks (or as many
// more as the program tells, its stop written late on a loaded machine), each message answered
// by terminal 5; and the trace text the script saved holds, record by record, the words
// the bus carried. Also on a machine loaded on every core and with the program held still.

#include "framework/core/base/text.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/busy_loops.h"
#include "tests/support/files.h"
#include "tests/support/loss_reports.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QDomDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>

#include <memory>

namespace {

using Words = std::vector<uint16_t>;

// The arguments the README's example command gives tools/run.sh, continuation lines joined;
// empty when the README shows none.
QStringList readme_example_arguments()
{
    const QString readme = QString::fromUtf8(fixture::file_bytes(QStringLiteral(SOURCE_FOLDER "/README.md")));
    const QRegularExpression command(
        QStringLiteral("\n {4}[^\n]*bash tools/run\\.sh (--run-script=examples/(?:[^\n]*\\\\\n)*[^\n]*)"));
    QString arguments = command.match(readme).captured(1);
    arguments.replace(QRegularExpression(QStringLiteral("\\\\\n")), QStringLiteral(" "));
    return arguments.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The value of the argument `name`=... in `arguments`, the `nth` of them (0 the first).
QString option_value(const QStringList& arguments, const QString& name, int nth = 0)
{
    for (const QString& argument : arguments)
        if (argument.startsWith(name + QLatin1Char('=')) && nth-- == 0)
            return argument.mid(name.size() + 1);
    return QString();
}

// The bus messages of one pass of the frame the controller's configuration file asks for, read
// with Qt's DOM, and in `passes` how many passes it asks: every message's words as a terminal of
// address 5 without status flags answers it (a receive: the command, its data, the status; a
// transmit: the command, the status, its count of words, all 0 as a terminal's buffers start).
// Empty when the file does not read.
std::vector<Words> pass_on_the_bus(const QString& file, int& passes)
{
    QDomDocument document;
    if (!document.setContent(fixture::file_bytes(file)))
        return {};
    passes = document.elementsByTagName(QStringLiteral("repeatePassCount")).at(0).toElement().text().toInt();
    std::vector<Words> pass;
    const QDomNodeList messages = document.elementsByTagName(QStringLiteral("Message"));
    for (int i = 0; i < messages.size(); ++i) {
        const QDomElement message = messages.at(i).toElement();
        const uint16_t command = message.firstChildElement(QStringLiteral("cmd")).text().toUShort(nullptr, 16);
        const uint16_t status = uint16_t(command & 0xF800);
        const int count = (command & 0x1F) == 0 ? 32 : command & 0x1F;
        Words words{command};
        if (command & 0x0400) {
            words.push_back(status);
            words.insert(words.end(), size_t(count), 0);
        } else {
            const QString data = message.firstChildElement(QStringLiteral("data")).text();
            for (const QString& word : data.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                words.push_back(word.toUShort(nullptr, 16));
            words.push_back(status);
        }
        pass.push_back(words);
    }
    return pass;
}

// The passes a run told it made beyond the file's count, the poll that writes the stop held past
// the last one asked for (a loaded machine): the count told, and whether it is a least count; 0
// when none is told. The lines other than that report stay in `printed`.
int passes_told_beyond_the_limit(QStringList& printed, bool& at_least)
{
    int told = 0;
    for (int i = printed.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch match = fixture::passes_beyond_the_limit_report().match(printed[i]);
        if (!match.hasMatch())
            continue;
        told = match.captured(1).toInt();
        at_least = printed[i].contains(QStringLiteral("не менее"));
        printed.removeAt(i);
    }
    return told;
}

// The words of every record of a controller's trace saved as text (Windows-1251): the
// four-digit hexadecimal numbers of its lines after the record's first, in order.
std::vector<Words> records_of_trace_text(const QString& file)
{
    const QString text = cp1251_codec()->toUnicode(fixture::file_bytes(file));
    const QRegularExpression record_start(QStringLiteral("^\\d{4} : "));
    const QRegularExpression word(QStringLiteral("^[0-9A-F]{4}$"));
    std::vector<Words> records;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (record_start.match(line).hasMatch()) {
            records.emplace_back();
            continue;
        }
        if (records.empty())
            continue;
        for (const QString& token : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (word.match(token).hasMatch())
                records.back().push_back(token.toUShort(nullptr, 16));
    }
    return records;
}

QString words_text(const Words& words)
{
    QStringList texts;
    for (uint16_t w : words)
        texts << QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0'));
    return texts.join(QLatin1Char(' '));
}

} // namespace

class BusScriptExampleTest : public QObject {
    Q_OBJECT
private slots:
    void runs_as_the_readme_shows_data();
    void runs_as_the_readme_shows();
};

void BusScriptExampleTest::runs_as_the_readme_shows_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("heldCall"); // TAVRIN_HOLD_CALL
    QTest::newRow("as it is") << "" << "";
    QTest::newRow("loaded") << "loaded" << "";
    QTest::newRow("held still") << "held still" << "";
    // The look that finds the last pass but one done, held 3.5 passes before it asks whether a
    // pass is on the bus: the stop is written passes late, and the program says how many ran.
    QTest::newRow("the stop's look held 35 ms") << "" << "msp_GetFlag:35000:1";
}

void BusScriptExampleTest::runs_as_the_readme_shows()
{
    QFETCH(QString, machine);
    QFETCH(QString, heldCall);

    QStringList arguments = readme_example_arguments();
    QVERIFY2(arguments.size() == 4, qPrintable(arguments.join(QLatin1Char(' '))));
    const QString script = option_value(arguments, QStringLiteral("--run-script"));
    const QString controller_file = QDir(QStringLiteral(SOURCE_FOLDER)).filePath(option_value(arguments, QStringLiteral("--script-arg")));
    QVERIFY2(QFileInfo(QDir(QStringLiteral(SOURCE_FOLDER)).filePath(script)).isFile(), qPrintable(script));
    int passes_asked = 0;
    const std::vector<Words> pass = pass_on_the_bus(controller_file, passes_asked);
    QVERIFY2(!pass.empty() && passes_asked > 0, qPrintable(controller_file));

    // The trace goes into the test's own folder instead of the README's; nothing else changes.
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("controller_trace.txt"));
    const QString readme_trace = option_value(arguments, QStringLiteral("--script-arg"), 2);
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^--script-arg=") + QRegularExpression::escape(readme_trace) + QStringLiteral("$")),
                               QStringLiteral("--script-arg=") + trace);
    const QString bus = dir.filePath(QStringLiteral("bus.txt"));
    QProcessEnvironment recorded;
    recorded.insert(QString::fromLatin1(fixture::kBusRecordVariable), bus);
    if (!heldCall.isEmpty())
        recorded.insert(QStringLiteral("TAVRIN_HOLD_CALL"), heldCall);
    std::unique_ptr<fixture::BusyLoops> loops;
    if (machine == QLatin1String("loaded"))
        loops = std::make_unique<fixture::BusyLoops>(QThread::idealThreadCount());
    // What tools/run.sh adds: the simulated adapters, a temporary project; run in the
    // repository's folder, as tools/run.sh runs it.
    fixture::ProgramProcess program(QStringList{QStringLiteral("--sim=on"), QStringLiteral("--temporary-workspace")} + arguments,
                                    dir.filePath(QStringLiteral("run.log")), QStringLiteral(SOURCE_FOLDER), recorded);
    const QByteArray terminal_line = program.next_line();
    const QByteArray controller_line = program.next_line();
    if (machine == QLatin1String("held still"))
        program.hold_still(1000); // the controller's passes have begun
    const fixture::ProgramResult ended = program.wait_for_end(120000);
    loops.reset();
    QVERIFY2(ended.finished && ended.status == 0, qPrintable(QStringLiteral("status %1: %2%3")
                                                                 .arg(ended.status)
                                                                 .arg(QString::fromLocal8Bit(ended.standard_output),
                                                                      QString::fromLocal8Bit(ended.standard_error))));
    QVERIFY2(QRegularExpression(QStringLiteral("^RT: device \\d+, PCI#\\d+#\\d+\n$")).match(QString::fromLatin1(terminal_line)).hasMatch(),
             terminal_line.constData());
    QVERIFY2(QRegularExpression(QStringLiteral("^BC: device \\d+, PCI#\\d+#\\d+\n$")).match(QString::fromLatin1(controller_line)).hasMatch(),
             controller_line.constData());
    // A loaded machine may hold the controller's trace reader past passes of the frame: the
    // program then tells how many the trace missed, and the script goes on. It may hold the poll
    // that writes the stop past the last pass asked for: the program tells how many passes ran.
    QStringList printed = QString::fromLocal8Bit(ended.standard_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString all_printed = printed.join(QLatin1Char('\n'));
    bool at_least = false;
    const int passes_told = passes_told_beyond_the_limit(printed, at_least);
    const bool loss_told = printed.size() != fixture::besides_loss_reports(printed).size();
    QVERIFY2(fixture::besides_loss_reports(printed) == QStringList{QStringLiteral("the trace is in %1").arg(trace)},
             qPrintable(all_printed));

    QString failure;
    const fixture::BusMessages sent = fixture::read_bus_record(bus, failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The passes that ran, on the bus's record: the file's count, or, beyond it, the count told.
    const int passes_run = int(sent.size() / pass.size());
    QVERIFY2(sent.size() % pass.size() == 0, qPrintable(QStringLiteral("%1 bus messages").arg(sent.size())));
    QVERIFY2(heldCall.isEmpty() || passes_told > 0, qPrintable(all_printed));
    if (passes_told == 0)
        QCOMPARE(passes_run, passes_asked);
    else
        QVERIFY2(passes_run > passes_asked && (at_least ? passes_run >= passes_told : passes_run == passes_told),
                 qPrintable(QStringLiteral("%1 passes on the bus: %2").arg(passes_run).arg(all_printed)));
    std::vector<Words> expected;
    for (int p = 0; p < passes_run; ++p)
        expected.insert(expected.end(), pass.begin(), pass.end());
    for (size_t i = 0; i < sent.size(); ++i)
        QVERIFY2(sent[i].words == expected[i], qPrintable(QStringLiteral("bus message %1: %2, the file asks %3")
                                                               .arg(i).arg(words_text(sent[i].words), words_text(expected[i]))));
    // Every record a message the bus carried, in the bus's order; messages lacking only
    // where the program told a loss.
    const std::vector<Words> kept = records_of_trace_text(trace);
    size_t next = 0;
    for (size_t r = 0; r < kept.size(); ++r) {
        while (next < sent.size() && sent[next].words != kept[r])
            ++next;
        QVERIFY2(next < sent.size(), qPrintable(QStringLiteral("record %1 (%2) is no message the bus carried after "
                                                               "the one before")
                                                    .arg(r).arg(words_text(kept[r]))));
        ++next;
    }
    qInfo("%zu records of %zu bus messages in %d passes%s", kept.size(), sent.size(), passes_run,
          loss_told ? ", a loss told" : "");
    QVERIFY(!kept.empty());
    QVERIFY2(kept.size() == sent.size() || loss_told,
             qPrintable(QStringLiteral("%1 records of %2 bus messages, no loss told").arg(kept.size()).arg(sent.size())));
}

TAVRIN_TEST_MAIN(BusScriptExampleTest)
#include "tst_bus_script_example.moc"
