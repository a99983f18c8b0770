// Opens and closes (one regular owner, backdoor files beside it), the window mappings per
// file and process, and the control codes with their buffers.

#include "tests/sys/kordan_bench.h"

#include <atomic>
#include <thread>

using namespace fixture;

// Exercises a simulated device driver through its file interface: which opens are granted, which
// process a card reports as its owner, how window mappings live and die, and what each control
// code returns, changes and logs. A test builds its own Machine, brings up one or two cards with
// ready(), acts through m.bench, and compares statuses, returned bytes, log lines and counts of
// live resources. Tests with a _data partner run once per row. The state shared between tests is
// violations_, which a test fills as its last step and cleanup() checks once the test function has
// returned.
class TestKordanOpens : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void secondOpen_data();
    void secondOpen();
    void ownerCloses();
    void openAndCloseLog();
    void createFailures_data();
    void createFailures();
    void mapSameWindowTwice();
    void mapAcrossFilesAndProcesses();
    void mapErrors_data();
    void mapErrors();
    void mapFailures_data();
    void mapFailures();
    void mapRefusedToAnotherProcess();
    void unmapInOpenersProcess();
    void releaseTakesTheMappings();
    void mapAfterCleanup_data();
    void mapAfterCleanup();
    void simpleCodes_data();
    void simpleCodes();
    void deviceList();
    void deviceListTooShort();
    void ownerQuery_data();
    void ownerQuery();
    void readAndWriteFail();
    void concurrentOpensHaveOneOwner();

private:
    // Holds a copy of the bench's complaints, because the Machine is a local of the test function
    // and is already destroyed when cleanup() runs.
    QStringList violations_;
};

// Qt Test calls this slot after each test function and data row, so a rule broken on the bench
// fails the run that broke it, even when its own comparisons passed.
void TestKordanOpens::cleanup() { QCOMPARE(violations_, QStringList()); }

void TestKordanOpens::secondOpen_data()
{
    // QFETCH needs the exact type a column was declared with. Statuses and share values are
    // therefore cast to int here and converted back in the test, and a zero owner is written as
    // ULONG64(0).
    QTest::addColumn<int>("firstShare");
    QTest::addColumn<ULONG64>("secondProcess");
    QTest::addColumn<int>("secondShare");
    QTest::addColumn<int>("status");
    QTest::addColumn<ULONG64>("owner");
    // A regular open is refused while a regular owner exists, and the process plays no part:
    // ClientA is turned away from its own card just as ClientB is. The owner column gives the
    // state after the second open, so a refusal leaves ClientA in place.
    QTest::newRow("regular, regular from another process")
        << int(Exclusive) << ClientB << int(Exclusive) << int(STATUS_SHARING_VIOLATION) << ClientA;
    QTest::newRow("regular, regular from the same process")
        << int(Exclusive) << ClientA << int(Exclusive) << int(STATUS_SHARING_VIOLATION) << ClientA;
    QTest::newRow("regular, backdoor") << int(Exclusive) << ClientB << int(Shared) << int(STATUS_SUCCESS) << ClientA;
    QTest::newRow("backdoor, regular") << int(Shared) << ClientB << int(Exclusive) << int(STATUS_SUCCESS) << ClientB;
    // Backdoor files don't make an owner, so the owner reads 0 with two of them open.
    QTest::newRow("backdoor, backdoor") << int(Shared) << ClientB << int(Shared) << int(STATUS_SUCCESS) << ULONG64(0);
    // The value 1 is neither Exclusive (0x0) nor Shared (0x3). It shows that only a share access
    // of zero asks for ownership, and that a partial one passes beside the owner.
    QTest::newRow("any share access is backdoor")
        << int(Exclusive) << ClientB << 1 << int(STATUS_SUCCESS) << ClientA;
}

void TestKordanOpens::secondOpen()
{
    QFETCH(int, firstShare);
    QFETCH(ULONG64, secondProcess);
    QFETCH(int, secondShare);
    QFETCH(int, status);
    QFETCH(ULONG64, owner);
    Machine m;
    Card* card = m.ready();
    QVERIFY(m.bench.open(card, ClientA, USHORT(firstShare)));
    m.bench.clearLog();
    // Starts as a failure, so that a success read below must have been stored by the open itself.
    NTSTATUS result = STATUS_UNSUCCESSFUL;
    File* second = m.bench.open(card, secondProcess, USHORT(secondShare), &result);
    QCOMPARE(result, NTSTATUS(status));
    QCOMPARE(second != nullptr, status == STATUS_SUCCESS);
    // Has to come before the probe is opened, since that open writes its own lines and would take
    // the last place in the log.
    if (status == STATUS_SHARING_VIOLATION)
        QCOMPARE(lines(m.bench).last(), QStringLiteral("MKO0: Device is busy"));
    // The probe only asks for the owner. Opened Shared from process 99, it can't take ownership,
    // and any mix-up of opener and owner would show as 99.
    File* probe = m.bench.open(card, 99, Shared);
    QCOMPARE(m.owner(probe, 0), owner);
    if (second) {
        m.bench.close(second);  // a backdoor close leaves the owner; a regular one gives it up
        // In the "backdoor, regular" row the second file is the owner, so its close turns ClientB
        // into 0. In the "regular, backdoor" row the first file still holds the card and ClientA
        // stays.
        QCOMPARE(m.owner(probe, 0), secondShare == Exclusive ? ULONG64(0) : owner);
    }
    violations_ = violations(m.bench);
}

