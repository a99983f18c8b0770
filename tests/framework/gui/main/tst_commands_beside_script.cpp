// The user's commands on devices beside a running script, in the real program in the test's
// own process with its real windows: every entry point of a device window goes through
// the device's command. The controller window's own Stop is refused while a script holds
// the controller, as the tool bar's is; a device a nested run switched off is the user's
// again once the user opens it; what answers a window's button comes in a box on the
// screen, not on the script's console; and a script's configuration load into a running
// device is refused, leaving the run's results and trace whole on disk.

#include "framework/core/MKOApplication.h"
#include "framework/core/base/main_window.h"
#include "framework/core/base/text.h"
#include "framework/core/device_hold.h"
#include "framework/core/device_info.h"
#include "framework/core/program_end.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/bc/msg_words.h"
#include "modules/mt/mt_config.h"
#include "modules/tester/model/tst_config.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/framework/gui/main/ready_adapters.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/shared/trace/long_trace_file.h"
#include "tests/support/files.h"
#include "tests/support/loss_reports.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextCodec>

#include <algorithm>

namespace {

// The documented status of a program the user ended while its script ran.
constexpr int kInterrupted = 2;

const QString kHeldReason = QStringLiteral("\nПричина: устройство %1 используется выполняемым сценарием");

QStringList program_arguments(const QString& project, const QString& folder, const QString& script,
                              const QString& output)
{
    return {QStringLiteral("--sim=only"),    QStringLiteral("--workspace=") + project,
            QStringLiteral("--tempdir=") + folder, QStringLiteral("--output-to-file=") + output,
            QStringLiteral("--run-script"),  script};
}

// The lines of the program's console output that start with `prefix`.
QStringList output_lines(const QString& file, const QString& prefix)
{
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(fixture::file_bytes(file)).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            lines << line;
    return lines;
}

// The message box shown on the screen now, or none.
QMessageBox* box_on_the_screen()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// TAVRIN_BESIDE_SCRIPT_PICTURES=<folder> keeps the screen as the user sees it (xvfb-run,
// QT_QPA_PLATFORM=xcb).
void keep_picture(const QString& name)
{
    const QString pictures = qEnvironmentVariable("TAVRIN_BESIDE_SCRIPT_PICTURES");
    if (pictures.isEmpty())
        return;
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QDir(pictures).filePath(name + QStringLiteral(".png")));
}

// A tester frame of one command to terminal 5 and its answer; `gap` before the command.
void write_tester_frame(const QString& file, unsigned gap)
{
    TstConfig config;
    Tester::MessageUsual message = fixture::commandAndAnswerMessage();
    static_cast<Tester::WordGSW*>(message.child(0)->child(0))->gap = gap;
    config.frame.appendChild(&message);
    config.frame.setParents();
    mko::io::save_device_config(&config, file);
}

// The writes of the controller's stop and reset codes to its command register in the
// library's own log of calls.
QStringList stop_writes(int handle)
{
    QStringList writes;
    const QRegularExpression stop(QStringLiteral("^msp_WriteReg\\(%1, 3, (0x0*(20|40|1)|32|64|1)\\)$").arg(handle),
                                  QRegularExpression::CaseInsensitiveOption);
    for (const QString& call : fixture::logged_calls())
        if (stop.match(call).hasMatch())
            writes << call;
    return writes;
}

constexpr int kPasses = 40;
constexpr int kStoredMessages = 26;
// The first message of each pass: terminal 5 receives 3 words at subaddress 1.
const QString kFirstCommand = QStringLiteral("2823");

// Three messages to terminal 5, `passes` passes 5 ms apart (0: without end).
void write_frame(const QString& file, quint32 passes)
{
    BcConfig config;
    BcMessageList& list = config.frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 4, 1), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 0, 2, 1), 0x0080, 0));
    config.behaviour.repeatePassCount = passes;
    config.behaviour.period = 50;
    mko::io::save_device_config(&config, file);
}

