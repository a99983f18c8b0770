// The BC window's run on the emulated bus: single, counted and endless runs, the three stop
// modes, failures, and the window going away during a run.

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/device_commands.h"
#include "framework/core/msp_error.h"
#include "framework/extAPI/devices.h"
#include "modules/bc/bc_ace.h"
#include "modules/bc/bc_poll.h"
#include "modules/bc/trview.h"
#include "shared/gui/popup_menu.h"
#include "shared/trace/message.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/modules/bc/bc_stand.h"
#include "tests/support/clipped_texts.h"
#include "tests/support/process_threads.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>
#include <vector>

namespace {

// Counts the window's last-pass events (type 1000) as they arrive.
class LastPassEvents : public QObject {
public:
    explicit LastPassEvents(QObject* window) { window->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Type(bc::Dlg::kLastPassEvent))
            ++count;
        return false;
    }
    int count = 0;
};

// A receive of 3 words to terminal 5, a transmit of 4 words from it and mode code 2 (its
// status word), each on bus A.
void three_message_frame(BcConfig& config, quint16 gap = 20)
{
    BcMessageList& list = config.frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, gap));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 4, 1), 0x0080, gap));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 0, 2, 1), 0x0080, 0));
}

// The window's configuration made ready to run: the frame, on-chip memory chosen.
void prepare(fixture::BcStand& stand, quint32 passes, quint32 period = 20)
{
    three_message_frame(stand.config());
    stand.config().behaviour.repeatePassCount = passes;
    stand.config().behaviour.period = period;
    stand.window()->frameView()->notify(bc::kListReplaced);
    stand.window()->configController().force_resync();
    stand.form().useChipRam->setChecked(true);
}

quint64 bus_passes(int device = fixture::kBcDevice)
{
    vx3emu_stats stats{};
    vx3emu_get_stats(device, &stats);
    return stats.bc_passes;
}


// Moves the bus clock in steps of `step_us`, never faster than the window's threads follow,
// as the adapter's own clock does for threads that get the processor: the frame's stack holds
// one pass, and a stop must be written before the next pass begins. So before each step the
// polling thread has counted every pass the bus made, the trace has taken every message the bus
// completed, and once a counted run's last pass is counted the run has ended (the polling thread
// writes the stop after it counted the pass). Ends when `done` holds or after `steps`.
template <class Done>
void run_bus(fixture::BcStand& stand, int steps, int step_us, Done done)
{
    const quint32 passLimit = stand.config().behaviour.repeatePassCount;
    for (int i = 0; i < steps && !done(); ++i) {
        if (stand.window()->runState() != 0) {
            const quint64 passes = bus_passes();
            QTRY_VERIFY_WITH_TIMEOUT(stand.window()->passCount() >= passes || stand.window()->runState() == 0, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(fixture::trace_took_every_message(*stand.window()) || stand.window()->runState() == 0, 10000);
            if (passLimit != 0 && stand.window()->passCount() >= passLimit)
                QTRY_COMPARE_WITH_TIMEOUT(stand.window()->runState(), 0, 10000);
            if (done())
                return;
        }
        vx3emu_advance(step_us);
        QCoreApplication::processEvents();
    }
}

// The controller's messages the bus carried whole, from the bus's own record.
std::vector<vx3emu_bus_item> sent_by_the_controller()
{
    std::vector<vx3emu_bus_item> sent;
    for (int i = 0; i < vx3emu_bus_trace_count(0); ++i) {
        vx3emu_bus_item item{};
        if (vx3emu_bus_trace_get(0, i, &item) == 0 && item.kind == 1)
            sent.push_back(item);
    }
    return sent;
}

// The value of register 6 in a register dump file a script wrote, or -1.
int dumped_interrupt_status(const QString& file_name)
{
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray name("mspRR_INTERRUPT_STATUS: ");
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine())
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().toInt(nullptr, 16);
    return -1;
}

// A frame of one message to terminal 9, which nobody answers (it times out), run once or
// without end, on the adapter the stand opened.
void one_message_frame(fixture::BcStand& stand, quint32 passes, quint32 period = 20)
{
    BcMessageList& list = stand.config().frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(9, 1, 2, 1), 0x0080, 0));
    stand.config().behaviour.repeatePassCount = passes;
    stand.config().behaviour.period = period;
    stand.window()->frameView()->notify(bc::kListReplaced);
    stand.window()->configController().force_resync();
    stand.form().useChipRam->setChecked(true);
}

// Gives the polling thread real time to go round its loop a few times.
void let_it_poll()
{
    QTest::qWait(30);
}

// Whether the only thing told was that the trace missed passes: the bus clock stepped over
// passes that the frame's stack, one pass deep, could not keep for the trace.
bool told_missed_passes(const fixture::RecordedMessages& output)
{
    return output.texts.size() == 1 && output.texts.front().startsWith(QStringLiteral("Число проходов кадра, пропущенных"));
}

int writes_of(int handle, int reg, int value)
{
    const QString call =
        QStringLiteral("msp_WriteReg(%1, %2, 0x%3)").arg(handle).arg(reg).arg(QString::number(value, 16).toUpper());
    return fixture::logged_calls().count(call);
}

