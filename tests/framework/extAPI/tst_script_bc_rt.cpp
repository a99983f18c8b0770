// A script drives the program's bus controller and remote terminal on the emulated bus: it
// opens both adapters by their names, loads a configuration file into each, starts the
// terminal, runs the controller's frame once, waits for its end and saves the controller's
// trace as text.

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_cash.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/extAPI/script_runner.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/framework/extAPI/script_by_name.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>

#include <stdexcept>

namespace {

const char kScript[] =
    TAVRIN_SCRIPT_BY_NAME
    "function ScriptMain(args) {\n"
    "  var b = by_name(args[0]), r = by_name(args[1]);\n"
    "  var rt = Devices.open(r, 'RT');\n"
    "  rt.load_config_from_file(args[3]);\n"
    "  rt.run();\n"
    "  var bc = Devices.open(b, 'BC');\n"
    "  bc.load_config_from_file(args[2]);\n"
    "  bc.run();\n"
    "  var running = Devices.get_info(b).state;\n"
    "  bc.wait_for_end();\n"
    "  bc.save_trace_as_text(args[4]);\n"
    "  rt.stop();\n"
    "  return [running, Devices.get_info(b).state].join();\n"
    "}\n";

// A receive of 3 words to terminal 5, a transmit of 4 words from it and mode code 2, once.
void write_bc_config(const QString& file)
{
    BcConfig config;
    BcMessageList& list = config.frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 4, 1), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 0, 2, 1), 0x0080, 0));
    config.behaviour.repeatePassCount = 1;
    config.behaviour.period = 20;
    mko::io::save_device_config(&config, file);
}

// A bare configuration leaves every mode command illegal (only the window's defaults for a new
// device make them legal), so "transmit status word" is made legal here.
void write_rt_config(const QString& file)
{
    RTConfig config;
    config.AllConf_.set_rtAddrv(5);
    config.AllConf_.set_sendOS_(true);
    mko::io::save_device_config(&config, file);
}

// The terminal is switched off while the controller's run goes on.
const char kSwitchOffScript[] =
    TAVRIN_SCRIPT_BY_NAME
    "function ScriptMain(args) {\n"
    "  var rt = Devices.open(by_name(args[1]), 'RT');\n"
    "  rt.load_config_from_file(args[3]);\n"
    "  rt.run();\n"
    "  var bc = Devices.open(by_name(args[0]), 'BC');\n"
    "  bc.load_config_from_file(args[2]);\n"
    "  bc.run();\n"
    "  Runtime.wait(20);\n"
    "  Devices.close(rt);\n"
    "  bc.wait_for_end();\n"
    "  bc.save_trace_as_text(args[4]);\n"
    "  return 'done';\n"
    "}\n";

constexpr int kSwitchOffMessages = 10;
constexpr int kSwitchOffPasses = 6;

// Receives of 3 words to terminal 5 (104 us each), one every 200 us, for 6 passes 20 ms
// apart. The controller's stack holds one pass: its watcher must read a pass before the next
// one begins, and a pass every 2 ms (20 ms of the test's stepped clock) was more than a
// watcher held up by a loaded machine always manages.
void write_repeated_bc_config(const QString& file)
{
    BcConfig config;
    BcMessageList& list = config.frame.messages;
    for (int i = 0; i < kSwitchOffMessages; ++i)
        frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, 200));
    config.behaviour.repeatePassCount = kSwitchOffPasses;
    config.behaviour.period = 200;
    mko::io::save_device_config(&config, file);
}

std::string adapter_name(fixture::OpenProject& project, int dev_no)
{
    mko::core::DeviceInfo* record = fixture::record_of_adapter(*project.application().device_mgr(), dev_no);
    return record ? record->mko_dev()->id_string() : std::string();
}

} // namespace

class ScriptBcRtTest : public QObject {
    Q_OBJECT
private slots:
    void script_runs_a_frame_to_a_terminal();
    void terminal_switched_off_during_a_run_data();
    void terminal_switched_off_during_a_run();
};

void ScriptBcRtTest::script_runs_a_frame_to_a_terminal()
{
    fixture::start_simulated_bus();
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    QVERIFY(project.application().init());
    fixture::RecordedMessages messages;
    mko::core::Output::ScopedHandler sink(&messages);

    QTemporaryDir dir;
    const QString bc_config = dir.filePath(QStringLiteral("frame.bccfg"));
    const QString rt_config = dir.filePath(QStringLiteral("terminal.rtcfg"));
    const QString trace_file = dir.filePath(QStringLiteral("trace.txt"));
    write_bc_config(bc_config);
    write_rt_config(rt_config);
    const std::string bc_name = adapter_name(project, fixture::kBcDevice);
    const std::string rt_name = adapter_name(project, fixture::kRtDevice);
    QVERIFY(!bc_name.empty() && !rt_name.empty());

    // The bus's clock moves while the script waits for the end of the run.
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [] { vx3emu_advance(200); });
    clock.start(2);
    mko::extAPI::ScriptRunner runner(
        QString(), {bc_name, rt_name, to_std_string(bc_config), to_std_string(rt_config), to_std_string(trace_file)},
        nullptr);
    QString outcome;
    try {
        outcome = runner.run_script(QLatin1String(kScript)).toString();
    } catch (const std::runtime_error& error) {
        QFAIL(error.what());
    }
    clock.stop();

    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(outcome, QStringLiteral("4,3")); // running, then open and stopped

    // The three messages, each answered by the terminal (status word 2800 of address 5: no
    // message error, which an illegal command would set).
    const QByteArray bytes = fixture::file_bytes(trace_file);
    const QString text = QTextCodec::codecForName("Windows-1251")->toUnicode(bytes);
    for (const char* command : {"2823", "2C44", "2C02"}) {
        const int at = text.indexOf(QStringLiteral("A %1 ").arg(QLatin1String(command)));
        QVERIFY2(at >= 0, qPrintable(text));
        const int next = text.indexOf(QLatin1String("A "), at + 2);
        const QString message = text.mid(at, next < 0 ? -1 : next - at);
        QVERIFY2(message.contains(QStringLiteral("О 2800 (НС)")), qPrintable(message));
    }
    QVERIFY2(text.contains(QStringLiteral("КУ \"ПЕРЕДАТЬ ОС\"")), qPrintable(text)); // Cyrillic read back

    // Both devices stay open after the script; the user switches them off.
    for (int i = 0; i < project.application().device_mgr()->device_count(); ++i) {
        mko::core::iface::DeviceInfo* record = project.application().device_mgr()->device_at(i);
        if (record->control())
            record->control()->switch_off();
    }
    set_cash_option(CashOption::automatic);
}

