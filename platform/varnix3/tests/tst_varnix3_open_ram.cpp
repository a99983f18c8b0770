// Opening and closing adapters, handle errors, and RAM through the handle's window.
#include "fixture.h"

#include <vector>

using namespace fixture;

// Covers how adapters are opened and closed, which error a wrong handle gives, and reads, writes
// and fills of RAM through the window a handle was opened with. An adapter has at most one regular
// holder at a time, while access handles from the back door work beside it on the same memory.
// Open flags decide how large the window is, and the RAM calls check their whole range against it
// before touching a word. Functions with a _data partner run once per row of its table, with
// init() before each row.
class TestOpenRam : public QObject {
    Q_OBJECT
private slots:
    void init() { startStandardLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }

    void openRules_data();
    void openRules();
    void backDoorWorksBesideTheRegularHolder();
    void closeReleasesTheRegularHold();
    void handleErrors_data();
    void handleErrors();
    void windowSizes_data();
    void windowSizes();
    void wordOutsideTheWindowFailsAndTheNextCallClearsTheError();
    void blockOutsideTheWindowTouchesNothing();
    void blockArgumentsAreChecked();
    void fillCountCannotWrapAround();
    void clearDevicesSequenceSucceeds_data();
    void clearDevicesSequenceSucceeds();
};

void TestOpenRam::openRules_data()
{
    QTest::addColumn<int>("dev");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("expectedError");
    // Another program counts as the holder of this adapter, so a regular open is refused from the
    // start.
    QTest::newRow("busy adapter") << int(kBusy1101) << 0 << int(MSP_ERR_DEVICE_BUSY);
    QTest::newRow("on-board RAM missing") << int(kUsb2620) << 1 << int(MSP_ERR_UNSUPPORTED_FUNCTION);
    QTest::newRow("device past the end") << 9 << 0 << int(MSP_ERR_INVALID_PARAMETER);
    QTest::newRow("negative device") << -1 << 0 << int(MSP_ERR_INVALID_PARAMETER);
    QTest::newRow("on-chip") << int(k2604) << 0 << 0;
    QTest::newRow("on-board") << int(k2604) << 1 << 0;
    // 0x70 sets none of the flag bits used elsewhere in these tables (1 for on-board RAM, 8 for
    // the 4K cut), and the open succeeds as with 0.
    QTest::newRow("unknown flag bits ignored") << int(k2614) << 0x70 << 0;
}

void TestOpenRam::openRules()
{
    QFETCH(int, dev);
    QFETCH(int, flags);
    QFETCH(int, expectedError);
    const int h = msp_OpenEx(dev, flags);
    // Read straight after the open, because the next library call replaces the last error.
    QCOMPARE(msp_GetLastError(), expectedError);
    // A handle is returned exactly when there is no error, so 0 is never a valid handle.
    QCOMPARE(h != 0, expectedError == 0);
    if (h != 0) {
        QVERIFY(h > 0);
        QCOMPARE(msp_GetDeviceNo(h), dev);
    }
}

void TestOpenRam::backDoorWorksBesideTheRegularHolder()
{
    const int h = openAdapter(k2604);
    // The first handle is still open, so a second regular open finds the adapter busy. The back
    // door opened next is not subject to that hold.
    QCOMPARE(msp_Open(k2604), 0);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_DEVICE_BUSY));

    const int access = mspi_OpenBackDoor(k2604);
    QVERIFY(access > 0);
    QCOMPARE(msp_GetLastError(), 0);
    QVERIFY(access != h);
    QCOMPARE(msp_GetDeviceNo(access), int(k2604));
    // Also on an adapter another program holds.
    QVERIFY(mspi_OpenBackDoor(kBusy1101) > 0);

    // Both share the adapter's memory.
    QCOMPARE(msp_WriteRamW(h, 100, 0xBEEF), 0);
    QCOMPARE(msp_ReadRamW(access, 100), 0xBEEF);
}

void TestOpenRam::closeReleasesTheRegularHold()
{
    const int h = openAdapter(k2614);
    QCOMPARE(mspi_CloseAccess(h), 0);   // both close calls take both handle kinds
    const int again = openAdapter(k2614);
    // The number of a closed handle is not given out again here, so old copies of it do not reach
    // the newly opened adapter.
    QVERIFY(again != h);
    const int access = openBackDoor(k2614);
    QCOMPARE(msp_Close(access), 0);
    // A closed handle is told apart from one that was never issued: it gives an out-of-scope
    // error, not an invalid-handle one. Closing it a second time is an error too.
    QCOMPARE(msp_ReadReg(access, 1), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));
    QCOMPARE(msp_Close(access), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));
    QCOMPARE(msp_ReadReg(again, 1), 0);   // the regular handle is untouched
    QCOMPARE(msp_GetLastError(), 0);
}

