// How the program ends while its devices run on the simulated bus: a script's result, a
// termination signal while a script loops, the user closing a device window. Every end
// stops the devices in order and keeps what they recorded.

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/main_window.h"
#include "framework/core/base/text.h"
#include "framework/core/device_commands.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/core/model/device_config.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "tests/framework/gui/main/bus_devices_script.h"
#include "tests/framework/gui/main/endless_scripts.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/framework/gui/main/ready_adapters.h"
#include "tests/support/busy_loops.h"
#include "tests/support/clipped_texts.h"
#include "tests/support/files.h"
#include "tests/support/loss_reports.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QMdiArea>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include "varnix3_emu.h"

namespace {

// The printed lines of `output` other than loss reports.
QStringList lines_besides_loss_reports(const QByteArray& output)
{
    return fixture::besides_loss_reports(QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
}

QPushButton* close_window_button(QWidget* window)
{
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Закрыть окно"))
            return button;
    return nullptr;
}

// Frames of the MDI area that are on the screen while their window is not.
int empty_frames(QMdiArea* area)
{
    int empty = 0;
    for (QMdiSubWindow* frame : area->subWindowList())
        if (frame->isVisible() && (!frame->widget() || !frame->widget()->isVisible()))
            ++empty;
    return empty;
}

// The window is in its frame on the screen, laid out in the frame's whole room.
bool shown_in_frame(QWidget* window, QWidget* frame)
{
    return frame->isVisible() && window->isVisible() && window->geometry() == frame->contentsRect();
}

// The sizes a frame is shown at that are smaller, either way, than `whole`.
class CutSizes : public QObject {
public:
    CutSizes(QWidget* frame, const QSize& whole) : frame_(frame), whole_(whole) { frame->installEventFilter(this); }
    QList<QSize> seen;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const bool shown = event->type() == QEvent::Show || event->type() == QEvent::Resize;
        if (object == frame_ && shown && frame_->isVisible()
            && (frame_->width() < whole_.width() || frame_->height() < whole_.height()))
            seen << frame_->size();
        return false;
    }

private:
    QWidget* frame_;
    QSize whole_;
};

// A process of `pid` still runs (a process that ended and waits to be reaped is gone).
bool still_runs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int name_end = line.lastIndexOf(')');
    return name_end >= 0 && line.mid(name_end + 2, 1) != "Z";
}

// The process numbers a command printed after "reached".
QList<qint64> printed_processes(const QByteArray& line)
{
    QList<qint64> processes;
    const QList<QByteArray> words = line.trimmed().split(' ');
    for (int i = 1; i < words.size(); ++i)
        processes << words[i].toLongLong();
    return processes;
}

} // namespace

class ProgramEndTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void running_devices_end_in_order_data();
    void running_devices_end_in_order();
    void temporary_project_takes_its_trace_files_along_data();
    void temporary_project_takes_its_trace_files_along();
    void closed_device_window_goes_whole_and_comes_back_data();
    void closed_device_window_goes_whole_and_comes_back();
    void losses_name_their_devices();
    void losses_name_their_devices_in_boxes();
    void script_stops_wherever_it_is_data();
    void script_stops_wherever_it_is();

private:
    // The program running kScript with `rest` in it, on the simulated bus.
    enum class Project { kept, temporary };
    std::unique_ptr<fixture::ProgramProcess> start_script_run(const QString& rest, Project project = Project::kept);
    // Every trace file the devices left opens as a complete trace with messages in it.
    void check_traces_are_whole();

    std::unique_ptr<QTemporaryDir> dir_;
    QString bc_config_;
    QString rt_config_;
    QString traces_;
};

void ProgramEndTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    bc_config_ = dir_->filePath(QStringLiteral("frame.bccfg"));
    rt_config_ = dir_->filePath(QStringLiteral("terminal.rtcfg"));
    traces_ = dir_->filePath(QStringLiteral("traces"));
    fixture::write_bc_config(bc_config_);
    fixture::write_rt_config(rt_config_);
    QVERIFY(QDir().mkpath(traces_));
}

