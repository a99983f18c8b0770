// The monitor engine: what its selection table selects, its two rings and
// their wrap latch, and the data it keeps.
#include "bus_fixture.h"

using namespace fixture;

// Runs messages from a bus controller past a monitor and checks which ones it records, in what
// order and with which data. Each test opens the terminals it needs, then the monitor with a
// selection function, then the controller, and builds a frame for it to send. The monitor fills a
// command ring with one entry per recorded message and a data ring with the words, and the two
// wrap independently. The tests read entries back through the command ring's handle and see a wrap
// through the interrupt status of the monitor's handle.
class TestMt : public QObject {
    Q_OBJECT
private slots:
    void init() { startStandardLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }

    void recordsExactlyWhatItSelects();
    void commandRingWrapIsSeenOnceAndReadInRingOrder();
    void dataRingWrapKeepsEveryMessagesWords();
    void stopAndStacksThatDoNotFit();
};

void TestMt::recordsExactlyWhatItSelects()
{
    openRt();   // terminal 5
    RtOptions three;
    three.address = 3;
    openRt(k2617, three);
    // The function is asked per terminal address, and only terminal 5 is selected here.
    const Mt mt = openMt([](int rt) { return rt == 5; });
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 100, 6);
    addMessage(bc, frame, 1, 5, 1, 0, 0, 2, {0x0501, 0x0502});   // receive command for 5: recorded
    addMessage(bc, frame, 1, 6, 1, 0, 0, 1, {0x0601});           // terminal 6: not selected
    addMessage(bc, frame, 2, 5, 2, 0, 0, 1);                     // transmit of 5: recorded
    addMessage(bc, frame, 3, 3, 1, 5, 4, 1);                     // 3 -> 5: receive command for 5
    addMessage(bc, frame, 3, 5, 1, 3, 4, 1);                     // 5 -> 3: receive command for 3
    addMessage(bc, frame, 4, 7, 0, 1, 0, 0);                     // absent 7
    runOnce(bc, frame);

    const auto entries = drain(mt.commands);
    // Three of the six messages match. The transfer from 5 to 3 is left out although terminal 5
    // sends in it, because its receive command is addressed to 3.
    QCOMPARE(entries.size(), size_t(3));
    // A command word is address << 11, transmit bit 0x0400, subaddress << 5 and word count.
    // Receive for terminal 5, subaddress 1, two words gives 0x2800 | 0x0020 | 2 = 0x2822.
    QCOMPARE(int(entries[0].command), 0x2822);
    QCOMPARE(int(entries[0].errors), 0x0100);
    QCOMPARE(int(entries[0].wordCount), 2);
    QCOMPARE(int(entries[0].data[1]), 0x0502);
    QCOMPARE(int(entries[0].status), 0x2800);
    QCOMPARE(int(entries[1].command), 0x2C41);
    QCOMPARE(int(entries[2].format), 3);
    QCOMPARE(int(entries[2].command), 0x2881);
    // A transfer between terminals keeps both commands: the receive command for 5 first, then the
    // transmit command for 3, 0x1800 | 0x0400 | 0x0020 | 1 = 0x1C21. The statuses come the other
    // way round, as the sender answers first.
    QCOMPARE(int(entries[2].command2), 0x1C21);
    QCOMPARE(int(entries[2].status), 0x1800);
    QCOMPARE(int(entries[2].status2), 0x2800);
    // Time tags of the monitor: increasing, in its own 2-us unit.
    QVERIFY(entries[0].timeTag < entries[1].timeTag && entries[1].timeTag < entries[2].timeTag);
    // Register 10 has moved past the 2 + 1 + 1 data words of the recorded messages, so skipped
    // messages take no room in the data ring.
    QCOMPARE(msp_ReadReg(mt.handle, 10), msp_AddressOf(mt.data) + 2 + 1 + 1);
}

