// A termination signal leaves the project as Файл → Выход leaves it: a device open at that
// moment is remembered open (4), one running as running (5), and the next start opens them
// again and offers, ticked, to run again what ran; a device a script closed stays closed (2),
// and so does every other, also one whose adapter this run did not find (0). So do the other
// ends of a run with a script: the user's Выход while the script runs, and the script's own
// end, whatever it returns or raises.
// The tavrin executable, started without a screen, is ended by SIGTERM, SIGINT or SIGHUP
// after its autostart ran again the two terminals a project left running, and after scripts
// that leave a terminal open, leave it running, still run holding it running, or closed it;
// on the short simulated set, where the devices the project left running or open have no
// adapter and nothing opens; and the program in the test's own process, whose autostart
// question the user answers with one of two terminals unticked, or whose project the user
// saves under a new name, answering «Да» to switching its running devices off, or gives up
// for a new, another or a saved-as project that then fails, before a signal or a crash; the
// program in the test's own process ended by Ctrl+Q, Файл → Выход or the window's close
// button while its script waits; and the executable whose script stops the terminal the
// start opened again and ends. Each is judged on the project file and on what the next start
// opens again.

#include "framework/core/MKOApplication.h"
#include "framework/core/base/main_window.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/running_script.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/gui/main/left_open_project.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/framework/gui/main/user_exit.h"
#include "tests/support/files.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <csignal>

namespace {

// Two adapters of the simulated set that work as terminals.
const char kFirst[] = "PCI#2#8";
const char kSecond[] = "PCI#2#10";

// Generous for a loaded machine built with sanitizers, as for every other end by a signal.
constexpr int kEndsWithinMs = 15000;

// args[0] the adapter's name; args[1] what the script does with the terminal it opens there:
// "open" leaves it open, "run" runs it, "close" closes it again (each then hands the program
// to the user), "hold" runs it and waits without end. It says "ready" once it got there.
const char kTerminalScript[] =
    "function ScriptMain(args) {\n"
    "  var n = -1;\n"
    "  for (var i = 0; i < Devices.ndevices(); ++i) if (Devices.get_info(i).name == args[0]) n = i;\n"
    "  var terminal = Devices.open(n, 'RT');\n"
    "  if (args[1] == 'run' || args[1] == 'hold') terminal.run();\n"
    "  if (args[1] == 'close') Devices.close(terminal);\n"
    "  Runtime.log('ready');\n"
    "  while (args[1] == 'hold') Runtime.wait(100);\n"
    "  Runtime.log('not stopped');\n"
    "  return ScriptReturnValue.ContinueExecution;\n"
    "}\n";

// Hands the program to the user at once, once it says "ready": the start-up is over.
const char kHandOverScript[] = "function ScriptMain(args) {\n"
                               "  Runtime.log('ready');\n"
                               "  return ScriptReturnValue.ContinueExecution;\n"
                               "}\n";

// The project as a user left it: a terminal running, a controller open, a monitor running and
// a tester open, each in a configuration of its own; every other adapter closed.
const struct LeftDevice {
    const char* adapter;
    uint16_t mode;
    int state;
} kLeftAsFound[] = {{"PCI#2#8", 2, 5}, {"PCI#2#10", 1, 4}, {"PCI#2#11", 4, 5}, {"PCI#3#13", 0x20, 4}};

// A project whose terminal ran and whose monitor was open, as a signal leaves it after a
// script left them so.
const LeftDevice kTerminalRanMonitorOpen[] = {{kFirst, 2, 5}, {kSecond, 4, 4}};

// What the next start offers for that project when both are written open, neither to run.
const QStringList kBothOpenNoneToRun{QStringLiteral("[ ] %1 ОУ").arg(QLatin1String(kFirst)),
                                     QStringLiteral("[ ] %1 MT").arg(QLatin1String(kSecond))};

// Waits for the program's end without end.
const char kWaitingScript[] = "function ScriptMain(args) {\n"
                              "  while (true)\n"
                              "    Runtime.wait(100);\n"
                              "}\n";

// Takes the terminal the start opened again on the adapter args[0], runs it 300 ms, stops it,
// says "stopped", then ends as args[1] says: "success", "failure", "number" (returns 5),
// "nothing" (returns no value), "error" (raises an error it does not catch), "continue"
// (hands the program to the user), else waits without end.
const char kStoppingScript[] =
    "function ScriptMain(args) {\n"
    "  var n = -1;\n"
    "  for (var i = 0; i < Devices.ndevices(); ++i) if (Devices.get_info(i).name == args[0]) n = i;\n"
    "  var terminal = Devices.open_already_opened(n);\n"
    "  terminal.run();\n"
    "  Runtime.wait(300);\n"
    "  terminal.stop();\n"
    "  Runtime.log('stopped');\n"
    "  if (args[1] == 'success') return ScriptReturnValue.ExitSuccess;\n"
    "  if (args[1] == 'failure') return ScriptReturnValue.ExitFailure;\n"
    "  if (args[1] == 'number') return 5;\n"
    "  if (args[1] == 'nothing') return;\n"
    "  if (args[1] == 'error') throw new Error('gave up');\n"
    "  if (args[1] == 'continue') return ScriptReturnValue.ContinueExecution;\n"
    "  while (true) Runtime.wait(100);\n"
    "}\n";

// The question of a project command while devices run.
const char kRunningQuestion[] = "Имеются работающие устройства,\nвы уверены, что хотите закрыть текущий проект ?";

// Lists the adapters the start opened again, one line each: name and script state (3 open).
const char kReopenedScript[] =
    "function ScriptMain(args) {\n"
    "  for (var i = 0; i < Devices.ndevices(); ++i)\n"
    "    if (Devices.get_info(i).state > 2) Runtime.log(Devices.get_info(i).name + ' ' + Devices.get_info(i).state);\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

class Stand {
public:
    Stand() : project_(dir_.filePath(QStringLiteral("stand.mkows"))), log_(dir_.filePath(QStringLiteral("run.log"))) {}

