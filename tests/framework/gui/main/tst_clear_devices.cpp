/*
 * Checks what ClearDevices writes to the console and which library calls it makes on simulated
 * adapters. A helper sends the console to a temporary file and logs the library calls while
 * ClearDevices runs, then returns the file as lines, which the tests join again and compare. The
 * library has to be reset and the simulator started before that helper, and a fault is planted
 * between the start and the run. The emulated library is common to all the tests, so its faults
 * and state are cleared after each one.
 */
#include "framework/core/Output.h"
#include "framework/gui/main/clear_devices.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/test_main.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using mko::core::Output;

namespace {

// The report of one ClearDevices run on the adapters the library has now, as its lines.
QStringList clear_and_report_started()
{
    QTemporaryDir dir;
    const QString file_name = dir.filePath(QStringLiteral("console.txt"));
    Output::console()->write_to_file(file_name);
    // The log is open just around ClearDevices, so logged_calls() holds the calls of the clearing
    // and not those made while the simulator was started.
    fixture::start_call_log();
    ClearDevices();
    vx3emu_log_enable(0);
    Output::console()->set_stream(nullptr);
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot read>")};
    // The report ends with a line break, so the last element is an empty string. Joining the list
    // with the same character gives the text back unchanged.
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
}

// The same on `adapter_count` freshly started simulated adapters.
QStringList clear_and_report(int adapter_count)
{
    vx3emu_reset_library();
    simul::DeviceSimulator::instance().start(adapter_count);
    return clear_and_report_started();
}

} // namespace

// The report's lines for the first two simulated adapters: adapter 0 is held by another
// program, adapter 1 has on-board memory.
QString busy_adapter_lines()
{
    // The simulator names a process of its own choice as the holder.
    return QStringLiteral("6403 0430 6403 0000 0  MKO PCI 1101\t00013800    1    %1\n"
                          "\tiRam: 4096, eRam: 0\n"
                          "\tDevice is busy.\n")
        .arg(QString::asprintf("%08X", unsigned(simul::simulated_device_record(0).pid)));
}
const QString kFreeAdapterHeader = QStringLiteral(
    "6403 0434 6403 0008 1  MKO PCI 2604\t00024000    0    00000000\n"
    "\tiRam: 4096, eRam: 65536\n");

constexpr int kInjectedError = 7;

class ClearDevicesTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void without_adapters_only_the_frame_is_written();
    void every_free_adapter_is_reset_and_zeroed();
    void failed_calls_are_reported_and_clearing_goes_on_data();
    void failed_calls_are_reported_and_clearing_goes_on();
    void adapter_without_description_is_skipped();
};

void ClearDevicesTest::cleanup()
{
    // Qt Test calls this after each test function and each data row, so a fault planted for one
    // row cannot fire in the next.
    vx3emu_clear_faults();
    vx3emu_reset_library();
}

void ClearDevicesTest::without_adapters_only_the_frame_is_written()
{
    QCOMPARE(clear_and_report(0).join(QLatin1Char('\n')),
             QStringLiteral("ClearDevices starts---\nFound devices: 0\nClearDevices ends---\n"));
}

void ClearDevicesTest::every_free_adapter_is_reset_and_zeroed()
{
    const QString report = clear_and_report(2).join(QLatin1Char('\n'));
    QCOMPARE(report, QStringLiteral("ClearDevices starts---\nFound devices: 2\n"
                                    "Vend Dev  SVnd Subs LT Type     Instance/SN Busy PID\n")
                         + busy_adapter_lines() + kFreeAdapterHeader
                         + QStringLiteral("\tDevice reset.\n\tRAM cleared.\n\tEXT RAM cleared.\nClearDevices ends---\n"));

    QStringList calls = fixture::logged_calls();
    // A handle is a first argument of six or more digits. A device number such as the 1 in
    // msp_Open(1) is shorter and stays, so the list still tells which adapter was opened.
    for (QString& call : calls) // handles differ from run to run
        call.replace(QRegularExpression(QStringLiteral("\\(\\d{6,}")), QStringLiteral("(h"));
    const QStringList expected{
        "msp_GetNumberOfDevices()",
        "msp_GetDeviceInfoEx(0, *)",
        "msp_GetDeviceInfoEx(1, *)",
        // The busy adapter is left alone; the free one is reset, then word 0 and the
        // words from 1 to the last are zeroed.
        "msp_Open(1)", "msp_Command(h, 1)", "msp_WriteRamW(h, 0x0, 0x0)", "msp_RamTotal(h)",
        "msp_FillRamBLK(h, 0x1, 0x0, 0xFFF)", "msp_Close(h)",
        // Its on-board memory through a second open, without a reset.
        "msp_OpenEx(1, 1)", "msp_WriteRamW(h, 0x0, 0x0)", "msp_RamTotal(h)",
        "msp_FillRamBLK(h, 0x1, 0x0, 0xFFFF)", "msp_Close(h)"};
    // The sizes are compared first because the loop indexes both lists by the position in calls.
    QCOMPARE(calls.size(), expected.size());
    for (int i = 0; i < calls.size(); ++i) {
        // An expected entry ending in "*)" stands for a call with a pointer argument. Without its
        // last two characters "msp_GetDeviceInfoEx(0, *)" becomes the prefix
        // "msp_GetDeviceInfoEx(0, ", so the device number is checked and the address is not.
        if (expected[i].endsWith(QLatin1String("*)")))
            QVERIFY2(calls[i].startsWith(expected[i].chopped(2)), qPrintable(calls[i]));
        else
            QCOMPARE(calls[i], expected[i]);
    }
}

