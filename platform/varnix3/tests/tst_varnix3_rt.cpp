// The remote-terminal engine against a BC on the same bus: data in both
// directions, broadcast, RT->RT, legality, busy, status layouts, mode codes.
#include "bus_fixture.h"

using namespace fixture;

namespace {

// Runs one message from a fresh BC frame and returns the BC's entry.
msp_Message bcMessage(int type, int rt, int sa, int a5, int a6, int wc, const std::vector<unsigned short> &data = {},
                      uint32_t flags = kChannelA)
{
    // Each call opens its own BC and closes it again, so one test can send several messages in a
    // row without sharing frames between them. The RT under test has to be open already. The
    // meaning of a5 and a6 follows the type: for RT->RT they are the receiver's address and
    // subaddress, for mode codes the code and its data word.
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 100, 1);
    addMessage(bc, frame, type, rt, sa, a5, a6, wc, data, flags);
    runOnce(bc, frame);
    msp_Message m{};
    // The entry is read through the frame, so this has to come before msp_Close. A missing entry
    // ends the run with qFatal because QCOMPARE returns without a value and cannot be used in a
    // function that returns a message.
    if (msp_RetrieveMessage(frame, MSP_NEXT_MESSAGE, &m) != 0)
        qFatal("no BC entry");
    msp_Close(bc);
    return m;
}

std::vector<unsigned short> readBuffer(int buffer, int *count = nullptr)
{
    // Zero-filled at full size so that callers may index any of the 32 words, whatever count the
    // library reports.
    std::vector<unsigned short> words(32, 0);
    const int n = msp_ReadSAData(buffer, words.data(), 0, 32, 132);
    if (count != nullptr)
        *count = n;
    return words;
}

} // namespace

// Qt Test calls init before each test function and again before each data row, so every case
// begins with a newly started library. That is why the tests leave their RT handles open at the
// end. A slot ending in _data supplies the rows for the slot of the same name.
class TestRt : public QObject {
    Q_OBJECT
private slots:
    void init() { startStandardLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }

    void bcToRtStoresTheWordsAndLogsOnce();
    void rtToBcSendsTheTransmitBuffer();
    void broadcastLandsInTheBufferOfItsKind_data();
    void broadcastLandsInTheBufferOfItsKind();
    void illegalSubaddressAnswersMessageError();
    void rtToRtCarriesBothStatusWords();
    void statusLayouts_data();
    void statusLayouts();
    void busySubaddressWithholdsTransmitData();
    void modeCodesAnswerFromTheKeptState();
    void synchronisationStartsTheTimeTagAgain_data();
    void synchronisationStartsTheTimeTagAgain();
    void twoTerminalsOnOneAddressCollide();
    void answersOnlyWhileSwitchedOnAndLoaded();
    void ringWrapIsLatchedOnce();
};

void TestRt::bcToRtStoresTheWordsAndLogsOnce()
{
    // The terminal must be on the bus before the BC sends. The helper's defaults put it on address
    // 5, which is why expected status words start from 5 << 11 = 0x2800.
    const Rt rt = openRt();
    const msp_Message bc = bcMessage(1, 5, 1, 0, 0, 3, {0x1111, 0x2222, 0x3333});
    QCOMPARE(int(bc.errors), 0x0010);
    QCOMPARE(int(bc.status), 0x2800);

    int count = 0;
    const auto words = readBuffer(rt.buffer(MSP_SA_RX, 1), &count);
    QCOMPARE(count, 3);
    QCOMPARE(words[0], ushort(0x1111));
    QCOMPARE(words[2], ushort(0x3333));
    // Only three words were sent, so the fourth position must still be zero.
    QCOMPARE(words[3], ushort(0));

    msp_Message m{};
    QCOMPARE(msp_RetrieveMessage(rt.stack, MSP_NEXT_MESSAGE, &m), 0);
    QCOMPARE(int(m.format), 1);
    // Command words are address << 11, transmit bit 0x0400, subaddress << 5 and word count. Here 5
    // << 11 | 1 << 5 | 3 gives 0x2800 + 0x20 + 3 = 0x2823.
    QCOMPARE(int(m.command), 0x2823);
    QCOMPARE(int(m.status), 0x2800);
    QCOMPARE(int(m.wordCount), 3);
    QCOMPARE(int(m.data[1]), 0x2222);
    QCOMPARE(int(m.errors), 0);
    // The log entry also names the place of the data: the address of the receive buffer for
    // subaddress 1.
    QCOMPARE(int(m.lib78), msp_AddressOf(rt.buffer(MSP_SA_RX, 1)));
    // The second retrieval must find nothing, which proves that the message was logged exactly
    // once.
    QCOMPARE(msp_RetrieveMessage(rt.stack, MSP_NEXT_MESSAGE, &m), int(MSP_ERR_NO_NEXT_MESSAGE));
    QCOMPARE(msp_ReadReg(rt.handle, 13), 0x2823);   // last command
    QCOMPARE(msp_ReadReg(rt.handle, 14), 0x2800);   // last status
}