    QString project() const { return project_; }
    QString folder() const { return dir_.path(); }
    QString log() const { return log_; }
    // The program on every simulated adapter (`sim` "only") or on the short set ("shortset"),
    // on the project `file` (the stand's own when none is given).
    QStringList on_project(const QString& file = QString(), const char* sim = "only") const
    {
        return {QStringLiteral("--sim=") + QLatin1String(sim),
                QStringLiteral("--workspace=") + (file.isEmpty() ? project_ : file),
                QStringLiteral("--tempdir=") + dir_.path()};
    }
    QString write_script(const char* name, const char* text) const
    {
        const QString file = dir_.filePath(QLatin1String(name));
        return fixture::write_file(file, text) ? file : QString();
    }

    // A project the program wrote, with both terminals left running in a configuration of
    // their own (terminal 5 and 6), as Выход leaves it.
    bool left_running()
    {
        if (!written_by_program())
            return false;
        int address = 5;
        for (const char* adapter : {kFirst, kSecond}) {
            RTConfig config;
            config.AllConf_.set_rtAddrv(address++);
            const mko::DevConfigID stored = fixture::store_config_of(project_, config, adapter);
            if (stored.confno < 0 || !fixture::mark_left_open(project_, 2, adapter, stored, 5))
                return false;
        }
        return true;
    }

    // A project the program wrote, left as kLeftAsFound says, with the standard configuration
    // of each module.
    bool left_as_found() { return left_as(kLeftAsFound); }

    // A project the program wrote, left as `devices` say, with the standard configuration of
    // each module.
    template <size_t N>
    bool left_as(const LeftDevice (&devices)[N])
    {
        if (!written_by_program())
            return false;
        for (const LeftDevice& device : devices) {
            const std::unique_ptr<mko::core::DeviceConfig> config = fixture::module_config(device.mode);
            config->mode = device.mode;
            const mko::DevConfigID stored = fixture::store_config_of(project_, *config, device.adapter);
            if (stored.confno < 0 || !fixture::mark_left_open(project_, device.mode, device.adapter, stored, device.state))
                return false;
        }
        return true;
    }

    // The demand states the project file `file` holds for the devices of kLeftAsFound, in
    // that order.
    static QList<int> stored_states(const QString& file)
    {
        QList<int> states;
        for (const LeftDevice& device : kLeftAsFound)
            states << fixture::stored_demand_state(file, QLatin1String(device.adapter));
        return states;
    }

