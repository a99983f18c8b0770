// The bus-controller engine: frames and messages, timing, passes, stops, the
// registers the polling thread watches, and the objects' lifetime.
#include "bc_poller.h"
#include "bus_fixture.h"

using namespace fixture;

// Drives the bus controller of the emulated adapter through the msp_ calls and checks what a
// polling program would read back: stack entries, registers, bus trace and counters. A typical
// test opens the controller, creates a frame, adds messages, loads the frame, starts it through
// register 3 and then moves the manual clock with vx3emu_advance. That order matters, because a
// start needs a loaded frame and a loaded frame takes no more messages. Terminal 5 answers only
// where a test calls openRt; address 7 is the absent one, which makes error word 0x1200 the
// expected result of many runs.
class TestBc : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and before each data row, so the clock, handles, counters and bus
    // trace of one case cannot leak into the next.
    void init() { startStandardLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }

    void frameToAbsentTerminalReportsNoResponseInOrder();
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once
    // per row; the two names must change together.
    void messageDurations_data();
    void messageDurations();
    void retries_data();
    void retries();
    void repeatedSlowFrameNeverLooksStalled();
    void frozenBcLooksStalledAfter100ms();
    void nPassStopRunsExactlyNPasses_data();
    void nPassStopRunsExactlyNPasses();
    void stopAfterMessageCutsThePass();
    void passCountRegisterCountsEveryCompletedPass();
    void passCountRegisterIsMissingWithoutExtensionRegisters();
    void frameLimitsAndRepeatedRunsNeverExhaustRam();
    void resetStopsAtOnceAndKeepsTheFrameReadable();
    void resetInsideAMessageAbandonsIt();
    void handleKindsAndLifetime();
    void formatMessage_data();
    void formatMessage();
    void frameCallsRefuseBadArguments();
};

// Sends one message of each basic kind (receive, transmit, mode command) to the absent terminal,
// to show that a missing answer neither stops the pass nor changes the order of entries.
void TestBc::frameToAbsentTerminalReportsNoResponseInOrder()
{
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 100, 3);
    QVERIFY(frame != 0);
    addMessage(bc, frame, 1, 7, 1, 0, 0, 2, {1, 2});
    addMessage(bc, frame, 2, 7, 2, 0, 0, 4);
    addMessage(bc, frame, 4, 7, 0, 1, 0, 0);
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_ONCE), 0);
    // Writing 0x000A to register 3 starts the loaded frame. Bit 0x0004 of register 1 stays set
    // while the controller is enabled, and a run-once frame clears it by itself at its end.
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    QVERIFY(msp_ReadReg(bc, 1) & 0x0004);
    QCOMPARE(int(msp_GetFlag(bc, MSPF_BC_PASS_IN_PROGRESS)), 1);

    vx3emu_advance(10000);
    QVERIFY(msp_ReadReg(bc, 6) & 0x0008);
    QCOMPARE(msp_ReadReg(bc, 6) & 0x0008, 0);   // seen once by this handle
    QCOMPARE(msp_ReadReg(bc, 1) & 0x0004, 0);
    QCOMPARE(msp_ReadReg(bc, 11), 0);

    msp_Message m{};
    for (int k = 0; k < 3; ++k) {
        // MSP_NEXT_MESSAGE moves a read position through the entries, and lib84[0] of a retrieved
        // record is the index of its entry, so k checks the order as well as the count.
        QCOMPARE(msp_RetrieveMessage(frame, MSP_NEXT_MESSAGE, &m), 0);
        QCOMPARE(int(m.lib84[0]), k);
        QCOMPARE(int(m.errors), 0x1200);
        QCOMPARE(int(m.wordCount), 0);
        QCOMPARE(msp_GetMessageStatus(frame, k), int(MSP_ENTRY_COMPLETE));
    }
    // Once all three entries are read the call fails instead of wrapping round; drain() relies on
    // this to end its loop.
    QCOMPARE(msp_RetrieveMessage(frame, MSP_NEXT_MESSAGE, &m), int(MSP_ERR_NO_NEXT_MESSAGE));
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_NO_NEXT_MESSAGE));
    // Entry 0 started right after the timer reset: a small time tag; 2-us unit.
    QCOMPARE(msp_ReadStackWord(frame, 0, 1), 0);
    // Word 0 of the stack entry carries the same error word as the retrieved record, with 0x8000
    // added for this finished entry.
    QCOMPARE(msp_ReadStackWord(frame, 0, 0), 0x8000 | 0x1200);
}