void TestRt::rtToBcSendsTheTransmitBuffer()
{
    const Rt rt = openRt();
    const unsigned short words[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    // The words have to be in the transmit buffer before the BC asks for them, since the terminal
    // answers within the message.
    QCOMPARE(msp_WriteSAData(rt.buffer(MSP_SA_TX, 2), words, 0, 4, 128), 0);
    const msp_Message bc = bcMessage(2, 5, 2, 0, 0, 4);
    QCOMPARE(int(bc.errors), 0x0010);
    QCOMPARE(int(bc.wordCount), 4);
    QCOMPARE(int(bc.data[0]), 0xA1);
    QCOMPARE(int(bc.data[3]), 0xA4);

    msp_Message m{};
    QCOMPARE(msp_RetrieveMessage(rt.stack, MSP_NEXT_MESSAGE, &m), 0);
    // The terminal's own entry repeats the format and the data it sent, not just the command.
    QCOMPARE(int(m.format), 2);
    QCOMPARE(int(m.data[3]), 0xA4);
    int count = 0;
    readBuffer(rt.buffer(MSP_SA_TX, 2), &count);
    QCOMPARE(count, 32);   // a transmit buffer reads as full
}

void TestRt::broadcastLandsInTheBufferOfItsKind_data()
{
    QTest::addColumn<bool>("separate");
    QTest::newRow("separate broadcast buffers") << true;
    QTest::newRow("shared buffers") << false;
}

void TestRt::broadcastLandsInTheBufferOfItsKind()
{
    QFETCH(bool, separate);
    RtOptions options;
    options.separateBroadcast = separate;
    const Rt rt = openRt(kRtDevice, options);
    const msp_Message bc = bcMessage(9, 31, 4, 0, 0, 2, {0x0B01, 0x0B02});
    QCOMPARE(int(bc.errors), 0x0010);
    QCOMPARE(int(bc.status), 0);   // nobody answers a broadcast

    // The same broadcast is expected in a different buffer for each row: the separate broadcast
    // buffer, or the ordinary receive buffer that both kinds share.
    const int target = separate ? rt.buffer(MSP_SA_BCAST_RX, 4) : rt.buffer(MSP_SA_RX, 4);
    int count = 0;
    QCOMPARE(readBuffer(target, &count)[1], ushort(0x0B02));
    QCOMPARE(count, 2);
    // With separate buffers the ordinary one must stay empty. In the shared row it is the target
    // itself, so there is nothing further to check.
    if (separate) {
        readBuffer(rt.buffer(MSP_SA_RX, 4), &count);
        QCOMPARE(count, 0);
    }
    msp_Message m{};
    QCOMPARE(msp_RetrieveMessage(rt.stack, MSP_NEXT_MESSAGE, &m), 0);
    QCOMPARE(int(m.format), 9);

    // Broadcast synchronisation with data: the word is kept for the broadcast class.
    bcMessage(13, 31, 0, 17, 0x4321, 0);
    // Mode data is looked up by command word. 0xF811 is 31 << 11 | 17, the broadcast form, while
    // the same code for address 5 (0x2811) must still read 0.
    QCOMPARE(msp_GetModeCodeData(rt.handle, 0xF811), 0x4321);
    QCOMPARE(msp_GetModeCodeData(rt.handle, 5 << 11 | 17), 0);
    // The kept status now carries "broadcast received".
    const msp_Message status = bcMessage(4, 5, 0, 2, 0, 0);
    // Mode code 2 returns the status kept from the previous message, here 0x2800 | 0x0010. A code
    // that builds a new status would not show the broadcast bit.
    QCOMPARE(int(status.status), 0x2810);
}

void TestRt::illegalSubaddressAnswersMessageError()
{
    RtOptions options;
    options.unusedSubaddresses = {7};
    const Rt rt = openRt(kRtDevice, options);
    const msp_Message bc = bcMessage(1, 5, 7, 0, 0, 2, {0x7777, 0x7777});
    // The message error bit 0x0400 is added to the address: 0x2800 | 0x0400 = 0x2C00.
    QCOMPARE(int(bc.status), 0x2C00);
    QCOMPARE(int(bc.errors), 0x1010);
    // Starting from -1 makes sure that the 0 checked below was really reported by the read.
    int count = -1;
    QCOMPARE(readBuffer(rt.buffer(MSP_SA_RX, 7), &count)[0], ushort(0));
    QCOMPARE(count, 0);
    msp_Message m{};
    // An illegal command is still logged, but with no words and with error bits set.
    QCOMPARE(msp_RetrieveMessage(rt.stack, MSP_NEXT_MESSAGE, &m), 0);
    QCOMPARE(int(m.errors), 0x1040);
    QCOMPARE(int(m.wordCount), 0);

    // A word-count rule: only 2..4 words are legal on subaddress 3.
    QCOMPARE(msp_IllegalizeForBuffer(rt.buffer(MSP_SA_RX, 3), 2, 4), 0);
    // Both limits are inclusive: four words pass with a plain status, while the next message with
    // five gets the message error bit.
    QCOMPARE(int(bcMessage(1, 5, 3, 0, 0, 4, std::vector<unsigned short>(4, 1)).status), 0x2800);
    QCOMPARE(int(bcMessage(1, 5, 3, 0, 0, 5, std::vector<unsigned short>(5, 1)).status), 0x2C00);
    // A lower limit of 0 is refused.
    QCOMPARE(msp_IllegalizeForBuffer(rt.buffer(MSP_SA_RX, 3), 0, 4), int(MSP_ERR_INVALID_PARAMETER));
}

void TestRt::rtToRtCarriesBothStatusWords()
{
    // Two terminals on separate devices share the bus: the receiver on address 5 and the
    // transmitter on address 3.
    const Rt receiver = openRt(kRtDevice);
    RtOptions transmitterOptions;
    transmitterOptions.address = 3;
    const Rt transmitter = openRt(kMtDevice, transmitterOptions);
    const unsigned short words[2] = {0x3301, 0x3302};
    QCOMPARE(msp_WriteSAData(transmitter.buffer(MSP_SA_TX, 1), words, 0, 2, 0), 0);

    // Read the arguments as: address 3, subaddress 1 sends two words to address 5, subaddress 2.
    const msp_Message bc = bcMessage(3, 3, 1, 5, 2, 2);
    QCOMPARE(int(bc.errors), 0x0010);
    // The transmitter answers first, so its status (3 << 11 = 0x1800) is in status and the
    // receiver's 0x2800 in status2.
    QCOMPARE(int(bc.status), 0x1800);
    QCOMPARE(int(bc.status2), 0x2800);
    QCOMPARE(int(bc.data[1]), 0x3302);

    int count = 0;
    QCOMPARE(readBuffer(receiver.buffer(MSP_SA_RX, 2), &count)[0], ushort(0x3301));
    QCOMPARE(count, 2);
    msp_Message m{};
    QCOMPARE(msp_RetrieveMessage(receiver.stack, MSP_NEXT_MESSAGE, &m), 0);
    QCOMPARE(int(m.format), 3);
    // The receiver also keeps the transmitter's command: 3 << 11 | 0x0400 | 1 << 5 | 2 = 0x1C22.
    QCOMPARE(int(m.command2), 0x1C22);
    QCOMPARE(int(m.status), 0x1800);
    QCOMPARE(int(m.status2), 0x2800);
    QCOMPARE(msp_RetrieveMessage(transmitter.stack, MSP_NEXT_MESSAGE, &m), 0);
    // For the transmitter the same exchange is an ordinary transmit, so it logs format 2 where the
    // receiver logs format 3.
    QCOMPARE(int(m.format), 2);

    // Without the transmitter the receiver gets nothing and stays silent.
    QCOMPARE(msp_SelectMode(transmitter.handle, MSP_MODE_RT_OFF), 0);
    const msp_Message lost = bcMessage(3, 3, 1, 5, 2, 2);
    QCOMPARE(int(lost.errors), 0x1200);
    // The receiver's first entry was consumed above, so this one belongs to the lost message. A
    // receiver that stays silent on the bus still logs what it missed.
    QCOMPARE(msp_RetrieveMessage(receiver.stack, MSP_NEXT_MESSAGE, &m), 0);
    QCOMPARE(int(m.errors), 0x1000 | 0x0200 | 0x0004);
}

void TestRt::statusLayouts_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("status");
    // In each row the expected status is the address with the raised bits added, for example
    // 0x2800 | 0x0100 = 0x2900.
    QTest::newRow("extended, nothing raised") << true << 0 << 0x2800;
    QTest::newRow("extended, service request") << true << 0x0100 << 0x2900;
    QTest::newRow("extended, subsystem and terminal flag") << true << 0x0005 << 0x2805;
    QTest::newRow("extended, reserved bits") << true << 0x00E0 << 0x28E0;
    QTest::newRow("basic, nothing raised") << false << 0 << 0x2800;
    // 0x010F is 0x0100 + 8 + 4 + 2 + 1, the five bits this row raises together in the basic
    // layout.
    QTest::newRow("basic, all five") << false << 0x010F << 0x290F;
    QTest::newRow("basic, dynamic bus control") << false << 0x0002 << 0x2802;
}

