// A script's bus controller records its whole trace onto a disk that fills up (the file
// size limit of the process stands in for the full disk): recording stops, the user is told
// once through the program's output (the log and the console in a script run), nothing
// waits for a click, the script gets the failure as the exception of its next call on the
// device, and every record written before stays readable in a file of whole records.

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/critical_box.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/core/icontrolled_win.h"
#include "framework/core/settings_group.h"
#include "framework/extAPI/script_runner.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/gui/trace_view.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/full_disk.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

const char kScript[] =
    "function ScriptMain(args) {\n"
    "  for (var n = 0; Devices.get_info(n).name != args[0]; ++n) {}\n"
    "  var bc = Devices.open(n, 'BC');\n"
    "  bc.load_config_from_file(args[1]);\n"
    "  bc.run();\n"
    "  bc.wait_for_end();\n"
    "  var told = 'nothing';\n"
    "  try { bc.stop(); } catch (e) { told = String(e); }\n"
    "  bc.stop();\n" // told once: the next call works again
    "  return told;\n"
    "}\n";

// Files of this process end at this size, as on a full disk: room for 744 whole records
// and 16 bytes of the next.
constexpr rlim_t kDiskLimit = 65536;

// 400 passes of three messages: 1200 records, more than fit.
void write_bc_config(const QString& file)
{
    BcConfig config;
    BcMessageList& list = config.frame.messages;
    for (int sa = 1; sa <= 3; ++sa)
        frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, sa, 2, 0), 0x0080, 20));
    config.behaviour.repeatePassCount = 400;
    config.behaviour.period = 1;
    config.operational.storeWholeTrace = true;
    mko::io::save_device_config(&config, file);
}

} // namespace

class ScriptFullDiskTest : public QObject {
    Q_OBJECT
private slots:
    void recording_stops_and_the_script_is_told();
};

void ScriptFullDiskTest::recording_stops_and_the_script_is_told()
{
    fixture::start_simulated_bus();
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    QVERIFY(project.application().init());
    QTemporaryDir dir;
    SettingsGroup(QString(), *project.application().settings()).set_temp_files_dir(dir.path());
    const QString config = dir.filePath(QStringLiteral("frame.bccfg"));
    write_bc_config(config);
    mko::core::DeviceInfo* record = fixture::record_of_adapter(*project.application().device_mgr(), fixture::kBcDevice);
    QVERIFY(record);
    const std::string name = record->mko_dev()->id_string();

    fixture::RecordedMessages told;
    mko::core::Output::ScopedHandler sink(&told);
    QStringList boxes;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { boxes << text; });

    QString outcome;
    {
        fixture::FullDisk full(kDiskLimit);
        QVERIFY(full.set());
        QTimer clock;
        QObject::connect(&clock, &QTimer::timeout, [] { vx3emu_advance(200); });
        clock.start(2);
        mko::extAPI::ScriptRunner runner(QString(), {name, to_std_string(config)}, nullptr);
        try {
            outcome = runner.run_script(QLatin1String(kScript)).toString();
        } catch (const std::runtime_error& error) {
            QFAIL(error.what());
        }
    }

    QCOMPARE(boxes, QStringList());
    // Besides the passes the trace missed: the bus runs a pass for each step of the test's
    // clock, as a reader that cannot keep up sees it.
    told.texts.erase(std::remove_if(told.texts.begin(), told.texts.end(),
                                    [](const QString& text) {
                                        return text.startsWith(QStringLiteral("Число проходов кадра, пропущенных"));
                                    }),
                     told.texts.end());
    QCOMPARE(told.texts.size(), 1);
    QVERIFY2(outcome.endsWith(told.texts[0]), qPrintable(outcome + QStringLiteral(" / ") + told.texts[0]));
    // A write cut short by the full disk is told as such, not as a write without error.
    QVERIFY2(told.texts[0].endsWith(QStringLiteral(": Недостаточно места на диске")), qPrintable(told.texts[0]));

    // What was written stays readable: the window shows the whole records on disk, and
    // the file ends with the last of them and opens again as a finished trace.
    auto* window = dynamic_cast<trace::IControlledWin*>(record->control()->window());
    QVERIFY(window);
    trace::Trace* shown = window->traceView()->trace();
    QVERIFY(shown);
    const int whole = int((kDiskLimit - trace::FileTrace::kHeaderSize) / trace::FileTrace::kRecordSize);
    QCOMPARE(int(shown->size()), whole);
    trace::Message last;
    QVERIFY(shown->message(unsigned(whole - 1), last));
    QFile file(window->traceFileName());
    QCOMPARE(file.size(), trace::FileTrace::kHeaderSize + qint64(whole) * trace::FileTrace::kRecordSize);
    QVERIFY(file.open(QIODevice::ReadOnly));
    trace::FileTrace again(file, 0);
    QCOMPARE(int(again.size()), whole);
    trace::Message read;
    QVERIFY(again.message(unsigned(whole - 1), read));
    QCOMPARE(read.command, last.command);
    QCOMPARE(read.time, last.time);
    QCOMPARE(again.openWarning(), QString());
    record->control()->switch_off();
    set_cash_option(CashOption::automatic);
}

TAVRIN_TEST_MAIN(ScriptFullDiskTest)
#include "tst_script_full_disk.moc"