// Expected times are sums of 20 us words plus a wait. Absent receive: command 20 + three data
// words 60 + timeout 18.5 = 98.5 us. Answered receive: 80 + 4 us response time + 20 us status word
// = 104 us. A broadcast has no status to wait for, so it ends with its last data word at 80 us.
void TestBc::messageDurations_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("rt");      // 5 answers, 7 is absent
    QTest::addColumn<int>("wc");
    QTest::addColumn<int>("timeout"); // register 9 field
    QTest::addColumn<int>("durationNs");
    QTest::newRow("BC->RT, absent, 18.5 us") << 1 << 7 << 3 << 0 << 20000 + 60000 + 18500;
    QTest::newRow("BC->RT, absent, 130 us") << 1 << 7 << 3 << 0x600 << 20000 + 60000 + 130000;
    QTest::newRow("BC->RT, answered") << 1 << 5 << 3 << 0 << 20000 + 60000 + 4000 + 20000;
    QTest::newRow("RT->BC, answered") << 2 << 5 << 2 << 0 << 20000 + 4000 + 20000 + 40000;
    QTest::newRow("mode command, absent, 22.5 us") << 4 << 7 << 0 << 0x200 << 20000 + 22500;
    QTest::newRow("broadcast BC->RT") << 9 << 31 << 3 << 0 << 20000 + 60000;
}

// Measures each message on the bus trace, and uses a second identical message to measure the pause
// between two messages.
void TestBc::messageDurations()
{
    QFETCH(int, type);
    QFETCH(int, rt);
    QFETCH(int, wc);
    QFETCH(int, timeout);
    QFETCH(int, durationNs);
    openRt(kRtDevice);
    BcOptions options;
    options.timeout = ushort(timeout);
    const int bc = openBc(kBcDevice, options);
    const int frame = msp_CreateFrame(bc, 100, 2);
    // Keeps one element even for a word count of 0, so that addMessage passes a real pointer
    // rather than null.
    const std::vector<unsigned short> data(size_t(wc > 0 ? wc : 1), 0x1111);
    const int sa = type == 4 ? 0 : 1;
    // For type 4 the a5 argument is the mode code and the subaddress has to be 0 or 31, hence the
    // two special cases.
    const int a5 = type == 4 ? 2 : 0;
    addMessage(bc, frame, type, rt, sa, a5, 0, wc, data);
    addMessage(bc, frame, type, rt, sa, a5, 0, wc, data);
    // Recording starts after the set-up and before the run, so that trace items 0 and 1 are the
    // two messages.
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const uint64_t t0 = vx3emu_now();
    runOnce(bc, frame);
    QCOMPARE(vx3emu_bus_trace_count(0), 2);
    vx3emu_bus_item first{}, second{};
    QCOMPARE(vx3emu_bus_trace_get(0, 0, &first), 0);
    QCOMPARE(vx3emu_bus_trace_get(0, 1, &second), 0);
    QCOMPARE(first.start_us, t0);
    // The trace holds whole microseconds, so halves are cut off: 98500 ns gives t0 + 98. The pause
    // must be added before dividing: (98500 + 4000) / 1000 = 102.
    QCOMPARE(first.end_us, t0 + uint64_t(durationNs) / 1000);
    QCOMPARE(first.source_device, int(kBcDevice));
    // The next message starts 4 us after the end of this one (gap 0).
    QCOMPARE(second.start_us, t0 + (uint64_t(durationNs) + 4000) / 1000);
}

// A retry needs both a retry count in config1 (0x0010 for one, 0x0018 for two) and bit 0x0100 in
// the message's control word. In config4, 0x0100 moves the first retry to the other bus and 0x0180
// moves both. Each retry adds 0x20 to the error word, so two give 0x1240. The 0x2000 in the last
// row follows the bus the message was programmed for: its final attempt ran on channel 0, yet the
// bit is set.
void TestBc::retries_data()
{
    QTest::addColumn<int>("config1");
    QTest::addColumn<int>("config4");
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QVector<int>>("channels");
    QTest::newRow("no retry without the control bit") << 0x0010 << 0 << 0x0080 << 1 << 0x1200 << QVector<int>{0};
    QTest::newRow("one retry, same bus") << 0x0010 << 0 << 0x0180 << 2 << 0x1220 << QVector<int>{0, 0};
    QTest::newRow("two retries, first on the other bus") << 0x0018 << 0x0100 << 0x0180 << 3 << 0x1240 << QVector<int>{0, 1, 0};
    QTest::newRow("bus B, two retries on the other bus") << 0x0018 << 0x0180 << 0x0100 << 3 << 0x3240 << QVector<int>{1, 0, 0};
}

