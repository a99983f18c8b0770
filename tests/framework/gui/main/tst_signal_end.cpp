// A termination signal ends whatever the program is busy with, and the program ends in
// seconds with the signal's status: a command a script runs with its whole process group,
// also what the command left behind; a device window's trace export, which gives up as at
// «Прервать» and leaves the file it was to replace as it was.

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/main_window.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/framework/gui/main/ready_adapters.h"
#include "tests/shared/trace/long_trace_file.h"
#include "tests/support/busy_loops.h"
#include "tests/support/files.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace {

// A stored trace this long takes a second or more to export in a Debug build.
constexpr int kExportedMessages = 500000;

// The processes whose command line matches the pattern `pattern` (pgrep -f), as the
// system lists them: number and command line of each.
QString processes_holding(const QString& pattern)
{
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-a"), QStringLiteral("-f"), pattern});
    pgrep.waitForFinished();
    return QString::fromLocal8Bit(pgrep.readAllStandardOutput()).trimmed();
}

// The device opened in `mode` and its window shown from the tree, as the user does; its
// window, or none.
QWidget* device_window(uint16_t mode)
{
    auto* main_window = static_cast<MainWindow*>(mko::core::main_window());
    DeviceTree* tree = main_window->deviceTree();
    mko::core::iface::DeviceInfo* record = fixture::ready_adapter(mode);
    if (!record || !tree->openDevice(record, mode, nullptr, false))
        return nullptr;
    main_window->setSelectedDev(record);
    emit tree->itemDoubleClicked(tree->currentItem(), 0);
    return record->control() ? record->control()->window() : nullptr;
}

// Holds this process still for a second (SIGSTOP, then SIGCONT from a helper), as a
// loaded machine can: its clocks run on, its threads do not.
void hold_this_process_still()
{
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
                                             QStringLiteral("kill -STOP %1; sleep 1; kill -CONT %1").arg(::getpid())});
}

} // namespace

class SignalEndTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void command_ends_whole_with_the_program_data();
    void command_ends_whole_with_the_program();
    void signal_stops_a_window_export_data();
    void signal_stops_a_window_export();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void SignalEndTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
}

void SignalEndTest::command_ends_whole_with_the_program_data()
{
    // The command prints "reached" once its processes are where the signal is to find
    // them. In it, %1 stands for a number no other program's command line holds (each of
    // the command's programs has it), %2 for a file the command must never write.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<bool>("to_group"); // the whole process group, as Ctrl+C in a terminal
    QTest::addColumn<QString>("before"); // "loaded": busy loops on every core; "held still": SIGSTOP, SIGCONT

    const QString ignores_term = QStringLiteral("sh -c '(trap \"\" TERM; echo reached; exec sleep %1) & wait'");
    const QString slow_handler = QStringLiteral("sh -c 'trap \"sleep 3; touch %2\" TERM; sleep %1 & echo reached; wait'");
    const QString handed_to_init = QStringLiteral("(sleep %1 &); echo reached; sleep 9%1");
    const int term = SIGTERM;
    QTest::newRow("a child that ignores SIGTERM") << ignores_term << term << false << QString();
    QTest::newRow("a child that ignores SIGTERM, on a loaded machine") << ignores_term << term << false << "loaded";
    QTest::newRow("a child that ignores SIGTERM, the program held still first")
        << ignores_term << term << false << "held still";
    QTest::newRow("Ctrl+C, a child that ignores SIGTERM") << ignores_term << int(SIGINT) << true << QString();
    QTest::newRow("a slow handler of SIGTERM") << slow_handler << term << false << QString();
    QTest::newRow("a slow handler of SIGTERM, on a loaded machine") << slow_handler << term << false << "loaded";
    QTest::newRow("a slow handler of SIGTERM, the program held still first")
        << slow_handler << term << false << "held still";
    QTest::newRow("SIGHUP, a slow handler of SIGTERM and SIGHUP")
        << "sh -c 'trap \"sleep 3; touch %2\" TERM HUP; sleep %1 & echo reached; wait'" << int(SIGHUP) << false
        << QString();
    QTest::newRow("a subshell's background child, handed to init") << handed_to_init << term << false << QString();
    QTest::newRow("Ctrl+C, a subshell's background child, handed to init")
        << handed_to_init << int(SIGINT) << true << QString();
    // A child that made a session of its own (setsid) left the command's process group;
    // the program still ends it while it is a descendant of the command.
    QTest::newRow("a setsid child") << "setsid sleep %1 & echo reached; wait" << term << false << QString();
    QTest::newRow("a setsid child that ignores SIGTERM")
        << "setsid sh -c 'trap \"\" TERM; echo reached; exec sleep %1' & wait" << term << false << QString();
}