// The run's passes are counted, and its stop written, by the controller's polling thread: a
// thread held up when it looks at the pass in progress after the last pass (a loaded machine)
// lets the adapter begin a pass more, which the stop's reset then cuts short on the bus.
void ScriptBcRtTest::terminal_switched_off_during_a_run_data()
{
    QTest::addColumn<int>("heldUs"); // the polling thread's look at a pass in progress after pass 6
    QTest::newRow("not held") << 0;
    // Passes begin 20 ms apart and last 2 ms: pass 7 is on the bus when the look goes on. (A
    // hold this long moves the emulated bus at once: a longer one would let pass 7 write over
    // messages of pass 6 before the trace's watcher could read them.)
    QTest::newRow("polling thread held 19 ms after pass 6") << 19000;
}

// A user switching a terminal off while a controller sends to it: the controller's run goes on
// to its end, its trace holds every message the bus carried from it, and it saw an answer to
// exactly the messages the terminal recorded (the clock moves in steps of 200 us, when a
// message begins, so the switch-off falls inside one).
void ScriptBcRtTest::terminal_switched_off_during_a_run()
{
    QFETCH(int, heldUs);
    fixture::start_simulated_bus();
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    QVERIFY(project.application().init());
    fixture::RecordedMessages messages;
    mko::core::Output::ScopedHandler sink(&messages);

    QTemporaryDir dir;
    const QString bc_config = dir.filePath(QStringLiteral("frame.bccfg"));
    const QString rt_config = dir.filePath(QStringLiteral("terminal.rtcfg"));
    const QString trace_file = dir.filePath(QStringLiteral("trace.txt"));
    write_repeated_bc_config(bc_config);
    write_rt_config(rt_config);
    const std::string bc_name = adapter_name(project, fixture::kBcDevice);
    const std::string rt_name = adapter_name(project, fixture::kRtDevice);
    QVERIFY(!bc_name.empty() && !rt_name.empty());

    // The polling thread alone reads the flag of a pass in progress: after pass 5, and after 6.
    if (heldUs > 0)
        QCOMPARE(vx3emu_delay_call("msp_GetFlag", 2, uint64_t(heldUs)), 0);
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [] { vx3emu_advance(200); });
    clock.start(2);
    mko::extAPI::ScriptRunner runner(
        QString(), {bc_name, rt_name, to_std_string(bc_config), to_std_string(rt_config), to_std_string(trace_file)},
        nullptr);
    QString outcome;
    try {
        outcome = runner.run_script(QLatin1String(kSwitchOffScript)).toString();
    } catch (const std::runtime_error& error) {
        QFAIL(error.what());
    }
    clock.stop();
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(outcome, QStringLiteral("done"));

    // The bus's own count of what the controller sent: its passes, and any begun after them.
    vx3emu_stats controller{};
    QCOMPARE(vx3emu_get_stats(fixture::kBcDevice, &controller), 0);
    QVERIFY2(controller.bc_passes >= uint64_t(kSwitchOffPasses), qPrintable(QString::number(controller.bc_passes)));
    if (heldUs > 0)
        QVERIFY2(controller.bc_messages > uint64_t(kSwitchOffMessages * kSwitchOffPasses),
                 qPrintable(QString::number(controller.bc_messages))); // the hold let passes go on
    const QString text = QTextCodec::codecForName("Windows-1251")->toUnicode(fixture::file_bytes(trace_file));
    QCOMPARE(text.count(QStringLiteral("A 2823 ")), int(controller.bc_messages));
    const int answered = text.count(QStringLiteral("О 2800 (НС)"));
    QVERIFY2(answered > 0 && answered < int(controller.bc_messages), qPrintable(text));
    vx3emu_stats terminal{};
    QCOMPARE(vx3emu_get_stats(fixture::kRtDevice, &terminal), 0);
    QCOMPARE(int(terminal.rt_entries), answered);

    for (int i = 0; i < project.application().device_mgr()->device_count(); ++i) {
        mko::core::iface::DeviceInfo* record = project.application().device_mgr()->device_at(i);
        if (record->control())
            record->control()->switch_off();
    }
    set_cash_option(CashOption::automatic);
}

TAVRIN_TEST_MAIN(ScriptBcRtTest)
#include "tst_script_bc_rt.moc"
