// Draws the main window with the simulated adapters in its device tree into a PNG file,
// for a look at the window as a whole:  main_window_picture out.png  (under xvfb-run).

#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/gui/main/startup_registration.h"
#include "framework/gui/main_window.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/open_project.h"
#include "tests/support/test_environment.h"

#include <QApplication>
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
    MainWindow window;
    window.resize(1024, 700);
    window.show();
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("main_window.png");
    QTimer::singleShot(500, [&] {
        window.grab().save(file);
        app.quit();
    });
    return app.exec();
}
