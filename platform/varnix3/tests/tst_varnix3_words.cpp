// What receivers make of the word level of the bus: a monitor decodes the generator's
// words and the terminals' answers into messages, as it does for the BC's; every fault
// kind of the generator has the effect on a terminal and on a monitor that the table
// in ../WORD_FAULTS.md gives; and a BC and a generator share one bus by time.
// Generator on device 5, RT 5 on device 2, monitor on device 3, RT 3 on device 4.
#include "generator_fixture.h"

using namespace fixture;

namespace {

using Image = std::vector<ushort>;

constexpr ushort kContiguous = 0x0002;
constexpr ushort kChannelB = 0x0004;
constexpr ushort kCommandSync = 0x0008;
constexpr ushort kNoErrorWord = 0x0010;

// One generated word, contiguous with the one before on its channel; errorWord < 0: no error word.
Image word(ushort value, bool commandSync, int errorWord = -1, bool channelB = false)
{
    ushort control = kContiguous;
    if (commandSync)
        control |= kCommandSync;
    if (channelB)
        control |= kChannelB;
    if (errorWord < 0)
        return {ushort(control | kNoErrorWord), value};
    return {control, ushort(errorWord), value};
}

Image command(ushort value, int errorWord = -1, bool channelB = false)
{
    return word(value, true, errorWord, channelB);
}

Image data(ushort value, int errorWord = -1, bool channelB = false) { return word(value, false, errorWord, channelB); }

Image operator+(Image a, const Image &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A finite monitored block of 100 us after each message lets the answer come.
const Image kBlock{0x0007, 0x0194, 0x0000};
const Image kEnd{0xFFC0};

void runProgram(const Image &image, uint64_t us = 1000)
{
    const int h = openGenerator();
    writeImage(h, image);
    QCOMPARE(msp_Command(h, 2), 0);
    vx3emu_advance(us);
}

const auto everyTerminal = [](int) { return true; };

// RT 5 sends 0xAAAA, 0x5555 from sa 1; RT 3 sends 0x0A0A, 0x0B0B from sa 2.
struct Terminals {
    Rt five, three;
};

Terminals openTerminals()
{
    Terminals t;
    t.five = openRt();
    const ushort fiveWords[2] = {0xAAAA, 0x5555};
    msp_WriteSAData(t.five.buffer(MSP_SA_TX, 1), fiveWords, 0, 2, 0);
    RtOptions threeOptions;
    threeOptions.address = 3;
    t.three = openRt(k2617, threeOptions);
    const ushort threeWords[2] = {0x0A0A, 0x0B0B};
    msp_WriteSAData(t.three.buffer(MSP_SA_TX, 2), threeWords, 0, 2, 0);
    return t;
}

std::vector<ushort> dataOf(const msp_Message &m) { return std::vector<ushort>(m.data, m.data + m.wordCount); }

} // namespace

class TestWordReceivers : public QObject {
    Q_OBJECT
private slots:
    void init() { startStandardLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }

    void monitorDecodesGeneratedMessages_data();
    void monitorDecodesGeneratedMessages();
    void monitorFilterAppliesToDecodedMessages();
    void monitorStopsDecodingWhenStopped();
    void faultKindsFollowTheTable_data();
    void faultKindsFollowTheTable();
    void busControllerAndGeneratorShareTheBusByTime();
    void bothPathsRecordTheSameErrors_data();
    void bothPathsRecordTheSameErrors();
};

void TestWordReceivers::monitorDecodesGeneratedMessages_data()
{
    QTest::addColumn<Image>("message");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("command2");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("status2");
    QTest::addColumn<std::vector<ushort>>("words");
    QTest::addColumn<int>("errors");
    using W = std::vector<ushort>;
    QTest::newRow("receive") << command(0x2822) + data(0x1111) + data(0x2222) << 1 << 0 << 0x2800 << 0
                             << W{0x1111, 0x2222} << 0x0100;
    QTest::newRow("transmit") << command(0x2C22) << 2 << 0 << 0x2800 << 0 << W{0xAAAA, 0x5555} << 0x0100;
    QTest::newRow("mode code with data") << command(0x2811) + data(0x1234) << 5 << 0 << 0x2800 << 0 << W{0x1234}
                                         << 0x0100;
    QTest::newRow("RT to RT") << command(0x2822) + command(0x1C42) << 3 << 0x1C42 << 0x1800 << 0x2800
                              << W{0x0A0A, 0x0B0B} << 0x0100;
    QTest::newRow("broadcast receive") << command(0xF822) + data(1) + data(2) << 9 << 0 << 0 << 0 << W{1, 2}
                                       << 0x0100;
    QTest::newRow("channel B") << command(0x2822, -1, true) + data(7, -1, true) + data(8, -1, true) << 1 << 0
                               << 0x2800 << 0 << W{7, 8} << 0x2100;
    QTest::newRow("absent terminal") << command(0x3822) + data(1) + data(2) << 1 << 0 << 0 << 0 << W{1, 2} << 0x1200;
    QTest::newRow("too few data words") << command(0x2822) + data(1) << 1 << 0 << 0 << 0 << W{1} << 0x1620;
    QTest::newRow("too many data words") << command(0x2822) + data(1) + data(2) + data(3) << 1 << 0 << 0 << 0
                                         << W{1, 2} << 0x1620;
}

void TestWordReceivers::monitorDecodesGeneratedMessages()
{
    QFETCH(Image, message);
    QFETCH(int, format);
    QFETCH(int, command2);
    QFETCH(int, status);
    QFETCH(int, status2);
    QFETCH(std::vector<ushort>, words);
    QFETCH(int, errors);
    openTerminals();
    const Mt mt = openMt(everyTerminal);
    runProgram(message + kBlock + kEnd);

    const auto entries = drain(mt.commands);
    QCOMPARE(entries.size(), size_t(1));
    const msp_Message &m = entries[0];
    QCOMPARE(int(m.format), format);
    QCOMPARE(int(m.command), int(message[1]));
    QCOMPARE(int(m.command2), command2);
    QCOMPARE(int(m.status), status);
    QCOMPARE(int(m.status2), status2);
    QCOMPARE(dataOf(m), words);
    QCOMPARE(int(m.errors), errors);
}

void TestWordReceivers::monitorFilterAppliesToDecodedMessages()
{
    openTerminals();
    const Mt mt = openMt([](int rt) { return rt == 3; });
    runProgram(command(0x2C22) + kBlock + command(0x1C42) + kBlock + kEnd);
    const auto entries = drain(mt.commands);
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(int(entries[0].command), 0x1C42);
    QCOMPARE(dataOf(entries[0]), (std::vector<ushort>{0x0A0A, 0x0B0B}));
}

void TestWordReceivers::monitorStopsDecodingWhenStopped()
{
    openTerminals();
    const Mt mt = openMt(everyTerminal);
    QCOMPARE(msp_Command(mt.handle, 0x40), 0);   // stop recording
    runProgram(command(0x2C22) + kBlock + kEnd);
    QVERIFY(drain(mt.commands).empty());
}

void TestWordReceivers::faultKindsFollowTheTable_data()
{
    QTest::addColumn<int>("errorWord");
    QTest::addColumn<int>("kind");
    QTest::newRow("no fault") << 0x0000 << int(VX3EMU_FAULT_NONE);
    QTest::newRow("sync A") << 0x4303 << int(VX3EMU_FAULT_SYNC);
    QTest::newRow("sync B") << 0x4302 << int(VX3EMU_FAULT_SYNC);
    QTest::newRow("sync C") << 0x4305 << int(VX3EMU_FAULT_SYNC);
    QTest::newRow("sync D") << 0x4300 << int(VX3EMU_FAULT_SYNC);
    QTest::newRow("zero crossing moved right, bit 5") << 0x0248 << int(VX3EMU_FAULT_MANCHESTER);
    QTest::newRow("zero crossing moved left, bit 5") << 0x4089 << int(VX3EMU_FAULT_MANCHESTER);
    QTest::newRow("sign inverted") << 0x4609 << int(VX3EMU_FAULT_MANCHESTER);
    QTest::newRow("no zero crossing in bit 6") << 0x000A << int(VX3EMU_FAULT_MANCHESTER);
    QTest::newRow("no zero crossing in bit 20") << 0x0026 << int(VX3EMU_FAULT_MANCHESTER);
    QTest::newRow("skipped bit 6") << 0x860A << int(VX3EMU_FAULT_MANCHESTER);
    QTest::newRow("skipped bit 20") << 0x8626 << int(VX3EMU_FAULT_MANCHESTER);
    QTest::newRow("parity inverted") << 0x4626 << int(VX3EMU_FAULT_PARITY);
    QTest::newRow("parity zero crossing moved right") << 0x02A6 << int(VX3EMU_FAULT_PARITY);
    QTest::newRow("parity zero crossing moved left") << 0x40A7 << int(VX3EMU_FAULT_PARITY);
    QTest::newRow("one bit short") << 0xC003 << int(VX3EMU_FAULT_BITS_LOW);
    QTest::newRow("two bits short") << 0xC002 << int(VX3EMU_FAULT_BITS_LOW);
    QTest::newRow("three bits short") << 0xC001 << int(VX3EMU_FAULT_BITS_LOW);
    QTest::newRow("one bit long") << 0xC004 << int(VX3EMU_FAULT_BITS_HIGH);
    QTest::newRow("two bits long") << 0xC005 << int(VX3EMU_FAULT_BITS_HIGH);
    QTest::newRow("three bits long") << 0xC006 << int(VX3EMU_FAULT_BITS_HIGH);
}

// The faulty word once as a command, once as a data word, then a good transmit:
// a receiver takes none of a faulty word; a terminal ignores a faulty command and
// neither answers nor keeps a message with a faulty data word (message error); the
// monitor keeps that message marked "invalid word", with no answer.
void TestWordReceivers::faultKindsFollowTheTable()
{
    QFETCH(int, errorWord);
    QFETCH(int, kind);
    vx3emu_bus_trace(0, 1);
    const Terminals terminals = openTerminals();
    const Mt mt = openMt(everyTerminal);
    const Image faultyCommand = command(0x2822, errorWord) + data(1) + data(2) + kBlock;
    const Image faultyData = command(0x2822) + data(3, errorWord) + data(4) + kBlock;
    const Image goodTransmit = command(0x2C22) + kBlock;
    runProgram(faultyCommand + faultyData + goodTransmit + kEnd, 2000);

    const auto events = wordEvents();
    QCOMPARE(events.at(0).fault, kind);
    QCOMPARE(events.at(0).valid, kind == VX3EMU_FAULT_NONE);
    const auto rt = drain(terminals.five.stack);
    const auto monitor = drain(mt.commands);
    if (kind == VX3EMU_FAULT_NONE) {
        QCOMPARE(rt.size(), size_t(3));
        QCOMPARE(monitor.size(), size_t(3));
        for (const msp_Message &m : monitor)
            QCOMPARE(int(m.errors), 0x0100);
        return;
    }
    QCOMPARE(rt.size(), size_t(2));
    QCOMPARE(int(rt[0].command), 0x2822);
    QCOMPARE(int(rt[0].errors), 0x1408);   // format error, invalid word
    QCOMPARE(int(rt[1].errors), 0);
    QCOMPARE(msp_ReadReg(terminals.five.handle, 14) & 0x0400, 0);   // the good transmit cleared it
    QCOMPARE(monitor.size(), size_t(2));
    QCOMPARE(int(monitor[0].command), 0x2822);
    QCOMPARE(int(monitor[0].errors), 0x1608);
    QCOMPARE(int(monitor[0].status), 0);
    QCOMPARE(dataOf(monitor[0]), (std::vector<ushort>{4}));
    QCOMPARE(int(monitor[1].errors), 0x0100);
    QCOMPARE(int(monitor[1].status), 0x2800);
}

// Two transmitters on one bus are not arbitrated: the BC's transactions and the
// generator's words interleave by time, and neither disturbs the other's results.
void TestWordReceivers::busControllerAndGeneratorShareTheBusByTime()
{
    const Terminals terminals = openTerminals();
    const Mt mt = openMt(everyTerminal);
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 10, 1);   // a pass every 1 ms
    addMessage(bc, frame, 1, 5, 2, 0, 0, 2, {0x0B01, 0x0B02});
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_REPEAT), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);

    const int h = openGenerator();
    // A transmit from RT 5 and its block, repeated every 300 us or so.
    writeImage(h, command(0x2C22) + kBlock + Image{0x0020, ushort(200 * 4 - 20)});
    QCOMPARE(msp_Command(h, 2), 0);

    int bcMessages = 0, generatorAnswers = 0, terminalEntries = 0, monitorEntries = 0;
    for (int ms = 0; ms < 20; ++ms) {
        vx3emu_advance(1000);
        for (const msp_Message &m : drain(frame)) {
            QCOMPARE(int(m.errors), 0x0010);
            ++bcMessages;
        }
        for (const msp_Message &m : drain(terminals.five.stack)) {
            QCOMPARE(int(m.errors), 0);
            ++terminalEntries;
        }
        for (const msp_Message &m : drain(mt.commands)) {
            QCOMPARE(int(m.errors) & 0x1000, 0);
            ++monitorEntries;
        }
    }
    QCOMPARE(captureList(h, 4), (Pairs{{0x2800, 9}, {0xAAAA, 1}, {0x5555, 1}, {0, 0}}));
    generatorAnswers = terminalEntries - bcMessages;
    QVERIFY(bcMessages >= 19);
    QVERIFY(generatorAnswers >= 50);
    QCOMPARE(monitorEntries, terminalEntries);
    ushort stored[2] = {};
    QCOMPARE(msp_ReadSAData(terminals.five.buffer(MSP_SA_RX, 2), stored, 0, 2, 132), 2);
    QCOMPARE(stored[1], ushort(0x0B02));
}

