// Adapters that go while a BC message is on the bus: a terminal switched off,
// re-programmed or losing its buffer, a monitor closed, the BC itself closed.
// A message is worked out when it starts and applied when it ends, so whatever
// goes in between must neither be written to afterwards nor answer for it.
#include "bus_fixture.h"

using namespace fixture;

namespace {

constexpr int kReceiverAddress = 5;
constexpr int kTransmitterAddress = 3;
constexpr int kTransmitterDevice = kMtDevice;   // the second terminal of RT->RT rows

// The data each message of a frame carries, so a buffer shows which message it got.
const std::vector<unsigned short> kFirstWords = {0x1111, 0x1112};
const std::vector<unsigned short> kSecondWords = {0x2221, 0x2222};

// Entries of a command stack or frame, oldest first.
std::vector<msp_Message> entriesOf(int stack)
{
    std::vector<msp_Message> out;
    for (int k = 0; k < 2; ++k) {
        msp_Message m{};
        if (msp_GetMessageStatus(stack, k) != MSP_ENTRY_COMPLETE || msp_RetrieveMessage(stack, k, &m) != 0)
            break;
        out.push_back(m);
    }
    return out;
}

// Starts the frame once and moves into its first message, which lasts longer than 30 us.
void startAndEnterFirstMessage(int bc, int frame)
{
    if (msp_LoadFrame(frame, MSP_BC_ONCE) != 0 || msp_WriteReg(bc, 3, 0x000A) != 0)
        qFatal("BC start failed with %d", msp_GetLastError());
    vx3emu_advance(30);
}

} // namespace

class TestClosing : public QObject {
    Q_OBJECT
private slots:
    void init() { startStandardLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }

    void terminalGoneInsideAMessageDoesNotAnswerIt_data();
    void terminalGoneInsideAMessageDoesNotAnswerIt();
    void silenceIsNoticedNoEarlierThanTheTerminalWent_data();
    void silenceIsNoticedNoEarlierThanTheTerminalWent();
    void monitorClosedInsideAMessage();
    void bcClosedWhileTerminalsAnswer();
};

void TestClosing::terminalGoneInsideAMessageDoesNotAnswerIt_data()
{
    QTest::addColumn<int>("type");            // message format of both messages
    QTest::addColumn<QString>("what");        // what happens to a terminal during message 1
    QTest::addColumn<int>("device");          // whose
    QTest::addColumn<int>("firstErrors");     // BC entry of the message on the bus then
    QTest::addColumn<int>("secondErrors");    // BC entry of the next message
    const int receiver = kRtDevice;
    const int transmitter = kTransmitterDevice;
    const int noResponse = 0x1000 | 0x0200;
    const int answered = 0x0010;
    const int messageError = 0x1000 | 0x0010;   // answered with the message-error bit
    QTest::newRow("BC->RT, terminal closed") << 1 << "close" << receiver << noResponse << noResponse;
    QTest::newRow("RT->BC, terminal closed") << 2 << "close" << receiver << noResponse << noResponse;
    QTest::newRow("mode command, terminal closed") << 4 << "close" << receiver << noResponse << noResponse;
    QTest::newRow("BC->RT, terminal switched to no mode") << 1 << "rt off" << receiver << noResponse << noResponse;
    QTest::newRow("BC->RT, terminal closed and opened again") << 1 << "reopen" << receiver << noResponse << answered;
    QTest::newRow("BC->RT, receive buffer destroyed") << 1 << "destroy buffer" << receiver << messageError
                                                      << messageError;
    QTest::newRow("RT->RT, receiver closed") << 3 << "close" << receiver << noResponse << noResponse;
    QTest::newRow("RT->RT, transmitter closed") << 3 << "close" << transmitter << noResponse << noResponse;
}

