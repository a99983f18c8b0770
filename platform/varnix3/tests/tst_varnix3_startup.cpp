// Start-up, enumeration, device records and the not-started rule.
#include "fixture.h"

#include <cstring>

using namespace fixture;

// The init slot resets the library but does not start it, unlike in the terminal tests. Each test
// makes its own start-up calls, because their order and their absence are what is being examined.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init() { vx3emu_reset_library(); }
    void cleanupTestCase() { vx3emu_reset_library(); }

    void countFollowsTheInstalledSimulator_data();
    void countFollowsTheInstalledSimulator();
    void onlyTheNullDriverIsSupported();
    void hardwareStartupAloneFindsNoAdapters();
    void simulatorTableIsValidated_data();
    void simulatorTableIsValidated();
    void usbDeviceRecord();
    void olderRecordCarriesBusTypeAndCacheKind();
    void recordRejectsBadArguments_data();
    void recordRejectsBadArguments();
    void callsBeforeStartupAnswerNotInitialized_data();
    void callsBeforeStartupAnswerNotInitialized();
    void cleanupClosesHandlesAndStopsTheLibrary();
    void reenumerationKeepsRemainingAdaptersAndClosesVanishedOnes();
};

void TestStartup::countFollowsTheInstalledSimulator_data()
{
    QTest::addColumn<int>("simulated");
    QTest::newRow("standard nine") << 9;
    QTest::newRow("short set") << 3;
}

void TestStartup::countFollowsTheInstalledSimulator()
{
    QFETCH(int, simulated);
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
    QCOMPARE(msp_GetNumberOfDevices(), 0);
    // An empty count is a valid answer, so the last error stays 0. A library that is not started
    // answers -1 instead.
    QCOMPARE(msp_GetLastError(), 0);

    QCOMPARE(vx3emu_use_test_simulator(simulated, nullptr), 0);
    QCOMPARE(msp_GetNumberOfDevices(), 0);   // the simulator counts from the next start-up on
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
    QCOMPARE(msp_GetNumberOfDevices(), simulated);
}

void TestStartup::onlyTheNullDriverIsSupported()
{
    QCOMPARE(msp_StartupDrv(11), MSP_ERR_UNSUPPORTED_DRIVER_TYPE);
    QCOMPARE(msp_GetLastError(), MSP_ERR_UNSUPPORTED_DRIVER_TYPE);
    // The refused start leaves the library not started, so the next call fails with its own error
    // rather than repeating the driver error.
    QCOMPARE(msp_GetNumberOfDevices(), -1);
    QCOMPARE(msp_GetLastError(), MSP_ERR_NOT_INITIALIZED);
}

void TestStartup::hardwareStartupAloneFindsNoAdapters()
{
    QCOMPARE(vx3emu_use_test_simulator(9, nullptr), 0);
    // The plain start-up succeeds even though a simulator is installed, but it does not count the
    // simulated adapters.
    QCOMPARE(msp_Startup(), 0);
    QCOMPARE(msp_GetNumberOfDevices(), 0);
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
    // A plain start-up after the null driver must not drop the nine adapters already found.
    QCOMPARE(msp_Startup(), 0);   // either order
    QCOMPARE(msp_GetNumberOfDevices(), 9);
}

namespace {
// Minimal callbacks that only fill the table. openStub also serves as the close entry, since both
// have the same signature.
int openStub(int) { return 0; }
uint16_t readStub(int, int, uint32_t) { return 0; }
int writeStub(int, int, uint32_t, uint16_t) { return 0; }
int countStub() { return 1; }
int infoStub(int, const msp_DeviceInfoEx **, const null_DeviceTypeInfo **) { return 0; }
int reservedDummy;
} // namespace

void TestStartup::simulatorTableIsValidated_data()
{
    QTest::addColumn<int>("broken");   // -1: nothing broken; 0..6: that entry
    QTest::addColumn<int>("expected");
    QTest::newRow("complete") << -1 << 0;
    // The data value counts entries from 0 while the row name counts from 1, so "entry 6 wrong" is
    // case 5 below.
    for (int entry = 0; entry < 7; ++entry)
        QTest::addRow("entry %d wrong", entry + 1) << entry << int(MSP_ERR_INVALID_PARAMETER);
}

void TestStartup::simulatorTableIsValidated()
{
    QFETCH(int, broken);
    QFETCH(int, expected);
    // The sixth entry is reserved and must be null, the reverse of the others. Case 5 therefore
    // breaks the table by setting it, while the other cases clear an entry.
    null_SimulatorTable t = {openStub, openStub, readStub, writeStub, countStub, nullptr, infoStub};
    switch (broken) {
    case 0: t.open = nullptr; break;
    case 1: t.close = nullptr; break;
    case 2: t.read = nullptr; break;
    case 3: t.write = nullptr; break;
    case 4: t.count = nullptr; break;
    case 5: t.reserved6 = &reservedDummy; break;
    case 6: t.device_info = nullptr; break;
    default: break;
    }
    QCOMPARE(null_SetSimulator(&t), expected);
    QCOMPARE(msp_GetLastError(), expected);
    QCOMPARE(null_SetSimulator(nullptr), int(MSP_ERR_INVALID_PARAMETER));
}

