/*
 * Checks which library call each BackDoorAccess method makes, with what arguments, and what it
 * answers when it makes none. A test opens the object on a simulated adapter, runs an action under
 * the call log and compares the logged lines. An address carries the bank from bit 16 up and the
 * register number in its low 8 bits; the plain address 0x22 is a special case. The simulation is
 * started and reset around every data row, so nothing carries over from one to the next.
 */
#include "shared/qv7/backdoor_access.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/test_main.h"

#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kPciAdapter = 1; // type 0x2604: bridge registers, 64 chip registers

// The calls logged by `action`, with the access handle written as "h".
template <class Action>
QStringList calls_of(const BackDoorAccess& access, Action action)
{
    // Logging covers the action alone: it starts after the caller has opened the object and stops
    // before the results are compared.
    fixture::start_call_log();
    action();
    vx3emu_log_enable(0);
    QStringList calls;
    // The handle's number is not fixed, so it is swapped for a letter. Matching it together with
    // the opening bracket limits the change to the first argument: with handle 5, "(5, 5)" becomes
    // "(h, 5)".
    const QString handle = QString::number(access.handle());
    for (QString call : fixture::logged_calls())
        calls << call.replace(QStringLiteral("(") + handle, QStringLiteral("(h"));
    return calls;
}

// What a piece of code prints to the standard output.
template <class Action>
QString printed_by(Action action)
{
    QTemporaryFile capture;
    if (!capture.open())
        return QStringLiteral("<no capture file>");
    // Empties the buffer first, so that text printed earlier goes to the real output and not into
    // the capture.
    std::fflush(stdout);
    // Keeps a second descriptor for the real output, which is put back once the action is done.
    const int saved = dup(STDOUT_FILENO);
    dup2(capture.handle(), STDOUT_FILENO);
    action();
    // Must come before the output is restored, or text still in the buffer would miss the capture
    // file.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The duplicated descriptor shares its file position with the capture, which therefore stands
    // at the end of what was printed.
    capture.seek(0);
    return QString::fromLocal8Bit(capture.readAll());
}

} // namespace

class BackDoorAccessTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fixture::start_simulated_adapters(); }
    void cleanup() { vx3emu_reset_library(); }

    void register_reads_reach_the_library_by_bank_data();
    void register_reads_reach_the_library_by_bank();
    void register_writes_pass_the_width_of_their_bank_data();
    void register_writes_pass_the_width_of_their_bank();
    void frequency_register_reads_like_chip_register_0x22();
    void ram_words_are_offset_by_a_wrapping_page();
    void closed_object_makes_no_call();
    void failed_open_keeps_the_codes_and_prints_the_error_data();
    void failed_open_keeps_the_codes_and_prints_the_error();
};

void BackDoorAccessTest::register_reads_reach_the_library_by_bank_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("call"); // empty: no call, and the answer is -1
    // Bank 0 serves this one address, which goes to chip register 34, that is 0x22.
    QTest::newRow("frequency register") << 0x22 << "msp_ReadReg(h, 34)";
    QTest::newRow("chip register") << 0x30005 << "msp_ReadReg(h, 5)";
    // 0x3AB05 is bank 3 with 0xAB in the ignored bits and 5 as the register number.
    QTest::newRow("bits 8-15 ignored") << 0x3AB05 << "msp_ReadReg(h, 5)";
    QTest::newRow("bridge register") << 0x20013 << "msp_LPCI_ReadReg(h, 19)";
    // The low byte is 0x22 here too, but bank 1 has no library call of its own.
    QTest::newRow("PCI configuration") << 0x10022 << "";
    // The frequency address has to match as a whole; bits 8 to 15 are not ignored for it as they
    // are in bank 3.
    QTest::newRow("bank 0 other than 0x22") << 0x0122 << "";
    QTest::newRow("bank 4") << 0x40005 << "";
    // This is bank 16, so polling the page field never reaches the device.
    QTest::newRow("page field's address") << 0x100000 << "";
}

void BackDoorAccessTest::register_reads_reach_the_library_by_bank()
{
    QFETCH(int, address);
    QFETCH(QString, call);
    BackDoorAccess access;
    QCOMPARE(access.open(kPciAdapter), 0);
    int value = 0;
    const QStringList calls = calls_of(access, [&] { value = access.readReg(address); });
    if (call.isEmpty()) {
        QCOMPARE(calls, QStringList());
        QCOMPARE(value, -1);
    } else {
        QCOMPARE(calls.size(), 1);
        // Compared by prefix, so anything the log adds after the closing bracket is left
        // unchecked.
        QVERIFY2(calls[0].startsWith(call), qPrintable(calls[0]));
        // A served read must be distinguishable from -1, the answer given when no call is made.
        QVERIFY(value >= 0);
    }
}

void BackDoorAccessTest::register_writes_pass_the_width_of_their_bank_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("call"); // empty: nothing written, the answer is 0
    // The value is negative as an int, but its 32 bits must arrive unchanged.
    QTest::newRow("bridge: all 32 bits") << 0x20005 << int(0xFEDCBA98) << "msp_LPCI_WriteReg(h, 5, 0xFEDCBA98)";
    QTest::newRow("chip: low 16 bits") << 0x30004 << 0x1ABCD << "msp_WriteReg(h, 4, 0xABCD)";
    QTest::newRow("chip, bits 8-15 ignored") << 0x30F04 << 0x1234 << "msp_WriteReg(h, 4, 0x1234)";
    // This address can be read but not written; the register itself is written through 0x30022.
    QTest::newRow("frequency register") << 0x22 << 0x3 << "";
    QTest::newRow("PCI configuration") << 0x10001 << 0x5 << "";
}