std::unique_ptr<fixture::ProgramProcess> ProgramEndTest::start_script_run(const QString& rest, Project project)
{
    const QStringList arguments =
        fixture::bus_script_run(dir_->path(), rest, project == Project::temporary, traces_, bc_config_, rt_config_);
    if (arguments.isEmpty())
        return nullptr;
    return std::make_unique<fixture::ProgramProcess>(arguments, dir_->filePath(QStringLiteral("log.txt")), dir_->path());
}

void ProgramEndTest::check_traces_are_whole()
{
    for (const QString& trace : fixture::trace_files_in(traces_))
        QVERIFY2(QRegularExpression(QStringLiteral(": [1-9][0-9]*$")).match(trace).hasMatch(), qPrintable(trace));
}

void ProgramEndTest::running_devices_end_in_order_data()
{
    QTest::addColumn<QString>("rest");  // of ScriptMain, once the devices run
    QTest::addColumn<int>("signal_number"); // sent once the script said so; 0 for none
    QTest::addColumn<int>("status");
    // The program is held still while the bus runs on, so the terminal's and the monitor's
    // stacks run over: their loss is told as they stop at the end, printed whether the
    // script or the user was in charge, and the end waits for nobody.
    QTest::addColumn<bool>("held_still");

    const QString wait_loop = QStringLiteral("  while (true) Runtime.wait(100);");
    const QString left_running = QStringLiteral("  return ScriptReturnValue.ContinueExecution;");
    QTest::newRow("script returns success") << "  return ScriptReturnValue.ExitSuccess;" << 0 << 0 << false;
    QTest::newRow("script returns failure") << "  return ScriptReturnValue.ExitFailure;" << 0 << 1 << false;
    QTest::newRow("SIGTERM in an endless wait loop") << wait_loop << int(SIGTERM) << 128 + SIGTERM << false;
    QTest::newRow("SIGINT in an endless wait loop") << wait_loop << int(SIGINT) << 128 + SIGINT << false;
    QTest::newRow("SIGTERM in a loop that catches every error")
        << "  while (true) { try { Runtime.wait(100); } catch (e) {} }" << int(SIGTERM) << 128 + SIGTERM << false;
    QTest::newRow("SIGTERM in a loop without a wait") << "  while (true) {}" << int(SIGTERM) << 128 + SIGTERM << false;
    QTest::newRow("SIGTERM while waiting for an endless run")
        << "  bc.wait_for_end(); return ScriptReturnValue.ExitSuccess;" << int(SIGTERM) << 128 + SIGTERM << false;
    QTest::newRow("SIGTERM in a finite loop, then success")
        << "  for (var i = 0; i < 30; ++i) Runtime.wait(100);\n  return ScriptReturnValue.ExitSuccess;"
        << int(SIGTERM) << 128 + SIGTERM << false;
    QTest::newRow("SIGTERM after the script left the program running")
        << left_running << int(SIGTERM) << 128 + SIGTERM << false;
    QTest::newRow("held still, then the script returns success")
        << "  Runtime.wait(3000);\n  return ScriptReturnValue.ExitSuccess;" << 0 << 0 << true;
    QTest::newRow("held still, then SIGTERM in an endless wait loop")
        << wait_loop << int(SIGTERM) << 128 + SIGTERM << true;
    QTest::newRow("held still, then SIGTERM after the script left the program running")
        << left_running << int(SIGTERM) << 128 + SIGTERM << true;
}

