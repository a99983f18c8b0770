/*
 * Qt tests drive the device tree widget, some alone and some inside a MainWindow, over a project
 * whose adapters are scripted instead of real. A test picks a device with setSelectedDev(), fires
 * a menu entry, a mouse press or a device event, and then reads row texts, menu flags, signals and
 * device records. Menus, dialogs and questions would block waiting for a user, so tests that reach
 * them install global hooks that record the call and answer at once. The entries' enabled flags
 * change when updateMenus() is called, so whether a test calls it before triggering an entry
 * matters.
 */
#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/device_window.h"
#include "framework/gui/device_tree/dev_name2_dlg.h"
#include "framework/gui/device_tree/device_item.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/gui/mdi/mdi_child.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "shared/gui/dialog_runner.h"
#include "shared/gui/popup_menu.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <optional>

using namespace mko::core;

namespace {

// A project with the present adapters PCI#2#8 and USB#12 and the absent PCI#1#7.
struct TreeProject {
    // The remembered and the scripted adapters must both be in place before init(), which builds
    // the device list from them. The result is kept in a field so that a test can check it with
    // QVERIFY.
    TreeProject()
    {
        fixture::store_remembered_adapters(project, {"PCI#1#7/1101"});
        fixture::ScriptedAdapters::start({"PCI#2#8/2604", "USB#12/2620"});
        initialised = project.application().init();
    }
    // Looks the record up by name on each call, so a record removed from the project comes back as
    // null. The deletion tests rely on that.
    DeviceInfo* record(const char* name) { return fixture::record_of(*project.application().device_mgr(), name); }

    fixture::OpenProject project;
    bool initialised = false;
};

// The enabled flags of the item menu's entries, in menu order, as "1" and "0".
QString enabled_flags(DeviceTree& tree)
{
    // One character per entry gives a string such as "100001010", where the first, sixth and
    // eighth entries are enabled. A whole menu state is then compared in one check.
    QString flags;
    for (QAction* action : tree.item_menu()->actions())
        flags += action->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return flags;
}

// Finds an entry by its exact text and returns null if there is none. Callers trigger the result
// directly, so the text must match the menu letter for letter.
QAction* action(DeviceTree& tree, const QString& text)
{
    for (QAction* entry : tree.item_menu()->actions())
        if (entry->text() == text)
            return entry;
    return nullptr;
}

} // namespace

class DeviceTreeTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this after each test, including one that stopped at a failed check. The hooks
    // outlive a test while their lambdas capture its local variables by reference, so they must be
    // cleared before the next test starts.
    void cleanup()
    {
        set_menu_popper(nullptr);
        set_dialog_runner(nullptr);
        set_question_function(nullptr);
    }

    void lists_every_device_in_order_under_its_header();
    void device_events_are_coalesced_after_a_full_refresh();
    void menu_entries_follow_the_current_device_data();
    void menu_entries_follow_the_current_device();
    void inspect_entry_tells_what_it_will_do();
    void presses_select_and_pop_up_the_right_menu();
    void poll_asks_the_device_manager_every_five_seconds();
    void deleting_an_absent_adapter_leaves_no_selection();
    void deleting_asks_and_keeps_present_adapters();
    void names_from_the_dialog_reach_device_and_configuration();
    void failed_save_after_renaming_is_reported();
};

void DeviceTreeTest::lists_every_device_in_order_under_its_header()
{
    TreeProject devices;
    QVERIFY(devices.initialised);
    DeviceTree tree(nullptr);
    QCOMPARE(tree.headerItem()->text(0), QStringLiteral("Устройства"));
    // Two present adapters and the remembered absent one.
    QCOMPARE(tree.topLevelItemCount(), 3);
    QStringList names;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        names << to_qstring(static_cast<DeviceItem*>(tree.topLevelItem(i))->device()->name());
    QCOMPARE(names, QStringList({"PCI#1#7", "PCI#2#8", "USB#12"}));

    // A reload keeps the current device (not the item) and always tells it.
    tree.setSelectedDev(devices.record("USB#12"));
    // Created after the selection above, so that the signal counted below comes from reload()
    // alone.
    QSignalSpy told(&tree, &DeviceTree::tellSelectedDev);
    tree.reload();
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.at(0).at(0).value<iface::DeviceInfo*>(), static_cast<iface::DeviceInfo*>(devices.record("USB#12")));
    QCOMPARE(tree.current()->device(), static_cast<iface::DeviceInfo*>(devices.record("USB#12")));
    // Qt keeps the current item and the selected items apart; after a reload the device is current
    // again but its row is not highlighted.
    QVERIFY(!tree.current()->isSelected());

    // A device without an item, and null, change nothing.
    tree.setSelectedDev(nullptr);
    QCOMPARE(tree.current()->device(), static_cast<iface::DeviceInfo*>(devices.record("USB#12")));
}

