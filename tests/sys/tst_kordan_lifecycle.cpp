// The driver's entry, device add with numbering and names, hardware preparation with the
// relocation of the first window, release and removal, on simulated cards.

#include "tests/sys/kordan_bench.h"

using namespace fixture;

// Qt Test carries data columns in a QVariant, which needs these types declared. The macro has to
// stand at global scope.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<kmdf::Resource>)

namespace {

// A platform routine that fails once, after `skip` calls that succeed; none when empty.
struct Failure {
    // Name by which the bench recognises the call to fail. The relocation test skips failNext when
    // it is empty.
    QString routine;
    // With 1, the first call succeeds and the second fails: that is how a row lets BAR0 be read
    // before the move but not read back after it.
    int skip = 0;
};

// The kernel address of the mapping is not given out: the line shows the window from 0.
QString mapped(int n, uint64_t base, uint32_t length)
{
    // Both ends are inclusive. Base 0xF7050000 with length 0x80 gives [f7050000:f705007f] mapped
    // on a range from 0 to 7f. The prefix is fixed, so this suits the card numbered 0 only.
    return QString::asprintf("MKO0: memory resource %d [%08llx:%08llx] mapped on [%016llx:%016llx]", n,
                             static_cast<unsigned long long>(base), static_cast<unsigned long long>(base + length - 1),
                             0ULL, static_cast<unsigned long long>(length - 1));
}

}  // namespace

// Placed after the struct, as the macro needs the complete type, and outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Failure)

class TestKordanLifecycle : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void refusesNewerWindows();
    void loadFailures_data();
    void loadFailures();
    void addAndPrepareLog();
    void pendingConfigurationRequest();
    void numbering_data();
    void numbering();
    void namesOfHighNumbers();
    void addFailures_data();
    void addFailures();
    void prepareFailures_data();
    void prepareFailures();
    void tooFewMemoryRanges_data();
    void tooFewMemoryRanges();
    void shortWindows_data();
    void shortWindows();
    void sixMemoryRanges();
    void relocation_data();
    void relocation();
    void failureAfterMove_data();
    void failureAfterMove();
    void twoFunctionSlot_data();
    void twoFunctionSlot();
    void releaseAndRestart();

private:
    // Copied from the bench at the end of a test, because the Machine holding the bench does not
    // outlive the test function.
    QStringList violations_;
};

// Runs after each test function and each data row, and turns a recorded breach of a platform rule
// into a failure of that row.
void TestKordanLifecycle::cleanup() { QCOMPARE(violations_, QStringList()); }

// Uses a bare Bench, since Machine ends the program when the driver does not load.
void TestKordanLifecycle::refusesNewerWindows()
{
    Bench bench;
    // The version has to be set before the load, because DriverEntry is where it is checked.
    bench.setWindowsVersion(NTDDI_WIN8);
    QCOMPARE(bench.loadDriver(DriverEntry), STATUS_INCOMPATIBLE_DRIVER_BLOCKED);
    QVERIFY(!bench.driverLoaded());
    NTSTATUS status = STATUS_SUCCESS;
    Card* card = bench.addCard(CardSpec::standard(), &status);
    // With no driver loaded, adding a card creates no device. The empty log below shows that the
    // refusal itself writes nothing.
    QVERIFY(!bench.device(card));
    QVERIFY(bench.log().empty());
}

// The collection row expects an empty log: that failure is reported by its status alone, while the
// other two also write a line.
void TestKordanLifecycle::loadFailures_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("driver") << "WdfDriverCreate" << QStringList{"MKO: Cannot create driver"};
    QTest::newRow("collection") << "WdfCollectionCreate" << QStringList{};
    QTest::newRow("collection lock") << "WdfSpinLockCreate" << QStringList{"MKO: Cannot create the device list lock"};
}

void TestKordanLifecycle::loadFailures()
{
    QFETCH(QString, routine);
    QFETCH(QStringList, log);
    Bench bench;
    // Armed before the load, as the routines of these rows are called from DriverEntry. The
    // injected status must come back unchanged.
    bench.failNext(routine.toStdString(), STATUS_INSUFFICIENT_RESOURCES);
    QCOMPARE(bench.loadDriver(DriverEntry), STATUS_INSUFFICIENT_RESOURCES);
    QCOMPARE(lines(bench), log);
}

