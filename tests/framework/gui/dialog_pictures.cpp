// Draws the device dialogs and the main window into PNG files, for a look at their texts
// under this system's fonts:  dialog_pictures <folder>  (under xvfb-run).

#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/gui/device_tree/dev_name2_dlg.h"
#include "framework/gui/device_tree/remap_devices_dlg.h"
#include "framework/gui/dialogs/select_config_dialog.h"
#include "framework/gui/main/startup_registration.h"
#include "framework/gui/main_window.h"
#include "framework/gui/ws_clone_dlg.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPixmap>
#include <QTimer>

namespace {

QString out_folder;

// Shows the widget without a modal loop and drains the event queue, so that pending layout and
// paint events are handled before the grab. The widget is hidden again, so the next picture starts
// with no earlier dialog on screen. The name gets ".png" appended and lands in out_folder, which
// must therefore be set before the first call.
void picture(QWidget& widget, const char* name)
{
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QDir(out_folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
    widget.hide();
}

} // namespace

int main(int argc, char** argv)
{
    fixture::isolate_environment();
    run_startup_registrations();
    QApplication app(argc, argv);
    // Static, because a bare char pointer is handed over: the text stays valid until the program
    // ends, whatever the callee keeps.
    static const std::string display_name = cp1251("ТАВРИН");
    set_app_display_name(display_name.c_str());
    out_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    fixture::OpenProject project(QStringLiteral("стенд.mkows"));
    // Written before init(), which then finds the records. PCI#1#7 is not among the scripted
    // adapters of the next line, so it is remembered but absent.
    fixture::store_remembered_adapters(project, {"PCI#1#7/1101", "PCI#1#9/1101"});
    fixture::ScriptedAdapters::start({"PCI#2#8/2604", "USB#12/2620"});
    if (!project.application().init())
        return 1;
    mko::core::DeviceMgr& manager = *project.application().device_mgr();
    // record_of gives null for an unknown name, so both texts must match adapters listed above.
    fixture::record_of(manager, "PCI#1#7")->set_user_name(cp1251("Стенд бортовой аппаратуры"));
    fixture::record_of(manager, "PCI#2#8")->set_user_name(cp1251("Контроллер канала №1"));

    WSCloneDlg busy(QStringLiteral("/home/user/Документы/TAVRIN/испытания_стенда.mkows"),
                    QStringLiteral("/home/user/Документы/TAVRIN/испытания_стенда.1.mkows"), QString(), nullptr);
    picture(busy, "busy_project");
    WSCloneDlg busy_with_previous(QStringLiteral("/home/user/Документы/TAVRIN/испытания_стенда.mkows"),
                                  QStringLiteral("/home/user/Документы/TAVRIN/испытания_стенда.1.mkows"),
                                  QStringLiteral("/home/user/Документы/TAVRIN/прежний.mkows"), nullptr);
    picture(busy_with_previous, "busy_project_with_previous");

    RemapDevicesDlg remap(nullptr, fixture::record_of(manager, "PCI#1#7"));
    // Choosing the first present adapter shows the dialog with a selection made.
    remap.findChild<QListWidget*>(QStringLiteral("lsPresent"))->setCurrentRow(0);
    picture(remap, "remap");

    SelectConfigDialog choice(fixture::record_of(manager, "PCI#2#8"), nullptr);
    picture(choice, "select_config");

    DevName2Dlg names(nullptr);
    picture(names, "names");

    MainWindow window;
    window.resize(1024, 700);
    window.show();
    // Fires inside exec(), once the window has had half a second to settle. The captured locals
    // outlive the event loop, which quit() ends.
    QTimer::singleShot(500, [&] {
        window.grab().save(QDir(out_folder).filePath(QStringLiteral("main_window.png")));
        app.quit();
    });
    return app.exec();
}