// Compares the attempts seen on the bus, with their channels and spacing, against the single entry
// the program gets to read.
void TestBc::retries()
{
    QFETCH(int, config1);
    QFETCH(int, config4);
    QFETCH(int, control);
    QFETCH(int, attempts);
    QFETCH(int, errors);
    QFETCH(QVector<int>, channels);
    BcOptions options;
    options.config1Extra = ushort(config1);
    options.config4Extra = ushort(config4);
    const int bc = openBc(kBcDevice, options);
    const int frame = msp_CreateFrame(bc, 100, 1);
    addMessage(bc, frame, 2, 7, 1, 0, 0, 1, {}, uint32_t(control));
    vx3emu_bus_trace(0, 1);
    runOnce(bc, frame);
    QCOMPARE(vx3emu_bus_trace_count(0), attempts);
    uint64_t previousEnd = 0;
    for (int i = 0; i < attempts; ++i) {
        vx3emu_bus_item item{};
        QCOMPARE(vx3emu_bus_trace_get(0, i, &item), 0);
        QCOMPARE(item.channel, channels[i]);
        if (i > 0)   // 4 us after the previous attempt (half microseconds truncated)
            QVERIFY(item.start_us >= previousEnd + 4 && item.start_us <= previousEnd + 5);
        previousEnd = item.end_us;
    }
    msp_Message m{};
    // All attempts share entry 0, so the retry count is visible to the program only through the
    // error word.
    QCOMPARE(msp_RetrieveMessage(frame, 0, &m), 0);
    QCOMPARE(int(m.errors), errors);
}

// Both messages are over within the first millisecond of a 1 s period, and the bus is then idle
// for far longer than the poller's 100 ms stall limit. The test passes only if register 3 or 11
// keeps changing during that idle time, since those changes are what restart the poller's
// measurement.
void TestBc::repeatedSlowFrameNeverLooksStalled()
{
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 10000, 2);   // 1 s
    addMessage(bc, frame, 1, 7, 1, 0, 0, 1, {1});
    addMessage(bc, frame, 1, 7, 2, 0, 0, 1, {1});
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_REPEAT), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    // The poller reads the time tag unit once, in its constructor, so it must be created after
    // openBc has programmed it. With 2 us ticks the 16-bit counter wraps after about 131 ms, which
    // leaves room to measure 100 ms across one wrap.
    BcPoller poller(bc);
    for (int ms = 0; ms < 5000; ++ms) {
        vx3emu_advance(1000);
        QVERIFY2(poller.step(), qPrintable(QString("stall rule fired at %1 ms").arg(ms)));
    }
    // Passes start at 0, 1, 2, 3 and 4 s, which makes five; a sixth would start just at the end of
    // the 5 s, so either count is accepted.
    QVERIFY2(poller.passCount == 5 || poller.passCount == 6, qPrintable(QString::number(poller.passCount)));
}

// The counterpart of the test above: with the controller frozen, registers 3 and 11 stand still
// while the time tag runs on, and the poller has to notice.
void TestBc::frozenBcLooksStalledAfter100ms()
{
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 10000, 1);
    addMessage(bc, frame, 1, 7, 1, 0, 0, 1, {1});
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_REPEAT), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    BcPoller poller(bc);
    // Lets the poller see a healthy controller first, so that its time base is fresh when the
    // freeze begins.
    for (int ms = 0; ms < 50; ++ms) {
        vx3emu_advance(1000);
        QVERIFY(poller.step());
    }
    QCOMPARE(vx3emu_force(kBcDevice, VX3EMU_FREEZE_BC, 1), 0);
    int firedAfter = -1;
    for (int ms = 1; ms <= 200 && firedAfter < 0; ++ms) {
        vx3emu_advance(1000);
        if (!poller.step())
            firedAfter = ms;
    }
    // The poller fires only when more than 100000 us have passed. With 1 ms steps, exactly 100 ms
    // is not enough and 101 is the first possible value; one more step is allowed for when the
    // registers last changed.
    QVERIFY2(firedAfter > 100 && firedAfter <= 102, qPrintable(QString::number(firedAfter)));
    QVERIFY(msp_ReadReg(bc, 1) & 0x0004);   // still enabled: it is stuck, not stopped

    // Thawed, it picks up where it stood.
    QCOMPARE(vx3emu_force(kBcDevice, VX3EMU_FREEZE_BC, 0), 0);
    vx3emu_stats before{};
    vx3emu_get_stats(kBcDevice, &before);
    // The advance is one full period long, so it holds exactly one further pass wherever in its
    // wait the controller was frozen.
    vx3emu_advance(1'000'000);
    vx3emu_stats after{};
    vx3emu_get_stats(kBcDevice, &after);
    QCOMPARE(after.bc_passes, before.bc_passes + 1);
}

// The period decides which branch of the poller's stop logic runs. At 50 (5 ms) the controller
// idles between passes, so the stop is requested after the last one. At 1 (100 us) against 20
// messages spaced 100 us apart, the frame takes about 2 ms and passes follow back to back, so the
// last pass is already running when the previous one is noticed.
void TestBc::nPassStopRunsExactlyNPasses_data()
{
    QTest::addColumn<int>("period");     // 100-us units
    QTest::addColumn<int>("messages");
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("passes");
    QTest::newRow("period longer than the frame") << 50 << 3 << 0 << 3;
    QTest::newRow("period shorter than the frame") << 1 << 20 << 100 << 3;
    QTest::newRow("two passes, period longer") << 50 << 3 << 0 << 2;
    QTest::newRow("two passes, period shorter") << 1 << 20 << 100 << 2;
}