// The program's switch-off closes a terminal's adapter whenever the user asks,
// also while a BC of the same bus is inside a message to it.
void TestClosing::terminalGoneInsideAMessageDoesNotAnswerIt()
{
    QFETCH(int, type);
    QFETCH(QString, what);
    QFETCH(int, device);
    QFETCH(int, firstErrors);
    QFETCH(int, secondErrors);

    Rt rt = openRt(kRtDevice);
    RtOptions transmitterOptions;
    transmitterOptions.address = kTransmitterAddress;
    const Rt transmitter = openRt(kTransmitterDevice, transmitterOptions);
    const Rt &going = device == kRtDevice ? rt : transmitter;

    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 100, 2);
    switch (type) {
    case 1:
        addMessage(bc, frame, 1, kReceiverAddress, 1, 0, 0, 2, kFirstWords);
        addMessage(bc, frame, 1, kReceiverAddress, 1, 0, 0, 2, kSecondWords);
        break;
    case 2:
        addMessage(bc, frame, 2, kReceiverAddress, 2, 0, 0, 2);
        addMessage(bc, frame, 2, kReceiverAddress, 2, 0, 0, 2);
        break;
    case 3:
        addMessage(bc, frame, 3, kTransmitterAddress, 1, kReceiverAddress, 2, 2);
        addMessage(bc, frame, 3, kTransmitterAddress, 1, kReceiverAddress, 2, 2);
        break;
    default:
        addMessage(bc, frame, 4, kReceiverAddress, 0, 2, 0, 0);   // transmit status word
        addMessage(bc, frame, 4, kReceiverAddress, 0, 2, 0, 0);
        break;
    }
    startAndEnterFirstMessage(bc, frame);
    QCOMPARE(msp_GetMessageStatus(frame, 0), int(MSP_ENTRY_IN_PROGRESS));

    if (what == QLatin1String("close")) {
        QCOMPARE(msp_Close(going.handle), 0);
    } else if (what == QLatin1String("rt off")) {
        QCOMPARE(msp_SelectMode(going.handle, MSP_MODE_RT_OFF), 0);
    } else if (what == QLatin1String("reopen")) {
        QCOMPARE(msp_Close(going.handle), 0);
        rt = openRt(kRtDevice);   // a new session: its buffers may lie where the old ones were
    } else {
        QCOMPARE(msp_DestroyHandle(going.buffer(MSP_SA_RX, 1)), 0);
    }
    vx3emu_advance(10000);

    const auto bcEntries = entriesOf(frame);
    QCOMPARE(bcEntries.size(), size_t(2));
    QCOMPARE(int(bcEntries[0].errors), firstErrors);
    QCOMPARE(int(bcEntries[1].errors), secondErrors);
    if (what == QLatin1String("reopen")) {
        // The new terminal took part in the second message only.
        const auto entries = entriesOf(rt.stack);
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(int(entries[0].data[0]), int(kSecondWords[0]));
        std::vector<unsigned short> words(2, 0);
        QCOMPARE(msp_ReadSAData(rt.buffer(MSP_SA_RX, 1), words.data(), 0, 2, 132), 2);
        QCOMPARE(words, kSecondWords);
    }
    if (type == 3 && device == kTransmitterDevice) {
        // The receiver waited for words that never came, for both messages.
        const auto entries = entriesOf(rt.stack);
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(int(entries[0].errors), 0x1000 | 0x0200 | 0x0004);
    }
    if (type == 3 && device == kRtDevice) {
        // The transmitter sent its words for both messages.
        QCOMPARE(entriesOf(transmitter.stack).size(), size_t(2));
    }
}

void TestClosing::silenceIsNoticedNoEarlierThanTheTerminalWent_data()
{
    QTest::addColumn<int>("closeAtUs");   // into the message, which would last 84 us
    QTest::addColumn<bool>("retry");
    QTest::addColumn<QVector<uint64_t>>("attempts");   // start, end of each attempt, in us from the start
    QTest::addColumn<int>("errors");
    // Without the terminal a BC->RT message of two words ends 18.5 us after its last word: at 78.5 us.
    QTest::newRow("closed before the time-out") << 30 << false << QVector<uint64_t>{0, 78} << 0x1200;
    QTest::newRow("closed after the time-out") << 80 << false << QVector<uint64_t>{0, 80} << 0x1200;
    QTest::newRow("closed after the time-out, one retry") << 80 << true << QVector<uint64_t>{0, 80, 84, 162}
                                                          << 0x1220;
}

