/*
 * Tests the activity indicator control from outside: a scripted project and fake device controls
 * stand in for the hardware, and the tests compare the combo box, the buttons, the error boxes and
 * the saved settings. A test builds an ActivityBench, gives a device record a control, announces
 * that through the application's events, and then picks the device in the combo box, which
 * attaches the control's collector to it. Messages enter the collector directly through
 * statMessage() or through the holder of a fake source, and evaluateAll() turns the counts into
 * the activity classes the buttons show. Registration, combo selection and the remembered device
 * id are separate pieces of state, and much of the checking is about when they move together and
 * when they do not.
 */
#include "framework/core/MKOApplication.h"
#include "framework/core/base/main_window.h"
#include "framework/core/critical_box.h"
#include "framework/core/device_mgr.h"
#include "shared/activity/collector.h"
#include "shared/activity/control.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "shared/activity/statwindow.h"
#include "shared/gui/activ_btn.h"
#include "shared/trace/message.h"
#include "shared/trace/stat_collector_holder.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/shared/activity/activity_probe.h"
#include "tests/support/test_main.h"

#include <QComboBox>
#include <QMainWindow>
#include <QMdiArea>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QPushButton>
#include <QSettings>
#include <QToolBar>

using namespace mko::core;

namespace {

// Modes a device can be opened in; the error-box table uses 0 for a device that is not open. The
// exact type matters, because a value streamed into a uint16_t test column must have that type.
constexpr uint16_t BC = 1;
constexpr uint16_t RT = 2;
constexpr uint16_t MT = 4;

// Settings key read back by saved_device(); it has to equal the key under which the control stores
// the chosen device.
const QString kKey = QStringLiteral("/shared/activity/control/curdevid");

// The control of a bus controller or monitor: it keeps the attached collector in its
// holder, through which its trace watcher would feed it.
class FakeStatSource : public fixture::PlainControl, public IBusStatSource {
public:
    using PlainControl::PlainControl;
    // The count is kept beside the pointer because attaching the same collector twice would leave
    // the pointer unchanged.
    void attachCollector(IBusStatCollector* collector) override
    {
        holder.set(collector);
        attached = collector;
        ++attach_count;
    }
    // Empties the holder whichever collector is named, so messages read by the watcher afterwards
    // reach no collector.
    void detachCollector(IBusStatCollector*) override
    {
        holder.set(nullptr);
        attached = nullptr;
        ++detach_count;
    }
    iface::DeviceInfo* deviceInfo() override { return info; }

    // What the watcher does with each message it reads.
    void watcher_reads(uint16_t format, uint16_t errors, uint16_t command, uint16_t status)
    {
        trace::Message message;
        message.format = format;
        message.errors = errors;
        message.command = command;
        message.status = status;
        // The second command and status words stay zero, so this helper feeds messages with a
        // single command, not terminal-to-terminal transfers.
        message.command2 = 0;
        message.status2 = 0;
        // statMessage() is called with the holder's lock held; the locker keeps it until the
        // function returns.
        QMutexLocker lock(&holder.lock());
        holder.statMessage(message);
    }

    StatCollectorHolder holder;
    IBusStatCollector* attached = nullptr;
    int attach_count = 0;
    int detach_count = 0;
};

// A project with the adapters PCI#2#8 and USB#12, a main window with the activity tool
// bar, and critical boxes written down instead of shown.
struct ActivityBench {
    // The adapters are scripted before init(), and the box function is replaced before the control
    // exists, so a box raised from its constructor on would be recorded too.
    ActivityBench()
    {
        fixture::ScriptedAdapters::start({"PCI#2#8/2604", "USB#12/2620"});
        initialised = project.application().init();
        // The lambda captures this bench, so it must not stay installed longer than the bench
        // lives; the function it replaces is kept for the destructor to put back.
        previous_box = set_critical_box_function([this](QWidget* parent, const QString& title, const QString& text) {
            // Title and text are joined with '|' so that one string comparison covers both, as in
            // "Ошибка|Не могу подключиться...".
            boxes << title + QLatin1Char('|') + text;
            box_parents << parent;
        });
        control = new ActivityIndicatorControl(&window);
        toolBar = window.addToolBar(QStringLiteral("Активность"));
        combo_action = control->addToToolBar(toolBar);
    }
    // The control is deleted while the window, the tool bar and the project still exist. A test
    // that deletes the control itself must set the pointer to null, which makes this delete
    // harmless.
    ~ActivityBench()
    {
        delete control;
        set_critical_box_function(previous_box);
    }

