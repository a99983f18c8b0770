// The tavrin executable running a script on simulated adapters: the exit status a build
// server reads, the reports of failed scripts, and the script's arguments.

#include "framework/core/base/text.h"
#include "framework/io/project/config_file.h"
#include "modules/tester/model/tst_config.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>
#include <QTextCodec>

#include <csignal>

namespace {

// Script files are Windows-1251.
QByteArray script_file_text(const QString& text)
{
    // Characters that the code page lacks would be lost here, so script texts have to keep to
    // those it holds, such as Cyrillic and ASCII.
    return cp1251_codec()->fromUnicode(text);
}

QStringList script_options(const QString& script, const QStringList& script_args = {})
{
    QStringList options{QStringLiteral("--sim=on"), QStringLiteral("--temporary-workspace"),
                        QStringLiteral("--run-script"), script};
    // Every value gets an option of its own: {"a", "b c"} becomes --script-arg, a, --script-arg,
    // "b c". That keeps the order and lets an empty value or one with blanks through as it is.
    for (const QString& arg : script_args)
        options << QStringLiteral("--script-arg") << arg;
    return options;
}

} // namespace

class ScriptProgramTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void script_decides_exit_status_and_report_data();
    void script_decides_exit_status_and_report();
    void continue_execution_keeps_the_program_up();
    void script_runs_the_tester_and_writes_its_files();

private:
    // Held by pointer so that init can replace it; script_ and log_ are paths inside it and change
    // with it.
    std::unique_ptr<QTemporaryDir> dir_;
    QString script_;
    QString log_;
};

void ScriptProgramTest::init()
{
    // Qt Test calls init before every row. The assignment deletes the folder of the row before
    // with its files, so no script or log is carried over.
    dir_ = std::make_unique<QTemporaryDir>();
    script_ = dir_->filePath(QStringLiteral("скрипт.js"));
    log_ = dir_->filePath(QStringLiteral("log.txt"));
}

void ScriptProgramTest::script_decides_exit_status_and_report_data()
{
    QTest::addColumn<QString>("main_body");     // of ScriptMain; "" for a script without it
    QTest::addColumn<QStringList>("arguments"); // --script-arg values
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("printed");

    // The program prints each part of a start-up script's report on a line of its own, unlike the
    // text that run_script throws.
    const QString backtrace = QStringLiteral("Backtrace:\nCatch exception:\nException: %1\n");
    QTest::newRow("ExitSuccess") << "return ScriptReturnValue.ExitSuccess;" << QStringList() << 0 << QString();
    QTest::newRow("ExitFailure") << "return ScriptReturnValue.ExitFailure;" << QStringList() << 1 << QString();
    QTest::newRow("no ScriptMain") << QString() << QStringList() << 1
                                   << backtrace.arg(QStringLiteral("ReferenceError: Can't find variable: ScriptMain"));
    QTest::newRow("text that does not compile") << "return ; ]" << QStringList() << 1
                                                << backtrace.arg(QStringLiteral("SyntaxError: Parse error"));
    // A thrown string is reported as it is, without the "Error: " that a failed device call gets.
    QTest::newRow("thrown text") << "throw 'Сбой шины';" << QStringList() << 1
                                 << backtrace.arg(QStringLiteral("Сбой шины"));
    QTest::newRow("failed device call")
        << "Devices.open(0, 'bc');" << QStringList() << 1 << backtrace.arg(QStringLiteral("Error: Неизвестный режим: bc"));
    // Zero is no success here: a result that is not one of the ScriptReturnValue objects gives
    // status 1 and this message, without a backtrace.
    QTest::newRow("wrong result type")
        << "return 0;" << QStringList() << 1
        << QStringLiteral("Функция ScriptMain должна вернуть объект определенного типа в качестве результата\n");
    // The empty third value has to survive: the count stays 4, and the join shows it as nothing
    // between two bars.
    QTest::newRow("arguments in order")
        << "Runtime.log(args.length + ': ' + args.join('|')); return ScriptReturnValue.ExitSuccess;"
        << QStringList{QStringLiteral("первый"), QStringLiteral("two words"), QString(), QStringLiteral("3")} << 0
        << QStringLiteral("4: первый|two words||3\n");
    // A NUL is printed as the two characters "\0", the rest of the text after it.
    QTest::newRow("a NUL in a logged text")
        << "Runtime.log('до' + String.fromCharCode(0) + 'после'); return ScriptReturnValue.ExitSuccess;"
        << QStringList() << 0 << QStringLiteral("до\\0после\n");
    QTest::newRow("thrown text beginning with a NUL")
        << "throw String.fromCharCode(0) + 'Сбой шины';" << QStringList() << 1
        << backtrace.arg(QStringLiteral("\\0Сбой шины"));
    // The inner script's error reaches the outer one as an exception it can catch, so the program
    // still ends with 0. The logged text has the layout of run_script, with the empty line after
    // "Backtrace:".
    QTest::newRow("a nested run's error with a NUL")
        << "try { ExtAPI.run_script(\"function ScriptMain() { throw 'Сбой' + String.fromCharCode(0) + 'шины'; }\"); }"
           "catch (e) { Runtime.log(e.message); } return ScriptReturnValue.ExitSuccess;"
        << QStringList() << 0 << QStringLiteral("Backtrace:\n\nCatch exception:Exception: Сбой\\0шины\n");
    // The names come in the order of the device numbers, nine in all. PCI#2#8 stands before
    // PCI#2#10, which a plain sorting of the texts would turn round.
    QTest::newRow("simulated adapters numbered")
        << "var n = Devices.ndevices(), names = [];"
           "for (var i = 0; i < n; ++i) names.push(Devices.get_info(i).name);"
           "Runtime.log(names.join(' ')); return ScriptReturnValue.ExitSuccess;"
        << QStringList() << 0
        << QStringLiteral("PCI#1#7 PCI#2#8 PCI#2#10 PCI#2#11 PCI#3#12 PCI#3#13 USB#11 USB#12 VXI#1#2#4\n");
}

