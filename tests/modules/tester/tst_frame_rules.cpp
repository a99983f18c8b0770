// Timing and overlay rules with the numbers the generator depends on.

#include "modules/tester/rules/frame_rules.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/support/test_main.h"

using namespace Tester;

namespace {

// Points into the block itself, so a change made through the result changes the block's own word.
// The cast is unchecked: the block must have a first child and that child must be a generated
// word, so a block from monitoredBlock must not be passed.
WordGSW* firstWord(BaseType* block)
{
    return static_cast<WordGSW*>(block->child(0));
}

} // namespace

// Checks FrameRules on small fixture programs against fixed numbers. QtTest calls a slot ending in
// _data first and then runs the slot of the same name once per row. Messages and frames hold
// copies of what is appended, so a block must be complete before it goes in, and the outcome is
// read back through child(), not from the local object.
class FrameRulesTest : public QObject {
    Q_OBJECT

private slots:
    void wordBitTimes_data()
    {
        // A value streamed into a row must have exactly the type of its column, which is why the
        // enumerators are cast to int and the lengths carry a u suffix. The test casts the detail
        // back to ErrorDetail.
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("detail");
        QTest::addColumn<unsigned>("bitTimes");
        QTest::newRow("plain") << false << int(None) << 20u;
        QTest::newRow("fault kept but off") << false << int(SHORTING_3_BIT) << 20u;
        QTest::newRow("short 1") << true << int(SHORTING_1_BIT) << 19u;
        QTest::newRow("short 2") << true << int(SHORTING_2_BIT) << 18u;
        QTest::newRow("short 3") << true << int(SHORTING_3_BIT) << 17u;
        QTest::newRow("long 1") << true << int(LENGTHENING_1_BIT) << 21u;
        QTest::newRow("long 2") << true << int(LENGTHENING_2_BIT) << 22u;
        QTest::newRow("long 3") << true << int(LENGTHENING_3_BIT) << 23u;
        QTest::newRow("other fault") << true << int(SKIP) << 20u;
    }
    // A plain word lasts 20 bit times. A shortening or lengthening fault moves that by 1 to 3, but
    // only while error is set: SHORTING_3_BIT gives 17 with the flag and 20 without it.
    void wordBitTimes()
    {
        QFETCH(bool, error);
        QFETCH(int, detail);
        QFETCH(unsigned, bitTimes);
        WordGSW word;
        word.error = error;
        word.error_def.detail = static_cast<ErrorDetail>(detail);
        QCOMPARE(FrameRules().wordBitTimes(&word), bitTimes);
        WordMon monitored;
        QCOMPARE(FrameRules().wordBitTimes(&monitored), 20u);
        QCOMPARE(FrameRules().wordBitTimes(nullptr), 0u);
    }

    // Time and length are separate answers. The time of a generated block is the gap of its first
    // word, 12 here; its length is the sum of its words without that gap, 22 + 20 + 20 = 62.
    void blockAndMessageTimes()
    {
        FrameRules rules;
        BlockGenerate generated = fixture::generatedBlock(3, A, 12);
        firstWord(&generated)->error = true;
        firstWord(&generated)->error_def.detail = LENGTHENING_2_BIT;
        QCOMPARE(rules.blockTime(&generated), 12u);
        QCOMPARE(rules.blockBitTimes(&generated), 62u);
        BlockMonitor monitored = fixture::monitoredBlock(1);
        // Even with infinity set, the block must report a finite time.
        monitored.infinity = true;
        QCOMPARE(rules.blockTime(&monitored), 14u);
        const BlockGenerate empty = fixture::generatedBlock(0);
        QCOMPARE(rules.blockTime(&empty), 0u);
        QCOMPARE(rules.blockBitTimes(nullptr), 0u);

        MessageTerminal terminal;
        terminal.time = 500;
        QCOMPARE(rules.messageTime(&terminal), 500u);
        // The first block alone decides the time of the message: 14 from the monitored block, not
        // 14 + 12 with the generated one behind it.
        MessageUsual startsMonitored = fixture::message(monitored, generated);
        QCOMPARE(rules.messageTime(&startsMonitored), 14u);
        MessageFree free;
        QCOMPARE(rules.messageTime(&free), 0u);
        // Without blocks the message had time 0; with this one it takes over the block's 12.
        free.appendChild(&generated);
        QCOMPARE(rules.messageTime(&free), 12u);
        QCOMPARE(rules.messageTime(&generated), 0u); // not a message
        QCOMPARE(rules.messageTime(nullptr), 0u);
    }