// The polling thread's looks in the call log, counted as the log grows (it holds every call
// of every thread): each look reads the frame-time register once, after the time.
class LooksInTheLog {
public:
    explicit LooksInTheLog(int handle) : call_(QStringLiteral(" msp_ReadReg(%1, 11) ").arg(handle).toLatin1()) {}
    int count()
    {
        char line[512];
        for (const int end = vx3emu_log_count(); scanned_ < end; ++scanned_)
            if (vx3emu_log_line(scanned_, line, sizeof line) >= 0 && std::strstr(line, call_.constData()))
                ++looks_;
        return looks_;
    }

private:
    QByteArray call_;
    int scanned_ = 0;
    int looks_ = 0;
};

// How many calls of `function` the log holds before the first one a thread other than the
// log's first caller (the window's thread) made; -1 when no other thread called it.
int calls_before_another_thread(const char* function)
{
    const QByteArray name = QByteArray(" ") + function + "(";
    QByteArray first_thread;
    int calls = 0;
    char line[512];
    for (int i = 0; i < vx3emu_log_count(); ++i) {
        if (vx3emu_log_line(i, line, sizeof line) < 0)
            continue;
        const QList<QByteArray> fields = QByteArray(line).split(' '); // "seq thread t_us name(args) ..."
        if (fields.size() < 4)
            continue;
        if (first_thread.isEmpty())
            first_thread = fields[1];
        if (!QByteArray(line).contains(name))
            continue;
        if (fields[1] != first_thread)
            return calls;
        ++calls;
    }
    return -1;
}

} // namespace

