/*
 * Runs MTAdapter against an emulated library and checks what it asks of the hardware, mostly by
 * reading the log of library calls. A typical test opens a CoreDevice, starts the call log and
 * then calls start(), so the log holds only the adapter's own programming. Helpers turn the log
 * into comparable text by replacing handles, which differ from run to run, with fixed letters and
 * words. Other tests make a chosen library call fail, or send real messages over the emulated bus
 * and read back what the monitor recorded. The library state is shared by the tests, so it is set
 * up before each one and reset after it.
 */
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/msp_error.h"
#include "modules/mt/mt_adapter.h"
#include "modules/mt/mt_config.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/test_main.h"

using mko::core::CoreDevice;

namespace {

constexpr int kVxiAdapter = 8; // type 0x8347: no clock register

// The logged calls of the monitor's programming, the handle written as "h" and the stack
// handles as "cmd" and "data"; the 2048 filter selections left out.
QStringList programming_calls(int handle, int cmd = -1, int data = -1)
{
    // The result keeps the log's order, so a caller can compare it with a list and so check the
    // sequence as well as the calls.
    QStringList calls;
    // Taken by value because the handles are replaced in the text itself.
    for (QString call : fixture::logged_calls()) {
        // Error lookups are not programming steps, and the filter selections have their own check
        // through selections().
        if (call.startsWith(QLatin1String("msp_MTSelectMessages(")) || call.startsWith(QLatin1String("msp_GetLastError")))
            continue;
        // The comma or bracket after the number is part of the match, so handle 1 is not found
        // inside handle 12. With handle 5, "msp_Command(5, 1)" becomes "msp_Command(h, 1)".
        call.replace(QStringLiteral("(%1,").arg(handle), QStringLiteral("(h,"));
        call.replace(QStringLiteral("(%1)").arg(handle), QStringLiteral("(h)"));
        // The default of -1, and the 0 of an adapter without stacks, leave the text as it is. The
        // device handle has been replaced by now, so it can no longer be taken for a stack handle.
        if (cmd > 0)
            call.replace(QStringLiteral("(%1").arg(cmd), QStringLiteral("(cmd"));
        if (data > 0)
            call.replace(QStringLiteral("(%1").arg(data), QStringLiteral("(data"));
        calls << call;
    }
    return calls;
}

QStringList selections()
{
    // The first section() drops the function name and the second the handle. What is left starts
    // with a space and keeps the closing bracket, as in " 0x20, 0x20, 1)", and the expected texts
    // are written the same way.
    QStringList calls;
    for (const QString& call : fixture::logged_calls())
        if (call.startsWith(QLatin1String("msp_MTSelectMessages(")))
            calls << call.section(QLatin1Char('('), 1).section(QLatin1Char(','), 1);
    return calls;
}

ComConf full_conf()
{
    // With controlPower on, start() also writes register 36, which failingSteps() needs for its
    // second msp_WriteReg. The clock, time quantum and timeout chosen here appear as 0x1, 0x180
    // and 0x400 in programmingSequence().
    ComConf conf;
    conf.controlPower = true;
    conf.externalPower = false;
    conf.freq = Conf::Freq12MHz;
    conf.notUseGroupMsgs = true;
    conf.timeQuant = Conf::TimeQuant_8usec;
    conf.timeout = Conf::Timeout_50_5usec;
    return conf;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name, and init() and cleanup() run around every row.
class TestMtAdapter : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // This choice is made through a free function and belongs to no adapter object, so
        // cleanup() has to put it back to automatic.
        set_cash_option(CashOption::off);
        fixture::start_simulated_adapters();
    }
    void cleanup()
    {
        // Qt Test calls cleanup() after a failed test too, so a test that returns early from a
        // failed check does not pass its library state on to the next.
        set_cash_option(CashOption::automatic);
        vx3emu_reset_library();
    }

