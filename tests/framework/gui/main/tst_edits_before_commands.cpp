// A field being typed in, then a command that takes no focus from it (a key, a tool bar
// button): the command first ends the field's edit, so what it saves or runs is what the
// field shows. The real program in the test's own process, driven by key and mouse events;
// judged on the project file it saves and on the emulated bus's own record of the run.

#include "framework/core/base/main_window.h"
#include "framework/core/device_command.h"
#include "framework/core/device_commands.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_window.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "framework/gui/main_window.h"
#include "tests/framework/gui/main/bus_commands.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/ready_adapters.h"
#include "tests/framework/gui/main/typing_in_program.h"
#include "tests/support/busy_loops.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolBar>

#include <functional>
#include <memory>

#include "varnix3_emu.h"

namespace {

constexpr uint16_t kController = 1;
constexpr uint16_t kTerminal = 2;

// Holds this process still for `ms` milliseconds, as a machine under load can: a helper
// stops it (SIGSTOP) and lets it go on (SIGCONT); its clocks run on meanwhile.
void hold_this_process_still(int ms)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString hold = QStringLiteral("kill -STOP %1; sleep %2; kill -CONT %1").arg(pid).arg(ms / 1000.0);
    QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), hold});
    // Stopped somewhere in this wait; on again once the helper lets it go.
    QTest::qWait(ms + 200);
}

// The first adapter ready for `mode` opened in its window, as the user opens it from the
// tree; a controller's frame gets the new message its button adds. None when it did not open.
mko::core::DeviceInfo* device_in_window(MainWindow& window, uint16_t mode)
{
    mko::core::DeviceInfo* record = fixture::ready_adapter(mode);
    if (!fixture::open_in_window(window, record, mode))
        return nullptr;
    if (mode == kController)
        QTest::mouseClick(record->control()->window()->findChild<QAbstractButton*>(QStringLiteral("new_msg")),
                          Qt::LeftButton);
    return record;
}

QWidget* tool_button(MainWindow& window, const char* toolbar, QAction* action)
{
    return window.findChild<QToolBar*>(QLatin1String(toolbar))->widgetForAction(action);
}

} // namespace

class EditsBeforeCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void command_takes_what_the_field_shows_data();
    void command_takes_what_the_field_shows();
    void data_word_typed_goes_on_the_bus_data();
    void data_word_typed_goes_on_the_bus();
    void change_refused_by_a_run_shows_the_message_kept();
};

void EditsBeforeCommandsTest::command_takes_what_the_field_shows_data()
{
    QTest::addColumn<int>("mode");         // the device opened in its window
    QTest::addColumn<QString>("choice");   // a button clicked before the typing, or empty
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");    // over the field's whole text
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("saved");    // a pattern the saved project holds
    QTest::addColumn<QList<quint16>>("bus"); // the commands of the run, when the command runs
    QTest::addColumn<QString>("kept");     // the field once the command has acted; empty: gone

    // The controller's new message: terminal 0 sends one word from subaddress 1 (0421).
    const int bc = kController;
    const QString run = QStringLiteral("tool bar start");
    QTest::newRow("word count 05, tool bar start")
        << bc << QString() << "wc_cnt2" << "05" << run << "<cmd>0425</cmd>" << QList<quint16>{0x0425} << "05";
    QTest::newRow("word count 5, Ctrl+S") << bc << QString() << "wc_cnt2" << "5" << "Ctrl+S" << "<cmd>0425</cmd>"
                                          << QList<quint16>() << "05";
    QTest::newRow("terminal 5, tool bar start")
        << bc << QString() << "txRt" << "5" << run << "<cmd>2C21</cmd>" << QList<quint16>{0x2C21} << "05";
    QTest::newRow("subaddress 7, tool bar save")
        << bc << QString() << "txSa" << "7" << "tool bar save" << "<cmd>04E1</cmd>" << QList<quint16>() << "07";
    QTest::newRow("gap 500, Ctrl+S") << bc << QString() << "gaptime" << "500" << "Ctrl+S"
                                     << "<gaptime>500</gaptime>" << QList<quint16>() << "500";
    QTest::newRow("gap 500, tool bar save") << bc << QString() << "gaptime" << "500" << "tool bar save"
                                            << "<gaptime>500</gaptime>" << QList<quint16>() << "500";
    QTest::newRow("gap 500, Ctrl+Q") << bc << QString() << "gaptime" << "500" << "Ctrl+Q"
                                     << "<gaptime>500</gaptime>" << QList<quint16>() << QString();
    QTest::newRow("word count 5, the window's start") << bc << QString() << "wc_cnt2" << "5" << "window start"
                                                      << "<cmd>0425</cmd>" << QList<quint16>{0x0425} << "05";
    QTest::newRow("gap 500, the window closed") << bc << QString() << "gaptime" << "500" << "window closed"
                                                << "<gaptime>500</gaptime>" << QList<quint16>() << QString();
    // The run of a pass count also on a loaded machine, and with the program held still in it.
    for (const char* how : {"", ", loaded machine", ", held still"})
        QTest::addRow("3 cycles, tool bar start%s", how)
            << bc << "limitedRepeat" << "framecount" << "3" << run + QLatin1String(how)
            << "<repeatePassCount>3</repeatePassCount>" << QList<quint16>{0x0421, 0x0421, 0x0421} << "3";
    // The terminal's own address and the exact word count of its current subaddress.
    const int rt = kTerminal;
    QTest::newRow("terminal address 5, Tab") << rt << QString() << "EditRT" << "5" << "Tab then Ctrl+S"
                                             << "<rtAddr>5</rtAddr>" << QList<quint16>() << "05";
    QTest::newRow("terminal address 5, Ctrl+Q")
        << rt << QString() << "EditRT" << "5" << "Ctrl+Q" << "<rtAddr>5</rtAddr>" << QList<quint16>() << QString();
    QTest::newRow("subaddress 7, Tab") << rt << QString() << "EditPA" << "7" << "Tab then Ctrl+S"
                                       << "<curPA>7</curPA>" << QList<quint16>() << "07";
    QTest::newRow("exactly 12 words, Ctrl+Q") << rt << "rb_WC_exactly" << "le_WC_exactly" << "12" << "Ctrl+Q"
                                              << "<center>\\s*<sequence>32 12 " << QList<quint16>() << QString();
}