// Follows one clock through the test: a full refresh at 100000, events 50 and 190 ms later that
// leave the other rows alone, and one at 250 ms that refreshes them again. The limit therefore
// lies above 190 ms and not above 250 ms.
void DeviceTreeTest::device_events_are_coalesced_after_a_full_refresh()
{
    TreeProject devices;
    DeviceTree tree(nullptr);
    qint64 now = 100000;
    // The clock reads the local variable by reference, so adding to it moves the tree's time
    // without any waiting.
    tree.set_clock([&] { return now; });
    DeviceInfo* pci = devices.record("PCI#2#8");
    DeviceInfo* usb = devices.record("USB#12");
    QMKOEvents& events = *devices.project.application().events();
    // The events below name the PCI adapter, so the USB row serves as the probe: its text changes
    // only when the whole tree is refreshed. Setting a user name does not update a row by itself.
    const auto usb_text = [&] { return tree.findItem(usb)->text(0); };

    usb->set_user_name(cp1251("один"));
    events.notifyDeviceInfoChanged(pci); // after a quiet period: every row
    QVERIFY(usb_text().contains(QStringLiteral("\"один\"")));

    now += 50;
    usb->set_user_name(cp1251("два"));
    pci->set_user_name(cp1251("Стенд"));
    events.notifyDeviceStateChanged(pci); // 50 ms later: its own row only
    QVERIFY(tree.findItem(pci)->text(0).contains(QStringLiteral("\"Стенд\"")));
    QVERIFY(usb_text().contains(QStringLiteral("\"один\"")));

    now += 140; // 190 ms after the full refresh
    events.notifyDeviceInfoChanged(pci);
    QVERIFY(usb_text().contains(QStringLiteral("\"один\"")));

    now += 60; // 250 ms after it
    events.notifyDeviceInfoChanged(pci);
    QVERIFY(usb_text().contains(QStringLiteral("\"два\"")));

    // A refresh from elsewhere does not restart the interval.
    now += 150;
    // Runs at 100400, and the next event comes at 100500. That is 250 ms after the last event
    // refresh but 100 ms after this call; if this call restarted the interval, the USB row would
    // still lack the new name.
    tree.refresh();
    usb->set_user_name(cp1251("три"));
    now += 100; // 250 ms after the last full refresh by an event
    events.notifyDeviceInfoChanged(pci);
    QVERIFY(usb_text().contains(QStringLiteral("\"три\"")));
}

void DeviceTreeTest::menu_entries_follow_the_current_device_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("condition");
    // Connect, disconnect, change mode, start, stop, inspect, names, remap, delete.
    QTest::addColumn<QString>("enabled");
    // Remapping stays possible without a current device because the project still holds an absent
    // adapter. Once that one is deleted, the flags become nine zeros.
    QTest::newRow("no current device") << "" << "" << "000000010";
    QTest::newRow("absent adapter") << "PCI#1#7" << "" << "000000011";
    QTest::newRow("busy adapter") << "PCI#2#8" << "busy" << "000000010";
    QTest::newRow("ready adapter") << "PCI#2#8" << "" << "100001010";
    QTest::newRow("inspected adapter") << "PCI#2#8" << "inspected" << "100001010";
    // An open adapter leaves "Удалить" as the absent one left it.
    QTest::newRow("open, stopped") << "PCI#2#8" << "paused" << "011101111";
    QTest::newRow("open, running") << "PCI#2#8" << "running" << "000011111";
    // The condition is matched in parts: its start opens the device as stopped, and "nothing
    // enabled" then turns off two of its commands. Disconnect, change mode and start go dark
    // compared with the "open, stopped" row.
    QTest::newRow("open, commands disabled") << "USB#12" << "paused, nothing enabled" << "000001111";
}