void ProgramEndTest::running_devices_end_in_order()
{
    QFETCH(QString, rest);
    QFETCH(int, signal_number);
    QFETCH(int, status);
    QFETCH(bool, held_still);

    const std::unique_ptr<fixture::ProgramProcess> program = start_script_run(rest);
    QVERIFY(program);
    QCOMPARE(program->next_line(), QByteArray("running\n"));
    if (held_still)
        program->hold_still(600); // 120 passes of the frame: 240 messages for 64-entry stacks
    const fixture::ProgramResult ended = signal_number ? program->end_by_signal(signal_number) : program->wait_for_end();

    QVERIFY2(ended.finished, "the program crashed or did not end");
    if (held_still)
        QVERIFY2(fixture::is_loss_report(QString::fromLocal8Bit(ended.standard_output).section(QLatin1Char('\n'), 0, 0)),
                 ended.standard_output.constData());
    // No error reported. A loaded machine may also hold a watcher up until its adapter's
    // stack runs over, which the device then reports.
    QCOMPARE(lines_besides_loss_reports(ended.standard_output), QStringList());
    QCOMPARE(ended.status, status);
    // What the devices recorded is in their files, to the last record.
    check_traces_are_whole();
}

void ProgramEndTest::temporary_project_takes_its_trace_files_along_data()
{
    QTest::addColumn<QString>("rest");      // of ScriptMain, once the devices run
    QTest::addColumn<int>("signal_number"); // sent once the script said so; 0 for none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("load"); // "held still" (SIGSTOP, SIGCONT), "busy cores", or none
    const QString success = QStringLiteral("  Runtime.wait(1000);\n  return ScriptReturnValue.ExitSuccess;");
    const QString wait_loop = QStringLiteral("  while (true) Runtime.wait(100);");
    QTest::newRow("script returns success") << success << 0 << 0 << QString();
    QTest::newRow("SIGTERM in an endless wait loop") << wait_loop << int(SIGTERM) << 128 + SIGTERM << QString();
    QTest::newRow("held still, then the script returns success") << success << 0 << 0 << "held still";
    QTest::newRow("busy cores, SIGTERM in an endless wait loop")
        << wait_loop << int(SIGTERM) << 128 + SIGTERM << "busy cores";
}

// An unattended rig runs script after script on temporary projects: what a run's devices
// wrote into the temporary folder, and the settings' notes of it, go with the project.
void ProgramEndTest::temporary_project_takes_its_trace_files_along()
{
    QFETCH(QString, rest);
    QFETCH(int, signal_number);
    QFETCH(int, status);
    QFETCH(QString, load);
    std::unique_ptr<fixture::BusyLoops> busy;
    if (load == QLatin1String("busy cores"))
        busy = std::make_unique<fixture::BusyLoops>(QThread::idealThreadCount());

    // The notes in the program's own settings file (as the test's environment places it)
    // of trace files in the folder of this run: a key a file, its path in base64url.
    QSettings settings(QStringLiteral("VANTERIX"), QStringLiteral("TAVRIN"));
    const auto notes = [&] {
        settings.sync();
        settings.beginGroup(QStringLiteral("tracefiles/written"));
        QStringList noted;
        for (const QString& key : settings.childKeys()) {
            const QString path =
                QString::fromUtf8(QByteArray::fromBase64(key.toLatin1(), QByteArray::Base64UrlEncoding));
            if (path.startsWith(traces_ + QLatin1Char('/')))
                noted << path;
        }
        settings.endGroup();
        return noted;
    };

    const std::unique_ptr<fixture::ProgramProcess> program = start_script_run(rest, Project::temporary);
    QVERIFY(program);
    QCOMPARE(program->next_line(), QByteArray("running\n"));
    // The devices write their whole traces there while they run, each noted in the settings.
    QVERIFY2(!fixture::trace_files_in(traces_).isEmpty(), "no trace file while the devices run");
    QVERIFY(!notes().isEmpty());
    if (load == QLatin1String("held still"))
        program->hold_still(600);

    const fixture::ProgramResult ended = signal_number ? program->end_by_signal(signal_number) : program->wait_for_end();
    QVERIFY2(ended.finished, "the program crashed or did not end");
    QCOMPARE(ended.status, status);
    QCOMPARE(fixture::trace_files_in(traces_), QStringList());
    QCOMPARE(notes(), QStringList());
}

