#include "framework/core/MKOApplication.h"
#include "framework/core/device_info.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/gui/mdi/mdi_child.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "shared/gui_qv7/mind_center_widget.h"
#include "shared/gui_qv7/my_widget.h"
#include "shared/gui_qv7/smarty_line_edit.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/framework/gui/window_menu_entries.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace mko::core;

namespace {

constexpr int kPciAdapter = 1; // PCI#2#8, type 0x2604

// A project on the program's nine simulated adapters, with its main window shown.
struct SimulatedStand {
    SimulatedStand()
    {
        window.show();
        pci = fixture::record_of(*project.application().device_mgr(), "PCI#2#8");
    }
    ~SimulatedStand() { vx3emu_reset_library(); }

    // Chooses "Инспектировать" (or what the entry reads now) for the PCI adapter.
    QAction* inspect_entry()
    {
        DeviceTree& tree = *window.deviceTree();
        tree.setSelectedDev(pci);
        tree.updateMenus();
        return tree.item_menu()->actions().at(5);
    }

    QStringList window_menu() { return fixture::window_menu_entries(window); }

    // The devices are known before the main window lists them.
    bool start()
    {
        fixture::start_simulated_adapters();
        return project.application().init();
    }

    fixture::OpenProject project;
    bool initialised = start();
    MainWindow window;
    iface::DeviceInfo* pci = nullptr;
};

} // namespace

class InspectorOpeningTest : public QObject {
    Q_OBJECT
private slots:
    void inspector_opens_shows_writes_and_closes_from_the_tree();
    void register_with_a_gap_is_written_as_it_reads_data();
    void register_with_a_gap_is_written_as_it_reads();
    void emptied_register_shows_the_value_held_data();
    void emptied_register_shows_the_value_held();
    void failed_back_door_shows_the_error_and_no_window();
    void main_window_going_takes_the_open_inspector_with_it();
};

void InspectorOpeningTest::inspector_opens_shows_writes_and_closes_from_the_tree()
{
    SimulatedStand stand;
    QVERIFY(stand.initialised);
    QVERIFY(stand.pci);
    QAction* inspect = stand.inspect_entry();
    QCOMPARE(inspect->text(), QStringLiteral("Инспектировать"));
    QVERIFY(inspect->isEnabled());
    inspect->trigger();

    QPointer<MyWidget> inspector = qobject_cast<MyWidget*>(stand.pci->inspector());
    QVERIFY(inspector);
    QCOMPARE(inspector->windowTitle(), QStringLiteral("PCI#2#8 MKO PCI 2604 ОЗУ и регистры"));
    QVERIFY(inspector->isVisible());
    QCOMPARE(stand.window.activeMdiChild(), static_cast<MdiChild*>(inspector.data()));
    QCOMPARE(stand.pci->state(), int(dsInspected));
    QVERIFY(stand.window_menu().contains(QStringLiteral("&1 PCI#2#8 MKO PCI 2604 ОЗУ и регистры")));

    // A value typed into a register is written and read back.
    auto* control = inspector->findChild<SmartyLineEdit16*>(QStringLiteral("SmartyLEdit16_5"));
    control->selectAll();
    QTest::keyClicks(control, QStringLiteral("c0de"));
    QTest::keyClick(control, Qt::Key_Return);
    QCOMPARE(control->text(), QStringLiteral("C0DE"));
    const int other = mspi_OpenBackDoor(kPciAdapter);
    QCOMPARE(msp_ReadReg(other, 4), 0xC0DE);
    mspi_CloseAccess(other);

    // Another window in front: the entry shows the inspector again.
    auto* front = new MdiChild(QStringLiteral("Другое"));
    stand.window.addMdiChild(front);
    QCOMPARE(stand.inspect_entry()->text(), QStringLiteral("Показать инспектор"));
    stand.inspect_entry()->trigger();
    QCOMPARE(stand.window.activeMdiChild(), static_cast<MdiChild*>(inspector.data()));

    // Closed by the user it only hides and stops polling; the entry brings it back.
    inspector->frame()->close();
    QVERIFY(!inspector->isVisible());
    QVERIFY(!inspector->hub()->isPolling());
    QVERIFY(stand.pci->inspector());
    stand.window.workspace()->setActiveSubWindow(front->frame());
    QCOMPARE(stand.inspect_entry()->text(), QStringLiteral("Показать инспектор"));
    stand.inspect_entry()->trigger();
    QVERIFY(inspector->isVisible());
    QVERIFY(inspector->hub()->isPolling());

    // Active: the entry closes it, and the back door with it.
    QCOMPARE(stand.inspect_entry()->text(), QStringLiteral("Отключить инспектор"));
    const int handle = inspector->accessHandle();
    const QPointer<MdiSubWindow> frame = inspector->frame();
    fixture::start_call_log();
    stand.inspect_entry()->trigger();
    QVERIFY(!inspector);
    QVERIFY2(!frame, "the inspector's frame stayed in the workspace without it");
    QVERIFY(!stand.pci->inspector());
    QCOMPARE(fixture::logged_calls().filter(QStringLiteral("mspi_CloseAccess(%1)").arg(handle)).size(), 1);
    QCOMPARE(stand.pci->state(), int(dsReady));
    QCOMPARE(stand.inspect_entry()->text(), QStringLiteral("Инспектировать"));
    delete front;
}

