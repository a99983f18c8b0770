// A device switched off is written closed into the project file at once, whatever switched
// it off: a script's Devices.close (the same script then runs again on the same project and
// opens the device again), the window's «Отключить устройство» and the tree's «Отключить».
// A termination signal right after it, which writes no project, leaves the file saying
// closed, so the next start does not open the device again. The program's own end (its
// main window closed) switches its devices off too, but the project it leaves remembers
// them open, and the next start opens them again.

#include "framework/core/MKOApplication.h"
#include "framework/core/base/main_window.h"
#include "framework/core/base/text.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "tests/framework/gui/main/left_open_project.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/framework/gui/main/ready_adapters.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <unistd.h>

namespace {

// args[0] the adapter's name, args[1] the mode's name: opens that adapter in that mode,
// closes it and tells the state the script then sees (2: ready, closed). Then it waits
// args[2] milliseconds: long enough, the device tree's periodic check writes the project
// when anything in it changed.
const char kOpenCloseScript[] =
    "function ScriptMain(args) {\n"
    "  var n = -1;\n"
    "  for (var i = 0; i < Devices.ndevices(); ++i) if (Devices.get_info(i).name == args[0]) n = i;\n"
    "  var device = Devices.open(n, args[1]);\n"
    "  Devices.close(device);\n"
    "  Runtime.log('after close: state ' + Devices.get_info(n).state);\n"
    "  Runtime.wait(Number(args[2]));\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

// What a script sees of `adapter` at the next start of the program on `project`: "state "
// and the script's state (2 ready, 3 open), one line.
QByteArray state_at_next_start(const QString& project, const QString& folder, const QString& adapter)
{
    const QString script = QDir(folder).filePath(QStringLiteral("state.js"));
    if (!fixture::write_file(script, QStringLiteral("function ScriptMain(args) {\n"
                                                    "  for (var i = 0; i < Devices.ndevices(); ++i)\n"
                                                    "    if (Devices.get_info(i).name == '%1')\n"
                                                    "      Runtime.log('state ' + Devices.get_info(i).state);\n"
                                                    "  return ScriptReturnValue.ExitSuccess;\n"
                                                    "}\n")
                                         .arg(adapter)
                                         .toUtf8()))
        return "no script";
    fixture::ProgramProcess next({QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
                                  QStringLiteral("--tempdir=") + folder, QStringLiteral("--run-script"), script},
                                 QDir(folder).filePath(QStringLiteral("log.txt")), folder);
    const fixture::ProgramResult started = next.wait_for_end(60000);
    return started.status == 0 ? started.standard_output : "status " + QByteArray::number(started.status);
}

// The program in the test's own process on the simulated adapters with a project of its
// own, and the boxes and questions it shows (a question is answered No).
class Stand {
public:
    Stand()
        : project_(dir_.filePath(QStringLiteral("stand.mkows"))),
          box_([this](QWidget*, const QString&, const QString& text) { messages << text; }),
          no_([this](QWidget*, const QString&, const QString& question) {
              messages << question;
              return false;
          })
    {
        written_ = fixture::write_used_project(project_);
    }

    bool ready() const { return written_; }
    QString project() const { return project_; }
    QString folder() const { return dir_.path(); }

    // Runs the program; `with_device` gets the device opened in `mode` in its window as the
    // user opens it, the adapter's name kept in `adapter`. The program's status.
    int run(int mode, const std::function<void(MainWindow&, mko::core::DeviceInfo&)>& with_device)
    {
        return fixture::run_in_process(
            {QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project_,
             QStringLiteral("--tempdir=") + dir_.path()},
            [&] {
                auto* window = static_cast<MainWindow*>(mko::core::main_window());
                mko::core::DeviceInfo* record = fixture::ready_adapter(uint16_t(mode));
                if (!fixture::open_in_window(*window, record, uint16_t(mode)))
                    return;
                adapter = to_qstring(record->name());
                with_device(*window, *record);
            });
    }

    QString adapter;
    QStringList messages;

private:
    QTemporaryDir dir_;
    QString project_;
    bool written_ = false;
    fixture::ScopedCriticalBox box_;
    fixture::ScopedQuestion no_;
};

} // namespace

class SwitchedOffInProjectTest : public QObject {
    Q_OBJECT
private slots:
    void script_close_is_written_closed_data();
    void script_close_is_written_closed();
    void users_close_is_written_before_a_signal_data();
    void users_close_is_written_before_a_signal();
    void program_end_keeps_open_devices_open_data();
    void program_end_keeps_open_devices_open();
};

void SwitchedOffInProjectTest::script_close_is_written_closed_data()
{
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<QString>("mode");
    QTest::newRow("controller") << "PCI#2#8" << "BC";
    QTest::newRow("terminal") << "PCI#2#8" << "RT";
    QTest::newRow("monitor") << "PCI#2#8" << "MM";
    QTest::newRow("tester") << "PCI#3#13" << "WG";
}