    DeviceInfo* record(const char* name) { return fixture::record_of(*project.application().device_mgr(), name); }
    // Opens the device in a mode; BC and MT controls are statistics sources.
    FakeStatSource* open(const char* name, uint16_t mode)
    {
        DeviceInfo* device = record(name);
        auto* opened = new FakeStatSource(device, mode);
        device->set_control(opened);
        // The control refills its list on this event, so the record must already hold the new
        // control when it is sent. The device is open but not running at this point; set_running()
        // is a separate step.
        project.application().events()->notifyDeviceCommandsEnabledChanged(device);
        return opened;
    }
    // The record is changed before the event goes out, so a listener that reads the record sees
    // the new state.
    void set_running(const char* name, bool running)
    {
        record(name)->set_running(running);
        project.application().events()->notifyDeviceStateChanged(record(name));
    }
    // Stops the device, deletes its control and then notifies, so listeners find it neither
    // running nor open. The pointer that open() returned dangles after this call.
    void close(const char* name)
    {
        DeviceInfo* device = record(name);
        device->set_running(false);
        delete device->control();
        project.application().events()->notifyDeviceStateChanged(device);
    }
    QComboBox* combo() { return qobject_cast<QComboBox*>(toolBar->widgetForAction(combo_action)); }
    // Gives each entry as "text=data". The placeholder entry carries no device id, so it ends in a
    // bare '='.
    QStringList combo_items()
    {
        QStringList items;
        for (int i = 0; i < combo()->count(); ++i)
            items << combo()->itemText(i) + QLatin1Char('=') + combo()->itemData(i).toString();
        return items;
    }
    ActivityButton* indicator() { return toolBar->findChild<ActivityButton*>(); }
    // A missing key and a stored empty string both come back as an empty string, so comparing with
    // QString() accepts either.
    QString saved_device() { return project.application().projectSettings()->value(kKey).toString(); }
    // Calls the slot by name through the meta-object, which bypasses the combo box and so can ask
    // for devices the list does not offer. A wrong name or argument type makes invokeMethod()
    // return false. QVERIFY here leaves just this helper, not the calling test.
    void register_device(const QString& id, bool registr)
    {
        QVERIFY(QMetaObject::invokeMethod(control, "setDeviceRegister", Q_ARG(QString, id), Q_ARG(bool, registr)));
    }

    // Declared first and therefore destroyed last, so the window and its children go while the
    // application still exists.
    fixture::OpenProject project;
    bool initialised = false;
    QMainWindow window;
    ActivityIndicatorControl* control = nullptr;
    QToolBar* toolBar = nullptr;
    QAction* combo_action = nullptr;
    QStringList boxes;
    QList<QWidget*> box_parents;
    CriticalBoxFunction previous_box;
};

} // namespace

// Qt Test runs a slot ending in _data to fill the rows for the slot of the same name without that
// ending.
class ActivityControlTest : public QObject {
    Q_OBJECT
private slots:
    void lists_only_open_controllers_and_monitors();
    void choosing_a_device_attaches_and_remembers_it();
    void stopped_device_shows_grey_cross_only_for_a_monitor_data();
    void stopped_device_shows_grey_cross_only_for_a_monitor();
    void first_entry_and_turn_off_unregister();
    void devices_without_statistics_get_the_error_box_data();
    void devices_without_statistics_get_the_error_box();
    void closing_keeps_the_remembered_device_for_restart();
    void statistics_windows_open_once_and_clear_only_with_a_device();
    void messages_of_the_watcher_reach_the_indicator_of_the_chosen_device();
    void statistics_windows_live_in_the_workspace();
    void a_running_device_lets_go_of_a_control_that_goes();
};