// Checks one normal start from end to end: the whole log in order, the resources held, and the
// record a client receives.
void TestKordanLifecycle::addAndPrepareLog()
{
    Machine m;
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    // The argument is the slot. A slot counts 0x800 in the logged PCI address and a function
    // 0x100, so slot 5 gives 0x22800 where slot 1 gives 0x20800.
    Card* card = m.bench.addCard(CardSpec::standard(5), &status);
    QCOMPARE(status, STATUS_SUCCESS);
    QVERIFY(m.bench.hasInterface(card, GUID_DEVINTERFACE_KORDAN));
    QCOMPARE(text(m.bench.symbolicLink(card)), QStringLiteral("\\DosDevices\\kordan0"));
    // Written before the preparation, which reads the logic type. The expected LType is 7, so the
    // 0x0100 part of the value must not show up in it.
    m.bench.setRegister(card, 4, 4, 0x01070000);  // the 16-bit value at offset 6 of window 4 is 0x0107
    QCOMPARE(m.bench.prepare(card), STATUS_SUCCESS);

    // The port range lies between memory windows 1 and 2 but takes no window number, so the
    // numbering of the memory ranges runs on across it.
    QStringList expected{
        "MKO: KORDAN driver loaded",
        "MKO: Trying to add MKO device",
        "MKO0: VendID = 0x10b5, DeviceID = 0x9030, IRQ = 11, PCI addr = 0x22800",
        "MKO0: devName = '\\DosDevices\\kordan0'",
        "MKO0: evtName = '\\BaseNamedObjects\\KORDAN0_INTR'",
        mapped(0, 0xF7050000, 0x80),
        mapped(1, 0xF7051000, 0x1000),
        "MKO0: port resource [0000e500-0000e57f]",
        mapped(2, 0xF7052000, 0x1000),
        mapped(3, 0xF7053000, 0x1000),
        mapped(4, 0xF7054000, 0x1000),
        "MKO0: LType = 7",
    };
    QCOMPARE(lines(m.bench), expected);
    for (int w = 0; w < 5; ++w) {  // no kernel address in the debug output
        // The address is searched for as lower-case hex anywhere in the log, the form in which a
        // pointer would be printed there.
        const auto va = static_cast<qulonglong>(reinterpret_cast<uintptr_t>(m.bench.barMemory(card, w)));
        QVERIFY(!QString::fromStdString(m.bench.log()).contains(QString::number(va, 16)));
    }
    // One mapping and one MDL for each memory window. The port range adds neither.
    QCOMPARE(m.bench.liveIoSpaceMappings(), 5);
    QCOMPARE(m.bench.liveMdls(), 5);

    File* file = m.bench.open(card, ClientA, Shared);
    const std::vector<DEVICE_RECORD> records = m.records(file);
    QCOMPARE(records.size(), size_t(1));
    const DEVICE_RECORD& r = records[0];
    QCOMPARE(r.VendID, USHORT(0x10B5));
    QCOMPARE(r.DeviceID, USHORT(0x9030));
    QCOMPARE(r.SubVendID, USHORT(0x1556));
    QCOMPARE(r.SubSysID, USHORT(0x0430));
    QCOMPARE(r.InstanceId, ULONG(0x22800));
    QCOMPARE(r.LType, ULONG(7));
    QCOMPARE(r.barCount, USHORT(5));
    const ULONG phys[5] = {0xF7050000, 0xF7051000, 0xF7052000, 0xF7053000, 0xF7054000};
    const ULONG len[5] = {0x80, 0x1000, 0x1000, 0x1000, 0x1000};
    for (int w = 0; w < 5; ++w) {
        QCOMPARE(r.barPhys[w], phys[w]);
        // The lengths are full sizes, unlike the inclusive ends in the log: 0x80 here stands
        // beside f705007f there.
        QCOMPARE(r.barLen[w], len[w]);
        QCOMPARE(r.barVirt[w], ULONG64(0));  // kernel addresses are not given out
    }
    QCOMPARE(r.IRQ, USHORT(11));
    QCOMPARE(r.devNo, USHORT(0));
    // Joining the fields with OR makes a stray bit in any of them fail the one comparison.
    QCOMPARE(r.reserved1 | r.reserved2 | r.reserved3, ULONG(0));
    QVERIFY(std::all_of(std::begin(r.reserved4), std::end(r.reserved4), [](UCHAR b) { return b == 0; }));
    violations_ = violations(m.bench);
}

void TestKordanLifecycle::pendingConfigurationRequest()
{
    Machine m;
    // Set before the card is added, because adding the device reads the configuration space. The
    // driver has to wait for the pending request before it uses the result.
    m.bench.setConfigRequestsPend(true);
    CardSpec spec = CardSpec::standard();
    // Differs from the standard card's 0x10b5, so the logged id can only match if it was read from
    // this card after the request completed.
    spec.vendorId = 0x1172;
    Card* card = m.ready(spec);
    QVERIFY(card);
    QVERIFY(lines(m.bench).contains("MKO0: VendID = 0x1172, DeviceID = 0x9030, IRQ = 11, PCI addr = 0x22800"));
    violations_ = violations(m.bench);
}

// A new card takes the lowest free number, whatever the order of removal: removing 2 and then 0
// from three cards gives the next ones 0, 2 and 3.
void TestKordanLifecycle::numbering_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<std::vector<int>>("removed");  // by position of adding
    QTest::addColumn<std::vector<int>>("next");     // numbers of the next cards added
    QTest::newRow("first removed") << 3 << std::vector<int>{0} << std::vector<int>{0, 3};
    QTest::newRow("middle removed") << 3 << std::vector<int>{1} << std::vector<int>{1, 3};
    QTest::newRow("last removed") << 3 << std::vector<int>{2} << std::vector<int>{2, 3};
    QTest::newRow("two removed, later first") << 3 << std::vector<int>{2, 0} << std::vector<int>{0, 2, 3};
    QTest::newRow("all removed") << 2 << std::vector<int>{1, 0} << std::vector<int>{0, 1, 2};
}

void TestKordanLifecycle::numbering()
{
    QFETCH(int, cards);
    QFETCH(std::vector<int>, removed);
    QFETCH(std::vector<int>, next);
    Machine m;
    std::vector<Card*> added;
    for (int i = 0; i < cards; ++i) {
        // Slots start at 1 here and at 10 for the later cards, so no two cards of a row share a
        // slot.
        added.push_back(m.ready(CardSpec::standard(ULONG(i + 1))));
        QVERIFY(added.back());
        QCOMPARE(text(m.bench.symbolicLink(added.back())), QStringLiteral("\\DosDevices\\kordan%1").arg(i));
    }
    // The indexes are positions in added. The removed pointers stay in the vector, so the
    // remaining positions do not shift, but they must not be used again.
    for (int index : removed)
        m.bench.remove(added[index]);
    for (size_t i = 0; i < next.size(); ++i) {
        Card* card = m.ready(CardSpec::standard(ULONG(10 + i)));
        QVERIFY(card);
        QCOMPARE(text(m.bench.symbolicLink(card)), QStringLiteral("\\DosDevices\\kordan%1").arg(next[i]));
        // Each row adds at least one card here, which makes added.back() below a card that is
        // present and prepared.
        added.push_back(card);
    }
    // the list names each device once, with its number
    File* file = m.bench.open(added.back(), ClientA, Shared);
    std::vector<int> listed;
    for (const DEVICE_RECORD& r : m.records(file))
        listed.push_back(r.devNo);
    // Sorted because adjacent_find sees only neighbouring duplicates. The order of the list itself
    // is not checked here.
    std::sort(listed.begin(), listed.end());
    // For "first removed" this is 3 - 1 + 2 = 4 devices.
    QCOMPARE(int(listed.size()), cards - int(removed.size()) + int(next.size()));
    QVERIFY(std::adjacent_find(listed.begin(), listed.end()) == listed.end());
    violations_ = violations(m.bench);
}