void SwitchedOffInProjectTest::script_close_is_written_closed()
{
    QFETCH(QString, adapter);
    QFETCH(QString, mode);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString script = dir.filePath(QStringLiteral("open_close.js"));
    QVERIFY(fixture::write_file(script, kOpenCloseScript));
    const QStringList arguments{QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
                                QStringLiteral("--tempdir=") + dir.path(), QStringLiteral("--run-script"), script,
                                QStringLiteral("--script-arg"), adapter, QStringLiteral("--script-arg"), mode,
                                QStringLiteral("--script-arg")};
    // The first run lets the periodic check (every 5 s) write what the project holds after the close.
    for (const char* run : {"first run", "second run"}) {
        const QString wait = QLatin1String(run) == QLatin1String("first run") ? QStringLiteral("6000") : QStringLiteral("0");
        fixture::ProgramProcess program(arguments + QStringList{wait}, dir.filePath(QStringLiteral("log.txt")), dir.path());
        const fixture::ProgramResult result = program.wait_for_end(60000);
        QVERIFY2(result.finished, run);
        QVERIFY2(result.status == 0, qPrintable(QLatin1String(run) + QLatin1Char(' ')
                                                + QString::fromUtf8(result.standard_output + result.standard_error)));
        QCOMPARE(result.standard_output, QByteArray("after close: state 2\n"));
        // Closed on disk: the next start leaves it closed for the script to open.
        QCOMPARE(fixture::stored_demand_state(project, adapter), int(mko::core::dsReady));
    }
}

void SwitchedOffInProjectTest::users_close_is_written_before_a_signal_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("button"); // the window's «Отключить устройство»; empty: the tree's «Отключить»
    QTest::newRow("controller window") << 0x1 << "switchOffBtn_";
    QTest::newRow("terminal window") << 0x2 << "switchOff_Button";
    QTest::newRow("monitor window") << 0x4 << "switchOffBtn_";
    QTest::newRow("tester window") << 0x20 << "switchOffBtn_";
    QTest::newRow("controller from the tree") << 0x1 << "";
    QTest::newRow("terminal from the tree") << 0x2 << "";
    QTest::newRow("monitor from the tree") << 0x4 << "";
    QTest::newRow("tester from the tree") << 0x20 << "";
}

void SwitchedOffInProjectTest::users_close_is_written_before_a_signal()
{
    QFETCH(int, mode);
    QFETCH(QString, button);

    Stand stand;
    QVERIFY(stand.ready());
    bool closed = false;
    int stored_before_signal = -1;
    const int status = stand.run(mode, [&](MainWindow& window, mko::core::DeviceInfo& record) {
        if (!button.isEmpty()) {
            auto* switch_off = record.control()->window()->findChild<QAbstractButton*>(button);
            if (!switch_off)
                return;
            switch_off->click();
        } else {
            window.setSelectedDev(&record);
            window.deviceTree()->disconnect_action()->trigger();
        }
        closed = record.control() == nullptr;
        stored_before_signal = fixture::stored_demand_state(stand.project(), stand.adapter);
        // Ends the program the way a session's end does; it writes no project. The
        // signal is taken in the event loop.
        fixture::end_by_signal(SIGTERM);
    });
    QCOMPARE(status, 128 + SIGTERM);
    QVERIFY2(closed, qPrintable(stand.adapter + QLatin1Char(' ') + stand.messages.join(QLatin1Char('\n'))));
    QCOMPARE(stand.messages, QStringList());
    QCOMPARE(stored_before_signal, int(mko::core::dsReady));
    QCOMPARE(fixture::stored_demand_state(stand.project(), stand.adapter), int(mko::core::dsReady));
    QCOMPARE(mko::core::DeviceControl::live_count(), 0);
    // The next start leaves it closed: a script sees it ready.
    QCOMPARE(state_at_next_start(stand.project(), stand.folder(), stand.adapter), QByteArray("state 2\n"));
}

void SwitchedOffInProjectTest::program_end_keeps_open_devices_open_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("controller") << 0x1;
    QTest::newRow("terminal") << 0x2;
    QTest::newRow("monitor") << 0x4;
    QTest::newRow("tester") << 0x20;
}

void SwitchedOffInProjectTest::program_end_keeps_open_devices_open()
{
    QFETCH(int, mode);

    Stand stand;
    QVERIFY(stand.ready());
    bool window_closed = false;
    const int status = stand.run(mode, [&](MainWindow& window, mko::core::DeviceInfo&) {
        window_closed = window.close(); // Файл → Выход
    });
    QCOMPARE(status, 0);
    QVERIFY2(window_closed, qPrintable(stand.adapter + QLatin1Char(' ') + stand.messages.join(QLatin1Char('\n'))));
    QCOMPARE(stand.messages, QStringList());
    QCOMPARE(fixture::stored_demand_state(stand.project(), stand.adapter), int(mko::core::dsPaused));
    QCOMPARE(mko::core::DeviceControl::live_count(), 0);
    // The next start opens it again: a script sees it open.
    QCOMPARE(state_at_next_start(stand.project(), stand.folder(), stand.adapter), QByteArray("state 3\n"));
}

TAVRIN_TEST_MAIN(SwitchedOffInProjectTest)
#include "tst_switched_off_in_project.moc"