void TestKordanOpens::ownerCloses()
{
    Machine m;
    Card* card = m.ready();
    // The backdoor file is opened first and stays open throughout, so ownership is seen to change
    // from 0 to ClientA, to 0 and to ClientB without depending on the file that asks.
    File* backdoor = m.bench.open(card, ClientB, Shared);
    File* regular = m.bench.open(card, ClientA, Exclusive);
    QCOMPARE(m.owner(backdoor, 0), ClientA);
    m.bench.close(regular);
    QCOMPARE(m.owner(backdoor, 0), ULONG64(0));
    // The owner is visible in two places, the owner query and the ProcessId of the device record.
    // Both must be cleared by the close and both must follow the next regular open.
    QCOMPARE(m.records(backdoor).at(0).ProcessId, ULONG64(0));
    QVERIFY(m.bench.open(card, ClientB, Exclusive));
    QCOMPARE(m.owner(backdoor, 0), ClientB);
    QCOMPARE(m.records(backdoor).at(0).ProcessId, ClientB);
    violations_ = violations(m.bench);
}

void TestKordanOpens::openAndCloseLog()
{
    Machine m;
    Card* card = m.ready();
    m.bench.clearLog();
    File* regular = m.bench.open(card, ClientA, Exclusive);
    File* backdoor = m.bench.open(card, ClientB, Shared);
    m.bench.close(backdoor);
    m.bench.close(regular);
    // The whole log is compared, so an extra, missing or reordered line fails. The ProcessId in
    // the ShareAccess line is the owner before the open: 0 for the first, 1200 for the second. The
    // backdoor line also prints 1200, the owner, although ClientB, process 1300, is the one
    // opening.
    const QStringList expected{
        "MKO0: ShareAccess = 0x0, ProcessId = 0",
        "MKO0: regular fileObjectCtx->refCount = 1",
        "MKO0: File opened in regular mode by 1200",
        "MKO0: ShareAccess = 0x3, ProcessId = 1200",
        "MKO0: backdoor fileObjectCtx->refCount = 1",
        "MKO0: File opened in backdoor mode by 1200",
        "MKO0: Closing file at backdoor mode",
        "MKO0: File in backdoor mode closed for dev No. 0",
        "MKO0: Closing file at regular mode",
        "MKO0: File in regular mode closed for dev No. 0",
    };
    QCOMPARE(lines(m.bench), expected);
    violations_ = violations(m.bench);
}

void TestKordanOpens::createFailures_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<int>("share");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("line");
    // The log tells how far the open got. Without a context the last line is the allocation error,
    // while without an event it is the ShareAccess line, so the open stopped before any refCount
    // line was written.
    QTest::newRow("no file context, regular") << "WdfObjectAllocateContext" << int(Exclusive)
                                              << int(STATUS_INSUFFICIENT_RESOURCES)
                                              << "MKO0: Cannot allocate fileObject context";
    // The injected failure is STATUS_INSUFFICIENT_RESOURCES in each row, yet a missing event must
    // reach the caller as STATUS_INSTANCE_NOT_AVAILABLE.
    QTest::newRow("no event, regular") << "IoCreateNotificationEvent" << int(Exclusive)
                                       << int(STATUS_INSTANCE_NOT_AVAILABLE) << "MKO0: ShareAccess = 0x0, ProcessId = 0";
    QTest::newRow("no event, backdoor") << "IoCreateNotificationEvent" << int(Shared)
                                        << int(STATUS_INSTANCE_NOT_AVAILABLE) << "MKO0: ShareAccess = 0x3, ProcessId = 0";
}

void TestKordanOpens::createFailures()
{
    QFETCH(QString, routine);
    QFETCH(int, share);
    QFETCH(int, status);
    QFETCH(QString, line);
    Machine m;
    Card* card = m.ready();
    m.bench.clearLog();
    // Armed only after ready(), so that bringing up the card can't use up the failure meant for
    // the open.
    m.bench.failNext(routine.toStdString(), STATUS_INSUFFICIENT_RESOURCES);
    // Starts as a success, the opposite of the expected outcome, so an open that failed without
    // reporting a status would be caught.
    NTSTATUS result = STATUS_SUCCESS;
    QVERIFY(!m.bench.open(card, ClientA, USHORT(share), &result));
    QCOMPARE(result, NTSTATUS(status));
    QCOMPARE(lines(m.bench).last(), line);
    QCOMPARE(m.bench.liveNamedEvents(), 0);
    // nothing is left behind: no owner, no count, and the next open works as a first one
    File* file = m.bench.open(card, ClientB, Exclusive, &result);
    QCOMPARE(result, STATUS_SUCCESS);
    QCOMPARE(m.owner(file, 0), ClientB);
    QCOMPARE(m.bench.liveNamedEvents(), 1);
    m.bench.close(file);
    QCOMPARE(m.bench.liveNamedEvents(), 0);  // the failed open raised no count
    violations_ = violations(m.bench);
}

