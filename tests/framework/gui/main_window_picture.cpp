// Draws the main window with the simulated adapters in its device tree into a PNG file,
// for a look at the window as a whole, and its three menus opened beside it:
//   main_window_picture out.png   (under xvfb-run; also out-file.png, out-device.png, out-window.png)
// One adapter is open in a stand-in bus-controller module, so the window menu lists it.

#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/core/device_mgr.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main/startup_registration.h"
#include "framework/gui/main_window.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/framework/gui/fake_module.h"
#include "tests/support/open_project.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>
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
    fixture::stand_in_module(0x1);
    MainWindow window;
    window.resize(1024, 700);
    window.show();
    // The first adapter that is present and free.
    mko::core::DeviceMgr& devices = *project.application().device_mgr();
    mko::core::iface::DeviceInfo* first = nullptr;
    for (int i = 0; i < devices.device_count() && !first; ++i)
        if (devices.device_at(i)->state() == mko::core::dsReady && devices.device_at(i)->dev_class() == mko::core::dcMKO)
            first = devices.device_at(i);
    mko::DevConfigID standard("", "", -1);
    if (first && window.deviceTree()->openDevice(first, 0x1, &standard, false))
        window.deviceTree()->openItem(window.deviceTree()->findItem(first));
    window.setSelectedDev(first);

    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("main_window.png");
    const QString stem = file.left(file.size() - 4);
    QTimer::singleShot(500, [&] {
        window.grab().save(file);
        for (const char* name : {"file", "device", "window"}) {
            auto* menu = window.findChild<QMenu*>(QStringLiteral("mw_%1Menu").arg(QLatin1String(name)));
            menu->popup(window.mapToGlobal(QPoint(10, 30)));
            QApplication::processEvents();
            menu->grab().save(stem + QStringLiteral("-%1.png").arg(QLatin1String(name)));
            menu->hide();
        }
        app.quit();
    });
    return app.exec();
}