void TestMt::commandRingWrapIsSeenOnceAndReadInRingOrder()
{
    openRt();
    const Mt mt = openMt([](int rt) { return rt == 5; });
    const int bc = openBc(kBcDevice, BcOptions{0, 0, 0x2000, 0x0280, 0});   // 128-entry BC stack
    const int frame = msp_CreateFrame(bc, 100, 70);
    // Seventy messages overrun the monitor's 64 entries once, and the 128-entry stack of the
    // controller holds them without wrapping.
    for (int k = 0; k < 70; ++k)
        addMessage(bc, frame, 4, 5, 0, 1, 0, 0, {}, kChannelA, 500);
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_ONCE), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    std::vector<int> order;
    int wrapsSeen = 0;
    for (int ms = 0; ms < 40; ++ms) {
        vx3emu_advance(1000);
        // Reading the status field consumes the latch, so a single wrap must show up in exactly
        // one of the 40 polls.
        if (msp_GetVReg(mt.handle, MSPV_INTERRUPT_STATUS) & 0x0800)
            ++wrapsSeen;
        msp_Message m{};
        // The ring is emptied after each millisecond. Left to the end, the last six messages would
        // have overwritten the first six.
        while (msp_RetrieveMessage(mt.commands, MSP_NEXT_MESSAGE, &m) == 0)
            order.push_back(m.lib84[0]);
    }
    QCOMPARE(wrapsSeen, 1);
    QCOMPARE(order.size(), size_t(70));
    // The recorded positions run from 0 to 63 and then restart, so the 65th message read gives 0
    // and the 70th gives 5.
    for (int i = 0; i < 70; ++i)
        QCOMPARE(order[size_t(i)], i % 64);
}

void TestMt::dataRingWrapKeepsEveryMessagesWords()
{
    openRt();
    const Mt mt = openMt([](int rt) { return rt == 5; }, kMtDevice, 0, 0x0700);   // 512 data words
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 100, 20);
    for (int k = 0; k < 20; ++k) {
        std::vector<unsigned short> words(32);
        for (int i = 0; i < 32; ++i)
            words[size_t(i)] = ushort(k << 8 | i);
        // Each word carries its message number in the high byte and its position in the low byte,
        // so a misplaced or overwritten word can be traced to its message.
        addMessage(bc, frame, 1, 5, 1, 0, 0, 32, words);
    }
    runOnce(bc, frame, 50000);
    QCOMPARE(msp_GetVReg(mt.handle, MSPV_INTERRUPT_STATUS) & 0x0800, 0x0800);
    // The ring holds the last 16 messages whole; older entries show what overwrote them.
    for (int k = 4; k < 20; ++k) {
        msp_Message m{};
        QCOMPARE(msp_RetrieveMessage(mt.commands, ushort(k), &m), 0);
        QCOMPARE(int(m.data[0]), k << 8);
        QCOMPARE(int(m.data[31]), k << 8 | 31);
    }
    msp_Message first{};
    QCOMPARE(msp_RetrieveMessage(mt.commands, 0, &first), 0);
    // Message 16 starts at word 16 * 32 = 512, which wraps to 0, where message 0 had its data. The
    // old entry still points there and now yields 0x1000.
    QCOMPARE(int(first.data[0]), 16 << 8);
}

void TestMt::stopAndStacksThatDoNotFit()
{
    openRt();
    const Mt mt = openMt([](int) { return true; });
    // Every terminal is selected, so the empty ring below is due to this command and not to the
    // selection.
    QCOMPARE(msp_Command(mt.handle, 0x0040), 0);
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 100, 1);
    addMessage(bc, frame, 4, 5, 0, 1, 0, 0);
    runOnce(bc, frame);
    QCOMPARE(drain(mt.commands).size(), size_t(0));
    // The monitor's destroy order: data stack, then command stack; then reset.
    QCOMPARE(msp_DestroyHandle(mt.data), 0);
    QCOMPARE(msp_DestroyHandle(mt.commands), 0);
    // Starting needs the stacks, so it fails once they are destroyed.
    QCOMPARE(msp_Command(mt.handle, MSP_CMD_START), int(MSP_ERR_NOT_LOADED));

    // A 4096-entry command stack does not fit a 4096-word window.
    QCOMPARE(msp_SetVReg(mt.handle, MSPV_MT_CMD_STACK, 0x1800), 0);
    // Creation reports failure as handle 0, with the reason in the last error.
    QCOMPARE(msp_MTCreateStack(mt.handle), 0);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_NO_FREE_MEMORY));
    QCOMPARE(msp_SetVReg(mt.handle, MSPV_MT_DATA_STACK, 0x0400), 0);   // 4K data words
    QCOMPARE(msp_MTCreateDataStack(mt.handle), 0);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_NO_FREE_MEMORY));
}

QTEST_GUILESS_MAIN(TestMt)
#include "tst_varnix3_mt.moc"
