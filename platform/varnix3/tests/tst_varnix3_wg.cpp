// The word generator on the word level of the bus: its program, its words and
// their timing, monitored blocks with their capture lists, and the terminal's
// word decoder answering generator words. Generator on device 5, RT 5 on device 2.
#include "generator_fixture.h"

using namespace fixture;

namespace {

// RT 5 with its transmit buffer of sa 1 holding two words.
Rt terminalWithTransmitWords(ushort w0, ushort w1)
{
    // The terminal is opened and its buffer filled before the caller starts a generator, so the
    // two words are in place when the command arrives.
    const Rt rt = openRt();
    const ushort words[2] = {w0, w1};
    // A failed write ends the program through qFatal, because Qt's check macros return without a
    // value and so can't be used in a function that returns an Rt.
    if (msp_WriteSAData(rt.buffer(MSP_SA_TX, 1), words, 0, 2, 0) != 0)
        qFatal("msp_WriteSAData failed");
    return rt;
}

} // namespace

// The tests share one pattern. Terminals are opened first, then a generator, whose image goes in
// by writeImage. Command 2 starts the program, vx3emu_advance lets emulated microseconds pass, and
// the capture lists, the terminal's stack or the bus trace show the result. Slot numbers passed to
// captureList are indexes into the image, so adding or removing an image word shifts every slot
// after it.
class TestWordGenerator : public QObject {
    Q_OBJECT
private slots:
    // Qt runs init before every test function and every data row. Expected word starts are
    // absolute times, mostly counted from 0, so no test may inherit the clock of the one before.
    void init() { startStandardLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }

    void quickConfigNeedsTheGeneratorType();
    void transmitCommandIsAnsweredIntoTheCaptureList();
    void faultyCommandIsNotAnswered();
    void finiteBlockWithoutTerminalCapturesNothing();
    void infiniteBlockWithoutWordsRunsUntilReset();
    void infiniteBlockEndsAfterTheAnswerFallsSilent();
    void loopRepeatsUntilReset();
    void pauseDelaysTheNextWord();
    void contiguousWordsFollowEachOther();
    void overlaidWordStartsInsideThePreviousWord();
    void faultLengthensOrShortensTheWord_data();
    void faultLengthensOrShortensTheWord();
    void receiveCommandStoresTheDataAndAnswers();
    void badDataIsLoggedWithoutAnswer_data();
    void badDataIsLoggedWithoutAnswer();
    void rtToRtReceiverTakesTheTransmittersWords();
    void modeCodesAnswerOnTheWordLevel();
    void captureListsFollowEachOther();
    void resetAbandonsTheBlockAndKeepsItsSlot();
};