    // The next start without a screen and without a script, on the simulated adapters `sim`
    // names: the devices its autostart lists, "[x] NAME MODE" (ticked: run again) or "[ ] NAME
    // MODE", in the list's order. The program is ended once it printed them.
    QStringList autostart_list(const char* sim = "only")
    {
        fixture::ProgramProcess next(on_project(QString(), sim), log_, folder());
        if (next.next_error_line_with("Автозапуск").isEmpty())
            return {QStringLiteral("no list")};
        QStringList listed;
        for (;;) {
            const QString line = QString::fromLocal8Bit(next.next_error_line()).trimmed();
            if (!line.startsWith(QLatin1Char('[')))
                break;
            listed << line.left(4) + line.mid(4).section(QLatin1Char(' '), 0, 1); // the box, name and mode
        }
        next.terminate(kEndsWithinMs);
        return listed;
    }

    // What a script sees opened again at the next start on every adapter, on the project `file`
    // (the stand's own when none is given): "NAME 3" lines.
    QByteArray reopened_at_next_start(const QString& file = QString())
    {
        const QString script = write_script("reopened.js", kReopenedScript);
        const fixture::ProgramResult run = fixture::run_program_process(
            on_project(file) + QStringList{QStringLiteral("--run-script=") + script}, folder(), log_);
        return run.status == 0 ? run.standard_output : "status " + QByteArray::number(run.status);
    }

private:
    // The stand's project as the program writes it, every device closed.
    bool written_by_program()
    {
        const QString script = write_script("end.js", "function ScriptMain(args) { return ScriptReturnValue.ExitSuccess; }\n");
        return fixture::run_program_process(on_project() + QStringList{QStringLiteral("--run-script=") + script},
                                            folder(), log_)
                   .status
            == 0;
    }

    QTemporaryDir dir_;
    QString project_;
    QString log_;
};

// Ends `program` by `signal_number`: whether it ended within the time with the signal's status;
// why not in `failure`.
bool ended_by(fixture::ProgramProcess& program, int signal_number, QString& failure)
{
    QElapsedTimer since_signal;
    since_signal.start();
    const fixture::ProgramResult ended = program.end_by_signal(signal_number, kEndsWithinMs);
    const qint64 took = since_signal.elapsed();
    if (!ended.finished || ended.status != 128 + signal_number || took >= kEndsWithinMs)
        failure = QStringLiteral("ended %1 with status %2 after %3 ms: %4")
                      .arg(ended.finished ? QString() : QStringLiteral("not")).arg(ended.status).arg(took)
                      .arg(QString::fromLocal8Bit(ended.standard_error.right(400)));
    else if (!ended.standard_output.isEmpty())
        failure = QStringLiteral("the script went on: ") + QString::fromLocal8Bit(ended.standard_output);
    return failure.isEmpty();
}

} // namespace

class SignalKeepsDevicesTest : public QObject {
    Q_OBJECT
private slots:
    void autostarted_terminals_stay_running_data();
    void autostarted_terminals_stay_running();
    void restart_answer_is_written_at_once();
    void scripts_terminal_kept_as_it_was_data();
    void scripts_terminal_kept_as_it_was();
    void absent_adapters_written_as_exit_writes_them_data();
    void absent_adapters_written_as_exit_writes_them();
    void saved_as_project_keeps_devices_switched_off_data();
    void saved_as_project_keeps_devices_switched_off();
    void failed_command_keeps_devices_switched_off_data();
    void failed_command_keeps_devices_switched_off();
    void exit_beside_a_script_keeps_devices_as_they_stand_data();
    void exit_beside_a_script_keeps_devices_as_they_stand();
    void scripts_own_end_keeps_devices_as_they_stand_data();
    void scripts_own_end_keeps_devices_as_they_stand();
};

