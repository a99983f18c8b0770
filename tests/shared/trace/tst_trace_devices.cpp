// The trace devices against the emulated adapters: what they read, what they refuse,
// the roll-over bits and the terminal's table of data buffers.
#include "framework/core/base/text.h"
#include "framework/core/msp_error.h"
#include "shared/trace/device.h"
#include "shared/trace/message.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/test_main.h"

#include <memory>

using namespace fixture;

namespace {

// Takes ownership of the raw pointer from createDevice. A device that cannot be set up makes
// createDevice throw, so the result needs no null check in these tests.
std::unique_ptr<trace::Device> make(uint16_t mode, int handle, int stack)
{
    return std::unique_ptr<trace::Device>(trace::createDevice(mode, handle, stack, nullptr));
}

// Gives the text of the std::runtime_error that stops a device from being made, or a null string
// if it was made, in which case the device is destroyed at once. An exception of another type
// passes through and fails the calling test.
QString refusal(uint16_t mode, int handle, int stack)
{
    try {
        make(mode, handle, stack);
    } catch (const std::runtime_error& e) {
        return to_qstring(e.what());
    }
    return QString();
}

// Expected texts take the library's part from the same msp::error_text, so the tests fix the
// wording around it but not the library's own.
QString libraryText(int code)
{
    return to_qstring(msp::error_text(code));
}

// Sets the command word alone. The constructor leaves the other library fields unset, so a test
// may use the result only where the command decides the answer.
trace::Message command(uint16_t word)
{
    trace::Message m;
    m.command = word;
    return m;
}

} // namespace

// Builds trace devices through createDevice on emulated adapters and checks what they learn at
// construction, what they refuse and what they remember while polling. Most tests open an adapter
// with the fixture's helpers, then pass its handle and stack to make() or refusal(). Order matters
// where a test injects a fault, which must be armed after the adapter is set up, and where a read
// clears what it reports or a slot remembers the previous call.
class TestTraceDevices : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() before each data row, so a row starts with the library started anew,
    // while cleanupTestCase() runs once after the last test.
    void init() { startLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }
    void modeBitsChooseTheDevice_data();
    void modeBitsChooseTheDevice();
    void timerUnitFromTheAdapter_data();
    void timerUnitFromTheAdapter();
    void stackSizeFromTheAdapter_data();
    void stackSizeFromTheAdapter();
    void controllerStackIsTheFrame();
    void busTypeFromTheDescription();
    void libraryFailuresAreRefused_data();
    void libraryFailuresAreRefused();
    void emptyFrameIsRefused();
    void rollOverBitsAreSeenOnce();
    void terminalBufferSlots_data();
    void terminalBufferSlots();
    void resetForgetsThePoll();
};

// Where several mode bits are set, the monitor's bit 4 wins, then the terminal's bit 2: 5 = 4 + 1
// gives 4, and 3 = 2 + 1 gives 2.
void TestTraceDevices::modeBitsChooseTheDevice_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("deviceMode");
    QTest::newRow("monitor") << 4 << 4;
    QTest::newRow("monitor and controller (5)") << 5 << 4;
    QTest::newRow("monitor and terminal (6)") << 6 << 4;
    QTest::newRow("terminal and controller (3)") << 3 << 2;
    QTest::newRow("terminal") << 2 << 2;
    QTest::newRow("controller") << 1 << 1;
}

void TestTraceDevices::modeBitsChooseTheDevice()
{
    QFETCH(int, mode);
    // One adapter that answers every question of the three kinds: a BC with a frame,
    // whose register 7 also names a terminal and a monitor stack.
    const Bc bc = openBc(3);
    addMessage(bc, 1, 5, 1, 0, 2);
    const auto device = make(uint16_t(mode), bc.handle, bc.frame);
    QTEST(int(device->mode()), "deviceMode");
    QCOMPARE(device->handle(), bc.handle);
    QCOMPARE(device->stack(), bc.frame);
}