    void programmingSequence()
    {
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        MTConfig config;
        config.comConf_ = full_conf();
        config.stackSizes_.cmd = mt::StackSizes::MT_CSTACK_SIZE_256;
        config.stackSizes_.data = mt::StackSizes::MT_DSTACK_SIZE_1K;
        // The log starts after open(), so the first call expected is the reset made by start().
        fixture::start_call_log();
        MTAdapter adapter(&device);
        adapter.start(config.comConf_, config.addrMask_, config.stackSizes_);
        // The stack handles exist only once start() has returned, which is why they are read here.
        // The list is compared whole: an added, missing or moved call fails the test. The stack
        // sizes show up as codes, 0x800 for 256 commands and 0x600 for 1K of data.
        QCOMPARE(programming_calls(device.handle(), adapter.cmd_stack(), adapter.data_stack()),
                 QStringList({"msp_Command(h, 1)",
                              "msp_SelectMode(h, 32772)",
                              "msp_SetFlag(h, 0x90800, 1)",
                              "msp_SetFlag(h, 0x90100, 0)",
                              "msp_SetFlag(h, 0x90080, 1)", // group messages not used
                              "msp_SetVReg(h, 0x20380, 0x180)", // 8 us
                              "msp_SetVReg(h, 0x90600, 0x400)", // 50.5 us
                              "msp_SetFlag(h, 0x98000, 1)", // 12 MHz
                              "msp_SetFlag(h, 0x20400, 1)",
                              "msp_WriteReg(h, 34, 0x1)",
                              "msp_WriteReg(h, 36, 0x0)", // internal power
                              "msp_SetFlag(h, 0x28000, 1)",
                              "msp_SetVReg(h, 0x71800, 0x800)",
                              "msp_SetVReg(h, 0x70700, 0x600)",
                              "msp_MTCreateStack(h)",
                              "msp_MTLoadStack(cmd, 0)",
                              "msp_MTCreateDataStack(h)",
                              "msp_MTLoadDataStack(data, 0)",
                              "msp_ResetStack(cmd, 0)",
                              "msp_Command(h, 8)"}));
        // start() only prepares the monitor; recording begins with go().
        QVERIFY(!adapter.running());
    }

    void clockAndPowerRegisters_data()
    {
        // The two registers depend on different things: 34 on the adapter type, 36 on whether the
        // configuration controls the power. The first two rows differ in power control and both
        // still write register 34.
        QTest::addColumn<int>("adapter");
        QTest::addColumn<bool>("control_power");
        QTest::addColumn<bool>("register34");
        QTest::addColumn<bool>("register36");
        QTest::newRow("USB, power switched") << fixture::kUsbAdapter << true << true << true;
        QTest::newRow("PCI, power fixed") << fixture::kPciAdapter << false << true << false;
        QTest::newRow("type 0x8347: no clock register") << kVxiAdapter << false << false << false;
    }
    void clockAndPowerRegisters()
    {
        QFETCH(int, adapter);
        QFETCH(bool, control_power);
        CoreDevice device(adapter);
        QVERIFY(device.open(0));
        ComConf conf = full_conf();
        conf.controlPower = control_power;
        fixture::start_call_log();
        MTAdapter monitor(&device);
        monitor.start(conf, mt::AddrMaskModel(), mt::StackSizes());
        // No stack handles are passed, as only the register writes are looked for.
        const QStringList calls = programming_calls(device.handle());
        // QTEST compares with the named column, so a false there demands that the call is absent.
        // The 0x1 goes with the 12 MHz of full_conf(); another clock there could change the text
        // to look for.
        QTEST(calls.contains(QStringLiteral("msp_WriteReg(h, 34, 0x1)")), "register34");
        QTEST(calls.contains(QStringLiteral("msp_WriteReg(h, 36, 0x0)")), "register36");
    }

