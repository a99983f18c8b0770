// The stand-in's bounded wide formatter: the driver's names are formatted with it, and a
// name that does not fit must be reported, not silently cut.

#include "sys/kmdf/ntstrsafe.h"
#include "sys/kordan_interface.h"

#include <QtTest>

#include <string>

class TestKmdfFormat : public QObject {
    Q_OBJECT

private slots:
    void boundedNames_data();
    void boundedNames();
};

void TestKmdfFormat::boundedNames_data()
{
    QTest::addColumn<bool>("event");  // the event name, else the link name
    QTest::addColumn<uint>("number");
    QTest::addColumn<int>("bytes");  // the bound
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    const int fits = STATUS_SUCCESS;
    const int cut = STATUS_BUFFER_OVERFLOW;
    QTest::newRow("event 0") << true << 0u << 64 << "\\BaseNamedObjects\\KORDAN0_INTR" << fits;
    QTest::newRow("event 99") << true << 99u << 64 << "\\BaseNamedObjects\\KORDAN99_INTR" << fits;
    // 32 wide characters hold 31 and the terminator: from 100 on the name is cut
    QTest::newRow("event 100 in 64 bytes") << true << 100u << 64 << "\\BaseNamedObjects\\KORDAN100_INT" << cut;
    QTest::newRow("event 100 in 72 bytes") << true << 100u << 72 << "\\BaseNamedObjects\\KORDAN100_INTR" << fits;
    QTest::newRow("event 65535 in 72 bytes") << true << 65535u << 72 << "\\BaseNamedObjects\\KORDAN65535_INTR"
                                             << fits;
    QTest::newRow("link 65535 in 48 bytes") << false << 65535u << 48 << "\\DosDevices\\kordan65535" << fits;
    QTest::newRow("room for the terminator only") << false << 7u << 2 << "" << cut;
}

void TestKmdfFormat::boundedNames()
{
    QFETCH(bool, event);
    QFETCH(uint, number);
    QFETCH(int, bytes);
    QFETCH(QString, text);
    QFETCH(int, status);
    WCHAR buffer[40];
    std::fill(std::begin(buffer), std::end(buffer), WCHAR(0xFFFF));
    const NTSTATUS result =
        RtlStringCbPrintfW(buffer, size_t(bytes), event ? KORDAN_EVENT_FORMAT : KORDAN_LINK_FORMAT, ULONG(number));
    QCOMPARE(result, NTSTATUS(status));
    const std::u16string formatted(buffer);
    QCOMPARE(QString::fromStdU16String(formatted), text);
    // always terminated, and nothing written past the bound
    QVERIFY(formatted.size() < size_t(bytes) / sizeof(WCHAR));
    QCOMPARE(buffer[bytes / sizeof(WCHAR)], WCHAR(0xFFFF));
}

QTEST_APPLESS_MAIN(TestKmdfFormat)
#include "tst_kmdf_format.moc"