    // A word gets its channel from the block above it, while a block that stands alone gives
    // `any`. The two error flags are independent: format_error by itself must not count as an
    // error.
    void channelsAndErrorQueries()
    {
        FrameRules rules;
        BlockGenerate block = fixture::generatedBlock(2, B);
        QCOMPARE(rules.parentChannel(block.child(1)), int(B));
        QCOMPARE(rules.parentChannel(&block), int(any));
        QVERIFY(!rules.blockHasErrors(&block));
        static_cast<WordGSW*>(block.child(1))->format_error = true;
        QVERIFY(rules.blockHasFormatErrors(&block) && !rules.blockHasErrors(&block));
        static_cast<WordGSW*>(block.child(1))->error = true;
        // The faulty block comes second, so the message queries have to look past the first block.
        // Both flags must be set before this line, because the message takes a copy.
        MessageUsual message = fixture::message(fixture::monitoredBlock(2), block);
        QVERIFY(rules.messageHasErrors(&message) && rules.messageHasFormatErrors(&message));
        const MessageUsual clean = fixture::message(fixture::monitoredBlock(2));
        QVERIFY(!rules.messageHasErrors(&clean));
        QVERIFY(rules.nextSibling(message.child(0)) == message.child(1));
        QVERIFY(rules.nextSibling(message.child(1)) == nullptr);
    }

    // The earlier block has three plain words, 60 bit times, and the follower is on channel B. A
    // gap of 40 starts inside those 60, 60 still counts as overlaid and 70 does not. The last
    // three rows use gaps below 60 and change one condition each, which must be enough to rule the
    // overlay out.
    void updateOverlay_data()
    {
        QTest::addColumn<int>("earlierChannel");
        QTest::addColumn<bool>("earlierOverlaid");
        QTest::addColumn<bool>("earlierMonitored");
        QTest::addColumn<unsigned>("gap");
        QTest::addColumn<bool>("overlaid");
        QTest::newRow("other channel, starts within") << int(A) << false << false << 40u << true;
        QTest::newRow("starts at the very end") << int(A) << false << false << 60u << true;
        QTest::newRow("starts after") << int(A) << false << false << 70u << false;
        QTest::newRow("same channel") << int(B) << false << false << 40u << false;
        QTest::newRow("earlier overlaid itself") << int(A) << true << false << 40u << false;
        QTest::newRow("earlier monitored") << int(A) << false << true << 10u << false;
    }
    void updateOverlay()
    {
        QFETCH(int, earlierChannel);
        QFETCH(bool, earlierOverlaid);
        QFETCH(bool, earlierMonitored);
        QFETCH(unsigned, gap);
        QFETCH(bool, overlaid);
        BlockGenerate earlier = fixture::generatedBlock(3, static_cast<Channel>(earlierChannel));
        earlier.overload = earlierOverlaid;
        SFrame frame;
        const MessageUsual first = earlierMonitored ? fixture::message(fixture::monitoredBlock(3))
                                                    : fixture::message(earlier);
        BlockGenerate follower = fixture::generatedBlock(2, B, gap);
        follower.overload = !overlaid; // the rule must overwrite the stale flag
        const MessageUsual second = fixture::message(follower);
        frame.appendChild(&first);
        frame.appendChild(&second);
        FrameRules rules;
        // The update runs first because it rewrites the flag. The two queries after it must then
        // agree with it, one asked of the follower and the other of the message before it.
        QCOMPARE(rules.updateOverlay(frame.child(1)), overlaid);
        QCOMPARE(static_cast<BlockGenerate*>(frame.child(1)->child(0))->overload, overlaid);
        QCOMPARE(rules.startsOverlaid(frame.child(1)), overlaid);
        QCOMPARE(rules.followerOverlaid(frame.child(0)), overlaid);
    }

    // A false result does not tell whether the flag was written. With no earlier message the stale
    // flag is cleared, while for a message that starts monitored the result is also false but the
    // flag of its generated block stays true.
    void updateOverlayWithoutEarlierBlock()
    {
        SFrame frame;
        BlockGenerate block = fixture::generatedBlock(1, B, 4);
        block.overload = true;
        const MessageUsual only = fixture::message(block);
        frame.appendChild(&only);
        QVERIFY(!FrameRules().updateOverlay(frame.child(0)));
        QVERIFY(!static_cast<BlockGenerate*>(frame.child(0)->child(0))->overload);
        // a message that starts monitored is left as it is
        MessageUsual monitoredFirst = fixture::message(fixture::monitoredBlock(1), block);
        QVERIFY(!FrameRules().updateOverlay(&monitoredFirst));
        QVERIFY(static_cast<BlockGenerate*>(monitoredFirst.child(1))->overload);
        QVERIFY(!FrameRules().updateOverlay(nullptr));
    }

