// The whole trace of a device window's last run, through the real windows of the bus
// controller, the remote terminal and the monitor in the main window: it survives switching
// the device off and giving the project up, and the device's next window shows it again
// message for message; a last trace cut short is shown with a warning to the user. A
// configuration file imported in the window shows the trace it names, and no later run of
// the device removes that file; nor does a run remove a file that a project saved from this
// one, a copy of it or a cloned configuration still names. A run that cannot make its trace
// file leaves the last trace shown, named and on disk.

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/device_commands.h"
#include "framework/core/device_control.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/core/icontrolled_win.h"
#include "framework/core/settings_group.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/gui/show_trace_window.h"
#include "framework/io/project/workspace.h"
#include "modules/rt/rt_device_control.h"
#include "shared/trace/gui/trace_control.h"
#include "shared/trace/gui/trace_view.h"
#include "shared/trace/trace.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/files.h"
#include "tests/support/full_disk.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace mko::core;

namespace {

enum class Leave { switchOff, giveUpProject };
// What happens between two whole-trace runs of a device.
enum class Between { nothing, reopening, viewerShowsIt, importOfACopy, projectSavedAs };
// Where else the trace file of a run comes to be named.
enum class NamedElsewhere { projectSavedAs, projectCopied, clonedConfiguration };
// Where a name the configuration would have to keep in Windows-1251 comes from.
enum class UnholdableName { importedTrace, chosenTemporaryFolder, storedTemporaryFolder };
// Why the next run's trace file cannot be made: the temporary folder chosen in the window
// was removed since, or the disk is full (the file is made, its header cannot be written).
enum class NoTraceFile { folderRemoved, diskFull };

trace::IControlledWin* traced_window(DeviceInfo* record)
{
    return record && record->control() ? dynamic_cast<trace::IControlledWin*>(record->control()->window()) : nullptr;
}

int shown_messages(DeviceInfo* record)
{
    trace::IControlledWin* window = traced_window(record);
    trace::Trace* shown = window ? window->traceView()->trace() : nullptr;
    return shown ? int(shown->size()) : -1;
}

// What the user does in the window: ticks whole-trace recording and, in the bus
// controller's window, adds three new messages to the frame (a single pass).
void prepare_in_window(DeviceWindow& window, uint16_t mode)
{
    auto* whole = window.findChild<QCheckBox*>(mode == 1 ? QStringLiteral("cbStoreWholeTrace")
                                                         : QStringLiteral("saveTrace_"));
    QVERIFY(whole);
    if (!whole->isChecked())
        whole->click();
    QVERIFY(whole->isChecked());
    if (mode == 1) {
        auto* add = window.findChild<QAbstractButton*>(QStringLiteral("new_msg"));
        QVERIFY(add);
        for (int i = 0; i < 3; ++i)
            add->click();
    }
}

// The messages the controller's adapter has sent since the library started.
uint64_t bus_messages()
{
    vx3emu_stats stats{};
    return vx3emu_get_stats(fixture::kBcDevice, &stats) == 0 ? stats.bc_messages : 0;
}

// A bus controller of its own on the controller's adapter sends three receives to `address`;
// it is closed once the bus, which runs in real time, has carried them.
void send_three_messages(int address)
{
    const uint64_t before = bus_messages();
    const fixture::Bc bc = fixture::openBc(3);
    for (int i = 0; i < 3; ++i)
        fixture::addMessage(bc, 1, address, i + 1, 0, 2);
    fixture::startBc(bc, 0);
    // A bus that did not carry them shows in the trace the caller checks.
    static_cast<void>(QTest::qWaitFor([&] { return bus_messages() >= before + 3; }, 10000));
    msp_Close(bc.handle);
}

// Runs the device through its commands until its trace holds the run's messages.
void run_once(DeviceInfo* record, uint16_t mode)
{
    record->commands()->run_command()->exec();
    QVERIFY(record->is_running());
    if (mode == 1) {
        QTRY_VERIFY_WITH_TIMEOUT(!record->is_running(), 10000); // a single pass ends by itself
    } else {
        int address = 5;
        if (auto* terminal = dynamic_cast<rt::DeviceControl*>(record->control()))
            address = terminal->rt_address();
        send_three_messages(address);
        QTRY_COMPARE_WITH_TIMEOUT(shown_messages(record), 3, 10000);
        record->commands()->stop_command()->exec();
    }
    QVERIFY(!record->is_running());
    QCOMPARE(shown_messages(record), 3);
}

void trigger(MainWindow& window, const char* action)
{
    window.findChild<QAction*>(QLatin1String(action))->trigger();
}

// A row for each device mode with a trace.
void add_traced_modes()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::newRow("bus controller") << uint16_t(1);
    QTest::newRow("remote terminal") << uint16_t(2);
    QTest::newRow("monitor") << uint16_t(4);
}