// The command words of the messages of a saved trace text, in order: each message is a
// line "NNNN : time", then its command word on a line of its own.
QStringList commands_of(const QByteArray& text)
{
    static const QRegularExpression header(QStringLiteral("^[0-9]{4} : "));
    static const QRegularExpression command(QStringLiteral("^\\s+[AB] ([0-9A-F]{4}) "));
    const QStringList lines = QString::fromLocal8Bit(text).split(QLatin1Char('\n'));
    QStringList commands;
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (header.match(lines[i]).hasMatch())
            commands << command.match(lines[i + 1]).captured(1);
    return commands;
}

// Arguments: the configuration, the one loaded while the device runs ("none": no load),
// the file the results are saved in.
const char kTesterLoad[] = "function ScriptMain(args) {\n"
                           "  var n = Devices.find_device_which_support_such_mode(0x20);\n"
                           "  var d = Devices.open(n, 'WG');\n"
                           "  Runtime.log('device ' + Devices.get_info(n).name);\n"
                           "  d.load_config_from_file(args[0]);\n"
                           "  d.run();\n"
                           "  if (args[1] != 'none') {\n"
                           "    try {\n"
                           "      d.load_config_from_file(args[1]);\n"
                           "      Runtime.log('load: done');\n"
                           "    } catch (e) {\n"
                           "      Runtime.log('load: ' + e);\n"
                           "    }\n"
                           "  }\n"
                           "  d.wait_for_end();\n"
                           "  d.save_trace_as_text(args[2]);\n"
                           "  return ScriptReturnValue.ExitSuccess;\n"
                           "}\n";

// The same for a monitor beside a controller whose frame (the fourth argument) runs to
// its end; the load comes after it, while the monitor still runs.
const char kMonitorLoad[] = "function ScriptMain(args) {\n"
                            "  var m = Devices.find_device_which_support_such_mode(4);\n"
                            "  var mt = Devices.open(m, 'MM');\n"
                            "  Runtime.log('device ' + Devices.get_info(m).name);\n"
                            "  mt.load_config_from_file(args[0]);\n"
                            "  mt.run();\n"
                            "  var bc = Devices.open(Devices.find_device_which_support_such_mode(1), 'BC');\n"
                            "  bc.load_config_from_file(args[3]);\n"
                            "  bc.run();\n"
                            "  bc.wait_for_end();\n"
                            "  try {\n"
                            "    mt.load_config_from_file(args[1]);\n"
                            "    Runtime.log('load: done');\n"
                            "  } catch (e) {\n"
                            "    Runtime.log('load: ' + e);\n"
                            "  }\n"
                            "  mt.stop();\n"
                            "  mt.save_trace_as_text(args[2]);\n"
                            "  return ScriptReturnValue.ExitSuccess;\n"
                            "}\n";

} // namespace

class CommandsBesideScriptTest : public QObject {
    Q_OBJECT
private slots:
    void controller_window_stop_beside_a_holding_script_data();
    void controller_window_stop_beside_a_holding_script();
    void device_a_nested_run_switched_off_is_the_users_again_data();
    void device_a_nested_run_switched_off_is_the_users_again();
    void tester_window_start_answered_on_the_screen();
    void script_load_into_a_running_device_is_refused_data();
    void script_load_into_a_running_device_is_refused();
};

void CommandsBesideScriptTest::controller_window_stop_beside_a_holding_script_data()
{
    QTest::addColumn<int>("entry"); // of the stop-mode menu; -1: the Stop button itself
    QTest::newRow("«Стоп (кадр)»") << -1;
    QTest::newRow("stop-mode menu: «Кадр»") << 0;
    QTest::newRow("stop-mode menu: «Сброс»") << 2;
}