// Counts the passes in three independent ways: by the poller, by the emulator's statistics and by
// how often entry 0 was written anew.
void TestBc::nPassStopRunsExactlyNPasses()
{
    QFETCH(int, period);
    QFETCH(int, messages);
    QFETCH(int, gap);
    QFETCH(int, passes);
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, ushort(period), messages);
    for (int k = 0; k < messages; ++k)
        addMessage(bc, frame, 1, 7, 1, 0, 0, 1, {1}, kChannelA, gap);
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_REPEAT), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    BcPoller poller(bc, passes);
    int entryZeroRewrites = 0;
    // Polling each millisecond is fast enough to see every pass separately, because the shortest
    // frame in the table lasts about 2 ms.
    for (int ms = 0; ms < 200 && !poller.stopEventPosted; ++ms) {
        vx3emu_advance(1000);
        const bool enabled = poller.step();
        msp_Message m{};
        // The entries are emptied on each round; otherwise a later pass would overwrite entry 0
        // before it was counted.
        while (msp_RetrieveMessage(frame, MSP_NEXT_MESSAGE, &m) == 0)
            entryZeroRewrites += m.lib84[0] == 0 ? 1 : 0;
        if (!enabled)
            break;
    }
    QVERIFY(poller.stopEventPosted);
    QCOMPARE(msp_WriteReg(bc, 3, 0x0001), 0);   // the window's stop() after the posted event
    // Gives an unwanted extra pass 100 ms to show up before the counters are read.
    vx3emu_advance(100000);
    vx3emu_stats stats{};
    QCOMPARE(vx3emu_get_stats(kBcDevice, &stats), 0);
    QCOMPARE(int(stats.bc_passes), passes);
    QCOMPARE(entryZeroRewrites, passes);
    QCOMPARE(poller.passCount, passes);
    // The message total also catches an extra pass that was started and then cut, which a count of
    // completed passes would miss.
    QCOMPARE(int(stats.bc_messages), passes * messages);
}

// A gap of 1000 puts the message starts 1 ms apart, so the stop request can be placed inside the
// second message.
void TestBc::stopAfterMessageCutsThePass()
{
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 100, 3);
    for (int k = 0; k < 3; ++k)
        addMessage(bc, frame, 1, 7, 1, 0, 0, 1, {1}, kChannelA, 1000);
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_REPEAT), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    vx3emu_advance(1020);   // message 1 is on the bus (1000..1058.5)
    // Command 0x0040 ends the run after the current message, not at the end of the pass.
    QCOMPARE(msp_WriteReg(bc, 3, 0x0040), 0);
    QVERIFY(msp_ReadReg(bc, 1) & 0x0004);    // it finishes the message first
    vx3emu_advance(100);
    QCOMPARE(msp_ReadReg(bc, 1) & 0x0004, 0);
    QCOMPARE(msp_ReadReg(bc, 6) & 0x0008, 0);   // a cut pass is no completed pass
    // Messages 0 and 1 have entries; the third was never sent, so its entry stays empty.
    QCOMPARE(drain(frame).size(), size_t(2));
    QCOMPARE(msp_GetMessageStatus(frame, 2), int(MSP_ENTRY_EMPTY));
}

