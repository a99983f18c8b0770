/*
 * Checks the menus, tool bars and window commands of the main window through the texts and states
 * of its actions. A test first builds an open project, starts scripted adapters and initialises
 * the application if it needs devices, and only then creates the window. Menus and actions are
 * looked up by object name, and a menu is read after its opening signal was sent. Child windows,
 * controls and inspectors are made by the tests, which also delete them while the window still
 * exists.
 */
#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "shared/activity/control.h"
#include "shared/activity/statwindow.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/framework/gui/fake_windows.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <memory>

using namespace mko::core;

namespace {

// The search goes through all descendants of the window and gives null when no menu has this
// object name; entries() uses the result unchecked.
QMenu* menu(MainWindow& window, const char* name)
{
    return window.findChild<QMenu*>(QLatin1String(name));
}

QAction* action(MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

// The texts of the visible entries of a menu, after it was opened; "-" for a separator.
QStringList entries(QMenu* shown)
{
    // The signal is sent by hand, so what the window refreshes on opening happens without a popup
    // on the screen.
    emit shown->aboutToShow();
    QStringList texts;
    // Hidden actions are dropped, separators included, and neighbouring separators are not merged.
    // The "&" of a mnemonic stays in the text.
    for (QAction* entry : shown->actions())
        if (entry->isVisible())
            texts << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
    return texts;
}

// The entries of the window menu after "Статистика": viewers, separator, devices.
QStringList window_entries(MainWindow& window)
{
    const QStringList all = entries(menu(window, "mw_windowMenu"));
    // If "Статистика" is missing, indexOf gives -1 and the whole menu is returned; if it is the
    // last visible entry, the list is empty.
    return all.mid(all.indexOf(QStringLiteral("Статистика")) + 1);
}

// Adapters PCI#2#1 .. PCI#2#<count>, present and closed.
void start_adapters(int count)
{
    // Slots count from 1 but devices from 0: with a count of 2, "PCI#2#2" is device_at(1). Callers
    // run this before init() of the application.
    QStringList adapters;
    for (int slot = 1; slot <= count; ++slot)
        adapters << QStringLiteral("PCI#2#%1/2604").arg(slot);
    fixture::ScriptedAdapters::start(adapters);
}

// Opens the device with a control and, when asked, a window of its own.
DeviceControl* attach_control(iface::DeviceInfo* device, bool with_window)
{
    // The caller owns the returned control and keeps it in a unique_ptr; the window made below
    // belongs to the control.
    auto* control = new fixture::PlainControl(dynamic_cast<DeviceInfo*>(device), 0x1);
    if (with_window)
        control->set_window(std::make_unique<DeviceWindow>(control));
    device->set_control(control);
    return control;
}

} // namespace

// QtTest runs the private slots as tests, while a slot ending in _data fills the rows for the slot
// named before the suffix. Q_OBJECT in a .cpp file needs the generated .moc included after the
// class, at the end of the file.
class MainWindowMenusTest : public QObject {
    Q_OBJECT
private slots:
    void menus_and_tool_bars_carry_the_commands();
    void window_commands_need_a_window();
    void import_and_export_follow_the_open_selected_device_data();
    void import_and_export_follow_the_open_selected_device();
    void window_menu_numbers_viewers_and_device_windows();
    void several_terminals_get_a_submenu_data();
    void several_terminals_get_a_submenu();
    void statistics_entry_shows_the_window_state();
    void tiling_minimises_no_window();
};

void MainWindowMenusTest::menus_and_tool_bars_carry_the_commands()
{
    fixture::OpenProject project;
    MainWindow window;
    QCOMPARE(window.menuBar()->objectName(), QStringLiteral("mw_mainMenu"));
    // The two dashes in a row are two visible separators with no visible entry between them.
    QCOMPARE(entries(menu(window, "mw_fileMenu")),
             QStringList({"&Новый проект", "&Открыть проект...", "&Сохранить проект", "Сохранить проект &как...", "-",
                          "Открыть трассу (просмотр)", "-", "-", "&Импорт", "&Экспорт", "-", "Вы&ход"}));
    QCOMPARE(entries(menu(window, "mw_deviceMenu")),
             QStringList({"Пуск", "Стоп", "Имена", "Подключить", "Отключить", "Инспектировать",
                          "Изменить режим или конфигурацию", "Переназначить"}));
    QCOMPARE(action(window, "newAct_")->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    QCOMPARE(action(window, "previousAct_")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F6")));
    QCOMPARE(action(window, "saveAsAct_")->statusTip(), QStringLiteral("Сохранить проект под другим именем"));

    // Unlike entries(), this takes hidden actions too and gives a separator as its own text, not
    // as "-".
    const auto texts = [&](const char* name) {
        QStringList shown;
        for (QAction* entry : window.findChild<QToolBar*>(QLatin1String(name))->actions())
            shown << entry->text();
        return shown;
    };
    QCOMPARE(texts("mw_fileToolBar"), QStringList({"&Новый проект", "&Открыть проект...", "&Сохранить проект",
                                                   "Сохранить проект &как...", "&Импорт", "&Экспорт"}));
    QCOMPARE(texts("mw_deviceToolBar"),
             QStringList({"Пуск", "Стоп", "Подключить", "Отключить", "Изменить режим или конфигурацию"}));
    auto* activity = window.findChild<QToolBar*>(QStringLiteral("mw_activityToolBar"));
    QCOMPARE(activity->windowTitle(), QStringLiteral("Активность"));
    QVERIFY(activity->findChild<QComboBox*>());
    // "Предпочтения" waits in no menu and on no tool bar.
    QVERIFY(action(window, "favorAct_")->associatedWidgets().isEmpty());
    QVERIFY(!action(window, "favorAct_")->isEnabled());
}

void MainWindowMenusTest::window_commands_need_a_window()
{
    fixture::OpenProject project;
    MainWindow window;
    window.show();
    // The same six commands are checked three times: with no child window, with one, and after it
    // is gone.
    const char* commands[] = {"closeAct_", "closeAllAct_", "tileAct_", "cascadeAct_", "nextAct_", "previousAct_"};
    for (const char* name : commands)
        QVERIFY2(!action(window, name)->isEnabled(), name);
    QVERIFY(window_entries(window).isEmpty()); // the separator is hidden
    // Saving depends on no child window: both commands are enabled while the window area is still
    // empty.
    QVERIFY(action(window, "saveAct_")->isEnabled());
    QVERIFY(action(window, "saveAsAct_")->isEnabled());

    auto* viewer = new fixture::FakeTraceViewer(QStringLiteral("a.mttrc"), 4);
    window.addMdiChild(viewer);
    for (const char* name : commands)
        QVERIFY2(action(window, name)->isEnabled(), name);

    // The viewer is deleted outright, and the commands must be off right after, without a turn of
    // the event loop in the test.
    delete viewer;
    for (const char* name : commands)
        QVERIFY2(!action(window, name)->isEnabled(), name);
}

void MainWindowMenusTest::import_and_export_follow_the_open_selected_device_data()
{
    // "open" decides whether the device gets a control; the other two columns are the flags set on
    // the device.
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("import_enabled");
    QTest::addColumn<bool>("export_enabled");
    QTest::newRow("open, both commands") << true << true << true;
    QTest::newRow("open, export only") << true << false << true;
    QTest::newRow("open, import only") << true << true << false;
    // Both flags are on but the device has no control, so both actions must stay disabled.
    QTest::newRow("closed, commands enabled") << false << true << true;
}

void MainWindowMenusTest::import_and_export_follow_the_open_selected_device()
{
    QFETCH(bool, open);
    QFETCH(bool, import_enabled);
    QFETCH(bool, export_enabled);
    fixture::OpenProject project;
    start_adapters(1);
    QVERIFY(project.application().init());
    MainWindow window;
    // No device is selected yet, so neither command is available.
    QVERIFY(!action(window, "importAct_")->isEnabled());
    QVERIFY(!action(window, "exportAct_")->isEnabled());
    iface::DeviceInfo* device = project.application().device_mgr()->device_at(0);
    // Declared after the window, the control is destroyed before it. A closed device gets none,
    // and the pointer stays null.
    std::unique_ptr<DeviceControl> control(open ? attach_control(device, false) : nullptr);
    window.setSelectedDev(device);

    // The flags are set after the selection, so the actions must reach the right state without the
    // device being selected again.
    device->set_import_export_enabled(import_enabled, export_enabled);
    QCOMPARE(action(window, "importAct_")->isEnabled(), open && import_enabled);
    QCOMPARE(action(window, "exportAct_")->isEnabled(), open && export_enabled);
}

void MainWindowMenusTest::window_menu_numbers_viewers_and_device_windows()
{
    fixture::OpenProject project;
    start_adapters(13);
    QVERIFY(project.application().init());
    MainWindow window;
    window.show();
    // The viewers get full paths, but their entries are expected to show only the file name.
    auto* first_viewer = new fixture::FakeTraceViewer(QStringLiteral("/traces/a.mttrc"), 4);
    auto* second_viewer = new fixture::FakeTraceViewer(QStringLiteral("/traces/b.bctrc"), 1);
    window.addMdiChild(first_viewer);
    window.addMdiChild(second_viewer);

    DeviceMgr& devices = *project.application().device_mgr();
    std::vector<std::unique_ptr<DeviceControl>> controls;
    QStringList expected;
    // Mirrors the numbering expected from the menu: each device takes a number, and an inspector
    // takes the next one only when its device has a window. Device 0 gets 1, device 1 gets 2 and
    // its inspector 3, device 2 uses up 4 unseen, device 3 gets 5.
    int number = 0;
    for (int i = 0; i < devices.device_count(); ++i) {
        iface::DeviceInfo* device = devices.device_at(i);
        // The third device has a control but no window: it takes a number and shows nothing,
        // not even its inspector.
        const bool windowless = i == 2;
        controls.emplace_back(attach_control(device, !windowless));
        ++number;
        if (!windowless) {
            controls.back()->window()->setWindowTitle(QStringLiteral("Окно %1").arg(i));
            window.addMdiChild(controls.back()->window());
            // Only numbers up to 9 carry "&", since a mnemonic is a single character: "&10" would
            // claim the key 1 again. The first arg() fills %1 with the number, the second %2 with
            // the device index.
            expected << (number <= 9 ? QStringLiteral("&%1 Окно %2") : QStringLiteral("%1 Окно %2")).arg(number).arg(i);
        }
        if (i == 1 || i == 2) {
            auto* inspector = new MdiChild(QStringLiteral("Инспектор %1").arg(i));
            device->set_inspector(inspector);
            if (!windowless)
                expected << QStringLiteral("&%1 Инспектор %2").arg(++number).arg(i);
        }
    }
    QCOMPARE(number, 14); // 12 windows, one inspector, one gap

    const QStringList all = entries(menu(window, "mw_windowMenu"));
    // After "Статистика" come two viewers and a separator, so the device entries start four places
    // further on. Viewers have a count of their own, and the devices begin again at 1.
    const int statistics = all.indexOf(QStringLiteral("Статистика"));
    QCOMPARE(all.mid(statistics + 1, 3),
             QStringList({"1: Просмотр трассы a.mttrc", "2: Просмотр трассы b.bctrc", "-"}));
    QCOMPARE(all.mid(statistics + 4), expected);
    // The jump from 3 to 5 is the number used up by the device without a window.
    QCOMPARE(expected.mid(0, 4), QStringList({"&1 Окно 0", "&2 Окно 1", "&3 Инспектор 1", "&5 Окно 3"}));
    QCOMPARE(expected.mid(7), QStringList({"&9 Окно 7", "10 Окно 8", "11 Окно 9", "12 Окно 10", "13 Окно 11",
                                           "14 Окно 12"}));

    // Choosing an entry brings its window forward.
    for (QAction* entry : menu(window, "mw_windowMenu")->actions())
        if (entry->text() == QStringLiteral("&1 Окно 0"))
            entry->trigger();
    QCOMPARE(window.activeMdiChild(), static_cast<MdiChild*>(controls.front()->window()));
    // The menu is opened again so that the check marks follow the newly active window. The filter
    // below leaves out the commands that stand above the window list.
    const QStringList windows = window_entries(window);
    for (QAction* entry : menu(window, "mw_windowMenu")->actions())
        if (windows.contains(entry->text()))
            QCOMPARE(entry->isChecked(), entry->text() == QStringLiteral("&1 Окно 0"));

    // The inspectors were given only to their devices, so the test deletes them and resets the
    // pointers before the controls go.
    for (int i = 1; i <= 2; ++i) {
        delete devices.device_at(i)->inspector();
        devices.device_at(i)->set_inspector(nullptr);
    }
    // Destroys the device windows together with the controls that own them, while the main window
    // is still alive.
    controls.clear();
    delete first_viewer;
    delete second_viewer;
}

void MainWindowMenusTest::several_terminals_get_a_submenu_data()
{
    // "served" holds the terminal numbers; "layout" holds the entries of the device's submenu, a
    // nested menu being written as its title, a colon and its own entries.
    QTest::addColumn<QList<int>>("served");
    QTest::addColumn<QStringList>("layout");
    QTest::newRow("few terminals, directly") << QList<int>({3, 5, 21}) << QStringList({"ОУ 3", "ОУ 5", "ОУ 21"});
    // Eight is the largest count still listed directly. Terminal 31 shows that the count decides,
    // not the highest number.
    QTest::newRow("eight terminals, directly")
        << QList<int>({0, 1, 2, 3, 4, 5, 6, 31})
        << QStringList({"ОУ 0", "ОУ 1", "ОУ 2", "ОУ 3", "ОУ 4", "ОУ 5", "ОУ 6", "ОУ 31"});
    // The ninth terminal switches to groups of eight over 0 to 31. Terminal 8 opens the second
    // group, and groups without terminals are still listed, with nothing after the colon.
    QTest::newRow("nine terminals, by eight")
        << QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8})
        << QStringList({"ОУ 00-07: ОУ 0 ОУ 1 ОУ 2 ОУ 3 ОУ 4 ОУ 5 ОУ 6 ОУ 7", "ОУ 08-15: ОУ 8", "ОУ 16-23: ",
                        "ОУ 24-31: "});
}

void MainWindowMenusTest::several_terminals_get_a_submenu()
{
    QFETCH(QList<int>, served);
    QFETCH(QStringList, layout);
    fixture::OpenProject project;
    start_adapters(2);
    QVERIFY(project.application().init());
    MainWindow window;
    window.show();
    DeviceMgr& devices = *project.application().device_mgr();
    // Both controls are declared after the window, so they are destroyed before it.
    std::unique_ptr<DeviceControl> first(attach_control(devices.device_at(0), true));
    auto* several = new fixture::FakeSeveralTerminals(devices.device_at(1), std::set<int>(served.begin(), served.end()));
    std::unique_ptr<DeviceControl> second(several);
    devices.device_at(1)->set_control(several);

    const QStringList shown = window_entries(window);
    // However many terminals it serves, the device takes one number. The separator is shown
    // although there are no viewers above it.
    QCOMPARE(shown, QStringList({"-", first->window()->windowTitle().prepend(QStringLiteral("&1 ")), "&2 PCI#2#2 МРТ"}));
    QMenu* terminals = nullptr;
    for (QAction* entry : menu(window, "mw_windowMenu")->actions())
        if (entry->menu())
            terminals = entry->menu();
    QVERIFY(terminals);
    QStringList seen;
    // Flattens one level of nesting into strings comparable with the layout column; a group
    // holding only terminal 8 becomes "ОУ 08-15: ОУ 8".
    for (QAction* entry : terminals->actions()) {
        if (!entry->menu()) {
            seen << entry->text();
            continue;
        }
        QStringList inner;
        for (QAction* terminal : entry->menu()->actions())
            inner << terminal->text();
        seen << entry->text() + QStringLiteral(": ") + inner.join(QLatin1Char(' '));
    }
    QCOMPARE(seen, layout);

    // An entry brings the terminal's window forward.
    QAction* last = terminals->actions().last();
    // With groups, the last one, "ОУ 24-31", is empty in the row of nine, so the first terminal of
    // the first group is used. Without groups, the last entry is itself a terminal, such as "ОУ
    // 21".
    if (last->menu())
        last = terminals->actions().first()->menu()->actions().first();
    last->trigger();
    QVERIFY(window.activeMdiChild() != nullptr);
    // Only the first seven characters, the length of "ОУ-окно", are compared; the rest of the
    // title is left open.
    QCOMPARE(window.activeMdiChild()->windowTitle().left(7), QStringLiteral("ОУ-окно"));
    // The terminals go with their device: nothing may keep pointing at them.
    window.setSelectedDev(nullptr);
}

void MainWindowMenusTest::statistics_entry_shows_the_window_state()
{
    fixture::OpenProject project;
    MainWindow window;
    window.show();
    QAction* statistics = action(window, "statAction_");
    // Called only to open the menu, which brings the check mark up to date; the returned texts are
    // not used.
    entries(menu(window, "mw_windowMenu"));
    QVERIFY(!statistics->isChecked());

    // The window is shown through the control and not through the action, so the check mark has to
    // be taken from the real state.
    window.activityControl()->showStatWindow();
    entries(menu(window, "mw_windowMenu"));
    QVERIFY(statistics->isChecked());
    QVERIFY(window.activityControl()->isStatWindowVisible());

    window.activityControl()->hideStatWindow();
    entries(menu(window, "mw_windowMenu"));
    // This also prepares the last step: triggering toggles the action, so it must be unchecked for
    // the trigger to check it and open the window.
    QVERIFY(!statistics->isChecked());
    QVERIFY(!window.activityControl()->isStatWindowVisible());

    // The user's check opens the window.
    statistics->trigger();
    QVERIFY(window.activityControl()->isStatWindowVisible());
}

void MainWindowMenusTest::tiling_minimises_no_window()
{
    fixture::OpenProject project;
    MainWindow window;
    window.resize(900, 700);
    window.show();
    // The test owns the children, and they are destroyed before the main window, which is declared
    // earlier.
    std::vector<std::unique_ptr<MdiChild>> children;
    for (int i = 0; i < 3; ++i) {
        children.push_back(std::make_unique<MdiChild>(QStringLiteral("Окно %1").arg(i)));
        window.addMdiChild(children.back().get());
    }
    action(window, "tileAct_")->trigger();
    // Collects the area of the frames seen so far. The first frame meets an empty region, and each
    // later one must overlap none before it, so all pairs are covered in one pass.
    QRegion covered;
    for (auto& child : children) {
        QVERIFY(!child->frame()->isMinimized());
        QVERIFY(child->frame()->isVisible());
        QVERIFY(!covered.intersects(child->frame()->geometry()));
        covered += child->frame()->geometry();
    }
}

TAVRIN_TEST_MAIN(MainWindowMenusTest)
#include "tst_main_window_menus.moc"