// The user starts the controller's frame in its window; a script then takes the controller
// and logs its state. The window's own Stop (its button, an entry of its stop-mode menu) is
// refused with a box on the screen, as the tool bar's stop is, and the controller goes on:
// the script sees it running, and the library's log holds no stop written to it.
void CommandsBesideScriptTest::controller_window_stop_beside_a_holding_script()
{
    QFETCH(int, entry);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString frame = dir.filePath(QStringLiteral("endless.bccfg"));
    write_frame(frame, 0);
    const QString script = dir.filePath(QStringLiteral("hold.js"));
    // Takes the running controller (script state 4) and logs its state every 20 ms.
    QVERIFY(fixture::write_file(script, "function ScriptMain(args) {\n"
                                        "  var n = -1;\n"
                                        "  while (n < 0) {\n"
                                        "    for (var i = 0; i < Devices.ndevices(); ++i)\n"
                                        "      if (Devices.get_info(i).state == 4)\n"
                                        "        n = i;\n"
                                        "    Runtime.wait(20);\n"
                                        "  }\n"
                                        "  var held = Devices.open_already_opened(n);\n"
                                        "  while (true) {\n"
                                        "    Runtime.log('STATE ' + Devices.get_info(n).state);\n"
                                        "    Runtime.wait(20);\n"
                                        "  }\n"
                                        "}\n"));
    const QString output = dir.filePath(QStringLiteral("output.txt"));
    const auto states = [&] { return output_lines(output, QStringLiteral("STATE ")); };
    fixture::ScopedMenuRunner choose([&](QMenu& menu, const QPoint&) { return menu.actions().value(entry); });

    mko::core::DeviceInfo* record = nullptr;
    QString name;
    int handle = 0;
    bool started = false;
    int states_at_command = -1;
    QPointer<QMessageBox> box;
    bool box_still_shown = false;
    QString shown;
    QStringList written_stops;
    int calls_logged = 0;
    bool running_after = false;
    const int status = fixture::run_in_process(
        program_arguments(project, dir.path(), script, output),
        [&] {
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            if (!record) {
                record = fixture::ready_adapter(1);
                if (!fixture::open_in_window(*window, record, 1))
                    return true; // fails below
                name = to_qstring(record->name());
                handle = record->mko_dev()->handle();
                record->control()->load_config_from_file(frame);
                auto* start = record->control()->window()->findChild<QAbstractButton*>(QStringLiteral("start"));
                start->click(); // the user's start
                started = record->is_running();
                return !started;
            }
            if (states_at_command >= 0) { // the script went on for 10 more turns
                if (states().size() < states_at_command + 10)
                    return false;
                // Every call since the command, the controller's own polling among them: a stop
                // written late is seen too, and a log that logged nothing is told (the command's
                // refusal itself may ask the library nothing, and on two busy cores the polling
                // thread may not have run before the box came up).
                written_stops = stop_writes(handle);
                calls_logged = fixture::logged_calls().size();
                return true;
            }
            if (!mko::core::is_held(record) || states().isEmpty())
                return false;
            states_at_command = states().size();
            fixture::start_call_log();
            QWidget* controller = record->control()->window();
            controller->findChild<QAbstractButton*>(entry < 0 ? QStringLiteral("stop") : QStringLiteral("stopsel"))
                ->click();
            box = box_on_the_screen();
            return false;
        },
        [&] {
            keep_picture(QStringLiteral("controller-stop-%1").arg(entry + 1));
            // Still up after the script's further turns: it held nothing.
            box_still_shown = box && box->isVisible();
            if (box) {
                shown = box->text();
                box->close();
            }
            running_after = record && record->is_running();
            mko::core::ProgramEnd::instance().request(0);
        });
    QCOMPARE(status, 0);
    QVERIFY(started);
    QVERIFY2(box_still_shown, "no box on the screen while the script went on");
    QCOMPARE(shown, (QStringLiteral("Устройство %1 не остановлено") + kHeldReason).arg(name));
    QCOMPARE(output_lines(output, QStringLiteral("Устройство ")), QStringList());
    QVERIFY(calls_logged > 0); // the library logged the calls made from the command on
    QCOMPARE(written_stops, QStringList());
    QVERIFY(running_after);
    // The script saw its controller run all along, before the command and after it.
    const QStringList seen = states();
    QVERIFY(seen.size() >= states_at_command + 10);
    QCOMPARE(seen.filter(QStringLiteral("STATE 4")).size(), seen.size());
}