// A file keeps one mapping for each window. Repeating the request must hand back the stored
// address and leave the count at 1, otherwise a client that asks often would pile up mappings.
void TestKordanOpens::mapSameWindowTwice()
{
    Machine m;
    Card* card = m.ready();
    File* file = m.bench.open(card, ClientA, Exclusive);
    m.bench.clearLog();
    const IoResult first = m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(1), 8);
    const IoResult again = m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(1), 8);
    QCOMPARE(first.status, STATUS_SUCCESS);
    QCOMPARE(again.status, STATUS_SUCCESS);
    // The request returns an 8-byte address, yet its information field stays 0 on success too.
    // Clients can't learn the output length from it.
    QCOMPARE(first.information, ULONG_PTR(0));
    const ULONG64 address = read<ULONG64>(first.output);
    QCOMPARE(read<ULONG64>(again.output), address);
    QCOMPARE(m.bench.liveUserMappings(ClientA), 1);
    QCOMPARE(lines(m.bench).first(),
             QString::asprintf("MKO0: ID = 0x22800, ctx->addr[1] = 0x%08llx", static_cast<unsigned long long>(address)));

    // the alias reaches the card's window 1: what the client writes, the card holds
    uint8_t* alias = m.bench.userMemory(ClientA, address);
    QCOMPARE(alias, m.bench.barMemory(card, 1));
    alias[0x10] = 0x5A;
    QCOMPARE(m.bench.barMemory(card, 1)[0x10], uint8_t(0x5A));
    QVERIFY(!m.bench.userMemory(ClientB, address));  // another process sees nothing there

    // The client never unmaps anything itself; closing the file is what ends the mapping.
    m.bench.close(file);
    QCOMPARE(m.bench.liveUserMappings(), 0);
    violations_ = violations(m.bench);
}

// Mappings belong to the file, not to the process: two files of ClientA get separate addresses for
// the same window, so closing one can't pull the memory from under the other.
void TestKordanOpens::mapAcrossFilesAndProcesses()
{
    Machine m;
    Card* card = m.ready();
    File* regular = m.bench.open(card, ClientA, Exclusive);
    File* backdoorSameProcess = m.bench.open(card, ClientA, Shared);
    File* backdoorOtherProcess = m.bench.open(card, ClientB, Shared);
    const ULONG64 a = read<ULONG64>(m.bench.ioctl(regular, KORDAN_IOCTL_MAP_BAR, u32(2), 8).output);
    // Only the low 16 bits of the input select the window: 0x10002 & 0xFFFF = 2.
    const ULONG64 b = read<ULONG64>(m.bench.ioctl(backdoorSameProcess, KORDAN_IOCTL_MAP_BAR, u32(0x10002), 8).output);
    const ULONG64 c = read<ULONG64>(m.bench.ioctl(backdoorOtherProcess, KORDAN_IOCTL_MAP_BAR, u32(2), 8).output);
    QVERIFY(a && b && c);
    QVERIFY(a != b);
    QCOMPARE(m.bench.liveUserMappings(ClientA), 2);
    QCOMPARE(m.bench.liveUserMappings(ClientB), 1);
    // the high half of barNo plays no part: all three reach window 2
    QCOMPARE(m.bench.userMemory(ClientA, a), m.bench.barMemory(card, 2));
    QCOMPARE(m.bench.userMemory(ClientA, b), m.bench.barMemory(card, 2));
    QCOMPARE(m.bench.userMemory(ClientB, c), m.bench.barMemory(card, 2));

    m.bench.close(backdoorSameProcess);  // its mapping goes, the others stay
    QCOMPARE(m.bench.liveUserMappings(ClientA), 1);
    QCOMPARE(m.bench.userMemory(ClientA, a), m.bench.barMemory(card, 2));
    QVERIFY(!m.bench.userMemory(ClientA, b));
    m.bench.close(regular);
    m.bench.close(backdoorOtherProcess);
    QCOMPARE(m.bench.liveUserMappings(), 0);
    violations_ = violations(m.bench);
}

void TestKordanOpens::mapErrors_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("outputLength");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("mappings");  // made by the request and kept by the file
    // The explicit lengths matter, because a QByteArray built from a plain literal would stop at
    // the first zero byte and hold one byte instead of four. The number is stored low byte first,
    // so 05 00 00 00 is window 5.
    const QByteArray bar5("\x05\x00\x00\x00", 4);
    const QByteArray bar1("\x01\x00\x00\x00", 4);
    const QByteArray barFFFF("\xFF\xFF\x00\x00", 4);
    const int tooSmall = STATUS_BUFFER_TOO_SMALL;
    // Five is the first number out of range, as windows 0 to 4 exist. 0xFFFF is the largest value
    // the 16-bit number can take.
    QTest::newRow("barNo 5") << bar5 << 8 << int(STATUS_INVALID_PARAMETER) << QStringList{"MKO0: Odd barNo 5"} << 0;
    QTest::newRow("barNo 0xFFFF") << barFFFF << 8 << int(STATUS_INVALID_PARAMETER)
                                  << QStringList{"MKO0: Odd barNo 65535"} << 0;
    // A buffer that is present but too short and a buffer that is absent end in the same status
    // but take different paths, which only the log lines tell apart.
    QTest::newRow("2-byte input") << QByteArray("\x01\x00", 2) << 8 << tooSmall
                                  << QStringList{"MKO0: STATUS_BUFFER_TOO_SMALL", "MKO0: Cannot copy to buffer"} << 0;
    QTest::newRow("no input") << QByteArray() << 8 << tooSmall << QStringList{"MKO0: Cannot retrieve input memory"}
                              << 0;
    // Output trouble is found after the window has been mapped, hence 1 in the last column,
    // whereas a bad input is refused before anything is mapped.
    QTest::newRow("4-byte output") << bar1 << 4 << tooSmall
                                   << QStringList{"MKO0: STATUS_BUFFER_TOO_SMALL", "MKO0: Cannot copy to buffer"} << 1;
    QTest::newRow("no output") << bar1 << 0 << tooSmall << QStringList{"MKO0: Cannot retrieve output memory"} << 1;
}

