// The lists and command-word ranges the terminal hands the adapter library.

#include "framework/core/model/com_conf.h"
#include "modules/rt/rt_commands.h"
#include "tests/support/test_main.h"

using rt::CommandRange;

// QTest passes table values through QVariant, so addColumn and QFETCH in statusFlags need this
// list type registered. The pair list in registerValues is compared directly and needs no entry.
Q_DECLARE_METATYPE(std::vector<uint32_t>)

class TestRtCommands : public QObject {
    Q_OBJECT

private slots:
    // Fixed codes (0x200080 only with a clock register), then the communication switches
    // and the twelve options, each on or off (bit 31).
    void generalFlags()
    {
        // Two options are set, so among the twelve codes that end the list just the first,
        // 0x20800, and the last, 0x88000, come without bit 31.
        ComConf com;
        com.check2usecInterval = false;
        com.notUseGroupMsgs = true;
        com.freq = Conf::Freq12MHz;
        RTConfData options;
        options.rewriteErrorData = true;
        options.externalBitWord = true;
        const std::vector<uint32_t> fixed = {0x90800, 0x20400, 0x22000, 0x21000, 0x20002, 0xFF0004, 0x70001, 0x28000};
        const std::vector<uint32_t> rest = {0x80090100, 0x90080,    0x98000,    0x20800,    0x80020040,
                                            0x80020020, 0x80020004, 0x80070040, 0x80070008, 0x80070010,
                                            0x80070004, 0x80084000, 0x80082000, 0x80020001, 0x88000};
        std::vector<uint32_t> with_clock = fixed;
        // QCOMPARE checks order as well as content. The clock code belongs between the fixed codes
        // and the second 0x90800, so the two lists are built in steps and differ by that one
        // entry.
        with_clock.push_back(0x200080);
        with_clock.push_back(0x90800);
        with_clock.insert(with_clock.end(), rest.begin(), rest.end());
        QCOMPARE(rt::general_flags(com, options, true), with_clock);
        std::vector<uint32_t> without_clock = fixed;
        without_clock.push_back(0x90800);
        without_clock.insert(without_clock.end(), rest.begin(), rest.end());
        QCOMPARE(rt::general_flags(com, options, false), without_clock);
        com.freq = Conf::Freq24MHz;
        // Index 11 is the clock selection: eight fixed codes, the repeated 0x90800, then the third
        // entry of rest. At 24 MHz 0x98000 gains bit 31 and becomes 0x80098000. With a clock
        // register the same entry would sit at index 12.
        QCOMPARE(rt::general_flags(com, options, false).at(11), 0x80098000u);
    }

    void registerValues()
    {
        ComConf com;
        com.timeQuant = Conf::TimeQuant_2usec;
        com.timeout = Conf::Timeout_130usec;
        RTConfData options;
        options.cmdStackSize = 0x4000;
        // Each pair is a code and the value sent with it. The value stays inside the low sixteen
        // bits of its code: 0x0280 within 0x0380, 0x0600 within 0x0600, 0x4000 within 0x6000. The
        // stack size is passed on unchanged.
        const std::vector<std::pair<uint32_t, uint16_t>> expected = {{0x20380, 0x280}, {0x90600, 0x600}, {0x76000, 0x4000}};
        QCOMPARE(rt::register_values(com, options), expected);
    }