void CommandsBesideScriptTest::device_a_nested_run_switched_off_is_the_users_again_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("tool bar: Run") << "run";
    QTest::newRow("terminal window: «Отключить»") << "switch off";
    QTest::newRow("Файл → Выход") << "exit";
    QTest::newRow("Ctrl+Q") << "keys";
}

// The script opens a terminal; a nested run takes the same terminal and switches it off.
// The script's own object then holds nothing: the user opens the terminal again from the
// tree and runs it, switches it off, or ends the program, without a refusal. The script's
// object does not drive the user's new opening either.
void CommandsBesideScriptTest::device_a_nested_run_switched_off_is_the_users_again()
{
    QFETCH(QString, command);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString flag = dir.filePath(QStringLiteral("reopened"));
    const QString script = dir.filePath(QStringLiteral("nested.js"));
    QVERIFY(fixture::write_file(
        script, QStringLiteral("function ScriptMain(args) {\n"
                               "  var n = Devices.find_device_which_support_such_mode(2);\n"
                               "  var rt = Devices.open(n, 'RT');\n"
                               "  ExtAPI.run_script('function ScriptMain() {'\n"
                               "      + ' Devices.close(Devices.open_already_opened(' + n + ')); return 1; }');\n"
                               "  Runtime.log('switched off by the nested run');\n"
                               "  while (Runtime.execute('test', ['-e', '%1']) != 0)\n"
                               "    Runtime.wait(20);\n"
                               "  try {\n"
                               "    rt.stop();\n"
                               "    Runtime.log('old object: done');\n"
                               "  } catch (e) {\n"
                               "    Runtime.log('old object: ' + e);\n"
                               "  }\n"
                               "  while (true) {\n"
                               "    Runtime.log('tick');\n"
                               "    Runtime.wait(20);\n"
                               "  }\n"
                               "}\n")
                    .arg(flag)
                    .toUtf8()));
    const QString output = dir.filePath(QStringLiteral("output.txt"));

    QStringList messages;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { messages << text; });
    int questions = 0;
    fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString&) {
        ++questions;
        return true;
    });
    mko::core::DeviceInfo* record = nullptr;
    QString name;
    bool reopened = false;
    bool held_after_reopening = true;
    bool running_after = false;
    bool open_after = true;
    bool window_shown = true;
    const int status = fixture::run_in_process(
        program_arguments(project, dir.path(), script, output),
        [&] {
            if (output_lines(output, QStringLiteral("switched off by the nested run")).isEmpty())
                return false;
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            if (!reopened) {
                record = fixture::ready_adapter(2);
                reopened = fixture::open_in_window(*window, record, 2);
                if (!reopened)
                    return true; // fails below
                name = to_qstring(record->name());
                held_after_reopening = mko::core::is_held(record);
                fixture::write_file(flag, "done");
            }
            return !output_lines(output, QStringLiteral("tick")).isEmpty();
        },
        [&] {
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            if (command == QLatin1String("run")) {
                window->setSelectedDev(record);
                window->deviceTree()->updateMenus();
                window->deviceTree()->start_action()->trigger();
            } else if (command == QLatin1String("switch off")) {
                record->control()->window()->findChild<QAbstractButton*>(QStringLiteral("switchOff_Button"))->click();
            } else if (command == QLatin1String("exit")) {
                window->findChild<QAction*>(QStringLiteral("exitAct_"))->trigger();
            } else {
                window->activateWindow();
                static_cast<void>(QTest::qWaitForWindowActive(window));
                QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            }
            window_shown = window->isVisible();
            running_after = record->is_running();
            open_after = record->control() != nullptr;
            if (window_shown)
                mko::core::ProgramEnd::instance().request(0);
        });
    QVERIFY(reopened);
    QCOMPARE(messages, QStringList());
    QCOMPARE(questions, 0);
    QVERIFY(!held_after_reopening);
    QCOMPARE(output_lines(output, QStringLiteral("old object: ")),
             QStringList({QStringLiteral("old object: Error: Устройство %1 не открыто").arg(name)}));
    if (command == QLatin1String("run")) {
        QCOMPARE(status, 0);
        QVERIFY(running_after);
    } else if (command == QLatin1String("switch off")) {
        QCOMPARE(status, 0);
        QVERIFY(!open_after);
    } else {
        QCOMPARE(status, kInterrupted);
        QVERIFY(!window_shown);
    }
}