void TestOpenRam::handleErrors_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("handle");
    QTest::addColumn<int>("expected");
    // Calls: 0 ReadReg (adapter or access), 1 SelectMode (adapter only),
    // 2 SwitchBackDoorBank (access only), 3 cash_RetrievePreparationLatch (stack).
    QTest::newRow("zero for a register call") << 0 << "zero" << int(MSP_ERR_INVALID_DEVICE_HANDLE);
    QTest::newRow("garbage for a register call") << 0 << "garbage" << int(MSP_ERR_INVALID_DEVICE_HANDLE);
    QTest::newRow("never issued serial") << 0 << "unissued" << int(MSP_ERR_INVALID_DEVICE_HANDLE);
    QTest::newRow("closed adapter handle") << 0 << "closed" << int(MSP_ERR_HANDLE_OUT_OF_SCOPE);
    QTest::newRow("access handle where an adapter is needed") << 1 << "access" << int(MSP_ERR_ILLEGAL_HANDLE_TYPE);
    QTest::newRow("adapter handle where access is needed") << 2 << "adapter" << int(MSP_ERR_ILLEGAL_HANDLE_TYPE);
    QTest::newRow("adapter handle where a stack is needed") << 3 << "adapter" << int(MSP_ERR_ILLEGAL_HANDLE_TYPE);
    QTest::newRow("zero where a stack is needed") << 3 << "zero" << int(MSP_ERR_INVALID_RAM_HANDLE);
    QTest::newRow("unknown stack handle") << 3 << "unissued-stack" << int(MSP_ERR_INVALID_RAM_HANDLE);
}

void TestOpenRam::handleErrors()
{
    QFETCH(int, call);
    QFETCH(QString, handle);
    QFETCH(int, expected);
    const int adapter = openAdapter(k2604);
    const int access = openBackDoor(k2604);
    const int closed = openAdapter(k2614);
    // This handle was valid a moment ago, which is what sets the "closed" rows apart from the
    // "unissued" ones.
    QCOMPARE(msp_Close(closed), 0);
    int h = 0;
    // The rows carry names because the real handles exist only after the opens above. "zero"
    // matches no branch and leaves h at 0. The two unissued values are 0x01007777 and 0x05007777,
    // which differ only in the top byte.
    if (handle == QLatin1String("garbage"))
        h = -7;
    else if (handle == QLatin1String("unissued"))
        h = (1 << 24) | 0x7777;
    else if (handle == QLatin1String("unissued-stack"))
        h = (5 << 24) | 0x7777;
    else if (handle == QLatin1String("closed"))
        h = closed;
    else if (handle == QLatin1String("access"))
        h = access;
    else if (handle == QLatin1String("adapter"))
        h = adapter;

    switch (call) {
    // This call returns a register value, so failure shows as 0xFFFF. The other three return the
    // error itself, and the last error agrees in each case.
    case 0: QCOMPARE(msp_ReadReg(h, 1), 0xFFFF); break;
    case 1: QCOMPARE(msp_SelectMode(h, MSP_MODE_BC), expected); break;
    case 2: QCOMPARE(mspi_SwitchBackDoorBank(h, 0), expected); break;
    case 3: QCOMPARE(cash_RetrievePreparationLatch(h), expected); break;
    }
    QCOMPARE(msp_GetLastError(), expected);
}

void TestOpenRam::windowSizes_data()
{
    QTest::addColumn<int>("dev");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("words");
    QTest::newRow("on-chip") << int(k2604) << 0 << 4096;
    QTest::newRow("on-board") << int(k2604) << 1 << 65536;
    // 9 is 8 + 1: on-board RAM, with its window cut from 65536 to 4096 words.
    QTest::newRow("on-board cut to 4K") << int(k2604) << 9 << 4096;
    QTest::newRow("cut leaves a small window alone") << int(kUsb2620) << 8 << 4096;
    QTest::newRow("multi-RT on-board") << int(k2617) << 1 << 16384;
}

void TestOpenRam::windowSizes()
{
    QFETCH(int, dev);
    QFETCH(int, flags);
    QFETCH(int, words);
    const int h = openAdapter(dev, flags);
    QCOMPARE(msp_RamTotal(h), words);
    QCOMPARE(msp_GetLastError(), 0);
    // Addresses start at 0, so the last word is at words - 1. For the largest window that is
    // 65535, which still fits the 16-bit address.
    QCOMPARE(msp_WriteRamW(h, uint16_t(words - 1), 0x5A5A), 0);
    QCOMPARE(msp_ReadRamW(h, uint16_t(words - 1)), 0x5A5A);
}