// Number 100 is the first with three digits. Its event name has 32 characters, which with the
// terminator take 66 bytes, so a 64-byte buffer would cut it.
void TestKordanLifecycle::namesOfHighNumbers()
{
    Machine m;
    Card* card = nullptr;
    for (ULONG i = 0; i <= 100; ++i) {
        NTSTATUS status = STATUS_UNSUCCESSFUL;
        // A PCI bus has 32 device numbers, so the slots wrap round. The driver's numbering must
        // not depend on the slot being unique.
        card = m.bench.addCard(CardSpec::standard(i % 32), &status);
        QCOMPARE(status, STATUS_SUCCESS);
    }
    QCOMPARE(text(m.bench.symbolicLink(card)), QStringLiteral("\\DosDevices\\kordan100"));
    QVERIFY(lines(m.bench).contains("MKO100: evtName = '\\BaseNamedObjects\\KORDAN100_INTR'"));
    // the event a client derives from the number exists once a file is open
    QCOMPARE(m.bench.prepare(card), STATUS_SUCCESS);
    File* file = m.bench.open(card, ClientA, Exclusive);
    QVERIFY(file);
    // Opened by the full literal name: had the driver cut the name, no event would exist under
    // this one.
    const kmdf::EventHandle event = m.bench.openEvent(u"\\BaseNamedObjects\\KORDAN100_INTR");
    QVERIFY(event != 0);
    m.bench.closeEvent(event);
    violations_ = violations(m.bench);
}

// One row for each step of adding a device that can fail. The statuses in the lines are signed
// decimals: -1073741823 is 0xC0000001, STATUS_UNSUCCESSFUL. Failures up to the interface creation
// carry the plain MKO prefix, as the number appears in the lines only after that.
void TestKordanLifecycle::addFailures_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("tail");  // the last lines of the log
    const int unsuccessful = STATUS_UNSUCCESSFUL;
    QTest::newRow("device") << "WdfDeviceCreate" << unsuccessful
                            << QStringList{"MKO: Trying to add MKO device", "MKO: WdfDeviceCreate failed -1073741823"};
    QTest::newRow("interface") << "WdfDeviceCreateDeviceInterface" << unsuccessful
                               << QStringList{"MKO: WdfDeviceCreateDeviceInterface failed -1073741823"};
    QTest::newRow("spin lock") << "WdfSpinLockCreate" << unsuccessful
                               << QStringList{"MKO0: Cannot create spinlock, status = -1073741823"};
    QTest::newRow("wait lock") << "WdfWaitLockCreate" << unsuccessful
                               << QStringList{"MKO0: Cannot create waitlock, status = -1073741823"};
    QTest::newRow("interrupt") << "WdfInterruptCreate" << unsuccessful
                               << QStringList{"MKO0: error WdfInterruptCreate", "MKO0: MKOInterruptCreate failed"};
    // The driver spells out some statuses by name and writes "Unknown error" for others, so both
    // known names and a status outside them are tried.
    QTest::newRow("bus number, short") << "IoGetDeviceProperty.BusNumber" << int(STATUS_BUFFER_TOO_SMALL)
                                       << QStringList{"MKO0: Cannot get BusAddress", "MKO0: STATUS_BUFFER_TOO_SMALL"};
    QTest::newRow("bus number, invalid") << "IoGetDeviceProperty.BusNumber" << int(STATUS_INVALID_PARAMETER)
                                         << QStringList{"MKO0: Cannot get BusAddress",
                                                        "MKO0: STATUS_INVALID_PARAMETER"};
    QTest::newRow("bus number, other") << "IoGetDeviceProperty.BusNumber" << unsuccessful
                                       << QStringList{"MKO0: Cannot get BusAddress", "MKO0: Unknown error"};
    QTest::newRow("address") << "IoGetDeviceProperty.Address" << unsuccessful
                             << QStringList{"MKO0: Cannot property address"};
    QTest::newRow("configuration") << "IofCallDriver" << unsuccessful
                                   << QStringList{"MKO0: Cannot read configuration space"};
    // This routine returns a pointer, null on failure, and so gives no status. The one expected
    // here is the driver's own choice.
    QTest::newRow("configuration request") << "IoBuildSynchronousFsdRequest" << int(STATUS_INSUFFICIENT_RESOURCES)
                                           << QStringList{"MKO: error while IoBuildSynchronousFsdRequest",
                                                          "MKO0: Cannot read configuration space"};
    // This failure writes no line of its own, so the last line is that of the step before. The
    // card sits in slot 1, hence 0x20800.
    QTest::newRow("queue") << "WdfIoQueueCreate" << unsuccessful
                           << QStringList{"MKO0: VendID = 0x10b5, DeviceID = 0x9030, IRQ = 11, PCI addr = 0x20800"};
    QTest::newRow("dispatching, busy") << "WdfDeviceConfigureRequestDispatching" << int(STATUS_WDF_BUSY)
                                       << QStringList{"MKO0: STATUS_WDF_BUSY"};
    QTest::newRow("dispatching, other") << "WdfDeviceConfigureRequestDispatching" << unsuccessful
                                        << QStringList{"MKO0: Unknown error"};
    QTest::newRow("link, resources") << "WdfDeviceCreateSymbolicLink" << int(STATUS_INSUFFICIENT_RESOURCES)
                                     << QStringList{"MKO0: Cannot assign device name, status = -1073741670",
                                                    "MKO0: STATUS_INSUFFICIENT_RESOURCES"};
    QTest::newRow("link, other") << "WdfDeviceCreateSymbolicLink" << unsuccessful
                                 << QStringList{"MKO0: Cannot assign device name, status = -1073741823",
                                                "MKO0: Unknown error"};
    // The last step of adding: the names have already been logged when it fails, and it adds no
    // line.
    QTest::newRow("collection") << "WdfCollectionAdd" << unsuccessful
                                << QStringList{"MKO0: evtName = '\\BaseNamedObjects\\KORDAN0_INTR'"};
}

void TestKordanLifecycle::addFailures()
{
    QFETCH(QString, routine);
    QFETCH(int, status);
    QFETCH(QStringList, tail);
    Machine m;
    // Armed after the driver has loaded, because loading also calls WdfSpinLockCreate. Set
    // earlier, the failure would hit the device list lock instead of the device's own.
    m.bench.failNext(routine.toStdString(), NTSTATUS(status));
    NTSTATUS result = STATUS_SUCCESS;
    Card* failed = m.bench.addCard(CardSpec::standard(1), &result);
    QCOMPARE(result, NTSTATUS(status));
    QVERIFY(!m.bench.device(failed));
    const QStringList log = lines(m.bench);
    // Compares only as many closing lines as the row lists, so rows need not repeat the lines of
    // the steps that succeeded.
    QCOMPARE(log.mid(log.size() - tail.size()), tail);

    // the failed device's number is free again, and nothing of it is listed
    Card* card = m.ready(CardSpec::standard(2));
    QVERIFY(card);
    // Had the failed device kept its number, this card would be kordan1.
    QCOMPARE(text(m.bench.symbolicLink(card)), QStringLiteral("\\DosDevices\\kordan0"));
    File* file = m.bench.open(card, ClientA, Shared);
    // Just the new card: a failed add must leave no entry in the collection.
    QCOMPARE(m.records(file).size(), size_t(1));
    violations_ = violations(m.bench);
}