// The field holds a code in bits 7 to 9, and each step halves the unit: 0x180 >> 7 = 3, and 64 >>
// 3 = 8 us. Codes 6 and 7 have no unit; a 0 in the second column means that the device must be
// refused.
void TestTraceDevices::timerUnitFromTheAdapter_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("unit");
    QTest::newRow("64 us") << 0x000 << 64;
    QTest::newRow("32 us") << 0x080 << 32;
    QTest::newRow("16 us") << 0x100 << 16;
    QTest::newRow("8 us") << 0x180 << 8;
    QTest::newRow("4 us") << 0x200 << 4;
    QTest::newRow("2 us") << 0x280 << 2;
    QTest::newRow("outside the table") << 0x300 << 0;
    QTest::newRow("outside the table, last") << 0x380 << 0;
}

void TestTraceDevices::timerUnitFromTheAdapter()
{
    QFETCH(int, field);
    QFETCH(int, unit);
    const Mt mt = openMt(0, uint16_t(field));
    if (unit == 0) {
        // Every time in a trace is a multiple of the unit: no trace starts without one.
        QCOMPARE(refusal(4, mt.handle, mt.commands),
                 QStringLiteral("Не могу узнать разрешение таймера: недопустимое значение 0x%1").arg(field, 0, 16));
        return;
    }
    QCOMPARE(make(4, mt.handle, mt.commands)->timerUnit(), uint32_t(unit));
}

// The two modes keep their size code in different bits and scale it differently. The monitor's
// starts at bit 11 and each step multiplies by 4: 0x1000 is code 2, 64 * 16 = 1024. The terminal's
// starts at bit 13 and each step doubles: 0x6000 is code 3, 64 * 8 = 512.
void TestTraceDevices::stackSizeFromTheAdapter_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("field");
    QTest::addColumn<uint>("entries");
    QTest::newRow("monitor 64") << 4 << 0x0000 << 64u;
    QTest::newRow("monitor 256") << 4 << 0x0800 << 256u;
    QTest::newRow("monitor 1024") << 4 << 0x1000 << 1024u;
    QTest::newRow("monitor 4096") << 4 << 0x1800 << 4096u;
    QTest::newRow("terminal 64") << 2 << 0x0000 << 64u;
    QTest::newRow("terminal 128") << 2 << 0x2000 << 128u;
    QTest::newRow("terminal 256") << 2 << 0x4000 << 256u;
    QTest::newRow("terminal 512") << 2 << 0x6000 << 512u;
}

void TestTraceDevices::stackSizeFromTheAdapter()
{
    QFETCH(int, mode);
    QFETCH(int, field);
    // The sizes are read from the register, whatever stack the window created.
    const int h = open(kMtDevice);
    QCOMPARE(msp_SelectMode(h, mode == 4 ? MSP_MODE_MT : MSP_MODE_RT), 0);
    // Each mode has its own register for the size, so the field must go to the one the device
    // under test will read.
    QCOMPARE(msp_SetVReg(h, mode == 4 ? MSPV_MT_CMD_STACK : uint32_t(mspR_COMMAND_STACK_SIZE), ushort(field)), 0);
    QTEST(make(uint16_t(mode), h, 0)->stackSize(), "entries");
}

void TestTraceDevices::controllerStackIsTheFrame()
{
    // The frame has 5 messages, a size none of the register codes can give, so the answer must
    // come from the frame itself. The field 0x0180 is the code for 8 us.
    const Bc bc = openBc(5, 0, 0x0180);
    for (int i = 0; i < 5; ++i)
        addMessage(bc, 4, 5, 0, 2, 0);
    const auto device = make(1, bc.handle, bc.frame);
    QCOMPARE(device->stackSize(), 5u);
    QCOMPARE(device->timerUnit(), 8u);
}

void TestTraceDevices::busTypeFromTheDescription()
{
    QCOMPARE(make(4, openMt().handle, 0)->busType(), int(msp_Bus_PCI));
    QCOMPARE(make(4, openMt(0, kUnit2us, kUsbDevice).handle, 0)->busType(), int(msp_Bus_USB));
}

