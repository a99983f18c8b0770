// Register-cache bookkeeping, access banks and bridge registers.
#include "fixture.h"

using namespace fixture;

// Checks, through the library's C calls, which handles and adapter types accept the
// register-cache, bridge-register and access-bank functions, and what each refusal leaves behind.
// Qt Test runs the private slots one by one, and a slot whose name ends in _data supplies the rows
// for its namesake. The tests share no fields: every one opens its own adapter or access handles
// and mostly leaves them open. Results are checked twice where a return value alone is ambiguous,
// first the value and then msp_GetLastError, which has to be read before another library call
// replaces it.
class TestCacheBackDoor : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so a row can
    // count on a newly started library.
    void init() { startStandardLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }

    void activeFlagFollowsActivateAndRelease();
    void callsNeedAnActiveCache_data();
    void callsNeedAnActiveCache();
    void argumentsAreCheckedOnceActive();
    void automaticUpdateNeedsTheType();
    void cacheStateDiesWithTheHandle();
    void bridgeRegistersOnPciOnly_data();
    void bridgeRegistersOnPciOnly();
    void bridgeRegistersStartAtZeroOnFirstOpen();
    void banksReachTheirMemories_data();
    void banksReachTheirMemories();
    void bankSwitchRules();
    void generatorRamNeedsATesterType();
};

void TestCacheBackDoor::activeFlagFollowsActivateAndRelease()
{
    const int h = openAdapter(k2604);
    QCOMPARE(cash_IsDevIntoCash(h), 0);
    QCOMPARE(cash_ActivateDeviceCash(h), 0);
    QCOMPARE(cash_ActivateDeviceCash(h), 0);   // again: still fine
    QCOMPARE(cash_IsDevIntoCash(h), 1);
    QCOMPARE(cash_ReleaseDeviceCash(h), 0);
    QCOMPARE(cash_IsDevIntoCash(h), 0);
    // A failed query returns 0 as well, so the cleared error is what shows that the 0 above means
    // "not active".
    QCOMPARE(msp_GetLastError(), 0);
    // Activation is a flag and not a count: two activations were undone by the one release above,
    // so a second release is refused.
    QCOMPARE(cash_ReleaseDeviceCash(h), int(MSP_ERR_DEVICE_NOT_INTO_CASH));
}

void TestCacheBackDoor::callsNeedAnActiveCache_data()
{
    QTest::addColumn<int>("call");
    QTest::newRow("cash_WriteLatch") << 0;
    QTest::newRow("cash_RefreshLatch") << 1;
    QTest::newRow("cash_RefreshRegPreparation") << 2;
    QTest::newRow("cash_RefreshRamPreparation") << 3;
    QTest::newRow("cash_RefreshRamPreparationOnly") << 4;
    QTest::newRow("cash_AutoUpdateOff") << 5;
    QTest::newRow("cash_CashInterruption") << 6;
}

void TestCacheBackDoor::callsNeedAnActiveCache()
{
    QFETCH(int, call);
    const int h = openAdapter(k2604);
    // The same call with the same arguments runs before and after activation, so the cache state
    // is the only thing that can change its result. The return type is deduced, so all cases must
    // return the same type.
    auto invoke = [&] {
        switch (call) {
        case 0: return cash_WriteLatch(h);
        case 1: return cash_RefreshLatch(h);
        case 2: return cash_RefreshRegPreparation(h, cash_ALL_REGISTERS);
        case 3: return cash_RefreshRamPreparation(h, 640, 128);
        case 4: return cash_RefreshRamPreparationOnly(h, 100, 32);
        case 5: return cash_AutoUpdateOff(h);
        // Row 6 lands here, and so would any new row whose number has no case of its own.
        default: return cash_CashInterruption(h);
        }
    };
    QCOMPARE(invoke(), int(MSP_ERR_DEVICE_NOT_INTO_CASH));
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_DEVICE_NOT_INTO_CASH));
    QCOMPARE(cash_ActivateDeviceCash(h), 0);
    QCOMPARE(invoke(), 0);
    QCOMPARE(msp_GetLastError(), 0);
}