// A script that holds no device runs; the tester's frame has an interval the generator
// cannot make. The refusal of the window's «Пуск» is shown in a box on the screen (as the
// tool bar's Run of the same device shows it), not sent to the script's console.
void CommandsBesideScriptTest::tester_window_start_answered_on_the_screen()
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString frame = dir.filePath(QStringLiteral("long gap.tstcfg"));
    write_tester_frame(frame, 60000);
    const QString script = dir.filePath(QStringLiteral("ticking.js"));
    QVERIFY(fixture::write_file(script, "function ScriptMain(args) {\n"
                                        "  while (true) {\n"
                                        "    Runtime.log('tick');\n"
                                        "    Runtime.wait(20);\n"
                                        "  }\n"
                                        "}\n"));
    const QString output = dir.filePath(QStringLiteral("output.txt"));
    const auto ticks = [&] { return output_lines(output, QStringLiteral("tick")).size(); };
    const QString refusal = QStringLiteral("Сообщение 0000, блок 1, слово 00: интервал 60000 мкс перед словом "
                                           "слишком велик: генератор допускает не более 240 мкс");

    mko::core::DeviceInfo* record = nullptr;
    bool offered = false;
    int ticks_at_command = -1;
    QPointer<QMessageBox> box;
    bool box_still_shown = false;
    QString shown;
    bool running_after = true;
    const int status = fixture::run_in_process(
        program_arguments(project, dir.path(), script, output),
        [&] {
            if (ticks_at_command >= 0)
                return ticks() >= ticks_at_command + 10;
            if (ticks() == 0)
                return false;
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            record = fixture::ready_adapter(0x20);
            if (!fixture::open_in_window(*window, record, 0x20))
                return true; // fails below
            record->control()->load_config_from_file(frame);
            auto* start = record->control()->window()->findChild<QAbstractButton*>(QStringLiteral("RunBut"));
            offered = start && start->isEnabled();
            ticks_at_command = ticks();
            if (offered)
                start->click();
            box = box_on_the_screen();
            return false;
        },
        [&] {
            keep_picture(QStringLiteral("tester-start"));
            // Still up after the script's further turns: it held nothing.
            box_still_shown = box && box->isVisible();
            if (box) {
                shown = box->text();
                box->close();
            }
            running_after = record->is_running();
            mko::core::ProgramEnd::instance().request(0);
        });
    QCOMPARE(status, 0);
    QVERIFY(record);
    QVERIFY2(offered, "the tester window's «Пуск» is not offered");
    QVERIFY2(box_still_shown, "no box on the screen while the script went on");
    QCOMPARE(shown, refusal);
    QCOMPARE(output_lines(output, QStringLiteral("Сообщение ")), QStringList());
    QVERIFY(!running_after);
}

void CommandsBesideScriptTest::script_load_into_a_running_device_is_refused_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("tester") << "tester";
    QTest::newRow("monitor") << "monitor";
}