// A reader that comes late sees one pass bit for many passes; the count register tells
// how many passes the frame completed since the start, whatever the reader missed.
void TestBc::passCountRegisterCountsEveryCompletedPass()
{
    const int bc = openBc();
    // The last message ends about 259 us into each pass, which leaves the rest of the millisecond
    // idle.
    const int frame = msp_CreateFrame(bc, 10, 3);   // a pass each millisecond
    for (int k = 0; k < 3; ++k)
        addMessage(bc, frame, 1, 7, 1, 0, 0, 1, {1}, kChannelA, 100);
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_REPEAT), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    QCOMPARE(msp_ReadReg(bc, MSP_REG_BC_PASS_COUNT), 0);

    vx3emu_advance(10'500);
    vx3emu_stats stats{};
    vx3emu_get_stats(kBcDevice, &stats);
    // Passes start at 0, 1, ... 10 ms, and the eleventh is complete at about 10.26 ms, before the
    // clock stops at 10.5 ms.
    QCOMPARE(stats.bc_passes, uint64_t(11));
    QCOMPARE(msp_ReadReg(bc, MSP_REG_BC_PASS_COUNT), 11);
    QCOMPARE(msp_GetLastError(), 0);
    QVERIFY(msp_ReadReg(bc, 6) & 0x0008);   // the latch: once for the eleven
    QCOMPARE(msp_ReadReg(bc, 6) & 0x0008, 0);
    QCOMPARE(msp_ReadReg(bc, MSP_REG_BC_PASS_COUNT), 11);   // reading consumes nothing

    // A pass cut short after its first message does not count; the stop keeps the count.
    vx3emu_advance(510);   // pass 12 began at 11 ms: its message 0 is on the bus
    QCOMPARE(msp_WriteReg(bc, 3, 0x0040), 0);
    vx3emu_advance(5000);
    QCOMPARE(msp_ReadReg(bc, 1) & 0x0004, 0);
    QCOMPARE(msp_ReadReg(bc, MSP_REG_BC_PASS_COUNT), 11);

    // A reset keeps it too (the program reads it after stopping); the next mode selection
    // forgets it, and the next run counts from 0.
    QCOMPARE(msp_WriteReg(bc, 3, MSP_CMD_RESET), 0);
    QCOMPARE(msp_ReadReg(bc, MSP_REG_BC_PASS_COUNT), 11);
    QCOMPARE(msp_SelectMode(bc, MSP_MODE_BC), 0);
    QCOMPARE(msp_ReadReg(bc, MSP_REG_BC_PASS_COUNT), 0);
    // A new frame is needed here because the mode selection has invalidated the old one.
    const int next = msp_CreateFrame(bc, 10, 1);
    addMessage(bc, next, 1, 7, 1, 0, 0, 1, {1});
    QCOMPARE(msp_LoadFrame(next, MSP_BC_REPEAT), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    vx3emu_advance(2'500);
    // Starts at 0, 1 and 2 ms fall within the 2.5 ms.
    QCOMPARE(msp_ReadReg(bc, MSP_REG_BC_PASS_COUNT), 3);
}

// Uses the VXI adapter, which lacks this register. The read gives 0xFFFF, so a caller has to look
// at msp_GetLastError to tell a missing register from a count.
void TestBc::passCountRegisterIsMissingWithoutExtensionRegisters()
{
    const int bc = openBc(kVxi8347);
    const int frame = msp_CreateFrame(bc, 10, 1);
    addMessage(bc, frame, 1, 7, 1, 0, 0, 1, {1});
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_REPEAT), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    vx3emu_advance(3'000);
    QCOMPARE(msp_ReadReg(bc, MSP_REG_BC_PASS_COUNT), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INVALID_PARAMETER));
    QVERIFY(msp_ReadReg(bc, 6) & 0x0008);   // the latch is all such an adapter offers
}

// Covers two separate limits: the number of entries a frame may have, which register 7 sets, and
// the adapter RAM that messages use up.
void TestBc::frameLimitsAndRepeatedRunsNeverExhaustRam()
{
    int bc = openBc();
    QCOMPARE(msp_CreateFrame(bc, 100, 65), 0);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_FRAME_EXCEEDS_SIZE_LIMIT));
    QVERIFY(msp_CreateFrame(bc, 100, 64) != 0);
    QCOMPARE(msp_CreateFrame(bc, 100, 0), 0);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INVALID_PARAMETER));

    // Every run programs the adapter again and never deletes a frame or message;
    // each run takes well over a third of the 4096-word RAM.
    const std::vector<unsigned short> data(32, 0xAAAA);
    for (int run = 0; run < 100; ++run) {
        QCOMPARE(msp_WriteReg(bc, 3, 1), 0);
        // This mode selection is what frees the objects of the previous run. Without it the RAM
        // would be used up by the third run.
        QCOMPARE(msp_SelectMode(bc, MSP_MODE_BC), 0);
        const int frame = msp_CreateFrame(bc, 100, 32);
        QVERIFY2(frame != 0, qPrintable(QString("run %1: error %2").arg(run).arg(msp_GetLastError())));
        for (int k = 0; k < 32; ++k)
            addMessage(bc, frame, 1, 7, 1, 0, 0, 32, data);
        // The default 10 ms would be too short: 32 messages of 678.5 us with 4 us between them
        // take nearly 22 ms.
        runOnce(bc, frame, 50000);
        QCOMPARE(drain(frame).size(), size_t(32));
    }
    // A frame bigger than the adapter RAM gives 20.
    QCOMPARE(msp_WriteReg(bc, 7, 0x8000 | 0x6000), 0);
    QCOMPARE(msp_SelectMode(bc, MSP_MODE_BC), 0);
    // With 0x6000 set in register 7 the adapter accepts 512 entries, where the default setting
    // refused 65.
    const int big = msp_CreateFrame(bc, 100, 512);
    QVERIFY(big != 0);
    int messages = 0;
    msp_Message record{};
    msp_FormatMessage(&record, 1, 5, 1, 0, 0, 32, data.data(), kChannelA);
    // Messages use RAM as soon as they are created, so there is no need to add them to the frame.
    // The error has to be read right after the loop, while the failed call is still the last one.
    while (msp_CreateMessage(bc, &record) != 0)
        ++messages;
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_NO_FREE_MEMORY));
    QVERIFY(messages > 10);
}

