#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/app_paths.h"
#include "framework/core/base/main_window.h"
#include "framework/core/base/text.h"
#include "framework/core/device_window.h"
#include "framework/gui/main_window.h"
#include "framework/gui/mdi/mdi_child.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

using namespace mko::core;

namespace {

QDockWidget* tree_dock(MainWindow& window)
{
    return window.findChild<QDockWidget*>(QStringLiteral("dock_tree_device"));
}

QDockWidget* strip(MainWindow& window)
{
    return qobject_cast<QDockWidget*>(
        window.findChild<QWidget*>(QStringLiteral("dockTreeShadowInternal"))->parentWidget());
}

QPushButton* open_tree_button(MainWindow& window)
{
    return window.findChild<QPushButton*>(QStringLiteral("btnOpenTree"));
}

// The main window's place as an earlier run left it in the application settings; an empty
// place: nothing stored, as on a first start.
void store_main_window_place(fixture::OpenProject& project, const QRect& place)
{
    QSettings& settings = *project.application().settings();
    if (place.isEmpty()) {
        settings.remove(QStringLiteral("mainwindow/pos"));
        settings.remove(QStringLiteral("mainwindow/size"));
        return;
    }
    settings.setValue(QStringLiteral("mainwindow/pos"), place.topLeft());
    settings.setValue(QStringLiteral("mainwindow/size"), place.size());
}

void invoke(QObject* object, const char* slot, bool argument)
{
    QVERIFY(QMetaObject::invokeMethod(object, slot, Q_ARG(bool, argument)));
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void second_main_window_throws_and_the_first_stays();
    void mdi_child_enters_hidden_hides_on_close_and_goes_with_its_frame();
    void frame_first_shows_the_window_at_the_size_its_form_gave_it();
    void frames_open_and_grow_inside_the_visible_area_data();
    void frames_open_and_grow_inside_the_visible_area();
    void frame_of_a_fixed_size_window_follows_it_both_ways();
    void collapsed_tree_opens_from_the_strip();
    void minimised_window_keeps_the_tree_as_it_is();
    void geometry_and_tree_state_are_saved_and_restored();
    void restored_window_fits_the_screen_data();
    void restored_window_fits_the_screen();
    void device_windows_come_back_inside_the_work_area_data();
    void device_windows_come_back_inside_the_work_area();
    void title_names_the_project_first();
    void selection_follows_device_windows_both_ways();
    void failed_save_on_closing_asks_whether_to_go_on_data();
    void failed_save_on_closing_asks_whether_to_go_on();
    void tree_rows_show_whole_at_the_initial_width();
};

void MainWindowTest::second_main_window_throws_and_the_first_stays()
{
    fixture::OpenProject project;
    MainWindow first;
    try {
        MainWindow second;
        QFAIL("a second main window was built");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("MainWindow::MainWindow : only 1 instance allowed"));
    }
    QCOMPARE(main_window(), static_cast<QWidget*>(&first));
    QCOMPARE(MdiChild::workspace(), first.workspace());
}

void MainWindowTest::mdi_child_enters_hidden_hides_on_close_and_goes_with_its_frame()
{
    fixture::OpenProject project;
    MainWindow window;
    window.show();
    QPointer<MdiChild> child = new MdiChild(QStringLiteral("Окно КШ"));
    QPointer<MdiSubWindow> frame = child->frame();
    QVERIFY(frame);
    QCOMPARE(frame->mdiArea(), window.workspace());
    QCOMPARE(child->windowTitle(), QStringLiteral("Окно КШ"));
    QVERIFY(!child->isVisible());
    QCOMPARE(window.findMdiChild(QStringLiteral("Окно КШ")), child.data());

    window.addMdiChild(child);
    QVERIFY(child->isVisible());
    QCOMPARE(window.workspace()->subWindowList().size(), 1);

    QVERIFY(frame->close());
    QVERIFY(child);
    QVERIFY(frame);
    QVERIFY(!frame->isVisible());

    // The window menu brings a hidden window back into view and makes it active.
    QVERIFY(QMetaObject::invokeMethod(&window, "showChild", Q_ARG(QWidget*, child.data())));
    QVERIFY(frame->isVisible());
    QCOMPARE(window.activeMdiChild(), child.data());

    delete child;
    QVERIFY(frame.isNull());
    QVERIFY(window.workspace()->subWindowList().isEmpty());
    QVERIFY(window.activeMdiChild() == nullptr);
}