// A register field with a digit deleted in the middle, or fewer digits typed than it has
// places: Return writes the number the field shows, as the adapter reads it back.
void InspectorOpeningTest::register_with_a_gap_is_written_as_it_reads_data()
{
    QTest::addColumn<int>("cursor"); // where the Delete key goes; -1: all selected and typed over
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("written");
    QTest::newRow("second digit deleted") << 1 << QString() << "1_34" << 0x1034;
    QTest::newRow("one digit typed") << -1 << "7" << "7___" << 0x0007;
    QTest::newRow("three digits typed") << -1 << "abc" << "abc_" << 0x0ABC;
}

void InspectorOpeningTest::register_with_a_gap_is_written_as_it_reads()
{
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, written);
    SimulatedStand stand;
    QVERIFY(stand.initialised);
    stand.inspect_entry()->trigger();
    auto* inspector = qobject_cast<MyWidget*>(stand.pci->inspector());
    QVERIFY(inspector);
    auto* control = inspector->findChild<SmartyLineEdit16*>(QStringLiteral("SmartyLEdit16_5"));
    control->selectAll();
    QTest::keyClicks(control, QStringLiteral("1234"));
    if (cursor < 0) {
        control->selectAll();
        QTest::keyClicks(control, typed);
    } else {
        control->setCursorPosition(cursor);
        QTest::keyClick(control, Qt::Key_Delete);
    }
    QCOMPARE(control->displayText(), shown);
    QTest::keyClick(control, Qt::Key_Return);

    const int other = mspi_OpenBackDoor(kPciAdapter);
    QCOMPARE(msp_ReadReg(other, 4), written);
    mspi_CloseAccess(other);
    QCOMPARE(control->text(), QStringLiteral("%1").arg(written, 4, 16, QLatin1Char('0')).toUpper());
    stand.inspect_entry()->trigger();
}

// A register given a value with Return, then emptied and left (Tab, a click on another
// register) or emptied and Return: the field shows the value the adapter holds, the one
// entered, and Return writes that value again; never the text the field had when the user
// last came into it.
void InspectorOpeningTest::emptied_register_shows_the_value_held_data()
{
    QTest::addColumn<int>("leave"); // a key, or 0 for a click on another register
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("click on another register") << 0;
    QTest::newRow("Return") << int(Qt::Key_Return);
}

