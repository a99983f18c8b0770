#include "framework/core/core_device.h"
#include "framework/core/device_cash.h"
#include "framework/core/status_latches.h"
#include "modules/bc/bc_ace.h"
#include "modules/bc/bc_poll.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>
#include <QList>
#include <QSemaphore>

#include <atomic>
#include <functional>
#include <memory>

using bc::AceMsg;
using bc::MsgWords;
using mko::core::CoreDevice;

namespace {

// One run as the window makes it: Ace opened and loaded, interrupts opened, started, thread
// started. Everything on the emulated bus under the manual clock.
struct Run {
    BcConfig config;
    std::unique_ptr<CoreDevice> device;
    std::unique_ptr<bc::Ace> ace;
    std::unique_ptr<bc::Poll> poll;
    // The signals reach the test as they reach the window: queued to an object of the GUI
    // thread, so what they record is only ever touched by this thread.
    QObject receiver;
    int disabled = 0;
    QList<int> errors;
    std::atomic<int> completions{0};
    bool throwing = false;
    // Armed, the next completion holds the thread until the test lets it go on.
    std::atomic<bool> gate{false};
    QSemaphore entered;
    QSemaphore released;

    // `completions`: the passes the thread handed over.
    static void completed(void* target, uint64_t passes)
    {
        auto* run = static_cast<Run*>(target);
        run->completions = int(passes);
        if (run->gate.exchange(false)) {
            run->entered.release();
            run->released.acquire();
        }
        if (run->throwing)
            throw std::runtime_error("handler failure");
    }

    void add(std::unique_ptr<MsgWords> words, quint16 gap = 0)
    {
        frame_insert_message(config.frame.messages, config.frame.messages.end(),
                             AceMsg(std::move(words), fixture::kChannelA, gap));
    }

    // `beforeTheThread`: what happens after the controller started and before the thread's
    // first look (the window starts the thread after the controller).
    void start(int device_no = fixture::kBcDevice, const std::function<void()>& beforeTheThread = {})
    {
        device = std::make_unique<CoreDevice>(device_no);
        QVERIFY(device->open(0));
        ace = std::make_unique<bc::Ace>(device.get(), &config);
        ace->open();
        ace->loadFrame();
        poll = std::make_unique<bc::Poll>(ace.get(), this, &Run::completed);
        QObject::connect(poll.get(), &bc::Poll::disabled, &receiver, [this] { ++disabled; }, Qt::QueuedConnection);
        QObject::connect(poll.get(), &bc::Poll::error, &receiver, [this](int code) { errors.append(code); },
                         Qt::QueuedConnection);
        QVERIFY(poll->openInterrupts());
        ace->start();
        if (beforeTheThread)
            beforeTheThread();
        poll->start();
    }

    ~Run()
    {
        if (poll)
            poll->stopAndWait();
    }

    int handle() const { return device->handle(); }
    // True once the thread has finished; then every signal it sent has been delivered.
    bool ended()
    {
        if (!poll->isFinished())
            return false;
        poll->wait(); // orders the thread's last writes before what follows
        QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
        return true;
    }
};

uint64_t bus_passes(int device_no)
{
    vx3emu_stats stats{};
    vx3emu_get_stats(device_no, &stats);
    return stats.bc_passes;
}

// Registers 0 to 15 read as a script's register dump reads them.
void dump_registers(int handle)
{
    for (unsigned char reg = 0; reg < 16; ++reg)
        mko::core::look_at_register(handle, reg);
}

// Gives the polling thread real time to go round its loop a few times.
void let_it_poll()
{
    QTest::qWait(30);
}

// Reads of the time counter (register 5) logged so far.
int time_reads(int handle)
{
    const QString call = QStringLiteral(" msp_ReadReg(%1, 5) ").arg(handle);
    int count = 0;
    char line[512];
    for (int i = 0; i < vx3emu_log_count(); ++i)
        if (vx3emu_log_line(i, line, sizeof line) >= 0 && QString::fromLatin1(line).contains(call))
            ++count;
    return count;
}

} // namespace