void ActivityControlTest::lists_only_open_controllers_and_monitors()
{
    ActivityBench bench;
    QVERIFY(bench.initialised);
    QCOMPARE(bench.combo_items(), QStringList({"Не выбрано устройство="}));
    QCOMPARE(bench.indicator()->centerClass(), acOff);
    QCOMPARE(bench.indicator()->rimClass(), acOff);
    QVERIFY(!bench.indicator()->isFramed());

    // The user name is set before the device is opened, so that the refill caused by opening
    // already picks it up.
    bench.record("USB#12")->set_user_name("bus-b");
    bench.open("USB#12", MT);
    // This fake implements the statistics interface even in RT mode, so its absence from the list
    // has to come from the mode.
    bench.open("PCI#2#8", RT);
    const QStringList items = bench.combo_items();
    QCOMPARE(items.size(), 2);
    // The start and the end of the entry are compared; the text between them is left open.
    QVERIFY2(items[1].startsWith(QStringLiteral("USB#12 ")) && items[1].endsWith(QStringLiteral(" bus-b=USB#12")),
             qPrintable(items[1]));
    QCOMPARE(bench.combo()->currentIndex(), 0);
    QCOMPARE(bench.control->collector()->deviceId(), QString()); // listing registers nothing
}

void ActivityControlTest::choosing_a_device_attaches_and_remembers_it()
{
    ActivityBench bench;
    FakeStatSource* monitor = bench.open("USB#12", MT);
    // The device runs before it is chosen, so registration has to take over a state that was
    // announced earlier.
    bench.set_running("USB#12", true);
    bench.combo()->setCurrentIndex(1);
    ActivityCollector* collector = bench.control->collector();
    QCOMPARE(monitor->attached, static_cast<IBusStatCollector*>(collector));
    QCOMPARE(collector->deviceId(), QStringLiteral("USB#12"));
    QCOMPARE(collector->deviceMode(), MT);
    QCOMPARE(bench.saved_device(), QStringLiteral("USB#12"));
    // State 0 goes with a device that is running when chosen. One that is open but stopped when
    // chosen gives 1, and 2 means no device is registered.
    QCOMPARE(collector->busStat().state(), 0);
    QCOMPARE(bench.indicator()->rimClass(), acIdle);

    // Messages reach the indicator through the evaluation.
    collector->statMessage(1, 0, fixture::command_word(5, false, 3, 2), 0x2800, 0, 0);
    collector->evaluateAll();
    QCOMPARE(bench.indicator()->rimClass(), acValid);
    QCOMPARE(bench.indicator()->centerClass(), acValid);

    // Choosing it again, and refilling the list, register nothing anew.
    bench.register_device(QStringLiteral("USB#12"), true);
    // The event concerns another device, but it still refills the list, and the selection must
    // survive that without a second attach.
    bench.project.application().events()->notifyDeviceCommandsEnabledChanged(bench.record("PCI#2#8"));
    QCOMPARE(bench.combo()->currentIndex(), 1);
    QCOMPARE(monitor->attach_count, 1);
    QCOMPARE(monitor->detach_count, 0);
    QCOMPARE(bench.boxes, QStringList());
}

// After a run, a stopped monitor falls back to state 1 and its rim goes off, while a stopped bus
// controller stays in state 0 and keeps its last valid rim.
void ActivityControlTest::stopped_device_shows_grey_cross_only_for_a_monitor_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::addColumn<int>("stoppedState");
    // The activity class travels as int, and the test casts rimClass() to int to match the column.
    QTest::addColumn<int>("stoppedRim");
    QTest::newRow("monitor") << MT << 1 << int(acOff);
    QTest::newRow("bus controller") << BC << 0 << int(acValid);
}