void TestClosing::silenceIsNoticedNoEarlierThanTheTerminalWent()
{
    QFETCH(int, closeAtUs);
    QFETCH(bool, retry);
    QFETCH(QVector<uint64_t>, attempts);
    QFETCH(int, errors);
    const Rt rt = openRt(kRtDevice);
    BcOptions options;
    options.config1Extra = retry ? 0x0010 : 0;
    const int bc = openBc(kBcDevice, options);
    const int frame = msp_CreateFrame(bc, 100, 1);
    addMessage(bc, frame, 1, kReceiverAddress, 1, 0, 0, 2, kFirstWords, retry ? 0x0180 : kChannelA);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const uint64_t t0 = vx3emu_now();
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_ONCE), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    vx3emu_advance(uint64_t(closeAtUs));
    QCOMPARE(msp_GetMessageStatus(frame, 0), int(MSP_ENTRY_IN_PROGRESS));
    QCOMPARE(msp_Close(rt.handle), 0);
    vx3emu_advance(1000);

    QCOMPARE(vx3emu_bus_trace_count(0), attempts.size() / 2);
    for (int i = 0; i < vx3emu_bus_trace_count(0); ++i) {
        vx3emu_bus_item item{};
        QCOMPARE(vx3emu_bus_trace_get(0, i, &item), 0);
        QCOMPARE(item.start_us - t0, attempts[2 * i]);
        QCOMPARE(item.end_us - t0, attempts[2 * i + 1]);
        QCOMPARE(item.nwords, 3);   // command and data; no status word
    }
    msp_Message m{};
    QCOMPARE(msp_RetrieveMessage(frame, 0, &m), 0);
    QCOMPARE(int(m.errors), errors);
}

// A monitor keeps no part in a message's outcome; closed in the middle of one
// it records nothing more, and opened again it records the next pass whole.
void TestClosing::monitorClosedInsideAMessage()
{
    openRt(kRtDevice);
    const auto all = [](int) { return true; };
    const Mt first = openMt(all, kMtDevice);
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 100, 2);
    addMessage(bc, frame, 1, kReceiverAddress, 1, 0, 0, 2, kFirstWords);
    addMessage(bc, frame, 2, kReceiverAddress, 2, 0, 0, 2);
    startAndEnterFirstMessage(bc, frame);
    QCOMPARE(msp_Close(first.handle), 0);
    vx3emu_advance(10000);
    auto bcEntries = entriesOf(frame);
    QCOMPARE(bcEntries.size(), size_t(2));
    QCOMPARE(int(bcEntries[0].errors), 0x0010);
    QCOMPARE(int(bcEntries[1].errors), 0x0010);
    vx3emu_stats stats{};
    QCOMPARE(vx3emu_get_stats(kMtDevice, &stats), 0);
    QCOMPARE(int(stats.mt_entries), 0);

    const Mt second = openMt(all, kMtDevice);
    runOnce(bc, frame);
    const auto recorded = drain(second.commands);
    QCOMPARE(recorded.size(), size_t(2));
    QCOMPARE(int(recorded[0].data[1]), int(kFirstWords[1]));
}

// The BC's own close abandons the message on the bus: the terminals never see
// its end, and they answer the next BC as before.
void TestClosing::bcClosedWhileTerminalsAnswer()
{
    const Rt receiver = openRt(kRtDevice);
    RtOptions transmitterOptions;
    transmitterOptions.address = kTransmitterAddress;
    const Rt transmitter = openRt(kTransmitterDevice, transmitterOptions);
    const auto frameOf = [](int bc) {
        const int frame = msp_CreateFrame(bc, 100, 2);
        addMessage(bc, frame, 3, kTransmitterAddress, 1, kReceiverAddress, 2, 2);
        addMessage(bc, frame, 1, kReceiverAddress, 1, 0, 0, 2, kFirstWords);
        return frame;
    };
    int bc = openBc();
    startAndEnterFirstMessage(bc, frameOf(bc));
    QCOMPARE(msp_Close(bc), 0);
    vx3emu_advance(10000);
    QVERIFY(entriesOf(receiver.stack).empty());
    QVERIFY(entriesOf(transmitter.stack).empty());

    bc = openBc();
    const int frame = frameOf(bc);
    runOnce(bc, frame);
    const auto bcEntries = entriesOf(frame);
    QCOMPARE(bcEntries.size(), size_t(2));
    QCOMPARE(int(bcEntries[0].errors), 0x0010);
    QCOMPARE(int(bcEntries[1].errors), 0x0010);
    QCOMPARE(entriesOf(receiver.stack).size(), size_t(2));
    QCOMPARE(entriesOf(transmitter.stack).size(), size_t(1));
}

QTEST_GUILESS_MAIN(TestClosing)
#include "tst_varnix3_closing.moc"