void ClearDevicesTest::failed_calls_are_reported_and_clearing_goes_on_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("nth");
    QTest::addColumn<QString>("free_adapter_lines"); // after its header

    const QString error = QString::number(kInjectedError);
    QTest::newRow("open") << "msp_Open" << 1
                          << "\tFailed to open the device, with error " + error + "\n\tEXT RAM cleared.\n";
    // A failed reset does not stop the clearing: both memories are still zeroed, only the "Device
    // reset." line gives way to the error.
    QTest::newRow("reset") << "msp_Command" << 1
                           << "\tFailed to reset the device, with error " + error
            + "\n\tRAM cleared.\n\tEXT RAM cleared.\n";
    // The first fill is that of RAM, 0xFFF words after word 0, which makes the 4096 of the header.
    // The second fill is that of EXT RAM, so the same function with nth 2 gives the "clear EXT
    // RAM" row.
    QTest::newRow("clear RAM") << "msp_FillRamBLK" << 1
                               << "\tDevice reset.\n\tFailed to clear RAM, with error " + error + "\n\tEXT RAM cleared.\n";
    // A failed close leaves the adapter open, so the second open finds it busy.
    QTest::newRow("close") << "msp_Close" << 1
                           << "\tDevice reset.\n\tRAM cleared.\n\tFailed to close the device, with error " + error
            + "\n\tFailed to open EXT RAM of the device, with error " + QString::number(MSP_ERR_DEVICE_BUSY) + "\n";
    QTest::newRow("close of EXT RAM") << "msp_Close" << 2
                                      << "\tDevice reset.\n\tRAM cleared.\n\tEXT RAM cleared.\n"
                                         "\tFailed to close the device, with error " + error + "\n";
    QTest::newRow("open EXT RAM") << "msp_OpenEx" << 1
                                  << "\tDevice reset.\n\tRAM cleared.\n\tFailed to open EXT RAM of the device, with error "
            + error + "\n";
    QTest::newRow("clear EXT RAM") << "msp_FillRamBLK" << 2
                                   << "\tDevice reset.\n\tRAM cleared.\n\tFailed to clear EXT RAM, with error " + error
            + "\n";
}

void ClearDevicesTest::failed_calls_are_reported_and_clearing_goes_on()
{
    QFETCH(QString, function);
    QFETCH(int, nth);
    QFETCH(QString, free_adapter_lines);

    vx3emu_reset_library();
    simul::DeviceSimulator::instance().start(2);
    // Planted after the start and before the run. clear_and_report() would reset and start the
    // library itself and leave no place for this, hence clear_and_report_started() below.
    QVERIFY(vx3emu_fail_call(function.toLatin1().constData(), kInjectedError, nth, 0) == 0);
    const QString report = clear_and_report_started().join(QLatin1Char('\n'));
    QCOMPARE(report, QStringLiteral("ClearDevices starts---\nFound devices: 2\n"
                                    "Vend Dev  SVnd Subs LT Type     Instance/SN Busy PID\n")
                         + busy_adapter_lines() + kFreeAdapterHeader + free_adapter_lines
                         + QStringLiteral("ClearDevices ends---\n"));
}

void ClearDevicesTest::adapter_without_description_is_skipped()
{
    vx3emu_reset_library();
    simul::DeviceSimulator::instance().start(2);
    // The first description asked for is that of adapter 0, the busy one, so its three lines must
    // give way to one error line.
    QVERIFY(vx3emu_fail_call("msp_GetDeviceInfoEx", kInjectedError, 1, 0) == 0);
    const QString report = clear_and_report_started().join(QLatin1Char('\n'));
    // Starting the expected text at "PID" ties the error line to the end of the column headings,
    // and the header of adapter 1 must follow at once. The rest of the report is left to the other
    // tests.
    QVERIFY2(report.contains(QStringLiteral("PID\nCan't get info on device 0, with error %1\n").arg(kInjectedError)
                             + kFreeAdapterHeader + QStringLiteral("\tDevice reset.\n")),
             qPrintable(report));
}

TAVRIN_TEST_MAIN(ClearDevicesTest)
#include "tst_clear_devices.moc"