void TestKordanOpens::mapErrors()
{
    QFETCH(QByteArray, input);
    QFETCH(int, outputLength);
    QFETCH(int, status);
    QFETCH(QStringList, log);
    QFETCH(int, mappings);
    Machine m;
    Card* card = m.ready();
    File* file = m.bench.open(card, ClientA, Exclusive);
    m.bench.clearLog();
    const IoResult result =
        m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, std::vector<uint8_t>(input.begin(), input.end()), size_t(outputLength));
    QCOMPARE(result.status, NTSTATUS(status));
    QCOMPARE(result.information, ULONG_PTR(0));
    // Even when the mapping was made, a buffer too short for the address gets no part of it.
    QVERIFY(allUntouched(result.output));
    QCOMPARE(lines(m.bench), log);
    QCOMPARE(m.bench.liveUserMappings(), mappings);
    if (mappings) {
        // the mapping stays with the file: the next request gives it
        const IoResult again = m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(1), 8);
        QCOMPARE(again.status, STATUS_SUCCESS);
        // Still 1: the retry found the entry left by the failed request. A second mapping would
        // make this 2.
        QCOMPARE(m.bench.liveUserMappings(), 1);
    }
    m.bench.close(file);
    QCOMPARE(m.bench.liveUserMappings(), 0);
    violations_ = violations(m.bench);
}

void TestKordanOpens::mapFailures_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QStringList>("log");
    // The mapping routine can fail in two ways, by returning null or by raising an exception. Both
    // must end as an ordinary failed request, and only the null return is logged.
    QTest::newRow("null mapping") << "MmMapLockedPagesSpecifyCache"
                                  << QStringList{"MKO0: MmMapLockedPagesSpecifyCache failed"};
    QTest::newRow("raised") << "MmMapLockedPagesSpecifyCache.raise" << QStringList{};
}

void TestKordanOpens::mapFailures()
{
    QFETCH(QString, routine);
    QFETCH(QStringList, log);
    Machine m;
    Card* card = m.ready();
    File* file = m.bench.open(card, ClientA, Exclusive);
    m.bench.clearLog();
    // The injected STATUS_ACCESS_DENIED must not reach the client; in both rows the request
    // answers STATUS_INSUFFICIENT_RESOURCES.
    m.bench.failNext(routine.toStdString(), STATUS_ACCESS_DENIED);
    const IoResult failed = m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(3), 8);
    QCOMPARE(failed.status, STATUS_INSUFFICIENT_RESOURCES);
    QCOMPARE(lines(m.bench), log);
    QCOMPARE(m.bench.liveUserMappings(), 0);
    // the file's entry stayed empty: the next request maps the window
    const IoResult mapped = m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(3), 8);
    QCOMPARE(mapped.status, STATUS_SUCCESS);
    QCOMPARE(m.bench.userMemory(ClientA, read<ULONG64>(mapped.output)), m.bench.barMemory(card, 3));
    violations_ = violations(m.bench);
}

void TestKordanOpens::mapRefusedToAnotherProcess()
{
    Machine m;
    Card* card = m.ready();
    File* file = m.bench.open(card, ClientA, Exclusive);
    m.bench.clearLog();
    // the handle reached another process: it must not map windows there
    const IoResult result = m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(0), 8, ClientB);
    QCOMPARE(result.status, STATUS_ACCESS_DENIED);
    QVERIFY(allUntouched(result.output));
    QCOMPARE(m.bench.liveUserMappings(), 0);
    QCOMPARE(lines(m.bench), QStringList{"MKO0: MAP_BAR refused to process 1300, the file was opened by 1200"});
    violations_ = violations(m.bench);
}