void DeviceTreeTest::menu_entries_follow_the_current_device()
{
    QFETCH(QString, device);
    QFETCH(QString, condition);
    QFETCH(QString, enabled);
    TreeProject devices;
    DeviceTree tree(nullptr);
    if (!device.isEmpty()) {
        // Passing through the absent adapter first enables "Удалить". The rows for open adapters
        // expect that flag to be left over, so without this step their last digit would depend on
        // the menu's initial state.
        tree.setSelectedDev(devices.record("PCI#1#7"));
        tree.updateMenus();
    }
    DeviceInfo* record = device.isEmpty() ? nullptr : devices.record(qPrintable(device));
    if (condition == QLatin1String("busy")) {
        // Index 0 is the first adapter given to start(), PCI#2#8. The record learns of the change
        // through update_dev().
        fixture::ScriptedAdapters::set_busy(0, true);
        record->update_dev();
    }
    QWidget inspector;
    if (condition == QLatin1String("inspected"))
        record->set_inspector(&inspector);
    // Declared after the project, so the control is destroyed before the record it belongs to.
    std::unique_ptr<DeviceControl> control;
    if (condition.startsWith(QLatin1String("paused")) || condition == QLatin1String("running")) {
        control = std::make_unique<fixture::PlainControl>(record, 1);
        record->set_control(control.get());
        record->set_running(condition == QLatin1String("running"));
        if (condition.contains(QLatin1String("nothing enabled"))) {
            record->commands()->run_command()->set_enabled(false);
            record->commands()->switch_off_command()->set_enabled(false);
        }
    }
    tree.setSelectedDev(record);
    tree.updateMenus();
    QCOMPARE(enabled_flags(tree), enabled);
    record = nullptr;
}

void DeviceTreeTest::inspect_entry_tells_what_it_will_do()
{
    TreeProject devices;
    MainWindow window;
    window.show();
    DeviceTree& tree = *window.deviceTree();
    DeviceInfo* pci = devices.record("PCI#2#8");
    tree.setSelectedDev(pci);
    tree.updateMenus();
    // Taken by position, because the entry's text is what changes. The same QAction is read again
    // after each updateMenus().
    QAction* inspect = tree.item_menu()->actions().at(5);
    QCOMPARE(inspect->text(), QStringLiteral("Инспектировать"));

    auto* inspector = new MdiChild(QStringLiteral("Инспектор"));
    auto* other = new MdiChild(QStringLiteral("Другое"));
    window.addMdiChild(inspector);
    window.addMdiChild(other);
    // The window added last is in front here, so the inspector exists without being active and the
    // entry offers to show it. Activating its frame turns the same entry into the one that
    // disconnects it.
    pci->set_inspector(inspector);
    tree.updateMenus();
    QCOMPARE(inspect->text(), QStringLiteral("Показать инспектор"));
    window.workspace()->setActiveSubWindow(inspector->frame());
    tree.updateMenus();
    QCOMPARE(inspect->text(), QStringLiteral("Отключить инспектор"));
    // The record must drop its pointer before the inspector is deleted, or it would be left
    // pointing at a destroyed widget.
    pci->set_inspector(nullptr);
    delete inspector;
    delete other;
}