// The skip value is the number of calls that succeed first, so 2 for MmMapIoSpace hits the third
// window, which the log calls resource 2.
void TestKordanLifecycle::prepareFailures_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<int>("skip");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("line");
    QTest::newRow("third window not mapped")
        << "MmMapIoSpace" << 2 << int(STATUS_INSUFFICIENT_RESOURCES)
        << "MKO0: error mapping memory resource 2 [f7052000:f7052fff]";
    QTest::newRow("first window not mapped")
        << "MmMapIoSpace" << 0 << int(STATUS_INSUFFICIENT_RESOURCES)
        << "MKO0: error mapping memory resource 0 [f7050000:f705007f]";
    QTest::newRow("no MDL for the fourth") << "IoAllocateMdl" << 3 << int(STATUS_INSUFFICIENT_RESOURCES)
                                           << "MKO0: ERROR, STATUS_INSUFFICIENT_RESOURCES";
    QTest::newRow("descriptor missing") << "WdfCmResourceListGetDescriptor" << 1
                                        << int(STATUS_DEVICE_CONFIGURATION_ERROR)
                                        << "MKO0: WdfResourceCmGetDescriptor failed";
}

void TestKordanLifecycle::prepareFailures()
{
    QFETCH(QString, routine);
    QFETCH(int, skip);
    QFETCH(int, status);
    QFETCH(QString, line);
    Machine m;
    Card* card = m.bench.addCard(CardSpec::standard(5));
    // The injected status is not the one expected back. These routines report failure by a null
    // pointer, and the driver picks the status to return.
    m.bench.failNext(routine.toStdString(), STATUS_UNSUCCESSFUL, skip);
    QCOMPARE(m.bench.prepare(card), NTSTATUS(status));
    const QStringList log = lines(m.bench);
    QVERIFY2(log.contains(line), qPrintable(log.join('\n')));
    QCOMPARE(log.last(), QStringLiteral("MKO0: cannot MKOPrepareHardware, errcode = %1").arg(status));
    // Windows taken before the failing one must be given back: with skip 2, windows 0 and 1 were
    // already mapped.
    QCOMPARE(m.bench.liveIoSpaceMappings(), 0);
    QCOMPARE(m.bench.liveMdls(), 0);
    // a later start of the same device succeeds
    QCOMPARE(m.bench.prepare(card), STATUS_SUCCESS);
    // The injected failure works once, so the second start meets no obstacle and maps all five
    // windows.
    QCOMPARE(m.bench.liveIoSpaceMappings(), 5);
    violations_ = violations(m.bench);
}

void TestKordanLifecycle::tooFewMemoryRanges_data()
{
    using kmdf::Resource;
    // The driver needs five memory ranges. Port ranges do not count towards them, so four memory
    // ranges with a port range are still too few.
    QTest::addColumn<std::vector<Resource>>("resources");
    QTest::newRow("four memory ranges") << std::vector<Resource>{Resource::memory(0xF7000000, 0x80),
                                                                 Resource::memory(0xF7001000, 0x1000),
                                                                 Resource::memory(0xF7002000, 0x1000),
                                                                 Resource::memory(0xF7003000, 0x1000)};
    QTest::newRow("four memory ranges and a port range") << std::vector<Resource>{Resource::memory(0xF7000000, 0x80),
                                                                                  Resource::port(0xE000, 0x80),
                                                                                  Resource::memory(0xF7001000, 0x1000),
                                                                                  Resource::memory(0xF7002000, 0x1000),
                                                                                  Resource::memory(0xF7003000, 0x1000)};
    QTest::newRow("ports only") << std::vector<Resource>{Resource::port(0xE000, 0x80)};
    // Base 0xF7000080 has bit 7 set, which would normally make the driver move the window. The
    // refusal has to come before that.
    QTest::newRow("four memory ranges, the first at a base to move")
        << std::vector<Resource>{Resource::memory(0xF7000080, 0x80), Resource::memory(0xF7001000, 0x1000),
                                 Resource::memory(0xF7002000, 0x1000), Resource::memory(0xF7003000, 0x1000)};
}

void TestKordanLifecycle::tooFewMemoryRanges()
{
    QFETCH(std::vector<kmdf::Resource>, resources);
    Machine m;
    Card* card = m.bench.addCard(withMemory(resources));
    // Offset 0x10 of the PCI configuration space is BAR0. It is kept here to compare after the
    // refused start.
    const ULONG bar0 = m.bench.configDword(card, 0x10);
    QCOMPARE(m.bench.prepare(card), STATUS_DEVICE_CONFIGURATION_ERROR);
    // The status in decimal: -1073741438 is 0xC0000182, STATUS_DEVICE_CONFIGURATION_ERROR.
    QCOMPARE(lines(m.bench).last(), QStringLiteral("MKO0: cannot MKOPrepareHardware, errcode = -1073741438"));
    // left as found: its first window is not moved for a start that cannot be
    QCOMPARE(m.bench.configDword(card, 0x10), bar0);
    // Without its first letter the word matches both "Will relocate" and "Relocated".
    QVERIFY(lines(m.bench).filter("elocate").isEmpty());
    QCOMPARE(m.bench.liveIoSpaceMappings(), 0);
    QCOMPARE(m.bench.liveMdls(), 0);
    // The row with ports only has no first memory window, so there is no register to set.
    if (resources.front().type == CmResourceTypeMemory)
        m.bench.setRegister(card, 0, 0x4C, 0x20);  // the card asks for service
    QVERIFY(!m.bench.raiseInterrupt(card));         // a device that did not start gets no interrupt
    QVERIFY(lines(m.bench).filter("LType").isEmpty());  // the fifth window was never read
    violations_ = violations(m.bench);
}