// A reset ends the run without giving up the objects; only the next mode selection does that. A
// reader may therefore still fetch results after a stop.
void TestBc::resetStopsAtOnceAndKeepsTheFrameReadable()
{
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 20, 2);
    addMessage(bc, frame, 1, 7, 1, 0, 0, 1, {1});
    const int msg = addMessage(bc, frame, 1, 7, 2, 0, 0, 1, {1});
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_REPEAT), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    vx3emu_advance(5000);
    QVERIFY(msp_ReadReg(bc, 1) & 0x0004);
    QCOMPARE(msp_Command(bc, MSP_CMD_RESET), 0);
    QCOMPARE(msp_ReadReg(bc, 1) & 0x0004, 0);
    vx3emu_stats before{};
    vx3emu_get_stats(kBcDevice, &before);
    // Two and a half periods pass here, so a controller that was still running would raise the
    // message count.
    vx3emu_advance(5000);
    vx3emu_stats after{};
    vx3emu_get_stats(kBcDevice, &after);
    QCOMPARE(after.bc_messages, before.bc_messages);

    // The trace watcher still reads the frame after the reset.
    QCOMPARE(msp_GetFrameProp(frame, MSP_FRAMEPROP_ENTRIES), 2);
    QCOMPARE(msp_GetFrameProp(frame, MSP_FRAMEPROP_PERIOD), 20);
    msp_Message m{};
    QCOMPARE(msp_RetrieveMessage(frame, 1, &m), 0);
    QCOMPARE(int(m.errors), 0x1200);
    QVERIFY(!drain(frame).empty());

    // The next mode selection reclaims them.
    QCOMPARE(msp_SelectMode(bc, MSP_MODE_BC), 0);
    // A failed property query returns 0, which could pass for a value, so the error code is
    // checked as well.
    QCOMPARE(msp_GetFrameProp(frame, 0), 0);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));
    QCOMPARE(msp_RetrieveMessage(frame, MSP_NEXT_MESSAGE, &m), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));
    QCOMPARE(msp_DestroyHandle(msg), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));
}

// Stops in the middle of a message, where neither side may be left with a half-finished result.
void TestBc::resetInsideAMessageAbandonsIt()
{
    openRt(kRtDevice);
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 100, 1);
    addMessage(bc, frame, 1, 5, 1, 0, 0, 2, {0x1234, 0x5678});
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_ONCE), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    // The command takes 20 us and the two data words 40 us, so at 50 us the second data word is on
    // the bus and the terminal has not yet answered.
    vx3emu_advance(50);   // the message lasts 84 us
    QCOMPARE(msp_GetMessageStatus(frame, 0), int(MSP_ENTRY_IN_PROGRESS));
    QCOMPARE(msp_Command(bc, MSP_CMD_RESET), 0);
    vx3emu_advance(1000);
    // The entry goes back to empty rather than keeping an error, so a reader does not take the
    // abandoned message for a result.
    QCOMPARE(msp_GetMessageStatus(frame, 0), int(MSP_ENTRY_EMPTY));
    vx3emu_stats rt{};
    vx3emu_get_stats(kRtDevice, &rt);
    QCOMPARE(int(rt.rt_entries), 0);   // the terminal never saw the end of it
}

// Checks how handles are refused: by kind, by zero value, by age and by owning adapter, each with
// its own error code where the program can tell them apart.
void TestBc::handleKindsAndLifetime()
{
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 100, 2);
    const int msg = addMessage(bc, frame, 1, 7, 1, 0, 0, 1, {1});
    QCOMPARE(msp_ReadReg(frame, 1), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_ILLEGAL_HANDLE_TYPE));
    QCOMPARE(msp_LoadFrame(msg, 0), int(MSP_ERR_ILLEGAL_HANDLE_TYPE));
    QCOMPARE(msp_LoadFrame(0, 0), int(MSP_ERR_INVALID_FRAME_HANDLE));
    QCOMPARE(msp_AddMessage(frame, 0, 0), int(MSP_ERR_INVALID_MESSAGE_HANDLE));
    // An adapter handle is given back with msp_Close; msp_DestroyHandle takes only the objects
    // created on an adapter.
    QCOMPARE(msp_DestroyHandle(bc), int(MSP_ERR_ILLEGAL_HANDLE_TYPE));
    // The record pointer is null too, yet the error names the handle, so the handle is checked
    // first.
    QCOMPARE(msp_RetrieveMessage(0x05000FFF, 0, nullptr), int(MSP_ERR_INVALID_RAM_HANDLE));

    // Reset keeps the objects, a message can still be added (the frame is not loaded).
    QCOMPARE(msp_Command(bc, MSP_CMD_RESET), 0);
    // The same message may fill several entries of a frame. This second use also fills the frame's
    // two places, so the next add is refused.
    QCOMPARE(msp_AddMessage(frame, msg, 0), 0);
    QCOMPARE(msp_GetFrameProp(frame, MSP_FRAMEPROP_ENTRIES), 2);
    QCOMPARE(msp_AddMessage(frame, msg, 0), int(MSP_ERR_INDEX_OUT_OF_RANGE));

    QCOMPARE(msp_SelectMode(bc, MSP_MODE_BC), 0);
    QCOMPARE(msp_AddMessage(frame, msg, 0), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));
    const int frame2 = msp_CreateFrame(bc, 100, 1);
    // A new frame does not bring an old message back to life: the mode selection ended the
    // message's lifetime along with that of its own frame.
    QCOMPARE(msp_AddMessage(frame2, msg, 0), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));

    // A destroyed message leaves its frame unable to run instead of reading freed RAM.
    const int msg2 = addMessage(bc, frame2, 1, 7, 1, 0, 0, 1, {1});
    QCOMPARE(msp_DestroyHandle(msg2), 0);
    QCOMPARE(msp_LoadFrame(frame2, MSP_BC_ONCE), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));
    // The refused load leaves no frame loaded, so a start has nothing to run.
    QCOMPARE(msp_Command(bc, MSP_CMD_START), int(MSP_ERR_NOT_LOADED));

    // A message of another adapter cannot join the frame.
    const int other = openBc(k2614);
    const int foreignFrame = msp_CreateFrame(other, 100, 1);
    msp_Message record{};
    msp_FormatMessage(&record, 2, 5, 1, 0, 0, 1, nullptr, kChannelA);
    const int foreign = msp_CreateMessage(other, &record);
    QVERIFY(foreignFrame != 0 && foreign != 0);
    QCOMPARE(msp_AddMessage(frame2, foreign, 0), int(MSP_ERR_ILLEGAL_HANDLE_TYPE));

    // Closing the adapter reclaims everything it created.
    QCOMPARE(msp_Close(other), 0);
    QCOMPARE(msp_GetFrameProp(foreignFrame, 0), 0);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));
}