// A device window enters the MDI area while its base is built, before its form sizes it;
// its frame must still show the whole window the first time, grow when the window needs
// more room, and keep a size the user gave it when it is shown again.
void MainWindowTest::frame_first_shows_the_window_at_the_size_its_form_gave_it()
{
    fixture::OpenProject project;
    MainWindow window;
    window.resize(1200, 900);
    window.show();
    auto* child = new MdiChild(QStringLiteral("Окно КШ"));
    child->resize(520, 340); // what a form's set-up does after the base is built
    MdiSubWindow* frame = child->frame();
    QVERIFY(frame);

    window.addMdiChild(child);
    QCOMPARE(child->size(), QSize(520, 340));
    QVERIFY(frame->width() > 520 && frame->height() > 340);

    // A page of the window grows wider than the window: the frame makes room for it.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(child);
    column->setSizeConstraint(QLayout::SetFixedSize); // as the device windows do
    column->addWidget(page);
    page->setFixedSize(800, 300);
    QTRY_VERIFY(child->width() >= 800 && child->height() >= 300);
    QTRY_VERIFY(frame->size().shrunkBy(frame->contentsMargins()).width() >= child->width());
    QVERIFY(frame->size().shrunkBy(frame->contentsMargins()).height() >= child->height());

    // The user makes the frame larger than the window (it cannot go below the window's size).
    const QSize given = frame->size() + QSize(40, 30);
    frame->resize(given);
    QVERIFY(frame->close());
    QVERIFY(QMetaObject::invokeMethod(&window, "showChild", Q_ARG(QWidget*, child)));
    QCOMPARE(frame->size(), given);
    delete child;
}

// Windows open inside the visible part of the work area, however many there are and
// however large their forms make them (shrunk to it where their minimum allows), and a
// window that grows later stays inside.
void MainWindowTest::frames_open_and_grow_inside_the_visible_area_data()
{
    QTest::addColumn<int>("windows");
    QTest::addColumn<QSize>("formSize");
    QTest::addColumn<QSize>("grownTo"); // a fixed-size page the last window gets later; empty: none
    QTest::newRow("three side by side") << 3 << QSize(420, 300) << QSize();
    QTest::newRow("larger than the area") << 1 << QSize(2400, 1800) << QSize();
    QTest::newRow("grows after opening") << 2 << QSize(420, 300) << QSize(640, 520);
}

void MainWindowTest::frames_open_and_grow_inside_the_visible_area()
{
    QFETCH(int, windows);
    QFETCH(QSize, formSize);
    QFETCH(QSize, grownTo);
    fixture::OpenProject project;
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect visible(QPoint(0, 0), window.workspace()->viewport()->size());
    QList<MdiChild*> children;
    for (int i = 0; i < windows; ++i) {
        auto* child = new MdiChild(QStringLiteral("Окно %1").arg(i));
        child->resize(formSize);
        window.addMdiChild(child);
        children << child;
        QVERIFY2(visible.contains(child->frame()->geometry()),
                 qPrintable(QStringLiteral("window %1 at %2,%3 %4x%5").arg(i).arg(child->frame()->x())
                                .arg(child->frame()->y()).arg(child->frame()->width()).arg(child->frame()->height())));
    }
    if (grownTo.isValid()) {
        MdiChild* last = children.last();
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(last);
        column->setSizeConstraint(QLayout::SetFixedSize);
        column->addWidget(page);
        page->setFixedSize(grownTo);
        QTRY_VERIFY(last->width() >= grownTo.width() && last->height() >= grownTo.height());
        QTRY_VERIFY(last->frame()->size().shrunkBy(last->frame()->contentsMargins()).width() >= last->width());
        QVERIFY(visible.contains(last->frame()->geometry()));
    }
    qDeleteAll(children);
}