// The program held still while the bus runs on: the terminal's and the monitor's stacks both
// run over, and as they stop each report names the device whose trace lost messages (a
// controller that missed passes names its own).
void ProgramEndTest::losses_name_their_devices()
{
    const std::unique_ptr<fixture::ProgramProcess> program =
        start_script_run(QStringLiteral("  Runtime.log(names.RT + '|' + names.MM + '|' + names.BC);\n"
                                        "  Runtime.wait(2000);\n"
                                        "  return ScriptReturnValue.ExitSuccess;"));
    QVERIFY(program);
    QCOMPARE(program->next_line(), QByteArray("running\n"));
    const QStringList names = QString::fromLocal8Bit(program->next_line()).trimmed().split(QLatin1Char('|'));
    QCOMPARE(names.size(), 3);
    QVERIFY2(names[0] != names[1] && !names[0].isEmpty() && !names[1].isEmpty(), qPrintable(names.join(' ')));
    program->hold_still(600); // 120 passes of the frame: 240 messages for 64-entry stacks
    const fixture::ProgramResult ended = program->wait_for_end();
    QVERIFY2(ended.finished, "the program crashed or did not end");
    QCOMPARE(ended.status, 0);

    const QRegularExpression overflow(QStringLiteral(
        "^Число переполнений стека адаптера за время записи трассы устройства (.+): [1-9][0-9]*\\. "));
    const QRegularExpression passes(QStringLiteral(
        "^Число проходов кадра, пропущенных за время записи трассы устройства (.+): (?:не менее )?[1-9][0-9]*\\. "));
    QStringList overflowed;
    const QString printed = QString::fromLocal8Bit(ended.standard_output);
    for (const QString& line : printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (const QRegularExpressionMatch m = overflow.match(line); m.hasMatch())
            overflowed << m.captured(1);
        else if (const QRegularExpressionMatch m = passes.match(line); m.hasMatch())
            QCOMPARE(m.captured(1), names[2]);
        else
            QFAIL(qPrintable(QStringLiteral("not a loss report naming its device: ") + line));
    }
    overflowed.sort();
    QStringList expected{names[0], names[1]};
    expected.sort();
    QCOMPARE(overflowed, expected);
}

// The same in the window: a controller, a terminal and a monitor opened from the tree run
// while the threads that read the adapters are held (their register reads wait, the bus goes
// on); stopped by their stop commands, the terminal's and the monitor's losses come in boxes
// that name their devices (a controller that missed passes names its own).
void ProgramEndTest::losses_name_their_devices_in_boxes()
{
    QStringList boxes;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    QStringList names; // the terminal's, the monitor's and the controller's, as the tree has them
    QString failure;
    const int status = fixture::run_in_process(
        {QStringLiteral("--sim=only"), QStringLiteral("--temporary-workspace"), QStringLiteral("--tempdir=") + traces_},
        [&] {
            DeviceTree* tree = static_cast<MainWindow*>(mko::core::main_window())->deviceTree();
            std::vector<mko::core::iface::DeviceInfo*> records;
            for (const auto& [mode, config] : {std::pair<uint16_t, QString>{2, rt_config_}, {4, QString()}, {1, bc_config_}}) {
                mko::core::iface::DeviceInfo* record = fixture::ready_adapter(mode);
                if (!record || !tree->openDevice(record, mode, nullptr, false)) {
                    failure = QStringLiteral("device of mode %1 not opened").arg(mode);
                    return;
                }
                if (!config.isEmpty())
                    record->control()->load_config_from_file(config);
                names << to_qstring(record->name());
                records.push_back(record);
            }
            for (mko::core::iface::DeviceInfo* record : records)
                record->commands()->run_command()->exec();
            QTest::qWait(300);
            // Every register read of the next twelve, whichever thread makes it, waits half a
            // second: the watchers of the terminal's and the monitor's stacks among them.
            for (int nth = 1; nth <= 12; ++nth)
                vx3emu_delay_call("msp_ReadReg", nth, 500000);
            QTest::qWait(2500);
            for (mko::core::iface::DeviceInfo* record : records)
                record->commands()->stop_command()->exec();
        });
    vx3emu_clear_faults();
    QCOMPARE(failure, QString());
    QCOMPARE(status, 0);
    QCOMPARE(names.size(), 3);

    const QRegularExpression overflow(QStringLiteral(
        "^Число переполнений стека адаптера за время записи трассы устройства (.+): [1-9][0-9]*\\. "));
    const QRegularExpression passes(QStringLiteral(
        "^Число проходов кадра, пропущенных за время записи трассы устройства (.+): (?:не менее )?[1-9][0-9]*\\. "));
    QStringList overflowed;
    for (const QString& text : boxes) {
        if (const QRegularExpressionMatch m = overflow.match(text); m.hasMatch())
            overflowed << m.captured(1);
        else if (const QRegularExpressionMatch m = passes.match(text); m.hasMatch())
            QCOMPARE(m.captured(1), names[2]);
        else
            QFAIL(qPrintable(QStringLiteral("not a loss report naming its device: ") + text));
    }
    overflowed.sort();
    QStringList expected{names[0], names[1]};
    expected.sort();
    QCOMPARE(overflowed, expected);
}