void InspectorOpeningTest::emptied_register_shows_the_value_held()
{
    QFETCH(int, leave);
    SimulatedStand stand;
    QVERIFY(stand.initialised);
    QApplication::setActiveWindow(&stand.window);
    QVERIFY(QTest::qWaitForWindowActive(&stand.window));
    stand.inspect_entry()->trigger();
    auto* inspector = qobject_cast<MyWidget*>(stand.pci->inspector());
    QVERIFY(inspector);
    auto* control = inspector->findChild<SmartyLineEdit16*>(QStringLiteral("SmartyLEdit16_5"));
    const auto type_over = [control](const char* text) {
        QTest::mouseClick(control, Qt::LeftButton);
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(control, QLatin1String(text));
    };
    type_over("1111");
    QTest::keyClick(control, Qt::Key_Tab);
    type_over("2222");
    QTest::keyClick(control, Qt::Key_Return);
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(control, Qt::Key_Backspace);
    QVERIFY(control->hasFocus());
    QCOMPARE(control->text(), QString());
    if (leave)
        QTest::keyClick(control, Qt::Key(leave));
    else
        QTest::mouseClick(inspector->findChild<SmartyLineEdit16*>(QStringLiteral("SmartyLEdit16_7")), Qt::LeftButton);

    QCOMPARE(control->displayText(), QStringLiteral("2222"));
    const int other = mspi_OpenBackDoor(kPciAdapter);
    QCOMPARE(msp_ReadReg(other, 4), 0x2222);
    mspi_CloseAccess(other);
    stand.inspect_entry()->trigger();
}

void InspectorOpeningTest::failed_back_door_shows_the_error_and_no_window()
{
    SimulatedStand stand;
    QVERIFY(stand.initialised);
    QStringList boxes;
    fixture::ScopedCriticalBox box([&](QWidget* parent, const QString& title, const QString& text) {
        boxes << (parent ? QStringLiteral("<parent>") : QString()) << title << text;
    });
    const int windows = stand.window.workspace()->subWindowList().size();
    vx3emu_fail_call("mspi_OpenBackDoor", 4, 1, EACCES);
    stand.inspect_entry()->trigger();

    QCOMPARE(boxes.size(), 3);
    QCOMPARE(boxes[0], QString()); // no parent
    QCOMPARE(boxes[1], QStringLiteral("Ошибка открытия устройства"));
    QVERIFY2(boxes[2].startsWith(QStringLiteral("Ошибка открытия инспектора устройства,\nсообщение:\n")),
             qPrintable(boxes[2]));
    QVERIFY2(boxes[2].contains(QString::fromLocal8Bit(std::strerror(EACCES))), qPrintable(boxes[2]));
    QVERIFY(!stand.pci->inspector());
    QCOMPARE(stand.window.workspace()->subWindowList().size(), windows);
    QCOMPARE(stand.pci->state(), int(dsReady));
}

// The inspector is a window of the main window: when the main window goes with an inspector
// open (the program's end), the device forgets it instead of keeping a dangling pointer.
void InspectorOpeningTest::main_window_going_takes_the_open_inspector_with_it()
{
    fixture::OpenProject project;
    fixture::start_simulated_adapters();
    QVERIFY(project.application().init());
    iface::DeviceInfo* pci = fixture::record_of(*project.application().device_mgr(), "PCI#2#8");
    QVERIFY(pci);
    auto window = std::make_unique<MainWindow>();
    window->show();
    DeviceTree& tree = *window->deviceTree();
    tree.setSelectedDev(pci);
    tree.updateMenus();
    tree.item_menu()->actions().at(5)->trigger();
    QVERIFY(pci->inspector());
    QCOMPARE(pci->state(), int(dsInspected));

    window.reset();
    QCOMPARE(pci->inspector(), static_cast<QWidget*>(nullptr));
    QCOMPARE(pci->state(), int(dsReady));
    vx3emu_reset_library();
}

TAVRIN_TEST_MAIN(InspectorOpeningTest)
#include "tst_inspector_opening.moc"
