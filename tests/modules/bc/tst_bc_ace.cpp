/*
 * Tests how bc::Ace opens a bus controller channel, programs its registers and loads a frame of
 * messages, using simulated adapters. The device tests open a CoreDevice, fill a BcConfig, build
 * an Ace over both and call open(), then loadFrame() where a frame is needed; they judge the
 * result by the library's call log, the frame handle or the exception thrown. The tests of
 * format_args() and frame_size_code() call those functions directly, without a device.
 */
#include "framework/core/base/text.h"
#include "framework/core/bus_words.h"
#include "framework/core/core_device.h"
#include "framework/core/device_cash.h"
#include "framework/core/msp_error.h"
#include "modules/bc/bc_ace.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/test_main.h"

using bc::AceMsg;
using bc::MsgWords;
using mko::core::CoreDevice;

namespace {

constexpr int kVxiAdapter = 8; // type 0x8347: no clock register

// The register and mode calls of the log, with the handle written as "h".
QStringList register_calls(int handle)
{
    QStringList calls;
    const QString h = QString::number(handle);
    for (QString call : fixture::logged_calls()) {
        // Other calls, such as opening and closing the channel, are dropped, so the expected lists
        // hold register and mode calls only.
        if (!call.startsWith("msp_WriteReg(") && !call.startsWith("msp_ReadReg(") &&
            !call.startsWith("msp_SelectMode("))
            continue;
        // The opening bracket is part of the pattern, so only the first argument changes: with
        // handle 3, "(3, 3, 0x1)" becomes "(h, 3, 0x1)" and the register number stays.
        call.replace(QStringLiteral("(") + h + ", ", QStringLiteral("(h, "));
        calls << call;
    }
    return calls;
}

// Sets many options away from a plain configuration so that they show up in the register values.
// programmingSequence() takes two of them back for the adapter that has neither on-board RAM nor a
// power switch.
BcConfig full_config()
{
    BcConfig config;
    ComConf& conf = config.commonconf;
    conf.controlPower = true;
    conf.externalPower = true;
    conf.freq = Conf::Freq12MHz;
    conf.check2usecInterval = true;
    conf.ramLocation = Conf::RamOnBoard;
    conf.ramCutTo4kw = true;
    conf.timeQuant = Conf::TimeQuant_16usec;
    BcSettings& s = config.settings;
    s.maxFrameSize = BcSettings::FrameSize_128_msg;
    s.messageStopOnError = s.frameStopOnError = s.messageStopOnStatus = s.frameStopOnStatus = true;
    s.retryEnable = s.doubleRetry = s.retry1AltBus = s.retry2AltBus = s.retryOnStatus = true;
    return config;
}

// Appends, so messages stand in the frame in the order of the calls. The words are handed over,
// and a null pointer is accepted here: formatErrorNamesTheMessage() depends on that.
void add(BcConfig& config, std::unique_ptr<MsgWords> words, quint16 bccw = 0x0080, quint16 gap = 0)
{
    frame_insert_message(config.frame.messages, config.frame.messages.end(), AceMsg(std::move(words), bccw, gap));
}

// Marks the first data word so that it can be recognised later. Messages without data pass through
// unchanged, which lets one table mix both kinds.
std::unique_ptr<MsgWords> with_data(std::unique_ptr<MsgWords> words, quint16 first)
{
    if (words->data_count() > 0)
        words->data()[0] = first;
    return words;
}

} // namespace

Q_DECLARE_METATYPE(QList<quint16>)