void EditsBeforeCommandsTest::command_takes_what_the_field_shows()
{
    QFETCH(int, mode);
    QFETCH(QString, choice);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, command);
    QFETCH(QString, saved);
    QFETCH(QList<quint16>, bus);
    QFETCH(QString, kept);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    // «Сохранить изменения?» on Ctrl+Q: «Да».
    fixture::ScopedQuestion yes([](QWidget*, const QString&, const QString&) { return true; });
    QCOMPARE(vx3emu_bus_trace(0, 1), 0); // and forgets what an earlier run sent

    bool opened = false;
    QString shown;
    QPointer<QLineEdit> after;
    QString shownAfter;
    fixture::run_program(project, dir.path(), [&](MainWindow& window) {
        mko::core::DeviceInfo* record = device_in_window(window, uint16_t(mode));
        if (!record)
            return;
        QWidget* device = record->control()->window();
        if (!choice.isEmpty())
            QTest::mouseClick(device->findChild<QAbstractButton*>(choice), Qt::LeftButton);
        auto* edit = device->findChild<QLineEdit*>(field);
        if (!edit || !edit->isEnabled())
            return;
        opened = true;
        fixture::type_over(edit, typed);
        shown = edit->displayText();
        after = edit;

        if (command == QLatin1String("Tab then Ctrl+S")) {
            QTest::keyClick(edit, Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        } else if (command == QLatin1String("Ctrl+S")) {
            QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
        } else if (command == QLatin1String("Ctrl+Q")) {
            QTest::keyClick(edit, Qt::Key_Q, Qt::ControlModifier); // ends the program
        } else if (command == QLatin1String("window closed")) {
            qobject_cast<mko::core::DeviceWindow*>(device)->frame()->close();
            QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        } else if (command == QLatin1String("tool bar save")) {
            QAction* save = window.findChild<QAction*>(QStringLiteral("saveAct_"));
            QTest::mouseClick(tool_button(window, "mw_fileToolBar", save), Qt::LeftButton);
        } else {
            QWidget* start = command == QLatin1String("window start")
                                 ? device->findChild<QWidget*>(QStringLiteral("start"))
                                 : tool_button(window, "mw_deviceToolBar", window.deviceTree()->start_action());
            std::unique_ptr<fixture::BusyLoops> load;
            if (command.endsWith(QLatin1String("loaded machine")))
                load = std::make_unique<fixture::BusyLoops>(QThread::idealThreadCount());
            QTest::mouseClick(start, Qt::LeftButton);
            if (command.endsWith(QLatin1String("held still")))
                hold_this_process_still(500);
            // The run ends by itself; a frame more than expected would come within the wait.
            QTest::qWaitFor([&] { return fixture::commands_on_the_bus().size() >= bus.size(); }, 20000);
            QTest::qWaitFor([&] { return record->state() != mko::core::dsRunning; }, 20000);
            QTest::qWait(300);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        }
        if (after)
            shownAfter = after->displayText();
    });
    QVERIFY2(opened, "the device's window or its field did not open");
    QVERIFY2(shown.startsWith(typed), qPrintable(shown));
    if (!kept.isEmpty())
        QCOMPARE(shownAfter, kept);
    const QString file = QString::fromUtf8(fixture::file_bytes(project));
    QVERIFY2(file.contains(QRegularExpression(saved)), qPrintable(saved));
    QCOMPARE(fixture::commands_on_the_bus(), bus);
}