// Shows the window's configuration page (at the detailed level, where it is), so that its
// import and export commands read and write configuration files.
void show_config_page(DeviceWindow& window, uint16_t mode)
{
    const char* level = mode == 2 ? "DetailedView" : "cbChangeUserLevel_";
    const char* tabs = mode == 4 ? "tabWidget_" : "tabWidget";
    const char* page = mode == 1 ? "tab_config" : mode == 2 ? "PA" : "tab_2";
    auto* levels = window.findChild<QComboBox*>(QLatin1String(level));
    QVERIFY(levels);
    levels->setCurrentIndex(1);
    auto* pages = window.findChild<QTabWidget*>(QLatin1String(tabs));
    QVERIFY(pages);
    QWidget* shown = pages->findChild<QWidget*>(QLatin1String(page));
    QVERIFY(shown && pages->indexOf(shown) >= 0);
    pages->setCurrentWidget(shown);
}

// Shows the trace page again, where the device's runs are watched.
void show_trace_page(DeviceWindow& window, uint16_t mode)
{
    auto* pages = window.findChild<QTabWidget*>(QLatin1String(mode == 4 ? "tabWidget_" : "tabWidget"));
    QVERIFY(pages);
    QWidget* trace = pages->findChild<QWidget*>(QLatin1String(mode == 1 ? "tab_trace" : mode == 2 ? "Start" : "tab"));
    QVERIFY(trace && pages->indexOf(trace) >= 0);
    pages->setCurrentWidget(trace);
}


// A main window on a project of its own, with the simulated bus running on the real clock,
// temporary trace files in a folder of the test, every question answered yes and what the
// program tells the user recorded.
struct Bench {
    struct BusStarted {
        BusStarted() { fixture::start_simulated_bus(fixture::BusClock::real); }
    };
    bool ready() const { return initialised; }

    QTemporaryDir dir;
    BusStarted bus;
    fixture::OpenProject project;
    bool initialised = project.is_open() && project.application().init() && use_temp_dir();
    fixture::ScopedQuestion yes{[](QWidget*, const QString&, const QString&) { return true; }};
    fixture::RecordedMessages told;
    fixture::ScopedOutputSink sink{&told};
    MainWindow window;

private:
    bool use_temp_dir()
    {
        SettingsGroup(QString(), *project.application().settings()).set_temp_files_dir(dir.path());
        return true;
    }
};

} // namespace

Q_DECLARE_METATYPE(Leave)
Q_DECLARE_METATYPE(Between)
Q_DECLARE_METATYPE(NamedElsewhere)
Q_DECLARE_METATYPE(UnholdableName)
Q_DECLARE_METATYPE(NoTraceFile)

class DeviceTracesTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        vx3emu_reset_library();
        set_cash_option(CashOption::automatic);
    }
    void last_whole_trace_comes_back_with_the_device_data();
    void last_whole_trace_comes_back_with_the_device();
    void cut_short_last_trace_is_shown_with_a_warning_data();
    void cut_short_last_trace_is_shown_with_a_warning();
    void earlier_temporary_file_goes_when_replaced_data();
    void earlier_temporary_file_goes_when_replaced();
    void imported_configuration_shows_its_trace_and_keeps_it_data();
    void imported_configuration_shows_its_trace_and_keeps_it();
    void trace_named_elsewhere_outlives_the_next_run_data();
    void trace_named_elsewhere_outlives_the_next_run();
    void name_windows_1251_cannot_hold_is_refused_in_the_window_data();
    void name_windows_1251_cannot_hold_is_refused_in_the_window();
    void run_without_its_trace_file_keeps_the_last_trace_data();
    void run_without_its_trace_file_keeps_the_last_trace();

