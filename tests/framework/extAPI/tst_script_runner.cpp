/*
 * Runs scripts through a ScriptRunner within the test's own process, without adapters, and checks
 * what becomes of their result. One way is that of the program's start: run is called from the
 * event loop, ends the loop with a status and sends its reports to the message handler, which a
 * recording sink replaces here. The other is run_script, which needs no loop and returns the value
 * or throws the report. Handler and console are shared by the whole process, so each test has to
 * put back what it replaced.
 */
#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/extAPI/script_runner.h"
#include "tests/support/files.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

using fixture::file_bytes;
using mko::core::IMessageHandler;
using mko::core::Output;
using mko::extAPI::ScriptRunner;

namespace {

// Exit status of a loop that nobody ended: the script chose to keep the program running.
constexpr int kStillRunning = 42;

// Runs the script as start-up does (from the event loop) and returns the loop's status.
int run_from_event_loop(const QString& script, const std::list<std::string>& args = {})
{
    ScriptRunner runner(script, args, nullptr);
    // The timer makes run start inside exec; an exit called before the loop runs would have no
    // effect, and the loop would go on.
    QTimer::singleShot(0, &runner, &ScriptRunner::run);
    // Ends the loop with 42 when the script leaves it running. A script that took over a second
    // would look the same, so the scripts here have to be short. The timer is local and can't end
    // the loop of a later row.
    QTimer give_up;
    give_up.setSingleShot(true);
    QObject::connect(&give_up, &QTimer::timeout, [] { QCoreApplication::exit(kStillRunning); });
    give_up.start(1000);
    // The application's own loop: the runner ends it the way it ends the program's.
    return QCoreApplication::exec();
}

QString script_returning(const QString& expression)
{
    return QStringLiteral("function ScriptMain(args) { return %1; }").arg(expression);
}

// The text as the handler gets it, without the line break that follows it in the program's output.
const QString kWrongResult =
    QStringLiteral("Функция ScriptMain должна вернуть объект определенного типа в качестве результата");

} // namespace

class ScriptRunnerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void result_decides_exit_status_data();
    void result_decides_exit_status();
    void script_arguments_reach_script_main();
    void run_script_returns_the_value();
    void run_script_throws_the_exception_report();

private:
    fixture::RecordedMessages sink_;
};

void ScriptRunnerTest::init()
{
    // The sink serves all rows, so the texts of the row before are dropped first.
    sink_.texts.clear();
    Output::set_handler(&sink_); // start-up prints errors while a script runs
}

void ScriptRunnerTest::cleanup()
{
    // Called after each row, even a failed one, so the output never keeps the address of a sink
    // that is gone.
    Output::set_handler(nullptr);
}

void ScriptRunnerTest::result_decides_exit_status_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<bool>("boxes_back"); // user-visible errors go to message boxes again

    QTest::newRow("success token") << script_returning(QStringLiteral("ScriptReturnValue.ExitSuccess"))
                                   << 0 << QStringList() << true;
    QTest::newRow("failure token") << script_returning(QStringLiteral("ScriptReturnValue.ExitFailure"))
                                   << 1 << QStringList() << true;
    QTest::newRow("continue token") << script_returning(QStringLiteral("ScriptReturnValue.ContinueExecution"))
                                    << kStillRunning << QStringList() << true;
    // A function that returns nothing gives undefined, which is treated like any other wrong
    // result: status 1 and a message.
    QTest::newRow("no result") << QStringLiteral("function ScriptMain(args) {}")
                               << 1 << QStringList{kWrongResult} << true;
    QTest::newRow("a number") << script_returning(QStringLiteral("0")) << 1 << QStringList{kWrongResult} << true;
    QTest::newRow("another object") << script_returning(QStringLiteral("Runtime"))
                                    << 1 << QStringList{kWrongResult} << true;
    QTest::newRow("thrown string") << QStringLiteral("function ScriptMain(args) { throw 'Сбой шины'; }")
                                   << 1
                                   << QStringList{QStringLiteral("Backtrace:\nCatch exception:\nException: Сбой шины")}
                                   << false;
    QTest::newRow("no ScriptMain")
        << QStringLiteral("var x = 1;") << 1
        << QStringList{QStringLiteral("Backtrace:\nCatch exception:\nException: ReferenceError: Can't find variable: ScriptMain")}
        << false;
    // The compile error is reported, not the missing ScriptMain that the second evaluation would find.
    QTest::newRow("text does not compile")
        << QStringLiteral("function ScriptMain(args) { return ; ]") << 1
        << QStringList{QStringLiteral("Backtrace:\nCatch exception:\nException: SyntaxError: Parse error")}
        << false;
}

void ScriptRunnerTest::result_decides_exit_status()
{
    QFETCH(QString, script);
    QFETCH(int, status);
    QFETCH(QStringList, reports);
    QFETCH(bool, boxes_back);

    QCOMPARE(run_from_event_loop(script), status);
    QCOMPARE(sink_.texts, reports);
    // set_handler returns the handler it replaces, which is how the test learns who was in place.
    // After a returned value, even a wrong one, it is no longer the sink; after an uncaught
    // exception it still is.
    IMessageHandler* current = Output::set_handler(nullptr);
    QCOMPARE(current != &sink_, boxes_back);
}

void ScriptRunnerTest::script_arguments_reach_script_main()
{
    QTemporaryDir dir;
    const QString console_file = dir.filePath(QStringLiteral("console.txt"));
    // Sends what the script logs to a file, for the whole process, until the stream is taken off
    // again below and the file is read.
    Output::console()->write_to_file(console_file);

    const QString script = QStringLiteral(
        "function ScriptMain(args) {"
        "  Runtime.log(args.length + ':' + args.join('|'));"
        "  return ScriptReturnValue.ExitSuccess; }");
    // Arguments arrive as Windows-1251 bytes and the console writes in the local encoding, so the
    // Cyrillic word passes through two conversions.
    const int status = run_from_event_loop(script, {"first", cp1251("второй")});
    Output::console()->set_stream(nullptr);

    QCOMPARE(status, 0);
    QCOMPARE(QString::fromLocal8Bit(file_bytes(console_file)), QStringLiteral("2:first|второй\n"));
}

void ScriptRunnerTest::run_script_returns_the_value()
{
    ScriptRunner runner(QString(), {"7"}, nullptr);
    // The argument arrives as the text "7"; Number turns it into 7, and 7 * 6 is 42. Unlike at
    // start-up, a plain number is a valid result here.
    const QVariant value = runner.run_script(QStringLiteral(
        "function ScriptMain(args) { return Number(args[0]) * 6; }"));
    QCOMPARE(value.toInt(), 42);
    QVERIFY(sink_.texts.isEmpty());
}

void ScriptRunnerTest::run_script_throws_the_exception_report()
{
    ScriptRunner runner(QString(), {}, nullptr);
    try {
        runner.run_script(QStringLiteral("function ScriptMain(args) { throw 'нет ответа'; }"));
        // Reached only if nothing was thrown. QFAIL notes the failure and returns; it throws
        // nothing that the catch below could take for the report.
        QFAIL("no exception");
    } catch (const std::runtime_error& error) {
        QCOMPARE(to_qstring(error.what()), QStringLiteral("Backtrace:\n\nCatch exception:Exception: нет ответа"));
    }
}

TAVRIN_TEST_MAIN(ScriptRunnerTest)
#include "tst_script_runner.moc"