class TestBcAce : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so every case starts with
    // its own simulated adapters.
    void init()
    {
        set_cash_option(CashOption::off);
        fixture::start_simulated_adapters();
    }
    // Runs after a failed case too, so neither the option nor the state of the library carries
    // over into the next one.
    void cleanup()
    {
        set_cash_option(CashOption::automatic);
        vx3emu_reset_library();
    }

    // The lists are compared whole and in order, so an extra, missing or moved register call fails
    // the row.
    void programmingSequence_data()
    {
        QTest::addColumn<int>("adapter");
        QTest::addColumn<bool>("on_board");
        QTest::addColumn<QStringList>("calls");
        // 12 MHz + 2 us check + 18.5 us timeout; register 2 keeps bits 3-4 of what it held (0 here).
        const QStringList head = {"msp_WriteReg(h, 36, 0x1)"};
        // Register 2 is read just before it is written because some of its bits have to be kept;
        // the read is therefore part of the expected sequence.
        const QStringList tail = {"msp_WriteReg(h, 7, 0xA000)", "msp_WriteReg(h, 1, 0x1E78)",
                                  "msp_ReadReg(h, 2)",          "msp_WriteReg(h, 2, 0x500)",
                                  "msp_WriteReg(h, 8, 0x1BE0)"};
        QTest::newRow("clock register") << fixture::kPciAdapter << true
                                        << head + QStringList{"msp_WriteReg(h, 34, 0x1)", "msp_WriteReg(h, 3, 0x1)",
                                                              "msp_SelectMode(h, 32769)",
                                                              "msp_WriteReg(h, 9, 0x8900)"} +
                                               tail;
        // Without the head, the write to register 36 is not expected either. Register 9 gets 0x900
        // where the first row has 0x8900, a difference of 0x8000, which is bit 15.
        QTest::newRow("type 0x8347: no register 34, no bit 15")
            << kVxiAdapter << false // this adapter has no on-board RAM and no power switch
            << QStringList{"msp_WriteReg(h, 3, 0x1)", "msp_SelectMode(h, 32769)", "msp_WriteReg(h, 9, 0x900)"} +
                   tail;
    }
    void programmingSequence()
    {
        QFETCH(int, adapter);
        QFETCH(bool, on_board);
        QFETCH(QStringList, calls);
        CoreDevice device(adapter);
        // Opened with flags 0 on purpose: both modes checked below differ from 0, so ace.open()
        // has to close this channel and open it again.
        QVERIFY(device.open(0));
        BcConfig config = full_config();
        if (!on_board) {
            config.commonconf.ramLocation = Conf::RamOnCrystal;
            config.commonconf.controlPower = false;
        }
        // Started after the first open, so the log shows only what Ace does.
        fixture::start_call_log();
        bc::Ace ace(&device, &config);
        ace.open();
        QCOMPARE(device.mode(), on_board ? 9 : 8); // the RAM flags differ from 0: reopened
        // The handle is asked for after ace.open(), since reopening may have changed it and
        // register_calls() has to match the one in use.
        QCOMPARE(register_calls(device.handle()), calls);
        QVERIFY(fixture::logged_names().contains("msp_Close"));
    }

    // The counterpart of programmingSequence(): with a default BcConfig the open mode is the one
    // the device already has, so the channel stays. The log is checked as well as the handle,
    // because a reopened channel could be given the same number.
    void sameOpenModeKeepsTheChannel()
    {
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        const int handle = device.handle();
        BcConfig config;
        fixture::start_call_log();
        bc::Ace ace(&device, &config);
        ace.open();
        QCOMPARE(device.handle(), handle);
        QVERIFY(!fixture::logged_names().contains("msp_Close"));
    }

    // Each doubling from 64 to 512 adds 0x2000 to the code. A size outside these four, here 100,
    // gets the same code as 64.
    void registerValues_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("code");
        QTest::newRow("64") << 64 << 0x0000;
        QTest::newRow("128") << 128 << 0x2000;
        QTest::newRow("256") << 256 << 0x4000;
        QTest::newRow("512") << 512 << 0x6000;
        QTest::newRow("other") << 100 << 0x0000;
    }
    void registerValues()
    {
        QFETCH(int, size);
        QFETCH(int, code);
        QCOMPARE(int(bc::frame_size_code(size)), code);
    }

    // first and second are command words: 0x2862 is 5 * 0x800 + 3 * 0x20 + 2, that is terminal 5,
    // subaddress 3, count 2, with the transmit bit 0x400 clear. second is 0 except for transfers
    // between two terminals. A broadcast adds 8 to the type: 1 becomes 9, 3 becomes 11, 4 becomes
    // 12 and 5 becomes 13.
    void messageTypes_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("no_group");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("rt");
        QTest::addColumn<int>("sa");
        QTest::addColumn<int>("a5");
        QTest::addColumn<int>("a6");
        QTest::addColumn<int>("wc");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("has_data");
        // rt 5 sa 3 wc 2 receive
        QTest::newRow("bc-rt") << 0x2862 << 0 << false << 1 << 5 << 3 << 2 << 0 << 2 << 0x80 << true;
        QTest::newRow("bc-rt broadcast") << 0xF862 << 0 << false << 9 << 31 << 3 << 2 << 0 << 2 << 0x80 << true;
        // The same words as the row above, but with groups off terminal 31 is an ordinary address:
        // the type stays 1 and the flags gain 0x10000.
        QTest::newRow("bc-rt to 31, groups off")
            << 0xF862 << 0 << true << 1 << 31 << 3 << 2 << 0 << 2 << 0x10080 << true;
        // A count of 0 means 32 words: a5 keeps the 0 from the command word while wc gives 32.
        QTest::newRow("rt-bc to 31 is never broadcast")
            << 0xFC60 << 0 << false << 2 << 31 << 3 << 0 << 0 << 32 << 0x80 << false;
        // The transmitter goes first whatever the order of the words: rt 3 and sa 2 come from the
        // second word, 0x1C44, and the receiver's 5 and 4 from the first, 0x2884.
        QTest::newRow("rt-rt: rx to a5/a6") << 0x2884 << 0x1C44 << false << 3 << 3 << 2 << 5 << 4 << 4 << 0x80
                                            << false;
        QTest::newRow("rt-rt broadcast") << 0xF884 << 0x1C44 << false << 11 << 3 << 2 << 31 << 4 << 4 << 0x80
                                         << false;
        QTest::newRow("mode 0: wc 32, code 0") << 0x2800 << 0 << false << 4 << 5 << 0 << 0 << 0 << 32 << 0x80
                                               << false;
        // Subaddress 31 marks a mode command just as 0 does, but adds 0x20000 to the flags; the
        // mode rows with subaddress 0 do not have it.
        QTest::newRow("mode 1 broadcast, sa 31") << 0xFBE1 << 0 << false << 12 << 31 << 31 << 1 << 0 << 1
                                                 << 0x20080 << false;
        // The single data word of a mode command travels by value in a6, so has_data is false
        // although the message carries 0xABCD.
        QTest::newRow("mode 17 data to rt") << 0x2811 << 0 << false << 5 << 5 << 0 << 17 << 0xABCD << 17 << 0x80
                                            << false;
        QTest::newRow("mode 17 broadcast") << 0xF811 << 0 << false << 13 << 31 << 0 << 17 << 0xABCD << 17 << 0x80
                                           << false;
        // Data comes from the terminal here, so address 31 does not make it a broadcast: the type
        // stays 6, and a6 stays 0.
        QTest::newRow("mode 16 data from rt, to 31") << 0xFC10 << 0 << false << 6 << 31 << 0 << 16 << 0 << 16
                                                     << 0x80 << false;
    }
    // Each message gets 0xABCD as its first data word, if it has one, which shows in a6 for the
    // mode 17 rows.
    void messageTypes()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, no_group);
        QFETCH(int, type);
        AceMsg message(with_data(MsgWords::from_words(quint16(first), quint16(second)), 0xABCD), 0x0080, 0);
        const bc::FormatArgs args = bc::format_args(message, no_group);
        QCOMPARE(args.type, type);
        QTEST(args.rt, "rt");
        QTEST(args.sa, "sa");
        QTEST(args.a5, "a5");
        QTEST(int(args.a6), "a6");
        QTEST(args.wc, "wc");
        QTEST(int(args.flags), "flags");
        QFETCH(bool, has_data);
        QCOMPARE(args.data != nullptr, has_data);
        // Compares pointers, not contents: args.data points into the message's own words, so the
        // arguments are usable only as long as the message lives.
        if (has_data)
            QCOMPARE(args.data, message.words->data());
    }

    void unknownModeCode()
    {
        AceMsg message(MsgWords::from_words(0x2809, 0), 0x0080, 0); // mode code 9 is not in the table
        // Guards the premise of the test: if code 9 were added to the table, this line would fail
        // rather than the exception check.
        QVERIFY(!find_mode_code(9));
        try {
            bc::format_args(message, false);
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            QCOMPARE(to_qstring(e.what()), QStringLiteral("Неизвестная команда управления"));
        }
    }

    // function, code and nth describe a library call made to fail; text is the start of the
    // expected exception text. Code 20 reads differently for the frame and for a message, and code
    // 7 stands for errors that are reported by the name of the call.
    void loadFrameErrors_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty frame") << QString() << 0 << 0 << QStringLiteral("Задан пустой кадр");
        QTest::newRow("frame RAM") << "msp_CreateFrame" << 20 << 1
                                   << QStringLiteral("Недостаточно ОЗУ для размещения всего кадра.");
        QTest::newRow("stack") << "msp_CreateFrame" << 52 << 1
                               << QStringLiteral("Сообщений больше, чем ёмкость стека команд КШ.");
        // The second msp_CreateMessage fails, so the first message has already been created when
        // the error comes.
        QTest::newRow("message RAM") << "msp_CreateMessage" << 20 << 2 << QStringLiteral("Недостаточно ОЗУ.");
        QTest::newRow("other frame error") << "msp_CreateFrame" << 7 << 1 << QStringLiteral("CreateFrame");
        QTest::newRow("add") << "msp_AddMessage" << 7 << 1 << QStringLiteral("AddMessage");
        QTest::newRow("load") << "msp_LoadFrame" << 7 << 1 << QStringLiteral("LoafFrame");
    }
    void loadFrameErrors()
    {
        QFETCH(QString, function);
        QFETCH(int, code);
        QFETCH(int, nth);
        QFETCH(QString, text);
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        BcConfig config;
        // An empty function name stands for the empty frame: no messages are added and no failure
        // is set up.
        if (!function.isEmpty()) {
            add(config, MsgWords::compose(5, 1, 2, 0));
            add(config, MsgWords::compose(5, 2, 2, 1));
        }
        bc::Ace ace(&device, &config);
        ace.open();
        fixture::start_call_log();
        // Set up after ace.open() and right before loadFrame(), the call whose error is tested.
        if (!function.isEmpty())
            QCOMPARE(vx3emu_fail_call(function.toLatin1().constData(), code, nth, 0), 0);
        // Stays empty if nothing is thrown, and the text check below then fails, so no separate
        // check for a missing exception is needed.
        QString what;
        try {
            ace.loadFrame();
        } catch (const std::exception& e) {
            what = to_qstring(e.what());
        }
        // Only the beginning is compared, as the exception text may go on after it.
        QVERIFY2(what.startsWith(text), qPrintable(what));
        // A failed load must not leave a frame handle behind, whichever step failed.
        QCOMPARE(ace.frame(), 0);
        if (function.isEmpty())
            QVERIFY(!fixture::logged_names().contains("msp_CreateFrame"));
    }

    // The index in the exception counts from 0, so the null second message is reported as 1.
    void formatErrorNamesTheMessage()
    {
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        BcConfig config;
        add(config, MsgWords::compose(5, 1, 2, 0));
        add(config, nullptr); // a message the library cannot be given
        bc::Ace ace(&device, &config);
        ace.open();
        try {
            ace.loadFrame();
            QFAIL("no exception");
        } catch (const bc::msg_format_error& e) {
            QCOMPARE(e.index(), 1);
            QCOMPARE(to_qstring(e.what()), QStringLiteral("Некорректный формат сообщения"));
        }
    }

    // Each run selects the mode anew, which gives the earlier runs' frames back.
    void hundredRunsDoNotExhaustRam()
    {
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        BcConfig config;
        // 1 + i % 30 runs through subaddresses 1 to 30 twice and avoids 0 and 31, which would turn
        // the message into a mode command. A count of 0 gives 32 data words, so one run needs 60 *
        // 32 = 1920 words for data alone.
        for (int i = 0; i < 60; ++i)
            add(config, MsgWords::compose(5, 1 + i % 30, 0, 0));
        // The device stays open across all runs while each Ace lives for one, so RAM not given
        // back between runs would add up here.
        for (int run = 0; run < 100; ++run) {
            bc::Ace ace(&device, &config);
            ace.open();
            ace.loadFrame();
            QVERIFY(ace.frame() != 0);
        }
    }

    // A single pass loads the frame with mode 0. Endless running, written as 0 passes, and a count
    // above one both use mode 2.
    void loadModeAndPeriod_data()
    {
        QTest::addColumn<int>("passes");
        QTest::addColumn<int>("mode");
        QTest::newRow("once") << 1 << 0;
        QTest::newRow("endless") << 0 << 2;
        QTest::newRow("n passes") << 5 << 2;
    }
    void loadModeAndPeriod()
    {
        QFETCH(int, passes);
        QFETCH(int, mode);
        CoreDevice device(fixture::kPciAdapter);
        QVERIFY(device.open(0));
        BcConfig config;
        config.behaviour.repeatePassCount = quint32(passes);
        config.behaviour.period = 70000; // not cut to 16 bits
        add(config, MsgWords::compose(5, 1, 2, 0), 0x0080, 30);
        bc::Ace ace(&device, &config);
        ace.open();
        fixture::start_call_log();
        ace.loadFrame();
        QVERIFY(ace.frame() != 0);
        const QStringList calls = fixture::logged_calls();
        // value(0) yields an empty string when the call is absent from the log, so the check after
        // it fails with a message instead of reading past the list.
        const QString create = calls.filter("msp_CreateFrame(").value(0);
        // 70000 does not fit in 16 bits. The call has to carry the largest value, 0xFFFF, and not
        // the low bits, which would be 0x1170 or 4464.
        QVERIFY2(create.contains(", 0xFFFF, 1)"), qPrintable(create));
        // 0x1E is the gap of 30 given to add(), passed on unchanged as the last argument.
        QVERIFY2(calls.filter("msp_AddMessage(").value(0).endsWith(", 0x1E)"), qPrintable(calls.filter("msp_AddMessage(").value(0)));
        const QString load = calls.filter("msp_LoadFrame(").value(0);
        QVERIFY2(load.endsWith(QStringLiteral(", %1)").arg(mode)), qPrintable(load));
    }
};

// The .moc file is included after the class for the same reason as in any test whose Q_OBJECT
// class lives in a .cpp: its generated code needs the full definition.
TAVRIN_TEST_MAIN(TestBcAce)
#include "tst_bc_ace.moc"