private:
    // Opens the device in `mode` in the main window with the configuration it had last
    // (a new one the first time); its record afterwards.
    DeviceInfo* open_device(MainWindow& window, fixture::OpenProject& project, uint16_t mode, bool stored)
    {
        DeviceInfo* record = fixture::record_of_adapter(*project.application().device_mgr(), fixture::adapter_of(mode));
        if (!record)
            return nullptr;
        mko::DevConfigID config = stored ? record->lastConfigId() : mko::DevConfigID("", "", -1);
        return window.deviceTree()->openDevice(record, mode, &config, false) ? record : nullptr;
    }

    // The device after its project was opened: the project reopens a device it left open
    // (autostart), or the user opens it with the configuration it had last.
    DeviceInfo* reopened_device(MainWindow& window, fixture::OpenProject& project, uint16_t mode)
    {
        DeviceInfo* record = fixture::record_of_adapter(*project.application().device_mgr(), fixture::adapter_of(mode));
        return record && record->control() ? record : open_device(window, project, mode, true);
    }

    // Runs the device once with whole-trace recording; the text of its trace and the
    // name of its trace file.
    void record_a_run(MainWindow& window, fixture::OpenProject& project, uint16_t mode, const QString& text,
                      QString* file)
    {
        DeviceInfo* record = open_device(window, project, mode, false);
        QVERIFY(record);
        prepare_in_window(*record->control()->window(), mode);
        run_once(record, mode);
        record->control()->save_trace_as_text(text);
        *file = traced_window(record)->traceFileName();
        QVERIFY2(QFileInfo(*file).fileName().startsWith(QStringLiteral("mkotrace")), qPrintable(*file));
        QVERIFY(QFile::exists(*file));
    }

    // record_a_run in the bench's window, the text into the bench's "first.txt"; the
    // device's record, null when the run failed.
    DeviceInfo* recorded_device(Bench& bench, uint16_t mode, QString* file)
    {
        record_a_run(bench.window, bench.project, mode, bench.dir.filePath(QStringLiteral("first.txt")), file);
        if (QTest::currentTestFailed())
            return nullptr;
        return fixture::record_of_adapter(*bench.project.application().device_mgr(), fixture::adapter_of(mode));
    }
};

void DeviceTracesTest::last_whole_trace_comes_back_with_the_device_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::addColumn<Leave>("leave");
    QTest::newRow("bus controller switched off") << uint16_t(1) << Leave::switchOff;
    QTest::newRow("bus controller, project given up") << uint16_t(1) << Leave::giveUpProject;
    QTest::newRow("remote terminal switched off") << uint16_t(2) << Leave::switchOff;
    QTest::newRow("remote terminal, project given up") << uint16_t(2) << Leave::giveUpProject;
    QTest::newRow("monitor switched off") << uint16_t(4) << Leave::switchOff;
    QTest::newRow("monitor, project given up") << uint16_t(4) << Leave::giveUpProject;
}

void DeviceTracesTest::last_whole_trace_comes_back_with_the_device()
{
    QFETCH(uint16_t, mode);
    QFETCH(Leave, leave);
    QTemporaryDir dir;
    fixture::start_simulated_bus(fixture::BusClock::real);
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    QVERIFY(project.application().init());
    SettingsGroup(QString(), *project.application().settings()).set_temp_files_dir(dir.path());
    fixture::ScopedQuestion yes([](QWidget*, const QString&, const QString&) { return true; });
    // Reopening the project offers to restart the device that was open: not now.
    fixture::ScopedDialogRunner no_restart([](QDialog&) { return int(QDialog::Rejected); });
    fixture::RecordedMessages told;
    fixture::ScopedOutputSink sink(&told);
    MainWindow window;

    const QString first = dir.filePath(QStringLiteral("first.txt"));
    QString file;
    record_a_run(window, project, mode, first, &file);
    if (QTest::currentTestFailed())
        return;

    if (leave == Leave::switchOff) {
        DeviceInfo* record = fixture::record_of_adapter(*project.application().device_mgr(), fixture::adapter_of(mode));
        record->commands()->switch_off_command()->exec();
        QVERIFY(!record->control());
    } else {
        const QString other = dir.filePath(QStringLiteral("other.mkows"));
        {
            mko::io::Workspace written;
            QCOMPARE(written.open(other, true), 0);
            QVERIFY(written.save());
        }
        QString answer = other;
        fixture::ScopedOpenFileDialog choose([&](QWidget*, const QString&, const QString&, const QString&, QString*,
                                                 QFileDialog::Options) { return answer; });
        trigger(window, "openAct_");
        QCOMPARE(project.application().project_file(), other);
        answer = project.file();
        trigger(window, "openAct_");
        QCOMPARE(project.application().project_file(), project.file());
    }
    QVERIFY2(QFile::exists(file), qPrintable(file));

    // The project given up and opened again reopens the device itself: a second opening
    // beside that one is refused.
    DeviceInfo* record = reopened_device(window, project, mode);
    QVERIFY(record);
    QCOMPARE(traced_window(record)->traceFileName(), file);
    QCOMPARE(shown_messages(record), 3);
    const QString again = dir.filePath(QStringLiteral("again.txt"));
    record->control()->save_trace_as_text(again);
    QCOMPARE(fixture::file_bytes(again), fixture::file_bytes(first));
    QCOMPARE(told.texts, QStringList());
    record->commands()->switch_off_command()->exec();
}