// The driver reads the interrupt register at 0x4C of the first window (4 bytes) and the
// logic type at 6 of the fifth (2 bytes): a card whose window ends before them is refused,
// and left as it was found: a first window at a base with bit 7 set is not moved first.
void TestKordanLifecycle::shortWindows_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<ULONG>("length");
    // The needed length is the offset plus the size of the field read: 0x4C + 4 = 0x50 for the
    // first window and 6 + 2 = 8 for the fifth.
    QTest::addColumn<ULONG>("needed");    // the shortest length that starts
    QTest::addColumn<bool>("firstMoves"); // the first window's base has bit 7 set
    QTest::newRow("first window of 0x40 bytes") << 0 << 0x40u << 0x50u << false;
    // The register takes bytes 0x4C to 0x4F. A window of 0x4E bytes holds only its first half, so
    // a check of the start offset alone would let it pass.
    QTest::newRow("first window ends inside the interrupt register") << 0 << 0x4Eu << 0x50u << false;
    QTest::newRow("fifth window ends inside the logic type") << 4 << 0x7u << 0x8u << false;
    QTest::newRow("first window of 0x40 bytes at a base to move") << 0 << 0x40u << 0x50u << true;
    QTest::newRow("fifth window short, the first at a base to move") << 4 << 0x7u << 0x8u << true;
    // every window is mapped, so none may be empty
    const ULONG least[5] = {0x50, 1, 1, 1, 8};
    for (int w = 0; w < 5; ++w) {
        QTest::addRow("window %d of 0 bytes", w) << w << 0u << least[w] << false;
        QTest::addRow("window %d of 0 bytes, the first at a base to move", w) << w << 0u << least[w] << true;
    }
}

void TestKordanLifecycle::shortWindows()
{
    QFETCH(int, window);
    QFETCH(ULONG, length);
    QFETCH(ULONG, needed);
    QFETCH(bool, firstMoves);
    // the card's memory ranges, the window-th of them cut to `size`
    auto cardWith = [window, firstMoves](ULONG slot, ULONG size) {
        CardSpec spec = CardSpec::standard(slot);
        int memory = 0;
        for (kmdf::Resource& r : spec.resources) {
            if (r.type != CmResourceTypeMemory)
                continue;
            // Sets bit 7, the mark of a base that has to move: 0xF7050000 becomes 0xF7050080. This
            // must come before the counter is raised below, while memory is still 0 for the first
            // range.
            if (memory == 0 && firstMoves)
                r.start |= 0x80;
            // Counts memory ranges only, so window 2 is the third memory range even though a port
            // range stands before it in the list.
            if (memory++ == window)
                r.length = size;
        }
        return spec;
    };
    Machine m;
    // The platform would grant a new base, so if no move happens it is because the driver refused
    // the card first.
    m.bench.setAssignment(STATUS_SUCCESS, 0xF8000100);
    const CardSpec refused = cardWith(5, length);
    const ULONG base0 = ULONG(refused.resources.front().start);
    Card* card = m.bench.addCard(refused);
    QCOMPARE(m.bench.configDword(card, 0x10), base0);
    QCOMPARE(m.bench.prepare(card), STATUS_DEVICE_CONFIGURATION_ERROR);
    const QStringList log = lines(m.bench);
    QVERIFY2(log.contains(QString::asprintf("MKO0: memory resource %d is 0x%x bytes, shorter than the 0x%x the driver "
                                            "uses",
                                            window, unsigned(length), unsigned(needed))),
             qPrintable(log.join('\n')));
    QCOMPARE(log.last(), QStringLiteral("MKO0: cannot MKOPrepareHardware, errcode = -1073741438"));
    QVERIFY(log.filter("LType").isEmpty());  // the fifth window was not read
    QCOMPARE(m.bench.liveIoSpaceMappings(), 0);
    QCOMPARE(m.bench.liveMdls(), 0);
    QVERIFY(!m.bench.raiseInterrupt(card));  // a device that did not start reads no register
    // left as found: BAR0 where the card had it, no range asked of the platform
    QCOMPARE(m.bench.configDword(card, 0x10), base0);
    // The register and the place where the card really decodes its window are checked separately,
    // as they are separate values on the bench.
    QCOMPARE(m.bench.barBase(card, 0), uint64_t(base0));
    QVERIFY2(log.filter("elocate").isEmpty(), qPrintable(log.join('\n')));
    QCOMPARE(m.bench.livePoolBlocks(), 0);
    // Zero means that the card holds no assigned range.
    QCOMPARE(m.bench.claimedRange(card), uint64_t(0));

    // the same card with the window just long enough starts and is served
    Card* fitting = m.ready(cardWith(6, needed));
    QVERIFY(fitting);
    if (firstMoves) {
        // With a valid length the same marked base is moved, so the refused start above was not
        // simply a case where moving had been switched off.
        QCOMPARE(m.bench.configDword(fitting, 0x10), 0xF8000100u);
        QCOMPARE(m.bench.claimedRange(fitting), uint64_t(0xF8000100));
    }
    m.bench.setRegister(fitting, 0, 0x4C, 0x24);
    QVERIFY(m.bench.raiseInterrupt(fitting));
    // Bit 6 was not set, so the claim leaves 0x24 as it is. In the rows of window 0 this access
    // uses the last four bytes of the 0x50.
    QCOMPARE(m.bench.registerValue(fitting, 0, 0x4C), 0x24u);
    violations_ = violations(m.bench);
}