void TestKordanOpens::unmapInOpenersProcess()
{
    Machine m;
    Card* card = m.ready();
    File* file = m.bench.open(card, ClientA, Exclusive);
    QCOMPARE(m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(0), 8).status, STATUS_SUCCESS);
    // Windows 0 and 4 are the two ends of the valid range, so a close that skipped the first or
    // last entry of the file would leave a mapping behind.
    QCOMPARE(m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(4), 8).status, STATUS_SUCCESS);
    // the last handle closes in another process, and the close comes in the system's
    m.bench.close(file, ClientB, Bench::SystemProcess);
    QCOMPARE(m.bench.liveUserMappings(), 0);
    // Checked at once, next to the close it judges, so that a later step can't be blamed for a
    // wrong unmapping.
    QCOMPARE(violations(m.bench), QStringList());  // no unmapping in a foreign address space
    File* probe = m.bench.open(card, ClientB, Shared);
    // Ownership is given up as well, although neither the process closing the handle nor the one
    // running the close is the owner.
    QCOMPARE(m.owner(probe, 0), ULONG64(0));
    violations_ = violations(m.bench);
}

void TestKordanOpens::releaseTakesTheMappings()
{
    Machine m;
    Card* card = m.ready();
    File* regular = m.bench.open(card, ClientA, Exclusive);
    File* backdoor = m.bench.open(card, ClientB, Shared);
    // Window 1 is mapped through both files and window 4 through one, three mappings in two
    // address spaces. Release must therefore go through each open file and each of its windows,
    // not just those of the owner.
    QCOMPARE(m.bench.ioctl(regular, KORDAN_IOCTL_MAP_BAR, u32(1), 8).status, STATUS_SUCCESS);
    QCOMPARE(m.bench.ioctl(backdoor, KORDAN_IOCTL_MAP_BAR, u32(1), 8).status, STATUS_SUCCESS);
    QCOMPARE(m.bench.ioctl(backdoor, KORDAN_IOCTL_MAP_BAR, u32(4), 8).status, STATUS_SUCCESS);
    m.bench.clearLog();

    // the platform stops the device while both files stay open
    QCOMPARE(m.bench.release(card), STATUS_SUCCESS);
    QCOMPARE(m.bench.liveUserMappings(), 0);
    QCOMPARE(m.bench.liveMdls(), 0);
    QCOMPARE(m.bench.liveIoSpaceMappings(), 0);
    QCOMPARE(violations(m.bench), QStringList());  // no MDL freed while mapped, nothing unmapped in a wrong process
    const QStringList released = lines(m.bench);
    // One line per file is expected, naming the opener. The order of the two files is left open,
    // so the test looks for each line rather than comparing the list.
    QVERIFY(released.contains("MKO0: windows of a file of process 1200 unmapped"));
    QVERIFY(released.contains("MKO0: windows of a file of process 1300 unmapped"));

    // without the hardware there is nothing to map
    m.bench.clearLog();
    // The file survives release but its windows don't. The request must find the empty MDL entry
    // and fail, not return the address handed out earlier.
    const IoResult refused = m.bench.ioctl(regular, KORDAN_IOCTL_MAP_BAR, u32(1), 8);
    QCOMPARE(refused.status, STATUS_INSUFFICIENT_RESOURCES);
    QCOMPARE(refused.information, ULONG_PTR(0));
    QVERIFY(allUntouched(refused.output));
    QCOMPARE(lines(m.bench), QStringList{"MKO0: ERROR: mdl[1] == NULL"});

    // started again, the same file maps the window anew, and the closes find nothing stale
    QCOMPARE(m.bench.prepare(card), STATUS_SUCCESS);
    const IoResult again = m.bench.ioctl(regular, KORDAN_IOCTL_MAP_BAR, u32(1), 8);
    QCOMPARE(again.status, STATUS_SUCCESS);
    QCOMPARE(m.bench.userMemory(ClientA, read<ULONG64>(again.output)), m.bench.barMemory(card, 1));
    // Ownership is tied to the open file rather than to the hardware, so it outlasts a release and
    // a new start.
    QCOMPARE(m.owner(backdoor, 0), ClientA);
    m.bench.close(regular);
    m.bench.close(backdoor);
    QCOMPARE(m.bench.liveUserMappings(), 0);
    violations_ = violations(m.bench);
}

// The platform's steps of a file's end, with a window request that was under way when the
// last handle closed: served after the cleanup, it must map nothing.
void TestKordanOpens::mapAfterCleanup_data()
{
    // In each row the map step runs while the hardware is prepared, before the release or after a
    // new start. The refusal can therefore come only from the file being closed, not from a
    // missing window.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("cleanup, map, close, release") << QStringList{"cleanup", "map", "close", "release"};
    QTest::newRow("cleanup, map, release, close") << QStringList{"cleanup", "map", "release", "close"};
    QTest::newRow("cleanup, release, start, map, close")
        << QStringList{"cleanup", "release", "prepare", "map", "close"};
}

