#include "framework/core/base/text.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/msp_error.h"
#include "modules/mt/mt_adapter.h"
#include "modules/mt/mt_config.h"
#include "shared/trace/stack_trace.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/modules/mt/monitor_stand.h"
#include "tests/shared/trace/bus_record.h"
#include "tests/support/files.h"
#include "tests/support/overrides.h"
#include "tests/support/process_threads.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <atomic>

namespace {

class CountingCollector : public IBusStatCollector {
public:
    void statMessage(uint16_t, uint16_t, uint16_t command, uint16_t, uint16_t, uint16_t) override
    {
        commands_seen.fetch_add(1);
        last_command = command;
    }
    void stateChanged(int) override {}
    std::atomic<int> commands_seen{0};
    std::atomic<int> last_command{0};
};

MTConfig& config_of(MTControl* control)
{
    return mt_config_for_writing(control->config());
}

// What a refused run throws to its caller (a script, the window); empty when it runs.
template <class Control>
QString refusal_of(Control& control)
{
    try {
        control.run();
    } catch (const std::exception& e) {
        return to_qstring(e.what());
    }
    return QString();
}

} // namespace

class TestMtControl : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { vx3emu_reset_library(); }

    // The module makes the configuration for the device and wires the commands to the control.
    void moduleOpensTheDevice()
    {
        fixture::MonitorStand stand;
        QVERIFY(stand.ready());
        MTControl* control = stand.control();
        QCOMPARE(stand.record()->control(), static_cast<mko::core::DeviceControl*>(control));
        QVERIFY(control->window() == nullptr);
        const MTConfig& config = mt_config(control->config());
        QCOMPARE(config.mode, quint16(4));
        QCOMPARE(config.device_id(), stand.adapter()->id_string());
        QCOMPARE(stand.record()->lastConfigId().key(), config.id.key());
        QCOMPARE(config.comConf_.ramOnBoardSize, int(stand.adapter()->ram_on_board_size() / 1024));

        stand.record()->commands()->run_command()->exec();
        QVERIFY(stand.record()->is_running());
        stand.record()->commands()->stop_command()->exec();
        QVERIFY(!stand.record()->is_running());
    }

    // A stored configuration named by the device's record is the one the module opens with.
    void moduleLoadsAStoredConfiguration()
    {
        fixture::MonitorStand stand;
        QVERIFY(stand.ready());
        MTConfig& stored = config_of(stand.control());
        stored.addrMask_.rt_addrs_[9] = false;
        stored.stackSizes_.cmd = mt::StackSizes::MT_CSTACK_SIZE_1024;
        mko::core::save_to_workspace(stored);
        mko::DevConfigID id = stored.id;
        delete stand.control();
        stand.forget_control();
        QVERIFY(stand.adapter()->open(0));
        std::unique_ptr<mko::core::DeviceControl> control(
            MTModule::instance()->open(stand.adapter(), stand.record(), &id, mko::core::WithWindow::no));
        const MTConfig& loaded = mt_config(control->config());
        QVERIFY(!loaded.addrMask_.rt_addrs_[9]);
        QCOMPARE(loaded.stackSizes_.cmd, mt::StackSizes::MT_CSTACK_SIZE_1024);
    }

    // Run, a bus controller sends three messages of which the filter admits two; stop and
    // run again with new stacks, the old ones destroyed.
    void recordsWhatTheFilterAdmits()
    {
        fixture::MonitorStand stand;
        QVERIFY(stand.ready());
        MTControl* control = stand.control();
        config_of(control).addrMask_.rt_addrs_[6] = false;

        control->run();
        QVERIFY(stand.record()->is_running());
        QVERIFY(dynamic_cast<trace::StackTrace*>(control->traceControl()->trace())); // no window: the stack ring
        fixture::send_three_messages();
        QTRY_COMPARE(fixture::trace_commands(control->traceControl()->trace()),
                     QList<int>({fixture::kReceiveTo5, fixture::kTransmitFrom5}));

        const int cmd = control->adapter()->cmd_stack();
        const int data = control->adapter()->data_stack();
        fixture::start_call_log();
        control->stop();
        QVERIFY(!stand.record()->is_running());
        QVERIFY(fixture::logged_calls().contains(QStringLiteral("msp_DestroyHandle(%1)").arg(cmd)));
        QVERIFY(fixture::logged_calls().contains(QStringLiteral("msp_DestroyHandle(%1)").arg(data)));

        config_of(control).addrMask_.rt_addrs_[6] = true;
        config_of(control).addrMask_.rt_addrs_[5] = false;
        control->run();
        QVERIFY(stand.record()->is_running());
        QVERIFY(control->adapter()->cmd_stack() != cmd);
        fixture::send_three_messages();
        QTRY_COMPARE(fixture::trace_commands(control->traceControl()->trace()), QList<int>({fixture::kReceiveTo6}));
        control->stop();
    }

    void runWhileRunningAndStopWhileStopped()
    {
        fixture::MonitorStand stand;
        QVERIFY(stand.ready());
        MTControl* control = stand.control();
        fixture::start_call_log();
        control->stop();
        QVERIFY(fixture::logged_calls().isEmpty());
        control->run();
        const int cmd = control->adapter()->cmd_stack();
        fixture::start_call_log();
        control->run(); // the running watcher's reads are logged too: look for programming only
        QVERIFY(!fixture::logged_names().contains(QStringLiteral("msp_SelectMode")));
        QVERIFY(!fixture::logged_names().contains(QStringLiteral("msp_MTCreateStack")));
        QCOMPARE(control->adapter()->cmd_stack(), cmd);
        control->stop();
    }

    // A start that fails at any step tells its caller the step and the library's text, and
    // leaves the device stopped and the project unsaved.
    void failedStarts_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("saved");
        QTest::newRow("reset") << "msp_Command" << 1 << "Сброс(RESET) устройства не удался: " << false;
        QTest::newRow("mode") << "msp_SelectMode" << 1 << "Смена режима на MM не удалась: " << false;
        QTest::newRow("flag") << "msp_SetFlag" << 2 << "Ошибка сброса флажка 'проверять интервал 2 мкс': " << false;
        QTest::newRow("stack size") << "msp_SetVReg" << 3 << "Ошибка изменения размера стека команд: " << false;
        QTest::newRow("data stack") << "msp_MTCreateDataStack" << 1 << "Ошибка создания стека данных: " << false;
        QTest::newRow("filter") << "msp_MTSelectMessages" << 700 << "Ошибка применения фильтра адресов: " << false;
        QTest::newRow("go") << "msp_Command" << 3 << "Ошибка при запуске устройства: " << true;
    }
    void failedStarts()
    {
        QFETCH(QString, function);
        QFETCH(int, nth);
        QFETCH(QString, prefix);
        QFETCH(bool, saved);
        constexpr int kCode = 20;
        fixture::MonitorStand stand;
        QVERIFY(stand.ready());
        config_of(stand.control()).name = "changed since the last save";
        const QByteArray project = fixture::file_bytes(stand.project().file());
        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        vx3emu_fail_call(function.toLatin1().constData(), kCode, nth, 0);

        QCOMPARE(refusal_of(*stand.control()), prefix + to_qstring(msp::error_text(kCode)));
        QVERIFY(output.texts.isEmpty());
        QVERIFY(!stand.record()->is_running());
        QCOMPARE(fixture::file_bytes(stand.project().file()) != project, saved);

        // The device's run command (the window's start button) shows it to the user.
        vx3emu_fail_call(function.toLatin1().constData(), kCode, nth, 0);
        stand.record()->commands()->run_command()->exec();
        QCOMPARE(output.texts, QStringList({prefix + to_qstring(msp::error_text(kCode))}));
        QVERIFY(!stand.record()->is_running());

        // The same control starts once the fault is gone.
        vx3emu_clear_faults();
        stand.control()->run();
        QVERIFY(stand.record()->is_running());
        stand.control()->stop();
    }

    // A start the adapter refuses leaves nothing running: the trace's thread, started as the
    // run was prepared, ends with it (a script's stop() after the refusal does nothing, the
    // device not running), while the trace stays prepared. The next run records all the bus
    // carried.
    void refusedStartLeavesNoThread()
    {
        fixture::MonitorStand stand;
        QVERIFY(stand.ready());
        MTControl* control = stand.control();
        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        const QStringList threads = fixture::process_threads();
        vx3emu_fail_call("msp_Command", 20, 3, 0); // the start command
        QCOMPARE(refusal_of(*control), "Ошибка при запуске устройства: " + to_qstring(msp::error_text(20)));
        QVERIFY(!stand.record()->is_running());
        QCOMPARE(fixture::threads_left_besides(threads).join(", "), QString());
        QVERIFY(control->traceControl()->watcher() == nullptr);
        QVERIFY(control->traceControl()->trace() != nullptr);
        QCOMPARE(int(control->traceControl()->trace()->size()), 0);

        control->run();
        QVERIFY(stand.record()->is_running());
        constexpr int kMessages = 41; // within the 64-entry stack
        const fixture::Bc bc = fixture::openBc(kMessages);
        for (int i = 0; i < kMessages; ++i)
            fixture::addMessage(bc, 12, 31, 0, 1, 0); // broadcast "synchronize" without data word
        fixture::startBc(bc, MSP_BC_ONCE);
        vx3emu_advance(uint64_t(kMessages) * 24 + 100);
        control->stop(); // the trace's last poll takes what is left
        vx3emu_stats sent{};
        QCOMPARE(vx3emu_get_stats(fixture::kBcDevice, &sent), 0);
        msp_Close(bc.handle);
        QCOMPARE(sent.bc_messages, uint64_t(kMessages));
        QCOMPARE(uint64_t(control->traceControl()->trace()->size()), sent.bc_messages);
        QCOMPARE(output.texts, QStringList());
        QCOMPARE(fixture::threads_left_besides(threads).join(", "), QString());
    }

    void failedStopStillStops()
    {
        fixture::MonitorStand stand;
        QVERIFY(stand.ready());
        stand.control()->run();
        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        vx3emu_fail_call("msp_Command", 20, 1, 0);
        stand.control()->stop();
        QCOMPARE(output.texts, QStringList({"Ошибка при остановке устройства: " + to_qstring(msp::error_text(20))}));
        QVERIFY(!stand.record()->is_running());
    }

    // The monitor's 64-entry stack runs over while the watcher waits for its next poll: the
    // trace marks the place, and stopping the run tells the user how often it happened; a run
    // without a loss tells nothing.
    void lossesAreToldAtStop_data()
    {
        // The shortest messages, back to back (one every 24 us), sent once: nothing follows
        // the burst, so no later message pushes the marked one out of the 64-entry ring. The
        // burst comes between two library calls of the watcher's polls, wherever the clock's step
        // finds it, or while its reader is held before one of them (the delay moves the bus's
        // clock on by the burst): after it took the writer's position, before the entry it
        // takes with it; before its first look at what the stack holds.
        QTest::addColumn<int>("messages");
        QTest::addColumn<QString>("heldCall");
        QTest::addColumn<int>("nth");
        QTest::newRow("within the stack") << 41 << QString() << 0;
        QTest::newRow("twice the stack") << 129 << QString() << 0;
        const QString entry = QStringLiteral("msp_RetrieveMessage");
        const QString look = QStringLiteral("msp_GetMessageStatus");
        for (const int messages : {41, 129, 193}) {
            const char* size = messages == 41 ? "within the stack" : messages == 129 ? "twice the stack" : "three times the stack";
            QTest::addRow("%s, held between the writer's position and its entry", size) << messages << entry << 1;
            QTest::addRow("%s, held before the first look at the stack", size) << messages << look << 1;
        }
    }
    void lossesAreToldAtStop()
    {
        QFETCH(int, messages);
        QFETCH(QString, heldCall);
        QFETCH(int, nth);
        fixture::MonitorStand stand;
        QVERIFY(stand.ready());
        QCOMPARE(vx3emu_bus_trace(0, 1), 0);
        MTControl* control = stand.control();
        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        control->run();
        const fixture::Bc bc = fixture::openBc(messages);
        for (int i = 0; i < messages; ++i)
            fixture::addMessage(bc, 12, 31, 0, 1, 0); // broadcast "synchronize" without data word
        fixture::startBc(bc, MSP_BC_ONCE);
        const uint64_t burstUs = uint64_t(messages) * 24 + 100;
        if (heldCall.isEmpty())
            vx3emu_advance(burstUs);
        else
            QCOMPARE(vx3emu_delay_call(heldCall.toLatin1().constData(), nth, burstUs), 0);
        QTRY_VERIFY(control->traceControl()->trace()->size() > 0);
        QTest::qWait(30); // the watcher has read all of it
        control->stop();
        msp_Close(bc.handle);
        QCOMPARE(int(vx3emu_bus_trace_count(0)), messages); // the hold let the whole burst pass

        // Judged against the bus's own record: the trace holds the bus's last messages, marked
        // where it lacks any, and the overflows told are those places.
        std::vector<trace::Message> kept(control->traceControl()->trace()->size());
        for (unsigned i = 0; i < kept.size(); ++i)
            QVERIFY(control->traceControl()->trace()->message(i, kept[i]));
        fixture::Lacking lacking;
        QString failure;
        QVERIFY2(fixture::judgeFromTheRunsStart(kept, fixture::busMessages(), 64, lacking, failure),
                 qPrintable(failure));
        QCOMPARE(kept.size() + size_t(lacking.messages), size_t(messages));
        QCOMPARE(lacking.marksWithNothingLacking, 0);
        if (messages < 64) {
            QCOMPARE(lacking.places, 0);
            QCOMPARE(output.texts, QStringList());
        } else {
            QCOMPARE(lacking.places, 1);
            // named as the device tree names the adapter
            QCOMPARE(output.texts,
                     QStringList({QStringLiteral("Число переполнений стека адаптера за время записи трассы устройства "
                                                 "%1: 1. Сообщения, пришедшие при переполнении, потеряны; в трассе "
                                                 "место каждой потери видно только по увеличенному значению ИНТЕРВАЛ "
                                                 "следующего сообщения.")
                                      .arg(to_qstring(stand.record()->name()))}));
        }
    }

    // The switch-off command keeps the adapter side of a running monitor; a stopped one gives
    // it up with whatever stacks a failed start left.
    void switchOffCommand()
    {
        fixture::MonitorStand stand;
        QVERIFY(stand.ready());
        MTControl* control = stand.control();
        mko::core::DeviceCommand* switch_off = stand.record()->commands()->switch_off_command();

        control->run();
        switch_off->exec();
        QVERIFY(control->adapter() != nullptr);
        QVERIFY(stand.record()->is_running());
        control->stop();

        vx3emu_fail_call("msp_ResetStack", 20, 1, 0); // both stacks made, then the start fails
        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        QVERIFY(!refusal_of(*control).isEmpty());
        const int cmd = control->adapter()->cmd_stack();
        const int data = control->adapter()->data_stack();
        QVERIFY(cmd != 0 && data != 0);
        fixture::start_call_log();
        switch_off->exec();
        QVERIFY(control->adapter() == nullptr);
        QVERIFY(fixture::logged_calls().contains(QStringLiteral("msp_DestroyHandle(%1)").arg(cmd)));
        QVERIFY(fixture::logged_calls().contains(QStringLiteral("msp_DestroyHandle(%1)").arg(data)));
    }

    // The script's switch-off stops the monitor and deletes the control.
    void switchOffFromAScript()
    {
        fixture::MonitorStand stand;
        QVERIFY(stand.ready());
        stand.control()->run();
        stand.control()->switch_off();
        stand.forget_control();
        QVERIFY(stand.record()->control() == nullptr);
        QVERIFY(!stand.record()->is_running());
        QVERIFY(!stand.adapter()->is_open());
        QVERIFY(!stand.record()->is_import_enabled());
        QVERIFY(!stand.record()->is_export_enabled());
    }

    // The collector an activity indicator attaches hears every recorded message (the window
    // hands the control's holder to the trace).
    void statisticsSource()
    {
        fixture::MonitorStand stand(mko::core::WithWindow::yes);
        QVERIFY(stand.ready());
        IBusStatSource* source = stand.control();
        QCOMPARE(source->deviceInfo(), static_cast<mko::core::iface::DeviceInfo*>(stand.record()));
        CountingCollector collector;
        source->attachCollector(&collector);
        QCOMPARE(stand.control()->collectorHolder()->collector(), static_cast<IBusStatCollector*>(&collector));
        stand.control()->run();
        fixture::send_three_messages();
        QTRY_COMPARE(collector.commands_seen.load(), 3);
        stand.control()->stop();
        source->detachCollector(&collector);
        QVERIFY(stand.control()->collectorHolder()->collector() == nullptr);
    }
};

TAVRIN_TEST_MAIN(TestMtControl)
#include "tst_mt_control.moc"