// Nothing of a command the script runs is left once the program has ended on a signal:
// the program ends the command's whole process group and what its members started, asks
// first and kills what stays. Each row is judged by the system's own lists, not by the
// program: its status, how soon it ended, no process holding the command's number, the
// file a slow handler would write never written, and the temporary folder left empty.
void SignalEndTest::command_ends_whole_with_the_program()
{
    QFETCH(QString, command);
    QFETCH(int, signal_number);
    QFETCH(bool, to_group);
    QFETCH(QString, before);

    static int rows = 0;
    const QString number = QStringLiteral("3%1%2").arg(++rows, 2, 10, QLatin1Char('0')).arg(QCoreApplication::applicationPid());
    const QString flag = dir_->filePath(QStringLiteral("flag"));
    const QString temporary = dir_->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary));
    const QString file = dir_->filePath(QStringLiteral("script.js"));
    // In the script's text, not on the program's command line, where the number would be too.
    QString quoted = QString(command).replace(QLatin1String("%1"), number).replace(QLatin1String("%2"), flag);
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("'"), QLatin1String("\\'"));
    QVERIFY(fixture::write_file(file, QStringLiteral("function ScriptMain(args) {\n"
                                                     "  Runtime.execute('%1', []);\n"
                                                     "  Runtime.log('after the command');\n"
                                                     "  return ScriptReturnValue.ExitSuccess;\n"
                                                     "}\n")
                                          .arg(quoted)
                                          .toUtf8()));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    fixture::ProgramProcess program({QStringLiteral("--sim=only"), QStringLiteral("--temporary-workspace"),
                                     QStringLiteral("--tempdir=") + dir_->path(), QStringLiteral("--run-script=") + file},
                                    dir_->filePath(QStringLiteral("log.txt")), dir_->path(), environment, 0, to_group);
    const QByteArray reached = program.next_line(30000);
    QVERIFY2(reached.startsWith("reached"), reached.constData());
    QVERIFY2(!processes_holding(QStringLiteral("sleep 9?") + number).isEmpty(), "the command's processes are not there to end");

    std::unique_ptr<fixture::BusyLoops> loops;
    if (before == QLatin1String("loaded"))
        loops = std::make_unique<fixture::BusyLoops>(QThread::idealThreadCount());
    else if (before == QLatin1String("held still"))
        program.hold_still(1000);

    // Generous for a loaded machine built with sanitizers: the command is given a second.
    constexpr int kEndsWithinMs = 15000;
    QElapsedTimer since_signal;
    since_signal.start();
    const fixture::ProgramResult ended = to_group ? program.end_group_by_signal(signal_number, kEndsWithinMs)
                                                  : program.end_by_signal(signal_number, kEndsWithinMs);
    const qint64 took = since_signal.elapsed();
    // Looked at the moment the program has ended, before anything else could end them.
    const QString left = processes_holding(QStringLiteral("sleep 9?") + number);
    loops.reset();
    QVERIFY2(ended.finished, "the program crashed or did not end");
    QCOMPARE(ended.status, 128 + signal_number);
    QVERIFY2(took < kEndsWithinMs, qPrintable(QStringLiteral("ended %1 ms after the signal").arg(took)));
    QCOMPARE(QString::fromUtf8(ended.standard_output), QString());
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still running after the end: ") + left));
    QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // A handler left running would write its file 3 s after the signal.
    if (command.contains(QLatin1String("%2"))) {
        QTest::qWait(4000);
        QVERIFY2(!QFileInfo::exists(flag), "the command went on after the program's end");
    }
}

