// The tavrin executable running scripts whose device calls or commands fail: each failure
// is an error the script can catch, and one it leaves uncaught ends the program with exit
// status 1 and the error's text in the report; the same calls that succeed exit 0.

#include "framework/core/base/text.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>
#include <QTextCodec>

namespace {

QStringList script_options(const QString& script, const QStringList& script_args)
{
    QStringList options{QStringLiteral("--sim=on"), QStringLiteral("--temporary-workspace"),
                        QStringLiteral("--run-script"), script};
    for (const QString& arg : script_args)
        options << QStringLiteral("--script-arg") << arg;
    return options;
}

// Two receive messages to terminal 5 (nobody answers on the simulated bus), run once.
void write_bc_config(const QString& file)
{
    BcConfig config;
    BcMessageList& list = config.frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 1, 0), 0x0080, 0));
    config.behaviour.repeatePassCount = 1;
    config.behaviour.period = 20;
    mko::io::save_device_config(&config, file);
}

// A terminal set to use the adapter's on-board memory.
void write_rt_config(const QString& file)
{
    RTConfig config;
    config.AllConf_.set_rtAddrv(5);
    config.ComConf_->ramLocation = Conf::RamOnBoard;
    mko::io::save_device_config(&config, file);
}

// A monitor whose data stack is larger than the adapter's on-chip memory it is set to use.
void write_mt_config(const QString& file)
{
    MTConfig config;
    config.comConf_.ramLocation = Conf::RamOnCrystal;
    config.stackSizes_.data = mt::StackSizes::MT_DSTACK_SIZE_64K;
    mko::io::save_device_config(&config, file);
}

// The script's helpers: the first device of a mode or the device of a name, opened; args[0]
// is the folder of the test, args[1] a BC configuration file with a frame, args[2] the
// terminal's and args[3] the monitor's configuration file.
const char kHelpers[] =
    "function open_first(flag, mode) { return Devices.open(Devices.find_device_which_support_such_mode(flag), mode); }\n"
    "function open_named(name, mode) {\n"
    "  for (var i = 0; i < Devices.ndevices(); ++i) if (Devices.get_info(i).name == name) return Devices.open(i, mode);\n"
    "  throw 'no device ' + name;\n"
    "}\n"
    "function bc() { return open_first(1, 'BC'); }\n"
    "function bc_with_frame(args) { var d = bc(); d.load_config_from_file(args[1]); return d; }\n"
    "function tester() { return open_first(0x20, 'WG'); }\n";

} // namespace

class ScriptErrorsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void failures_reach_the_script_data();
    void failures_reach_the_script();
    void execute_runs_a_command_line_data();
    void execute_runs_a_command_line();

private:
    fixture::ProgramResult run_script(const QString& main_body);

    std::unique_ptr<QTemporaryDir> dir_;
    QString bc_config_;
    QString rt_config_;
    QString mt_config_;
};

void ScriptErrorsTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    bc_config_ = dir_->filePath(QStringLiteral("frame.bccfg"));
    write_bc_config(bc_config_);
    rt_config_ = dir_->filePath(QStringLiteral("terminal.rtcfg"));
    write_rt_config(rt_config_);
    mt_config_ = dir_->filePath(QStringLiteral("monitor.mtcfg"));
    write_mt_config(mt_config_);
}

fixture::ProgramResult ScriptErrorsTest::run_script(const QString& main_body)
{
    const QString script = dir_->filePath(QStringLiteral("script.js"));
    const QString text = QLatin1String(kHelpers) + QStringLiteral("function ScriptMain(args) {\n%1\n}\n").arg(main_body);
    if (!fixture::write_file(script, cp1251_codec()->fromUnicode(text)))
        return {};
    return fixture::run_program_process(script_options(script, {dir_->path(), bc_config_, rt_config_, mt_config_}), dir_->path(),
                                        dir_->filePath(QStringLiteral("log.txt")));
}

void ScriptErrorsTest::failures_reach_the_script_data()
{
    QTest::addColumn<QString>("statement"); // in ScriptMain, args[0] the test's folder
    QTest::addColumn<QString>("error");     // its error text (%1 the test's folder); empty when it succeeds

    QTest::newRow("BC with an empty frame") << "bc().run();" << "Задан пустой кадр";
    QTest::newRow("tester with an empty frame")
        << "tester().run();" << "Не удалось запустить генератор: в кадре нет сообщений";
    QTest::newRow("BC trace into a missing folder")
        << "var d = bc_with_frame(args); d.run(); d.wait_for_end(); d.save_trace_as_text(args[0] + '/нет/t.txt');"
        << "Не могу открыть файл %1/нет/t.txt";
    QTest::newRow("BC trace onto a folder")
        << "var d = bc_with_frame(args); d.run(); d.wait_for_end(); d.save_trace_as_text(args[0]);"
        << "Не могу записать данные в файл %1";
    QTest::newRow("terminal without the memory it is set to use")
        << "var d = open_named('USB#11', 'RT'); d.load_config_from_file(args[2]); d.run();" << "Устройство потеряно.\nOpen(6): MSP: [13] UNSUPPORTED_FUNCTION";
    QTest::newRow("monitor whose stack does not fit")
        << "var d = open_first(4, 'MM'); d.load_config_from_file(args[3]); d.run();" << "Ошибка создания стека данных: Недостаточно свободной памяти";
    QTest::newRow("BC runs and saves its trace")
        << "var d = bc_with_frame(args); d.run(); d.wait_for_end(); d.save_trace_as_text(args[0] + '/t.txt');"
        << QString();
}