    void lowerClockFlag_data()
    {
        QTest::addColumn<int>("freq");
        QTest::addColumn<QString>("flag");
        // Only 12 MHz sets the flag. The other clocks must clear it with a call of their own, so a
        // value left from an earlier start cannot remain.
        QTest::newRow("16 MHz") << int(Conf::Freq16MHz) << "msp_SetFlag(h, 0x98000, 0)";
        QTest::newRow("12 MHz") << int(Conf::Freq12MHz) << "msp_SetFlag(h, 0x98000, 1)";
        QTest::newRow("24 MHz") << int(Conf::Freq24MHz) << "msp_SetFlag(h, 0x98000, 0)";
        QTest::newRow("48 MHz") << int(Conf::Freq48MHz) << "msp_SetFlag(h, 0x98000, 0)";
    }
    void lowerClockFlag()
    {
        QFETCH(int, freq);
        QFETCH(QString, flag);
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        ComConf conf;
        conf.freq = Conf::Freq(freq);
        fixture::start_call_log();
        // The temporary adapter is destroyed at the end of this statement, so its destructor's
        // calls may be in the log too. The check looks for one call and is not disturbed by them.
        MTAdapter(&device).start(conf, mt::AddrMaskModel(), mt::StackSizes());
        QVERIFY(programming_calls(device.handle()).contains(flag));
    }