void TestKordanLifecycle::sixMemoryRanges()
{
    Machine m;
    Card* card = m.ready(withMemory({kmdf::Resource::memory(0xF7000000, 0x80), kmdf::Resource::memory(0xF7001000, 0x1000),
                                     kmdf::Resource::memory(0xF7002000, 0x1000), kmdf::Resource::memory(0xF7003000, 0x1000),
                                     kmdf::Resource::memory(0xF7004000, 0x1000), kmdf::Resource::memory(0xF7005000, 0x1000)}));
    QVERIFY(card);
    // The sixth range is skipped, not an error: the start succeeds with the first five.
    QCOMPARE(m.bench.liveIoSpaceMappings(), 5);
    QCOMPARE(m.bench.liveMdls(), 5);
    QVERIFY(lines(m.bench).contains(
        "MKO0: memory resource [f7005000:f7005fff] ignored, five windows are mapped"));
    File* file = m.bench.open(card, ClientA, Shared);
    const DEVICE_RECORD r = m.records(file).at(0);
    QCOMPARE(r.barCount, USHORT(5));
    // The fifth range, so the sixth has not overwritten the last entry of the array.
    QCOMPARE(r.barPhys[4], ULONG(0xF7004000));
    QCOMPARE(r.IRQ, USHORT(11));  // the field after the windows is intact
    m.bench.close(file);
    m.bench.release(card);
    // Nothing is left over from the sixth range, which was never mapped.
    QCOMPARE(m.bench.liveIoSpaceMappings(), 0);
    QCOMPARE(m.bench.liveMdls(), 0);
    violations_ = violations(m.bench);
}

// A first window with bit 7 set in its base is to be moved to the range the platform assigns. When
// the move fails, a card with id 0x430 does not start, while one with another id carries on at its
// old base. A failed translation stops the other id as well.
void TestKordanLifecycle::relocation_data()
{
    QTest::addColumn<ULONG>("base0");       // of the first memory range
    QTest::addColumn<int>("deviceId");
    QTest::addColumn<int>("assignment");    // status of the platform's assignment
    QTest::addColumn<int>("rewrite");       // kmdf::Bar0Rewrite
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("status");
    QTest::addColumn<ULONG>("mappedBase");  // entry 0 of barPhys after success
    QTest::addColumn<QStringList>("lines"); // among the log lines

    const int ok = STATUS_SUCCESS;
    const int accepted = int(kmdf::Bar0Rewrite::Accepted);
    const int shortWrite = int(kmdf::Bar0Rewrite::Short);
    const int ignored = int(kmdf::Bar0Rewrite::Ignored);
    const int noRoom = STATUS_INSUFFICIENT_RESOURCES;
    // Beginnings of log lines. The third follows from the assigned base and the length: 0xF8000100
    // + 0x80 - 1 = 0xF800017F.
    const QStringList moved{"MKO0: Will relocate at base = 0xf8000100", "MKO0: Relocated at base = 0xf8000100",
                            "MKO0: memory resource 0 [f8000100:f800017f] mapped on"};
    QTest::newRow("moved") << 0xF7050080u << 0x430 << ok << accepted << Failure{} << ok << 0xF8000100u << moved;
    QTest::newRow("moved, other id") << 0xF7050080u << 0x9030 << ok << accepted << Failure{} << ok << 0xF8000100u
                                     << moved;
    // Even with id 0x430 the start succeeds, because the base needs no move and nothing can go
    // wrong with one.
    QTest::newRow("bit 7 clear: not moved") << 0xF7050000u << 0x430 << ok << accepted << Failure{} << ok << 0xF7050000u
                                            << QStringList{};
    QTest::newRow("assignment fails, id 0x430")
        << 0xF7050080u << 0x430 << noRoom << accepted << Failure{} << noRoom << 0u
        << QStringList{"MKO0: IoAssignResources failed: 0xc000009a"};
    // The old base still works for this id, so the window is mapped at 0xF7050080 with its end at
    // 0xF70500FF.
    QTest::newRow("assignment fails, other id")
        << 0xF7050080u << 0x9030 << noRoom << accepted << Failure{} << ok << 0xF7050080u
        << QStringList{"MKO0: IoAssignResources failed: 0xc000009a",
                       "MKO0: memory resource 0 [f7050080:f70500ff] mapped on"};
    // The line "Relocated at base" names the base in force after the attempt, which here is the
    // old one.
    QTest::newRow("short rewrite, other id")
        << 0xF7050080u << 0x9030 << ok << shortWrite << Failure{} << ok << 0xF7050080u
        << QStringList{"MKO0: HalSetBusData failed: 0x0", "MKO0: Relocated at base = 0xf7050080",
                       "MKO0: BAR0 not moved, base stays 0xf7050080"};
    QTest::newRow("short rewrite, id 0x430") << 0xF7050080u << 0x430 << ok << shortWrite << Failure{}
                                             << int(STATUS_DEVICE_CONFIGURATION_ERROR) << 0u
                                             << QStringList{"MKO0: HalSetBusData failed: 0x0"};
    // The write reports success but BAR0 keeps its value, so only reading it back reveals that the
    // card did not move.
    QTest::newRow("rewrite not taken, other id")
        << 0xF7050080u << 0x9030 << ok << ignored << Failure{} << ok << 0xF7050080u
        << QStringList{"MKO0: Relocated at base = 0xf7050080", "MKO0: BAR0 not moved, base stays 0xf7050080"};
    QTest::newRow("translation fails") << 0xF7050080u << 0x9030 << ok << accepted
                                       << Failure{"HalTranslateBusAddress"} << int(STATUS_UNSUCCESSFUL) << 0u
                                       << QStringList{"MKO0: Failed to translate bus address"};
    // BAR0 is read as found before the move, and read back after the write
    const int unmovable = STATUS_DEVICE_CONFIGURATION_ERROR;
    QTest::newRow("BAR0 not readable, id 0x430")
        << 0xF7050080u << 0x430 << ok << accepted << Failure{"HalGetBusDataByOffset"} << unmovable << 0u
        << QStringList{"MKO0: HalGetBusData failed: 0x0", "MKO0: BAR0 not moved, base stays 0xf7050080"};
    // Skipping one call lets the first reading of BAR0 succeed and fails the one after the write.
    // The card has already taken the new base by then and must be set back.
    QTest::newRow("BAR0 not read back, id 0x430")
        << 0xF7050080u << 0x430 << ok << accepted << Failure{"HalGetBusDataByOffset", 1} << unmovable << 0u
        << QStringList{"MKO0: HalGetBusData failed: 0x0", "MKO0: BAR0 not moved, base stays 0xf7050080"};
    QTest::newRow("BAR0 not read back, other id")
        << 0xF7050080u << 0x9030 << ok << accepted << Failure{"HalGetBusDataByOffset", 1} << ok << 0xF7050080u
        << QStringList{"MKO0: HalGetBusData failed: 0x0", "MKO0: BAR0 not moved, base stays 0xf7050080",
                       "MKO0: memory resource 0 [f7050080:f70500ff] mapped on"};
}