void TestKordanOpens::mapAfterCleanup()
{
    QFETCH(QStringList, steps);
    Machine m;
    Card* card = m.ready();
    File* file = m.bench.open(card, ClientB, Shared);
    // Tells whether the hardware is still in place when the steps end. Only the third row ends
    // that way and needs the release below; the other two have already had theirs.
    bool prepared = true;
    for (const QString& step : steps) {
        if (step == "cleanup") {
            m.bench.cleanup(file);
        } else if (step == "map") {
            // Cleanup, release and prepare may have logged before this point, and the comparison
            // below wants the refusal alone.
            m.bench.clearLog();
            const IoResult refused = m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(1), 8);
            QCOMPARE(refused.status, STATUS_FILE_CLOSED);
            QCOMPARE(refused.information, ULONG_PTR(0));
            QVERIFY(allUntouched(refused.output));
            QCOMPARE(lines(m.bench), QStringList{"MKO0: MAP_BAR refused, the file is closing"});
        } else if (step == "close") {
            m.bench.close(file);
        } else if (step == "release") {
            QCOMPARE(m.bench.release(card), STATUS_SUCCESS);
            prepared = false;
        } else if (step == "prepare") {
            QCOMPARE(m.bench.prepare(card), STATUS_SUCCESS);
            prepared = true;
        }
        // Tested after each step, so a failure names the step that left a mapping. The count has
        // to be 0 throughout, since no request in this test is allowed to succeed.
        QVERIFY2(m.bench.liveUserMappings(ClientB) == 0, qPrintable("after " + step));
        QVERIFY2(violations(m.bench).isEmpty(), qPrintable("after " + step + ": " + violations(m.bench).join('\n')));
    }
    if (prepared)
        QCOMPARE(m.bench.release(card), STATUS_SUCCESS);
    // These counts can reach 0 only once the hardware is released and the file is closed, which
    // holds here in each row.
    QCOMPARE(m.bench.liveMdls(), 0);
    QCOMPARE(m.bench.liveIoSpaceMappings(), 0);
    QCOMPARE(m.bench.liveNamedEvents(), 0);
    violations_ = violations(m.bench);
}

void TestKordanOpens::simpleCodes_data()
{
    QTest::addColumn<ULONG>("code");
    QTest::addColumn<int>("outputLength");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");  // the bytes written at the start
    QTest::addColumn<QStringList>("log");
    // The prefix is MKO1 because the request goes to the second card. The version is four bytes,
    // low byte first, and the count is two, so 3 bytes and 1 byte are the longest buffers that
    // must fail.
    QTest::newRow("version") << ULONG(KORDAN_IOCTL_GET_VERSION) << 4 << int(STATUS_SUCCESS)
                             << QByteArray("\x01\x00\x00\x00", 4) << QStringList{};
    QTest::newRow("version, 3 bytes") << ULONG(KORDAN_IOCTL_GET_VERSION) << 3 << int(STATUS_BUFFER_TOO_SMALL)
                                      << QByteArray() << QStringList{"MKO1: Cannot retrieve output buffer"};
    QTest::newRow("count") << ULONG(KORDAN_IOCTL_GET_DEVICE_COUNT) << 2 << int(STATUS_SUCCESS)
                           << QByteArray("\x02\x00", 2) << QStringList{"MKO1: 2 elements in collection"};
    // The devices are counted before the output buffer is looked at, so the count is logged even
    // though it can't be returned.
    QTest::newRow("count, 1 byte") << ULONG(KORDAN_IOCTL_GET_DEVICE_COUNT) << 1 << int(STATUS_BUFFER_TOO_SMALL)
                                   << QByteArray()
                                   << QStringList{"MKO1: 2 elements in collection", "MKO1: Cannot retrieve output buffer"};
    QTest::newRow("pulse") << ULONG(KORDAN_IOCTL_PULSE_EVENT) << 0 << int(STATUS_SUCCESS) << QByteArray()
                           << QStringList{};
    QTest::newRow("unknown code") << ULONG(KORDAN_CTL_CODE(0x808)) << 8 << int(STATUS_INVALID_DEVICE_REQUEST)
                                  << QByteArray() << QStringList{};
    QTest::newRow("another device type") << ULONG(CTL_CODE(0x23, 0x801, METHOD_OUT_DIRECT, 0)) << 8
                                         << int(STATUS_INVALID_DEVICE_REQUEST) << QByteArray() << QStringList{};
}

void TestKordanOpens::simpleCodes()
{
    QFETCH(ULONG, code);
    QFETCH(int, outputLength);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QFETCH(QStringList, log);
    Machine m;
    // A second card makes the count differ from 1, so an answer about the addressed card alone
    // would be noticed.
    QVERIFY(m.ready(CardSpec::standard(1)));
    Card* card = m.ready(CardSpec::standard(2));
    File* file = m.bench.open(card, ClientA, Shared);  // codes about all adapters, sent to the second
    m.bench.clearLog();
    const IoResult result = m.bench.ioctl(file, code, {}, size_t(outputLength));
    QCOMPARE(result.status, NTSTATUS(status));
    QCOMPARE(result.information, ULONG_PTR(0));
    // The expected bytes are compared with the start of the buffer and the next check covers the
    // rest. In a failing row the expected part is empty, so that check takes in the whole buffer.
    // No row may expect more bytes than its outputLength.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(result.output.data()), output.size()), output);
    QVERIFY(allUntouched(std::vector<uint8_t>(result.output.begin() + output.size(), result.output.end())));
    QCOMPARE(lines(m.bench), log);
    violations_ = violations(m.bench);
}