void SignalKeepsDevicesTest::autostarted_terminals_stay_running_data()
{
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

// A rig stopped by its service manager and started again: what ran runs again.
void SignalKeepsDevicesTest::autostarted_terminals_stay_running()
{
    QFETCH(int, signal_number);

    Stand stand;
    QVERIFY(stand.left_running());
    {
        fixture::ProgramProcess program(stand.on_project(), stand.log(), stand.folder());
        QVERIFY(!program.next_error_line_with("Автозапуск").isEmpty());
        // The question is answered as OK answers it and both run again; the event loop turns.
        QTest::qWait(3000);
        QString failure;
        QVERIFY2(ended_by(program, signal_number, failure), qPrintable(failure));
    }
    QCOMPARE(fixture::stored_demand_state(stand.project(), QLatin1String(kFirst)), int(mko::core::dsRunning));
    QCOMPARE(fixture::stored_demand_state(stand.project(), QLatin1String(kSecond)), int(mko::core::dsRunning));
    QCOMPARE(stand.autostart_list(), (QStringList{QStringLiteral("[x] %1 ОУ").arg(QLatin1String(kFirst)),
                                                   QStringLiteral("[x] %1 ОУ").arg(QLatin1String(kSecond))}));
}

// The user unticks one of the two terminals in the autostart's question: the project holds the
// answer at once, and a signal then keeps the one not run open and the other running.
void SignalKeepsDevicesTest::restart_answer_is_written_at_once()
{
    Stand stand;
    QVERIFY(stand.left_running());
    QStringList asked;
    const fixture::ScopedDialogRunner answer([&](QDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>();
        if (!list || list->count() != 2)
            return int(QDialog::Rejected);
        for (int row = 0; row < list->count(); ++row)
            asked << list->item(row)->text().section(QLatin1Char(' '), 0, 0);
        list->item(0)->setCheckState(Qt::Unchecked);
        dialog.accept();
        return int(QDialog::Accepted);
    });
    int first_after_answer = -1;
    int second_after_answer = -1;
    const int status = fixture::run_in_process(stand.on_project(), [&] {
        // The autostart is over once the event loop runs.
        first_after_answer = fixture::stored_demand_state(stand.project(), QLatin1String(kFirst));
        second_after_answer = fixture::stored_demand_state(stand.project(), QLatin1String(kSecond));
        fixture::end_by_signal(SIGTERM);
    });
    QCOMPARE(status, 128 + SIGTERM);
    QCOMPARE(asked, (QStringList{QLatin1String(kFirst), QLatin1String(kSecond)}));
    QCOMPARE(first_after_answer, int(mko::core::dsPaused));
    QCOMPARE(second_after_answer, int(mko::core::dsRunning));
    QCOMPARE(fixture::stored_demand_state(stand.project(), QLatin1String(kFirst)), int(mko::core::dsPaused));
    QCOMPARE(fixture::stored_demand_state(stand.project(), QLatin1String(kSecond)), int(mko::core::dsRunning));
    QCOMPARE(stand.autostart_list(), (QStringList{QStringLiteral("[ ] %1 ОУ").arg(QLatin1String(kFirst)),
                                                   QStringLiteral("[x] %1 ОУ").arg(QLatin1String(kSecond))}));
}

void SignalKeepsDevicesTest::scripts_terminal_kept_as_it_was_data()
{
    QTest::addColumn<QString>("what"); // what the script does with its terminal
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<int>("stored");          // the terminal's demand state in the file afterwards
    QTest::addColumn<QStringList>("listed");  // the next start's autostart list; empty: none

    const QString ticked = QStringLiteral("[x] %1 ОУ").arg(QLatin1String(kFirst));
    const QString unticked = QStringLiteral("[ ] %1 ОУ").arg(QLatin1String(kFirst));
    QTest::newRow("left open, SIGTERM") << "open" << SIGTERM << 4 << QStringList{unticked};
    QTest::newRow("left open, SIGINT") << "open" << SIGINT << 4 << QStringList{unticked};
    QTest::newRow("left running, SIGTERM") << "run" << SIGTERM << 5 << QStringList{ticked};
    QTest::newRow("held running by the script, SIGINT") << "hold" << SIGINT << 5 << QStringList{ticked};
    QTest::newRow("held running by the script, SIGHUP") << "hold" << SIGHUP << 5 << QStringList{ticked};
    QTest::newRow("closed, SIGTERM") << "close" << SIGTERM << 2 << QStringList();
    QTest::newRow("closed, SIGINT") << "close" << SIGINT << 2 << QStringList();
}

void SignalKeepsDevicesTest::scripts_terminal_kept_as_it_was()
{
    QFETCH(QString, what);
    QFETCH(int, signal_number);
    QFETCH(int, stored);
    QFETCH(QStringList, listed);

    Stand stand;
    const QString script = stand.write_script("terminal.js", kTerminalScript);
    QVERIFY(!script.isEmpty());
    {
        fixture::ProgramProcess program(stand.on_project() + QStringList{QStringLiteral("--run-script=") + script,
                                                                         QStringLiteral("--script-arg=") + QLatin1String(kFirst),
                                                                         QStringLiteral("--script-arg=") + what},
                                        stand.log(), stand.folder());
        QCOMPARE(program.next_line(), QByteArray("ready\n"));
        if (what != QLatin1String("hold"))
            QCOMPARE(program.next_line(), QByteArray("not stopped\n"));
        QString failure;
        QVERIFY2(ended_by(program, signal_number, failure), qPrintable(failure));
    }
    QCOMPARE(fixture::stored_demand_state(stand.project(), QLatin1String(kFirst)), stored);
    if (listed.isEmpty())
        QCOMPARE(stand.reopened_at_next_start(), QByteArray()); // nothing opened again, so no list
    else
        QCOMPARE(stand.autostart_list(), listed);
}

void SignalKeepsDevicesTest::absent_adapters_written_as_exit_writes_them_data()
{
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

// A run on the short simulated set: the project's monitor and tester have no adapter, so
// nothing was opened again. A signal writes every device as Выход writes it: the present
// ones closed (2), the absent ones missing (0); the next start on every adapter opens none.
void SignalKeepsDevicesTest::absent_adapters_written_as_exit_writes_them()
{
    QFETCH(int, signal_number);

    Stand stand;
    QVERIFY(stand.left_as_found());
    const QString script = stand.write_script("hand_over.js", kHandOverScript);
    QVERIFY(!script.isEmpty());
    {
        fixture::ProgramProcess program(stand.on_project(QString(), "shortset")
                                            + QStringList{QStringLiteral("--run-script=") + script},
                                        stand.log(), stand.folder());
        QCOMPARE(program.next_line(), QByteArray("ready\n"));
        QString failure;
        QVERIFY2(ended_by(program, signal_number, failure), qPrintable(failure));
    }
    QCOMPARE(Stand::stored_states(stand.project()),
             (QList<int>{mko::core::dsReady, mko::core::dsReady, mko::core::dsMissing, mko::core::dsMissing}));
    QCOMPARE(stand.reopened_at_next_start(), QByteArray());
}

void SignalKeepsDevicesTest::saved_as_project_keeps_devices_switched_off_data()
{
    QTest::addColumn<bool>("crash"); // the program killed (SIGKILL) right after the save; else SIGTERM
    QTest::newRow("then SIGTERM") << false;
    QTest::newRow("then SIGKILL") << true;
}

// The project's devices run again after the autostart; the user saves the project under a new
// name and answers «Да» to switching the running devices off. The new project says every device
// closed at once: a crash then (what the file holds right after the save) or a signal leaves
// nothing to open at the next start.
void SignalKeepsDevicesTest::saved_as_project_keeps_devices_switched_off()
{
    QFETCH(bool, crash);

    Stand stand;
    QVERIFY(stand.left_as_found());
    const QString saved_as = QDir(stand.folder()).filePath(QStringLiteral("saved_as.mkows"));
    const QString crashed = QDir(stand.folder()).filePath(QStringLiteral("crashed.mkows"));
    QStringList questions;
    const fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString& question) {
        questions << question;
        return true;
    });
    const fixture::ScopedSaveFileDialog answer(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) { return saved_as; });
    int open_before = 0;
    int running_before = 0;
    int open_after = -1;
    QString project_after;
    const int status = fixture::run_in_process(stand.on_project(), [&] {
        mko::core::DeviceMgr& devices = *mko::core::MKOApplication::instance()->device_mgr();
        for (int i = 0; i < devices.device_count(); ++i) {
            open_before += devices.device_at(i)->control() != nullptr;
            running_before += devices.device_at(i)->is_running();
        }
        mko::core::main_window()->findChild<QAction*>(QStringLiteral("saveAsAct_"))->trigger();
        project_after = mko::core::MKOApplication::instance()->project_file();
        open_after = 0;
        for (int i = 0; i < devices.device_count(); ++i)
            open_after += devices.device_at(i)->control() != nullptr;
        // What a crash or a power cut leaves of the project: the file as it stands now.
        QVERIFY(fixture::write_file(crashed, fixture::file_bytes(saved_as)));
        if (!crash)
            fixture::end_by_signal(SIGTERM);
    });
    const QString judged = crash ? crashed : saved_as;
    QCOMPARE(status, crash ? 0 : 128 + SIGTERM);
    QCOMPARE(open_before, 4);
    QCOMPARE(running_before, 2);
    QCOMPARE(questions, QStringList{QString::fromUtf8(kRunningQuestion)});
    QCOMPARE(project_after, saved_as);
    QCOMPARE(open_after, 0);
    QCOMPARE(Stand::stored_states(judged),
             (QList<int>{mko::core::dsReady, mko::core::dsReady, mko::core::dsReady, mko::core::dsReady}));
    QCOMPARE(stand.reopened_at_next_start(judged), QByteArray());
    // The file under the old name, written as it was left, says so too.
    QCOMPARE(Stand::stored_states(stand.project()),
             (QList<int>{mko::core::dsReady, mko::core::dsReady, mko::core::dsReady, mko::core::dsReady}));
}

