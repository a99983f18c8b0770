// Configuration files saved from the real windows of the bus controller, the remote terminal
// and the monitor: a name typed without suffix gets the configuration's suffix, and an
// existing file of that name is replaced only when the user agrees.

#include "framework/core/MKOApplication.h"
#include "framework/core/device_control.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace mko::core;

namespace {

// The strings are object names for findChild, apart from suffix, which is a file name ending
// without its dot. They point at string literals, so a Kind can be copied and kept freely.
struct Kind {
    int adapter;
    const char* tabs;   // the window's tab widget
    const char* page;   // its configuration page
    const char* suffix; // of a configuration file
    const char* level;  // the combo box of the detail level
    const char* save;   // the button that saves what the current page shows
};

// Modes 1 and 2 are matched by value and any other value gives the monitor's entry; the test rows
// reach it with 4.
Kind kind_of(uint16_t mode)
{
    switch (mode) {
    case 1: return {fixture::kBcDevice, "tabWidget", "tab_config", "bccfg", "cbChangeUserLevel_", "export_"};
    case 2: return {fixture::kRtDevice, "tabWidget", "PA", "rtcfg", "DetailedView", "exportTrace_"};
    default: return {fixture::kMtDevice, "tabWidget_", "tab_2", "mtcfg", "cbChangeUserLevel_", "export_"};
    }
}

} // namespace

class DeviceConfigFilesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each data row, also after a failed one, so a row does not inherit
    // the emulator state or the cash option left by the row before.
    void cleanup()
    {
        vx3emu_reset_library();
        set_cash_option(CashOption::automatic);
    }
    void typed_name_completed_with_the_suffix_asks_before_replacing_data();
    void typed_name_completed_with_the_suffix_asks_before_replacing();
};

// Three modes, each with both answers to the question about replacing. Each column type must match
// the QFETCH type in the test.
void DeviceConfigFilesTest::typed_name_completed_with_the_suffix_asks_before_replacing_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::addColumn<bool>("replace");
    QTest::newRow("bus controller, keep") << uint16_t(1) << false;
    QTest::newRow("bus controller, replace") << uint16_t(1) << true;
    QTest::newRow("remote terminal, keep") << uint16_t(2) << false;
    QTest::newRow("remote terminal, replace") << uint16_t(2) << true;
    QTest::newRow("monitor, keep") << uint16_t(4) << false;
    QTest::newRow("monitor, replace") << uint16_t(4) << true;
}

// Opens the device in the given mode, brings its configuration page to the front, then presses the
// save button with the file dialog and the question both answered by lambdas.
void DeviceConfigFilesTest::typed_name_completed_with_the_suffix_asks_before_replacing()
{
    QFETCH(uint16_t, mode);
    QFETCH(bool, replace);
    const Kind kind = kind_of(mode);
    fixture::start_simulated_bus();
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    QVERIFY(project.application().init());
    MainWindow window;
    DeviceInfo* record = fixture::record_of_adapter(*project.application().device_mgr(), kind.adapter);
    QVERIFY(record);
    mko::DevConfigID config("", "", -1);
    QVERIFY(window.deviceTree()->openDevice(record, mode, &config, false));
    DeviceWindow* device_window = record->control()->window();
    // The configuration pages show at the detailed level.
    auto* level = device_window->findChild<QComboBox*>(QLatin1String(kind.level));
    QVERIFY(level);
    level->setCurrentIndex(1);
    auto* tabs = device_window->findChild<QTabWidget*>(QLatin1String(kind.tabs));
    QVERIFY(tabs);
    // findChild also descends into the pages, so a widget nested inside a page would be found too.
    // The indexOf check below rules that out: it gives -1 unless the widget is itself a page.
    QWidget* page = tabs->findChild<QWidget*>(QLatin1String(kind.page));
    QStringList pages;
    for (int i = 0; i < tabs->count(); ++i)
        pages << tabs->widget(i)->objectName();
    QVERIFY2(page && tabs->indexOf(page) >= 0, qPrintable(pages.join(QLatin1Char(','))));
    // The save button works on the current page, so the page has to be chosen before the click.
    tabs->setCurrentWidget(page);

    QTemporaryDir dir;
    // The name the dialog's answer should turn into: "cfg" typed for the bus controller becomes
    // "cfg.bccfg", which already exists with the content "keep".
    const QString existing = dir.filePath(QStringLiteral("cfg.") + QLatin1String(kind.suffix));
    QVERIFY(fixture::write_file(existing, "keep"));
    // Answers in place of the file dialog: it reports the first of the ";;"-separated filters as
    // selected and returns a path without suffix. The lambda refers to dir, which is declared
    // earlier and so outlives it.
    fixture::ScopedSaveFileDialog typed([&](QWidget*, const QString&, const QString&, const QString& filters,
                                            QString* selected, QFileDialog::Options) {
        if (selected)
            *selected = filters.section(QStringLiteral(";;"), 0, 0);
        return dir.filePath(QStringLiteral("cfg"));
    });
    QStringList questions;
    // Records the text of each question and gives the row's answer, so that the number of
    // questions can be checked as well as their effect.
    fixture::ScopedQuestion ask([&](QWidget*, const QString&, const QString& text) {
        questions << text;
        return replace;
    });
    fixture::RecordedMessages told;
    fixture::ScopedOutputSink sink(&told);

    auto* save = device_window->findChild<QPushButton*>(QLatin1String(kind.save));
    QVERIFY(save && save->isEnabled());
    // click() runs the connected slots before it returns, so the results can be checked at once
    // without an event loop.
    save->click();
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions[0].contains(QFileInfo(existing).fileName()), qPrintable(questions[0]));
    // With replace false the bytes must still be "keep"; with replace true they must differ,
    // whatever the new content is.
    QCOMPARE(fixture::file_bytes(existing) == "keep", !replace);
    // The suffix must be part of the name that is written, so no file may appear under the bare
    // name.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("cfg"))));
    // Neither answer may produce a message: declining is not reported as an error.
    QCOMPARE(told.texts, QStringList());
    record->control()->switch_off();
}

TAVRIN_TEST_MAIN(DeviceConfigFilesTest)
#include "tst_device_config_files.moc"