void TestCacheBackDoor::argumentsAreCheckedOnceActive()
{
    const int h = openAdapter(k2604);
    QCOMPARE(cash_ActivateDeviceCash(h), 0);
    // 63 is the highest register argument accepted; 64 and -1 are the nearest values outside the
    // range.
    QCOMPARE(cash_RefreshRegPreparation(h, 63), 0);
    QCOMPARE(cash_RefreshRegPreparation(h, 64), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(cash_RefreshRegPreparation(h, -1), int(MSP_ERR_INVALID_PARAMETER));
    // The block may end exactly at the end of the 4096 words: 4064 + 32 = 4096 passes, while 4065
    // + 32 and 4095 + 2 both come to 4097 and are refused.
    QCOMPARE(cash_RefreshRamPreparation(h, 4064, 32), 0);
    QCOMPARE(cash_RefreshRamPreparation(h, 4065, 32), int(MSP_ERR_ADDRESS_OUT_OF_RAM));
    QCOMPARE(cash_RefreshRamPreparationOnly(h, 4095, 2), int(MSP_ERR_ADDRESS_OUT_OF_RAM));
    // Cache calls need the adapter handle, not an access handle.
    QCOMPARE(cash_ActivateDeviceCash(openBackDoor(k2604)), int(MSP_ERR_ILLEGAL_HANDLE_TYPE));
}

void TestCacheBackDoor::automaticUpdateNeedsTheType()
{
    const int pci = openAdapter(k2604);
    const int usb = openAdapter(kUsb2620);
    QCOMPARE(cash_AutoUpdateOn(usb), int(MSP_ERR_DEVICE_NOT_INTO_CASH));
    QCOMPARE(cash_ActivateDeviceCash(pci), 0);
    QCOMPARE(cash_ActivateDeviceCash(usb), 0);
    // The PCI type can activate its cache but still refuses automatic updates, so activation alone
    // does not show that they are available.
    QCOMPARE(cash_AutoUpdateOn(pci), int(MSP_ERR_DEVICE_NOT_SUPPORTED_CASH));
    QCOMPARE(cash_AutoUpdateOn(usb), 0);
    QCOMPARE(cash_AutoUpdateOff(usb), 0);
}

void TestCacheBackDoor::cacheStateDiesWithTheHandle()
{
    const int h = openAdapter(k2604);
    QCOMPARE(cash_ActivateDeviceCash(h), 0);
    QCOMPARE(msp_Close(h), 0);
    const int again = openAdapter(k2604);
    QCOMPARE(cash_IsDevIntoCash(again), 0);
    // The closed handle also answers 0, just like an open adapter without a cache; only the error
    // below tells the two apart.
    QCOMPARE(cash_IsDevIntoCash(h), 0);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_HANDLE_OUT_OF_SCOPE));
}

void TestCacheBackDoor::bridgeRegistersOnPciOnly_data()
{
    QTest::addColumn<int>("dev");
    QTest::addColumn<bool>("viaAccess");
    QTest::addColumn<int>("expected");
    QTest::newRow("PCI adapter handle") << int(k2604) << false << 0;
    QTest::newRow("PCI access handle") << int(k2604) << true << 0;
    QTest::newRow("busy PCI through the back door") << int(kBusy1101) << true << 0;
    QTest::newRow("USB") << int(kUsb2620) << false << int(MSP_ERR_UNSUPPORTED_FUNCTION);
    QTest::newRow("VXI") << int(kVxi8347) << true << int(MSP_ERR_UNSUPPORTED_FUNCTION);
}

void TestCacheBackDoor::bridgeRegistersOnPciOnly()
{
    QFETCH(int, dev);
    QFETCH(bool, viaAccess);
    QFETCH(int, expected);
    const int h = viaAccess ? openBackDoor(dev) : openAdapter(dev);
    QCOMPARE(msp_LPCI_WriteReg(h, 0x14, 0xDEADBEEFu), expected);
    const uint32_t value = msp_LPCI_ReadReg(h, 0x14);
    QCOMPARE(msp_GetLastError(), expected);
    // A refused read returns all ones, which a register could also hold, so the error code decides
    // whether the value counts.
    QCOMPARE(value, expected == 0 ? 0xDEADBEEFu : 0xFFFFFFFFu);
    if (expected == 0) {
        // 0x14 is the last register and 0x15 the first one refused, for reading and writing alike.
        QCOMPARE(msp_LPCI_ReadReg(h, 0x15), 0xFFFFFFFFu);
        QCOMPARE(msp_GetLastError(), int(MSP_ERR_INVALID_PARAMETER));
        QCOMPARE(msp_LPCI_WriteReg(h, 0x15, 1), int(MSP_ERR_INVALID_PARAMETER));
    }
}

void TestCacheBackDoor::bridgeRegistersStartAtZeroOnFirstOpen()
{
    const int h = openAdapter(k2604);
    const int access = openBackDoor(k2604);
    QCOMPARE(msp_LPCI_WriteReg(h, 3, 77), 0);
    QCOMPARE(msp_LPCI_ReadReg(access, 3), 77u);   // one array per adapter
    QCOMPARE(msp_Close(h), 0);
    QCOMPARE(msp_LPCI_ReadReg(access, 3), 77u);   // still open through the access handle
    QCOMPARE(msp_Close(access), 0);
    // Only now are both handles closed, so this open is a first open again and the 77 is gone.
    QCOMPARE(msp_LPCI_ReadReg(openAdapter(k2604), 3), 0u);
}

