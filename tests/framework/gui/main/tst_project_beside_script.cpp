// Файл → Создать проект… and Сохранить проект как… in the real program while a script
// has a terminal open without a window (Devices.open): while the script runs and holds
// it, the command is refused before anything is written and the box names the device;
// once the script has ended and left the terminal open, the command switches it off like
// any other device and goes through, and so does closing the main window.

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/app_paths.h"
#include "framework/core/base/main_window.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/program_end.h"
#include "framework/gui/main_window.h"
#include "framework/io/project/workspace.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <QTemporaryDir>

namespace {

// Opens a terminal on the first adapter able to be one, without a window, and keeps it
// open while it waits for the program's end.
const char kHoldingScript[] = "function ScriptMain(args) {\n"
                              "  var rt = Devices.open(Devices.find_device_which_support_such_mode(2), 'RT');\n"
                              "  while (true)\n"
                              "    Runtime.wait(20);\n"
                              "}\n";

// Opens the terminal the same way, then ends and leaves the program running.
const char kLeavingScript[] = "function ScriptMain(args) {\n"
                              "  Devices.open(Devices.find_device_which_support_such_mode(2), 'RT');\n"
                              "  return ScriptReturnValue.ContinueExecution;\n"
                              "}\n";

// The one device of the program that is open: the script's terminal.
mko::core::iface::DeviceInfo* open_device()
{
    mko::core::MKOApplication* application = mko::core::MKOApplication::instance();
    if (!application)
        return nullptr;
    mko::core::DeviceMgr& devices = *application->device_mgr();
    for (int i = 0; i < devices.device_count(); ++i)
        if (devices.device_at(i)->control())
            return devices.device_at(i);
    return nullptr;
}

QString title_of(const QString& file)
{
    return QFileInfo(file).completeBaseName() + QStringLiteral(" - ") + to_qstring(app_display_name());
}

// What the command left, seen from inside the running program.
struct Outcome {
    QStringList messages;
    QStringList questions;
    QString project;
    QString title_before;
    QString title;
    QString status_before;
    QString status;
    QString device;            // the terminal's name
    bool still_open = false;    // a device, the terminal, has its control
    bool adapter_open = false;  // the terminal's adapter
    bool window_shown = true;   // the main window
};

} // namespace

class ProjectBesideScriptTest : public QObject {
    Q_OBJECT
private slots:
    void command_beside_a_script_terminal_data();
    void command_beside_a_script_terminal();
};

void ProjectBesideScriptTest::command_beside_a_script_terminal_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("script_runs"); // the script holds its terminal, else it has ended
    QTest::newRow("new project, the script holds its terminal") << "newAct_" << true;
    QTest::newRow("save as, the script holds its terminal") << "saveAsAct_" << true;
    QTest::newRow("new project, a terminal the script left open") << "newAct_" << false;
    QTest::newRow("save as, a terminal the script left open") << "saveAsAct_" << false;
    QTest::newRow("closing the main window, a terminal the script left open") << "close" << false;
}

void ProjectBesideScriptTest::command_beside_a_script_terminal()
{
    QFETCH(QString, command);
    QFETCH(bool, script_runs);
    const bool saves_as = command == QLatin1String("saveAsAct_");

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString script = dir.filePath(QStringLiteral("hold.js"));
    QVERIFY(fixture::write_file(script, script_runs ? kHoldingScript : kLeavingScript));
    // Save as: a file not there yet. New project: an existing project it would replace.
    const QString chosen = dir.filePath(saves_as ? QStringLiteral("saved_as.mkows") : QStringLiteral("other.mkows"));
    if (!saves_as)
        QVERIFY(fixture::write_used_project(chosen));
    const QByteArray chosen_before = fixture::file_bytes(chosen);

    Outcome seen;
    fixture::ScopedSaveFileDialog answer(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) { return chosen; });
    fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString& question) {
        seen.questions << question;
        return true;
    });
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { seen.messages << text; });
    const int status = fixture::run_in_process(
        {QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project, QStringLiteral("--tempdir=") + dir.path(),
         QStringLiteral("--run-script"), script},
        [&] {
            // The terminal is open and, when the script is to have ended, its errors go to
            // boxes again (the script's end gives them back).
            return open_device() && (script_runs || mko::core::Output::shows_boxes());
        },
        [&] {
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            mko::core::iface::DeviceInfo* terminal = open_device();
            seen.device = to_qstring(terminal->name());
            // The adapter outlives the device records, which a new project binds afresh.
            mko::core::CoreDevice* adapter = terminal->mko_dev();
            seen.title_before = window->windowTitle();
            seen.status_before = window->statusBar()->currentMessage();
            {
                fixture::RecordedMessages sink;
                mko::core::Output::ScopedHandler recording(&sink);
                if (command == QLatin1String("close"))
                    window->close();
                else
                    window->findChild<QAction*>(command)->trigger();
                seen.messages << sink.texts;
            }
            seen.project = mko::core::MKOApplication::instance()->project_file();
            seen.title = window->windowTitle();
            seen.status = window->statusBar()->currentMessage();
            seen.window_shown = window->isVisible();
            seen.still_open = open_device() != nullptr;
            seen.adapter_open = adapter && adapter->is_open();
            // A script that waits for ever ends with the program.
            if (script_runs)
                mko::core::ProgramEnd::instance().request(0);
        });
    QCOMPARE(status, 0);
    QCOMPARE(seen.questions, QStringList()); // the terminal does not run
    QVERIFY(!seen.device.isEmpty());

    if (script_runs) {
        // Refused before anything was written or switched off: the script keeps its terminal.
        const QString not_done = saves_as ? QStringLiteral("Проект не сохранен в файл %1").arg(chosen)
                                          : QStringLiteral("Проект %1 не создан").arg(chosen);
        QCOMPARE(seen.messages,
                 QStringList({not_done
                              + QStringLiteral("\nПричина: устройство %1 используется выполняемым сценарием")
                                    .arg(seen.device)}));
        QVERIFY(seen.still_open);
        QVERIFY(seen.adapter_open);
        QCOMPARE(seen.project, project);
        QCOMPARE(seen.title, seen.title_before);
        QCOMPARE(seen.status, seen.status_before);
        QCOMPARE(fixture::file_bytes(chosen), chosen_before);
        QCOMPARE(QFileInfo::exists(chosen), !saves_as);
        return;
    }
    // Switched off like any other device, and the command went through.
    QCOMPARE(seen.messages, QStringList());
    QVERIFY(!seen.still_open);
    QVERIFY(!seen.adapter_open);
    if (command == QLatin1String("close")) {
        QVERIFY(!seen.window_shown);
        return;
    }
    QCOMPARE(seen.project, chosen);
    QCOMPARE(seen.title, title_of(chosen));
    QCOMPARE(seen.status, saves_as ? QStringLiteral("Проект сохранен") : QStringLiteral("Проект создан"));
    QVERIFY(fixture::file_bytes(chosen) != chosen_before);
    // The project given up is still whole on disk.
    mko::io::Workspace left_behind;
    QCOMPARE(left_behind.open(project, false), 0);
}

TAVRIN_TEST_MAIN(ProjectBesideScriptTest)
#include "tst_project_beside_script.moc"