void ActivityControlTest::stopped_device_shows_grey_cross_only_for_a_monitor()
{
    QFETCH(uint16_t, mode);
    QFETCH(int, stoppedState);
    QFETCH(int, stoppedRim);
    ActivityBench bench;
    bench.open("PCI#2#8", mode);
    bench.combo()->setCurrentIndex(1);
    ActivityCollector* collector = bench.control->collector();
    QCOMPARE(collector->busStat().state(), 1); // open, not running
    QCOMPARE(bench.indicator()->rimClass(), acOff);

    bench.set_running("PCI#2#8", true);
    QCOMPARE(collector->busStat().state(), 0);
    // The status word carries the terminal address in its top five bits: 5 << 11 is 0x2800, which
    // answers the command to terminal 5.
    collector->statMessage(1, 0, fixture::command_word(5, false, 3, 2), 0x2800, 0, 0);
    collector->evaluateAll();
    QCOMPARE(bench.indicator()->rimClass(), acValid);

    bench.set_running("PCI#2#8", false);
    QCOMPARE(collector->busStat().state(), stoppedState);
    // The terminal's own statistics must follow the same state as those of the bus.
    QCOMPARE(collector->rtStat(5).state(), stoppedState);
    QCOMPARE(int(bench.indicator()->rimClass()), stoppedRim);
    // Stopping keeps the registration; closing the device ends it, as the restart test shows.
    QCOMPARE(collector->deviceId(), QStringLiteral("PCI#2#8"));
}

void ActivityControlTest::first_entry_and_turn_off_unregister()
{
    ActivityBench bench;
    FakeStatSource* monitor = bench.open("USB#12", MT);
    bench.set_running("USB#12", true);
    bench.combo()->setCurrentIndex(1);
    QCOMPARE(bench.indicator()->rimClass(), acIdle);

    // Entry 0 is the placeholder. Choosing it detaches the collector and also forgets the saved
    // device, unlike closing the device, which keeps it for restart().
    bench.combo()->setCurrentIndex(0);
    QCOMPARE(monitor->detach_count, 1);
    QCOMPARE(monitor->attached, nullptr);
    QCOMPARE(bench.control->collector()->deviceId(), QString());
    QCOMPARE(bench.control->collector()->deviceMode(), uint16_t(0));
    QCOMPARE(bench.control->collector()->busStat().state(), 2);
    QCOMPARE(bench.indicator()->rimClass(), acOff);
    QCOMPARE(bench.saved_device(), QString());

    // The statistics window's "Выключить мониторинг" does the same and lists afresh.
    bench.combo()->setCurrentIndex(1);
    // statWindow() is null until the window has been shown once, so this must come before the
    // button is looked up.
    bench.control->showStatWindow();
    QTest::mouseClick(bench.control->statWindow()->findChild<QPushButton*>(QStringLiteral("turnOffBtn_")),
                      Qt::LeftButton);
    // One detach came from the combo box above and the second from the button.
    QCOMPARE(monitor->detach_count, 2);
    QCOMPARE(bench.combo()->currentIndex(), 0);
    QCOMPARE(bench.saved_device(), QString());
}

void ActivityControlTest::devices_without_statistics_get_the_error_box_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<uint16_t>("openMode");
    QTest::addColumn<QString>("box");
    // A device open in an unsuitable mode gets a second sentence naming the modes that work; a
    // closed or unknown one gets the first sentence alone.
    QTest::newRow("open as terminal") << QStringLiteral("PCI#2#8") << RT
                                      << QStringLiteral("Ошибка|Не могу подключиться к PCI#2#8 для снятия статистики.\n"
                                                        "Устройство должно быть открыто в режиме КШ или Монитора.");
    QTest::newRow("closed") << QStringLiteral("PCI#2#8") << uint16_t(0)
                            << QStringLiteral("Ошибка|Не могу подключиться к PCI#2#8 для снятия статистики.");
    QTest::newRow("unknown") << QStringLiteral("USB#99") << uint16_t(0)
                             << QStringLiteral("Ошибка|Не могу подключиться к USB#99 для снятия статистики.");
}