// The device windows size themselves to their contents (a page added or taken away, a
// user level switched): their frame follows, so no blank band is left around a window
// that became smaller, and a larger one stays inside the visible area.
void MainWindowTest::frame_of_a_fixed_size_window_follows_it_both_ways()
{
    fixture::OpenProject project;
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect visible(QPoint(0, 0), window.workspace()->viewport()->size());
    auto* child = new MdiChild(QStringLiteral("Окно КШ"));
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(child);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    page->setFixedSize(420, 300);
    window.addMdiChild(child);
    MdiSubWindow* frame = child->frame();
    const auto room = [frame] { return frame->size().shrunkBy(frame->contentsMargins()); };
    QTRY_COMPARE(room(), QSize(420, 300));

    for (const QSize& pageSize : {QSize(640, 520), QSize(380, 260), QSize(640, 520)}) {
        page->setFixedSize(pageSize);
        QTRY_COMPARE(child->size(), pageSize);
        QTRY_COMPARE(room(), pageSize);
        QVERIFY(visible.contains(frame->geometry()));
    }
    delete child;
}

void MainWindowTest::collapsed_tree_opens_from_the_strip()
{
    fixture::OpenProject project;
    project.application().projectSettings()->setValue(QStringLiteral("devicetree/visible"), false);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(strip(window)->isVisible());
    QCOMPARE(strip(window)->width(), 20);
    QCOMPARE(open_tree_button(window)->text(), QStringLiteral(">>"));
    QVERIFY(!tree_dock(window)->isVisible());
    QVERIFY(!window.treeAction()->isChecked());
    QCOMPARE(window.treeAction()->text(), QStringLiteral("Менеджер устройств"));

    QTest::mouseClick(open_tree_button(window), Qt::LeftButton);
    QVERIFY(tree_dock(window)->isVisible());
    QVERIFY(!strip(window)->isVisible());
    QVERIFY(window.treeAction()->isChecked());
    QCOMPARE(window.dockWidgetArea(tree_dock(window)), Qt::LeftDockWidgetArea);

    // The dock's own close button collapses the tree to the strip again.
    tree_dock(window)->close();
    QVERIFY(strip(window)->isVisible());
    QVERIFY(!window.treeAction()->isChecked());

    window.treeAction()->trigger();
    QVERIFY(tree_dock(window)->isVisible());
    QVERIFY(!strip(window)->isVisible());
}

void MainWindowTest::minimised_window_keeps_the_tree_as_it_is()
{
    fixture::OpenProject project;
    MainWindow window;
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    invoke(&window, "showTree", false);
    QVERIFY(!tree_dock(window)->isHidden());
    QVERIFY(window.treeAction()->isChecked());
    invoke(&window, "treeVisibleToggled", false);
    QVERIFY(!tree_dock(window)->isHidden());
}

void MainWindowTest::geometry_and_tree_state_are_saved_and_restored()
{
    fixture::OpenProject project;
    QSettings& settings = *project.application().settings();
    settings.setValue(QStringLiteral("mainwindow/pos"), QPoint(40, 30));
    settings.setValue(QStringLiteral("mainwindow/size"), QSize(640, 480));
    {
        MainWindow window;
        QCOMPARE(window.pos(), QPoint(40, 30));
        QCOMPARE(window.size(), QSize(640, 480));
        window.show();
        window.move(70, 60);
        window.resize(700, 500);
        window.treeAction()->setChecked(false);
        QVERIFY(window.close());
    }
    QCOMPARE(settings.value(QStringLiteral("mainwindow/pos")).toPoint(), QPoint(70, 60));
    QCOMPARE(settings.value(QStringLiteral("mainwindow/size")).toSize(), QSize(700, 500));
    QCOMPARE(project.application().projectSettings()->value(QStringLiteral("devicetree/visible")).toBool(), false);

    MainWindow again;
    again.show();
    QCOMPARE(again.size(), QSize(700, 500));
    QVERIFY(!again.treeAction()->isChecked());
    QVERIFY(strip(again)->isVisible());
}