void TestWordGenerator::quickConfigNeedsTheGeneratorType()
{
    const int plain = openAdapter(k2604);
    // An adapter opened as k2604 must refuse the configuration with an error code; only the
    // adapter that openGenerator sets up goes on to run programs here.
    QCOMPARE(msp_WG_QuickConfig(plain, 0, 1), int(MSP_ERR_UNSUPPORTED_MODE));
    const int h = openGenerator();
    QCOMPARE(msp_ReadReg(h, 3), 0);   // program address
    // The mode has no BC behind it: an empty program ends at once.
    writeImage(h, {0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    // No time has been advanced since the start, so reaching 0xFFC0 alone must stop the program.
    QVERIFY(!running(h));
}

void TestWordGenerator::transmitCommandIsAnsweredIntoTheCaptureList()
{
    terminalWithTransmitWords(0xAAAA, 0x5555);
    const int h = openGenerator();
    // The image holds a control word (0x001A: contiguous, command sync, no error word), the
    // command, a finite block 0x0007 with its time word, the block's slot at index 4, and the end
    // word 0xFFC0.
    writeImage(h, {0x001A, kTransmitSa1TwoWords, 0x0007, 0x0194, 0x0000, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(50);
    QCOMPARE(msp_ReadReg(h, 1) & 9, 9);   // running, block open
    vx3emu_advance(200);

    // When the block closes, the zero in its slot is replaced by the address of its capture list,
    // 0x0100 for the first one.
    QCOMPARE(msp_WGReadRamW(h, 4), 0x0100);
    // Each pair is a captured word and its tag. The status 0x2800 is address 5 shifted left by 11;
    // its tag 9 has the command sync bit 8 set, while data words carry tag 1. The pair of zeros
    // ends the list.
    QCOMPARE(captureList(h, 4), (Pairs{{0x2800, 0x0009}, {0xAAAA, 0x0001}, {0x5555, 0x0001}, {0, 0}}));
    // The command ends at 20 us and the window at 120 us, so at 250 us both the running bit and
    // the block bit must have dropped.
    QCOMPARE(msp_ReadReg(h, 1) & 9, 0);
}

void TestWordGenerator::faultyCommandIsNotAnswered()
{
    const Rt rt = terminalWithTransmitWords(0xAAAA, 0x5555);
    const int h = openGenerator();
    // Error word 0x4626 (parity inverted): the terminal never sees a valid command.
    writeImage(h, {0x000A, 0x4626, kTransmitSa1TwoWords, 0x0007, 0x0194, 0x0000, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(300);
    // The error word takes one more place in the image, which moves the slot from index 4 to 5.
    // The list exists but holds only its end pair.
    QCOMPARE(captureList(h, 5), (Pairs{{0, 0}}));
    msp_Message m{};
    // A faulty command leaves no trace on the terminal's stack either, unlike faulty data after a
    // good command, which is logged.
    QCOMPARE(msp_RetrieveMessage(rt.stack, MSP_NEXT_MESSAGE, &m), int(MSP_ERR_NO_NEXT_MESSAGE));
}

void TestWordGenerator::finiteBlockWithoutTerminalCapturesNothing()
{
    const int h = openGenerator();
    writeImage(h, {0x001A, kTransmitSa1TwoWords, 0x0007, 0x0194, 0x0000, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(119);
    QVERIFY(running(h));   // the window runs 20..120 us
    vx3emu_advance(2);
    // At 121 us the window has passed. A finite block closes by time alone, even if nothing was
    // heard.
    QVERIFY(!running(h));
    QCOMPARE(captureList(h, 4), (Pairs{{0, 0}}));
}

void TestWordGenerator::infiniteBlockWithoutWordsRunsUntilReset()
{
    const int h = openGenerator();
    // Block 0x0001 takes no time word, so its slot follows directly at index 3.
    writeImage(h, {0x001A, kTransmitSa1TwoWords, 0x0001, 0x0000, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    // Five emulated seconds without an answer: silence ends an infinite block only after a word
    // has been heard, so this one stays open.
    vx3emu_advance(5'000'000);
    QCOMPARE(msp_ReadReg(h, 1) & 9, 9);
    QCOMPARE(msp_Command(h, 1), 0);
    QCOMPARE(msp_ReadReg(h, 1) & 9, 0);
    QCOMPARE(msp_WGReadRamW(h, 3), 0);   // the abandoned block's slot is left alone
}

void TestWordGenerator::infiniteBlockEndsAfterTheAnswerFallsSilent()
{
    terminalWithTransmitWords(1, 2);
    const int h = openGenerator();
    writeImage(h, {0x001A, kTransmitSa1TwoWords, 0x0001, 0x0000, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    // Answer: status 24..44, data to 84; silence of 18.5 us (register 9 after reset) ends the block.
    vx3emu_advance(102);
    QVERIFY(running(h));
    vx3emu_advance(1);
    QVERIFY(!running(h));
    QCOMPARE(captureList(h, 3), (Pairs{{0x2800, 9}, {1, 1}, {2, 1}, {0, 0}}));
}

void TestWordGenerator::loopRepeatsUntilReset()
{
    vx3emu_bus_trace(0, 1);
    const int h = openGenerator();
    // One word, then Loop with 100 us: time word 100 * 4 - 20.
    writeImage(h, {0x001A, 0x1234, 0x0020, ushort(100 * 4 - 20)});
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(1000);
    QVERIFY(running(h));
    const auto events = wordEvents();
    // A pass is 20 us of word plus 100 us of pause. The tenth word would start at 1080 us, beyond
    // the 1000 us advanced.
    QCOMPARE(int(events.size()), 9);   // a pass every 120 us: 0, 120, ..., 960
    QCOMPARE(events[1].start, uint64_t(120));
    QCOMPARE(events[8].start, uint64_t(960));
    QCOMPARE(msp_Command(h, 1), 0);
    vx3emu_advance(1000);
    // Without the reset, further words would have started from 1080 us on, so an unchanged count
    // shows that the loop is dead.
    QCOMPARE(int(wordEvents().size()), 9);
}

void TestWordGenerator::pauseDelaysTheNextWord()
{
    vx3emu_bus_trace(0, 1);
    vx3emu_advance(7);   // the program starts where the clock stands
    const int h = openGenerator();
    // The pause 0x0003 carries 50 * 4 - 20 = 180 as its time word and counts from the end of the
    // word before it: 7 + 20 + 50 = 77 us for the second start.
    writeImage(h, {0x001A, 0x1111, 0x0003, ushort(50 * 4 - 20), 0x001A, 0x2222, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(1000);
    const auto events = wordEvents();
    QCOMPARE(int(events.size()), 2);
    QCOMPARE(events[0].start, uint64_t(7));
    QCOMPARE(events[1].start, uint64_t(7 + 20 + 50));
    QCOMPARE(vx3emu_now(), uint64_t(1007));
    QVERIFY(!running(h));
}

void TestWordGenerator::contiguousWordsFollowEachOther()
{
    vx3emu_bus_trace(0, 1);
    const int h = openGenerator();
    // Bit 0x0002 in both control words makes them contiguous, so the second word starts at 20 us,
    // exactly where the first ends.
    writeImage(h, {0x001A, 0x1234, 0x001A, 0x5678, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(100);
    const auto events = wordEvents();
    QCOMPARE(int(events.size()), 2);
    QCOMPARE(events[0].start, uint64_t(0));
    QCOMPARE(events[0].end, uint64_t(20));
    QCOMPARE(events[1].start, uint64_t(20));
    QCOMPARE(events[0].word, 0x1234);
    QCOMPARE(events[1].word, 0x5678);
    QCOMPARE(events[1].channel, 0);
    QCOMPARE(events[1].source, int(kGenerator));
    QVERIFY(events[1].valid);
    QVERIFY(!running(h));
}

void TestWordGenerator::overlaidWordStartsInsideThePreviousWord()
{
    vx3emu_bus_trace(0, 1);
    const int h = openGenerator();
    // L0, L1 on A; G0 on B with offset code 26 (10 us into L1); L2 on A; G1 on B.
    writeImage(h, {0x0012, 0xA0, 0x0012, 0xA1, 0x0694, 0xB0, 0x0012, 0xA2, 0x0016, 0xB1, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(200);
    const auto events = wordEvents();
    QCOMPARE(int(events.size()), 5);
    // Contiguity is kept per channel. L2 follows L1 on A at 40 us although G0 is still on B until
    // 50 us, and G1 then follows G0 at 50 us. Control word 0x0694 is 26 << 6 plus 0x14, with the
    // contiguous bit clear.
    const uint64_t starts[] = {0, 20, 30, 40, 50};
    const int channels[] = {0, 0, 1, 0, 1};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(events[size_t(i)].start, starts[i]);
        QCOMPARE(events[size_t(i)].channel, channels[i]);
    }
}

void TestWordGenerator::faultLengthensOrShortensTheWord_data()
{
    QTest::addColumn<int>("errorWord");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("valid");
    // An error word of zero is present in the image but changes nothing, so the word stays valid
    // at 20 us.
    QTest::newRow("no fault") << 0x0000 << 20 << true;
    QTest::newRow("shortened 1") << 0xC003 << 19 << false;
    QTest::newRow("shortened 3") << 0xC001 << 17 << false;
    QTest::newRow("lengthened 3") << 0xC006 << 23 << false;
    // A parity fault keeps the full length, so validity can't be judged from the duration alone.
    QTest::newRow("parity") << 0x4626 << 20 << false;
}

void TestWordGenerator::faultLengthensOrShortensTheWord()
{
    QFETCH(int, errorWord);
    QFETCH(int, length);
    QFETCH(bool, valid);
    vx3emu_bus_trace(0, 1);
    const int h = openGenerator();
    // Channel B, data sync, error word present, then a contiguous word on B.
    writeImage(h, {0x0006, ushort(errorWord), 0x1234, 0x0016, 0x5678, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(100);
    const auto events = wordEvents();
    QCOMPARE(int(events.size()), 2);
    QCOMPARE(events[0].end, uint64_t(length));
    QCOMPARE(events[0].valid, valid);
    QCOMPARE(events[0].channel, 1);
    // The next contiguous word starts at the real end of the faulty one, for example at 17 us
    // after a word shortened by 3, not at a fixed 20 us.
    QCOMPARE(events[1].start, uint64_t(length));
}

void TestWordGenerator::receiveCommandStoresTheDataAndAnswers()
{
    const Rt rt = openRt();
    const int h = openGenerator();
    writeImage(h, {0x001A, kReceiveSa1TwoWords, 0x0012, 0x1111, 0x0012, 0x2222, 0x0007, 0x0194, 0x0000, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(300);
    // Only the terminal's status is in the list. The generator's own command and data words went
    // out before the block opened.
    QCOMPARE(captureList(h, 8), (Pairs{{0x2800, 9}, {0, 0}}));
    ushort words[2] = {};
    QCOMPARE(msp_ReadSAData(rt.buffer(MSP_SA_RX, 1), words, 0, 2, 132), 2);
    QCOMPARE(words[0], ushort(0x1111));
    QCOMPARE(words[1], ushort(0x2222));
    msp_Message m{};
    QCOMPARE(msp_RetrieveMessage(rt.stack, MSP_NEXT_MESSAGE, &m), 0);
    QCOMPARE(int(m.format), 1);
    QCOMPARE(int(m.errors), 0);
    QCOMPARE(int(m.wordCount), 2);
}

// Each row breaks a receive command that asks for two words. The expected errors share 0x1400; a
// wrong count or a gap adds 0x0020, an invalid word adds 0x0008.
void TestWordGenerator::badDataIsLoggedWithoutAnswer_data()
{
    QTest::addColumn<std::vector<ushort>>("dataWords");   // image words after the command
    QTest::addColumn<int>("errors");
    QTest::newRow("too few") << std::vector<ushort>{0x0012, 0x1111} << 0x1420;
    QTest::newRow("too many") << std::vector<ushort>{0x0012, 1, 0x0012, 2, 0x0012, 3} << 0x1420;
    QTest::newRow("invalid word") << std::vector<ushort>{0x0012, 1, 0x0002, 0xC003, 2} << 0x1408;
    // The contiguous bit is clear and an offset of 78 sits above bit 5. Both words are sent, but
    // the gap before the second gives the same errors as a missing word.
    QTest::newRow("gap before a word") << std::vector<ushort>{0x0012, 1, 0x0000 | (78 << 6) | 0x10, 2} << 0x1420;
}

void TestWordGenerator::badDataIsLoggedWithoutAnswer()
{
    QFETCH(std::vector<ushort>, dataWords);
    QFETCH(int, errors);
    const Rt rt = openRt();
    const int h = openGenerator();
    std::vector<ushort> image{0x001A, kReceiveSa1TwoWords};
    image.insert(image.end(), dataWords.begin(), dataWords.end());
    // The block appended next puts its slot two places after its first word. For "too few" the
    // image has 4 words so far, which gives slot 6.
    const int slot = int(image.size()) + 2;
    image.insert(image.end(), {0x0007, 0x0194, 0x0000, 0xFFC0});
    writeImage(h, image);
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(400);
    QCOMPARE(captureList(h, slot), (Pairs{{0, 0}}));
    msp_Message m{};
    QCOMPARE(msp_RetrieveMessage(rt.stack, MSP_NEXT_MESSAGE, &m), 0);
    QCOMPARE(int(m.errors), errors);
    // The message error is pending: mode code 2 (transmit status) answers with it.
    QCOMPARE(msp_ReadReg(rt.handle, 14) & 0x0400, 0x0400);
}

void TestWordGenerator::rtToRtReceiverTakesTheTransmittersWords()
{
    const Rt receiver = openRt();   // RT 5 on device 2
    RtOptions transmitterOptions;
    transmitterOptions.address = 3;
    // The transmitter has address 3, so its status is 3 << 11 = 0x1800, which tells the two
    // answers apart in the capture list and in the message.
    const Rt transmitter = openRt(k2614b, transmitterOptions);
    const ushort words[2] = {0x0A0A, 0x0B0B};
    msp_WriteSAData(transmitter.buffer(MSP_SA_TX, 2), words, 0, 2, 0);
    const int h = openGenerator();
    // Receive command to 5 sa 1, then at once transmit command to 3 sa 2, two words each.
    writeImage(h, {0x001A, kReceiveSa1TwoWords, 0x001A, 0x1C42, 0x0007, 0x0194, 0x0000, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(300);
    // The block hears the transmitter's status and words, then the receiver's status.
    QCOMPARE(captureList(h, 6), (Pairs{{0x1800, 9}, {0x0A0A, 1}, {0x0B0B, 1}, {0x2800, 9}, {0, 0}}));
    ushort stored[2] = {};
    QCOMPARE(msp_ReadSAData(receiver.buffer(MSP_SA_RX, 1), stored, 0, 2, 132), 2);
    QCOMPARE(stored[1], ushort(0x0B0B));
    msp_Message m{};
    QCOMPARE(msp_RetrieveMessage(receiver.stack, MSP_NEXT_MESSAGE, &m), 0);
    QCOMPARE(int(m.format), 3);
    QCOMPARE(int(m.command2), 0x1C42);
    // The receiver's entry keeps the transmitter's status first and its own status second, in the
    // order they pass on the bus.
    QCOMPARE(int(m.status), 0x1800);
    QCOMPARE(int(m.status2), 0x2800);
}

void TestWordGenerator::modeCodesAnswerOnTheWordLevel()
{
    const Rt rt = openRt();
    const int h = openGenerator();
    // Synchronise with data word 0x1234 (receive, code 17), then transmit last command (code 18).
    writeImage(h, {0x001A, 0x2811, 0x0012, 0x1234, 0x0007, 0x0194, 0x0000,
                   0x001A, 0x2C12, 0x0007, 0x0194, 0x0000, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(500);
    QCOMPARE(captureList(h, 6), (Pairs{{0x2800, 9}, {0, 0}}));
    // The data word after the status is 0x2811, the synchronise command from before, not the
    // 0x2C12 that asks for it. The second message must therefore run after the first in the same
    // program.
    QCOMPARE(captureList(h, 11), (Pairs{{0x2800, 9}, {0x2811, 1}, {0, 0}}));
    QCOMPARE(msp_GetModeCodeData(rt.handle, 0x2811), 0x1234);
}

void TestWordGenerator::captureListsFollowEachOther()
{
    terminalWithTransmitWords(7, 8);
    const int h = openGenerator();
    writeImage(h, {0x001A, kTransmitSa1TwoWords, 0x0007, 0x0194, 0x0000,
                   0x001A, kTransmitSa1TwoWords, 0x0007, 0x0194, 0x0000, 0xFFC0});
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(500);
    QCOMPARE(msp_WGReadRamW(h, 4), 0x0100);
    // Four pairs of two words fill 0x0100 to 0x0107, so the second list begins at 0x0108.
    QCOMPARE(msp_WGReadRamW(h, 9), 0x0108);   // after 3 pairs and the end pair
    QCOMPARE(captureList(h, 9), (Pairs{{0x2800, 9}, {7, 1}, {8, 1}, {0, 0}}));
}

void TestWordGenerator::resetAbandonsTheBlockAndKeepsItsSlot()
{
    terminalWithTransmitWords(7, 8);
    const int h = openGenerator();
    writeImage(h, {0x001A, kTransmitSa1TwoWords, 0x0007, 0x0194, 0x0000, 0xFFC0});
    // The marker is written after the image, which would otherwise put zero back into the slot. A
    // value other than zero shows that the slot was not touched at all.
    msp_WGWriteRamW(h, 4, 0x0123);
    QCOMPARE(msp_Command(h, 2), 0);
    // At 60 us the status has been heard (24 to 44 us) and the first data word is still on the
    // bus, so the reset hits a block that has already captured something.
    vx3emu_advance(60);
    QCOMPARE(msp_Command(h, 1), 0);
    vx3emu_advance(500);
    // The slot is filled only when a block closes normally, so the marker survives even though
    // words were captured and 500 us more have passed.
    QCOMPARE(msp_WGReadRamW(h, 4), 0x0123);
    QVERIFY(!running(h));
}

QTEST_GUILESS_MAIN(TestWordGenerator)
#include "tst_varnix3_wg.moc"