void ActivityControlTest::devices_without_statistics_get_the_error_box()
{
    QFETCH(QString, device);
    QFETCH(uint16_t, openMode);
    QFETCH(QString, box);
    ActivityBench bench;
    FakeStatSource* monitor = bench.open("USB#12", MT);
    bench.combo()->setCurrentIndex(1);
    // The other rows leave PCI#2#8 closed. No event is sent here, since the request goes straight
    // to the slot and not through the list.
    if (openMode == RT) {
        DeviceInfo* terminal = bench.record("PCI#2#8");
        terminal->set_control(new fixture::PlainControl(terminal, RT)); // no statistics source
    }
    bench.register_device(device, true);
    // Exactly one box is expected, with the main window as its parent.
    QCOMPARE(bench.boxes, QStringList({box}));
    QCOMPARE(bench.box_parents, QList<QWidget*>({&bench.window}));
    // The registration stays as it was.
    QCOMPARE(bench.control->collector()->deviceId(), QStringLiteral("USB#12"));
    QCOMPARE(monitor->detach_count, 0);
    QCOMPARE(bench.saved_device(), QStringLiteral("USB#12"));
}

void ActivityControlTest::closing_keeps_the_remembered_device_for_restart()
{
    ActivityBench bench;
    bench.open("PCI#2#8", BC);
    bench.set_running("PCI#2#8", true);
    bench.combo()->setCurrentIndex(1);
    // The collector belongs to the control, not to the device, so this pointer stays usable after
    // the device is closed.
    ActivityCollector* collector = bench.control->collector();

    bench.close("PCI#2#8");
    QCOMPARE(collector->busStat().state(), 2);
    QCOMPARE(collector->deviceId(), QString());
    // The collector has already dropped the id, but the setting keeps it; restart() depends on
    // that.
    QCOMPARE(bench.saved_device(), QStringLiteral("PCI#2#8"));
    QCOMPARE(bench.combo_items(), QStringList({"Не выбрано устройство="}));

    // Nothing to register while it is closed, or open in a mode without statistics.
    bench.control->restart();
    QCOMPARE(collector->deviceId(), QString());
    DeviceInfo* device = bench.record("PCI#2#8");
    device->set_control(new fixture::PlainControl(device, RT));
    bench.control->restart();
    QCOMPARE(collector->deviceId(), QString());
    // restart() gives up silently where an explicit registration would raise the error box.
    QCOMPARE(bench.boxes, QStringList());
    delete device->control();

    // Open again as bus controller: restart registers it once and selects it.
    FakeStatSource* reopened = bench.open("PCI#2#8", BC);
    bench.control->restart();
    QCOMPARE(reopened->attach_count, 1);
    QCOMPARE(collector->deviceId(), QStringLiteral("PCI#2#8"));
    // The reopened device has not been started, so the state is 1 although it was running before
    // it was closed.
    QCOMPARE(collector->busStat().state(), 1);
    QCOMPARE(bench.combo()->currentIndex(), 1);
    // With the device already registered, a further restart() must not attach again.
    bench.control->restart();
    QCOMPARE(reopened->attach_count, 1);
}