// Stored on a larger screen (1440x900 used on 1600x1000, started on 1366x768), stored
// beside the screen, or nothing stored at all: the window comes back inside the screen's
// available area, its size kept where it fits. Rows are relative to the test's screen.
void MainWindowTest::restored_window_fits_the_screen_data()
{
    QTest::addColumn<bool>("stored");   // false: a first start, nothing stored
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QSize>("grownBy"); // the stored size: the available size grown by this
    QTest::addColumn<bool>("sizeKept");
    QTest::newRow("first start") << false << QPoint() << QSize() << false;
    QTest::newRow("larger than the screen") << true << QPoint(80, 60) << QSize(74, 132) << false;
    QTest::newRow("larger, at the top left") << true << QPoint(0, 0) << QSize(234, 232) << false;
    QTest::newRow("right of and below the screen") << true << QPoint(5000, 4000) << QSize(-300, -200) << true;
    QTest::newRow("left of and above the screen") << true << QPoint(-900, -700) << QSize(-300, -200) << true;
    QTest::newRow("partly right of the screen") << true << QPoint(200, 100) << QSize(-150, -100) << true;
    QTest::newRow("inside the screen") << true << QPoint(40, 30) << QSize(-200, -150) << true;
}

void MainWindowTest::restored_window_fits_the_screen()
{
    QFETCH(bool, stored);
    QFETCH(QPoint, pos);
    QFETCH(QSize, grownBy);
    QFETCH(bool, sizeKept);
    fixture::OpenProject project;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = available.size() + grownBy;
    store_main_window_place(project, stored ? QRect(pos, size) : QRect());
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect frame = window.frameGeometry();
    QVERIFY2(available.contains(frame),
             qPrintable(QStringLiteral("window at %1,%2 %3x%4 on %5,%6 %7x%8")
                            .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                            .arg(available.x()).arg(available.y()).arg(available.width()).arg(available.height())));
    if (sizeKept)
        QCOMPARE(window.size(), size);
    // The status bar is on the screen.
    QVERIFY(available.contains(window.statusBar()->mapToGlobal(window.statusBar()->rect().bottomRight())));
}

// Device windows placed on a larger work area (a larger screen, a larger main window) come
// back inside the visible part of the work area, their size kept where it fits.
void MainWindowTest::device_windows_come_back_inside_the_work_area_data()
{
    QTest::addColumn<bool>("mainStored"); // false: a first start; else stored larger than the screen
    QTest::addColumn<QPoint>("stored");   // the device window's stored place
    QTest::addColumn<QSize>("formSize");
    QTest::newRow("right of and below the area") << true << QPoint(1300, 820) << QSize(420, 300);
    QTest::newRow("partly below the area") << true << QPoint(20, 700) << QSize(420, 300);
    QTest::newRow("larger than the area") << true << QPoint(600, 500) << QSize(2400, 1800);
    QTest::newRow("first start") << false << QPoint(1500, 900) << QSize(420, 300);
}

void MainWindowTest::device_windows_come_back_inside_the_work_area()
{
    QFETCH(bool, mainStored);
    QFETCH(QPoint, stored);
    QFETCH(QSize, formSize);
    fixture::OpenProject project;
    store_main_window_place(project, mainStored ? QRect(80, 60, 1440, 900) : QRect());
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    fixture::DescribedAdapter adapter;
    DeviceInfo record;
    record.set_mko_dev_info(&adapter);
    auto* control = new fixture::PlainControl(&record, 1);
    control->set_window(std::make_unique<DeviceWindow>(control));
    DeviceWindow* child = control->window();
    child->resize(formSize);
    DeviceWindowParameters parameters(child);
    parameters.Left = stored.x();
    parameters.Top = stored.y();
    parameters.Visible = true; // kept as a window shown when the project was saved
    parameters.store();

    // As the device tree reopens a device: the window is shown, then its place restored.
    window.addMdiChild(child);
    const QSize opened = child->frame()->size();
    child->restoreParameters();
    const QRect visible(QPoint(0, 0), window.workspace()->viewport()->size());
    const QRect placed = child->frame()->geometry();
    QVERIFY2(visible.contains(placed), qPrintable(QStringLiteral("window at %1,%2 %3x%4 in %5x%6")
                                                      .arg(placed.x()).arg(placed.y()).arg(placed.width())
                                                      .arg(placed.height()).arg(visible.width()).arg(visible.height())));
    QCOMPARE(placed.size(), opened);
    delete control;
}