void SignalKeepsDevicesTest::failed_command_keeps_devices_switched_off_data()
{
    QTest::addColumn<QString>("command"); // the action of the file menu
    QTest::addColumn<bool>("spoiled");    // the chosen file is spoiled, else a folder takes its name
    QTest::newRow("new project, a folder where the file was to be") << "newAct_" << false;
    QTest::newRow("open, the file no project any more") << "openAct_" << true;
    QTest::newRow("save as, a folder where the file was to be") << "saveAsAct_" << false;
}

// A project command that fails once it switched the devices off (the file it chose changed
// while the user answered «Да»): the project of before stays open, its devices closed, and its
// file says so at once. A crash then (the file as it stands) or a signal leaves nothing to open
// at the next start.
void SignalKeepsDevicesTest::failed_command_keeps_devices_switched_off()
{
    QFETCH(QString, command);
    QFETCH(bool, spoiled);

    Stand stand;
    QVERIFY(stand.left_as_found());
    const QString chosen = QDir(stand.folder()).filePath(QStringLiteral("chosen.mkows"));
    if (spoiled) // a project that opens when it is chosen
        QVERIFY(fixture::write_file(chosen, fixture::file_bytes(stand.project())));
    const auto choose = [&](QWidget*, const QString&, const QString&, const QString&, QString*,
                            QFileDialog::Options) { return chosen; };
    const fixture::ScopedSaveFileDialog save_answer(choose);
    const fixture::ScopedOpenFileDialog open_answer(choose);
    QStringList questions;
    const fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString& question) {
        questions << question;
        // The file chosen a moment ago can no longer be taken.
        if (spoiled)
            fixture::write_file(chosen, "no project");
        else
            QDir().mkpath(chosen);
        return true;
    });
    QStringList boxes;
    const fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    QString project_after;
    int open_after = -1;
    QList<int> crashed;
    const int status = fixture::run_in_process(stand.on_project(), [&] {
        mko::core::main_window()->findChild<QAction*>(command)->trigger();
        project_after = mko::core::MKOApplication::instance()->project_file();
        mko::core::DeviceMgr& devices = *mko::core::MKOApplication::instance()->device_mgr();
        open_after = 0;
        for (int i = 0; i < devices.device_count(); ++i)
            open_after += devices.device_at(i)->control() != nullptr;
        crashed = Stand::stored_states(stand.project());
        fixture::end_by_signal(SIGTERM);
    });
    QCOMPARE(status, 128 + SIGTERM);
    QCOMPARE(questions, QStringList{QString::fromUtf8(kRunningQuestion)});
    QCOMPARE(boxes.size(), 1); // the command's failure
    QCOMPARE(project_after, stand.project());
    QCOMPARE(open_after, 0);
    const QList<int> closed{mko::core::dsReady, mko::core::dsReady, mko::core::dsReady, mko::core::dsReady};
    QCOMPARE(crashed, closed);
    QCOMPARE(Stand::stored_states(stand.project()), closed);
    QCOMPARE(stand.reopened_at_next_start(), QByteArray());
}