void DeviceTracesTest::cut_short_last_trace_is_shown_with_a_warning_data()
{
    add_traced_modes();
}

void DeviceTracesTest::cut_short_last_trace_is_shown_with_a_warning()
{
    QFETCH(uint16_t, mode);
    QTemporaryDir dir;
    fixture::start_simulated_bus(fixture::BusClock::real);
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    QVERIFY(project.application().init());
    SettingsGroup(QString(), *project.application().settings()).set_temp_files_dir(dir.path());
    fixture::ScopedQuestion yes([](QWidget*, const QString&, const QString&) { return true; });
    MainWindow window;

    QString file;
    record_a_run(window, project, mode, dir.filePath(QStringLiteral("first.txt")), &file);
    if (QTest::currentTestFailed())
        return;
    DeviceInfo* record = fixture::record_of_adapter(*project.application().device_mgr(), fixture::adapter_of(mode));
    record->commands()->switch_off_command()->exec();

    // The program was killed while it wrote the last record: 40 of its 88 bytes are there.
    QFile cut(file);
    QVERIFY(cut.resize(cut.size() - 48));

    fixture::RecordedMessages told;
    fixture::ScopedOutputSink sink(&told);
    record = open_device(window, project, mode, true);
    QVERIFY(record);
    QCOMPARE(shown_messages(record), 2);
    QCOMPARE(told.texts.size(), 1);
    QVERIFY2(told.texts[0].contains(QFileInfo(file).fileName()) && told.texts[0].contains(QStringLiteral("неполная")),
             qPrintable(told.texts[0]));
    record->commands()->switch_off_command()->exec();
}

void DeviceTracesTest::earlier_temporary_file_goes_when_replaced_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::addColumn<Between>("between");
    QTest::addColumn<bool>("removed");
    QTest::newRow("monitor, next run") << uint16_t(4) << Between::nothing << true;
    QTest::newRow("monitor, next run of the reopened device") << uint16_t(4) << Between::reopening << true;
    QTest::newRow("bus controller, next run of the reopened device") << uint16_t(1) << Between::reopening << true;
    QTest::newRow("remote terminal, next run of the reopened device") << uint16_t(2) << Between::reopening << true;
    QTest::newRow("monitor, shown in the stored-trace viewer") << uint16_t(4) << Between::viewerShowsIt << false;
    QTest::newRow("monitor, a copy imported") << uint16_t(4) << Between::importOfACopy << true;
    // The copy's device did not write the file: the project it was written for still names it.
    QTest::newRow("monitor, in a copy of the project") << uint16_t(4) << Between::projectSavedAs << false;
    QTest::newRow("bus controller, in a copy of the project") << uint16_t(1) << Between::projectSavedAs << false;
}