void ActivityControlTest::statistics_windows_open_once_and_clear_only_with_a_device()
{
    ActivityBench bench;
    QVERIFY(!bench.control->isStatWindowVisible());
    QCOMPARE(bench.control->statWindow(), nullptr);
    // A click on the tool-bar indicator opens the bus window.
    QTest::mouseClick(bench.indicator(), Qt::LeftButton);
    ActivityStatWindow* bus = bench.control->statWindow();
    QVERIFY(bus);
    QVERIFY(bench.control->isStatWindowVisible());
    // Nothing follows the colon because no device is registered yet.
    QCOMPARE(bus->windowTitle(), QStringLiteral("Общая активность: "));
    bench.control->hideStatWindow();
    QVERIFY(!bench.control->isStatWindowVisible());
    bench.control->showStatWindow();
    // Hiding keeps the window object, so the same pointer must come back when it is shown again.
    QCOMPARE(bench.control->statWindow(), bus);
    QVERIFY(bench.control->isStatWindowVisible());

    // A double click on transmit indicator 7 opens terminal 7's window, once.
    auto* out = bus->findChild<ActivityButtonGroup*>(QStringLiteral("actGroupOut_"));
    // The button's index is the terminal address, so button 7 leads to rtWindow(7).
    QTest::mouseDClick(out->buttons()[7], Qt::LeftButton);
    ActivityStatWindow* rt7 = bench.control->rtWindow(7);
    QVERIFY(rt7);
    QVERIFY(rt7->isVisible());
    QCOMPARE(rt7->windowTitle(), QStringLiteral("Активность ОУ № 7"));
    rt7->hide();
    QTest::mouseDClick(out->buttons()[7], Qt::LeftButton);
    QCOMPARE(bench.control->rtWindow(7), rt7);
    QVERIFY(rt7->isVisible());
    // Asking for a terminal's window does not create it; it stays null until it has been opened.
    QCOMPARE(bench.control->rtWindow(6), nullptr);

    // "Сброс статистики" clears only while a device is registered.
    ActivityCollector* collector = bench.control->collector();
    // Fed directly, the collector counts this message although no device is registered, which
    // leaves the button something to clear.
    collector->statMessage(1, 0, fixture::command_word(7, false, 3, 2), 0x3800, 0, 0);
    auto* clear = rt7->findChild<QPushButton*>(QStringLiteral("clearStatBtn_"));
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(collector->busStat().totalCounters()[ActivityCounterSet::Total].count, uint64_t(1));
    bench.open("USB#12", MT);
    bench.combo()->setCurrentIndex(1);
    QTest::mouseClick(clear, Qt::LeftButton);
    // The button was pressed in terminal 7's window, yet the bus totals are cleared along with the
    // terminal's.
    QCOMPARE(collector->busStat().totalCounters()[ActivityCounterSet::Total].count, uint64_t(0));
    QCOMPARE(collector->rtStat(7).totalCounters()[ActivityCounterSet::Total].count, uint64_t(0));
}

void ActivityControlTest::messages_of_the_watcher_reach_the_indicator_of_the_chosen_device()
{
    ActivityBench bench;
    FakeStatSource* controller = bench.open("PCI#2#8", BC);
    FakeStatSource* monitor = bench.open("USB#12", MT);
    bench.set_running("PCI#2#8", true);
    bench.set_running("USB#12", true);
    const QStringList items = bench.combo_items();
    QCOMPARE(items.size(), 3);
    // Positions in items equal combo indexes because combo_items() walks the combo in order.
    // Looking the entry up avoids assuming how devices are sorted. QStringList::indexOf() needs
    // the pattern to match the whole string, hence the trailing ".*".
    bench.combo()->setCurrentIndex(items.indexOf(QRegularExpression(QStringLiteral("^USB#12 .*"))));
    ActivityCollector* collector = bench.control->collector();

    const uint16_t rx5_3 = fixture::command_word(5, false, 3, 2);
    controller->watcher_reads(1, 0x200, rx5_3, 0); // not the chosen device: not counted
    monitor->watcher_reads(1, 0, rx5_3, 0x2800);
    collector->evaluateAll();
    // One message is counted in four places: the bus, the bus's view of terminal 5, terminal 5
    // itself, and its receive subaddress 3. The controller's message would have raised n to 2 and
    // added an error count.
    QCOMPARE(fixture::describe(*collector),
             QStringLiteral("bus{n1 ok1 rx1} bus.in5{n1 ok1 rx1} rt5{n1 ok1 rx1} rt5.in3{n1 ok1 rx1}"));
    QCOMPARE(bench.indicator()->rimClass(), acValid);

    // Switching to the controller moves the collector, and the counts stay.
    bench.combo()->setCurrentIndex(items.indexOf(QRegularExpression(QStringLiteral("^PCI#2#8 .*"))));
    QCOMPARE(monitor->holder.collector(), nullptr);
    QCOMPARE(controller->holder.collector(), static_cast<IBusStatCollector*>(collector));
    // The monitor is detached by now, so this valid message must not change ok1.
    monitor->watcher_reads(1, 0, rx5_3, 0x2800);
    // This one is counted as invalid on the bus alone: n goes from 1 to 2 and inv becomes 1, while
    // the terminal 5 entries stay at n1.
    controller->watcher_reads(1, 0x100, rx5_3, 0);
    QCOMPARE(fixture::describe(*collector),
             QStringLiteral("bus{n2 inv1 ok1 rx1} bus.in5{n1 ok1 rx1} rt5{n1 ok1 rx1} rt5.in3{n1 ok1 rx1}"));
    QCOMPARE(collector->deviceMode(), BC);
}