void ProgramEndTest::closed_device_window_goes_whole_and_comes_back_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::addColumn<QString>("config"); // "bc", "rt" or none
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("switch_off"); // at the end, else the program ends

    for (bool switch_off : {true, false}) {
        const char* end = switch_off ? ", switched off" : ", program ends";
        QTest::addRow("controller in an endless run%s", end) << uint16_t(1) << "bc" << true << switch_off;
        QTest::addRow("terminal running%s", end) << uint16_t(2) << "rt" << true << switch_off;
        QTest::addRow("monitor running%s", end) << uint16_t(4) << QString() << true << switch_off;
        QTest::addRow("tester open%s", end) << uint16_t(32) << QString() << false << switch_off;
    }
}

void ProgramEndTest::closed_device_window_goes_whole_and_comes_back()
{
    QFETCH(uint16_t, mode);
    QFETCH(QString, config);
    QFETCH(bool, running);
    QFETCH(bool, switch_off);

    fixture::RecordedMessages messages;
    mko::core::Output::ScopedHandler sink(&messages);
    const QString config_file = config == QLatin1String("bc") ? bc_config_
                                : config == QLatin1String("rt") ? rt_config_
                                                                : QString();
    const mko::core::DeviceState open_state = running ? mko::core::dsRunning : mko::core::dsPaused;
    struct Seen {
        bool opened = false;
        bool shown = false;
        bool button = false;
        bool frame_after_close = true;
        int empty_after_close = -1;
        int state_after_close = -1;
        bool whole_again = false;
        QList<QSize> cut_on_the_way;
        int empty_again = -1;
        int state_again = -1;
        int state_after_switch_off = -1;
    } seen;
    const int status = fixture::run_in_process(
        {QStringLiteral("--sim=only"), QStringLiteral("--temporary-workspace"), QStringLiteral("--tempdir=") + traces_},
        [&] {
            auto* main_window = static_cast<MainWindow*>(mko::core::main_window());
            DeviceTree* tree = main_window->deviceTree();
            mko::core::iface::DeviceInfo* record = fixture::ready_adapter(mode);
            // Opened and shown as the user does it from the tree, then started as the window's
            // start button does.
            if (!record || !tree->openDevice(record, mode, nullptr, false))
                return;
            main_window->setSelectedDev(record);
            emit tree->itemDoubleClicked(tree->currentItem(), 0);
            try {
                if (!config_file.isEmpty())
                    record->control()->load_config_from_file(config_file);
                if (running)
                    record->control()->run();
            } catch (const std::exception& error) {
                messages.texts << to_qstring(error.what());
                return;
            }
            mko::core::DeviceWindow* window = record->control()->window();
            seen.opened = window && window->frame() && record->state() == open_state;
            if (!seen.opened)
                return;
            MdiSubWindow* frame = window->frame();
            // A loaded machine may take its time to lay the window out in its frame.
            seen.shown = QTest::qWaitFor([&] { return shown_in_frame(window, frame); }, 10000);
            const QRect frame_before = frame->geometry();
            const QRect window_before = window->geometry();
            QPushButton* button = close_window_button(window);
            seen.button = button != nullptr;
            if (!button)
                return;
            button->click();
            // What came of the wait is what `seen` records below.
            static_cast<void>(QTest::qWaitFor([&] { return !frame->isVisible(); }, 10000));
            // TAVRIN_PROGRAM_END_PICTURES=<folder> keeps pictures of the main window (xvfb-run).
            const QString pictures = qEnvironmentVariable("TAVRIN_PROGRAM_END_PICTURES");
            const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
            if (!pictures.isEmpty())
                fixture::save_picture(*main_window, pictures, row + QStringLiteral("-closed"));
            seen.frame_after_close = frame->isVisible();
            seen.empty_after_close = empty_frames(main_window->workspace());
            seen.state_after_close = record->state();

            // The tree shows the open device's window again, as a double click on it does.
            // On the way the frame is never shown cut down, however briefly.
            main_window->setSelectedDev(record);
            const CutSizes cut(frame, frame_before.size());
            emit tree->itemDoubleClicked(tree->currentItem(), 0);
            const auto whole_again = [&] {
                return window->frame() == frame && shown_in_frame(window, frame) && frame->geometry() == frame_before
                       && window->geometry() == window_before;
            };
            static_cast<void>(QTest::qWaitFor(whole_again, 10000));
            if (!pictures.isEmpty())
                fixture::save_picture(*main_window, pictures, row + QStringLiteral("-shown"));
            seen.whole_again = whole_again();
            seen.cut_on_the_way = cut.seen;
            seen.empty_again = empty_frames(main_window->workspace());
            seen.state_again = record->state();
            if (switch_off) {
                record->commands()->switch_off_command()->exec();
                seen.state_after_switch_off = record->state();
            }
        });

    // Nothing told but a loss: the controller's frame comes every 0.5 ms, faster than its
    // trace is read, and a loaded machine may hold any watcher up.
    QCOMPARE(fixture::besides_loss_reports(messages.texts), QStringList());
    QCOMPARE(status, 0);
    QVERIFY(seen.opened);
    QVERIFY(seen.shown);
    QVERIFY(seen.button);
    QVERIFY2(!seen.frame_after_close, "the frame stayed on the screen");
    QCOMPARE(seen.empty_after_close, 0);
    QCOMPARE(seen.state_after_close, int(open_state)); // closing the window leaves the device as it was
    QVERIFY(seen.whole_again);
    QCOMPARE(seen.cut_on_the_way, QList<QSize>());
    QCOMPARE(seen.empty_again, 0);
    QCOMPARE(seen.state_again, int(open_state));
    if (switch_off)
        QCOMPARE(seen.state_after_switch_off, int(mko::core::dsReady));
    QVERIFY(!mko::core::MKOApplication::instance());
}

