// How RTDevice programs the adapter: checked steps and their failures, calls made only
// where they belong, buffers, scopes and the buffer views, on the library's call log.

#include "framework/core/Output.h"
#include "tests/modules/rt/rt_bus_fixture.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>

using fixture::kRtAddress;
using fixture::Terminal;

namespace {

// The calls logged since the log was started, as "name(args)" with the handles kept.
QStringList logged_calls()
{
    QStringList calls;
    char line[512];
    for (int i = 0; i < vx3emu_log_count(); ++i) {
        if (vx3emu_log_line(i, line, sizeof line) < 0)
            continue;
        const QString text = QString::fromLatin1(line);
        const int start = text.section(QLatin1Char(' '), 0, 2).size() + 1;
        calls << text.mid(start, text.lastIndexOf(QStringLiteral(" = ")) - start);
    }
    return calls;
}

int count_calls(const QString& prefix)
{
    int count = 0;
    for (const QString& call : logged_calls())
        count += call.startsWith(prefix) ? 1 : 0;
    return count;
}

void start_log()
{
    vx3emu_log_clear();
    vx3emu_log_enable(1);
}

} // namespace

class TestRtDeviceProgramming : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        set_cash_option(CashOption::off);
        fixture::start_emulated_bus();
    }
    void cleanup()
    {
        vx3emu_clear_faults();
        set_cash_option(CashOption::automatic);
        vx3emu_reset_library();
    }

    // Every checked step of the programming run: its failure is the result, and the
    // terminal is not marked configured.
    void checkedStepFailures_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("adapter");
        QTest::addColumn<int>("cash");
        QTest::addColumn<int>("parts");
        const int off = int(CashOption::off);
        const int all = RTDevice::kAllParts;
        QTest::newRow("clock register") << "msp_WriteReg" << 1 << fixture::kRtAdapter << off << all;
        QTest::newRow("power register") << "msp_WriteReg" << 2 << fixture::kUsbRtAdapter << off << all;
        QTest::newRow("one configuration call") << "msp_Configure" << 1 << fixture::kRtAdapter << off << all;
        QTest::newRow("flags apart") << "msp_SetFlagsIndirect" << 1 << fixture::kRtAdapter << off << 3;
        QTest::newRow("registers apart") << "msp_SetVRegsIndirect" << 1 << fixture::kRtAdapter << off << 3;
        QTest::newRow("cache activation") << "cash_ActivateDeviceCash" << 1 << fixture::kRtAdapter
                                          << int(CashOption::on) << all;
        QTest::newRow("terminal address") << "msp_SetVReg" << 1 << fixture::kRtAdapter << off << all;
        QTest::newRow("command stack") << "msp_CreateStack" << 1 << fixture::kRtAdapter << off << all;
        QTest::newRow("stack load") << "msp_RTLoadStack" << 1 << fixture::kRtAdapter << off << all;
        QTest::newRow("automatic cache update") << "cash_AutoUpdateOn" << 1 << fixture::kUsbRtAdapter
                                                << int(CashOption::automatic) << all;
    }
    void checkedStepFailures()
    {
        QFETCH(QString, function);
        QFETCH(int, nth);
        QFETCH(int, adapter);
        QFETCH(int, cash);
        QFETCH(int, parts);
        set_cash_option(CashOption(cash));
        Terminal terminal(adapter);
        // The USB adapter's power can be switched: register 36 follows the clock register.
        QCOMPARE(terminal.config.ComConf_->controlPower, adapter == fixture::kUsbRtAdapter);
        terminal.rt = std::make_unique<RTDevice>(&terminal.device, &terminal.config);
        constexpr int kInjected = 77;
        QCOMPARE(vx3emu_fail_call(function.toLatin1().constData(), kInjected, nth, 0), 0);
        QCOMPARE(terminal.rt->configure(parts), kInjected);
        QVERIFY(!terminal.rt->is_configured());
    }

    // The adapter type without a clock register gets no register-34 write; register 36
    // is written only where the power can be switched.
    void registerWrites_data()
    {
        QTest::addColumn<int>("adapter");
        QTest::addColumn<bool>("control_power");
        QTest::addColumn<QStringList>("writes");
        QTest::newRow("PCI, 12 MHz") << fixture::kRtAdapter << false << QStringList{"34, 0x1"};
        QTest::newRow("PCI, power settable") << fixture::kRtAdapter << true << QStringList{"34, 0x1", "36, 0x0"};
        QTest::newRow("type 0x8347") << fixture::kVxiAdapter << false << QStringList{};
    }
    void registerWrites()
    {
        QFETCH(int, adapter);
        QFETCH(bool, control_power);
        QFETCH(QStringList, writes);
        Terminal terminal(adapter);
        terminal.config.ComConf_->freq = Conf::Freq12MHz;
        terminal.config.ComConf_->controlPower = control_power;
        terminal.config.ComConf_->externalPower = false;
        start_log();
        QCOMPARE(terminal.configure(), 0);
        QStringList written;
        const QString prefix = QStringLiteral("msp_WriteReg(%1, ").arg(terminal.device.handle());
        for (const QString& call : logged_calls())
            if (call.startsWith(prefix) && !call.startsWith(prefix + "3, "))
                written << call.mid(prefix.size()).chopped(1);
        QCOMPARE(written, writes);
    }

    // Buffers: 96 only with broadcast buffers and group messages; transmit images written
    // once for subaddresses 0 and 31 and twice for 1..30; the broadcast buffers are left
    // alone when they were not made.
    void buffers_data()
    {
        QTest::addColumn<bool>("separate");
        QTest::addColumn<bool>("no_groups");
        QTest::addColumn<int>("count");
        QTest::newRow("no separate buffers") << false << false << 64;
        QTest::newRow("separate buffers") << true << false << 96;
        QTest::newRow("separate buffers, no group messages") << true << true << 64;
    }
    void buffers()
    {
        QFETCH(bool, separate);
        QFETCH(bool, no_groups);
        QFETCH(int, count);
        Terminal terminal;
        terminal.config.RTConf_->set_separateBcBuffers_(separate);
        terminal.config.ComConf_->notUseGroupMsgs = no_groups;
        PAConfig& table = terminal.config.PAConf_;
        for (int pa : {0, 31, 64, 65, 95})
            table.rcvBuf[pa][0] = 0x4242;
        start_log();
        QCOMPARE(terminal.configure(), 0);
        QCOMPARE(terminal.rt->bufferCount(), count);
        QCOMPARE(count_calls("msp_CreateBuffer("), count);
        QCOMPARE(count_calls("msp_WriteSAData("), 32 + 30);
        const QString broadcast = QStringLiteral(", 2, 0)");
        auto broadcast_lookups = [&] {
            int n = 0;
            for (const QString& call : logged_calls())
                n += call.startsWith("msp_GetSABuffer(") && call.endsWith(broadcast) ? 1 : 0;
            return n;
        };
        QCOMPARE(broadcast_lookups() > 0, count == 96);

        table.curPA = 33; // a transmit buffer: attach reads nothing
        terminal.rt->attach(&terminal.config.AllConf_);
        start_log();
        QCOMPARE(terminal.rt->detach(&terminal.config.AllConf_), 0);
        QCOMPARE(count_calls("msp_ReadSAData("), count == 96 ? 60 : 30);
        QCOMPARE(broadcast_lookups() > 0, count == 96);
        // Subaddresses 0 and 31 are never read back; the first broadcast data buffer is
        // read (and empty) only when it exists.
        QCOMPARE(table.rcvBuf[0][0], quint16(0x4242));
        QCOMPARE(table.rcvBuf[31][0], quint16(0x4242));
        QCOMPARE(table.rcvBuf[64][0], quint16(0x4242));
        QCOMPARE(table.rcvBuf[95][0], quint16(0x4242));
        QCOMPARE(table.rcvBuf[65][0], quint16(count == 96 ? 0 : 0x4242));
    }

    // A second attach only re-reads the shown buffer (the slots are not connected twice);
    // detach without attach reads back and leaves terminal mode.
    void attachDetachStates()
    {
        Terminal terminal;
        QCOMPARE(terminal.configure(), 0);
        QCOMPARE(terminal.rt->detach(&terminal.config.AllConf_), 0);
        QVERIFY(!terminal.rt->is_connected());
        QCOMPARE(terminal.configure(), 0);
        terminal.rt->attach(&terminal.config.AllConf_);
        start_log();
        terminal.rt->attach(&terminal.config.AllConf_);
        QCOMPARE(count_calls("msp_ReadSAData("), 1);
        start_log();
        terminal.config.AllConf_.set_isBusyv(true);
        QCOMPARE(count_calls("msp_SetFlag("), 1);
        terminal.rt->detach(&terminal.config.AllConf_);
        start_log();
        terminal.config.AllConf_.set_isBusyv(false);
        QCOMPARE(logged_calls(), QStringList{});
    }

    // The BIT word goes to the adapter only when the terminal sends the external one;
    // the vector word always.
    void modeCodeDataWords()
    {
        Terminal terminal;
        terminal.run();
        start_log();
        terminal.config.AllConf_.set_SendVSKval(0x1234);
        QCOMPARE(count_calls("msp_SetModeCodeData("), 0);
        terminal.config.AllConf_.set_SendVectWordval(0x4321);
        QCOMPARE(count_calls("msp_SetModeCodeData("), 1);
        terminal.config.RTConf_->set_externalBitWord_(true);
        terminal.config.AllConf_.set_SendVSKval(0x1235);
        QCOMPARE(logged_calls().filter("msp_SetModeCodeData(").last(),
                 QStringLiteral("msp_SetModeCodeData(%1, 0x2C13, 0x1235)").arg(terminal.device.handle()));
        // Making a command illegal does not touch its data word.
        terminal.config.AllConf_.set_sendVectWord_(true);
        start_log();
        terminal.config.AllConf_.set_sendVectWord_(false);
        QCOMPARE(count_calls("msp_SetModeCodeData("), 0);
    }

    // The refresh re-reads the shown buffer only when it is a receive buffer in use.
    void refreshReadsTheShownBuffer_data()
    {
        QTest::addColumn<int>("curPA");
        QTest::addColumn<bool>("in_use");
        QTest::addColumn<int>("reads");
        QTest::newRow("receive in use") << 1 << true << 1;
        QTest::newRow("receive not in use") << 2 << false << 0;
        QTest::newRow("transmit") << 33 << true << 0;
    }
    void refreshReadsTheShownBuffer()
    {
        QFETCH(int, curPA);
        QFETCH(bool, in_use);
        Terminal terminal;
        terminal.config.PAConf_.statePA[0][2] = false;
        terminal.config.PAConf_.curPA = curPA;
        terminal.run();
        QCOMPARE(terminal.config.PAConf_.paState(curPA), in_use);
        start_log();
        terminal.rt->refreshFromAdapter();
        QTEST(count_calls("msp_ReadSAData("), "reads");
    }

    // What the buffer editor is told to show: transmit buffers editable with 32 words,
    // receive buffers read-only with the words last read, unused buffers nothing.
    void showBuffer_data()
    {
        QTest::addColumn<int>("pa");
        QTest::addColumn<bool>("readonly");
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("count_after");
        QTest::newRow("receive in use") << 1 << true << 3 << 3;
        QTest::newRow("transmit") << 33 << false << 32 << 3;
        QTest::newRow("receive not in use") << 2 << true << 0 << 0;
        QTest::newRow("transmit not in use") << 34 << true << 0 << 3;
    }
    void showBuffer()
    {
        QFETCH(int, pa);
        QFETCH(bool, readonly);
        QFETCH(int, words);
        Terminal terminal;
        PAConfig& table = terminal.config.PAConf_;
        table.statePA[0][2] = table.statePA[1][2] = false;
        terminal.run();
        table.rcvCount[pa] = 3;
        QSignalSpy readonly_spy(&table, &PAConfig::setHEReadonly);
        QSignalSpy buffer_spy(&table, &PAConfig::setHEBuffer);
        terminal.rt->showBuffer(pa);
        QCOMPARE(readonly_spy.count(), 1);
        QCOMPARE(readonly_spy.at(0).at(0).toBool(), readonly);
        QCOMPARE(buffer_spy.count(), 1);
        QCOMPARE(buffer_spy.at(0), (QVariantList{pa, 0, words}));
        QTEST(table.rcvCount[pa], "count_after");
    }

    // Indexes from outside the table reach no library call and no table row.
    void outOfRangeBuffers()
    {
        Terminal terminal;
        terminal.run();
        QSignalSpy buffer_spy(&terminal.config.PAConf_, &PAConfig::setHEBuffer);
        start_log();
        for (int pa : {-1, 96, 1000}) {
            terminal.rt->updateBuffer(pa);
            terminal.rt->showBuffer(pa);
            terminal.rt->changePAState(pa, true);
            terminal.rt->changeWordCount(pa);
            terminal.rt->writeBuffer(pa);
            QCOMPARE(terminal.rt->saBuffer(pa), 0);
        }
        QCOMPARE(logged_calls(), QStringList{});
        QCOMPARE(buffer_spy.count(), 0);
        QVERIFY(!terminal.config.PAConf_.state(96));
    }

    // A failed read of a mode-command data word keeps the value held and is told once.
    void failedModeCodeReadIsToldOnce()
    {
        Terminal terminal;
        terminal.config.AllConf_.set_sync2_(true);
        terminal.config.AllConf_.set_Syncval(0x0BAD);
        terminal.run();
        fixture::RecordedMessages sink;
        mko::core::Output::ScopedHandler output(&sink);
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(vx3emu_fail_call("msp_GetModeCodeData", 21, 1, 0), 0);
            terminal.rt->refreshFromAdapter();
        }
        QCOMPARE(terminal.config.AllConf_.Syncval(), 0x0BADu);
        QCOMPARE(sink.texts.size(), 1);
    }

    // A read of the shown buffer that fails counts no words.
    void failedBufferReadCountsNothing()
    {
        Terminal terminal;
        terminal.run();
        fixture::BusController bc;
        bc.receive(kRtAddress, 1, {1, 2, 3});
        QCOMPARE(vx3emu_fail_call("msp_ReadSAData", 4, 1, 0), 0);
        terminal.rt->updateBuffer(1);
        QCOMPARE(terminal.config.PAConf_.rcvCount[1], 0);
        terminal.rt->updateBuffer(1);
        QCOMPARE(terminal.config.PAConf_.rcvCount[1], 3);
    }
};

TAVRIN_TEST_MAIN(TestRtDeviceProgramming)
#include "tst_rt_device_programming.moc"
