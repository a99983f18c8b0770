// Whole traces recorded by a script run of the tavrin executable: a bus controller, a
// remote terminal and a monitor, each given a configuration file that asks for the whole
// trace, run and the program ended normally. The next run of the program (here the test's
// own process on the same project) opens each device in its window with its configuration
// and shows the same trace message for message, longer than the monitor's stack ring.

#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/core/icontrolled_win.h"
#include "framework/core/model/mode_flags.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/io/project/config_file.h"
#include "framework/io/project/workspace.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "shared/trace/gui/trace_view.h"
#include "shared/trace/trace.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/framework/extAPI/script_by_name.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTextCodec>

#include <algorithm>

namespace {

const char kScript[] =
    TAVRIN_SCRIPT_BY_NAME
    "function ScriptMain(args) {\n"
    "  var rt = Devices.open(by_name(args[1]), 'RT');\n"
    "  rt.load_config_from_file(args[4]);\n"
    "  rt.run();\n"
    "  var mt = Devices.open(by_name(args[2]), 'MM');\n"
    "  mt.load_config_from_file(args[5]);\n"
    "  mt.run();\n"
    "  var bc = Devices.open(by_name(args[0]), 'BC');\n"
    "  bc.load_config_from_file(args[3]);\n"
    "  bc.run();\n"
    "  bc.wait_for_end();\n"
    "  rt.stop();\n"
    "  mt.stop();\n"
    "  bc.save_trace_as_text(args[6]);\n"
    "  rt.save_trace_as_text(args[7]);\n"
    "  mt.save_trace_as_text(args[8]);\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

constexpr int kPasses = 40; // three messages each: more than the ring of 64 messages

// Three messages to terminal 5, 40 passes 5 ms apart, the whole trace kept.
void write_bc_config(const QString& file)
{
    BcConfig config;
    BcMessageList& list = config.frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 4, 1), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 0, 2, 1), 0x0080, 0));
    config.behaviour.repeatePassCount = kPasses;
    config.behaviour.period = 50;
    config.operational.storeWholeTrace = true;
    mko::io::save_device_config(&config, file);
}

void write_rt_config(const QString& file)
{
    RTConfig config;
    config.AllConf_.set_rtAddrv(5);
    config.AllConf_.set_sendOS_(true);
    config.traceCtrlPref_.saveAll_ = true;
    mko::io::save_device_config(&config, file);
}

void write_mt_config(const QString& file)
{
    MTConfig config;
    config.traceCtrlPref_.saveAll_ = true;
    mko::io::save_device_config(&config, file);
}

QString adapter_name(mko::core::DeviceMgr& devices, int dev_no)
{
    mko::core::DeviceInfo* record = fixture::record_of_adapter(devices, dev_no);
    return record ? to_qstring(record->mko_dev()->id_string()) : QString();
}

} // namespace

class ScriptTracesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { vx3emu_reset_library(); }
    void next_run_shows_every_message_data();
    void next_run_shows_every_message();

private:
    QString text_of(uint16_t mode) const { return dir_.filePath(QStringLiteral("first-%1.txt").arg(mode)); }
    QTemporaryDir dir_;
    QString project_;
};

void ScriptTracesTest::initTestCase()
{
    // The adapters' names as the program's simulation numbers them.
    QStringList names;
    {
        fixture::start_simulated_adapters();
        fixture::OpenProject scratch;
        QVERIFY(scratch.is_open() && scratch.application().init());
        for (uint16_t mode : {1, 2, 4})
            names << adapter_name(*scratch.application().device_mgr(), fixture::adapter_of(mode));
        vx3emu_reset_library();
    }
    QVERIFY(!names.contains(QString()));

    const QString temp = dir_.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    project_ = dir_.filePath(QStringLiteral("bus.mkows"));
    const QString script = dir_.filePath(QStringLiteral("traces.js"));
    QVERIFY(fixture::write_file(script, kScript));
    const QStringList configs{dir_.filePath(QStringLiteral("frame.bccfg")), dir_.filePath(QStringLiteral("rt.rtcfg")),
                              dir_.filePath(QStringLiteral("mt.mtcfg"))};
    write_bc_config(configs[0]);
    write_rt_config(configs[1]);
    write_mt_config(configs[2]);

    QStringList options{QStringLiteral("--sim=on"), QStringLiteral("--workspace"), project_,
                        QStringLiteral("--run-script"), script};
    for (const QString& arg : names + configs + QStringList{text_of(1), text_of(2), text_of(4)})
        options << QStringLiteral("--script-arg") << arg;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TMPDIR"), temp);
    const fixture::ProgramResult run =
        fixture::ProgramProcess(options, dir_.filePath(QStringLiteral("log.txt")), dir_.path(), environment)
            .wait_for_end(60000);
    QVERIFY2(run.finished, run.standard_output.constData());
    // Nothing printed but what a loaded machine may make a device tell: a watcher held up for
    // longer than its adapter's stack lasts (the controller's frame lasts a pass) lost messages.
    QStringList printed = QString::fromUtf8(run.standard_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    printed.erase(std::remove_if(printed.begin(), printed.end(),
                                 [](const QString& line) {
                                     return line.contains(QStringLiteral("места потерь отмечены в трассе"));
                                 }),
                  printed.end());
    QCOMPARE(printed, QStringList());
    QCOMPARE(run.status, 0);
    // The normal end of the program left each device's whole trace in a temporary file.
    QCOMPARE(QDir(temp).entryList({QStringLiteral("mkotrace*")}, QDir::Files).size(), 3);
}

void ScriptTracesTest::next_run_shows_every_message_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::newRow("bus controller") << uint16_t(1);
    QTest::newRow("remote terminal") << uint16_t(2);
    QTest::newRow("monitor") << uint16_t(4);
}

void ScriptTracesTest::next_run_shows_every_message()
{
    QFETCH(uint16_t, mode);
    fixture::start_simulated_adapters();
    mko::core::MKOApplication application;
    QCOMPARE(application.workspace()->open(project_, false), 0);
    QVERIFY(application.init());
    mko::core::DeviceInfo* record = fixture::record_of_adapter(*application.device_mgr(), fixture::adapter_of(mode));
    QVERIFY(record);
    const mko::core::CoreDeviceId device = record->mko_dev_info()->dev_id();
    const auto stored = application.workspace()->list_configs(&mode, &device);
    QCOMPARE(int(stored.size()), 1);
    mko::DevConfigID config = stored.front().description.confId;

    DeviceTree tree(nullptr);
    QVERIFY(tree.openDevice(record, mode, &config, false));
    auto* window = dynamic_cast<trace::IControlledWin*>(record->control()->window());
    QVERIFY(window);
    trace::Trace* shown = window->traceView()->trace();
    QVERIFY(shown);
    QVERIFY2(shown->size() > 64, qPrintable(QString::number(shown->size())));
    if (mode != 1) {
        // The script's terminal and monitor had no window: their text had the extended
        // lines, which the window shows when asked.
        auto* extended = record->control()->window()->findChild<QCheckBox*>(QStringLiteral("showBSW_"));
        QVERIFY(extended);
        extended->click();
        QVERIFY(extended->isChecked());
    }
    const QString again = dir_.filePath(QStringLiteral("again-%1.txt").arg(mode));
    record->control()->save_trace_as_text(again);
    const QByteArray first = fixture::file_bytes(text_of(mode));
    QVERIFY(!first.isEmpty());
    QCOMPARE(fixture::file_bytes(again), first);
    record->control()->switch_off();
}

TAVRIN_TEST_MAIN(ScriptTracesTest)
#include "tst_script_traces.moc"