void DeviceTracesTest::earlier_temporary_file_goes_when_replaced()
{
    QFETCH(uint16_t, mode);
    QFETCH(Between, between);
    QFETCH(bool, removed);
    Bench bench;
    QVERIFY(bench.ready());

    QString first;
    record_a_run(bench.window, bench.project, mode, bench.dir.filePath(QStringLiteral("first.txt")), &first);
    if (QTest::currentTestFailed())
        return;
    DeviceInfo* record = fixture::record_of_adapter(*bench.project.application().device_mgr(), fixture::adapter_of(mode));
    std::unique_ptr<ShowTraceWindow> viewer;
    // A copy the user keeps under a name like the program's own, and imports.
    const QString copy = bench.dir.filePath(QStringLiteral("mkotrace-kept"));
    switch (between) {
    case Between::nothing: break;
    case Between::reopening:
        record->commands()->switch_off_command()->exec();
        QVERIFY(open_device(bench.window, bench.project, mode, true));
        QCOMPARE(shown_messages(record), 3);
        break;
    case Between::viewerShowsIt: viewer = std::make_unique<ShowTraceWindow>(first, mode); break;
    case Between::importOfACopy: {
        QVERIFY(QFile::copy(first, copy));
        fixture::ScopedOpenFileDialog choose([&](QWidget*, const QString&, const QString&, const QString&,
                                                 QString*, QFileDialog::Options) { return copy; });
        record->control()->window()->import();
        QCOMPARE(traced_window(record)->traceFileName(), copy);
        break;
    }
    case Between::projectSavedAs: {
        const QString saved_as = bench.dir.filePath(QStringLiteral("copy.mkows"));
        fixture::ScopedSaveFileDialog choose([&](QWidget*, const QString&, const QString&, const QString&,
                                                 QString*, QFileDialog::Options) { return saved_as; });
        trigger(bench.window, "saveAsAct_");
        QCOMPARE(bench.project.application().project_file(), saved_as);
        record = open_device(bench.window, bench.project, mode, true);
        QVERIFY(record);
        QCOMPARE(traced_window(record)->traceFileName(), first);
        QCOMPARE(shown_messages(record), 3);
        break;
    }
    }

    run_once(record, mode);
    const QString second = traced_window(record)->traceFileName();
    QVERIFY(second != first);
    QVERIFY(QFile::exists(second));
    QCOMPARE(!QFile::exists(first), removed);
    if (between == Between::importOfACopy)
        QVERIFY(QFile::exists(copy)); // the user's file is only shown, never removed
    QCOMPARE(bench.told.texts, QStringList());
    viewer.reset();
    record->commands()->switch_off_command()->exec();
}

void DeviceTracesTest::imported_configuration_shows_its_trace_and_keeps_it_data()
{
    add_traced_modes();
}

void DeviceTracesTest::imported_configuration_shows_its_trace_and_keeps_it()
{
    QFETCH(uint16_t, mode);
    Bench bench;
    QVERIFY(bench.ready());

    QString first;
    DeviceInfo* record = recorded_device(bench, mode, &first);
    if (!record)
        return;
    const QString first_text = bench.dir.filePath(QStringLiteral("first.txt"));
    DeviceWindow& device_window = *record->control()->window();

    // The user saves the configuration, which names the trace file of that run.
    const QString config = bench.dir.filePath(QStringLiteral("saved.") + TraceControl::traceFileFilter(mode).mid(2, 2) +
                                        QStringLiteral("cfg"));
    fixture::ScopedSaveFileDialog save_as([&](QWidget*, const QString&, const QString&, const QString&, QString*,
                                              QFileDialog::Options) { return config; });
    fixture::ScopedOpenFileDialog open([&](QWidget*, const QString&, const QString&, const QString&, QString*,
                                           QFileDialog::Options) { return config; });
    show_config_page(device_window, mode);
    device_window.Export();
    QVERIFY(fixture::file_bytes(config).contains(QFileInfo(first).fileName().toUtf8()));

    // A later run replaces the trace shown; the file the configuration file names stays.
    show_trace_page(device_window, mode);
    run_once(record, mode);
    QVERIFY(traced_window(record)->traceFileName() != first);
    QVERIFY2(QFile::exists(first), qPrintable(first));

    // Importing the configuration shows the trace it names, message for message.
    show_config_page(device_window, mode);
    device_window.import();
    QCOMPARE(traced_window(record)->traceFileName(), first);
    QCOMPARE(shown_messages(record), 3);
    const QString again = bench.dir.filePath(QStringLiteral("again.txt"));
    record->control()->save_trace_as_text(again);
    QCOMPARE(fixture::file_bytes(again), fixture::file_bytes(first_text));

    // Neither the next run that replaces it nor the device's end removes it.
    show_trace_page(device_window, mode);
    run_once(record, mode);
    QVERIFY(traced_window(record)->traceFileName() != first);
    QVERIFY2(QFile::exists(first), qPrintable(first));
    QCOMPARE(bench.told.texts, QStringList());
    record->commands()->switch_off_command()->exec();
    QVERIFY2(QFile::exists(first), qPrintable(first));
}