void SignalKeepsDevicesTest::exit_beside_a_script_keeps_devices_as_they_stand_data()
{
    QTest::addColumn<QString>("route"); // how the program is ended: as end_by_user says, or "SIGTERM"
    QTest::addColumn<int>("status");
    QTest::newRow("Ctrl+Q") << "keys" << 2;
    QTest::newRow("Файл → Выход") << "menu" << 2;
    QTest::newRow("the window's close button") << "close" << 2;
    QTest::newRow("SIGTERM") << "SIGTERM" << 128 + SIGTERM;
}

// A start with a script on a project whose terminal ran and whose monitor was open opens both
// again, neither started. The user ends the program while the script waits: the project holds
// both as they stood then, open (4), as the same start ended by a signal writes them, and the
// next start opens both again and runs neither.
void SignalKeepsDevicesTest::exit_beside_a_script_keeps_devices_as_they_stand()
{
    QFETCH(QString, route);
    QFETCH(int, status);

    Stand stand;
    QVERIFY(stand.left_as(kTerminalRanMonitorOpen));
    const QString script = stand.write_script("waiting.js", kWaitingScript);
    QVERIFY(!script.isEmpty());
    int open_before = 0;
    const int ended = fixture::run_in_process(
        stand.on_project() << QStringLiteral("--run-script=") + script,
        [] { return mko::core::script_running(); },
        [&] {
            mko::core::DeviceMgr& devices = *mko::core::MKOApplication::instance()->device_mgr();
            for (int i = 0; i < devices.device_count(); ++i)
                open_before += devices.device_at(i)->control() != nullptr && !devices.device_at(i)->is_running();
            if (route == QLatin1String("SIGTERM"))
                fixture::end_by_signal(SIGTERM);
            else
                fixture::end_by_user(route, *static_cast<QMainWindow*>(mko::core::main_window()));
        });
    QCOMPARE(ended, status);
    QCOMPARE(open_before, 2);
    QCOMPARE(fixture::stored_demand_state(stand.project(), QLatin1String(kFirst)), int(mko::core::dsPaused));
    QCOMPARE(fixture::stored_demand_state(stand.project(), QLatin1String(kSecond)), int(mko::core::dsPaused));
    QCOMPARE(stand.autostart_list(), kBothOpenNoneToRun);
}