void TestRt::statusLayouts()
{
    QFETCH(bool, extended);
    QFETCH(int, bits);
    QFETCH(int, status);
    RtOptions options;
    options.extendedStatus = extended;
    options.statusBits = ushort(bits);
    const Rt rt = openRt(kRtDevice, options);
    // Mode code 1 carries no data, so the status word alone shows the layout.
    QCOMPARE(int(bcMessage(4, 5, 0, 1, 0, 0).status), status);
    // Taking the terminal out of RT mode stops its answers.
    QCOMPARE(msp_SelectMode(rt.handle, MSP_MODE_RT_OFF), 0);
    QCOMPARE(int(bcMessage(4, 5, 0, 1, 0, 0).errors), 0x1200);
}

void TestRt::busySubaddressWithholdsTransmitData()
{
    const Rt rt = openRt();
    // 0x2C40 is 5 << 11 | 0x0400 | 2 << 5, the transmit command for subaddress 2 with an empty
    // word count.
    QCOMPARE(msp_SetBusySA(rt.handle, 0x2C40, 0x2C40, 1), 0);   // transmit sa 2
    const msp_Message tx = bcMessage(2, 5, 2, 0, 0, 2);
    // The busy bit 0x0008 is added to the address. The terminal does answer, but without the
    // requested words, and the BC's error bits show that.
    QCOMPARE(int(tx.status), 0x2808);
    QCOMPARE(int(tx.errors), 0x1000 | 0x0004);
    // A receive on a busy subaddress still stores (register 7 bit 3 is clear).
    QCOMPARE(msp_SetBufferFlag(rt.buffer(MSP_SA_RX, 6), MSP_BUFFLAG_BUSY, 1), 0);
    const msp_Message rx = bcMessage(1, 5, 6, 0, 0, 1, {0x0066});
    QCOMPARE(int(rx.status), 0x2808);
    QCOMPARE(int(rx.errors), 0x1010);
    QCOMPARE(readBuffer(rt.buffer(MSP_SA_RX, 6))[0], ushort(0x0066));
    // The value 1 is not accepted as a buffer flag, and the refused call leaves the busy flag as
    // it was for the next step to clear.
    QCOMPARE(msp_SetBufferFlag(rt.buffer(MSP_SA_RX, 6), 1, 1), int(MSP_ERR_INVALID_FLAG));
    QCOMPARE(msp_SetBufferFlag(rt.buffer(MSP_SA_RX, 6), MSP_BUFFLAG_BUSY, 0), 0);
    QCOMPARE(int(bcMessage(1, 5, 6, 0, 0, 1, {1}).status), 0x2800);
}