void DeviceTracesTest::trace_named_elsewhere_outlives_the_next_run_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::addColumn<NamedElsewhere>("elsewhere");
    QTest::newRow("monitor, project saved as another") << uint16_t(4) << NamedElsewhere::projectSavedAs;
    QTest::newRow("bus controller, project saved as another") << uint16_t(1) << NamedElsewhere::projectSavedAs;
    QTest::newRow("monitor, copy of the project opened") << uint16_t(4) << NamedElsewhere::projectCopied;
    QTest::newRow("monitor, configuration cloned") << uint16_t(4) << NamedElsewhere::clonedConfiguration;
    QTest::newRow("remote terminal, configuration cloned") << uint16_t(2) << NamedElsewhere::clonedConfiguration;
    QTest::newRow("bus controller, configuration cloned") << uint16_t(1) << NamedElsewhere::clonedConfiguration;
}

void DeviceTracesTest::trace_named_elsewhere_outlives_the_next_run()
{
    QFETCH(uint16_t, mode);
    QFETCH(NamedElsewhere, elsewhere);
    Bench bench;
    QVERIFY(bench.ready());
    // Reopening a project offers to restart the device that was open: not now.
    fixture::ScopedDialogRunner no_restart([](QDialog&) { return int(QDialog::Rejected); });
    mko::core::MKOApplication& application = bench.project.application();
    const QString original = bench.project.file();
    const QString other = bench.dir.filePath(QStringLiteral("copy.mkows"));
    QString answer;
    fixture::ScopedOpenFileDialog open_answer(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) { return answer; });
    fixture::ScopedSaveFileDialog save_answer(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) { return answer; });

    const QString first_text = bench.dir.filePath(QStringLiteral("first.txt"));
    QString first;
    record_a_run(bench.window, bench.project, mode, first_text, &first);
    if (QTest::currentTestFailed())
        return;
    DeviceInfo* record = fixture::record_of_adapter(*application.device_mgr(), fixture::adapter_of(mode));
    QVERIFY(record);
    mko::DevConfigID recorded_with;

    // The device runs again where it recorded, after its trace file came to be named elsewhere too.
    switch (elsewhere) {
    case NamedElsewhere::projectSavedAs:
        answer = other;
        trigger(bench.window, "saveAsAct_"); // switches the device off
        QCOMPARE(application.project_file(), other);
        answer = original;
        trigger(bench.window, "openAct_");
        QCOMPARE(application.project_file(), original);
        record = reopened_device(bench.window, bench.project, mode);
        break;
    case NamedElsewhere::projectCopied:
        record->commands()->switch_off_command()->exec();
        // What the busy-project dialog's copy does with the file another program holds.
        QVERIFY(application.open_project_copy(original, other));
        bench.window.deviceTree()->reload();
        answer = original;
        trigger(bench.window, "openAct_");
        QCOMPARE(application.project_file(), original);
        record = reopened_device(bench.window, bench.project, mode);
        break;
    case NamedElsewhere::clonedConfiguration: {
        record->commands()->switch_off_command()->exec();
        recorded_with = record->lastConfigId(); // stored as the device closed
        QVERIFY(recorded_with.confno >= 0);
        // Подключить, the configuration of that run, «Клонировать выбранную».
        mko::DevConfigID chosen = recorded_with;
        QVERIFY(bench.window.deviceTree()->openDevice(record, mode, &chosen, true));
        QVERIFY(record->control()->config()->id.key() != recorded_with.key());
        break;
    }
    }
    QVERIFY(record);
    QCOMPARE(traced_window(record)->traceFileName(), first);
    QCOMPARE(shown_messages(record), 3);
    run_once(record, mode);
    QVERIFY(traced_window(record)->traceFileName() != first);
    QVERIFY2(QFile::exists(first), qPrintable(first));
    record->commands()->switch_off_command()->exec();

    // Where the file is named still, the device shows that run message for message.
    if (elsewhere == NamedElsewhere::clonedConfiguration) {
        mko::DevConfigID chosen = recorded_with;
        QVERIFY(bench.window.deviceTree()->openDevice(record, mode, &chosen, false));
    } else {
        answer = other;
        trigger(bench.window, "openAct_");
        QCOMPARE(application.project_file(), other);
        record = reopened_device(bench.window, bench.project, mode);
        QVERIFY(record);
    }
    QCOMPARE(traced_window(record)->traceFileName(), first);
    QCOMPARE(shown_messages(record), 3);
    const QString again = bench.dir.filePath(QStringLiteral("again.txt"));
    record->control()->save_trace_as_text(again);
    QCOMPARE(fixture::file_bytes(again), fixture::file_bytes(first_text));
    QCOMPARE(bench.told.texts, QStringList());
    record->commands()->switch_off_command()->exec();
}

