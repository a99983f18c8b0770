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

#include <QDir>
#include <QTemporaryDir>
#include <QTextCodec>

#include <functional>

#include <sys/stat.h>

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

// A terminal that shows the trace of `trace_file` once its configuration is loaded.
void write_rt_config_naming_trace(const QString& file, const QString& trace_file)
{
    RTConfig config;
    config.traceFileName_ = to_std_string(trace_file);
    mko::io::save_device_config(&config, file);
}

// Every entry of the folder but the program's log, in name order: a file with its bytes,
// anything else by its kind.
QStringList folder_state(const QString& folder)
{
    QStringList state;
    const QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.fileName() == QLatin1String("log.txt"))
            continue;
        const QByteArray content = entry.isFile() ? fixture::file_bytes(entry.filePath())
                                                  : QByteArray(entry.isDir() ? "<folder>" : "<not a file>");
        state << entry.fileName() + QStringLiteral(": ") + QString::fromUtf8(content);
    }
    return state;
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
    void bad_input_is_refused_data();
    void bad_input_is_refused();

private:
    // `before_run` is called once the script is written.
    fixture::ProgramResult run_script(const QString& main_body, const std::function<void()>& before_run = {});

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

fixture::ProgramResult ScriptErrorsTest::run_script(const QString& main_body, const std::function<void()>& before_run)
{
    const QString script = dir_->filePath(QStringLiteral("script.js"));
    const QString text = QLatin1String(kHelpers) + QStringLiteral("function ScriptMain(args) {\n%1\n}\n").arg(main_body);
    if (!fixture::write_file(script, cp1251_codec()->fromUnicode(text)))
        return {};
    if (before_run)
        before_run();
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
    // What the command came to is its status as the shell tells it, never an error: the shell
    // did start.
    QTest::newRow("a program that does not exist")
        << QStringLiteral("/no/such/program") << QStringList{QStringLiteral("x")} << "127" << QByteArray();
    QTest::newRow("a file that cannot be run (the script itself)")
        << QStringLiteral("./script.js") << QStringList() << "126" << QByteArray();
    QTest::newRow("a command that ends with 127 itself")
        << QStringLiteral("printf '%s|' >out.txt ran; exit 127") << QStringList() << "127" << QByteArray("ran|");
    QTest::newRow("a command that ends with 126 itself")
        << QStringLiteral("printf '%s|' >out.txt ran; exit 126") << QStringList() << "126" << QByteArray("ran|");
    QTest::newRow("a command that crashes (SIGSEGV)")
        << QStringLiteral("sh -c 'kill -SEGV $$'") << QStringList() << "139" << QByteArray();
    QTest::newRow("the shell itself ended by a signal")
        << QStringLiteral("kill -KILL $$") << QStringList() << "-1" << QByteArray();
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

void ScriptErrorsTest::bad_input_is_refused_data()
{
    QTest::addColumn<QString>("statement"); // in ScriptMain; `dir` is the test's folder with "/"
    QTest::addColumn<QString>("result");    // "caught: " and the error (%1 the test's folder), or "no error"

    // A device object closed while a call of it is being made (converting its arguments
    // runs the script's code): refused, never a deleted object in the engine.
    QTest::newRow("closed inside its own save_trace_as_text")
        << "var d = bc(); d.save_trace_as_text({ toString: function () { Devices.close(d); return dir + 't.txt'; } });"
        << "caught: Устройство уже закрыто";
    QTest::newRow("closed inside its own load_config_from_file")
        << "var d = bc(); d.load_config_from_file({ toString: function () { Devices.close(d); return args[1]; } });"
        << "caught: Устройство уже закрыто";
    QTest::newRow("closed inside its own dump's size")
        << "var d = bc(); d.dump(dir + 'keep.txt', 'Truncate', 0, { valueOf: function () { Devices.close(d); return 4; } });"
        << "caught: Устройство уже закрыто";
    QTest::newRow("closed inside its own dump_registers' mode")
        << "var d = bc(); d.dump_registers(dir + 'regs.txt', { toString: function () { Devices.close(d); return 'Truncate'; } });"
        << "caught: Устройство уже закрыто";

    // After Devices.close the closed object is gone (Qt Script says so); another object of
    // the same device is told the device is closed.
    QTest::newRow("the closed object used again")
        << "var d = bc(); Devices.close(d); d.run();" << "caught: cannot access member `run' of deleted QObject";
    QTest::newRow("another object of the closed device")
        << "var n = Devices.find_device_which_support_such_mode(1); var d = Devices.open(n, 'BC');"
           " var e = Devices.open_already_opened(n); Devices.close(d); e.run();"
        << "caught: Устройство уже закрыто";

    // QObject's own members are not the script's: destroyed() emitted by a script made the
    // engine drop a live object.
    QTest::newRow("destroyed() of Devices")
        << "Devices.destroyed();" << "caught: Result of expression 'Devices.destroyed' [undefined] is not a function.";
    QTest::newRow("destroyed() of a device object")
        << "var d = bc(); d.destroyed();" << "caught: Result of expression 'd.destroyed' [undefined] is not a function.";

    // File names that are not what they seem: refused before anything is opened.
    QTest::newRow("NUL in a dump's file name")
        << "bc().dump(dir + 'keep.txt\\u0000.dump', 'Truncate', 0, 4);"
        << "caught: Аргумент 1 (filename) функции dump: имя файла содержит символ NUL (код 0)";
    QTest::newRow("NUL in a register dump's file name")
        << "bc().dump_registers(dir + 'regs.txt\\u0000', 'Truncate');"
        << "caught: Аргумент 1 (filename) функции dump_registers: имя файла содержит символ NUL (код 0)";
    QTest::newRow("NUL in a trace's file name")
        << "var d = bc_with_frame(args); d.run(); d.wait_for_end(); d.save_trace_as_text(dir + 't.txt\\u0000x');"
        << "caught: Аргумент 1 (file_name) функции save_trace_as_text: имя файла содержит символ NUL (код 0)";
    QTest::newRow("lone surrogate in a file name")
        << "bc().dump_registers(dir + '\\ud800.txt', 'Truncate');"
        << "caught: Аргумент 1 (filename) функции dump_registers: имя файла содержит непарную половину "
           "суррогатной пары (U+d800)";
    QTest::newRow("empty configuration file name")
        << "bc().load_config_from_file('');" << "caught: Аргумент 1 (s) функции load_config_from_file: пустое имя файла";
    QTest::newRow("undefined as a dump's file name")
        << "bc().dump(undefined, 'Truncate', 0, 4);"
        << "caught: Аргумент 1 (filename) функции dump: ожидается имя файла (строка), получено undefined";
    QTest::newRow("NUL in a command's argument")
        << "Runtime.execute(\"printf '%s|' >\" + dir + 'out.txt', ['a\\u0000b']);"
        << "caught: Аргумент 2 (args) функции execute: аргумент команды содержит символ NUL (код 0)";

    // A pipe is never opened: the script would wait for a writer for ever.
    QTest::newRow("pipe as a configuration file")
        << "bc().load_config_from_file(dir + 'pipe');"
        << "caught: Аргумент 1 (s) функции load_config_from_file: %1/pipe - канал, сокет или устройство, а не файл";
    QTest::newRow("pipe as a dump file")
        << "bc().dump(dir + 'pipe', 'Append', 0, 4);"
        << "caught: Аргумент 1 (filename) функции dump: %1/pipe - канал, сокет или устройство, а не файл";
    QTest::newRow("pipe as a trace text file")
        << "var d = bc_with_frame(args); d.run(); d.wait_for_end(); d.save_trace_as_text(dir + 'pipe');"
        << "caught: Аргумент 1 (file_name) функции save_trace_as_text: %1/pipe - канал, сокет или устройство, а не файл";
    QTest::newRow("terminal configuration naming a pipe as its trace")
        << "open_first(2, 'RT').load_config_from_file(dir + 'pipe-trace.rtcfg');" << "no error";

    // Numbers the engine would wrap, cut or turn into 0.
    const QString any_int = QStringLiteral("ожидается целое число от -2147483648 до 2147483647, получено ");
    const QString any_uint = QStringLiteral("ожидается целое число от 0 до 4294967295, получено ");
    QTest::newRow("device number 2^32 + 1") << "Devices.open(Math.pow(2, 32) + 1, 'BC');"
                                            << "caught: Аргумент 1 (dev_num) функции open: " + any_int + "4294967297";
    QTest::newRow("device number undefined") << "Devices.get_info(undefined);"
                                             << "caught: Аргумент 1 (dev_num) функции get_info: " + any_int + "undefined";
    QTest::newRow("device number as text")
        << "Devices.open_already_opened('abc');"
        << "caught: Аргумент 1 (dev_num) функции open_already_opened: " + any_int + "строка \"abc\"";
    QTest::newRow("dump size 1.5") << "bc().dump(dir + 'keep.txt', 'Truncate', 0, 1.5);"
                                   << "caught: Аргумент 4 (size) функции dump: " + any_uint + "1.5";
    QTest::newRow("dump size NaN") << "bc().dump(dir + 'keep.txt', 'Truncate', 0, NaN);"
                                   << "caught: Аргумент 4 (size) функции dump: " + any_uint + "NaN";
    QTest::newRow("dump size 2^32") << "bc().dump(dir + 'keep.txt', 'Truncate', 0, Math.pow(2, 32));"
                                    << "caught: Аргумент 4 (size) функции dump: " + any_uint + "4294967296";
    QTest::newRow("dump address -1") << "bc().dump(dir + 'keep.txt', 'Append', -1, 4);"
                                     << "caught: Аргумент 3 (address) функции dump: " + any_uint + "-1";
    QTest::newRow("mode 0x10001")
        << "Devices.find_device_which_support_such_mode(0x10001);"
        << "caught: Аргумент 1 (mode) функции find_device_which_support_such_mode: "
           "ожидается целое число от 0 до 65535, получено 65537";
    QTest::newRow("wait 2^31") << "Runtime.wait(Math.pow(2, 31));"
                               << "caught: Аргумент 1 (ms) функции wait: " + any_int + "2147483648";
    QTest::newRow("wait NaN") << "Runtime.wait(NaN);" << "caught: Аргумент 1 (ms) функции wait: " + any_int + "NaN";

    // A dump whose read fails leaves the file as it was.
    QTest::newRow("dump past the adapter's memory, Truncate")
        << "bc().dump(dir + 'keep.txt', 'Truncate', 0, 0xffff);"
        << "caught: Диапазон дампа (адрес, слов: 0x0, 65535) выходит за пределы памяти адаптера (ADDRESS_OUT_OF_RAM)";
    QTest::newRow("dump past the adapter's memory, Append")
        << "bc().dump(dir + 'keep.txt', 'Append', 0xf00, 0x200);"
        << "caught: Диапазон дампа (адрес, слов: 0xf00, 512) выходит за пределы памяти адаптера (ADDRESS_OUT_OF_RAM)";

    // The tester takes only a tester's configuration, as the other modules take only theirs.
    QTest::newRow("tester given a BC configuration")
        << "tester().load_config_from_file(args[1]);" << "caught: Файл %1/frame.bccfg не содержит конфигурацию тестера";
}

void ScriptErrorsTest::bad_input_is_refused()
{
    QFETCH(QString, statement);
    QFETCH(QString, result);

    // Files the script must not touch, under names a cut or changed name would reach.
    QVERIFY(fixture::write_file(dir_->filePath(QStringLiteral("keep.txt")), "precious measurement log\n"));
    QVERIFY(fixture::write_file(dir_->filePath(QStringLiteral("regs.txt")), "register notes\n"));
    QVERIFY(fixture::write_file(dir_->filePath(QStringLiteral("?.txt")), "question\n"));
    const QString pipe = dir_->filePath(QStringLiteral("pipe"));
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    write_rt_config_naming_trace(dir_->filePath(QStringLiteral("pipe-trace.rtcfg")), pipe);

    QStringList before;
    const fixture::ProgramResult run = run_script(
        QStringLiteral("var dir = args[0] + '/';\n"
                       "try { %1 Runtime.log('no error'); } catch (e) { Runtime.log('caught: ' + e.message); }\n"
                       "Runtime.log('went on'); return ScriptReturnValue.ExitSuccess;")
            .arg(statement),
        [&] { before = folder_state(dir_->path()); });
    QVERIFY2(run.finished, "the program did not end");
    QCOMPARE(run.status, 0);
    QCOMPARE(folder_state(dir_->path()), before);
    if (result.contains(QStringLiteral("%1")))
        result = result.arg(dir_->path());
    QCOMPARE(QString::fromUtf8(run.standard_output), result + QStringLiteral("\nwent on\n"));
}

TAVRIN_TEST_MAIN(ScriptErrorsTest)
#include "tst_script_errors.moc"