void DeviceTreeTest::presses_select_and_pop_up_the_right_menu()
{
    TreeProject devices;
    DeviceTree tree(nullptr);
    tree.resize(400, 600);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QList<QMenu*> popped;
    // Records which menu was asked for instead of opening it, since an open popup would wait for
    // input.
    set_menu_popper([&](QMenu& menu, const QPoint&) { popped << &menu; });
    QSignalSpy told(&tree, &DeviceTree::tellSelectedDev);

    const auto centre_of = [&](const char* name) {
        return tree.visualItemRect(tree.findItem(devices.record(name))).center();
    };
    QTest::mouseClick(tree.viewport(), Qt::RightButton, Qt::NoModifier, centre_of("USB#12"));
    QCOMPARE(tree.current()->device(), static_cast<iface::DeviceInfo*>(devices.record("USB#12")));
    QCOMPARE(popped, QList<QMenu*>({tree.item_menu()}));
    QCOMPARE(told.count(), 1);

    // Empty space: the empty background menu, and the current device stays.
    QTest::mouseClick(tree.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(10, tree.viewport()->height() - 5));
    QCOMPARE(popped, QList<QMenu*>({tree.item_menu(), tree.background_menu()}));
    QVERIFY(tree.background_menu()->actions().isEmpty());
    QCOMPARE(tree.current()->device(), static_cast<iface::DeviceInfo*>(devices.record("USB#12")));
    QCOMPARE(told.count(), 1);

    // A middle click makes the item current and does nothing else.
    QTest::mouseClick(tree.viewport(), Qt::MiddleButton, Qt::NoModifier, centre_of("PCI#2#8"));
    QCOMPARE(tree.current()->device(), static_cast<iface::DeviceInfo*>(devices.record("PCI#2#8")));
    QCOMPARE(popped.size(), 2);
    QCOMPARE(told.count(), 2);
}

void DeviceTreeTest::poll_asks_the_device_manager_every_five_seconds()
{
    TreeProject devices;
    DeviceTree tree(nullptr);
    auto* timer = tree.findChild<QTimer*>();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 5000);

    // The device manager's check finds the adapter taken by another program.
    QSignalSpy changed(devices.project.application().events(), &QMKOEvents::DeviceStateChanged);
    fixture::ScriptedAdapters::set_busy(0, true);
    // Shortens the wait after the real interval has been checked. QTRY_VERIFY then runs the event
    // loop until the poll has reported the change.
    timer->setInterval(1);
    QTRY_VERIFY(!changed.isEmpty());
    QCOMPARE(changed.at(0).at(0).value<iface::DeviceInfo*>(), static_cast<iface::DeviceInfo*>(devices.record("PCI#2#8")));
    // A row's text has the name on its first line and the state after the line break; section()
    // from 1 keeps what follows the first break.
    QCOMPARE(tree.findItem(devices.record("PCI#2#8"))->text(0).section(QLatin1Char('\n'), 1), QStringLiteral("ЗАНЯТО"));
}

void DeviceTreeTest::deleting_an_absent_adapter_leaves_no_selection()
{
    TreeProject devices;
    MainWindow window;
    DeviceTree& tree = *window.deviceTree();
    QStringList asked;
    set_question_function([&](QWidget*, const QString& title, const QString& text) {
        asked << title << text;
        return true;
    });
    DeviceInfo* absent = devices.record("PCI#1#7");
    tree.setSelectedDev(absent);
    QCOMPARE(window.selectedDev(), static_cast<iface::DeviceInfo*>(absent));

    action(tree, QStringLiteral("Удалить"))->trigger();
    QCOMPARE(asked, QStringList({"Удалить устройство PCI#1#7",
                                 "Вы действительно хотите удалить из проекта\nинформацию об устройствe "
                                 "PCI#1#7\nи всех его прежних конфигурациях ?"}));
    // Looked up anew by name, as the pointer taken before the deletion may no longer be used.
    QVERIFY(devices.record("PCI#1#7") == nullptr);
    QCOMPARE(tree.topLevelItemCount(), 2);
    QVERIFY(tree.current() == nullptr);
    QVERIFY(window.selectedDev() == nullptr);
    tree.updateMenus();
    QCOMPARE(enabled_flags(tree), QStringLiteral("000000000")); // nothing absent is left to remap
}

void DeviceTreeTest::deleting_asks_and_keeps_present_adapters()
{
    TreeProject devices;
    DeviceTree tree(nullptr);
    bool answer = false;
    int questions = 0;
    // The lambda reads the answer by reference, so the test can switch from No to Yes without
    // installing another function.
    set_question_function([&](QWidget*, const QString&, const QString&) {
        ++questions;
        return answer;
    });
    tree.setSelectedDev(devices.record("PCI#1#7"));
    action(tree, QStringLiteral("Удалить"))->trigger(); // No
    QVERIFY(devices.record("PCI#1#7"));
    QCOMPARE(tree.topLevelItemCount(), 3);

    answer = true;
    tree.setSelectedDev(devices.record("PCI#2#8"));
    // updateMenus() is deliberately not called first: it would disable "Удалить" for a present
    // adapter, and trigger() does nothing on a disabled action. The question is still asked here,
    // and the adapter stays despite the Yes.
    action(tree, QStringLiteral("Удалить"))->trigger(); // Yes, but the adapter is here
    QCOMPARE(questions, 2);
    QVERIFY(devices.record("PCI#2#8"));
    QCOMPARE(tree.topLevelItemCount(), 3);
    QCOMPARE(tree.current()->device(), static_cast<iface::DeviceInfo*>(devices.record("PCI#2#8")));
}