void BackDoorAccessTest::register_writes_pass_the_width_of_their_bank()
{
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(QString, call);
    BackDoorAccess access;
    QCOMPARE(access.open(kPciAdapter), 0);
    // Starts at a value writeReg() is not expected to give, so the 0 below must come from the
    // call. The same 0 is answered whether or not anything was written.
    int result = -1;
    const QStringList calls = calls_of(access, [&] { result = access.writeReg(address, value); });
    QCOMPARE(result, 0);
    if (call.isEmpty()) {
        QCOMPARE(calls, QStringList());
    } else {
        QCOMPARE(calls, QStringList({call}));
    }
}

void BackDoorAccessTest::frequency_register_reads_like_chip_register_0x22()
{
    BackDoorAccess access;
    QCOMPARE(access.open(kPciAdapter), 0);
    access.writeReg(0x30022, 0x1235);
    QCOMPARE(access.readReg(0x22), 0x1235);
    QCOMPARE(access.readReg(0x30022), 0x1235);
    // A bridge register of all ones reads as -1, like an address that is not served.
    access.writeReg(0x20001, -1);
    QCOMPARE(access.readReg(0x20001), -1);
}

void BackDoorAccessTest::ram_words_are_offset_by_a_wrapping_page()
{
    BackDoorAccess access;
    QCOMPARE(access.open(kPciAdapter), 0);
    access.setPage(0x1FFF0); // only the low 16 bits are kept
    QCOMPARE(access.page(), 0xFFF0);
    const QStringList calls = calls_of(access, [&] {
        // Page 0xFFF0 plus 0x15 is 0x10005, which wraps to word 0x5, and the value 0x12345 is cut
        // to 0x2345. The read goes through the same sum and so finds the word again.
        QCOMPARE(access.writeRam(0x15, 0x12345), 0);
        QCOMPARE(access.readRam(0x15), 0x2345);
    });
    QCOMPARE(calls.size(), 2);
    QVERIFY2(calls[0].startsWith(QStringLiteral("msp_WriteRamW(h, 0x5, 0x2345)")), qPrintable(calls[0]));
    QVERIFY2(calls[1].startsWith(QStringLiteral("msp_ReadRamW(h, 0x5)")), qPrintable(calls[1]));

    access.setPage(0);
    // One step is 0x20 words: back from 0 wraps to 0xFFE0, and the step forward returns to 0.
    access.previousPage();
    QCOMPARE(access.page(), 0xFFE0);
    access.nextPage();
    QCOMPARE(access.page(), 0);
}

void BackDoorAccessTest::closed_object_makes_no_call()
{
    BackDoorAccess access;
    QCOMPARE(access.open(kPciAdapter), 0);
    // Sets a page other than 0, so that the 0 read after closing shows the old page is gone.
    access.setPage(0x40);
    QCOMPARE(access.close(), 0);
    const QStringList calls = calls_of(access, [&] {
        // Closing twice is allowed: the second close answers 0 and does not reach the library.
        QCOMPARE(access.close(), 0);
        QCOMPARE(access.readReg(0x30001), -1);
        QCOMPARE(access.readReg(0x22), -1);
        // The answers differ by method: a register write on a closed object gives 0, as for an
        // address that is not served, while a RAM write gives -1.
        QCOMPARE(access.writeReg(0x30001, 1), 0);
        QCOMPARE(access.readRam(0), -1);
        QCOMPARE(access.writeRam(0, 1), -1);
        QCOMPARE(access.switchBank(2), 0);
        // The call answers 0, but the page is not taken over and still reads as 0.
        QCOMPARE(access.setPage(0x80), 0);
        QCOMPARE(access.page(), 0);
    });
    QCOMPARE(calls, QStringList());
}

void BackDoorAccessTest::failed_open_keeps_the_codes_and_prints_the_error_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("injected"); // 0: none
    QTest::addColumn<int>("libraryError");
    QTest::addColumn<int>("systemError");
    // Nothing is injected here: error 2 is the library's own answer for a device number it does
    // not have.
    QTest::newRow("no such adapter") << 20 << 0 << 2 << 0;
    // The injected code is the library error, and EACCES is the system error reported with it; the
    // object must keep both.
    QTest::newRow("system error") << kPciAdapter << 4 << 4 << EACCES;
}

void BackDoorAccessTest::failed_open_keeps_the_codes_and_prints_the_error()
{
    QFETCH(int, device);
    QFETCH(int, injected);
    QFETCH(int, libraryError);
    QFETCH(int, systemError);
    if (injected)
        vx3emu_fail_call("mspi_OpenBackDoor", injected, 1, systemError);
    BackDoorAccess access;
    int result = 0;
    const QString printed = printed_by([&] { result = access.open(device); });
    // open() answers 2 in both rows, even where the library error is 4, so the cause has to be
    // taken from libraryError() and systemError().
    QCOMPARE(result, 2);
    QCOMPARE(access.handle(), 0);
    QCOMPARE(access.libraryError(), libraryError);
    QCOMPARE(access.systemError(), systemError);
    // Only the library's code is printed; the system error is available through the object alone.
    QCOMPARE(printed, QStringLiteral("open device error=%1\n").arg(libraryError));
    // After a failed open the handle is 0, and the object answers as a closed one does.
    QCOMPARE(access.readReg(0x30001), -1);
}

TAVRIN_TEST_MAIN(BackDoorAccessTest)
#include "tst_backdoor_access.moc"