    // Extended layout: ten bits, on when set. Basic layout: five active-low bits, sent
    // "off" when set; the other five are not sent.
    void statusFlags_data()
    {
        QTest::addColumn<bool>("extended");
        QTest::addColumn<std::vector<uint32_t>>("expected");
        // The leading code chooses the layout, on for extended and off for basic; the status bits
        // follow it. The three flags set in the test give the three extended codes without bit 31.
        QTest::newRow("extended") << true
                                  << std::vector<uint32_t>{0x70020,    0x80010004, 0x10010,    0x80010200,
                                                           0x80010008, 0x10002,    0x80010800, 0x80010020,
                                                           0x10100,    0x80010080, 0x80010040};
        // Two of the three set flags have a basic code, and these appear as 0x80010400 and
        // 0x80010080; the unset ones are sent without bit 31.
        QTest::newRow("basic") << false
                               << std::vector<uint32_t>{0x80070020, 0x10800, 0x80010400, 0x10200, 0x10100, 0x80010080};
    }
    void statusFlags()
    {
        QFETCH(bool, extended);
        AllConfData data;
        data.extendedOS = extended;
        data.busy = true;
        data.rtFail = true;
        data.reserved12 = true;
        QTEST(rt::status_flags(data), "expected");
    }

    void statusSlotCodes()
    {
        // With true the first code is returned as it is; with false the second is returned with
        // bit 31 added. A second code of 0 means the slot has no basic bit, and the result is
        // plain 0, not 0x80000000.
        QCOMPARE(rt::status_slot_code(0x10010, 0x10400, true), 0x10010u);
        QCOMPARE(rt::status_slot_code(0x10010, 0x10400, false), 0x80010400u);
        QCOMPARE(rt::status_slot_code(0x10800, 0, false), 0u);
    }

    void ranges_data()
    {
        QTest::addColumn<int>("pa");
        QTest::addColumn<bool>("separate");
        QTest::addColumn<int>("state_first");
        QTest::addColumn<int>("state_last");
        QTest::addColumn<int>("count_last");
        // A buffer number is 32 times the kind (receive, transmit, broadcast) plus the subaddress,
        // so 37 is transmit 5 and 69 is broadcast 5. In the command word 5 << 5 gives 0x00A0,
        // transmit adds 0x0400 and broadcast puts address 31 on top, 0xF800. A state range ends at
        // word-count field 31, hence 0x00BF.
        QTest::newRow("receive 5, separate") << 5 << true << 0x00A0 << 0x00BF << 0x00A0;
        QTest::newRow("receive 5, shared with broadcast") << 5 << false << 0x00A0 << 0xF8BF << 0xF8A0;
        QTest::newRow("transmit 5") << 37 << false << 0x04A0 << 0xFCBF << 0x04A0;
        QTest::newRow("broadcast 5") << 69 << true << 0xF8A0 << 0xF8BF << 0xF8A0;
    }
    void ranges()
    {
        QFETCH(int, pa);
        QFETCH(bool, separate);
        QFETCH(int, state_first);
        const CommandRange state = rt::pa_state_range(pa, separate);
        QCOMPARE(int(state.first), state_first);
        QTEST(int(state.last), "state_last");
        // Both ranges begin at word-count field 0, so state_first serves for both. The count range
        // also ends at field 0, which is why its last word is 0x00A0 where the state range has
        // 0x00BF.
        const CommandRange count = rt::word_count_range(pa, separate);
        QCOMPARE(int(count.first), state_first);
        QTEST(int(count.last), "count_last");
    }

    // Bit k of the mask marks the word-count field k illegal; the field 0 is 32 words.
    void wordCountMask()
    {
        bool legal[32] = {};
        QCOMPARE(rt::illegal_word_count_mask(legal), 0xFFFFFFFFu);
        std::fill(std::begin(legal), std::end(legal), true);
        QCOMPARE(rt::illegal_word_count_mask(legal), 0u);
        // Entry i stands for i + 1 words, so its bit is (i + 1) & 31. The all-legal and
        // all-illegal cases would pass with any mapping; this one fails if the shift by one or the
        // wrap of 32 to 0 is lost.
        bool some[32] = {};
        some[0] = true;  // 1 word: field 1
        some[31] = true; // 32 words: field 0
        QCOMPARE(rt::illegal_word_count_mask(some), ~0x3u);
    }
};

TAVRIN_TEST_MAIN(TestRtCommands)
#include "tst_rt_commands.moc"