class TestBcDlgRun : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { vx3emu_reset_library(); }

    // A single pass ends by itself: idle again, one pass counted, three messages traced and
    // the run button usable.
    void singlePassReturnsToIdle()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        const fixture::Rt rt = fixture::openRt(5);
        prepare(stand, 1);
        LastPassEvents events(stand.window());
        stand.window()->run();
        QCOMPARE(stand.window()->runState(), 1);
        QVERIFY(!stand.record()->commands()->run_command()->is_enabled());
        QVERIFY(!stand.form().tab_editor->isEnabled());
        QVERIFY(!stand.record()->is_import_enabled());
        QVERIFY(!stand.record()->is_export_enabled());
        let_it_poll();
        run_bus(stand, 500, 100, [&] { return stand.window()->runState() == 0; });
        QTRY_COMPARE(stand.window()->runState(), 0);
        QCOMPARE(stand.window()->passCount(), 1u);
        QCOMPARE(stand.form().lbFrameCount->text(), QStringLiteral("1"));
        QCOMPARE(events.count, 0);
        QVERIFY(stand.window()->traceControl().trace() != nullptr);
        QCOMPARE(stand.window()->traceControl().trace()->size(), 3u);
        QCOMPARE(stand.form().lbMsgCount->text(), QStringLiteral("3"));
        QVERIFY(stand.record()->commands()->run_command()->is_enabled());
        QVERIFY(stand.form().start->isEnabled());
        QVERIFY(stand.form().tab_editor->isEnabled());
        QVERIFY(stand.window()->ace() == nullptr);
        QVERIFY(stand.window()->poll() == nullptr);
        // The run tab's export follows the trace now there is one.
        stand.form().tabWidget->setCurrentIndex(1);
        QVERIFY(stand.record()->is_export_enabled());
        QVERIFY(rt.handle != 0);
    }

    // A counted run makes exactly that many passes and ends through the last-pass event.
    void countedRunMakesExactlyN_data()
    {
        QTest::addColumn<int>("passes");
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
    }
    void countedRunMakesExactlyN()
    {
        QFETCH(int, passes);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        const fixture::Rt rt = fixture::openRt(5);
        prepare(stand, quint32(passes));
        LastPassEvents events(stand.window());
        stand.window()->run();
        QCOMPARE(stand.window()->runState(), 1);
        let_it_poll();
        run_bus(stand, 5000, 100, [&] { return stand.window()->runState() == 0; });
        QCOMPARE(stand.window()->runState(), 0);
        QCOMPARE(int(bus_passes()), passes);
        QCOMPARE(int(stand.window()->passCount()), passes);
        QCOMPARE(events.count, 1);
        QCOMPARE(stand.form().lbFrameCount->text(), QString::number(passes));
        QCOMPARE(int(stand.window()->traceControl().trace()->size()), 3 * passes);
        QVERIFY(rt.handle != 0);
    }

    // An endless run counts passes until it is stopped; no last-pass event.
    void endlessRunCountsUntilStop()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        const fixture::Rt rt = fixture::openRt(5);
        prepare(stand, 0);
        LastPassEvents events(stand.window());
        stand.window()->run();
        let_it_poll();
        run_bus(stand, 10000, 100, [&] { return stand.window()->passCount() >= 6; });
        QCOMPARE(stand.window()->runState(), 1);
        QVERIFY(stand.window()->passCount() >= 6);
        stand.window()->updateCounters();
        QCOMPARE(stand.form().lbFrameCount->text(), QString::number(stand.window()->passCount()));
        stand.window()->stop();
        QCOMPARE(stand.window()->runState(), 0);
        QVERIFY(stand.window()->poll() == nullptr);
        QCOMPARE(events.count, 0);
        QVERIFY(rt.handle != 0);
    }

    // Stop by frame or message asks the controller to stop and the run ends when the
    // polling thread reports it disabled; stop by reset ends the run at once.
    void stopModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("code");
        QTest::newRow("frame") << 0 << 0x0020;
        QTest::newRow("message") << 1 << 0x0040;
        QTest::newRow("reset") << 2 << 0x0001;
    }
    void stopModes()
    {
        QFETCH(int, mode);
        QFETCH(int, code);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        const fixture::Rt rt = fixture::openRt(5);
        prepare(stand, 0);
        stand.window()->run();
        let_it_poll();
        run_bus(stand, 10000, 100, [&] { return stand.window()->passCount() >= 2; });
        fixture::start_call_log();
        const MenuRunner previous =
            set_menu_runner([&](QMenu& menu, const QPoint&) { return menu.actions().value(mode); });
        stand.form().stopsel->click(); // chooses the mode and stops in it
        set_menu_runner(previous);
        const int handle = stand.record()->mko_dev()->handle();
        if (mode == 2) {
            QCOMPARE(stand.window()->runState(), 0);
            QCOMPARE(writes_of(handle, 3, code), 1);
            return;
        }
        QCOMPARE(stand.window()->runState(), 1);
        QCOMPARE(writes_of(handle, 3, code), 1);
        QCOMPARE(writes_of(handle, 3, 1), 0);
        run_bus(stand, 5000, 100, [&] { return stand.window()->runState() == 0; });
        QCOMPARE(stand.window()->runState(), 0);
        QCOMPARE(writes_of(handle, 3, 1), 0); // ended by disabled(): no reset
        QVERIFY(rt.handle != 0);
    }

    // A frame of one broadcast of 32 words (660 us) every 0.1 ms: its entry is on the bus all
    // but the 4 us between two passes. The run is stopped while a message is on the bus, by
    // the device's stop command (as a script stops it), by the stop button in reset mode, or
    // by a failure of the polling thread: the message cut short is not sent, and the trace's
    // last record is the last message the bus carried, at its time. On the VXI adapter, which
    // keeps no count of passes, and on the one that does.
    void stopKeepsTheLastMessageSent_data()
    {
        QTest::addColumn<int>("adapter");
        QTest::addColumn<int>("how");
        const std::pair<int, const char*> adapters[] = {{fixture::kVxiDevice, "VXI adapter"},
                                                        {fixture::kBcDevice, "adapter counting its passes"}};
        const char* const hows[] = {"the device's stop command", "the stop button in reset mode",
                                    "a polling failure"};
        for (const auto& adapter : adapters)
            for (int how = 0; how < 3; ++how)
                QTest::addRow("%s, %s", adapter.second, hows[how]) << adapter.first << how;
    }
    void stopKeepsTheLastMessageSent()
    {
        QFETCH(int, adapter);
        QFETCH(int, how);
        fixture::BcStand stand(adapter);
        QVERIFY(stand.ready());
        BcMessageList& list = stand.config().frame.messages;
        frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(31, 1, 32, 0), 0x0080, 0));
        stand.config().behaviour.repeatePassCount = 0;
        stand.config().behaviour.period = 1;
        stand.window()->frameView()->notify(bc::kListReplaced);
        stand.window()->configController().force_resync();
        stand.form().useChipRam->setChecked(true);
        fixture::RecordedMessages output;
        mko::core::Output::ScopedHandler scoped(&output);
        QCOMPARE(vx3emu_bus_trace(0, 1), 0);
        const uint64_t started = vx3emu_now();
        stand.window()->run();
        QCOMPARE(stand.window()->runState(), 1);
        let_it_poll();
        // The bus stands still now and then, each time while a message is on it, and the
        // trace polls meanwhile.
        for (int i = 0; i < 10; ++i) {
            vx3emu_advance(1000);
            let_it_poll();
        }
        const std::vector<vx3emu_bus_item> sent = sent_by_the_controller();
        QVERIFY(sent.size() >= 10);
        QVERIFY2(vx3emu_now() > sent.back().end_us + 4, "the next message is not on the bus");
        if (how == 0) {
            // Bound as the module binds the device's commands to its window.
            QObject::connect(stand.record()->commands()->stop_command(), &mko::core::DeviceCommand::executed,
                             stand.window(), &mko::core::DeviceWindow::stop);
            stand.control()->stop();
        } else if (how == 1) {
            const MenuRunner previous =
                set_menu_runner([&](QMenu& menu, const QPoint&) { return menu.actions().value(2); });
            stand.form().stopsel->click();
            set_menu_runner(previous);
        } else {
            // The polling thread's answer to status bit 15 fails; the trace writes no register.
            QCOMPARE(vx3emu_fail_call("msp_WriteReg", 7, 1, 0), 0);
            QCOMPARE(vx3emu_force(adapter, VX3EMU_RAISE_STATUS15, 1), 0);
            QTRY_COMPARE(stand.window()->runState(), 0);
        }
        QCOMPARE(stand.window()->runState(), 0);
        // TAVRIN_BC_STOP_PICTURES=<folder> keeps a picture of the window after the stop (xvfb-run).
        const QString pictures = qEnvironmentVariable("TAVRIN_BC_STOP_PICTURES");
        if (!pictures.isEmpty())
            fixture::save_picture(*stand.window(), pictures, QStringLiteral("bc-window-stopped-%1-%2").arg(adapter).arg(how));
        QCOMPARE(sent_by_the_controller().size(), sent.size()); // the message cut short was not sent
        trace::Trace* trace = stand.window()->traceControl().trace();
        QVERIFY(trace != nullptr);
        QVERIFY2(trace->size() > 0, qPrintable(QStringLiteral("nothing kept of %1 messages sent").arg(sent.size())));
        trace::Message last;
        QVERIFY(trace->message(trace->size() - 1, last));
        const int64_t sentAt = int64_t(sent.back().start_us - started);
        QVERIFY2(last.command == sent.back().words[0] && qAbs(int64_t(last.time) - sentAt) <= 64,
                 qPrintable(QStringLiteral("the trace's last record (%1 at %2 us, of %3) is not the last message "
                                           "sent (%4 at %5 us, message %6)")
                                .arg(last.command, 4, 16).arg(last.time).arg(trace->size())
                                .arg(sent.back().words[0], 4, 16).arg(sentAt).arg(sent.size() - 1)));
    }

    // A script starts a frame run once on the VXI adapter (whose passes only the latch of
    // register 6 tells) and dumps its registers at once: the pass has ended, the window's
    // polling thread (held up as a loaded machine holds a thread just started) has not looked
    // yet. The window counts the pass all the same, as the bus's own record has it.
    void scriptDumpRightAfterTheStartTakesNoPass()
    {
        fixture::BcStand stand(fixture::kVxiDevice, fixture::BusClock::real);
        QVERIFY(stand.ready());
        one_message_frame(stand, 1);
        fixture::RecordedMessages output;
        mko::core::Output::ScopedHandler scoped(&output);
        QTemporaryDir dir;
        fixture::start_call_log();
        // The window's register writes of the run: the reset and six of the setup, the
        // interrupt mask and the start; the ninth is the polling thread's first call. Held a
        // second: this thread, on a loaded machine too, dumps before that call.
        QCOMPARE(vx3emu_delay_call("msp_WriteReg", 9, 1000000), 0);
        mko::extAPI::Device device(stand.record(), false);
        device.run();
        QCOMPARE(stand.window()->runState(), 1);
        const int h = stand.record()->mko_dev()->handle();
        QTRY_VERIFY((msp_ReadReg(h, 1) & 0x0004) == 0); // the controller has stopped
        device.dump_registers(dir.filePath(QStringLiteral("registers.txt")), QIODevice::Truncate);
        // By the library's own order of calls: the dump's last register read (register 15,
        // which only the dump reads) came before the polling thread's first call, the window's
        // mask being the only one before it. (Counted when this thread looks, a dump that took
        // long to write its file would find the polling thread's call too.)
        const QString openInterrupts = QStringLiteral("msp_WriteReg(%1, 0, 0x8)").arg(h);
        const QStringList calls = fixture::logged_calls();
        const int dumped = calls.lastIndexOf(QStringLiteral("msp_ReadReg(%1, 15)").arg(h));
        QVERIFY2(dumped >= 0, "the dump read no registers");
        QVERIFY2(calls.mid(0, dumped).count(openInterrupts) == 1, "the polling thread began before the script's dump");
        QTRY_COMPARE_WITH_TIMEOUT(stand.window()->runState(), 0, 20000);
        QCOMPARE(bus_passes(fixture::kVxiDevice), quint64(1));
        QVERIFY2(quint64(stand.window()->passCount()) == bus_passes(fixture::kVxiDevice),
                 qPrintable(QStringLiteral("the bus made %1 pass, the window counts %2")
                                .arg(bus_passes(fixture::kVxiDevice))
                                .arg(stand.window()->passCount())));
        QCOMPARE(stand.form().lbFrameCount->text(), QStringLiteral("1"));
    }

    // A script dumps the registers of a running controller twice while the bus stands still
    // between two passes, after the window counted the pass before: neither dump shows the
    // pass bit of register 6, as a plain read of the register would not (the bit latched
    // once, and the program's readers took it). On the VXI adapter and on the one that
    // counts its passes.
    void dumpsWithoutAPassBetweenShowNoPassBit_data()
    {
        QTest::addColumn<int>("adapter");
        QTest::newRow("VXI adapter") << int(fixture::kVxiDevice);
        QTest::newRow("adapter counting its passes") << int(fixture::kBcDevice);
    }
    void dumpsWithoutAPassBetweenShowNoPassBit()
    {
        QFETCH(int, adapter);
        constexpr int kPassBit = 0x0008;
        fixture::BcStand stand(adapter);
        QVERIFY(stand.ready());
        one_message_frame(stand, 0, 1000); // endless, a pass each 100 ms
        fixture::RecordedMessages output;
        mko::core::Output::ScopedHandler scoped(&output);
        QTemporaryDir dir;
        mko::extAPI::Device device(stand.record(), false);
        device.run();
        QCOMPARE(stand.window()->runState(), 1);
        let_it_poll();
        vx3emu_advance(5000); // the first pass has ended; the next begins 95 ms on
        QCOMPARE(bus_passes(adapter), quint64(1));
        QTRY_COMPARE(quint64(stand.window()->passCount()), bus_passes(adapter));
        for (int dump = 1; dump <= 2; ++dump) {
            const QString file = dir.filePath(QStringLiteral("registers-%1.txt").arg(dump));
            device.dump_registers(file, QIODevice::Truncate);
            const int status = dumped_interrupt_status(file);
            QVERIFY2(status >= 0 && (status & kPassBit) == 0,
                     qPrintable(QStringLiteral("dump %1 shows register 6 as 0x%2 after the window counted the "
                                               "bus's only pass")
                                    .arg(dump)
                                    .arg(status, 0, 16)));
            QTest::qWait(50);
        }
        QCOMPARE(bus_passes(adapter), quint64(1));
        QCOMPARE(stand.window()->runState(), 1);
        stand.window()->stop();
        QCOMPARE(quint64(stand.window()->passCount()), bus_passes(adapter));
        QVERIFY2(output.texts.isEmpty(), qPrintable(output.texts.join(QLatin1Char('|'))));
    }

    // A second run while running and the stops while idle do nothing.
    void commandsInTheWrongState()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        const fixture::Rt rt = fixture::openRt(5);
        prepare(stand, 0);
        fixture::start_call_log();
        stand.window()->stop();
        stand.window()->stop_clicked();
        QCOMPARE(writes_of(stand.record()->mko_dev()->handle(), 3, 1), 0);
        QCOMPARE(writes_of(stand.record()->mko_dev()->handle(), 3, 0x20), 0);
        stand.window()->run();
        bc::Ace* ace = stand.window()->ace();
        bc::Poll* poll = stand.window()->poll();
        fixture::start_call_log();
        stand.window()->run();
        QCOMPARE(stand.window()->ace(), ace);
        QCOMPARE(stand.window()->poll(), poll);
        QVERIFY(!fixture::logged_names().contains(QStringLiteral("msp_CreateFrame")));
        stand.window()->stop();
        QCOMPARE(stand.window()->runState(), 0);
        QVERIFY(rt.handle != 0);
    }

    // A stop by frame whose register write fails is reported, and the run goes on.
    void failedStopRequestKeepsRunning()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        const fixture::Rt rt = fixture::openRt(5);
        prepare(stand, 0);
        stand.window()->run();
        let_it_poll();
        fixture::RecordedMessages output;
        mko::core::Output::ScopedHandler scoped(&output);
        // During an endless run the window is the only writer of registers.
        QCOMPARE(vx3emu_fail_call("msp_WriteReg", 7, 1, 0), 0);
        stand.window()->stop_clicked();
        QCOMPARE(output.texts.size(), 1);
        QVERIFY2(output.texts.front().startsWith(QStringLiteral("WriteReg(srr): ")), qPrintable(output.texts.front()));
        QCOMPARE(stand.window()->runState(), 1);
        const unsigned before = stand.window()->passCount();
        run_bus(stand, 10000, 100, [&] { return stand.window()->passCount() >= before + 2; });
        QCOMPARE(stand.window()->runState(), 1);
        stand.window()->stop();
        QVERIFY(rt.handle != 0);
    }

    // The window's own words before a library error read as written: the polling thread's
    // failure, the start's refused interrupt mask and a failed reset in the reset stop mode.
    void controllerErrorsNameTheirStep_data()
    {
        QTest::addColumn<QString>("failure"); // "polling thread", "start", "reset"
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("polling thread") << "polling thread" << 2 << "Опрос: MSP: [2] ";
        QTest::newRow("start") << "start" << 20 << "Опрос: MSP: [20] ";
        QTest::newRow("reset") << "reset" << 5 << "Сброс: MSP: [5] ";
    }
    void controllerErrorsNameTheirStep()
    {
        QFETCH(QString, failure);
        QFETCH(int, code);
        QFETCH(QString, text);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        const fixture::Rt rt = fixture::openRt(5);
        prepare(stand, 0);
        fixture::RecordedMessages output;
        mko::core::Output::ScopedHandler scoped(&output);
        const QString library = to_qstring(msp::error_text(code));
        if (failure == QLatin1String("reset")) {
            const MenuRunner previous = set_menu_runner([&](QMenu& menu, const QPoint&) { return menu.actions().value(2); });
            // The run started and its polling thread running: it opens its interrupt mask once
            // it runs, which a loaded machine may put off until the writes of the stop are
            // counted, and the count would then fail another write than the reset.
            const auto runWithItsPollingThread = [&] {
                fixture::start_call_log();
                stand.window()->run();
                const bool opened = QTest::qWaitFor(
                    [] { return fixture::logged_calls().indexOf(QRegularExpression(QStringLiteral("^msp_WriteReg\\(\\d+, 0, 0x8\\)$"))) >= 0; },
                    10000);
                vx3emu_log_enable(0);
                let_it_poll();
                return opened;
            };
            // Which register write of the stop is the reset, from a stop that went through
            // (the polling thread clears its interrupt mask before it).
            QVERIFY(runWithItsPollingThread());
            fixture::start_call_log();
            stand.form().stopsel->click(); // chooses the reset mode and stops in it
            vx3emu_log_enable(0);
            const QStringList writes = fixture::logged_calls().filter(QStringLiteral("msp_WriteReg("));
            int nth = 0;
            while (nth < writes.size() && !writes[nth].endsWith(QStringLiteral(", 3, 0x1)")))
                ++nth;
            QVERIFY2(nth < writes.size(), qPrintable(writes.join('\n')));
            output.texts.clear();
            QVERIFY(runWithItsPollingThread());
            QCOMPARE(vx3emu_fail_call("msp_WriteReg", code, nth + 1, 0), 0);
            stand.form().stopsel->click();
            set_menu_runner(previous);
        } else {
            // Which call to fail, from a run that went through.
            fixture::start_call_log();
            stand.window()->run();
            let_it_poll();
            stand.window()->stop();
            vx3emu_log_enable(0);
            int nth = 0;
            if (failure == QLatin1String("polling thread")) {
                nth = calls_before_another_thread("msp_GetVReg") + 1;
                QVERIFY(nth > 0);
                QCOMPARE(vx3emu_fail_call("msp_GetVReg", code, nth, 0), 0);
            } else {
                const QStringList writes = fixture::logged_calls().filter(QStringLiteral("msp_WriteReg("));
                while (nth < writes.size() && !writes[nth].endsWith(QStringLiteral(", 0, 0x8)")))
                    ++nth;
                QVERIFY2(nth < writes.size(), qPrintable(writes.join('\n')));
                QCOMPARE(vx3emu_fail_call("msp_WriteReg", code, nth + 1, 0), 0);
            }
            output.texts.clear();
            stand.window()->run();
            QTRY_COMPARE(stand.window()->runState(), 0);
        }
        QTRY_COMPARE(output.texts.size(), 1);
        const QString shown = output.texts.front();
        QVERIFY2(shown.startsWith(text), qPrintable(shown));
        QVERIFY2(shown.contains(library), qPrintable(shown));
        QCOMPARE(stand.window()->runState(), 0);
        QVERIFY(rt.handle != 0);
    }

    // Failures before the start leave the window idle with the reason shown.
    void failedStart_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("ram");
        QTest::addColumn<bool>("frame");
        QTest::addColumn<QString>("text");
        QTest::newRow("stack capacity") << "msp_CreateFrame" << 52 << true << true
                                        << "Сообщений больше, чем ёмкость стека команд КШ.";
        QTest::newRow("empty frame") << QString() << 0 << true << false << "Задан пустой кадр";
        QTest::newRow("no memory chosen") << QString() << 0 << false << true << "В устройстве отсутствует ОЗУ.";
    }
    void failedStart()
    {
        QFETCH(QString, function);
        QFETCH(int, code);
        QFETCH(bool, ram);
        QFETCH(bool, frame);
        QFETCH(QString, text);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        if (frame)
            prepare(stand, 1);
        // Radio buttons of one group cannot all be unticked while they exclude each other.
        stand.form().useChipRam->setAutoExclusive(false);
        stand.form().useBrdRam->setAutoExclusive(false);
        stand.form().useChipRam->setChecked(ram);
        stand.form().useBrdRam->setChecked(false);
        fixture::RecordedMessages output;
        mko::core::Output::ScopedHandler scoped(&output);
        if (!function.isEmpty())
            QCOMPARE(vx3emu_fail_call(function.toLatin1().constData(), code, 1, 0), 0);
        stand.window()->run();
        QCOMPARE(output.texts.size(), 1);
        QVERIFY2(output.texts.front().startsWith(text), qPrintable(output.texts.front()));
        QCOMPARE(stand.window()->runState(), 0);
        QVERIFY(stand.window()->ace() == nullptr);
        QVERIFY(stand.window()->poll() == nullptr);
        QVERIFY(stand.record()->commands()->run_command()->is_enabled());

        // The control's run, a script's road, gets the same refusal as an error to catch;
        // the error box is the window's own.
        if (!function.isEmpty())
            QCOMPARE(vx3emu_fail_call(function.toLatin1().constData(), code, 1, 0), 0);
        QString thrown;
        try {
            stand.control()->run();
        } catch (const std::exception& e) {
            thrown = to_qstring(e.what());
        }
        QVERIFY2(thrown.startsWith(text), qPrintable(thrown));
        QCOMPARE(output.texts.size(), 1);
        QCOMPARE(stand.window()->runState(), 0);
        QVERIFY(stand.record()->commands()->run_command()->is_enabled());
    }

    // A start the adapter refuses after the trace was prepared (the interrupt mask, or the
    // start written to the controller) leaves nothing running: the trace's thread, which
    // waited for the start and read the frame the refusal deletes, ends with the refusal,
    // while the trace stays prepared. The next run records every message the bus carried.
    void refusedStartLeavesNoThread_data()
    {
        QTest::addColumn<QString>("write"); // the refused register write, as the call log shows it
        QTest::newRow("interrupt mask") << ", 0, 0x8)";
        QTest::newRow("start") << ", 3, 0xA)";
    }
    void refusedStartLeavesNoThread()
    {
        QFETCH(QString, write);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        const fixture::Rt rt = fixture::openRt(5);
        prepare(stand, 2);
        // Which of the start's register writes it is, from a start that went through.
        fixture::start_call_log();
        stand.window()->run();
        vx3emu_log_enable(0);
        QCOMPARE(stand.window()->runState(), 1);
        stand.window()->stop();
        const QStringList writes = fixture::logged_calls().filter(QStringLiteral("msp_WriteReg("));
        int nth = 0;
        while (nth < writes.size() && !writes[nth].endsWith(write))
            ++nth;
        QVERIFY2(nth < writes.size(), qPrintable(writes.join('\n')));

        fixture::RecordedMessages output;
        mko::core::Output::ScopedHandler scoped(&output);
        const QStringList threads = fixture::process_threads();
        QCOMPARE(vx3emu_fail_call("msp_WriteReg", 20, nth + 1, 0), 0);
        QString thrown;
        try {
            stand.control()->run(); // a script's run
        } catch (const std::exception& e) {
            thrown = to_qstring(e.what());
        }
        QVERIFY2(thrown.contains(to_qstring(msp::error_text(20))), qPrintable(thrown));
        QCOMPARE(stand.window()->runState(), 0);
        QVERIFY(stand.window()->ace() == nullptr);
        QCOMPARE(fixture::threads_left_besides(threads).join(", "), QString());
        QVERIFY(stand.window()->traceControl().watcher() == nullptr);
        QVERIFY(stand.window()->traceControl().trace() != nullptr);
        stand.control()->stop(); // a script's stop after the refusal
        QCOMPARE(fixture::threads_left_besides(threads).join(", "), QString());
        QCOMPARE(output.texts, QStringList());

        // The next run, two passes of the frame, is recorded whole.
        QCOMPARE(vx3emu_bus_trace(0, 1), 0);
        stand.window()->run();
        QCOMPARE(stand.window()->runState(), 1);
        run_bus(stand, 200, 100, [&] { return stand.window()->runState() == 0; });
        QCOMPARE(stand.window()->runState(), 0);
        const std::vector<vx3emu_bus_item> sent = sent_by_the_controller();
        QCOMPARE(sent.size(), size_t(6));
        trace::Trace* trace = stand.window()->traceControl().trace();
        QCOMPARE(size_t(trace->size()), sent.size());
        for (unsigned i = 0; i < trace->size(); ++i) {
            trace::Message message;
            QVERIFY(trace->message(i, message));
            QCOMPARE(message.command, sent[i].words[0]);
        }
        QCOMPARE(fixture::threads_left_besides(threads).join(", "), QString());
        QVERIFY(rt.handle != 0);
    }

    // The polling thread sees a counted run's last pass only when the next pass has begun
    // (the clock went on meanwhile): that pass is cut short at once, never sent whole nor
    // counted, and the run ends with exactly its passes.
    void passBeyondTheCountIsCutShort()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        prepare(stand, 3, 10); // three passes, one each millisecond, 183.5 us each
        fixture::RecordedMessages output;
        mko::core::Output::ScopedHandler scoped(&output);
        stand.window()->run();
        QCOMPARE(stand.window()->runState(), 1);
        let_it_poll();
        vx3emu_advance(3'100); // passes 1 to 3 done, pass 4 on the bus
        // The window's event loop waits (as under load): only the polling thread acts.
        const int h = stand.record()->mko_dev()->handle();
        QElapsedTimer waited; // a loaded machine may keep the thread off for seconds
        waited.start();
        while ((msp_ReadReg(h, 1) & 0x0004) && !waited.hasExpired(20000))
            QThread::msleep(5);
        vx3emu_advance(1'000); // when pass 4 would have ended
        QTRY_COMPARE(stand.window()->runState(), 0);
        QCOMPARE(bus_passes(), quint64(3));
        QCOMPARE(stand.window()->passCount(), 3u);
        QCOMPARE(stand.form().lbFrameCount->text(), QStringLiteral("3"));
        QVERIFY(told_missed_passes(output));
    }

    // The bus goes on for many passes while the polling thread does not look (as when the
    // machine starves it): the window still counts every pass the bus made, stop included.
    // An adapter that keeps no count of passes (type 0x8347) latches several passes between two
    // looks as one: the frame's reader tells them apart; the counter still says that there may
    // have been more, as that reader may not always tell them.
    void passesCountedUnderAStarvedPollingThread_data()
    {
        QTest::addColumn<int>("adapter");
        QTest::addColumn<bool>("exact");
        QTest::newRow("adapter counting its passes") << int(fixture::kBcDevice) << true;
        QTest::newRow("adapter without a count") << 8 << false;
    }
    void passesCountedUnderAStarvedPollingThread()
    {
        QFETCH(int, adapter);
        QFETCH(bool, exact);
        fixture::BcStand stand(adapter);
        QVERIFY(stand.ready());
        prepare(stand, 0, 10); // endless, a pass each millisecond
        fixture::RecordedMessages output;
        mko::core::Output::ScopedHandler scoped(&output);
        stand.window()->run();
        QCOMPARE(stand.window()->runState(), 1);
        let_it_poll();
        for (int i = 0; i < 3; ++i) {
            vx3emu_advance(20'000); // 20 passes between two looks of the polling thread
            let_it_poll();
        }
        vx3emu_advance(1'500); // one more pass, stopped before the thread looks
        stand.window()->stop();
        QCOMPARE(stand.window()->runState(), 0);
        const quint64 sent = bus_passes(adapter);
        QCOMPARE(sent, quint64(62));
        const QString shown = stand.form().lbFrameCount->text();
        QCOMPARE(quint64(stand.window()->passCount()), sent);
        if (exact) {
            QCOMPARE(shown, QString::number(sent));
            QVERIFY(stand.form().lbFrameCount->toolTip().isEmpty());
        } else {
            QCOMPARE(shown, QStringLiteral("≥%1").arg(sent));
            QVERIFY(!stand.form().lbFrameCount->toolTip().isEmpty());
        }
        QCOMPARE(stand.window()->passesMayBeMissed(), !exact);
        QVERIFY(told_missed_passes(output));
    }

    // The polling thread held up inside a look for 11 periods, between its count of passes
    // and its reading of the controller (as a loaded machine holds it; here while it answers
    // status bit 15): the frame-time register and the stack pointer read as they did 11
    // passes before, over a hold longer than the stall limit. The controller ran on all the
    // while: so does the run, counting those passes.
    void runGoesOnOverAHeldPollingThread()
    {
        constexpr quint32 kPeriod100us = 100;
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        const fixture::Rt rt = fixture::openRt(5);
        prepare(stand, 0, kPeriod100us);
        fixture::RecordedMessages output;
        mko::core::Output::ScopedHandler scoped(&output);
        stand.window()->run();
        let_it_poll();
        run_bus(stand, 1000, 100, [&] { return stand.window()->passCount() >= 2; });
        const quint64 before = bus_passes();
        const uint64_t heldFrom = vx3emu_now();
        QCOMPARE(vx3emu_delay_call("msp_WriteReg", 1, 11 * kPeriod100us * 100), 0);
        QCOMPARE(vx3emu_force(fixture::kBcDevice, VX3EMU_RAISE_STATUS15, 1), 0);
        QTRY_VERIFY(vx3emu_now() > heldFrom);
        QCOMPARE(bus_passes(), before + 11);
        let_it_poll();
        QCoreApplication::processEvents();
        QVERIFY2(stand.window()->runState() == 1,
                 qPrintable(QStringLiteral("the run ended after %1 passes of %2 the bus made; told: %3")
                                .arg(stand.window()->passCount()).arg(bus_passes()).arg(output.texts.join(QLatin1Char('|')))));
        QTRY_COMPARE(quint64(stand.window()->passCount()), bus_passes());
        stand.window()->stop();
        QCOMPARE(stand.window()->runState(), 0);
        QVERIFY(rt.handle != 0);
    }

    // A controller that stands still in an endless run (no pass ends, its frame-time register
    // and stack pointer keep their values) ends the run once it stood more than 100 ms of the
    // bus's time, also when the bus's clock moves a quarter of a round of the 2-us timer
    // between two looks of the polling thread; the window is idle again, every pass counted.
    void standingControllerEndsTheRun()
    {
        constexpr uint64_t kQuarterRoundUs = 32768; // of the 2-us timer
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        const fixture::Rt rt = fixture::openRt(5);
        prepare(stand, 0);
        stand.form().cfg2ttRsl->setCurrentIndex(5);
        emit stand.form().cfg2ttRsl->activated(5);
        QCOMPARE(stand.config().commonconf.timeQuant, Conf::TimeQuant_2usec);
        stand.window()->run();
        QCOMPARE(stand.window()->runState(), 1);
        let_it_poll();
        run_bus(stand, 1000, 100, [&] { return stand.window()->passCount() >= 2; });
        QCOMPARE(vx3emu_force(fixture::kBcDevice, VX3EMU_FREEZE_BC, 1), 0);
        fixture::start_call_log();
        LooksInTheLog looks(stand.window()->ace()->handle());
        // The third look after the freeze began once a look found the controller standing.
        QTRY_VERIFY(looks.count() >= 3);
        const uint64_t standingFrom = vx3emu_now();
        for (;;) {
            vx3emu_advance(kQuarterRoundUs);
            const uint64_t stood = vx3emu_now() - standingFrom;
            if (stood > uint64_t(bc::Poll::kStallLimitUs)) {
                QTRY_VERIFY2(stand.window()->runState() == 0,
                             qPrintable(QStringLiteral("the controller stood still for %1 us of the bus's time "
                                                       "and the run still goes on")
                                            .arg(stood)));
                break;
            }
            // Of three looks begun after the step, the second took its time after it and has
            // been judged.
            const int seen = looks.count();
            QTRY_VERIFY(looks.count() >= seen + 3 || stand.window()->runState() == 0);
            QCoreApplication::processEvents();
            QVERIFY2(stand.window()->runState() == 1,
                     qPrintable(QStringLiteral("the run ended after the controller stood still for %1 us").arg(stood)));
        }
        QVERIFY(stand.window()->poll() == nullptr);
        QCOMPARE(quint64(stand.window()->passCount()), bus_passes());
        QVERIFY(stand.record()->commands()->run_command()->is_enabled());
        QVERIFY(rt.handle != 0);
    }

    // Closing the window during an endless run stops the polling thread before the window goes.
    void destroyingTheWindowDuringARun()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        const fixture::Rt rt = fixture::openRt(5);
        prepare(stand, 0);
        stand.window()->run();
        let_it_poll();
        run_bus(stand, 10000, 100, [&] { return stand.window()->passCount() >= 2; });
        QPointer<bc::Poll> poll = stand.window()->poll();
        QVERIFY(poll && poll->isRunning());
        stand.close_window();
        QVERIFY(poll.isNull());
        // The bus goes on without a window to call.
        vx3emu_advance(20000);
        QTest::qWait(20);
        QVERIFY(rt.handle != 0);
    }
};

TAVRIN_TEST_MAIN(TestBcDlgRun)
#include "tst_bc_dlg_run.moc"