class TestBcPoll : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture::startLibrary(true); }
    void cleanup() { vx3emu_reset_library(); }

    void timeUnits_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("unit");
        QTest::newRow("64") << 0x0000 << 64;
        QTest::newRow("32") << 0x0080 << 32;
        QTest::newRow("16") << 0x0100 << 16;
        QTest::newRow("8") << 0x0180 << 8;
        QTest::newRow("4") << 0x0200 << 4;
        QTest::newRow("2") << 0x0280 << 2;
        QTest::newRow("outside the table") << 0x0300 << 64;
    }
    void timeUnits()
    {
        QFETCH(int, code);
        QFETCH(int, unit);
        QCOMPARE(bc::time_unit_us(code), unit);
    }

    void elapsed_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("now");
        QTest::addColumn<int>("unit");
        QTest::addColumn<qint64>("us");
        QTest::newRow("forward") << 100 << 160 << 2 << qint64(120);
        QTest::newRow("65535 to 0 wraps") << 65535 << 0 << 64 << qint64(64);
        QTest::newRow("wrap across") << 65530 << 4 << 32 << qint64(320);
        QTest::newRow("same") << 7 << 7 << 64 << qint64(0);
    }
    void elapsed()
    {
        QFETCH(int, base);
        QFETCH(int, now);
        QFETCH(int, unit);
        QTEST(bc::elapsed_us(base, now, unit), "us");
    }

    void singlePassEndsDisabled_data()
    {
        QTest::addColumn<bool>("throwing");
        QTest::newRow("handler returns") << false;
        QTest::newRow("handler throws") << true;
    }
    void singlePassEndsDisabled()
    {
        QFETCH(bool, throwing);
        Run run;
        run.throwing = throwing;
        run.add(MsgWords::compose(9, 1, 2, 1)); // nobody answers: the message times out
        run.start();
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(msp_ReadReg(run.handle(), 0), 0x0008);
        let_it_poll();
        vx3emu_advance(5000);
        QTRY_VERIFY(run.ended());
        QCOMPARE(run.disabled, 1);
        QCOMPARE(run.errors.size(), 0);
        QCOMPARE(run.completions.load(), 1);
        QCOMPARE(msp_ReadReg(run.handle(), 0), 0);
    }

    // A stalled controller: registers 11 and 3 keep their values and no pass completes. The
    // run ends at the first look after more than 100000 us of the bus's own time, never at
    // exactly 100000 us, however far apart the looks fall on the adapter's 16-bit timer (one
    // round of it is 131072 us on the 2-us unit: looks a quarter, a half or a little more
    // than a quarter of a round apart come back to where the standing began).
    void stallLimit_data()
    {
        QTest::addColumn<int>("timeQuant");
        QTest::addColumn<QList<int>>("stepsUs"); // the bus clock's steps, one look after each; the last repeats
        QTest::newRow("32-us ticks, 100000 us, then 32 us")
            << int(Conf::TimeQuant_32usec) << QList<int>{100000, 32};
        QTest::newRow("2-us ticks, looks 32768 us apart") << int(Conf::TimeQuant_2usec) << QList<int>{32768};
        QTest::newRow("2-us ticks, looks 65536 us apart") << int(Conf::TimeQuant_2usec) << QList<int>{65536};
        QTest::newRow("2-us ticks, looks 32770 us apart") << int(Conf::TimeQuant_2usec) << QList<int>{32770};
    }
    void stallLimit()
    {
        QFETCH(int, timeQuant);
        QFETCH(QList<int>, stepsUs);
        Run run;
        run.config.commonconf.timeQuant = Conf::TimeQuant(timeQuant);
        run.config.behaviour.repeatePassCount = 0;
        run.add(MsgWords::compose(9, 1, 2, 1));
        vx3emu_log_enable(1);
        run.start(); // mode selection would thaw a controller frozen earlier
        QCOMPARE(vx3emu_force(fixture::kBcDevice, VX3EMU_FREEZE_BC, 1), 0);
        // The controller stands from here: a look found it where the look before left it
        // once the counter has been read three times (the third read begins the next look).
        QTRY_VERIFY(time_reads(run.handle()) >= 3);
        const uint64_t standingFrom = vx3emu_now();
        uint64_t stood = 0;
        for (int step = 0; stood <= uint64_t(bc::Poll::kStallLimitUs); ++step) {
            QVERIFY2(step < 20, "the row's steps never pass the limit");
            vx3emu_advance(uint64_t(stepsUs.at(qMin(step, stepsUs.size() - 1))));
            stood = vx3emu_now() - standingFrom;
            if (stood > uint64_t(bc::Poll::kStallLimitUs))
                break;
            // The first read after the step begins a look that judges it; the second, the next.
            const int reads = time_reads(run.handle());
            QTRY_VERIFY(time_reads(run.handle()) >= reads + 2 || run.ended());
            QVERIFY2(!run.ended(), qPrintable(QStringLiteral("the run ended after the controller stood still for "
                                                             "%1 us of adapter time")
                                                  .arg(stood)));
        }
        QTRY_VERIFY2(run.ended(), qPrintable(QStringLiteral("the controller stood still for %1 us of adapter time "
                                                            "(%2-us ticks, steps %3 us) and the run still goes on")
                                                 .arg(stood)
                                                 .arg(bc::time_unit_us(timeQuant))
                                                 .arg(stepsUs.last())));
        QCOMPARE(run.disabled, 1);
        QCOMPARE(run.errors.size(), 0);
        QCOMPARE(msp_ReadReg(run.handle(), 0), 0);
    }

    // The thread held up for 11 periods at any of its reads of two looks after it counted a
    // pass (a loaded machine): the controller went on meanwhile, and its frame-time register
    // and stack pointer read as they did 11 passes before. The time of the hold is the
    // controller's progress, never a stall.
    void heldThreadIsNoStall_data()
    {
        QTest::addColumn<int>("read");
        for (int read = 1; read <= 12; ++read)
            QTest::addRow("read %d after the count", read) << read;
    }
    void heldThreadIsNoStall()
    {
        QFETCH(int, read);
        constexpr quint16 kPeriod100us = 100;
        Run run;
        run.config.behaviour.repeatePassCount = 0;
        run.config.behaviour.period = kPeriod100us;
        run.add(MsgWords::compose(9, 1, 2, 1));
        run.start();
        QVERIFY(!QTest::currentTestFailed());
        let_it_poll();
        run.gate = true;
        vx3emu_advance(5000); // the first pass is over: the next look counts it
        QVERIFY(run.entered.tryAcquire(1, 10000));
        QCOMPARE(vx3emu_delay_call("msp_ReadReg", read, 11 * kPeriod100us * 100), 0);
        run.released.release();
        // Looks enough to pass the held read, count the passes of the hold and judge the
        // looks after it.
        QTRY_VERIFY(run.completions.load() > 1 || run.ended());
        let_it_poll();
        QVERIFY2(!run.ended(), qPrintable(QStringLiteral("the run ended (%1 times disabled) after %2 passes "
                                                         "while the controller ran on")
                                              .arg(run.disabled)
                                              .arg(run.completions.load())));
        QCOMPARE(run.completions.load(), 12);
    }

    // The adapter without a count of passes (the VXI one) tells each pass by the latch of
    // register 6. A script's register dump of the controller's adapter reads that register
    // between two looks of the polling thread (held up meanwhile, or simply slower): every
    // pass is counted all the same, as the adapter's own record has it.
    void registerDumpBetweenLooksTakesNoPass()
    {
        Run run;
        run.config.behaviour.repeatePassCount = 0;
        run.config.behaviour.period = 20; // 2 ms
        run.add(MsgWords::compose(9, 1, 2, 1));
        run.start(fixture::kVxiDevice);
        QVERIFY(!QTest::currentTestFailed());
        let_it_poll();
        for (int pass = 1; pass <= 3; ++pass) {
            run.gate = true;
            vx3emu_advance(2000);
            QVERIFY(run.entered.tryAcquire(1, 10000)); // held while it hands over the pass
            vx3emu_advance(2000);                       // the next pass ends meanwhile
            dump_registers(run.handle());
            run.released.release();
            vx3emu_stats stats{};
            QCOMPARE(vx3emu_get_stats(fixture::kVxiDevice, &stats), 0);
            QTRY_COMPARE_WITH_TIMEOUT(run.completions.load(), int(stats.bc_passes), 5000);
        }
        QVERIFY(!run.ended());
    }

    // A frame run once on the VXI adapter, whose passes only the latch of register 6 tells. A
    // script dumps the adapter's registers right after it started the controller: the pass
    // has ended, the polling thread has not looked yet. The pass is counted all the same, as
    // the bus's own record has it, on the manual clock and on the one that runs with time.
    void dumpRightAfterTheStartTakesNoPass_data()
    {
        QTest::addColumn<bool>("manualClock");
        QTest::newRow("emulated clock") << true;
        QTest::newRow("real clock") << false;
    }
    void dumpRightAfterTheStartTakesNoPass()
    {
        QFETCH(bool, manualClock);
        fixture::startLibrary(manualClock);
        Run run;
        run.add(MsgWords::compose(9, 1, 2, 1)); // nobody answers: the message times out
        run.start(fixture::kVxiDevice, [&] {
            if (manualClock)
                vx3emu_advance(5000);
            // Register 1 bit 2: the controller is enabled (a read that takes no latch, and
            // moves the real clock's bus on).
            QTRY_VERIFY((msp_ReadReg(run.handle(), 1) & 0x0004) == 0);
            QCOMPARE(bus_passes(fixture::kVxiDevice), quint64(1));
            dump_registers(run.handle());
        });
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY(run.ended());
        QCOMPARE(run.disabled, 1);
        QVERIFY2(quint64(run.completions.load()) == bus_passes(fixture::kVxiDevice),
                 qPrintable(QStringLiteral("adapter passes %1, counted by the poll %2")
                                .arg(bus_passes(fixture::kVxiDevice))
                                .arg(run.completions.load())));
    }

    void failingReadReportsError()
    {
        Run run;
        run.config.behaviour.repeatePassCount = 0;
        run.add(MsgWords::compose(9, 1, 2, 1));
        run.start();
        let_it_poll();
        QCOMPARE(vx3emu_fail_call("msp_ReadReg", 7, 1, 0), 0);
        QTRY_VERIFY(run.ended());
        QCOMPARE(run.errors.size(), 1);
        QCOMPARE(run.errors.at(0), 7);
        QCOMPARE(run.disabled, 0);
        QCOMPARE(msp_ReadReg(run.handle(), 0), 0);
    }

    void stopRequestEndsWithoutSignal()
    {
        Run run;
        run.config.behaviour.repeatePassCount = 0;
        run.add(MsgWords::compose(9, 1, 2, 1));
        run.start();
        let_it_poll();
        run.poll->stopAndWait();
        QVERIFY(run.ended());
        QCOMPARE(run.disabled + run.errors.size(), 0);
        QCOMPARE(msp_ReadReg(run.handle(), 0), 0);
    }

    // A 3-message frame to terminal 5 runs once; the terminal's stack holds the three.
    void frameOnTheBus()
    {
        const fixture::Rt rt = fixture::openRt(5);
        Run run;
        auto receive = MsgWords::compose(5, 1, 3, 0);
        for (int i = 0; i < 3; ++i)
            receive->data()[i] = quint16(0x1110 + i);
        run.add(std::move(receive), 20);
        run.add(MsgWords::compose(5, 2, 4, 1), 20);
        run.add(MsgWords::compose(5, 0, 2, 1)); // mode code 2: transmit status word
        run.start();
        let_it_poll();
        vx3emu_advance(5000);
        QTRY_VERIFY(run.ended());
        QCOMPARE(run.completions.load(), 1);
        QCOMPARE(run.disabled, 1);
        vx3emu_stats stats{};
        QCOMPARE(vx3emu_get_stats(fixture::kRtDevice, &stats), 0);
        QCOMPARE(stats.rt_entries, quint64(3));
        QCOMPARE(stats.rt_entries, quint64(3));
        QVERIFY(rt.stack != 0);
    }

    void repeatedFrameRunsExactlyN_data()
    {
        QTest::addColumn<int>("passes");
        QTest::newRow("2") << 2;
        QTest::newRow("5") << 5;
    }
    // The window's part (stop code at the last pass) is played by the test's handler here.
    void repeatedFrameRunsExactlyN()
    {
        QFETCH(int, passes);
        Run run;
        run.config.behaviour.repeatePassCount = quint32(passes);
        run.config.behaviour.period = 20; // 2 ms
        run.add(MsgWords::compose(9, 1, 2, 1));
        run.start();
        let_it_poll();
        // The stop code goes out while the last pass is in progress (flag 0x10002).
        bool stop_written = false;
        for (int step = 0; step < 2000 && !run.ended(); ++step) {
            vx3emu_stats stats{};
            vx3emu_get_stats(fixture::kBcDevice, &stats);
            // The clock stands still until the thread has counted every completed pass.
            if (int(stats.bc_passes) > run.completions.load())
                QTRY_COMPARE_WITH_TIMEOUT(run.completions.load(), int(stats.bc_passes), 10000);
            if (!stop_written && int(stats.bc_passes) == passes - 1 &&
                msp_GetFlag(run.handle(), MSPF_BC_PASS_IN_PROGRESS)) {
                QCOMPARE(msp_WriteReg(run.handle(), 3, 0x0020), 0);
                stop_written = true;
            }
            vx3emu_advance(100);
        }
        QVERIFY(stop_written);
        QTRY_VERIFY(run.ended());
        vx3emu_stats stats{};
        QCOMPARE(vx3emu_get_stats(fixture::kBcDevice, &stats), 0);
        QCOMPARE(int(stats.bc_passes), passes);
        QCOMPARE(run.completions.load(), passes);
        QCOMPARE(run.disabled, 1);
    }
};

TAVRIN_TEST_MAIN(TestBcPoll)
#include "tst_bc_poll.moc"