// Several reads go through the same library function, so a row names both the function and which
// of its calls fails. For a terminal the third msp_GetVReg reads the timer unit; changing the
// order of reads in a device moves these numbers. The %1 stays open until the test fills in the
// library's error text.
void TestTraceDevices::libraryFailuresAreRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("nth");
    QTest::addColumn<QString>("text");
    const QString size = QStringLiteral("Не могу узнать размер стека команд: %1");
    const QString unit = QStringLiteral("Не могу узнать разрешение таймера: %1");
    const QString info = QStringLiteral("Не получить описание устройства: %1");
    const QString config2 = QStringLiteral("Не могу прочитать регистр CONFIG2: %1");
    // The order of the reads: monitor size, unit, description; terminal size, CONFIG2,
    // description, unit; controller frame, unit, description.
    QTest::newRow("monitor stack size") << 4 << "msp_GetVReg" << 1 << size;
    QTest::newRow("monitor unit") << 4 << "msp_GetVReg" << 2 << unit;
    QTest::newRow("monitor description") << 4 << "msp_GetDeviceInfo" << 1 << info;
    // The description takes two library calls, and a failure of either gives the same text.
    QTest::newRow("monitor device number") << 4 << "msp_GetDeviceNo" << 1 << info;
    QTest::newRow("terminal stack size") << 2 << "msp_GetVReg" << 1 << size;
    QTest::newRow("terminal CONFIG2") << 2 << "msp_GetVReg" << 2 << config2;
    QTest::newRow("terminal unit") << 2 << "msp_GetVReg" << 3 << unit;
    QTest::newRow("controller frame") << 1 << "msp_GetFrameProp" << 1 << size;
    QTest::newRow("controller unit") << 1 << "msp_GetVReg" << 1 << unit;
}

void TestTraceDevices::libraryFailuresAreRefused()
{
    QFETCH(int, mode);
    QFETCH(QString, call);
    QFETCH(int, nth);
    QFETCH(QString, text);
    const Bc bc = openBc(2);
    // The frame needs a message: an empty one would be refused for its size before the
    // controller's later reads are reached.
    addMessage(bc, 4, 5, 0, 2, 0);
    // Armed only now, because a library call made while the adapter is being set up could
    // otherwise use up the fault.
    QCOMPARE(vx3emu_fail_call(qPrintable(call), MSP_ERR_INVALID_PARAMETER, nth, 0), 0);
    QCOMPARE(refusal(uint16_t(mode), bc.handle, bc.frame), text.arg(libraryText(MSP_ERR_INVALID_PARAMETER)));
    vx3emu_clear_faults();
}

void TestTraceDevices::emptyFrameIsRefused()
{
    // A frame of no messages has a ring of no entries: nothing could be polled.
    const Bc bc = openBc(1);
    QCOMPARE(refusal(1, bc.handle, bc.frame),
             QStringLiteral("Не могу узнать размер стека команд: недопустимое значение 0x0"));
    // 0x20 has none of the bits 1, 2 and 4, so the mode is refused before the empty frame matters.
    QCOMPARE(refusal(0x20, bc.handle, bc.frame), QStringLiteral("trace::createDevice: не поддерживаемый режим работы"));
    // With handle 0 the library call itself fails, so the text ends in the library's error and not
    // in an invalid value as above.
    QCOMPARE(refusal(4, 0, 0), QStringLiteral("Не могу узнать размер стека команд: %1")
                                    .arg(libraryText(MSP_ERR_INVALID_DEVICE_HANDLE)));
}

// Reading a roll-over bit also clears it, so each device is asked twice: yes, then no. A poll that
// asks must therefore act on the answer, as a second call will not repeat it.
void TestTraceDevices::rollOverBitsAreSeenOnce()
{
    const Rt rt = openRt(5);
    const Mt mt = openMt();
    const Bc bc = openBc(70);
    for (int i = 0; i < 70; ++i)
        addMessage(bc, 1, 5, 1, 0, 1);
    const auto terminal = make(2, rt.handle, rt.stack);
    const auto monitor = make(4, mt.handle, mt.commands);
    const auto controller = make(1, bc.handle, bc.frame);
    // Asked before any traffic, so that a bit set earlier cannot be taken for the wrap.
    QVERIFY(!terminal->isStackRollOver());
    QVERIFY(!monitor->isStackRollOver());
    QVERIFY(!controller->isStackRollOver());
    startBc(bc, MSP_BC_ONCE);
    vx3emu_advance(100000); // 70 messages: both 64-entry rings wrap, the pass ends
    QVERIFY(terminal->isStackRollOver());
    QVERIFY(!terminal->isStackRollOver());
    QVERIFY(monitor->isStackRollOver());
    QVERIFY(!monitor->isStackRollOver());
    QVERIFY(controller->isStackRollOver()); // the controller's bit: a completed pass
    QVERIFY(!controller->isStackRollOver());
    // A failed read answers "no", with a warning.
    QCOMPARE(vx3emu_fail_call("msp_GetVReg", MSP_ERR_INVALID_PARAMETER, 1, 0), 0);
    // Qt Test fails the test if this warning does not appear, so the line checks the warning as
    // well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, "trace::MTDevice::isStackRollOver: varnix2 error 2");
    QVERIFY(!monitor->isStackRollOver());
}