void SignalEndTest::signal_stops_a_window_export_data()
{
    QTest::addColumn<int>("mode");           // the device's: 1 controller, 2 terminal, 4 monitor
    QTest::addColumn<QString>("tabs");       // the window's tab widget
    QTest::addColumn<int>("trace_tab");      // the index of its trace tab
    QTest::addColumn<QString>("import_button");// the window's import button
    QTest::addColumn<QString>("export_button");// the window's export button
    QTest::addColumn<QString>("filter");     // chosen in the save dialog
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<QString>("before"); // "loaded": busy loops on every core; "held still": SIGSTOP, SIGCONT
    QTest::addColumn<bool>("by_script"); // the script's save_trace_as_text on the window's device, not the button

    const QString text = QStringLiteral("Текстовой файл (*.txt)");
    const QString terminal = QStringLiteral("terminal window, ");
    const QString monitor = QStringLiteral("monitor window, ");
    const QString controller = QStringLiteral("controller window, ");
    const auto row = [](const QString& name) -> QTestData& { return QTest::newRow(qPrintable(name)); };
    row(terminal + "text, SIGTERM") << 2 << "tabWidget" << 0 << "importTrace_" << "exportTrace_" << text << "txt"
                                    << int(SIGTERM) << QString() << false;
    row(terminal + "text, SIGTERM, on a loaded machine")
        << 2 << "tabWidget" << 0 << "importTrace_" << "exportTrace_" << text << "txt" << int(SIGTERM) << "loaded" << false;
    row(terminal + "text, SIGTERM, the program held still first")
        << 2 << "tabWidget" << 0 << "importTrace_" << "exportTrace_" << text << "txt" << int(SIGTERM) << "held still" << false;
    row(terminal + "trace file, SIGINT") << 2 << "tabWidget" << 0 << "importTrace_" << "exportTrace_"
                                         << "Файл с трассой (*.rttrc)" << "rttrc" << int(SIGINT) << QString() << false;
    row(monitor + "text, SIGHUP") << 4 << "tabWidget_" << 0 << "import_" << "export_" << text << "txt" << int(SIGHUP)
                                  << QString() << false;
    row(monitor + "trace file, SIGTERM") << 4 << "tabWidget_" << 0 << "import_" << "export_"
                                         << "Файл с трассой (*.mttrc)" << "mttrc" << int(SIGTERM) << QString() << false;
    row(controller + "text, SIGTERM") << 1 << "tabWidget" << 1 << "import_" << "export_" << text << "txt"
                                      << int(SIGTERM) << QString() << false;
    row(controller + "trace file, SIGTERM") << 1 << "tabWidget" << 1 << "import_" << "export_"
                                            << "Файл с трассой (*.bctrc)" << "bctrc" << int(SIGTERM) << QString() << false;
    // The script is stopped where it is: it neither goes on as if the file were written nor
    // is told of an error.
    row(monitor + "a script's text export, SIGTERM") << 4 << "tabWidget_" << 0 << "import_" << "export_" << text
                                                      << "txt" << int(SIGTERM) << QString() << true;
}