void SignalKeepsDevicesTest::scripts_own_end_keeps_devices_as_they_stand_data()
{
    QTest::addColumn<QString>("end");       // how the script ends, as kStoppingScript says
    QTest::addColumn<int>("signal_number"); // 0: the program ends by itself, else ended by it
    QTest::addColumn<int>("status");
    QTest::newRow("ExitSuccess") << "success" << 0 << 0;
    QTest::newRow("ExitFailure") << "failure" << 0 << 1;
    QTest::newRow("a number returned") << "number" << 0 << 1;
    QTest::newRow("no value returned") << "nothing" << 0 << 1;
    QTest::newRow("an error not caught") << "error" << 0 << 1;
    QTest::newRow("ContinueExecution, then SIGTERM") << "continue" << SIGTERM << 128 + SIGTERM;
    QTest::newRow("still waiting, SIGTERM") << "wait" << SIGTERM << 128 + SIGTERM;
}

// The start with a script opens again the terminal that ran and the monitor that was open; the
// script takes the terminal, runs it 300 ms and stops it. Whatever ends the run then, the
// project holds both as they stand, open (4), as the same start ended by a signal writes them,
// and the next start opens both again and runs neither.
void SignalKeepsDevicesTest::scripts_own_end_keeps_devices_as_they_stand()
{
    QFETCH(QString, end);
    QFETCH(int, signal_number);
    QFETCH(int, status);

    Stand stand;
    QVERIFY(stand.left_as(kTerminalRanMonitorOpen));
    const QString script = stand.write_script("stopping.js", kStoppingScript);
    QVERIFY(!script.isEmpty());
    {
        fixture::ProgramProcess program(stand.on_project(QString(), "on")
                                            + QStringList{QStringLiteral("--run-script=") + script,
                                                          QStringLiteral("--script-arg=") + QLatin1String(kFirst),
                                                          QStringLiteral("--script-arg=") + end},
                                        stand.log(), stand.folder());
        QCOMPARE(program.next_line(), QByteArray("stopped\n"));
        if (signal_number != 0) {
            QString failure;
            QVERIFY2(ended_by(program, signal_number, failure), qPrintable(failure));
        } else {
            const fixture::ProgramResult ended = program.wait_for_end(kEndsWithinMs);
            QVERIFY2(ended.finished, "the program did not end by itself");
            QCOMPARE(ended.status, status);
        }
    }
    QCOMPARE(fixture::stored_demand_state(stand.project(), QLatin1String(kFirst)), int(mko::core::dsPaused));
    QCOMPARE(fixture::stored_demand_state(stand.project(), QLatin1String(kSecond)), int(mko::core::dsPaused));
    QCOMPARE(stand.autostart_list("on"), kBothOpenNoneToRun);
}

TAVRIN_TEST_MAIN(SignalKeepsDevicesTest)
#include "tst_signal_keeps_devices.moc"