// Each row sends two commands with indexes 10 and 11 to a terminal at address 3. The answer is 10
// if both use the same data buffer, so that the second overwrites the first, and -1 if not. In a
// command word the top five bits are the address (31 is broadcast), the next is transmit, then
// five of subaddress and five of word count or mode code: 0xF8A2 is broadcast, receive, subaddress
// 5, 2 words.
void TestTraceDevices::terminalBufferSlots_data()
{
    QTest::addColumn<bool>("separate");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("answer");
    // The word counts differ, 2 and 4, yet the buffer is the same: the count plays no part in
    // choosing the slot.
    QTest::newRow("separate: broadcast sa 5 twice") << true << 0xF8A2 << 0xF8A4 << 10;
    QTest::newRow("separate: broadcast and own sa 5") << true << 0xF8A2 << 0x18A2 << -1;
    QTest::newRow("shared: broadcast and own sa 5") << false << 0xF8A2 << 0x18A2 << 10;
    QTest::newRow("own sa 5 and sa 6") << false << 0x18A2 << 0x18C2 << -1;
    QTest::newRow("mode code 17 twice") << false << 0x1811 << 0x1811 << 10;
    QTest::newRow("separate: mode code 17 own and broadcast") << true << 0x1811 << 0xF811 << -1;
    QTest::newRow("shared: mode code 17 own and broadcast") << false << 0x1811 << 0xF811 << 10;
    QTest::newRow("mode code 2 has no data word") << false << 0x1802 << 0x1802 << -1;
    // A transmit command stores nothing in a receive buffer, so even its exact repeat supersedes
    // nothing.
    QTest::newRow("transmit commands never") << false << 0x1CA2 << 0x1CA2 << -1;
    // Subaddresses 0 and 31 both announce a mode code, so 0x1BF1 and 0x1811 meet in the slot of
    // code 17.
    QTest::newRow("mode code 17 on subaddress 31") << false << 0x1BF1 << 0x1811 << 10;
}

void TestTraceDevices::terminalBufferSlots()
{
    QFETCH(bool, separate);
    QFETCH(int, first);
    QFETCH(int, second);
    const Rt rt = openRt(3, separate);
    const auto device = make(2, rt.handle, rt.stack);
    device->reset();
    // The call leaves its index in the command's slot and returns the one that was there, or -1
    // for none. After reset() the first answer is therefore -1 in every row.
    const int firstAnswer = device->exchangeLastIndex(command(uint16_t(first)), 10);
    QCOMPARE(firstAnswer, -1);
    QTEST(device->exchangeLastIndex(command(uint16_t(second)), 11), "answer");
}

// Fills a subaddress slot and a mode code slot, since reset() has to empty both kinds.
void TestTraceDevices::resetForgetsThePoll()
{
    const Rt rt = openRt(3, true);
    const auto device = make(2, rt.handle, rt.stack);
    device->reset();
    QCOMPARE(device->exchangeLastIndex(command(0xF8A2), 1), -1);
    QCOMPARE(device->exchangeLastIndex(command(0x1811), 2), -1);
    device->reset();
    QCOMPARE(device->exchangeLastIndex(command(0xF8A2), 3), -1);
    QCOMPARE(device->exchangeLastIndex(command(0x1811), 4), -1);
    // Returns 3 and not 4: the mode code stored in between has a slot of its own and leaves the
    // broadcast one alone.
    QCOMPARE(device->exchangeLastIndex(command(0xF8A2), 5), 3);
    // The monitor and the controller never mark a message superseded.
    const Mt mt = openMt();
    const auto monitor = make(4, mt.handle, mt.commands);
    QCOMPARE(monitor->exchangeLastIndex(command(0x18A2), 1), -1);
    QCOMPARE(monitor->exchangeLastIndex(command(0x18A2), 2), -1);
}

TAVRIN_TEST_MAIN(TestTraceDevices)
#include "tst_trace_devices.moc"