void TestKordanLifecycle::relocation()
{
    QFETCH(ULONG, base0);
    QFETCH(int, deviceId);
    QFETCH(int, assignment);
    QFETCH(int, rewrite);
    QFETCH(Failure, failure);
    QFETCH(int, status);
    QFETCH(ULONG, mappedBase);
    QFETCH(QStringList, lines);

    Machine m;
    m.bench.setAssignment(NTSTATUS(assignment), 0xF8000100);
    // a later window with bit 7 set is never moved
    CardSpec spec = withMemory({kmdf::Resource::memory(base0, 0x80), kmdf::Resource::memory(0xF7051080, 0x1000),
                                kmdf::Resource::memory(0xF7053000, 0x1000), kmdf::Resource::memory(0xF7054000, 0x1000),
                                kmdf::Resource::memory(0xF7055000, 0x1000)},
                               USHORT(deviceId));
    Card* card = m.bench.addCard(spec);
    // Has to follow addCard, which supplies the card, and precede prepare, which does the
    // rewriting.
    m.bench.setBar0Rewrite(card, kmdf::Bar0Rewrite(rewrite));
    if (!failure.routine.isEmpty())
        m.bench.failNext(failure.routine.toStdString(), STATUS_UNSUCCESSFUL, failure.skip);
    QCOMPARE(m.bench.prepare(card), NTSTATUS(status));

    // Qualified because the local variable lines, fetched from the data, hides the function of the
    // same name.
    const QStringList log = fixture::lines(m.bench);
    // Compared by their beginnings, because the mapping lines go on with the addresses after
    // "mapped on".
    for (const QString& line : lines)
        QVERIFY2(std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(line); }),
                 qPrintable(line + "\n---\n" + log.join('\n')));
    if (lines.isEmpty())
        QVERIFY(log.filter("relocate").isEmpty());
    QCOMPARE(m.bench.livePoolBlocks(), 0);  // the assigned list is given back
    if (status != STATUS_SUCCESS) {
        QCOMPARE(m.bench.liveIoSpaceMappings(), 0);
        QCOMPARE(m.bench.liveMdls(), 0);
        // Holds for the rows where BAR0 had already been rewritten too, so the driver must write
        // the old base back before it gives up.
        QCOMPARE(m.bench.configDword(card, 0x10), base0);  // left as found
        QCOMPARE(m.bench.claimedRange(card), uint64_t(0));
    } else {
        QCOMPARE(m.bench.barBase(card, 0), uint64_t(mappedBase));
        QCOMPARE(m.bench.configDword(card, 0x10), mappedBase);
        // a range is held only while the card decodes it
        QCOMPARE(m.bench.claimedRange(card), uint64_t(mappedBase == base0 ? 0 : mappedBase));
        File* file = m.bench.open(card, ClientA, Shared);
        const DEVICE_RECORD r = m.records(file).at(0);
        QCOMPARE(r.barPhys[0], mappedBase);
        // This base has bit 7 set as well and stays, since the rule concerns the first window
        // alone.
        QCOMPARE(r.barPhys[1], ULONG(0xF7051080));
        QCOMPARE(m.bench.barBase(card, 1), uint64_t(0xF7051080));
    }
    violations_ = violations(m.bench);
}

// A start that fails after the first window has moved: the card is put back where it was,
// with its range given up, and starts at the next try.
void TestKordanLifecycle::failureAfterMove_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<int>("window");  // the failing call's window
    // The number serves both as the window and as the count of calls that succeed first, as each
    // routine is called once per window in order.
    for (int w = 0; w < 5; ++w) {
        QTest::addRow("window %d not mapped", w) << "MmMapIoSpace" << w;
        QTest::addRow("no MDL for window %d", w) << "IoAllocateMdl" << w;
    }
}

void TestKordanLifecycle::failureAfterMove()
{
    QFETCH(QString, routine);
    QFETCH(int, window);
    Machine m;
    m.bench.setAssignment(STATUS_SUCCESS, 0xF8000100);
    // Prepared before the failure is armed, or its own five windows would use up the skipped
    // calls. Being first, it takes number 0, which makes the card under test MKO1.
    Card* other = m.ready(CardSpec::standard(7));  // lists the failed device's record
    QVERIFY(other);
    CardSpec spec = CardSpec::standard(5);
    spec.resources.front().start = 0xF7050080;
    Card* card = m.bench.addCard(spec);
    m.bench.clearLog();
    m.bench.failNext(routine.toStdString(), STATUS_UNSUCCESSFUL, window);
    QCOMPARE(m.bench.prepare(card), STATUS_INSUFFICIENT_RESOURCES);
    const QStringList log = lines(m.bench);
    // Proves that the move had been made when the start failed, so the old values below are the
    // result of undoing it.
    QVERIFY2(log.contains("MKO1: Relocated at base = 0xf8000100"), qPrintable(log.join('\n')));

    // as found: BAR0 and the window where they were, no range, nothing mapped
    QCOMPARE(m.bench.configDword(card, 0x10), 0xF7050080u);
    QCOMPARE(m.bench.barBase(card, 0), uint64_t(0xF7050080));
    QCOMPARE(m.bench.claimedRange(card), uint64_t(0));
    QCOMPARE(m.bench.livePoolBlocks(), 0);
    QCOMPARE(m.bench.liveIoSpaceMappings(), 5);  // the other card's
    QCOMPARE(m.bench.liveMdls(), 5);
    m.bench.setRegister(card, 0, 0x4C, 0x64);
    QVERIFY(!m.bench.raiseInterrupt(card));
    // Bit 6 is still set, so the driver did not touch the register of a card that failed to start.
    QCOMPARE(m.bench.registerValue(card, 0, 0x4C), 0x64u);
    File* file = m.bench.open(other, ClientA, Shared);
    const std::vector<DEVICE_RECORD> records = m.records(file);
    QCOMPARE(records.size(), size_t(2));
    // the record names no base the card has left: the old one, or none if never mapped
    const bool neverMapped = routine == "MmMapIoSpace" && window == 0;
    // A failure at the first mapping leaves no base recorded, so the entry is 0. In the other rows
    // window 0 had been mapped at the new base, and its entry must go back to 0xF7050080.
    QCOMPARE(records[1].barPhys[0], neverMapped ? 0u : 0xF7050080u);
    m.bench.close(file);

    // the next start moves it and serves it there
    QCOMPARE(m.bench.prepare(card), STATUS_SUCCESS);
    QCOMPARE(m.bench.configDword(card, 0x10), 0xF8000100u);
    QCOMPARE(m.bench.claimedRange(card), uint64_t(0xF8000100));
    // The 0x64 written after the failed start is still in the register and now loses bit 6, which
    // gives 0x24.
    QVERIFY(m.bench.raiseInterrupt(card));
    QCOMPARE(m.bench.registerValue(card, 0, 0x4C), 0x24u);
    violations_ = violations(m.bench);
}