// The real program runs a script that starts a device and, while it runs, loads a
// configuration into it: refused as a script error naming the device, as the windows'
// Import is, and the run's results or trace saved afterwards are this run's whole. The
// tester's saved results are those of the same run without the load; the monitor's text
// holds every message of the controller's frame, and none of the stored trace the
// refused configuration names.
void CommandsBesideScriptTest::script_load_into_a_running_device_is_refused()
{
    QFETCH(QString, device);
    const bool tester = device == QLatin1String("tester");

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString config = dir.filePath(tester ? QStringLiteral("frame.tstcfg") : QStringLiteral("monitor.mtcfg"));
    const QString other = dir.filePath(tester ? QStringLiteral("other.tstcfg") : QStringLiteral("other.mtcfg"));
    const QString frame = dir.filePath(QStringLiteral("frame.bccfg"));
    if (tester) {
        write_tester_frame(config, 4);
        write_tester_frame(other, 8);
    } else {
        MTConfig monitor;
        monitor.traceCtrlPref_.saveAll_ = true;
        mko::io::save_device_config(&monitor, config);
        // The other configuration names a stored trace of a run before this one.
        const QString stored = dir.filePath(QStringLiteral("stored.mttrc"));
        fixture::write_long_trace(stored, kStoredMessages);
        monitor.traceFileName_ = to_std_string(stored);
        mko::io::save_device_config(&monitor, other);
        write_frame(frame, kPasses);
    }
    const QString script = dir.filePath(QStringLiteral("load.js"));
    QVERIFY(fixture::write_file(script, tester ? kTesterLoad : kMonitorLoad));
    const auto run = [&](const QString& load, const QString& saved) {
        const QString log = dir.filePath(QStringLiteral("log-%1.txt").arg(load));
        QStringList arguments{QStringLiteral("--sim=on"), QStringLiteral("--workspace=") + project,
                              QStringLiteral("--tempdir=") + dir.path(), QStringLiteral("--run-script"), script};
        for (const QString& arg : {config, load, saved, frame})
            arguments << QStringLiteral("--script-arg") << arg;
        return fixture::ProgramProcess(arguments, log, dir.path()).wait_for_end(60000);
    };
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    const fixture::ProgramResult loading = run(other, saved);
    QVERIFY2(loading.finished && loading.status == 0, loading.standard_output.constData());
    // A loaded machine may make the controller's trace lose passes, or its stop come after more
    // passes than asked (the frame's commands below allow for them): those reports are set aside.
    QStringList printed = fixture::besides_loss_reports(
        QString::fromUtf8(loading.standard_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    printed.erase(std::remove_if(printed.begin(), printed.end(),
                                 [](const QString& line) {
                                     return fixture::passes_beyond_the_limit_report().match(line).hasMatch();
                                 }),
                  printed.end());
    const QString name = printed.value(0).section(QLatin1Char(' '), 1);
    const QStringList refused{QStringLiteral("device %1").arg(name),
                              QStringLiteral("load: Error: Импорт в устройство %1 не выполнен").arg(name),
                              QStringLiteral("Причина: устройство %1 работает").arg(name)};
    QVERIFY2(printed == refused, qPrintable(printed.join(QLatin1Char('\n'))));
    const QByteArray written = fixture::file_bytes(saved);
    QVERIFY(!written.isEmpty());
    if (tester) {
        // The same run without the load: its results, saved the same way.
        const QString alone = dir.filePath(QStringLiteral("alone.txt"));
        const fixture::ProgramResult undisturbed = run(QStringLiteral("none"), alone);
        QVERIFY2(undisturbed.finished && undisturbed.status == 0, undisturbed.standard_output.constData());
        QCOMPARE(written, fixture::file_bytes(alone));
        return;
    }
    // Only the messages of this run's frame, its three commands; unless the monitor told a
    // loss (a loaded or held machine may overrun its stack), whole passes in turn, every
    // pass of the frame (a controller held still may run a few passes more).
    const QStringList commands = commands_of(written);
    const QStringList frame_commands{kFirstCommand, QStringLiteral("2C44"), QStringLiteral("2C02")};
    QVERIFY(!commands.isEmpty());
    for (const QString& word : commands)
        QVERIFY2(frame_commands.contains(word), qPrintable(commands.join(QLatin1Char(' '))));
    const bool loss_told = QString::fromUtf8(loading.standard_output).contains(QStringLiteral("устройства %1:").arg(name));
    if (loss_told)
        return;
    QVERIFY2(commands.size() >= 3 * kPasses && commands.size() % 3 == 0, qPrintable(QString::number(commands.size())));
    for (int i = 0; i < commands.size(); ++i)
        QCOMPARE(commands[i], frame_commands[i % 3]);
}

TAVRIN_TEST_MAIN(CommandsBesideScriptTest)
#include "tst_commands_beside_script.moc"
