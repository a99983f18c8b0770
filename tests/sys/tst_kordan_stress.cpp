// Races the driver must survive: interrupts pulsing while the last close releases the
// event, opens and closes while clients list the adapters, devices coming and going
// while the list is read, clients mapping windows while the device stops and starts, and
// window requests still under way while the last handle of their file closes. Run also
// under ThreadSanitizer and AddressSanitizer (-DTAVRIN_SYS_SANITIZER=thread or address).

#include "tests/sys/kordan_bench.h"

#include <atomic>
#include <set>
#include <thread>

using namespace fixture;

namespace {

// Runs the workers together and waits for them.
void together(std::vector<std::function<void()>> workers)
{
    // The counter starts at the number of workers. Each thread takes one off and spins until it
    // reads zero, so no work begins before every thread is running. Without this gate a short loop
    // could finish before its rival had started, and nothing would race.
    std::atomic<int> waiting{int(workers.size())};
    std::vector<std::thread> threads;
    for (auto& work : workers)
        threads.emplace_back([&waiting, work] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            // The thread has its own copy of the worker, but whatever the worker captured by
            // reference still belongs to the calling test.
            work();
        });
    // Joining before the return keeps the counter and the caller's captured locals alive for as
    // long as a thread can touch them.
    for (auto& thread : threads)
        thread.join();
}

}  // namespace

// Each slot builds its own Machine, so no state passes from one race to the next. Workers only
// count mishaps in atomics. The QVERIFY and QCOMPARE checks wait until the threads are joined,
// because on failure they merely return from the function they stand in.
class TestKordanStress : public QObject {
    Q_OBJECT

private slots:
    void pulsesWhileLastCloseReleasesEvent();
    void opensAndClosesWhileListing();
    void devicesComeAndGoWhileListing();
    void mappingsWhileStoppedAndStarted();
    void mapRequestsWhileCleanup();
};

void TestKordanStress::pulsesWhileLastCloseReleasesEvent()
{
    Machine m;
    Card* card = m.ready();
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    together({
        [&] {
            for (int i = 0; i < 1500; ++i) {
                // A refused open is not reported here. It leaves the count below 1500, which the
                // comparison after the race catches.
                if (File* file = m.bench.open(card, ClientA, Exclusive)) {
                    ++opened;
                    m.bench.close(file);  // the last close: the event goes
                }
            }
            // Set only after the last round, so interrupts are offered during all the opens and
            // closes. The other worker would spin forever without it.
            done = true;
        },
        [&] {
            while (!done) {
                m.bench.setRegister(card, 0, 0x4C, 0x20);
                m.bench.raiseInterrupt(card);
                m.bench.runDpcs();
            }
        },
    });
    QCOMPARE(opened.load(), 1500);
    QCOMPARE(m.bench.liveNamedEvents(), 0);
    QCOMPARE(violations(m.bench), QStringList());
}