void MainWindowTest::title_names_the_project_first()
{
    fixture::OpenProject project(QStringLiteral("стенд.mkows"));
    static const std::string display_name = cp1251("ТАВРИН"); // kept by pointer
    set_app_display_name(display_name.c_str());
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("стенд - ТАВРИН"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Готов"));
    QVERIFY(window.findChild<QMdiArea*>(QStringLiteral("mw_workspace")) == window.workspace());
}

void MainWindowTest::selection_follows_device_windows_both_ways()
{
    fixture::OpenProject project;
    MainWindow window;
    window.show();
    fixture::DescribedAdapter first_adapter;
    fixture::DescribedAdapter second_adapter;
    second_adapter.id = CoreDeviceId::usb(11);
    DeviceInfo first;
    DeviceInfo second;
    first.set_mko_dev_info(&first_adapter);
    second.set_mko_dev_info(&second_adapter);
    auto* first_control = new fixture::PlainControl(&first, 1);
    auto* second_control = new fixture::PlainControl(&second, 4);
    first_control->set_window(std::make_unique<DeviceWindow>(first_control));
    second_control->set_window(std::make_unique<DeviceWindow>(second_control));
    window.addMdiChild(first_control->window());
    window.addMdiChild(second_control->window());
    auto* viewer = new MdiChild(QStringLiteral("Просмотр"));
    window.addMdiChild(viewer);

    window.setSelectedDev(&first);
    QCOMPARE(window.activeMdiChild(), static_cast<MdiChild*>(first_control->window()));

    window.workspace()->setActiveSubWindow(second_control->window()->frame());
    QCOMPARE(window.selectedDev(), static_cast<iface::DeviceInfo*>(&second));

    // A window of no device leaves the selection alone.
    window.workspace()->setActiveSubWindow(viewer->frame());
    QCOMPARE(window.selectedDev(), static_cast<iface::DeviceInfo*>(&second));

    delete viewer;
    delete first_control;
    delete second_control;
}

void MainWindowTest::failed_save_on_closing_asks_whether_to_go_on_data()
{
    QTest::addColumn<bool>("go_on");
    QTest::newRow("closes unsaved") << true;
    QTest::newRow("stays open") << false;
}

void MainWindowTest::failed_save_on_closing_asks_whether_to_go_on()
{
    QFETCH(bool, go_on);
    fixture::OpenProject project;
    MainWindow window;
    window.show();
    fixture::RecordedMessages sink;
    QStringList questions;
    bool closed = false;
    {
        fixture::ScopedOutputSink recording(&sink);
        fixture::ScopedQuestion answer([&](QWidget*, const QString&, const QString& text) {
            questions << text;
            return go_on;
        });
        const QString away = project.folder() + QStringLiteral("-away");
        QVERIFY(QDir().rename(project.folder(), away));
        closed = window.close();
        QVERIFY(QDir().rename(away, project.folder()));
    }

    QCOMPARE(closed, go_on);
    QCOMPARE(window.isVisible(), !go_on);
    // One question tells the failure and asks; nothing else is shown.
    QVERIFY(sink.texts.isEmpty());
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.front().startsWith(QStringLiteral("Ошибка записи в файл\nПроект %1 не сохранен.\n")
                                              .arg(project.file())),
             qPrintable(questions.front()));
    QVERIFY(questions.front().endsWith(QStringLiteral("Продолжить без сохранения?")));
}

void MainWindowTest::tree_rows_show_whole_at_the_initial_width()
{
    fixture::OpenProject project;
    fixture::store_remembered_adapters(project, {"PCI#1#7/1101"});
    fixture::ScriptedAdapters::start({"PCI#2#8/2604", "USB#12/2620"});
    QVERIFY(project.application().init());
    DeviceMgr& manager = *project.application().device_mgr();
    fixture::record_of(manager, "PCI#1#7")->set_user_name(cp1251("Стенд бортовой аппаратуры"));
    fixture::record_of(manager, "PCI#2#8")->set_user_name(cp1251("Контроллер канала №1"));

    MainWindow window;
    window.resize(1024, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("mw_tree_device"));
    QCOMPARE(tree->topLevelItemCount(), 3);
    // No row is wider than the space the tree gives it.
    const int widest_row = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0);
    QVERIFY2(tree->viewport()->width() >= widest_row,
             qPrintable(QStringLiteral("%1 < %2").arg(tree->viewport()->width()).arg(widest_row)));
}

TAVRIN_TEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