void ScriptErrorsTest::failures_reach_the_script()
{
    QFETCH(QString, statement);
    QFETCH(QString, error);

    // Caught by the script, which goes on and decides the status itself.
    const fixture::ProgramResult caught = run_script(
        QStringLiteral("try { %1 } catch (e) { Runtime.log('caught: ' + e.message); return ScriptReturnValue.ExitSuccess; }\n"
                       "Runtime.log('no error'); return ScriptReturnValue.ExitSuccess;")
            .arg(statement));
    QVERIFY(caught.finished);
    QCOMPARE(caught.status, 0);
    const QString printed = QString::fromUtf8(caught.standard_output);
    if (error.isEmpty()) {
        QCOMPARE(printed, QStringLiteral("no error\n"));
        QVERIFY(QFile::exists(dir_->filePath(QStringLiteral("t.txt"))));
        return;
    }
    if (error.contains(QStringLiteral("%1")))
        error = error.arg(dir_->path());
    QCOMPARE(printed, QStringLiteral("caught: %1\n").arg(error)); // and nothing else was shown

    // Left to the runner: exit status 1 and the error in the report.
    const fixture::ProgramResult uncaught =
        run_script(statement + QStringLiteral("\nRuntime.log('went on'); return ScriptReturnValue.ExitSuccess;"));
    QVERIFY(uncaught.finished);
    QCOMPARE(uncaught.status, 1);
    const QString report = QString::fromUtf8(uncaught.standard_output);
    QCOMPARE(report, QStringLiteral("Backtrace:\nCatch exception:\nException: Error: %1\n").arg(error));
}

void ScriptErrorsTest::execute_runs_a_command_line_data()
{
    QTest::addColumn<QString>("app");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("result"); // what execute returned, or "caught: " and the error
    QTest::addColumn<QByteArray>("written"); // what the command wrote into out.txt

    const QString print = QStringLiteral("printf '%s|' >out.txt");
    QTest::newRow("command line with its own arguments")
        << print + QStringLiteral(" one 'two three'") << QStringList() << "0" << QByteArray("one|two three|");
    QTest::newRow("an argument with a blank stays one")
        << print << QStringList{QStringLiteral("a b"), QStringLiteral("c")} << "0" << QByteArray("a b|c|");
    QTest::newRow("an argument cannot end the quoting")
        << print << QStringList{QStringLiteral("'; touch pwned; '")} << "0" << QByteArray("'; touch pwned; '|");
    QTest::newRow("nothing inside an argument is run")
        << print << QStringList{QStringLiteral("$(touch pwned)`touch pwned`;touch pwned")} << "0"
        << QByteArray("$(touch pwned)`touch pwned`;touch pwned|");
    QTest::newRow("an empty argument stays one") << print << QStringList{QString(), QStringLiteral("x")} << "0"
                                                 << QByteArray("|x|");
    QTest::newRow("the command's exit status") << QStringLiteral("exit 3") << QStringList() << "3" << QByteArray();
    QTest::newRow("a program that does not exist")
        << QStringLiteral("/no/such/program") << QStringList{QStringLiteral("x")}
        << "caught: Не удалось запустить процесс" << QByteArray();
}

void ScriptErrorsTest::execute_runs_a_command_line()
{
    QFETCH(QString, app);
    QFETCH(QStringList, args);
    QFETCH(QString, result);
    QFETCH(QByteArray, written);

    // The command line and the arguments reach the script as its own arguments, as typed.
    const QString script = dir_->filePath(QStringLiteral("script.js"));
    QVERIFY(fixture::write_file(
        script, cp1251_codec()->fromUnicode(QStringLiteral(
                    "function ScriptMain(args) {\n"
                    "  var r; try { r = String(Runtime.execute(args[0], args.slice(1))); } catch (e) { r = 'caught: ' + e.message; }\n"
                    "  Runtime.log(r); return ScriptReturnValue.ExitSuccess;\n"
                    "}\n"))));
    const fixture::ProgramResult run = fixture::run_program_process(
        script_options(script, QStringList{app} + args), dir_->path(), dir_->filePath(QStringLiteral("log.txt")));
    QVERIFY(run.finished);
    QCOMPARE(run.status, 0);
    QCOMPARE(QString::fromUtf8(run.standard_output), result + QLatin1Char('\n'));
    if (!written.isNull())
        QCOMPARE(fixture::file_bytes(dir_->filePath(QStringLiteral("out.txt"))), written);
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("pwned"))));
}

TAVRIN_TEST_MAIN(ScriptErrorsTest)
#include "tst_script_errors.moc"