void TestKordanStress::opensAndClosesWhileListing()
{
    Machine m;
    Card* cards[2] = {m.ready(CardSpec::standard(1)), m.ready(CardSpec::standard(2))};
    QVERIFY(cards[0] && cards[1]);
    // The observer's process number 7 lies outside the openers' range. If a shared handle were
    // ever listed as owner, the record check below would count it as bad.
    File* observer = m.bench.open(cards[0], 7, Shared);
    constexpr int Openers = 4;
    std::atomic<int> openersLeft{Openers};
    std::atomic<int> badRecords{0};
    std::atomic<int> failedRequests{0};
    std::atomic<int> owned{0};

    std::vector<std::function<void()>> workers;
    for (int t = 0; t < Openers; ++t)
        workers.push_back([&, t] {
            const ULONG64 process = 3000 + t;
            for (int i = 0; i < 400; ++i) {
                Card* card = cards[(t + i) % 2];
                // Every third round opens shared and the others exclusive, while (t + i) % 2
                // alternates the cards. Worker 0 opens card 0 shared, then card 1 exclusive, then
                // card 0 exclusive. Refusals are expected when handles collide, so a null file
                // just skips the round.
                File* file = m.bench.open(card, process, (i % 3) ? Exclusive : Shared);
                if (!file)
                    continue;
                // Counts every successful open, shared ones included. It later proves that the
                // openers were not simply refused all the time.
                ++owned;
                if (m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(i % 5), 8).status != STATUS_SUCCESS)
                    ++failedRequests;
                m.bench.close(file);
            }
            --openersLeft;
        });
    for (int t = 0; t < 2; ++t)
        workers.push_back([&] {
            while (openersLeft > 0) {
                const IoResult list = m.bench.ioctl(observer, KORDAN_IOCTL_GET_DEVICE_LIST, {}, 2 * sizeof(DEVICE_RECORD));
                if (list.status != STATUS_SUCCESS)
                    ++failedRequests;
                DEVICE_RECORD r[2];
                std::memcpy(r, list.output.data(), sizeof r);
                for (const DEVICE_RECORD& record : r) {
                    // The owner may change at any moment, so only its range can be checked:
                    // nobody, or one of 3000 to 3003.
                    const bool ownerKnown = record.ProcessId == 0 || (record.ProcessId >= 3000 && record.ProcessId < 3000 + Openers);
                    // The observer maps no window itself, so the first window's address must read
                    // zero for it even while openers have that window mapped.
                    if (record.devNo > 1 || record.barCount != 5 || !ownerKnown || record.barVirt[0] != 0)
                        ++badRecords;
                }
                // Numbers above 1 are already counted as bad, so two different ones mean that
                // exactly 0 and 1 were listed.
                if (r[0].devNo == r[1].devNo)
                    ++badRecords;
                for (ULONG position = 0; position < 2; ++position) {
                    const IoResult owner = m.bench.ioctl(observer, KORDAN_IOCTL_CWP_ID, u32(position), 8);
                    // Only the status is checked, because the owner can change between the listing
                    // and this request.
                    if (owner.status != STATUS_SUCCESS)
                        ++failedRequests;
                }
            }
        });
    together(workers);

    QVERIFY(owned > 0);
    QCOMPARE(badRecords.load(), 0);
    QCOMPARE(failedRequests.load(), 0);
    QCOMPARE(m.owner(observer, 0), ULONG64(0));
    QCOMPARE(m.owner(observer, 1), ULONG64(0));
    QCOMPARE(m.bench.liveUserMappings(), 0);
    // The observer had to stay open for the owner queries above. Events are counted only once its
    // file is closed too.
    m.bench.close(observer);
    QCOMPARE(m.bench.liveNamedEvents(), 0);
    QCOMPARE(violations(m.bench), QStringList());
}

void TestKordanStress::devicesComeAndGoWhileListing()
{
    Machine m;
    // This card stays for the whole test and is the first to take a number, so each list that
    // succeeds must contain number 0.
    Card* fixed = m.ready(CardSpec::standard(1));
    File* observer = m.bench.open(fixed, 7, Shared);
    constexpr int Adders = 2;
    std::atomic<int> addersLeft{Adders};
    std::atomic<int> badLists{0};
    std::atomic<int> lists{0};

    std::vector<std::function<void()>> workers;
    for (int t = 0; t < Adders; ++t)
        workers.push_back([&, t] {
            for (int i = 0; i < 60; ++i) {
                // Adder 0 uses 2 to 61 and adder 1 uses 62 to 121, so neither meets the other's
                // cards or the fixed card's 1.
                Card* card = m.ready(CardSpec::standard(ULONG(2 + t * 60 + i)));  // every card its own windows
                if (card)
                    m.bench.remove(card);
            }
            --addersLeft;
        });
    workers.push_back([&] {
        while (addersLeft > 0) {
            const IoResult list = m.bench.ioctl(observer, KORDAN_IOCTL_GET_DEVICE_LIST, {}, 4 * sizeof(DEVICE_RECORD));
            if (list.status != STATUS_SUCCESS)
                continue;  // more devices than room: refused whole
            ++lists;
            std::set<USHORT> numbers;
            for (size_t i = 0; i + sizeof(DEVICE_RECORD) <= list.output.size(); i += sizeof(DEVICE_RECORD)) {
                // Slots the driver did not write still hold the bench's fill byte. Looking at the
                // first byte alone is enough as long as no listed record begins with that value.
                if (list.output[i] == Bench::Untouched)
                    break;  // past the listed records
                DEVICE_RECORD record;
                std::memcpy(&record, list.output.data() + i, sizeof record);
                if (!numbers.insert(record.devNo).second)
                    ++badLists;  // two devices with one number
            }
            if (!numbers.count(0))
                ++badLists;
        }
    });
    together(workers);

    QVERIFY(lists > 0);
    QCOMPARE(badLists.load(), 0);
    QCOMPARE(m.records(observer).size(), size_t(1));
    // Only the fixed card is left, with one mapping and one MDL for each of its five windows.
    QCOMPARE(m.bench.liveIoSpaceMappings(), 5);
    QCOMPARE(m.bench.liveMdls(), 5);
    // every number taken meanwhile is free again
    Card* next = m.ready(CardSpec::standard(9));
    QVERIFY(next);
    // The fixed card holds 0, so a new card gets 1 only if the removed cards gave their numbers
    // back.
    QCOMPARE(text(m.bench.symbolicLink(next)), QStringLiteral("\\DosDevices\\kordan1"));
    QCOMPARE(violations(m.bench), QStringList());
}