// A termination signal while a device window exports its trace, in the program with its
// real windows: the export gives up as at «Прервать», the file the export was to replace
// stays as it was, and the program ends in seconds with the signal's status instead of
// waiting for the whole export.
void SignalEndTest::signal_stops_a_window_export()
{
    QFETCH(int, mode);
    QFETCH(QString, tabs);
    QFETCH(int, trace_tab);
    QFETCH(QString, import_button);
    QFETCH(QString, export_button);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    QFETCH(int, signal_number);
    QFETCH(QString, before);
    QFETCH(bool, by_script);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("stored.") + suffix);
    fixture::write_long_trace(source, kExportedMessages, uint16_t(mode));
    // The export's own folder: the earlier export and nothing else.
    const QString exports = dir.filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(exports));
    const QString target = QDir(exports).filePath(QStringLiteral("export.") + suffix);
    const QByteArray earlier = "an earlier export, kept\n";
    QVERIFY(fixture::write_file(target, earlier));

    fixture::ScopedOpenFileDialog open_answer(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) { return source; });
    fixture::ScopedSaveFileDialog save_answer(
        [&](QWidget*, const QString&, const QString&, const QString&, QString* selected, QFileDialog::Options) {
            if (selected)
                *selected = filter;
            return target;
        });
    // A box or a question (none should come) is answered at once, so the run cannot hang.
    QStringList messages;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& shown) { messages << shown; });
    fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString& question) {
        messages << question;
        return true;
    });

    // The script waits for the device to show the stored trace, then takes it (the one
    // device open and not running: a script's state 3) and saves its trace as text.
    const QString flag = dir.filePath(QStringLiteral("imported"));
    const QString script = dir.filePath(QStringLiteral("save.js"));
    QVERIFY(fixture::write_file(script, QStringLiteral("function ScriptMain(args) {\n"
                                                       "  while (Runtime.execute('test', ['-e', '%1']) != 0)\n"
                                                       "    Runtime.wait(20);\n"
                                                       "  var n = 0;\n"
                                                       "  while (n < Devices.ndevices() && Devices.get_info(n).state != 3)\n"
                                                       "    ++n;\n"
                                                       "  var device = Devices.open_already_opened(n);\n"
                                                       "  try {\n"
                                                       "    device.save_trace_as_text('%2');\n"
                                                       "    Runtime.log('saved');\n"
                                                       "  } catch (e) {\n"
                                                       "    Runtime.log('error: ' + e);\n"
                                                       "  }\n"
                                                       "  return ScriptReturnValue.ExitSuccess;\n"
                                                       "}\n")
                                            .arg(flag, target)
                                            .toUtf8()));
    const QString output = dir.filePath(QStringLiteral("output.txt"));
    QStringList arguments{QStringLiteral("--sim=only"), QStringLiteral("--temporary-workspace"),
                          QStringLiteral("--tempdir=") + dir.path()};
    if (by_script)
        arguments << QStringLiteral("--output-to-file=") + output << QStringLiteral("--run-script=") + script;

    std::unique_ptr<fixture::BusyLoops> loops;
    bool imported = false;
    bool signalled = false;
    QElapsedTimer since_signal;
    QTimer during_export;
    during_export.setInterval(1);
    const int status = fixture::run_in_process(arguments, [&] {
            QWidget* window = device_window(uint16_t(mode));
            auto* tab_widget = window ? window->findChild<QTabWidget*>(tabs) : nullptr;
            if (!tab_widget)
                return;
            tab_widget->setCurrentIndex(trace_tab);
            fixture::RecordedMessages sink;
            mko::core::Output::ScopedHandler recording(&sink);
            window->findChild<QAbstractButton*>(import_button)->click();
            imported = window->findChild<QProgressDialog*>() == nullptr && sink.texts.isEmpty();
            if (!imported)
                return;
            // Once the export's box is there, the export runs: the signal comes then.
            QObject::connect(&during_export, &QTimer::timeout, [&, window] {
                if (signalled || !window->findChild<QProgressDialog*>())
                    return;
                during_export.stop();
                if (before == QLatin1String("loaded"))
                    loops = std::make_unique<fixture::BusyLoops>(QThread::idealThreadCount());
                else if (before == QLatin1String("held still"))
                    hold_this_process_still();
                signalled = true;
                since_signal.start();
                ::kill(::getpid(), signal_number);
            });
            during_export.start();
            if (by_script)
                fixture::write_file(flag, "imported");
            else
                window->findChild<QAbstractButton*>(export_button)->click();
            messages << sink.texts;
        });
    const qint64 took = signalled ? since_signal.elapsed() : -1;
    loops.reset();

    QVERIFY(imported);
    QVERIFY2(signalled, "the export never showed its box");
    QCOMPARE(status, 128 + signal_number);
    // Generous for a loaded machine built with sanitizers: the export stops at once, and
    // the devices close as at any end.
    constexpr qint64 kEndsWithinMs = 15000;
    QVERIFY2(took < kEndsWithinMs, qPrintable(QStringLiteral("the program ended %1 ms after the signal").arg(took)));
    QCOMPARE(messages, QStringList());
    if (by_script)
        QCOMPARE(QString::fromLocal8Bit(fixture::file_bytes(output)), QString());
    // The earlier export stays, byte for byte, and no part of the new one is left beside it.
    QCOMPARE(fixture::file_bytes(target), earlier);
    QCOMPARE(QDir(exports).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("export.") + suffix});
}

TAVRIN_TEST_MAIN(SignalEndTest)
#include "tst_signal_end.moc"