void TestOpenRam::wordOutsideTheWindowFailsAndTheNextCallClearsTheError()
{
    const int h = openAdapter(k2604);
    // 0xFFFF is also a legal memory word, so a caller must check the last error to recognise a
    // failed read.
    QCOMPARE(msp_ReadRamW(h, 4096), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_ADDRESS_OUT_OF_RAM));
    QCOMPARE(msp_WriteRamW(h, 4096, 1), int(MSP_ERR_ADDRESS_OUT_OF_RAM));
    QCOMPARE(msp_ReadRamW(h, 4095), 0);
    QCOMPARE(msp_GetLastError(), 0);
}

void TestOpenRam::blockOutsideTheWindowTouchesNothing()
{
    const int h = openAdapter(k2604);
    std::vector<uint16_t> ones(10, 1);
    // The block would end at 4090 + 10 = 4100. Six of its words would fit, yet none is written,
    // because the range is checked as a whole.
    QCOMPARE(msp_WriteRamBLK(h, 4090, ones.data(), 10), int(MSP_ERR_ADDRESS_OUT_OF_RAM));
    QCOMPARE(msp_ReadRamW(h, 4090), 0);   // nothing of the block was written

    // Filled with a pattern so that a partial copy into the buffer would be visible.
    std::vector<uint16_t> out(10, 0x7777);
    QCOMPARE(msp_ReadRamBLK(h, 4090, out.data(), 10), int(MSP_ERR_ADDRESS_OUT_OF_RAM));
    QCOMPARE(out[0], uint16_t(0x7777));   // nothing copied

    // 4086 + 10 = 4096, the largest end that is still allowed.
    QCOMPARE(msp_WriteRamBLK(h, 4086, ones.data(), 10), 0);   // ends exactly at the window's end
    QCOMPARE(msp_ReadRamBLK(h, 4086, out.data(), 10), 0);
    QCOMPARE(out, ones);
}

void TestOpenRam::blockArgumentsAreChecked()
{
    const int h = openAdapter(k2604);
    QCOMPARE(msp_WriteRamBLK(h, 0, nullptr, 3), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(msp_ReadRamBLK(h, 0, nullptr, 3), int(MSP_ERR_INVALID_PARAMETER));
    // A null buffer is accepted when the count is 0, as there is nothing to copy.
    QCOMPARE(msp_ReadRamBLK(h, 0, nullptr, 0), 0);
    QCOMPARE(msp_GetLastError(), 0);
}

void TestOpenRam::fillCountCannotWrapAround()
{
    const int h = openAdapter(k2604);
    // address + count overflows 32 bits; it must still count as outside the window.
    QCOMPARE(msp_FillRamBLK(h, 16, 0xFFFF, 0xFFFFFFF8u), int(MSP_ERR_ADDRESS_OUT_OF_RAM));
    QCOMPARE(msp_ReadRamW(h, 16), 0);
    // Fills 768 to 1023, so the word at 1024 must stay 0.
    QCOMPARE(msp_FillRamBLK(h, 768, 0xFFFF, 256), 0);
    QCOMPARE(msp_ReadRamW(h, 1023), 0xFFFF);
    QCOMPARE(msp_ReadRamW(h, 1024), 0);
}

void TestOpenRam::clearDevicesSequenceSucceeds_data()
{
    QTest::addColumn<int>("dev");
    // Relies on the device constants being consecutive from k2604 to kVxi8347, so a device added
    // between them is covered too.
    for (int dev = k2604; dev <= kVxi8347; ++dev)
        QTest::addRow("device %d", dev) << dev;
}

void TestOpenRam::clearDevicesSequenceSucceeds()
{
    QFETCH(int, dev);
    msp_DeviceInfoEx info{};
    QCOMPARE(msp_GetDeviceInfoEx(dev, &info), 0);
    // Flag 1 is tried only where the adapter has on-board RAM, since an open asking for missing
    // RAM is refused.
    const QVector<int> flagSets = info.ram_on_board_words > 0 ? QVector<int>{0, 1} : QVector<int>{0};
    for (const int flags : flagSets) {
        const int h = msp_OpenEx(dev, flags);
        QVERIFY2(h != 0, qPrintable(QString::number(msp_GetLastError())));
        QCOMPARE(msp_Command(h, MSP_CMD_RESET), 0);
        QCOMPARE(msp_WriteRamW(h, 0, 0), 0);
        const int total = msp_RamTotal(h);
        // Word 0 was written on its own, so the fill starts at 1 and covers total - 1 words: 1 to
        // 4095 for a 4096-word window. A count of total would run one word past the end and fail.
        QCOMPARE(msp_FillRamBLK(h, 1, 0, uint32_t(total - 1)), 0);
        // Must close inside the loop, or the next flag set would find the adapter busy.
        QCOMPARE(msp_Close(h), 0);
    }
}

QTEST_GUILESS_MAIN(TestOpenRam)
#include "tst_varnix3_open_ram.moc"