void TestStartup::usbDeviceRecord()
{
    startStandardLibrary();
    msp_DeviceInfoEx info;
    // Filling the record with a pattern first makes any field the library leaves alone show up as
    // 0xAB bytes instead of an accidental zero.
    std::memset(&info, 0xAB, sizeof info);
    QCOMPARE(msp_GetDeviceInfoEx(kUsb2620, &info), 0);
    QCOMPARE(info.bus_type, msp_Bus_USB);
    QCOMPARE(QString::fromWCharArray(info.serial), QStringLiteral("11"));
    QCOMPARE(info.logic_type, 1u);
    QCOMPARE(int(info.modes), 7);
    QCOMPARE(int(info.freq_mask), 3);
    QCOMPARE(info.ram_on_chip_words, 4096u);
    QCOMPARE(info.ram_on_board_words, 0u);
    QCOMPARE(QByteArray(info.type_name), QByteArray("MKO USB 2620"));
    QCOMPARE(info.type_id, 0x2620u);
    QCOMPARE(info.cache_kind, 10u);
    QCOMPARE(int(info.busy), 0);
    QCOMPARE(info.reserved64, 0u);   // fields nobody fills are zero, not left over

    // A PCI adapter has an empty serial text, never a null pointer.
    QCOMPARE(msp_GetDeviceInfoEx(k2617, &info), 0);
    QVERIFY(info.serial != nullptr);
    QCOMPARE(QString::fromWCharArray(info.serial), QString());
    QCOMPARE(info.instance, 0x36000u);
    QCOMPARE(int(info.modes), 0x47);
    QCOMPARE(info.ram_on_board_words, 16384u);
}

void TestStartup::olderRecordCarriesBusTypeAndCacheKind()
{
    startStandardLibrary();
    msp_DeviceInfo info{};
    QCOMPARE(msp_GetDeviceInfo(kUsb2620, &info), 0);
    QCOMPARE(info.cache_kind, 10u);
    QCOMPARE(info.bus_type, msp_Bus_USB);
    // The same record is filled again, so cache_kind must go from 10 back to 0 and not keep the
    // USB adapter's value.
    QCOMPARE(msp_GetDeviceInfo(kBusy1101, &info), 0);
    QCOMPARE(int(info.busy), 1);
    QVERIFY(info.pid != 0);
    QCOMPARE(info.cache_kind, 0u);
}

void TestStartup::recordRejectsBadArguments_data()
{
    QTest::addColumn<int>("dev");
    QTest::addColumn<bool>("nullRecord");
    QTest::newRow("negative device") << -1 << false;
    // The standard set has nine adapters with indexes 0 to 8, so 9 is the first invalid one.
    QTest::newRow("device past the end") << 9 << false;
    // Device 0 is valid, which leaves the null pointer as the only reason for the refusal.
    QTest::newRow("null record") << 0 << true;
}

void TestStartup::recordRejectsBadArguments()
{
    QFETCH(int, dev);
    QFETCH(bool, nullRecord);
    startStandardLibrary();
    msp_DeviceInfoEx ex{};
    msp_DeviceInfo old{};
    QCOMPARE(msp_GetDeviceInfoEx(dev, nullRecord ? nullptr : &ex), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(msp_GetDeviceInfo(dev, nullRecord ? nullptr : &old), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INVALID_PARAMETER));
}

void TestStartup::callsBeforeStartupAnswerNotInitialized_data()
{
    QTest::addColumn<int>("call");
    QTest::newRow("msp_GetNumberOfDevices") << 0;
    QTest::newRow("msp_OpenEx") << 1;
    QTest::newRow("mspi_OpenBackDoor") << 2;
    QTest::newRow("msp_ReadReg") << 3;
    QTest::newRow("msp_Close") << 4;
    QTest::newRow("cash_IsDevIntoCash") << 5;
    QTest::newRow("msp_CreateFrame (a later-stage call)") << 6;
}

void TestStartup::callsBeforeStartupAnswerNotInitialized()
{
    QFETCH(int, call);
    // A simulator is installed but never started, so the failures below come from the missing
    // start-up and not from missing adapters.
    QCOMPARE(vx3emu_use_test_simulator(9, nullptr), 0);
    int result = 0;
    switch (call) {
    case 0: result = msp_GetNumberOfDevices(); break;
    case 1: result = msp_OpenEx(1, 0); break;
    case 2: result = mspi_OpenBackDoor(1); break;
    // The handle is made up. Not being started must be reported ahead of any complaint about the
    // handle.
    case 3: result = msp_ReadReg(0x01000001, 1); break;
    case 4: result = msp_Close(0x01000001); break;
    case 5: result = cash_IsDevIntoCash(0x01000001); break;
    case 6: result = msp_CreateFrame(0x01000001, 100, 1); break;
    }
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_NOT_INITIALIZED));
    // The calls signal failure in different ways: 0, -1, 0xFFFF or the error code itself. The last
    // error above is the exact check, and this line only confirms that no call returned something
    // that looks like a result.
    QVERIFY(result == 0 || result == -1 || result == 0xFFFF || result == MSP_ERR_NOT_INITIALIZED);

    // The calls that never need a started library.
    QCOMPARE(cash_Tune(11), 0);
    // A successful call also clears the error left by the failed one.
    QCOMPARE(msp_GetLastError(), 0);
    QVERIFY(null_GetDeviceTypeInfo(0x2604) != nullptr);
}