// A command word is terminal << 11, transmit bit 0x0400, subaddress << 5 and word count or mode
// code. For terminal 5, subaddress 2, 3 words to send: 0x2800 + 0x0400 + 0x0040 + 3 = 0x2C43. A
// count of 32 is coded as 0, hence 0x2820 in the first row.
void TestBc::formatMessage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("rt");
    QTest::addColumn<int>("sa");
    QTest::addColumn<int>("a5");
    QTest::addColumn<int>("a6");
    QTest::addColumn<int>("wc");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("command2");
    QTest::addColumn<int>("wordCount");
    QTest::newRow("BC->RT, 32 words") << 1 << 5 << 1 << 0 << 0 << 32 << 0x80u << 0 << 0x2820 << 0 << 32;
    QTest::newRow("RT->BC") << 2 << 5 << 2 << 0 << 0 << 3 << 0x80u << 0 << 0x2C43 << 0 << 3;
    // In this type rt and sa name the sender, a5 and a6 the receiver. The receive command comes
    // first (0x2844 for terminal 5), the transmit command second (0x1C24 for terminal 3).
    QTest::newRow("RT->RT 3 to 5") << 3 << 3 << 1 << 5 << 2 << 4 << 0x80u << 0 << 0x2844 << 0x1C24 << 4;
    QTest::newRow("mode 2") << 4 << 5 << 0 << 2 << 0 << 0 << 0x80u << 0 << 0x2C02 << 0 << 0;
    QTest::newRow("mode 17 with data") << 5 << 5 << 31 << 17 << 0x1234 << 0 << 0x80u << 0 << 0x2BF1 << 0 << 1;
    QTest::newRow("mode 16 from the RT") << 6 << 5 << 0 << 16 << 0 << 0 << 0x80u << 0 << 0x2C10 << 0 << 1;
    QTest::newRow("broadcast BC->RT") << 9 << 31 << 3 << 0 << 0 << 2 << 0x80u << 0 << 0xF862 << 0 << 2;
    QTest::newRow("broadcast RT->RT") << 11 << 3 << 1 << 31 << 2 << 4 << 0x80u << 0 << 0xF844 << 0x1C24 << 4;
    QTest::newRow("broadcast mode 1") << 12 << 31 << 0 << 1 << 0 << 0 << 0x80u << 0 << 0xFC01 << 0 << 0;
    QTest::newRow("broadcast mode 17") << 13 << 31 << 0 << 17 << 7 << 0 << 0x80u << 0 << 0xF811 << 0 << 1;
    // From here on, rows with error 50 leave the remaining columns at 0, as the test returns
    // before reading them. Flag 0x10000 in the next row turns address 31 into an ordinary
    // terminal.
    QTest::newRow("rt 31 while group messages are used") << 2 << 31 << 1 << 0 << 0 << 1 << 0x80u << 50 << 0 << 0 << 0;
    QTest::newRow("rt 31 as an ordinary address") << 2 << 31 << 1 << 0 << 0 << 1 << 0x10080u << 0 << 0xFC21 << 0 << 1;
    QTest::newRow("subaddress 0 for data") << 1 << 5 << 0 << 0 << 0 << 1 << 0x80u << 50 << 0 << 0 << 0;
    // Mode codes from 16 up carry a data word, so they need a type with data, as in the rows for
    // modes 16 and 17.
    QTest::newRow("mode code 16 without data type") << 4 << 5 << 0 << 16 << 0 << 0 << 0x80u << 50 << 0 << 0 << 0;
    QTest::newRow("word count 33") << 2 << 5 << 1 << 0 << 0 << 33 << 0x80u << 50 << 0 << 0 << 0;
    QTest::newRow("unknown type") << 7 << 5 << 1 << 0 << 0 << 1 << 0x80u << 50 << 0 << 0 << 0;
}