void ProgramEndTest::script_stops_wherever_it_is_data()
{
    // The script prints "reached" (a command it runs: "reached" and the numbers of its
    // processes) once it is where the signal is to find it; whatever it would print after
    // that must not come.
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<bool>("to_group"); // the whole process group, as Ctrl+C in a terminal
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("before"); // "loaded": busy loops on every core; "held still": SIGSTOP, SIGCONT

    // ScriptMain loops without a wait: only an abort of the engine can stop it.
    const QString text_waits = QStringLiteral("Runtime.log('reached');\n"
                                              "Runtime.wait(60000);\n"
                                              "Runtime.log('after the wait');\n"
                                              "function ScriptMain(args) { Runtime.log('ScriptMain ran'); while (true) {} }\n");
    // The interpreter stays (a command after the background one) and has a child of its own.
    const QString command_runs = QStringLiteral("function ScriptMain(args) {\n"
                                                "  Runtime.execute('sleep 60 & echo reached $$ $!; wait', []);\n"
                                                "  Runtime.log('after the command');\n"
                                                "  return ScriptReturnValue.ExitSuccess;\n"
                                                "}\n");
    QTest::newRow("SIGTERM while the script's own text waits") << text_waits << int(SIGTERM) << false << 128 + SIGTERM
                                                               << QString();
    QTest::newRow("SIGTERM while the script's own text waits, on a loaded machine")
        << text_waits << int(SIGTERM) << false << 128 + SIGTERM << "loaded";
    QTest::newRow("SIGTERM while a nested run's text waits")
        << "function ScriptMain(args) {\n"
           "  ExtAPI.run_script(\"Runtime.log('reached'); Runtime.wait(60000); Runtime.log('after the wait');\"\n"
           "      + \"function ScriptMain() { Runtime.log('nested ScriptMain ran'); while (true) {} }\");\n"
           "  Runtime.log('after the nested run');\n"
           "  while (true) {}\n"
           "}\n"
        << int(SIGTERM) << false << 128 + SIGTERM << QString();
    QTest::newRow("SIGTERM while a command runs") << command_runs << int(SIGTERM) << false << 128 + SIGTERM << QString();
    QTest::newRow("SIGTERM while a command runs, on a loaded machine")
        << command_runs << int(SIGTERM) << false << 128 + SIGTERM << "loaded";
    QTest::newRow("SIGTERM while a command runs, the program held still first")
        << command_runs << int(SIGTERM) << false << 128 + SIGTERM << "held still";
    QTest::newRow("Ctrl+C while a command runs")
        << "function ScriptMain(args) {\n"
           "  Runtime.execute('echo reached $$; exec sleep 60', []);\n"
           "  Runtime.log('after the command');\n"
           "  return ScriptReturnValue.ExitSuccess;\n"
           "}\n"
        << int(SIGINT) << true << 128 + SIGINT << QString();
    QTest::newRow("SIGTERM while the text of a thrown value is asked for")
        << fixture::thrown_text_script(QStringLiteral("reached")) << int(SIGTERM) << false << 128 + SIGTERM << QString();
    QTest::newRow("SIGTERM during nested runs the script keeps queuing")
        << fixture::queuing_nested_runs_script(QStringLiteral("reached")) << int(SIGTERM) << false << 128 + SIGTERM << QString();
}