void DeviceTracesTest::name_windows_1251_cannot_hold_is_refused_in_the_window_data()
{
    QTest::addColumn<UnholdableName>("source");
    QTest::newRow("trace file imported") << UnholdableName::importedTrace;
    QTest::newRow("temporary folder chosen") << UnholdableName::chosenTemporaryFolder;
    QTest::newRow("temporary folder in the settings") << UnholdableName::storedTemporaryFolder;
}

void DeviceTracesTest::name_windows_1251_cannot_hold_is_refused_in_the_window()
{
    QFETCH(UnholdableName, source);
    const uint16_t mode = 4;
    Bench bench;
    QVERIFY(bench.ready());
    SettingsGroup settings(QString(), *bench.project.application().settings());
    const QString unholdable = bench.dir.filePath(QStringLiteral("Трассы é"));
    QVERIFY(QDir().mkpath(unholdable));

    QString first;
    record_a_run(bench.window, bench.project, mode, bench.dir.filePath(QStringLiteral("first.txt")), &first);
    if (QTest::currentTestFailed())
        return;
    DeviceInfo* record = fixture::record_of_adapter(*bench.project.application().device_mgr(), fixture::adapter_of(mode));
    DeviceWindow& window = *record->control()->window();
    bench.told.texts.clear();
    QString refused = unholdable;

    switch (source) {
    case UnholdableName::importedTrace: {
        refused = QDir(unholdable).filePath(QStringLiteral("трасса.mttrc"));
        QVERIFY(QFile::copy(first, refused));
        fixture::ScopedOpenFileDialog choose([&](QWidget*, const QString&, const QString&, const QString&, QString*,
                                                 QFileDialog::Options) { return refused; });
        window.import();
        break;
    }
    case UnholdableName::chosenTemporaryFolder: {
        fixture::ScopedDirectoryDialog choose(
            [&](QWidget*, const QString&, const QString&, QFileDialog::Options) { return unholdable; });
        auto* button = window.findChild<QAbstractButton*>(QStringLiteral("chooseTmpDest_"));
        QVERIFY(button);
        button->click();
        QCOMPARE(settings.temp_files_dir(), bench.dir.path());
        break;
    }
    case UnholdableName::storedTemporaryFolder:
        // As a settings file written before might hold it.
        settings.set_temp_files_dir(unholdable);
        record->commands()->run_command()->exec();
        QVERIFY(!record->is_running());
        break;
    }
    // The user is told which name, and each letter the code page lacks; the trace shown and
    // the name the configuration keeps stay those of the last run.
    QCOMPARE(bench.told.texts.size(), 1);
    QVERIFY2(bench.told.texts[0].contains(refused) && bench.told.texts[0].contains(QStringLiteral("é (U+00E9)")),
             qPrintable(bench.told.texts[0]));
    QCOMPARE(traced_window(record)->traceFileName(), first);
    QCOMPARE(shown_messages(record), 3);
    QCOMPARE(QDir(unholdable).entryList({QStringLiteral("mkotrace*")}, QDir::Files), QStringList());
    record->commands()->switch_off_command()->exec();
}

