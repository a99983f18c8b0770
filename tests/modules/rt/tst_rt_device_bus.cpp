// The terminal programmed by RTDevice, as a bus controller on the emulated bus sees it.

#include "tests/modules/rt/rt_bus_fixture.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>

using fixture::BusController;
using fixture::Exchange;
using fixture::kMessageError;
using fixture::kRtAddress;
using fixture::own_status;
using fixture::Terminal;

Q_DECLARE_METATYPE(std::vector<unsigned short>)

class TestRtDeviceBus : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        set_cash_option(CashOption::off);
        fixture::start_emulated_bus();
    }
    void cleanup()
    {
        set_cash_option(CashOption::automatic);
        vx3emu_reset_library();
    }

    // Subaddresses not in use are illegal in every direction; the word-count rules 0-3
    // decide the legal counts of those in use.
    void subaddressLegality_data()
    {
        QTest::addColumn<int>("sa");
        QTest::addColumn<bool>("transmit");
        QTest::addColumn<int>("wc");
        QTest::addColumn<bool>("legal");
        QTest::newRow("rule 0, 1 word") << 1 << false << 1 << true;
        QTest::newRow("rule 0, 32 words") << 1 << false << 32 << true;
        QTest::newRow("not in use, receive") << 3 << false << 2 << false;
        QTest::newRow("not in use for transmit only: receive") << 4 << false << 2 << true;
        QTest::newRow("not in use for transmit only: transmit") << 4 << true << 2 << false;
        QTest::newRow("rule 1, the count") << 6 << false << 4 << true;
        QTest::newRow("rule 1, another count") << 6 << false << 5 << false;
        QTest::newRow("rule 2, lowest") << 7 << true << 2 << true;
        QTest::newRow("rule 2, highest") << 7 << true << 5 << true;
        QTest::newRow("rule 2, above") << 7 << true << 6 << false;
        QTest::newRow("rule 2, below") << 7 << true << 1 << false;
        QTest::newRow("rule 3, one word marked") << 8 << false << 1 << true;
        QTest::newRow("rule 3, 32 words marked") << 8 << false << 32 << true;
        QTest::newRow("rule 3, 2 words not marked") << 8 << false << 2 << false;
    }
    void subaddressLegality()
    {
        QFETCH(int, sa);
        QFETCH(bool, transmit);
        QFETCH(int, wc);
        QFETCH(bool, legal);
        Terminal terminal;
        PAConfig& table = terminal.config.PAConf_;
        table.statePA[0][3] = table.statePA[1][3] = false;
        table.statePA[1][4] = false;
        table.illegType[6] = 1;
        table.center[6] = 4;
        table.illegType[32 + 7] = 2;
        table.left[32 + 7] = 2;
        table.right[32 + 7] = 5;
        table.illegType[8] = 3;
        table.pWCount[8][0] = true;  // 1 word
        table.pWCount[8][31] = true; // 32 words
        terminal.run();
        BusController bc;
        const Exchange answer = transmit ? bc.transmit(kRtAddress, sa, wc)
                                         : bc.receive(kRtAddress, sa, std::vector<unsigned short>(size_t(wc), 0x1111));
        QCOMPARE(answer.status, own_status(legal ? 0 : kMessageError));
        if (!transmit) {
            terminal.rt->detach(&terminal.config.AllConf_);
            QCOMPARE(table.rcvCount[sa], legal ? wc : 0);
        }
    }

    // Mode commands are legal only where their flag says so, per subaddress field.
    void modeCodeLegality_data()
    {
        QTest::addColumn<int>("sa");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("legal");
        QTest::newRow("synchronize, field 0") << 0 << 1 << true;
        QTest::newRow("synchronize, field 31") << 31 << 1 << false;
        QTest::newRow("transmit status word, field 31") << 31 << 2 << true;
        QTest::newRow("transmit status word, field 0") << 0 << 2 << false;
        QTest::newRow("reset, field 0") << 0 << 8 << false;
        QTest::newRow("transmit last command, field 0") << 0 << 18 << true;
    }
    void modeCodeLegality()
    {
        QFETCH(int, sa);
        QFETCH(int, code);
        QFETCH(bool, legal);
        Terminal terminal;
        AllConf& modes = terminal.config.AllConf_;
        modes.set_sync_(true);
        modes.set_sendOS_1_(true);
        modes.set_sendLastCmd_(true);
        terminal.run();
        BusController bc;
        QCOMPARE(int(bc.mode(kRtAddress, sa, code).status & kMessageError), legal ? 0 : int(kMessageError));
    }

    // What the bus controller writes is read back into the table when the run stops;
    // what the table holds for a transmit subaddress is what the controller receives,
    // also after an edit while running.
    void dataBothWays()
    {
        Terminal terminal;
        PAConfig& table = terminal.config.PAConf_;
        for (int i = 0; i < 32; ++i)
            table.sndBuf[2][i] = quint16(0xA000 + i);
        table.rcvBuf[1][5] = 0x7777; // overwritten by the read-back
        terminal.run();
        BusController bc;
        QCOMPARE(bc.receive(kRtAddress, 1, {0x0101, 0x0202, 0x0303}).status, own_status());
        QCOMPARE(bc.transmit(kRtAddress, 2, 4).data, (std::vector<quint16>{0xA000, 0xA001, 0xA002, 0xA003}));

        table.sndBuf[2][0] = 0x5555;
        table.curPA = 32 + 2;
        emit table.heEditingFinished();
        QCOMPARE(bc.transmit(kRtAddress, 2, 1).data, std::vector<quint16>{0x5555});

        QCOMPARE(terminal.rt->detach(&terminal.config.AllConf_), 0);
        QCOMPARE(table.rcvCount[1], 3);
        QCOMPARE(table.rcvBuf[1][0], quint16(0x0101));
        QCOMPARE(table.rcvBuf[1][2], quint16(0x0303));
        QCOMPARE(table.rcvBuf[1][5], quint16(0));
        // Out of terminal mode: nobody answers any more.
        QCOMPARE(int(bc.transmit(kRtAddress, 2, 1).errors & 0x0200), 0x0200);
    }

    // The busy flag changed while running reaches the status word in both layouts.
    void busyWhileRunning_data()
    {
        QTest::addColumn<bool>("extended");
        QTest::newRow("basic layout") << false;
        QTest::newRow("extended layout") << true;
    }
    void busyWhileRunning()
    {
        QFETCH(bool, extended);
        Terminal terminal;
        terminal.config.AllConf_.set_extendedOSv(extended);
        terminal.run();
        BusController bc;
        QCOMPARE(bc.transmit(kRtAddress, 1, 1).status, own_status());
        terminal.config.AllConf_.set_isBusyv(true);
        QCOMPARE(bc.transmit(kRtAddress, 1, 1).status, own_status(fixture::kBusy));
        terminal.config.AllConf_.set_isBusyv(false);
        QCOMPARE(bc.transmit(kRtAddress, 1, 1).status, own_status());
    }

    // The basic layout has no reserved bits; switching to the extended one sends every
    // status bit again, in one latch of the register cache.
    void layoutSwitch()
    {
        set_cash_option(CashOption::on);
        Terminal terminal;
        AllConf& status = terminal.config.AllConf_;
        status.set_isBusyv(true);
        status.set_reserved12v(true);   // status bit 0x0080
        status.set_serviceRequestv(true); // 0x0100
        status.set_sync_(true);           // mode command 1 answers with the status alone
        terminal.run();
        BusController bc;
        QCOMPARE(bc.mode(kRtAddress, 0, 1).status, own_status(0x0008 | 0x0100));

        vx3emu_log_clear();
        vx3emu_log_enable(1);
        status.set_extendedOSv(true);
        vx3emu_log_enable(0);
        QStringList calls;
        char line[256];
        for (int i = 0; i < vx3emu_log_count(); ++i) {
            vx3emu_log_line(i, line, sizeof line);
            const QString text = QString::fromLatin1(line);
            if (text.contains("msp_SetFlag(") || text.contains("cash_WriteLatch("))
                calls << text.section(' ', 3, 3).section('(', 0, 0) + ":" +
                             text.section('(', 1, 1).section(')', 0, 0).section(", ", 1);
        }
        QCOMPARE(calls, (QStringList{"msp_SetFlag:0x70020, 1", "msp_SetFlag:0x10400, 0", "msp_SetFlag:0x10004, 0",
                                     "msp_SetFlag:0x10010, 1", "msp_SetFlag:0x10200, 1", "msp_SetFlag:0x10008, 0",
                                     "msp_SetFlag:0x10002, 0", "msp_SetFlag:0x10800, 0", "msp_SetFlag:0x10020, 0",
                                     "msp_SetFlag:0x10100, 1", "msp_SetFlag:0x10080, 0", "msp_SetFlag:0x10040, 0",
                                     "cash_WriteLatch:"}));
        QCOMPARE(bc.mode(kRtAddress, 0, 1).status, own_status(0x0008 | 0x0100 | 0x0080));

        status.set_extendedOSv(false);
        QCOMPARE(bc.mode(kRtAddress, 0, 1).status, own_status(0x0008 | 0x0100));
    }

    // The data words of mode commands 17, 20 and 21 that the controller sent, to the own
    // and to the broadcast address, reach the configuration with their signals.
    void modeCodeDataReadBack()
    {
        Terminal terminal;
        AllConf& modes = terminal.config.AllConf_;
        modes.set_sync2_(true);
        modes.set_blockGTransmitter_(true);
        modes.set_unblockGTransmitter_(true);
        terminal.run();
        BusController bc;
        bc.mode(kRtAddress, 0, 17, 0x1117);
        bc.mode(31, 0, 17, 0xB117);
        bc.mode(kRtAddress, 0, 20, 0x1120);
        bc.mode(31, 0, 20, 0xB120);
        bc.mode(kRtAddress, 0, 21, 0x1121);
        bc.mode(31, 0, 21, 0xB121);
        QSignalSpy sync(&modes, &AllConfDataController::Syncval_changed);
        QSignalSpy unblock_bc(&modes, &AllConfDataController::UnblockGTransmittervalBC_changed);
        terminal.rt->refreshFromAdapter();
        const AllConfData& data = modes.data();
        QCOMPARE(data.Sync_Data, 0x1117u);
        QCOMPARE(data.Sync_Data_BC, 0xB117u);
        QCOMPARE(data.BlockTransmitter_Data, 0x1120u);
        QCOMPARE(data.BlockTransmitter_Data_BC, 0xB120u);
        QCOMPARE(data.UnblockTransmitter_Data, 0x1121u);
        QCOMPARE(data.UnblockTransmitter_Data_BC, 0xB121u);
        QCOMPARE(sync.count(), 1);
        QCOMPARE(unblock_bc.count(), 1);
        QCOMPARE(unblock_bc.at(0).at(0).toUInt(), 0xB121u);
    }

    // The vector word comes with the command made legal while running, and follows the
    // terminal's new address.
    void vectorWordAndAddressWhileRunning()
    {
        Terminal terminal;
        AllConf& modes = terminal.config.AllConf_;
        modes.set_SendVectWordval(0xCAFE);
        terminal.run();
        BusController bc;
        QCOMPARE(int(bc.mode(kRtAddress, 0, 16).status & kMessageError), int(kMessageError));
        modes.set_sendVectWord_(true);
        QCOMPARE(bc.mode(kRtAddress, 0, 16).data, std::vector<quint16>{0xCAFE});

        emit terminal.config.PAConf_.rtAddrChanged(7);
        modes.set_SendVectWordval(0xBEEF);
        QCOMPARE(bc.mode(7, 0, 16).data, std::vector<quint16>{0xBEEF});
        QCOMPARE(int(bc.mode(kRtAddress, 0, 16).errors & 0x0200), 0x0200); // the old address is nobody's
    }
};

TAVRIN_TEST_MAIN(TestRtDeviceBus)
#include "tst_rt_device_bus.moc"