void TestWordReceivers::bothPathsRecordTheSameErrors_data()
{
    QTest::addColumn<int>("type");   // the controller's message, as addMessage takes it
    QTest::addColumn<int>("rt");
    QTest::addColumn<int>("sa");
    QTest::addColumn<int>("rt2");
    QTest::addColumn<int>("sa2");
    QTest::addColumn<Image>("words");   // the same on the word level
    QTest::addColumn<int>("monitorErrors");
    QTest::addColumn<int>("receiverErrors");   // terminal 5's entry; -1: it keeps none
    QTest::newRow("receive to an absent terminal")
        << 1 << 7 << 1 << 0 << 0 << command(0x3822) + data(0x1234) + data(0x1234) << 0x1200 << -1;
    // Terminal 3 is busy: its status comes without the data words.
    QTest::newRow("transmit of a busy terminal") << 2 << 3 << 2 << 0 << 0 << command(0x1C42) << 0x1420 << -1;
    QTest::newRow("RT to RT, transmitter silent")
        << 3 << 9 << 1 << 5 << 1 << command(0x2822) + command(0x4C22) << 0x1200 << 0x1204;
    QTest::newRow("RT to RT, transmitter busy")
        << 3 << 3 << 2 << 5 << 1 << command(0x2822) + command(0x1C42) << 0x1620 << 0x1420;
}