void DeviceTracesTest::run_without_its_trace_file_keeps_the_last_trace_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::addColumn<NoTraceFile>("cause");
    QTest::addColumn<QString>("toldStart"); // what the user is told, %1 the folder
    QTest::addColumn<QString>("toldEnd");
    const QString missing = QStringLiteral("Не могу создать временный файл в %1: ");
    const QString no_entry = QStringLiteral("No such file or directory");
    // The file was made: its name, then the reason.
    const QString full = QStringLiteral("Ошибка при работе с файлом %1/mkotrace");
    const QString no_room = QStringLiteral(": Недостаточно места на диске");
    QTest::newRow("bus controller, folder removed") << uint16_t(1) << NoTraceFile::folderRemoved << missing << no_entry;
    QTest::newRow("remote terminal, folder removed") << uint16_t(2) << NoTraceFile::folderRemoved << missing << no_entry;
    QTest::newRow("monitor, folder removed") << uint16_t(4) << NoTraceFile::folderRemoved << missing << no_entry;
    QTest::newRow("bus controller, disk full") << uint16_t(1) << NoTraceFile::diskFull << full << no_room;
    QTest::newRow("remote terminal, disk full") << uint16_t(2) << NoTraceFile::diskFull << full << no_room;
    QTest::newRow("monitor, disk full") << uint16_t(4) << NoTraceFile::diskFull << full << no_room;
}

void DeviceTracesTest::run_without_its_trace_file_keeps_the_last_trace()
{
    QFETCH(uint16_t, mode);
    QFETCH(NoTraceFile, cause);
    QFETCH(QString, toldStart);
    QFETCH(QString, toldEnd);
    Bench bench;
    QVERIFY(bench.ready());

    QString first;
    DeviceInfo* record = recorded_device(bench, mode, &first);
    if (!record)
        return;
    const QString first_text = bench.dir.filePath(QStringLiteral("first.txt"));
    DeviceWindow& window = *record->control()->window();
    bench.told.texts.clear();

    QString folder = bench.dir.path();
    std::unique_ptr<fixture::FullDisk> full;
    if (cause == NoTraceFile::folderRemoved) {
        // «Временные файлы»: a folder of its own, which is removed before the next run.
        folder = bench.dir.filePath(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(folder));
        fixture::ScopedDirectoryDialog choose(
            [&](QWidget*, const QString&, const QString&, QFileDialog::Options) { return folder; });
        auto* button = window.findChild<QAbstractButton*>(mode == 1 ? QStringLiteral("btnTempFiles")
                                                                    : QStringLiteral("chooseTmpDest_"));
        QVERIFY(button);
        button->click();
        QCOMPARE(SettingsGroup(QString(), *bench.project.application().settings()).temp_files_dir(), folder);
        QVERIFY(QDir(folder).removeRecursively());
    } else {
        full = std::make_unique<fixture::FullDisk>(16); // less than a trace file's header
        QVERIFY(full->set());
    }
    record->commands()->run_command()->exec();
    full.reset();

    // The user is told why, the bus controller's window adds that its run did not start.
    QVERIFY(!record->is_running());
    QCOMPARE(bench.told.texts.size(), mode == 1 ? 2 : 1);
    const QString& reason = bench.told.texts[0];
    QVERIFY2(reason.startsWith(toldStart.arg(folder)) && reason.endsWith(toldEnd), qPrintable(reason));
    if (mode == 1)
        QCOMPARE(bench.told.texts[1], QStringLiteral("Внутренняя ошибка: отказ инициализации сборщика трассы"));

    // The window shows the last trace, message for message; its file is still there, and
    // no file of the run that did not start is left beside it.
    QCOMPARE(traced_window(record)->traceFileName(), first);
    QCOMPARE(shown_messages(record), 3);
    const QString again = bench.dir.filePath(QStringLiteral("again.txt"));
    record->control()->save_trace_as_text(again);
    QCOMPARE(fixture::file_bytes(again), fixture::file_bytes(first_text));
    QVERIFY2(QFile::exists(first), qPrintable(first));
    QCOMPARE(QDir(bench.dir.path()).entryList({QStringLiteral("mkotrace*")}, QDir::Files),
             QStringList{QFileInfo(first).fileName()});

    // Файл → Сохранить: the project names it for the device's next window.
    trigger(bench.window, "saveAct_");
    QVERIFY(fixture::file_bytes(bench.project.file()).contains(QFileInfo(first).fileName().toUtf8()));
    record->commands()->switch_off_command()->exec();
    QVERIFY2(QFile::exists(first), qPrintable(first));
}

TAVRIN_TEST_MAIN(DeviceTracesTest)
#include "tst_device_traces.moc"
