/*
 * Checks how a CoreDevice opens, closes and reopens an adapter, and how the msp:: wrappers turn
 * library errors into exceptions, all against simulated adapters. Tests look at the device's own
 * getters, ask the library directly, or compare a log of library calls by name. Failures are
 * planted with vx3emu_fail_call just before the call that should meet them. The call log is
 * started after the preparing steps, so that it holds only the calls under test.
 */
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/msp_wrappers.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/test_main.h"

#include <cerrno>

using mko::core::CoreDevice;

class CoreDeviceTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() before and cleanup() after each test function, and also around each data
    // row, so every row begins with newly started adapters.
    void init() { fixture::start_simulated_adapters(); }
    void cleanup() { vx3emu_reset_library(); }

    void record_fields();
    void open_and_close();
    void failed_open_keeps_the_errors_data();
    void failed_open_keeps_the_errors();
    void close_of_a_closed_device_calls_nothing();
    void reopen_of_a_closed_device_only_opens();
    void open_twice_loses_no_handle();
    void close_releases_the_cache_first();
    void wrappers_throw_with_context_data();
    void wrappers_throw_with_context();
    void wrappers_pass_values_through();
};

void CoreDeviceTest::record_fields()
{
    // The device is not opened in this test: identity, type and modes must be readable from the
    // record alone.
    const CoreDevice usb(fixture::kUsbAdapter);
    QCOMPARE(usb.dev_id().to_string(), std::string("USB#11"));
    QCOMPARE(usb.dev_type_id(), 0x2620);
    QVERIFY(!usb.dev_type().empty());
    QVERIFY(usb.modes() != 0);
    const CoreDevice pci(fixture::kPciAdapter);
    QVERIFY(pci.ram_on_crystal_size() > 0);
    // Frequency n corresponds to bit n of the mask, as checked here for bit 0. Index 8 must be
    // answered with false.
    QCOMPARE(pci.freq_available(0), bool(pci.available_freq() & 1));
    QVERIFY(!pci.freq_available(8));
}

void CoreDeviceTest::open_and_close()
{
    CoreDevice device(fixture::kPciAdapter);
    QVERIFY(!device.is_open());
    QVERIFY(device.open(MSP_OPEN_BOARD_RAM));
    QVERIFY(device.is_open());
    QCOMPARE(device.mode(), int(MSP_OPEN_BOARD_RAM));
    // Asks the library which adapter the handle belongs to, so a handle of some other adapter
    // would not pass.
    QCOMPARE(msp_GetDeviceNo(device.handle()), fixture::kPciAdapter);
    device.close();
    QVERIFY(!device.is_open());
    // Zero is the handle value of a closed device; a failed open must leave it as well.
    QCOMPARE(device.handle(), 0);
}

void CoreDeviceTest::failed_open_keeps_the_errors_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("sys_errno");
    // The two rows cover an error that the library describes itself and one that takes its text
    // from the system error number.
    QTest::newRow("busy") << 5 << 0;
    QTest::newRow("system error") << 4 << int(EACCES);
}

void CoreDeviceTest::failed_open_keeps_the_errors()
{
    QFETCH(int, code);
    QFETCH(int, sys_errno);
    CoreDevice device(fixture::kPciAdapter);
    vx3emu_fail_call("msp_OpenEx", code, 1, sys_errno);
    QVERIFY(!device.open(0));
    QCOMPARE(device.handle(), 0);
    // Both error numbers must still be available from the device after open() has returned false,
    // because callers build their message later.
    QCOMPARE(device.library_error(), code);
    QCOMPARE(device.system_error(), uint32_t(sys_errno));
    // The prefix is formatted from the adapter number, here 1. For code 4 the text of EACCES
    // follows, converted from the local encoding because strerror delivers it that way.
    QCOMPARE(to_qstring(msp::error_message(device.library_error(), "OpenEx(%i): ", device.dev_no())),
             code == 5 ? QStringLiteral("OpenEx(1): MSP: [5] Устройство занято другим приложением")
                       : QStringLiteral("OpenEx(1): MSP: [4] ") + QString::fromLocal8Bit(strerror(EACCES)));
}

void CoreDeviceTest::close_of_a_closed_device_calls_nothing()
{
    CoreDevice device(fixture::kPciAdapter);
    fixture::start_call_log();
    device.close();
    // An empty log shows that close() decides from its own state and does not ask the library
    // about a handle it does not have.
    QCOMPARE(fixture::logged_names(), QStringList());
}

void CoreDeviceTest::reopen_of_a_closed_device_only_opens()
{
    CoreDevice device(fixture::kPciAdapter);
    fixture::start_call_log();
    QVERIFY(device.reopen(MSP_OPEN_CUT_4K));
    // With nothing open there is no handle to close, so msp_Close must not appear. The log is
    // compared before the close() below, which would add calls of its own.
    QCOMPARE(fixture::logged_names(), QStringList({"msp_OpenEx"}));
    QCOMPARE(device.mode(), int(MSP_OPEN_CUT_4K));
    device.close();
}

void CoreDeviceTest::open_twice_loses_no_handle()
{
    CoreDevice device(fixture::kPciAdapter);
    QVERIFY(device.open(0));
    // Kept aside because the second open() replaces the handle inside the device.
    const int first = device.handle();
    fixture::start_call_log();
    QVERIFY(device.open(0));
    // Without this close the second open would overwrite the only copy of the first handle, and
    // the adapter could no longer be closed through it.
    QVERIFY(fixture::logged_names().contains(QStringLiteral("msp_Close")));
    QVERIFY(msp_GetDeviceNo(first) < 0); // the first handle is gone
    device.close();
}