void TestCacheBackDoor::banksReachTheirMemories_data()
{
    QTest::addColumn<int>("dev");
    QTest::addColumn<int>("bank");
    // Size of the bank in words; 0 marks a bank that can be selected but has no memory behind it.
    QTest::addColumn<int>("words");
    QTest::newRow("internal") << int(k2604) << int(MSP_BANK_INT) << 4096;
    QTest::newRow("external A") << int(k2604) << int(MSP_BANK_EXT_A) << 65536;
    QTest::newRow("external B") << int(k2617) << int(MSP_BANK_EXT_B) << 16384;
    QTest::newRow("monitor: all of the simulator's RAM") << int(k2617) << int(MSP_BANK_MONITOR) << 65536;
    QTest::newRow("external without on-board RAM") << int(kUsb2620) << int(MSP_BANK_EXT_A) << 0;
    QTest::newRow("generator RAM") << int(kTester2619) << int(MSP_BANK_GSW) << 65536;
    QTest::newRow("no generator RAM") << int(k2604) << int(MSP_BANK_GSW) << 0;
}

void TestCacheBackDoor::banksReachTheirMemories()
{
    QFETCH(int, dev);
    QFETCH(int, bank);
    QFETCH(int, words);
    const int access = openBackDoor(dev);
    // Switching succeeds even for a bank without memory; the error appears only when a word is
    // accessed.
    QCOMPARE(mspi_SwitchBackDoorBank(access, bank), 0);
    QCOMPARE(msp_RamTotal(access), words);
    if (words == 0) {
        QCOMPARE(msp_ReadRamW(access, 0), 0xFFFF);
        QCOMPARE(msp_GetLastError(), int(MSP_ERR_ADDRESS_OUT_OF_RAM));
        return;
    }
    QCOMPARE(msp_WriteRamW(access, ushort(words - 1), 0x1357), 0);
    QCOMPARE(msp_ReadRamW(access, ushort(words - 1)), 0x1357);
    // The address is 16 bits wide. For 65536 words it wraps to 0 and reads the first word, still 0
    // because only word 65535 was written. For 4096 words, address 4096 is the first outside and
    // gives 0xFFFF.
    QCOMPARE(msp_ReadRamW(access, ushort(words)), words == 65536 ? 0 : 0xFFFF);
}

void TestCacheBackDoor::bankSwitchRules()
{
    const int h = openAdapter(k2604);
    const int access = openBackDoor(k2604);
    QCOMPARE(mspi_SwitchBackDoorBank(h, MSP_BANK_EXT_A), int(MSP_ERR_ILLEGAL_HANDLE_TYPE));
    // The bank numbers end at 4, so 5 and -1 are the nearest invalid ones.
    QCOMPARE(mspi_SwitchBackDoorBank(access, 5), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(mspi_SwitchBackDoorBank(access, -1), int(MSP_ERR_INVALID_PARAMETER));
    QCOMPARE(msp_RamTotal(access), 4096);   // a refused switch keeps the bank

    // The on-chip and on-board windows overlap at low addresses.
    QCOMPARE(mspi_SwitchBackDoorBank(access, MSP_BANK_EXT_A), 0);
    QCOMPARE(msp_WriteRamW(access, 10, 0x4242), 0);
    QCOMPARE(msp_ReadRamW(h, 10), 0x4242);
}

void TestCacheBackDoor::generatorRamNeedsATesterType()
{
    const int tester = openAdapter(kTester2619);
    const int access = openBackDoor(kTester2619);
    QCOMPARE(msp_WGWriteRamW(tester, 0x100, 0xFFC0), 0);
    QCOMPARE(msp_WGReadRamW(tester, 0x100), 0xFFC0);
    QCOMPARE(mspi_SwitchBackDoorBank(access, MSP_BANK_GSW), 0);
    QCOMPARE(msp_ReadRamW(access, 0x100), 0xFFC0);   // bank 4 is the generator RAM
    QCOMPARE(msp_ReadRamW(tester, 0x100), 0);        // and not the adapter RAM

    unsigned short block[3] = {1, 1, 1};
    // Reading starts one word early, at 0xFF, so the word written at 0x100 must arrive in
    // block[1]. The array is filled with ones beforehand, so a call that copied nothing would be
    // noticed.
    QCOMPARE(msp_WGReadRamBLK(tester, 0xFF, block, 3), 0);
    QCOMPARE(block[1], ushort(0xFFC0));
    // 65534 + 3 = 65537, one word past the end.
    QCOMPARE(msp_WGReadRamBLK(tester, 65534, block, 3), int(MSP_ERR_ADDRESS_OUT_OF_RAM));
    // In 32 bits 0xFFFFFFFF + 2 wraps round to 1, which would look like a valid end, so the range
    // check must not rely on that sum.
    QCOMPARE(msp_WGReadRamBLK(tester, 0xFFFFFFFFu, block, 2), int(MSP_ERR_ADDRESS_OUT_OF_RAM));

    const int plain = openAdapter(k2604);
    QCOMPARE(msp_WGWriteRamW(plain, 0, 1), int(MSP_ERR_UNSUPPORTED_FUNCTION));
    QCOMPARE(msp_WGReadRamW(plain, 0), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_UNSUPPORTED_FUNCTION));
    QCOMPARE(msp_WGReadRamBLK(plain, 0, block, 1), int(MSP_ERR_UNSUPPORTED_FUNCTION));
}

// Supplies a main function without a GUI application. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCacheBackDoor)
#include "tst_varnix3_cache_backdoor.moc"