void TestStartup::cleanupClosesHandlesAndStopsTheLibrary()
{
    startStandardLibrary();
    // One regular and one back-door handle are left open on purpose, so that the cleanup has both
    // kinds to close.
    const int h = openAdapter(k2604);
    openBackDoor(k2604);
    QCOMPARE(msp_Cleanup(), 0);
    QCOMPARE(msp_ReadReg(h, 1), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_NOT_INITIALIZED));

    // Started again, the adapter is free: the old regular hold went with the cleanup.
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
    const int again = openAdapter(k2604);
    // The new handle must differ from the old one. Otherwise a caller still holding the old value
    // would reach the newly opened adapter.
    QVERIFY(again != h);
    QCOMPARE(msp_ReadReg(h, 1), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));
}

namespace shrinking {
// A simulator whose adapter count the test changes; it records the callbacks it gets.
int count = 3;
// Four slots cover the adapters the test opens, 0 and 2. A test that opens a higher index than 3
// needs larger arrays, since the callbacks do not check the index.
int opens[4];
int closes[4];
int callsWithIndexBeyondCount = 0;
uint16_t regs[4][64];
// The info callback hands out a pointer to this record, so it lives at namespace scope and
// outlasts the call.
msp_DeviceInfoEx record = [] {
    msp_DeviceInfoEx r{};
    r.bus_type = msp_Bus_PCI;
    r.type_id = 0x2604;
    return r;
}();

// Called first by each callback that takes an index, so that any use of an adapter beyond the
// current count is noticed, whatever the operation.
void touch(int index)
{
    if (index >= count)
        ++callsWithIndexBeyondCount;
}
int open(int i) { touch(i); ++opens[i]; return 0; }
int close(int i) { touch(i); ++closes[i]; return 0; }
// Only space 0 is backed by storage. Other spaces read as 0, and writes to them are dropped.
uint16_t read(int i, int space, uint32_t a) { touch(i); return space == 0 ? regs[i][a] : 0; }
int write(int i, int space, uint32_t a, uint16_t v) { touch(i); if (space == 0) regs[i][a] = v; return 0; }
int countDevices() { return count; }
int info(int i, const msp_DeviceInfoEx **r, const null_DeviceTypeInfo **t)
{
    touch(i);
    *r = &record;
    *t = null_GetDeviceTypeInfo(record.type_id);
    return 0;
}
const null_SimulatorTable table = {open, close, read, write, countDevices, nullptr, info};
} // namespace shrinking

void TestStartup::reenumerationKeepsRemainingAdaptersAndClosesVanishedOnes()
{
    using namespace shrinking;
    // These variables belong to the test program and are not touched by the library reset in init,
    // so the test sets them itself.
    count = 3;
    std::memset(opens, 0, sizeof opens);
    std::memset(closes, 0, sizeof closes);
    callsWithIndexBeyondCount = 0;
    QCOMPARE(null_SetSimulator(&table), 0);
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
    const int kept = openAdapter(0);
    // Adapter 2 is the last of the three and disappears when the count drops to 1, while adapter 0
    // stays.
    const int vanishing = openAdapter(2);
    QCOMPARE(msp_WriteReg(kept, 4, 0x1234), 0);

    count = 1;
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
    QCOMPARE(msp_GetNumberOfDevices(), 1);
    // The handle and the register value both survive the new enumeration, so the remaining adapter
    // was not reopened from scratch.
    QCOMPARE(msp_ReadReg(kept, 4), 0x1234);
    QCOMPARE(msp_ReadReg(vanishing, 4), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));
    QCOMPARE(callsWithIndexBeyondCount, 0);   // the simulator no longer knows index 2

    // More adapters than the library serves are cut to sixteen.
    count = 40;
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
    QCOMPARE(msp_GetNumberOfDevices(), 16);
    // The count goes back to 1 before the simulator is exchanged, so that only adapter 0 is left
    // for the old table to close.
    count = 1;
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);

    // Installing another simulator closes the old adapters through the old one.
    QCOMPARE(vx3emu_use_test_simulator(9, nullptr), 0);
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
    // Opens and closes must balance for adapter 0. Adapter 2 is left out of this check because its
    // close could not be passed on once the index was gone.
    QCOMPARE(closes[0], opens[0]);
    QCOMPARE(msp_ReadReg(kept, 4), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));
    // The new simulator is in effect: its nine adapters are counted, and the handle from the old
    // one stays invalid although index 0 exists again.
    QCOMPARE(msp_GetNumberOfDevices(), 9);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_varnix3_startup.moc"