void TestBc::formatMessage()
{
    QFETCH(int, type);
    QFETCH(int, rt);
    QFETCH(int, sa);
    QFETCH(int, a5);
    QFETCH(int, a6);
    QFETCH(int, wc);
    QFETCH(uint, flags);
    QFETCH(int, error);
    QFETCH(int, command);
    QFETCH(int, command2);
    QFETCH(int, wordCount);
    const unsigned short data[32] = {0xBEEF, 2, 3};
    msp_Message record{};
    // A non-zero start value proves that formatting clears the field instead of leaving it as it
    // was.
    record.status = 0x5555;
    QCOMPARE(msp_FormatMessage(&record, type, uchar(rt), uchar(sa), uchar(a5), ushort(a6), uchar(wc), data, flags), error);
    QCOMPARE(msp_GetLastError(), error);
    if (error != 0)
        return;
    QCOMPARE(int(record.format), type);
    QCOMPARE(int(record.command), command);
    QCOMPARE(int(record.command2), command2);
    QCOMPARE(int(record.wordCount), wordCount);
    QCOMPARE(int(record.status), 0);
    // The flags are split over two fields: 0x10080 gives 0x0080 in lib4 and 1 in lib84[0]. After a
    // retrieval the same lib84[0] holds the entry index instead.
    QCOMPARE(int(record.lib4), int(flags & 0xFFFF));
    QCOMPARE(int(record.lib84[0]), int(flags >> 16));
    // Data messages copy their words from the array, while a mode command with data takes its one
    // word from a6.
    if (type == 1 || type == 9)
        QCOMPARE(int(record.data[0]), 0xBEEF);
    if (type == 5 || type == 13)
        QCOMPARE(int(record.data[0]), a6);

    // The library takes the record as formatted, and refuses a tampered one.
    const int bc = openBc();
    QVERIFY(msp_CreateMessage(bc, &record) != 0);
    // The word count no longer matches the one coded in the command word, which is how the library
    // notices the change.
    record.wordCount = ushort(record.wordCount + 1);
    QCOMPARE(msp_CreateMessage(bc, &record), 0);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INVALID_MESSAGE_FORMAT));
}

// Goes through the states in order (no mode, wrong mode, empty frame, loaded frame), because each
// refusal can only be seen while the adapter is in that state.
void TestBc::frameCallsRefuseBadArguments()
{
    const int h = openAdapter(kBcDevice);
    QCOMPARE(msp_CreateFrame(h, 100, 1), 0);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_MODE_NOT_SELECTED));
    QCOMPARE(msp_SelectMode(h, MSP_MODE_RT), 0);
    QCOMPARE(msp_CreateFrame(h, 100, 1), 0);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INCOMPATIBLE_MODE));
    QCOMPARE(msp_SelectMode(h, MSP_MODE_BC), 0);
    const int frame = msp_CreateFrame(h, 100, 1);
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_ONCE), int(MSP_ERR_EMPTY_FRAME));
    addMessage(h, frame, 2, 5, 1, 0, 0, 1);
    QCOMPARE(msp_LoadFrame(frame, 1), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_ONCE), 0);
    msp_Message record{};
    msp_FormatMessage(&record, 2, 5, 1, 0, 0, 1, nullptr, kChannelA);
    // Loading closes the frame to further messages, even though it has not been started.
    QCOMPARE(msp_AddMessage(frame, msp_CreateMessage(h, &record), 0), int(MSP_ERR_HANDLE_IN_USE));
    QCOMPARE(msp_GetFrameProp(frame, 2), 0);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INVALID_PARAMETER));
    // A failed read returns 0xFFFF, which a stack word could also hold, so only the error code is
    // conclusive. The frame has one entry, so index 1 is already out of range.
    QCOMPARE(msp_ReadStackWord(frame, 1, 0), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INDEX_OUT_OF_RANGE));
    QCOMPARE(msp_ReadStackWord(frame, 0, 4), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INVALID_PARAMETER));
    msp_Message m{};
    QCOMPARE(msp_RetrieveMessage(frame, 1, &m), int(MSP_ERR_INDEX_OUT_OF_RANGE));
    QCOMPARE(msp_RetrieveMessage(frame, 0, nullptr), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(msp_FormatMessage(nullptr, 1, 5, 1, 0, 0, 1, nullptr, 0), int(MSP_ERR_INVALID_PARAMETER));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is declared in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestBc)
#include "tst_varnix3_bc.moc"
