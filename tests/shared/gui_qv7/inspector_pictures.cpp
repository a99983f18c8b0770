// Draws the adapter inspector as the program shows it into PNG files, for a look:
//   inspector_pictures out.png   (under xvfb-run; also out-<page>.png for every page)
// The main window on the simulated adapters opens the inspector of the PCI adapter with
// the multiple-terminal chip (all pages) through the device tree, a value is typed into
// a register, and the pictures are taken after a poll.

#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/core/device_mgr.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main/startup_registration.h"
#include "framework/gui/main_window.h"
#include "shared/gui_qv7/my_widget.h"
#include "shared/gui_qv7/smarty_line_edit.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/support/open_project.h"
#include "tests/support/test_environment.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

int main(int argc, char** argv)
{
    fixture::isolate_environment();
    run_startup_registrations();
    QApplication app(argc, argv);
    static const std::string display_name = cp1251("ТАВРИН");
    set_app_display_name(display_name.c_str());
    fixture::OpenProject project(QStringLiteral("стенд.mkows"));
    fixture::start_simulated_adapters();
    if (!project.application().init())
        return 1;
    MainWindow window;
    window.resize(1100, 760);
    window.show();
    mko::core::iface::DeviceInfo* adapter = fixture::record_of(*project.application().device_mgr(), "PCI#3#12");
    if (!adapter)
        return 2;
    DeviceTree& tree = *window.deviceTree();
    tree.setSelectedDev(adapter);
    tree.updateMenus();
    tree.item_menu()->actions().at(5)->trigger();
    auto* inspector = qobject_cast<MyWidget*>(adapter->inspector());
    if (!inspector)
        return 3;
    auto* control = inspector->findChild<SmartyLineEdit16*>(QStringLiteral("SmartyLEdit16_5"));
    control->selectAll();
    QTest::keyClicks(control, QStringLiteral("c0de"));
    QTest::keyClick(control, Qt::Key_Return);
    auto* typing = inspector->findChild<SmartyLineEdit16*>(QStringLiteral("SmartyLEdit16_10"));
    typing->selectAll();
    QTest::keyClicks(typing, QStringLiteral("12")); // left locked (red)

    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("inspector.png");
    const QString stem = file.left(file.size() - 4);
    QTimer::singleShot(1200, [&] {
        window.grab().save(file);
        auto* pages = inspector->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QApplication::processEvents();
            inspector->grab().save(stem + QStringLiteral("-%1.png").arg(pages->tabText(i).remove(QLatin1Char(' '))));
        }
        tree.setSelectedDev(adapter);
        tree.updateMenus();
        QMenu* menu = tree.item_menu();
        menu->popup(window.mapToGlobal(QPoint(40, 120)));
        QApplication::processEvents();
        menu->grab().save(stem + QStringLiteral("-menu.png"));
        menu->hide();
        app.quit();
    });
    return app.exec();
}