    // Words count from 0 at 20 bit times each. Gap 45 is 2 * 20 + 5, so word 2, and 25 is 20 + 5,
    // so word 1; both give out 6. Gap 41 lies only 1 into word 2 and is raised to 44; gap 100 lies
    // past the 60 of the whole block and is brought back to 58.
    void placeOverlay_data()
    {
        QTest::addColumn<unsigned>("gap");
        QTest::addColumn<bool>("ferr");
        QTest::addColumn<bool>("pg");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("out");
        QTest::addColumn<unsigned>("newGap");
        QTest::newRow("gap 45") << 45u << false << false << 2 << 6 << 45u;
        QTest::newRow("gap 41 clamps up") << 41u << false << false << 2 << 2 << 44u;
        QTest::newRow("gap 100 cut and clamped") << 100u << false << false << 2 << 58 << 58u;
        QTest::newRow("gap 25 in the second word") << 25u << false << false << 1 << 6 << 25u;
        // From here the gap stays 45 and only out moves: 6 + 2 = 8 for the fault, 6 + 4 = 10 for
        // the generated block before, and 6 + 2 + 4 = 12 for both.
        QTest::newRow("fault in overlaid word") << 45u << true << false << 2 << 8 << 45u;
        QTest::newRow("generated block before") << 45u << false << true << 2 << 10 << 45u;
        QTest::newRow("both") << 45u << true << true << 2 << 12 << 45u;
    }
    void placeOverlay()
    {
        QFETCH(unsigned, gap);
        QFETCH(bool, ferr);
        QFETCH(bool, pg);
        QFETCH(int, word);
        QFETCH(int, out);
        QFETCH(unsigned, newGap);
        // Both variants keep the three-word block at index 1, so only the kind of block in front
        // of it differs.
        const MessageUsual earlierMessage = pg ? fixture::message(fixture::generatedBlock(1), fixture::generatedBlock(3))
                                               : fixture::message(fixture::monitoredBlock(1), fixture::generatedBlock(3));
        BlockGenerate overlaid = fixture::generatedBlock(2, B, gap);
        firstWord(&overlaid)->error = ferr;
        firstWord(&overlaid)->error_def.detail = SKIP; // a fault that keeps the length
        SFrame frame;
        const MessageUsual overlaidMessage = fixture::message(overlaid);
        frame.appendChild(&earlierMessage);
        frame.appendChild(&overlaidMessage);
        // No row expects -99, so an out argument that was not written fails the comparison.
        int result = -99;
        QCOMPARE(FrameRules().placeOverlay(result, frame.child(0)->child(1), frame.child(1)->child(0)), word);
        QCOMPARE(result, out);
        // The gap is corrected in place, in the frame's copy of the block; the local `overlaid`
        // keeps the gap of the row.
        QCOMPARE(firstWord(frame.child(1)->child(0))->gap, newGap);
    }

    // A null block, an empty block to place and an empty earlier block each give -1. In these
    // cases out and the gap keep their old values, so a caller must test for -1 before using out.
    void placeOverlayWithNothingToPlace()
    {
        int out = -99;
        BlockGenerate earlier = fixture::generatedBlock(3);
        BlockGenerate empty;
        QCOMPARE(FrameRules().placeOverlay(out, &earlier, nullptr), -1);
        QCOMPARE(FrameRules().placeOverlay(out, &earlier, &empty), -1);
        BlockGenerate overlaid = fixture::generatedBlock(1, B, 10);
        QCOMPARE(FrameRules().placeOverlay(out, &empty, &overlaid), -1);
        QCOMPARE(out, -99);
        QCOMPARE(firstWord(&overlaid)->gap, 10u);
    }

    // Converting there and back must give an equal ErrorDef, so a compared field lost in either
    // direction shows up. The default values of the two types must also correspond.
    void faultConversions()
    {
        ErrorDef def;
        def.detail = SIGN_RIGHT;
        def.x = 7;
        def.y = 12.5;
        def.high = true;
        FrameRules rules;
        const ErrorDefWidget value = rules.toWidget(def);
        QCOMPARE(value.detail, int(SIGN_RIGHT));
        QCOMPARE(value.x, 7);
        QCOMPARE(value.y, 12.5);
        QVERIFY(value.high);
        QCOMPARE(rules.toErrorDef(value), def);
        QCOMPARE(rules.toErrorDef(ErrorDefWidget()), ErrorDef());
    }
};

TAVRIN_TEST_MAIN(FrameRulesTest)
#include "tst_frame_rules.moc"