// Slot 5 holds two functions: function 0 another card, function 1 ours with its first
// window to move. Only our function's BAR0 moves, and our window 0 is our card's memory.
void TestKordanLifecycle::twoFunctionSlot_data()
{
    // The neighbour's BAR0 can be reached whether or not it has started, so both cases must leave
    // it alone.
    QTest::addColumn<bool>("neighbourRunning");
    QTest::newRow("function 0 not started") << false;
    QTest::newRow("function 0 running") << true;
}

void TestKordanLifecycle::twoFunctionSlot()
{
    QFETCH(bool, neighbourRunning);
    Machine m;
    m.bench.setAssignment(STATUS_SUCCESS, 0xF8000100);
    CardSpec neighbourSpec = CardSpec::standard(5);  // BAR0 0xF7050000
    // A different device id tells the two functions of the slot apart.
    neighbourSpec.deviceId = 0x9054;
    Card* neighbour = m.bench.addCard(neighbourSpec);
    if (neighbourRunning)
        QCOMPARE(m.bench.prepare(neighbour), STATUS_SUCCESS);
    CardSpec spec = CardSpec::standard(6);
    // The spec was made for slot 6 and is now put into slot 5 as function 1. The driver has to
    // address the function as well as the slot, or it would rewrite function 0.
    spec.slot = 5;
    spec.function = 1;
    spec.resources.front().start = 0xF7060080;
    Card* card = m.bench.addCard(spec);
    // Slot 5 gives 0x22800 and function 1 adds 0x100.
    QVERIFY(lines(m.bench).contains("MKO1: VendID = 0x10b5, DeviceID = 0x9030, IRQ = 11, PCI addr = 0x22900"));
    // Both cards get the same bits, so a claim that reaches the wrong card shows as a cleared bit
    // 6 in its register.
    m.bench.setRegister(neighbour, 0, 0x4C, 0x64);
    m.bench.setRegister(card, 0, 0x4C, 0x64);
    QCOMPARE(m.bench.prepare(card), STATUS_SUCCESS);

    // ours moved, its window 0 its own memory
    QCOMPARE(m.bench.configDword(card, 0x10), 0xF8000100u);
    QCOMPARE(m.bench.barBase(card, 0), uint64_t(0xF8000100));
    QCOMPARE(m.bench.claimedRange(card), uint64_t(0xF8000100));
    QVERIFY(m.bench.raiseInterrupt(card));
    QCOMPARE(m.bench.registerValue(card, 0, 0x4C), 0x24u);
    File* file = m.bench.open(card, ClientA, Exclusive);
    const IoResult mapped = m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(0), 8);
    QCOMPARE(mapped.status, STATUS_SUCCESS);
    // Follows the client's address back to the memory behind it, which shows that the mapping
    // leads to this card and not to its neighbour.
    QCOMPARE(m.bench.userMemory(ClientA, read<ULONG64>(mapped.output)), m.bench.barMemory(card, 0));

    // function 0 untouched
    QCOMPARE(m.bench.configDword(neighbour, 0x10), 0xF7050000u);
    QCOMPARE(m.bench.barBase(neighbour, 0), uint64_t(0xF7050000));
    QCOMPARE(m.bench.claimedRange(neighbour), uint64_t(0));
    // Still 0x64 after our card's interrupt was served, so that claim went to our own window.
    QCOMPARE(m.bench.registerValue(neighbour, 0, 0x4C), 0x64u);
    if (neighbourRunning) {  // and still served at its own base
        QVERIFY(m.bench.raiseInterrupt(neighbour));
        QCOMPARE(m.bench.registerValue(neighbour, 0, 0x4C), 0x24u);
    }
    m.bench.close(file);
    violations_ = violations(m.bench);
}

void TestKordanLifecycle::releaseAndRestart()
{
    Machine m;
    Card* first = m.ready(CardSpec::standard(1));
    Card* second = m.ready(CardSpec::standard(2));
    QVERIFY(first && second);
    m.bench.clearLog();
    QCOMPARE(m.bench.release(first), STATUS_SUCCESS);
    // Releasing one card must free just its own five windows.
    QCOMPARE(m.bench.liveIoSpaceMappings(), 5);  // the second card's
    QCOMPARE(m.bench.liveMdls(), 5);
    QCOMPARE(m.bench.prepare(first), STATUS_SUCCESS);
    // the release line has no line end: the next line follows it
    QVERIFY(QString::fromStdString(m.bench.log()).startsWith("MKO0: MKOEvtDeviceReleaseHardwareMKO0: memory resource 0"));

    // still listed, first in the collection, with its number
    File* file = m.bench.open(second, ClientA, Shared);
    const std::vector<DEVICE_RECORD> records = m.records(file);
    QCOMPARE(records.size(), size_t(2));
    // The restarted card comes first although it was prepared last: a release does not take a
    // device out of the collection, so its place and number remain.
    QCOMPARE(records[0].devNo, USHORT(0));
    QCOMPARE(records[1].devNo, USHORT(1));
    QCOMPARE(text(m.bench.symbolicLink(first)), QStringLiteral("\\DosDevices\\kordan0"));

    // The file belongs to the second card and is closed before that card is removed.
    m.bench.close(file);
    m.bench.remove(first);
    m.bench.remove(second);
    // Covers the restarted card too: its second set of mappings is freed by removal without a
    // separate call to release.
    QCOMPARE(m.bench.liveIoSpaceMappings(), 0);
    QCOMPARE(m.bench.liveMdls(), 0);
    violations_ = violations(m.bench);
}

// Runs the slots without creating an application object, which these tests do not need.
QTEST_APPLESS_MAIN(TestKordanLifecycle)
#include "tst_kordan_lifecycle.moc"
