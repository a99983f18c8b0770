// Draws the bus statistics window with some traffic, a terminal's window and a row of
// indicators in every class into PNG files, for a look at them:
//   activity_picture out-folder   (under xvfb-run)

#include "framework/core/base/main_window.h"
#include "framework/core/base/text.h"
#include "framework/core/device_mgr.h"
#include "framework/gui/main/startup_registration.h"
#include "framework/gui/mdi/mdi_child.h"
#include "shared/activity/collector.h"
#include "shared/activity/control.h"
#include "shared/activity/statwindow.h"
#include "shared/gui/activ_btn.h"
#include "tests/shared/activity/activity_probe.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/support/open_project.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QToolBar>
#include <QPixmap>
#include <QTimer>

using fixture::command_word;

int main(int argc, char** argv)
{
    fixture::isolate_environment();
    run_startup_registrations();
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    ActivityCollector collector(nullptr);
    // Mode 1 makes the collector read the error bits as a bus controller's; state 0 below means
    // running.
    collector.setDevice(QStringLiteral("PCI#2#8"), 1);
    collector.stateChanged(0);
    // Forty valid receives by terminal 5: the status 0x2800 is 5 << 11, the address with no other
    // bit set.
    for (int i = 0; i < 40; ++i)
        collector.statMessage(1, 0, command_word(5, false, 3, 2), 0x2800, 0, 0);
    // Error bit 0x200 marks a message without an answer, so the status word stays zero.
    collector.statMessage(1, 0x200, command_word(6, false, 1, 2), 0, 0, 0);
    // 0x4C08 is terminal 9 (0x4800) with the message error bit 0x0400 and the busy bit 0x0008.
    collector.statMessage(2, 0, command_word(9, true, 1, 2), 0x4C08, 0, 0);
    collector.statMessage(2, 0, command_word(12, true, 1, 2), 0x6100, 0, 0);
    collector.statMessage(1, 0, command_word(17, false, 2, 2), 0x8C00, 0, 0);
    // In an RT to RT message the first command is the receiver's, but the first status is the
    // transmitter's: 0x3800 is terminal 7 and 0x1000 is terminal 2.
    collector.statMessage(3, 0, command_word(2, false, 1, 4), 0x3800, command_word(7, true, 4, 4), 0x1000);
    collector.evaluateAll();

    // The window is given a pointer to a statistic inside the collector. The collector is declared
    // first and so outlives both windows.
    ActivityStatWindow bus(&collector.busStat(), nullptr);
    bus.setTitle(QStringLiteral("Общая активность: "));
    bus.show();
    ActivityStatWindow rt5(&collector.rtStat(5), nullptr);
    rt5.setTitle(QStringLiteral("Активность ОУ № 5"));
    rt5.show();

    // Every rim over every centre, checked and unframed variants at the end.
    QWidget samples;
    auto* rows = new QVBoxLayout(&samples);
    // The loop covers every class as long as acOff stays the first value of the enum and
    // acStatusFlags the last.
    for (int rim = acOff; rim <= acStatusFlags; ++rim) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("rim %1").arg(rim)));
        for (int centre = acOff; centre <= acStatusFlags; ++centre) {
            auto* button = new ActivityButton;
            button->setActivityClassRim(ActivityClasses(rim));
            button->setActivityClassCenter(ActivityClasses(centre));
            // One checked button per row, in the acValid column, shows the checked look over every
            // rim.
            button->setChecked(centre == acValid);
            row->addWidget(button);
        }
        auto* unframed = new ActivityButton;
        unframed->setFramed(false);
        unframed->setActivityClassRim(ActivityClasses(rim));
        unframed->setActivityClassCenter(acBusy);
        row->addWidget(unframed);
        rows->addLayout(row);
    }
    samples.show();

    // A main window with the activity tool bar: a monitor open and running, chosen in
    // the list, its statistics window in the workspace.
    fixture::OpenProject project;
    // The adapters have to exist before init(), since device_at(0) is used below without a check.
    fixture::start_simulated_adapters();
    project.application().init();
    struct MonitorControl : fixture::PlainControl, IBusStatSource {
        using PlainControl::PlainControl;
        void attachCollector(IBusStatCollector* c) override { attached = c; }
        void detachCollector(IBusStatCollector*) override { attached = nullptr; }
        mko::core::iface::DeviceInfo* deviceInfo() override { return info; }
        // Not owned; null while no collector is attached.
        IBusStatCollector* attached = nullptr;
    };
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    MdiChild::set_workspace(area);
    mko::core::set_main_window(&main);
    mko::core::DeviceMgr& devices = *project.application().device_mgr();
    auto* record = dynamic_cast<mko::core::DeviceInfo*>(devices.device_at(0));
    auto* monitor = new MonitorControl(record, 4);
    record->set_control(monitor);
    record->set_running(true);
    auto* control = new ActivityIndicatorControl(&main);
    control->addToToolBar(main.addToolBar(QStringLiteral("Активность")));
    control->restart();
    // The device is chosen through the project setting, and the restart() that follows makes the
    // control act on it.
    project.application().projectSettings()->setValue(QStringLiteral("/shared/activity/control/curdevid"),
                                                      to_qstring(record->mko_dev_info()->dev_id().to_string()));
    control->restart();
    // Stays null if the control did not pick the monitor; the picture then has no traffic in its
    // statistics.
    if (monitor->attached) {
        for (int i = 0; i < 20; ++i)
            monitor->attached->statMessage(2, 0, command_word(3, true, 1, 2), 0x1808, 0, 0);
        monitor->attached->statMessage(1, 0x200, command_word(4, false, 1, 2), 0, 0, 0);
    }
    // Turns the counts into activity classes now, without waiting for a periodic evaluation.
    control->collector()->evaluateAll();
    control->showStatWindow();
    main.resize(700, 620);
    main.show();

    // The delay runs inside app.exec(), which gives the windows time to be laid out and painted
    // before they are grabbed. The references stay valid because main() does not return until
    // quit().
    QTimer::singleShot(500, [&] {
        main.grab().save(folder + QStringLiteral("/activity_main_window.png"));
        bus.grab().save(folder + QStringLiteral("/activity_bus_window.png"));
        rt5.grab().save(folder + QStringLiteral("/activity_rt_window.png"));
        // Enlarged three times with the default fast scaling, which keeps the pixels of the small
        // buttons sharp.
        samples.grab().scaled(samples.size() * 3).save(folder + QStringLiteral("/activity_buttons.png"));
        app.quit();
    });
    const int result = app.exec();
    // The control goes first, while the monitor it attached its collector to still exists. The
    // record then drops its pointer before the monitor is deleted.
    delete control;
    record->set_control(nullptr);
    delete monitor;
    return result;
}