// A data word typed into the controller's message, then its start from the tool bar or from
// the device menu: the bus carries the word typed.
void EditsBeforeCommandsTest::data_word_typed_goes_on_the_bus_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("tool bar start") << "tool bar";
    QTest::newRow("device menu's start") << "menu";
}

void EditsBeforeCommandsTest::data_word_typed_goes_on_the_bus()
{
    QFETCH(QString, command);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    // The message's kind, chosen from its pop-up: «КШ -> ОУ», the first.
    fixture::ScopedMenuRunner receive([](QMenu& menu, const QPoint&) { return menu.actions().value(0); });

    bool typed = false;
    std::vector<uint16_t> sent;
    fixture::run_program(project, dir.path(), [&](MainWindow& window) {
        mko::core::DeviceInfo* record = device_in_window(window, kController);
        if (!record)
            return;
        QWidget* device = record->control()->window();
        QTest::mouseClick(device->findChild<QAbstractButton*>(QStringLiteral("changeMsgFormatBtn")), Qt::LeftButton);
        auto* words = device->findChild<QWidget*>(QStringLiteral("hexed"));
        QTest::mouseClick(words, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QTest::keyClicks(words, QStringLiteral("abcd"));
        typed = words->hasFocus();

        QAction* start = window.deviceTree()->start_action();
        if (command == QLatin1String("menu")) {
            QMenu* menu = window.findChild<QMenu*>(QStringLiteral("mw_deviceMenu"));
            menu->popup(window.mapToGlobal(QPoint(0, 0)));
            if (!QTest::qWaitForWindowExposed(menu))
                return;
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(start).center());
        } else {
            QTest::mouseClick(tool_button(window, "mw_deviceToolBar", start), Qt::LeftButton);
        }
        QTest::qWaitFor([&] { return !fixture::commands_on_the_bus().isEmpty(); }, 20000);
        QTest::qWaitFor([&] { return record->state() != mko::core::dsRunning; }, 20000);
        vx3emu_bus_item item{};
        if (vx3emu_bus_trace_get(0, 0, &item) == 0)
            sent.assign(item.words, item.words + item.nwords);
    });
    QVERIFY2(typed, "the data words' editor did not take the focus");
    QVERIFY2(sent.size() >= 2, "no receive on the bus");
    QCOMPARE(sent.at(0), uint16_t(0x0021));
    QCOMPARE(sent.at(1), uint16_t(0xABCD));
}

// A run that no command of the user starts (a script's) shuts the controller's message editor
// while its word count is being typed: the edit then ends refused, and the editor shows the
// message the frame keeps and ran, not the refused count; typing the count again takes it.
void EditsBeforeCommandsTest::change_refused_by_a_run_shows_the_message_kept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);

    bool opened = false;
    QString shownAfterRun;
    QList<quint16> ran;
    fixture::run_program(project, dir.path(), [&](MainWindow& window) {
        mko::core::DeviceInfo* record = device_in_window(window, kController);
        if (!record)
            return;
        auto* count = record->control()->window()->findChild<QLineEdit*>(QStringLiteral("wc_cnt2"));
        fixture::type_over(count, QStringLiteral("05"));
        opened = count->hasFocus();

        record->commands()->run_command()->exec_for_script();
        QTest::qWaitFor([&] { return !fixture::commands_on_the_bus().isEmpty(); }, 20000);
        QTest::qWaitFor([&] { return record->state() != mko::core::dsRunning; }, 20000);
        QTest::qWait(300);
        ran = fixture::commands_on_the_bus();
        shownAfterRun = count->displayText();

        fixture::type_over(count, QStringLiteral("05"));
        QTest::keyClick(count, Qt::Key_S, Qt::ControlModifier);
    });
    QVERIFY2(opened, "the word count field did not take the focus");
    QCOMPARE(ran, QList<quint16>{0x0421});
    QCOMPARE(shownAfterRun, QStringLiteral("01"));
    const QString file = QString::fromUtf8(fixture::file_bytes(project));
    QVERIFY2(file.contains(QStringLiteral("<cmd>0425</cmd>")), "the count typed again was not saved");
}

TAVRIN_TEST_MAIN(EditsBeforeCommandsTest)
#include "tst_edits_before_commands.moc"