void CoreDeviceTest::close_releases_the_cache_first()
{
    CoreDevice device(fixture::kUsbAdapter);
    QVERIFY(device.open(0));
    // The cache is switched on directly in the library, without a DeviceCash object, so close()
    // can learn of it only by asking the library.
    QCOMPARE(cash_ActivateDeviceCash(device.handle()), 0);
    fixture::start_call_log();
    device.close();
    // The cache is released while the handle is still valid; after msp_Close there would be no
    // handle to release it with.
    QCOMPARE(fixture::logged_names(), QStringList({"cash_IsDevIntoCash", "cash_ReleaseDeviceCash", "msp_Close"}));
}

void CoreDeviceTest::wrappers_throw_with_context_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The context shows the arguments in hexadecimal: register 14 appears as 0EH with two digits,
    // address 0x10 as 0010H with four. Block lengths stay decimal.
    QTest::newRow("WriteReg") << "msp_WriteReg" << 24 << "WriteReg(03H): MSP: [24] HANDLE_IN_USE";
    QTest::newRow("ReadReg") << "msp_ReadReg" << 6 << "ReadReg(0EH): MSP: [6] INTERNAL_ACCESS_ERROR";
    QTest::newRow("WriteRamW") << "msp_WriteRamW" << 8 << "WriteRam(ABCDH adr=0010H): MSP: [8] ADDRESS_OUT_OF_RAM";
    QTest::newRow("ReadRamW") << "msp_ReadRamW" << 8 << "ReadRam(0010H): MSP: [8] ADDRESS_OUT_OF_RAM";
    QTest::newRow("WriteRamBLK") << "msp_WriteRamBLK" << 2 << "WriteRamBLK(len=4 adr=0010H): MSP: [2] INVALID_PARAMETER";
    QTest::newRow("ReadRamBLK") << "msp_ReadRamBLK" << 2 << "ReadRamBLK(len=4 adr=0010H): MSP: [2] INVALID_PARAMETER";
    QTest::newRow("GetDeviceInfoEx") << "msp_GetDeviceInfoEx" << 2 << "GetDeviceInfo(1): MSP: [2] INVALID_PARAMETER";
}

void CoreDeviceTest::wrappers_throw_with_context()
{
    QFETCH(QString, function);
    QFETCH(int, code);
    QFETCH(QString, text);
    CoreDevice device(fixture::kPciAdapter);
    // Opened before the failure is planted, so that opening runs undisturbed.
    QVERIFY(device.open(0));
    const int h = device.handle();
    unsigned short words[4] = {1, 2, 3, 4};
    msp_DeviceInfoEx record{};
    // The temporary byte array lives until the end of this statement, so the name pointer is valid
    // only during the call.
    vx3emu_fail_call(function.toLatin1().constData(), code, 1, 0);
    try {
        if (function == QLatin1String("msp_WriteReg"))
            msp::WriteReg(h, 3, 1);
        else if (function == QLatin1String("msp_ReadReg"))
            msp::ReadReg(h, 14);
        else if (function == QLatin1String("msp_WriteRamW"))
            msp::WriteRamW(h, 0x10, 0xABCD);
        else if (function == QLatin1String("msp_ReadRamW"))
            msp::ReadRamW(h, 0x10);
        else if (function == QLatin1String("msp_WriteRamBLK"))
            msp::WriteRamBLK(h, 0x10, words, 4);
        else if (function == QLatin1String("msp_ReadRamBLK"))
            msp::ReadRamBLK(h, 0x10, words, 4);
        else
            msp::GetDeviceInfoEx(1, &record);
        // Reached only if the wrapper returned normally; the macro then fails the test and leaves
        // the function.
        QFAIL("the wrapper must throw");
    } catch (const msp::rtl_error& e) {
        QCOMPARE(e.code(), code);
        QCOMPARE(QString::fromLatin1(e.what()), text);
    }
    device.close();
}

void CoreDeviceTest::wrappers_pass_values_through()
{
    CoreDevice device(fixture::kPciAdapter);
    QVERIFY(device.open(0));
    const int h = device.handle();
    QCOMPARE(msp::WriteReg(h, 7, 0x1234), 0);
    QCOMPARE(msp_GetLastError(), 0);
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(msp::ReadReg(h, 7), (unsigned short)0x1234);
    QCOMPARE(msp::WriteRamW(h, 0x20, 0xBEEF), 0);
    QCOMPARE(msp::ReadRamW(h, 0x20), (unsigned short)0xBEEF);
    const unsigned short out[3] = {7, 8, 9};
    unsigned short in[3] = {};
    QCOMPARE(msp::WriteRamBLK(h, 0x30, out, 3), 0);
    QCOMPARE(msp::ReadRamBLK(h, 0x30, in, 3), 0);
    // The input array starts with zeros, so a 9 in the last place must come from the read and
    // shows that the length of 3 counts words, not bytes.
    QCOMPARE(in[2], (unsigned short)9);
    QVERIFY(msp::GetNumberOfDevices() == 9);
    device.close();
}

TAVRIN_TEST_MAIN(CoreDeviceTest)
#include "tst_core_device.moc"