void TestKordanOpens::deviceList()
{
    Machine m;
    Card* first = m.ready(CardSpec::standard(3));
    CardSpec spec = CardSpec::standard(4);
    spec.bus = 0x105;  // only the low 8 bits of the bus go into the instance id
    spec.function = 2;
    spec.irqLine = 5;
    Card* second = m.ready(spec);
    QVERIFY(first && second);
    QVERIFY(m.bench.open(second, ClientB, Exclusive));
    File* file = m.bench.open(first, ClientA, Shared);
    m.bench.clearLog();
    // Room for two records plus 8 spare bytes, which show whether anything is written past the
    // last record.
    const IoResult list = m.bench.ioctl(file, KORDAN_IOCTL_GET_DEVICE_LIST, {}, 2 * sizeof(DEVICE_RECORD) + 8);
    QCOMPARE(list.status, STATUS_SUCCESS);
    QCOMPARE(list.information, ULONG_PTR(0));
    DEVICE_RECORD r[2];
    // Copied rather than cast, because a byte vector gives no promise that a DEVICE_RECORD in it
    // is a valid, aligned object.
    std::memcpy(r, list.output.data(), sizeof r);
    QCOMPARE(r[0].devNo, USHORT(0));
    // The id is the bus shifted left by 16, the device by 11 and the function by 8. Bus 2, device
    // 3, function 0 give 0x20000 + 0x1800 = 0x21800.
    QCOMPARE(r[0].InstanceId, ULONG(0x21800));
    QCOMPARE(r[0].ProcessId, ULONG64(0));
    QCOMPARE(r[1].devNo, USHORT(1));
    // Bus 0x105 is cut to 5, so the id is 0x50000 + 0x2000 (device 4) + 0x200 (function 2) =
    // 0x52200.
    QCOMPARE(r[1].InstanceId, ULONG(0x052200));
    QCOMPARE(r[1].ProcessId, ClientB);
    QCOMPARE(r[1].IRQ, USHORT(5));
    QCOMPARE(r[1].barPhys[0], ULONG(0xF7040000));
    // The record gives the physical address of a window but leaves barVirt at 0.
    QCOMPARE(r[1].barVirt[0], ULONG64(0));
    QVERIFY(allUntouched(std::vector<uint8_t>(list.output.end() - 8, list.output.end())));
    // The count line carries the prefix of the card that was asked, the id lines those of the
    // cards they describe. The parentheses keep the preprocessor from splitting the list at its
    // commas.
    QCOMPARE(lines(m.bench),
             (QStringList{"MKO0: devCount = 2", "MKO0: InstanceId(0) = 21800", "MKO1: InstanceId(1) = 52200"}));
    violations_ = violations(m.bench);
}

void TestKordanOpens::deviceListTooShort()
{
    Machine m;
    QVERIFY(m.ready(CardSpec::standard(1)));
    Card* card = m.ready(CardSpec::standard(2));
    File* file = m.bench.open(card, ClientA, Shared);
    m.bench.clearLog();
    // One byte short of two records. The list is all or nothing: the first record would fit, but
    // it must not be written.
    const IoResult list = m.bench.ioctl(file, KORDAN_IOCTL_GET_DEVICE_LIST, {}, 2 * sizeof(DEVICE_RECORD) - 1);
    QCOMPARE(list.status, STATUS_BUFFER_TOO_SMALL);
    QCOMPARE(list.information, ULONG_PTR(0));
    QVERIFY(allUntouched(list.output));
    QCOMPARE(lines(m.bench), (QStringList{"MKO1: devCount = 2", "MKO1: Cannot retrieve output buffer"}));
    violations_ = violations(m.bench);
}

void TestKordanOpens::ownerQuery_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("outputLength");
    QTest::addColumn<int>("status");
    QTest::addColumn<ULONG64>("owner");
    QTest::addColumn<QStringList>("log");
    // The input is a 4-byte position in the device collection, low byte first.
    const QByteArray first("\x00\x00\x00\x00", 4);
    // The request is sent through the second card. On success the log prefix is that of the card
    // asked about, here MKO0, while the failures below carry MKO1, the card that received the
    // request.
    QTest::newRow("first device") << first << 8 << int(STATUS_SUCCESS) << ClientA
                                  << QStringList{"MKO0: KORDAN_IOCTL_CWP_ID[0] = 1200"};
    QTest::newRow("second device, unowned") << QByteArray("\x01\x00\x00\x00", 4) << 8 << int(STATUS_SUCCESS)
                                            << ULONG64(0) << QStringList{"MKO1: KORDAN_IOCTL_CWP_ID[1] = 0"};
    // Longer buffers are accepted: the two FF bytes after the position are ignored, and only 8 of
    // the 16 output bytes may change.
    QTest::newRow("longer buffers") << QByteArray("\x00\x00\x00\x00\xFF\xFF", 6) << 16 << int(STATUS_SUCCESS)
                                    << ClientA << QStringList{"MKO0: KORDAN_IOCTL_CWP_ID[0] = 1200"};
    // With two cards the positions are 0 and 1, so 2 is the first one past the end.
    QTest::newRow("position past the end") << QByteArray("\x02\x00\x00\x00", 4) << 8 << int(STATUS_INVALID_PARAMETER)
                                           << ULONG64(0)
                                           << QStringList{"MKO1: KORDAN_IOCTL_CWP_ID[2]: no such device"};
    // The position has to be compared as unsigned. Taken as signed, 0xFFFFFFFF would be -1 and
    // slip under an upper bound.
    QTest::newRow("huge position") << QByteArray("\xFF\xFF\xFF\xFF", 4) << 8 << int(STATUS_INVALID_PARAMETER)
                                   << ULONG64(0)
                                   << QStringList{"MKO1: KORDAN_IOCTL_CWP_ID[4294967295]: no such device"};
    // The owner column means nothing in failing rows; the test reads it only after a success.
    QTest::newRow("3-byte input") << QByteArray("\x00\x00\x00", 3) << 8 << int(STATUS_BUFFER_TOO_SMALL) << ULONG64(0)
                                  << QStringList{"MKO1: Cannot retrieve input buffer"};
    QTest::newRow("no input") << QByteArray() << 8 << int(STATUS_BUFFER_TOO_SMALL) << ULONG64(0)
                              << QStringList{"MKO1: Cannot retrieve input buffer"};
    QTest::newRow("4-byte output") << first << 4 << int(STATUS_BUFFER_TOO_SMALL) << ULONG64(0)
                                   << QStringList{"MKO1: Cannot retrieve output buffer"};
    QTest::newRow("no output") << first << 0 << int(STATUS_BUFFER_TOO_SMALL) << ULONG64(0)
                               << QStringList{"MKO1: Cannot retrieve output buffer"};
}