    // The memory choice reopens the device before the mode is selected, only when it changes the flags.
    void memoryReopensTheDevice_data()
    {
        // The columns are the flags the device is opened with, the two memory choices, and the
        // flags expected after start(), where -1 means no reopen. The 4K cut accounts for 0x8 and
        // on-board memory for 0x1, so 0x9 is both.
        QTest::addColumn<int>("opened");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("on_board");
        QTest::addColumn<int>("flags");
        QTest::newRow("4K cut on a plain open") << 0 << true << false << 0x8;
        QTest::newRow("on-board memory") << 0 << false << true << 0x1;
        QTest::newRow("both back off") << 0x9 << false << false << 0x0;
        QTest::newRow("the same flags: no reopen") << 0x8 << true << false << -1;
        QTest::newRow("on-board, kept") << 0x1 << false << true << -1;
    }
    void memoryReopensTheDevice()
    {
        QFETCH(int, opened);
        QFETCH(bool, cut);
        QFETCH(bool, on_board);
        QFETCH(int, flags);
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(opened));
        ComConf conf;
        conf.ramCutTo4kw = cut;
        conf.ramLocation = on_board ? Conf::RamOnBoard : Conf::RamOnCrystal;
        fixture::start_call_log();
        MTAdapter adapter(&device);
        adapter.start(conf, mt::AddrMaskModel(), mt::StackSizes());
        const QStringList names = fixture::logged_names();
        if (flags < 0) {
            // When the flags already match, a reopen would be needless, so no open may be logged
            // and the mode must be the one given to open().
            QVERIFY(!names.contains(QStringLiteral("msp_OpenEx")));
            QCOMPARE(device.mode(), opened);
        } else {
            QCOMPARE(device.mode(), flags);
            // indexOf() gives -1 for a name that is not there, which would also pass the order
            // check below, so presence is checked first.
            QVERIFY(names.indexOf(QStringLiteral("msp_OpenEx")) >= 0);
            QVERIFY(names.indexOf(QStringLiteral("msp_OpenEx")) < names.indexOf(QStringLiteral("msp_SelectMode")));
            QVERIFY(fixture::logged_calls().contains(QStringLiteral("msp_OpenEx(%1, %2)").arg(fixture::kPciAdapter).arg(flags)));
        }
        QCOMPARE(adapter.handle(), device.handle()); // the new handle is used from then on
    }

    void filterSelections_data()
    {
        QTest::addColumn<bool>("all_off");
        QTest::newRow("everything on") << false;
        QTest::newRow("every terminal off") << true;
    }
    void filterSelections()
    {
        QFETCH(bool, all_off);
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        mt::AddrMaskModel filter;
        // Only the terminal flags are cleared. The subaddress flags stay on, so the zeros expected
        // below show that a terminal's flag overrides them.
        if (all_off)
            std::fill(std::begin(filter.rt_addrs_), std::end(filter.rt_addrs_), false);
        fixture::start_call_log();
        MTAdapter(&device).start(ComConf(), filter, mt::StackSizes());
        const QStringList calls = selections();
        // 32 terminals by 32 subaddresses by 2 directions make 2048. Selections that are off are
        // sent as well, with a 0, and not skipped.
        QCOMPARE(calls.size(), 2048);
        const QString on = all_off ? QStringLiteral("0") : QStringLiteral("1");
        // For each subaddress receive comes first, then transmit, which adds 0x400; the next
        // subaddress adds 0x20. So subaddress 1 of terminal 0 gives 0x20 and 0x420.
        QCOMPARE(calls.mid(0, 4), QStringList({" 0x0, 0x0, " + on + ")", " 0x400, 0x400, " + on + ")",
                                               " 0x20, 0x20, " + on + ")", " 0x420, 0x420, " + on + ")"}));
        // Terminal 31, transmit, subaddress 31: 0xF800 + 0x400 + 0x3E0 = 0xFFE0.
        QCOMPARE(calls.last(), " 0xFFE0, 0xFFE0, " + on + ")");
        // The space before and the bracket after tie the match to the last argument, so a 0 or 1
        // inside the hexadecimal words is not counted.
        QCOMPARE(calls.filter(" " + on + ")").size(), 2048);
    }

    // Each step that fails names itself, followed by the library's text of the code.
    void failingSteps_data()
    {
        // nth counts the calls of one function in the order programmingSequence() lists them: the
        // fourth msp_SetFlag is 0x98000, the lower clock. A new call put into start() shifts the
        // numbers of the later rows for that function.
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("reset") << "msp_Command" << 1 << "Сброс(RESET) устройства не удался: ";
        QTest::newRow("reopen") << "msp_OpenEx" << 1 << "Смена банка памяти не удалась: ";
        QTest::newRow("mode") << "msp_SelectMode" << 1 << "Смена режима на MM не удалась: ";
        QTest::newRow("double clock") << "msp_SetFlag" << 1 << "Ошибка установки флажка 'двойная частота': ";
        QTest::newRow("2 us check") << "msp_SetFlag" << 2 << "Ошибка сброса флажка 'проверять интервал 2 мкс': ";
        QTest::newRow("group messages")
            << "msp_SetFlag" << 3 << "Ошибка установки флажка 'Групповые сообщения не используются': ";
        QTest::newRow("time quantum") << "msp_SetVReg" << 1 << "Ошибка установки кванта метки времени: ";
        QTest::newRow("timeout") << "msp_SetVReg" << 2 << "Ошибка установки регистра 'Таймаут ответа': ";
        QTest::newRow("lower clock") << "msp_SetFlag" << 4 << "Ошибка установки флага 'mspF_LOWER_CLOCK_SELECT': ";
        QTest::newRow("256 words") << "msp_SetFlag" << 5 << "Ошибка установки флага 'mspF_256WORD_BOUNDARY_DISABLE': ";
        QTest::newRow("clock") << "msp_WriteReg" << 1 << "Ошибка установки частоты: ";
        QTest::newRow("power") << "msp_WriteReg" << 2 << "Ошибка установки питания: ";
        QTest::newRow("interrupts") << "msp_SetFlag" << 6 << "Ошибка установки флага mspF_ENHANCED_INTERRUPTS: ";
        QTest::newRow("command stack size") << "msp_SetVReg" << 3 << "Ошибка изменения размера стека команд: ";
        QTest::newRow("data stack size") << "msp_SetVReg" << 4 << "Ошибка изменения размера стека данных: ";
        QTest::newRow("command stack") << "msp_MTCreateStack" << 1 << "Ошибка создания стека команд: ";
        QTest::newRow("command stack load") << "msp_MTLoadStack" << 1 << "Ошибка загрузки стека команд: ";
        QTest::newRow("data stack") << "msp_MTCreateDataStack" << 1 << "Ошибка создания стека данных: ";
        QTest::newRow("data stack load") << "msp_MTLoadDataStack" << 1 << "Ошибка загрузки стека данных: ";
        QTest::newRow("stack reset") << "msp_ResetStack" << 1 << "Ошибка иницилизации стека команд: ";
        QTest::newRow("timer") << "msp_Command" << 2 << "Ошибка иницилизации таймера: ";
        QTest::newRow("last selection") << "msp_MTSelectMessages" << 2048 << "Ошибка применения фильтра адресов: ";
    }
    void failingSteps()
    {
        QFETCH(QString, function);
        QFETCH(int, nth);
        QFETCH(QString, prefix);
        constexpr int kCode = 20;
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        ComConf conf = full_conf();
        // The device was opened with 0, so the cut changes its flags and makes start() call
        // msp_OpenEx, which the "reopen" row lets fail.
        conf.ramCutTo4kw = true; // reopens
        MTAdapter adapter(&device);
        // Set after open(), so the first msp_OpenEx it meets is the reopen within start().
        vx3emu_fail_call(function.toLatin1().constData(), kCode, nth, 0);
        // If start() throws nothing this stays empty and the comparison below fails.
        QString error;
        try {
            adapter.start(conf, mt::AddrMaskModel(), mt::StackSizes());
        } catch (const std::runtime_error& e) {
            error = to_qstring(e.what());
        }
        QCOMPARE(error, prefix + to_qstring(msp::error_text(kCode)));

        // The next start goes through, and whatever stacks the failed one made are destroyed first.
        vx3emu_clear_faults();
        // Read before the next start(), which replaces the handles. A 0 means the failed start
        // left no stack.
        const int cmd = adapter.cmd_stack();
        const int data = adapter.data_stack();
        fixture::start_call_log();
        // A failed step can leave the device closed, and such a row ends with the check of the
        // error text.
        if (device.is_open()) {
            adapter.start(conf, mt::AddrMaskModel(), mt::StackSizes());
            const QStringList calls = fixture::logged_calls();
            // Works both ways: a stack that was left must be destroyed, and with none left there
            // must be no msp_DestroyHandle(0).
            QCOMPARE(calls.contains(QStringLiteral("msp_DestroyHandle(%1)").arg(cmd)), cmd != 0);
            QCOMPARE(calls.contains(QStringLiteral("msp_DestroyHandle(%1)").arg(data)), data != 0);
            QVERIFY(adapter.cmd_stack() != 0 && adapter.data_stack() != 0);
        }
    }

    void stopDestroysTheStacksAndResets()
    {
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        MTAdapter adapter(&device);
        adapter.start(ComConf(), mt::AddrMaskModel(), mt::StackSizes());
        QCOMPARE(adapter.go(), 0);
        QVERIFY(adapter.running());
        const int cmd = adapter.cmd_stack();
        const int data = adapter.data_stack();
        // Restarted here so that the calls of start() and go() stay out of the comparison.
        fixture::start_call_log();
        QCOMPARE(adapter.stop(), 0);
        // The order matters: the monitor is halted first, then the data stack goes before the
        // command stack, and the reset comes last.
        QCOMPARE(programming_calls(device.handle(), cmd, data),
                 QStringList({"msp_Command(h, 64)", "msp_DestroyHandle(data)", "msp_DestroyHandle(cmd)",
                              "msp_Command(h, 1)"}));
        QVERIFY(!adapter.running());
        QCOMPARE(adapter.cmd_stack(), 0);
        QCOMPARE(adapter.data_stack(), 0);

        // The next start makes new stacks.
        adapter.start(ComConf(), mt::AddrMaskModel(), mt::StackSizes());
        // Being non-zero is not enough: a handle equal to the old one would mean that a destroyed
        // stack is still in use.
        QVERIFY(adapter.cmd_stack() != 0 && adapter.cmd_stack() != cmd);
        QVERIFY(adapter.data_stack() != 0 && adapter.data_stack() != data);
    }

    // Both destroys are attempted; the data stack's error is the one reported.
    void destroyErrors()
    {
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        MTAdapter adapter(&device);
        adapter.start(ComConf(), mt::AddrMaskModel(), mt::StackSizes());
        // The data stack is destroyed first, so it meets the first fault, with code 7, and the
        // command stack the second, with code 9. Different codes show which error is returned.
        // Both handles must be cleared even though neither destroy succeeded.
        vx3emu_fail_call("msp_DestroyHandle", 7, 1, 0);
        vx3emu_fail_call("msp_DestroyHandle", 9, 2, 0);
        QCOMPARE(adapter.destroy_stacks(), 7);
        QCOMPARE(adapter.cmd_stack(), 0);
        QCOMPARE(adapter.data_stack(), 0);
    }

    void stopErrorKeepsTheStacks()
    {
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        MTAdapter adapter(&device);
        adapter.start(ComConf(), mt::AddrMaskModel(), mt::StackSizes());
        QCOMPARE(adapter.go(), 0);
        // Set after go(), so the first msp_Command to fail is the one by which stop() halts the
        // monitor. Unlike start(), stop() returns the code and does not throw.
        vx3emu_fail_call("msp_Command", 20, 1, 0);
        QCOMPARE(adapter.stop(), 20);
        // The adapter counts as not running even though the halt failed, while its stacks remain.
        QVERIFY(!adapter.running());
        QVERIFY(adapter.cmd_stack() != 0);
    }

    // An adapter that goes while recording stops the monitor and gives its stacks back.
    void destructionStopsAndDestroys()
    {
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        int cmd = 0;
        {
            // The inner block ends the adapter's life while the device is still open and the log
            // is on. The command stack's handle is copied out because the adapter is gone when the
            // log is read.
            MTAdapter adapter(&device);
            adapter.start(ComConf(), mt::AddrMaskModel(), mt::StackSizes());
            QCOMPARE(adapter.go(), 0);
            cmd = adapter.cmd_stack();
            fixture::start_call_log();
        }
        const QStringList calls = fixture::logged_calls();
        QVERIFY(calls.contains(QStringLiteral("msp_Command(%1, 64)").arg(device.handle())));
        QVERIFY(calls.contains(QStringLiteral("msp_DestroyHandle(%1)").arg(cmd)));
    }

    // On the emulated bus only the messages the filter admits reach the monitor's stack.
    void filterOnTheBus()
    {
        fixture::startLibrary(); // manual clock
        CoreDevice device(fixture::kMtDevice);
        QVERIFY(device.open(0));
        mt::AddrMaskModel filter;
        // Two kinds of hole: a whole terminal, and one direction of one subaddress of a terminal
        // that is otherwise on.
        filter.rt_addrs_[6] = false;
        filter.sub_addrs_[5].out_[2] = false;
        MTAdapter adapter(&device);
        adapter.start(ComConf(), filter, mt::StackSizes());
        // The monitor records before the bus controller starts, so no message can pass unseen.
        QCOMPARE(adapter.go(), 0);

        const fixture::Bc bc = fixture::openBc(4);
        fixture::addMessage(bc, 1, 5, 1, 0, 2);  // receive, terminal 5: admitted
        fixture::addMessage(bc, 1, 6, 1, 0, 2);  // terminal 6 is off
        fixture::addMessage(bc, 2, 5, 2, 0, 3);  // transmit from subaddress 2 is off
        fixture::addMessage(bc, 2, 5, 3, 0, 1);  // transmit from subaddress 3: admitted
        fixture::startBc(bc, 0);
        // With the manual clock the bus moves on only when told to, so the messages must be run
        // through here before the stack is read.
        vx3emu_advance(10000);

        QList<int> commands;
        msp_Message record{};
        // Any non-zero return ends the loop, whether the stack is empty or the read failed. A read
        // that fails early leaves the list short, and the comparison shows it.
        while (msp_RetrieveMessage(adapter.cmd_stack(), 0xFFFE, &record) == 0)
            commands << record.command;
        // Terminal 5 gives 0x2800. Receive at subaddress 1 with 2 words adds 0x20 and 2, making
        // 0x2822; transmit from subaddress 3 with 1 word adds 0x400, 0x60 and 1, making 0x2C61.
        // The refused messages would have been 0x3022 and 0x2C43.
        QCOMPARE(commands, QList<int>({0x2822, 0x2C61}));
    }
};

TAVRIN_TEST_MAIN(TestMtAdapter)
#include "tst_mt_adapter.moc"