void ProgramEndTest::script_stops_wherever_it_is()
{
    QFETCH(QString, script);
    QFETCH(int, signal_number);
    QFETCH(bool, to_group);
    QFETCH(int, status);
    QFETCH(QString, before);

    const QString file = dir_->filePath(QStringLiteral("script.js"));
    QVERIFY(fixture::write_file(file, script.toUtf8()));
    fixture::ProgramProcess program({QStringLiteral("--sim=only"), QStringLiteral("--temporary-workspace"),
                                     QStringLiteral("--tempdir=") + traces_, QStringLiteral("--run-script=") + file},
                                    dir_->filePath(QStringLiteral("log.txt")), dir_->path(), QProcessEnvironment(), 0,
                                    to_group);
    const QByteArray reached = program.next_line(30000);
    QVERIFY2(reached.startsWith("reached"), reached.constData());

    std::unique_ptr<fixture::BusyLoops> loops;
    if (before == QLatin1String("loaded"))
        loops = std::make_unique<fixture::BusyLoops>(QThread::idealThreadCount());
    else if (before == QLatin1String("held still"))
        program.hold_still(1000);

    // Generous: the script would go on for a minute.
    constexpr int kEndsWithinMs = 15000;
    const fixture::ProgramResult ended = to_group ? program.end_group_by_signal(signal_number, kEndsWithinMs)
                                                  : program.end_by_signal(signal_number, kEndsWithinMs);
    QVERIFY2(ended.finished, "the program crashed or did not end");
    QCOMPARE(QString::fromUtf8(ended.standard_output), QString());
    QCOMPARE(ended.status, status);
    // The command the script ran went with the program: its processes are its children.
    for (qint64 process : printed_processes(reached))
        QVERIFY2(QTest::qWaitFor([&] { return !still_runs(process); }, 5000),
                 qPrintable(QStringLiteral("process %1 of the command still runs").arg(process)));
}

TAVRIN_TEST_MAIN(ProgramEndTest)
#include "tst_program_end.moc"