void TestRt::modeCodesAnswerFromTheKeptState()
{
    RtOptions options;
    options.unusedSubaddresses = {9};
    options.externalBitWord = true;
    const Rt rt = openRt(kRtDevice, options);
    bcMessage(1, 5, 9, 0, 0, 1, {1});   // illegal: the kept status gets the message error
    // The order of the next two requests matters: neither may replace the kept status or the kept
    // command, or the later checks would see the request itself.
    const msp_Message status = bcMessage(4, 5, 0, 2, 0, 0);
    QCOMPARE(int(status.status), 0x2C00);
    const msp_Message lastCommand = bcMessage(6, 5, 0, 18, 0, 0);
    // 0x2921 is 5 << 11 | 9 << 5 | 1. Had "transmit status" been remembered instead, the word
    // would be 0x2C02.
    QCOMPARE(int(lastCommand.data[0]), 0x2921);   // the illegal command, not "transmit status"
    QCOMPARE(int(lastCommand.status), 0x2C00);
    bcMessage(4, 5, 0, 8, 0, 0);                  // reset RT clears the pending bits
    QCOMPARE(int(bcMessage(4, 5, 0, 2, 0, 0).status), 0x2800);

    // The transmit bit is part of the key: 0x410 is 0x0400 plus mode code 16, and 0x413 below is
    // 0x0400 plus code 19.
    QCOMPARE(msp_SetModeCodeData(rt.handle, 5 << 11 | 0x410, 0x1616), 0);
    QCOMPARE(int(bcMessage(6, 5, 0, 16, 0, 0).data[0]), 0x1616);
    QCOMPARE(msp_SetModeCodeData(rt.handle, 5 << 11 | 0x413, 0x1919), 0);
    QCOMPARE(int(bcMessage(6, 5, 0, 19, 0, 0).data[0]), 0x1919);
    // Code 17 without the transmit bit is a receive command whose word comes from the BC, so it
    // cannot be set from this side.
    QCOMPARE(msp_SetModeCodeData(rt.handle, 5 << 11 | 0x011, 1), int(MSP_ERR_INVALID_PARAMETER));

    msp_Message m{};
    int last = -1;
    // Reads the log to its end, so that last holds the first data word of the newest entry, the
    // answer to code 19.
    while (msp_RetrieveMessage(rt.stack, MSP_NEXT_MESSAGE, &m) == 0)
        last = m.data[0];
    QCOMPARE(last, 0x1919);
}