void ScriptProgramTest::script_decides_exit_status_and_report()
{
    QFETCH(QString, main_body);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, printed);

    // A null string, not an empty one, stands for a script without ScriptMain: a row with the body
    // "" would still define the function.
    const QString script = main_body.isNull() ? QStringLiteral("var x = 1;\n")
                                              : QStringLiteral("function ScriptMain(args) {\n%1\n}\n").arg(main_body);
    QVERIFY(fixture::write_file(script_, script_file_text(script)));

    const fixture::ProgramResult run =
        fixture::run_program_process(script_options(script_, arguments), dir_->path(), log_);
    // Checked first, as the output and status of a program that did not end say nothing. The
    // output comes before the status, so a mismatch shows the report that explains the status.
    QVERIFY(run.finished);
    QCOMPARE(QString::fromUtf8(run.standard_output), printed);
    QCOMPARE(run.status, status);
}

void ScriptProgramTest::continue_execution_keeps_the_program_up()
{
    QVERIFY(fixture::write_file(
        script_, "function ScriptMain(args) { Runtime.log('running'); return ScriptReturnValue.ContinueExecution; }\n"));
    fixture::ProgramProcess program(script_options(script_), log_, dir_->path());
    // Waiting for this line makes sure that the script has run before the silence is measured.
    QCOMPARE(program.next_line(), QByteArray("running\n"));
    QCOMPARE(program.next_line(1500), QByteArray()); // nothing more: the program waits for the user

    // Still running until it is closed: the end comes from the signal, not from the script.
    const fixture::ProgramResult ended = program.terminate();
    QVERIFY(ended.finished);
    // The usual status of a program ended by a signal: 128 + 15 = 143. A script that had ended the
    // program would have left its own status instead.
    QCOMPARE(ended.status, 128 + SIGTERM);
}

// The program's own tester module, driven by a script through the executable: a command
// that no terminal answers, so the run ends when the answer's time is out.
void ScriptProgramTest::script_runs_the_tester_and_writes_its_files()
{
    Tester::BlockGenerate command = fixture::generatedBlock(1, Tester::A, 0);
    Tester::BlockMonitor answer = fixture::monitoredBlock(1);
    answer.time_out = 100;
    TstConfig config;
    Tester::MessageUsual message = fixture::message(command, answer);
    config.frame.appendChild(&message);
    config.frame.setParents();
    const QString config_file = dir_->filePath(QStringLiteral("tester.cfg"));
    // The script runs in another process, so the configuration can reach it only as a file, whose
    // path is args[0].
    mko::io::save_device_config(&config, config_file);

    // The order of the calls counts: the configuration is loaded into the open device before the
    // run, and the trace, the memory and the registers are saved once wait_for_end has returned,
    // while the device is still open.
    QVERIFY(fixture::write_file(script_, script_file_text(QStringLiteral(
        "function ScriptMain(args) {\n"
        "  var n = Devices.find_device_which_support_such_mode(0x20);\n"
        "  var d = Devices.open(n, 'WG');\n"
        "  d.load_config_from_file(args[0]);\n"
        "  d.run(); d.wait_for_end();\n"
        "  d.save_trace_as_text(args[1]);\n"
        "  d.dump(args[2], 'Truncate', 0, 4, 'AdditionalTesterBank');\n"
        "  d.dump_registers(args[3], 'Append');\n"
        "  Runtime.log(Devices.get_info(n).name + ' ' + Devices.get_info(n).state);\n"
        "  return ScriptReturnValue.ExitSuccess;\n"
        "}\n"))));
    const QString results = dir_->filePath(QStringLiteral("results.txt"));
    const QString memory = dir_->filePath(QStringLiteral("memory.txt"));
    const QString registers = dir_->filePath(QStringLiteral("registers.txt"));
    // The order of the list is what the script relies on: args[0] is the configuration, args[1]
    // the trace's text, args[2] the memory dump and args[3] the registers.
    const fixture::ProgramResult run = fixture::run_program_process(
        script_options(script_, {config_file, results, memory, registers}), dir_->path(), log_);

    QVERIFY(run.finished);
    QCOMPARE(QString::fromUtf8(run.standard_output), QStringLiteral("PCI#3#13 3\n")); // ended, still open
    QCOMPARE(run.status, 0);
    // The text of the trace is in Windows-1251, like the scripts. Only its beginning is compared.
    QVERIFY(cp1251_codec()->toUnicode(fixture::file_bytes(results)).startsWith(QStringLiteral("0000:")));
    const QByteArray dump = fixture::file_bytes(memory);
    // The script dumped 4 words from address 0, so one line is due: the address in eight digits
    // and four words of four hexadecimal digits. Their values are left open, and a mismatch prints
    // the whole dump.
    QVERIFY2(QRegularExpression(QStringLiteral("^Bank: AdditionalTesterBank\n00000000:( [0-9a-f]{4}){4}\n$"))
                 .match(QString::fromLatin1(dump))
                 .hasMatch(),
             dump.constData());
    // Counts line ends, so the last line has to be ended as well.
    QCOMPARE(fixture::file_bytes(registers).count('\n'), 16);
}

TAVRIN_TEST_MAIN(ScriptProgramTest)
#include "tst_script_program.moc"