void TestKordanOpens::ownerQuery()
{
    QFETCH(QByteArray, input);
    QFETCH(int, outputLength);
    QFETCH(int, status);
    QFETCH(ULONG64, owner);
    QFETCH(QStringList, log);
    Machine m;
    Card* first = m.ready(CardSpec::standard(1));
    Card* second = m.ready(CardSpec::standard(2));
    // Card 0 is owned by ClientA and card 1 only has a backdoor file, so the two positions give
    // different answers and an answer for the wrong card shows.
    QVERIFY(m.bench.open(first, ClientA, Exclusive));
    File* file = m.bench.open(second, ClientB, Shared);
    m.bench.clearLog();
    const IoResult result =
        m.bench.ioctl(file, KORDAN_IOCTL_CWP_ID, std::vector<uint8_t>(input.begin(), input.end()), size_t(outputLength));
    QCOMPARE(result.status, NTSTATUS(status));
    QCOMPARE(result.information, ULONG_PTR(0));
    if (status == STATUS_SUCCESS) {
        QCOMPARE(read<ULONG64>(result.output), owner);
        QVERIFY(allUntouched(std::vector<uint8_t>(result.output.begin() + 8, result.output.end())));
    } else {
        QVERIFY(allUntouched(result.output));
    }
    QCOMPARE(lines(m.bench), log);
    violations_ = violations(m.bench);
}

void TestKordanOpens::readAndWriteFail()
{
    Machine m;
    Card* card = m.ready();
    File* file = m.bench.open(card, ClientA, Exclusive);
    m.bench.clearLog();
    QCOMPARE(m.bench.read(file, 16), STATUS_INVALID_DEVICE_REQUEST);
    QCOMPARE(m.bench.write(file, 16), STATUS_INVALID_DEVICE_REQUEST);
    // Reads and writes are turned down without a log line.
    QVERIFY(m.bench.log().empty());
    violations_ = violations(m.bench);
}

void TestKordanOpens::concurrentOpensHaveOneOwner()
{
    Machine m;
    Card* card = m.ready();
    // The probe stays open over the rounds without ever being an owner, so it can ask between
    // opens without disturbing the race.
    File* probe = m.bench.open(card, 1, Shared);
    constexpr int Threads = 8;
    // A race may stay hidden in a single try, so it is run 20 times, each round starting with the
    // card unowned.
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> waiting{Threads};
        std::vector<File*> opened(Threads, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&, t] {
                // A starting gate: each thread counts itself in and spins until the counter
                // reaches 0, so that the eight opens overlap as closely as possible instead of
                // running in order of creation.
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                // Each thread writes only its own element of a vector sized beforehand, so no lock
                // is needed; the joins make the results visible to the main thread. The process
                // number identifies the winner: if opened[3] is set, the owner must read 2003.
                opened[t] = m.bench.open(card, ULONG64(2000 + t), Exclusive);
            });
        // Joining has to come before the comparisons. A failed QCOMPARE returns from the function,
        // and destroying a thread that is still joinable ends the program.
        for (auto& thread : threads)
            thread.join();
        const int owners = int(std::count_if(opened.begin(), opened.end(), [](File* f) { return f != nullptr; }));
        QCOMPARE(owners, 1);
        const int winner = int(std::find_if(opened.begin(), opened.end(), [](File* f) { return f; }) - opened.begin());
        QCOMPARE(m.owner(probe, 0), ULONG64(2000 + winner));
        m.bench.close(opened[winner]);
        QCOMPARE(m.owner(probe, 0), ULONG64(0));
    }
    violations_ = violations(m.bench);
}

// The tests need no application object, so this form of main creates none. The moc output is
// included below because a class with Q_OBJECT is defined in a source file rather than a header.
QTEST_APPLESS_MAIN(TestKordanOpens)
#include "tst_kordan_opens.moc"