void DeviceTreeTest::names_from_the_dialog_reach_device_and_configuration()
{
    TreeProject devices;
    MainWindow window;
    DeviceTree& tree = *window.deviceTree();
    DeviceInfo* pci = devices.record("PCI#2#8");
    auto* control = new fixture::PlainControl(pci, 1);
    control->config()->name = "old";
    control->set_window(std::make_unique<DeviceWindow>(control));
    pci->set_control(control);
    tree.setSelectedDev(pci);

    QString title;
    // Plays the user: fills in both fields and accepts. The blanks, tab and line break around the
    // names must be gone in the stored values, so "  Стенд 1 " becomes "Стенд 1".
    set_dialog_runner([&](QDialog& dialog) {
        title = dialog.windowTitle();
        dialog.findChild<QLineEdit*>(QStringLiteral("ledDevice"))->setText(QStringLiteral("  Стенд 1 "));
        dialog.findChild<QLineEdit*>(QStringLiteral("ledConf"))->setText(QStringLiteral("\tКадр\n"));
        return int(QDialog::Accepted);
    });
    action(tree, QStringLiteral("Имена"))->trigger();
    QCOMPARE(title, QStringLiteral("Имя устройства PCI#2#8"));
    QCOMPARE(to_qstring(pci->user_name()), QStringLiteral("Стенд 1"));
    QCOMPARE(to_qstring(control->config()->name), QStringLiteral("Кадр"));
    QVERIFY(tree.findItem(pci)->text(0).contains(QStringLiteral("\"Стенд 1\" \n")));
    QVERIFY(control->window()->windowTitle().contains(QStringLiteral("Стенд 1")));
    // The test deletes the control itself, while the record and the main window still exist.
    delete control;
}

void DeviceTreeTest::failed_save_after_renaming_is_reported()
{
    TreeProject devices;
    MainWindow window;
    DeviceTree& tree = *window.deviceTree();
    DeviceInfo* pci = devices.record("PCI#2#8");
    tree.setSelectedDev(pci);
    set_dialog_runner([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("ledDevice"))->setText(QStringLiteral("Стенд 2"));
        return int(QDialog::Accepted);
    });
    fixture::RecordedMessages sink;
    // Until the failure has been reported; a failing check takes the sink out too.
    std::optional<mko::core::Output::ScopedHandler> sink_installed(std::in_place, &sink);
    // Moving the project folder aside makes the save fail without touching the file's contents.
    const QString away = devices.project.folder() + QStringLiteral("-away");
    QVERIFY(QDir().rename(devices.project.folder(), away));
    // Triggered without updateMenus(), which would disable "Имена" for an adapter that is not
    // open, as the "ready adapter" row shows.
    action(tree, QStringLiteral("Имена"))->trigger();
    // The folder goes back before the results are compared, because a failing comparison leaves
    // the function at once.
    QVERIFY(QDir().rename(away, devices.project.folder()));
    sink_installed.reset();

    // The new name stays in the record even though it could not be saved.
    QCOMPARE(to_qstring(pci->user_name()), QStringLiteral("Стенд 2"));
    QCOMPARE(sink.texts.size(), 1);
    QVERIFY2(sink.texts.front().startsWith(QStringLiteral("Проект %1 не сохранен.\n").arg(devices.project.file())),
             qPrintable(sink.texts.front()));
}

// The .moc include that follows is required because the Q_OBJECT class is defined in a .cpp file,
// so its meta-object code has to be compiled here.
TAVRIN_TEST_MAIN(DeviceTreeTest)
#include "tst_device_tree.moc"