void ActivityControlTest::statistics_windows_live_in_the_workspace()
{
    ActivityBench bench;
    auto* area = new QMdiArea;
    // The main window takes ownership of the area, so the test does not delete it.
    bench.window.setCentralWidget(area);
    // isVisible() is true only when all ancestors are shown too, so the checks on frames below
    // need the main window on screen.
    bench.window.show();
    // The workspace is set before the first statistics window opens, so that the window gets a
    // frame inside the area.
    MdiChild::set_workspace(area);
    mko::core::set_main_window(&bench.window);
    bench.control->showStatWindow();
    ActivityStatWindow* bus = bench.control->statWindow();
    QVERIFY(bus->frame());
    QCOMPARE(bus->frame()->mdiArea(), area);
    QVERIFY(bus->frame()->isVisible());
    QVERIFY(bench.control->isStatWindowVisible());

    // "Закрыть" hides the window with its frame; showing again brings both back.
    QTest::mouseClick(bus->findChild<QPushButton*>(QStringLiteral("closeBtn_")), Qt::LeftButton);
    QVERIFY(!bus->frame()->isVisible());
    QVERIFY(!bench.control->isStatWindowVisible());
    bench.control->showStatWindow();
    QVERIFY(bus->frame()->isVisible());
    QCOMPARE(bench.control->statWindow(), bus);

    // The frame's own close button hides too, and the tool bar brings the window back.
    QVERIFY(bus->frame()->close());
    // Closing the frame must hide it without destroying it, since bus and its frame are used again
    // just below.
    QVERIFY(!bus->frame()->isVisible());
    QVERIFY(!bench.control->isStatWindowVisible());
    bench.control->showStatWindow();
    QVERIFY(bus->frame()->isVisible());
    QVERIFY(bench.control->isStatWindowVisible());

    // A terminal's window opens in the workspace beside it.
    QTest::mouseDClick(bus->findChild<ActivityButtonGroup*>(QStringLiteral("actGroupIn_"))->buttons()[4],
                       Qt::LeftButton);
    ActivityStatWindow* rt4 = bench.control->rtWindow(4);
    QVERIFY(rt4 && rt4->frame());
    QCOMPARE(rt4->frame()->mdiArea(), area);
    QVERIFY(rt4->frame()->isVisible());

    // The windows go with the control, frames included.
    const int frames = area->subWindowList().size();
    // One frame for the bus window and one for terminal 4.
    QCOMPARE(frames, 2);
    delete bench.control;
    bench.control = nullptr;
    // No event loop runs between the delete and this check, so the frames have to be gone as soon
    // as the control's destructor returns.
    QCOMPARE(area->subWindowList().size(), 0);
    // Both settings are global and point at objects local to this test, so they are reset before
    // the bench destroys the window.
    MdiChild::set_workspace(nullptr);
    mko::core::set_main_window(nullptr);
}

void ActivityControlTest::a_running_device_lets_go_of_a_control_that_goes()
{
    // The main window, and with it the control and its collector, may go while a device
    // still runs: its watcher must not feed the collector after that.
    ActivityBench bench;
    FakeStatSource* monitor = bench.open("USB#12", MT);
    bench.set_running("USB#12", true);
    bench.combo()->setCurrentIndex(1);
    // Makes sure the collector really was attached; otherwise the null check after the delete
    // would prove nothing.
    QVERIFY(monitor->holder.collector());
    delete bench.control;
    bench.control = nullptr;
    // The device was neither stopped nor closed, so the detach has to come from the destruction of
    // the control.
    QCOMPARE(monitor->holder.collector(), nullptr);
    // The collector is gone with the control; a pointer left in the holder would be used after its
    // object was destroyed.
    monitor->watcher_reads(1, 0, fixture::command_word(5, false, 3, 2), 0x2800);
    // The next start registers the device again.
    QCOMPARE(bench.saved_device(), QStringLiteral("USB#12"));
}

TAVRIN_TEST_MAIN(ActivityControlTest)
#include "tst_activity_control.moc"
