/*
 * Checks how bus messages are encoded in command words, classified and given data storage, and who
 * owns that storage when messages are copied or moved. The tables send raw 16-bit commands through
 * the free functions and then through a record built from the same words, so both routes must
 * agree. The later tests change one record and read the other to show that copies are deep, while
 * a move must hand on the very same allocation.
 */
#include "modules/bc/ace_msg.h"
#include "tests/support/test_main.h"

#include <vector>

using bc::AceMsg;
using bc::MsgKind;
using bc::MsgWords;

class TestBcMsgWords : public QObject {
    Q_OBJECT

private slots:
    // A command word holds the terminal in bits 15 to 11, T/R in bit 10, the subaddress in bits 9
    // to 5 and the count or mode code in the low five: 0x08A3 is terminal 1, receive, subaddress
    // 5, count 3.
    void kindAndDataCount_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count");
        // rt 1, sa 5, wc 0 (32), receive / transmit
        QTest::newRow("receive wc 0 is 32") << 0x08A0 << 0 << int(bc::BcToRt) << 32;
        // The count covers only data the controller supplies; in a transmit the terminal sends it,
        // so the 32 words requested here need no storage.
        QTest::newRow("transmit wc 0 sends nothing") << 0x0CA0 << 0 << int(bc::RtToBc) << 0;
        QTest::newRow("receive wc 3") << 0x08A3 << 0 << int(bc::BcToRt) << 3;
        // With subaddress 0 or 31 the low five bits are a mode code, so 0x11 gives one word, not
        // 17.
        QTest::newRow("mode sa 0 code 17 receive: one word") << 0x0811 << 0 << int(bc::ModeCommand) << 1;
        QTest::newRow("mode sa 31 code 17 receive: one word") << 0x0BF1 << 0 << int(bc::ModeCommand) << 1;
        QTest::newRow("mode code 17 transmit: none") << 0x0C11 << 0 << int(bc::ModeCommand) << 0;
        QTest::newRow("mode code 2: none") << 0x0802 << 0 << int(bc::ModeCommand) << 0;
        // The T/R bit of the second word (0x0400 in 0x1C40) outranks the subaddress of the first,
        // which alone would make this a mode command.
        QTest::newRow("second transmits: rt-rt even for sa 0") << 0x0811 << 0x1C40 << int(bc::RtToRt) << 0;
        QTest::newRow("rt-rt") << 0xF880 << 0x1C40 << int(bc::RtToRt) << 0;
        QTest::newRow("second without T/R is ignored") << 0x08A2 << 0x1840 << int(bc::BcToRt) << 2;
    }
    void kindAndDataCount()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, kind);
        QFETCH(int, count);
        QCOMPARE(int(bc::message_kind(quint16(first), quint16(second))), kind);
        QCOMPARE(int(bc::bc_data_count(quint16(first), quint16(second))), count);
        const auto words = MsgWords::from_words(quint16(first), quint16(second));
        QCOMPARE(int(words->data_count()), count);
        // The bound was matched against the record's own count above, so the loop stays inside its
        // data.
        for (int i = 0; i < count; ++i)
            QCOMPARE(words->data()[i], quint16(0));
    }

    void compose_data()
    {
        QTest::addColumn<int>("rt");
        QTest::addColumn<int>("sa");
        QTest::addColumn<int>("wc");
        QTest::addColumn<int>("tr");
        QTest::addColumn<int>("first");
        QTest::newRow("default") << 0 << 1 << 1 << 1 << 0x0421;
        // Each field is cut to its width: 33, 35 and 34 become 1, 3 and 2 in five bits, and 3
        // becomes 1 in one bit, giving 0x0C62.
        QTest::newRow("fields masked") << 33 << 35 << 34 << 3 << 0x0C62;
        QTest::newRow("broadcast receive") << 31 << 30 << 0 << 0 << 0xFBC0;
    }
    void compose()
    {
        QFETCH(int, rt);
        QFETCH(int, sa);
        QFETCH(int, wc);
        QFETCH(int, tr);
        QFETCH(int, first);
        const auto words = MsgWords::compose(rt, sa, wc, tr);
        QCOMPARE(int(words->cmd()), first);
        QCOMPARE(int(words->cmd2()), 0);
        QCOMPARE(int(words->data_count()), int(bc::bc_data_count(quint16(first), 0)));
    }

    void createDefault()
    {
        const auto words = MsgWords::create_default();
        QCOMPARE(words->cmd(), quint16(0x0421));
        QCOMPARE(words->cmd2(), quint16(0));
        QCOMPARE(words->kind(), bc::RtToBc);
        QCOMPARE(int(words->data_count()), 0);
        QVERIFY(!words->is_broadcast());
    }

    void composeRtToRt()
    {
        // The transmitter (3, 2) is passed first but lands in the second command; the receiver
        // (31, 4) forms the first, and its address 31 makes the message a broadcast.
        const auto words = MsgWords::compose_rt_to_rt(3, 2, 31, 4, 0);
        QCOMPARE(words->cmd(), quint16(0xF880));
        QCOMPARE(words->cmd2(), quint16(0x1C40));
        QCOMPARE(words->kind(), bc::RtToRt);
        QCOMPARE(int(words->data_count()), 0);
        QVERIFY(words->is_broadcast());
    }

    void cloneCopiesAllDataWords()
    {
        auto words = MsgWords::compose(2, 5, 0, 0);
        QCOMPARE(int(words->data_count()), 32);
        for (int i = 0; i < 32; ++i)
            words->data()[i] = quint16(0x1000 + i);
        const auto copy = words->clone();
        QVERIFY(copy->data() != words->data());
        QCOMPARE(copy->cmd(), words->cmd());
        QCOMPARE(int(copy->data_count()), 32);
        for (int i = 0; i < 32; ++i)
            QCOMPARE(copy->data()[i], quint16(0x1000 + i));
    }

    // Deep assignment: separate records, the target keeps its position number.
    void assignmentKeepsIndexAndCopiesDeep()
    {
        // A receive of two words, so that data()[1] exists to be written and compared.
        AceMsg source(MsgWords::compose(1, 2, 2, 0), 0x0180, 40);
        source.index = 7;
        source.words->data()[1] = 0xBEEF;
        AceMsg target(MsgWords::create_default(), 0x0080, 0);
        target.index = 3;

        target = source;
        QCOMPARE(target.index, 3);
        QCOMPARE(target.bccw, quint16(0x0180));
        QCOMPARE(target.gaptime, quint16(40));
        QVERIFY(target.words && target.words.get() != source.words.get());
        QCOMPARE(target.words->data()[1], quint16(0xBEEF));
        source.words->data()[1] = 1;
        QCOMPARE(target.words->data()[1], quint16(0xBEEF));

        AceMsg empty;
        target = empty;
        QVERIFY(!target.words);
        target = target; // self-assignment keeps the record
        QCOMPARE(target.index, 3);
    }

    // Moving hands the one record over; the source gives it up.
    void moveHandsTheRecordOver()
    {
        AceMsg source(MsgWords::create_default(), 0x0080, 5);
        source.index = 4;
        const MsgWords* record = source.words.get();
        std::vector<AceMsg> list;
        list.push_back(std::move(source));
        // Reading the source after the move is intended: the emptied pointer shows that ownership
        // left it.
        QVERIFY(!source.words);
        QCOMPARE(list.front().words.get(), record);
        QCOMPARE(list.front().index, 4);
    }
};

TAVRIN_TEST_MAIN(TestBcMsgWords)
#include "tst_bc_msg_words.moc"