// One bus event of two data words, sent once by a controller (whole transactions) and once by
// the generator (words): the monitor, and the terminal that receives, record the same errors
// both ways, with the bits as ../WORD_FAULTS.md gives them.
void TestWordReceivers::bothPathsRecordTheSameErrors()
{
    QFETCH(int, type);
    QFETCH(int, rt);
    QFETCH(int, sa);
    QFETCH(int, rt2);
    QFETCH(int, sa2);
    QFETCH(Image, words);
    QFETCH(int, monitorErrors);
    QFETCH(int, receiverErrors);
    const Rt five = openRt();
    RtOptions busy;
    busy.address = 3;
    busy.statusBits = 0x0008;
    openRt(k2617, busy);
    const Mt mt = openMt(everyTerminal);

    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 100, 1);
    addMessage(bc, frame, type, rt, sa, rt2, sa2, 2, type == 1 ? std::vector<unsigned short>{0x1234, 0x1234}
                                                              : std::vector<unsigned short>{});
    runOnce(bc, frame);
    const auto monitorOfTransaction = drain(mt.commands);
    const auto receiverOfTransaction = drain(five.stack);

    runProgram(words + kBlock + kEnd, 2000);
    const auto monitorOfWords = drain(mt.commands);
    const auto receiverOfWords = drain(five.stack);

    QCOMPARE(monitorOfTransaction.size(), size_t(1));
    QCOMPARE(monitorOfWords.size(), size_t(1));
    QCOMPARE(int(monitorOfTransaction[0].errors), monitorErrors);
    QCOMPARE(int(monitorOfWords[0].errors), monitorErrors);
    QCOMPARE(receiverOfTransaction.size(), size_t(receiverErrors < 0 ? 0 : 1));
    QCOMPARE(receiverOfWords.size(), size_t(receiverErrors < 0 ? 0 : 1));
    if (receiverErrors >= 0) {
        QCOMPARE(int(receiverOfTransaction[0].errors), receiverErrors);
        QCOMPARE(int(receiverOfWords[0].errors), receiverErrors);
    }
}

QTEST_GUILESS_MAIN(TestWordReceivers)
#include "tst_varnix3_words.moc"
