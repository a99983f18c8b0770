// Nested script runs: a script hands another script text to "ExtAPI" and gets its
// ScriptMain's result or its error back; the errors of the outer run still reach the
// program's sink afterwards.

#include "framework/core/Output.h"
#include "framework/extAPI/script_runner.h"
#include "tests/support/files.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>
#include <QTimer>

using mko::core::IMessageHandler;
using mko::core::Output;
using mko::extAPI::ScriptRunner;

namespace {

const QString kWrongResult =
    QStringLiteral("Функция ScriptMain должна вернуть объект определенного типа в качестве результата");

// What a run of `script` left: its status, what it printed on the console, and what reached
// the sink start-up installs before the run.
struct Printed {
    int status = -1;
    QString console;
    QStringList sink;
};

Printed run_printing(const QString& script)
{
    QTemporaryDir dir;
    const QString console_file = dir.filePath(QStringLiteral("console.txt"));
    Output::console()->write_to_file(console_file);
    fixture::RecordedMessages sink;
    Output::ScopedHandler sink_installed(&sink); // as start-up installs the console sink
    ScriptRunner runner(script, {}, nullptr);
    QTimer::singleShot(0, &runner, &ScriptRunner::run);
    Printed printed;
    printed.status = QCoreApplication::exec();
    Output::console()->set_stream(nullptr);
    printed.console = QString::fromUtf8(fixture::file_bytes(console_file));
    printed.sink = sink.texts;
    return printed;
}

} // namespace

class NestedRunsTest : public QObject {
    Q_OBJECT
private slots:
    void nested_result_or_error_reaches_the_caller_data();
    void nested_result_or_error_reaches_the_caller();
    void nested_result_holding_its_objects_data();
    void nested_result_holding_its_objects();
};

void NestedRunsTest::nested_result_or_error_reaches_the_caller_data()
{
    QTest::addColumn<QString>("nested");  // the nested script's ScriptMain body
    QTest::addColumn<QString>("console"); // what the runs printed

    QTest::newRow("a number") << "return 5;" << "result 5\n";
    QTest::newRow("a text") << "return 'ответ ' + Runtime.script_args.length;" << "result ответ 0\n";
    QTest::newRow("a thrown text") << "throw 'нет ответа';"
                                   << "error Backtrace:\n\nCatch exception:Exception: нет ответа\n";
    QTest::newRow("its log is printed, not collected") << "Runtime.log('inner'); return 1;" << "inner\nresult 1\n";
    QTest::newRow("no ExtAPI inside") << "return typeof ExtAPI;" << "result undefined\n";
}

void NestedRunsTest::nested_result_or_error_reaches_the_caller()
{
    QFETCH(QString, nested);
    QFETCH(QString, console);

    // The outer ScriptMain returns no token: its report must reach the sink installed
    // before the run, so the nested run's collector is gone by then.
    const Printed printed = run_printing(QStringLiteral(
        "function ScriptMain(args) {"
        "  try { Runtime.log('result ' + ExtAPI.run_script(%1)); }"
        "  catch (e) { Runtime.log('error ' + e.message); }"
        "}").arg(QStringLiteral("\"function ScriptMain(args) { %1 }\"").arg(nested)));

    QCOMPARE(printed.status, 1);
    QCOMPARE(printed.console, console);
    QCOMPARE(printed.sink, QStringList{kWrongResult});
}

void NestedRunsTest::nested_result_holding_its_objects_data()
{
    QTest::addColumn<QString>("nested");  // the nested script's ScriptMain body
    QTest::addColumn<QString>("console"); // the result as JSON, or the caught error

    // The objects of the nested run go with it: the caller gets null in their place.
    QTest::newRow("Devices in a list") << "return [Devices, 5];" << "result [null,5]\n";
    QTest::newRow("Runtime in an object") << "return { runtime: Runtime, n: 1 };" << "result {\"n\":1,\"runtime\":null}\n";
    QTest::newRow("deeper") << "return { a: [ { b: [Devices, Runtime] } ], c: 'c' };"
                            << "result {\"a\":[{\"b\":[null,null]}],\"c\":\"c\"}\n";
    QTest::newRow("the object itself") << "return Runtime;" << "result null\n";
}

void NestedRunsTest::nested_result_holding_its_objects()
{
    QFETCH(QString, nested);
    QFETCH(QString, console);

    // The caller looks into what it got, every object in it included.
    const Printed printed = run_printing(QStringLiteral(
        "function ScriptMain(args) {"
        "  try { var r = ExtAPI.run_script(%1); Runtime.log('result ' + JSON.stringify(r)); }"
        "  catch (e) { Runtime.log('error ' + e.message); }"
        "  return ScriptReturnValue.ExitSuccess;"
        "}").arg(QStringLiteral("\"function ScriptMain(args) { %1 }\"").arg(nested)));

    QCOMPARE(printed.console, console);
    QCOMPARE(printed.sink, QStringList());
    QCOMPARE(printed.status, 0);
}

TAVRIN_TEST_MAIN(NestedRunsTest)
#include "tst_nested_runs.moc"