void TestKordanStress::mappingsWhileStoppedAndStarted()
{
    Machine m;
    Card* card = m.ready();
    constexpr int Clients = 3;
    std::atomic<int> clientsLeft{Clients};
    std::atomic<int> mapped{0};
    std::atomic<int> unexpected{0};

    std::vector<std::function<void()>> workers;
    for (int t = 0; t < Clients; ++t)
        workers.push_back([&, t] {
            const ULONG64 process = 4000 + t;
            for (int i = 0; i < 300; ++i) {
                // Opening must work even while the device is stopped, so a null file is an error
                // here, unlike a refused mapping.
                File* file = m.bench.open(card, process, Shared);
                if (!file) {
                    ++unexpected;
                    continue;
                }
                for (ULONG w = 0; w < 5; ++w) {
                    // The starting window moves on with each round: round 3 asks for 3, 4, 0, 1,
                    // 2.
                    const IoResult result = m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32((w + i) % 5), 8);
                    if (result.status == STATUS_SUCCESS)
                        ++mapped;
                    else if (result.status != STATUS_INSUFFICIENT_RESOURCES)  // stopped meanwhile
                        ++unexpected;
                }
                m.bench.close(file, i % 2 ? ULONG64(5000) : 0);  // now and then the last handle is elsewhere
            }
            --clientsLeft;
        });
    workers.push_back([&] {
        while (clientsLeft > 0) {
            const int seen = mapped.load();
            // Waiting for a new mapping makes each stop likely to meet windows in use. The
            // clientsLeft test ends the wait when the last client leaves without mapping anything
            // more.
            while (clientsLeft > 0 && mapped.load() == seen)
                std::this_thread::yield();  // a stop when some window is mapped
            // The order matters: each pass stops the device and then starts it again, so the race
            // ends with it started and its five windows mapped by the driver.
            if (m.bench.release(card) != STATUS_SUCCESS || m.bench.prepare(card) != STATUS_SUCCESS)
                ++unexpected;
        }
    });
    together(workers);

    QVERIFY(mapped > 0);
    QCOMPARE(unexpected.load(), 0);
    QCOMPARE(m.bench.liveUserMappings(), 0);
    QCOMPARE(m.bench.liveIoSpaceMappings(), 5);
    QCOMPARE(m.bench.liveMdls(), 5);
    QCOMPARE(m.bench.liveNamedEvents(), 0);
    QCOMPARE(violations(m.bench), QStringList());
}

// A client thread keeps asking for windows while another thread closes the file's last
// handle; its requests after the cleanup are still delivered (they hold the file), and
// whichever side wins, nothing stays mapped once the file is closed.
void TestKordanStress::mapRequestsWhileCleanup()
{
    Machine m;
    Card* card = m.ready();
    std::atomic<int> refused{0};
    std::atomic<int> unexpected{0};
    for (int round = 0; round < 300; ++round) {
        File* file = m.bench.open(card, ClientB, Shared);
        if (m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(ULONG(round % 5)), 8).status != STATUS_SUCCESS)
            ++unexpected;  // the cleanup has a mapping to take in any case
        std::atomic<bool> cleanedUp{false};
        together({
            [&] {
                for (bool last = false; !last;) {
                    // The flag is read before the request is sent. Read afterwards, it could turn
                    // true while the request was under way, and a legitimate success would be
                    // counted as an error.
                    last = cleanedUp.load();  // one more request once the cleanup is over
                    const NTSTATUS status =
                        m.bench.ioctl(file, KORDAN_IOCTL_MAP_BAR, u32(ULONG(round + 1) % 5), 8).status;
                    if (status == STATUS_FILE_CLOSED)
                        ++refused;
                    else if (status != STATUS_SUCCESS)
                        ++unexpected;
                    if (last && status != STATUS_FILE_CLOSED)
                        ++unexpected;
                }
            },
            [&] {
                // Cleanup and close are separate steps. The close comes after both threads are
                // joined, so the file object outlives the requests still using it.
                m.bench.cleanup(file);
                cleanedUp = true;
            },
        });
        m.bench.close(file);
        // Checked in every round, so a leaked mapping shows up at once and cannot be hidden by a
        // later round.
        if (m.bench.liveUserMappings() != 0)
            ++unexpected;
    }
    QVERIFY(refused >= 300);  // at least the last request of every round
    QCOMPARE(unexpected.load(), 0);
    QCOMPARE(m.bench.liveNamedEvents(), 0);
    QCOMPARE(m.bench.release(card), STATUS_SUCCESS);
    QCOMPARE(m.bench.liveMdls(), 0);
    QCOMPARE(violations(m.bench), QStringList());
}

QTEST_APPLESS_MAIN(TestKordanStress)
#include "tst_kordan_stress.moc"