void TestRt::synchronisationStartsTheTimeTagAgain_data()
{
    QTest::addColumn<bool>("withData");
    QTest::addColumn<uint16_t>("timeQuant");
    QTest::addColumn<int>("unitUs");
    QTest::addColumn<uint64_t>("startsAfterUs");
    QTest::newRow("zeroed, 2 us, at once") << false << uint16_t(0x0280) << 2 << uint64_t(0);
    // The delays are not multiples of the timer unit, and at 2 us this one has already passed the
    // 16-bit range: 777777 / 2 = 388888 ticks. A timer that simply ran on would therefore not
    // match the expected start.
    QTest::newRow("zeroed, 2 us, 0.777 s in") << false << uint16_t(0x0280) << 2 << uint64_t(777777);
    QTest::newRow("zeroed, 64 us, 3.5 s in") << false << uint16_t(0x0000) << 64 << uint64_t(3500001);
    QTest::newRow("loaded, 2 us, at once") << true << uint16_t(0x0280) << 2 << uint64_t(0);
    QTest::newRow("loaded, 2 us, 0.777 s in") << true << uint16_t(0x0280) << 2 << uint64_t(777777);
    QTest::newRow("loaded, 64 us, 3.5 s in") << true << uint16_t(0x0000) << 64 << uint64_t(3500001);
}

void TestRt::synchronisationStartsTheTimeTagAgain()
{
    // The synchronize's own entry carries the new start (0, or the data word), and the timer
    // counts on from there in its own unit from the moment the message began on the bus.
    QFETCH(bool, withData);
    QFETCH(uint16_t, timeQuant);
    QFETCH(int, unitUs);
    QFETCH(uint64_t, startsAfterUs);
    RtOptions options;
    // Exactly one of the two options is set per row, matching the mode code sent below: 17 loads a
    // word, 1 zeroes the timer.
    options.setTimestamp = withData;
    options.zeroTimestamp = !withData;
    options.timeQuant = timeQuant;
    const Rt rt = openRt(kRtDevice, options);
    vx3emu_advance(startsAfterUs);
    // The trace is switched on after the delay and just before the message, so that item 0 is the
    // synchronize and gives its start on the bus.
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const uint16_t loaded = 0x3000;
    if (withData)
        bcMessage(5, 5, 0, 17, 0x3000, 0);
    else
        bcMessage(4, 5, 0, 1, 0, 0);
    if (withData)
        QCOMPARE(msp_GetModeCodeData(rt.handle, 5 << 11 | 17), 0x3000);

    vx3emu_bus_item sync{};
    QCOMPARE(vx3emu_bus_trace_get(0, 0, &sync), 0);
    const uint16_t start = withData ? loaded : 0;
    msp_Message m{};
    QCOMPARE(msp_RetrieveMessage(rt.stack, MSP_NEXT_MESSAGE, &m), 0);
    QCOMPARE(int(m.timeTag), int(start));
    // Whole units elapsed since the message began. With 100 us at 2 us per tick this is 50, so a
    // loaded timer would read 0x3000 + 50 = 0x3032. The cast below keeps the sum within the 16-bit
    // register.
    const uint64_t ticks = (vx3emu_now() - sync.start_us) / uint64_t(unitUs);
    QCOMPARE(msp_ReadReg(rt.handle, 5), int(uint16_t(start + ticks)));
}

