// A script drives the program's own tester module on the emulated bus: it finds the word
// generator, opens it, loads a configuration file, runs the test program to its end,
// saves the results as text and dumps the generator's memory.

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/extAPI/script_runner.h"
#include "framework/io/project/config_file.h"
#include "modules/tester/model/tst_config.h"
#include "tests/modules/tester/generator_fixture.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>

#include <stdexcept>

using namespace Tester;

namespace {

// A transmit command to terminal 5 and a monitored block for its status and two words.
SFrame command_and_answer()
{
    SFrame frame;
    MessageUsual message = fixture::commandAndAnswerMessage();
    frame.appendChild(&message);
    frame.setParents();
    return frame;
}

const char kScript[] =
    "function ScriptMain(args) {\n"
    "  var n = Devices.find_device_which_support_such_mode(0x20);\n"
    "  var d = Devices.open(n, 'WG');\n"
    "  d.load_config_from_file(args[0]);\n"
    "  d.run();\n"
    "  var running = Devices.get_info(n).state;\n"
    "  d.wait_for_end();\n"
    "  d.save_trace_as_text(args[1]);\n"
    "  d.dump(args[2], 'Truncate', 0, 16, 'AdditionalTesterBank');\n"
    "  return [Devices.get_info(n).name, running, Devices.get_info(n).state].join();\n"
    "}\n";

} // namespace

class ScriptTesterTest : public QObject {
    Q_OBJECT
private slots:
    void script_runs_a_test_program_to_its_end();
    void nested_run_hands_what_the_device_reported_to_the_caller();
};

void ScriptTesterTest::script_runs_a_test_program_to_its_end()
{
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    fixture::startEmulatedBus();
    QVERIFY(project.application().init());
    fixture::startResponder({0x0101, 0x0202});
    fixture::RecordedMessages messages;
    mko::core::Output::ScopedHandler sink(&messages);

    QTemporaryDir dir;
    const QString config_file = dir.filePath(QStringLiteral("tester.cfg"));
    const QString results_file = dir.filePath(QStringLiteral("results.txt"));
    const QString dump_file = dir.filePath(QStringLiteral("generator.txt"));
    TstConfig config;
    config.frame = command_and_answer();
    mko::io::save_device_config(&config, config_file);

    // The bus's clock moves while the script waits for the end of the run.
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [] { vx3emu_advance(1000); });
    clock.start(5);

    mko::extAPI::ScriptRunner runner(
        QString(), {to_std_string(config_file), to_std_string(results_file), to_std_string(dump_file)}, nullptr);
    QString outcome;
    try {
        outcome = runner.run_script(QLatin1String(kScript)).toString();
    } catch (const std::runtime_error& error) {
        QFAIL(error.what());
    }
    clock.stop();

    QCOMPARE(outcome, QStringLiteral("PCI#3#13,4,3")); // the generator-only adapter; running, then open
    QCOMPARE(messages.texts, QStringList());

    // The answer arrived as programmed: the block judged right, status and both words as
    // expected ("expected - received"), none marked wrong ("*").
    const QString results = cp1251_codec()->toUnicode(fixture::file_bytes(results_file));
    for (const char* expected : {"ШАБЛОН  -  OK!", " 0 2800 А (КС/ОС)  -  2800 ", " 1 0101 А (СД)  -  0101 ",
                                 " 2 0202 А (СД)  -  0202 "})
        QVERIFY2(results.contains(QString::fromUtf8(expected)), qPrintable(results));
    for (const QString& line : results.split(QLatin1Char('\n')))
        QVERIFY2(!line.trimmed().startsWith(QLatin1Char('*')), qPrintable(results));

    // The device stays open after the run.
    mko::core::iface::DeviceInfo* tester = nullptr;
    for (int i = 0; i < project.application().device_mgr()->device_count(); ++i)
        if (project.application().device_mgr()->device_at(i)->control())
            tester = project.application().device_mgr()->device_at(i);
    QVERIFY(tester);

    // The dump shows the compiled program as the generator's memory holds it.
    QString words;
    for (ushort word : fixture::image(tester->mko_dev()->handle(), 16))
        words += QStringLiteral(" %1").arg(word, 4, 16, QLatin1Char('0'));
    QVERIFY(words != QStringLiteral(" 0000").repeated(16));
    QCOMPARE(QString::fromLatin1(fixture::file_bytes(dump_file)),
             QStringLiteral("Bank: AdditionalTesterBank\n00000000:%1\n").arg(words));

    tester->control()->switch_off(); // as the user would
    QCOMPARE(tester->control(), nullptr);
}

// The tester's refused start is the nested script's error; left uncaught there, it reaches
// the calling script as the nested run's error, and nothing is shown.
void ScriptTesterTest::nested_run_hands_what_the_device_reported_to_the_caller()
{
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    fixture::startEmulatedBus();
    QVERIFY(project.application().init());
    fixture::RecordedMessages messages;
    mko::core::Output::ScopedHandler sink(&messages);
    QTemporaryDir dir;
    const QString console_file = dir.filePath(QStringLiteral("console.txt"));
    mko::core::Output::console()->write_to_file(console_file);

    const QString script = QStringLiteral(
        "function ScriptMain(args) {\n"
        "  try {\n"
        "    ExtAPI.run_script(\"function ScriptMain(a) {\"\n"
        "      + \" var d = Devices.open(Devices.find_device_which_support_such_mode(0x20), 'WG');\"\n"
        "      + \" d.run(); return 1; }\");\n" // the new tester's frame is empty: the start is refused
        "    Runtime.log('no error');\n"
        "  } catch (e) { Runtime.log('error ' + e.message); }\n"
        "  return ScriptReturnValue.ExitSuccess;\n"
        "}\n");
    mko::extAPI::ScriptRunner runner(script, {}, nullptr);
    QTimer::singleShot(0, &runner, &mko::extAPI::ScriptRunner::run);
    const int status = QCoreApplication::exec();
    mko::core::Output::console()->set_stream(nullptr);

    QCOMPARE(status, 0);
    QCOMPARE(QString::fromUtf8(fixture::file_bytes(console_file)),
             QStringLiteral("error Backtrace:\n\nCatch exception:Exception: Error: "
                            "Не удалось запустить генератор: в кадре нет сообщений\n"));
    QCOMPARE(messages.texts, QStringList()); // collected, not shown
}

TAVRIN_TEST_MAIN(ScriptTesterTest)
#include "tst_script_tester.moc"