void TestRt::twoTerminalsOnOneAddressCollide()
{
    // Both terminals take the default address 5 on different devices, so both answer the same
    // command.
    const Rt first = openRt(kRtDevice);
    const Rt second = openRt(kMtDevice);
    const msp_Message bc = bcMessage(2, 5, 1, 0, 0, 1);
    QCOMPARE(int(bc.errors), 0x1000 | 0x0400);
    msp_Message m{};
    // The collision spoils the answer at the BC, yet each terminal has seen a command for itself
    // and logs it.
    QCOMPARE(msp_RetrieveMessage(first.stack, MSP_NEXT_MESSAGE, &m), 0);
    QCOMPARE(msp_RetrieveMessage(second.stack, MSP_NEXT_MESSAGE, &m), 0);
    // Detached from the bus, the second terminal no longer answers.
    QCOMPARE(vx3emu_assign_bus(kMtDevice, -1), 0);
    QCOMPARE(int(bcMessage(2, 5, 1, 0, 0, 1).errors), 0x0010);
}

void TestRt::answersOnlyWhileSwitchedOnAndLoaded()
{
    const Rt rt = openRt();
    QCOMPARE(msp_SetFlag(rt.handle, 0xFF0001, 0), 0);   // as during buffer creation
    QCOMPARE(int(bcMessage(4, 5, 0, 1, 0, 0).errors), 0x1200);
    QCOMPARE(msp_SetFlag(rt.handle, 0xFF0001, 1), 0);
    QCOMPARE(msp_SetFlag(rt.handle, 0xFF0002, 0), 0);   // answers without logging
    QCOMPARE(int(bcMessage(4, 5, 0, 1, 0, 0).errors), 0x0010);
    msp_Message m{};
    // The log is empty after both messages: the first was not answered, and the second was
    // answered with logging off.
    QCOMPARE(msp_RetrieveMessage(rt.stack, MSP_NEXT_MESSAGE, &m), int(MSP_ERR_NO_NEXT_MESSAGE));
    // Destroying the message stack is enough to silence the terminal, although its mode was never
    // changed.
    QCOMPARE(msp_DestroyHandle(rt.stack), 0);
    QCOMPARE(int(bcMessage(4, 5, 0, 1, 0, 0).errors), 0x1200);
    QCOMPARE(msp_Command(rt.handle, MSP_CMD_RESET), 0);
    QCOMPARE(msp_GetSABuffer(rt.handle, 1, MSP_SA_RX, 0) != 0, true);   // kept over the reset
}

void TestRt::ringWrapIsLatchedOnce()
{
    const Rt rt = openRt();
    // A second handle to the same device, opened before the wrap so that it has its own view of
    // the interrupt bit.
    const int inspector = openBackDoor(kRtDevice);
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 100, 64);
    // The 64 mode commands fill the terminal's stack exactly, so that its last entry causes the
    // wrap.
    for (int k = 0; k < 64; ++k)
        addMessage(bc, frame, 4, 5, 0, 1, 0, 0);
    runOnce(bc, frame, 50000);
    QCOMPARE(msp_GetVReg(rt.handle, MSPV_INTERRUPT_STATUS) & 0x1000, 0x1000);
    // Reading takes the bit away for this handle, so the repeated read must give 0.
    QCOMPARE(msp_GetVReg(rt.handle, MSPV_INTERRUPT_STATUS) & 0x1000, 0);
    QCOMPARE(msp_ReadReg(inspector, 6) & 0x1000, 0x1000);   // every handle sees it once
    // After the wrap the stack pointer is back at the start of the stack, where it also stood when
    // the stack was empty. The drain below must still find all 64 entries.
    QCOMPARE(msp_ReadReg(rt.handle, 3), msp_AddressOf(rt.stack));
    QCOMPARE(drain(rt.stack).size(), size_t(64));
}

QTEST_GUILESS_MAIN(TestRt)
#include "tst_varnix3_rt.moc"
