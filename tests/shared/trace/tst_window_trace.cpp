// The trace a device's window shows while its whole trace is not kept: the ring of the newest
// records, as many as the adapter's stack holds. A monitor, a terminal and a controller watched on
// the emulated bus while a controller sends 32-word messages back to back, one poll held (as the
// system takes the thread off the processor): the first poll after the bus's first message, or a
// later one, before the poll or within its data read. A held monitor's data ring writes over the
// words of its oldest new messages, which are left out; a held terminal's stack runs over; a held
// controller's frame is written again by later passes. Judged against the bus's own record: every
// record the ring lists is a message the bus carried, in the bus's order, marked where messages
// are missing before it, the first one too while the ring holds all the watcher kept; the newest
// message is listed once the run stops. The same run with the whole trace (its file judged against
// the bus the same way) ends with the very records the ring lists, marks and losses told alike.

#include "shared/trace/progress.h"
#include "shared/trace/trace_text_export.h"
#include "tests/shared/trace/watched_bus.h"
#include "tests/support/test_main.h"
#include "tests/support/trace_texts.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <vector>

using namespace fixture;

namespace {

constexpr int kTerminal = 5;
constexpr int kMessages = 7;
constexpr int kWords = 32;
constexpr uint64_t kUnitUs = 2;
// The monitor's command stack of 256 entries and its data ring of 512 words, which the bus fills
// in some 11 ms; the terminal's stack of 64 entries, some 45 ms.
constexpr uint16_t kMonitorStack256 = 0x0800;
constexpr uint16_t kMonitorData512 = 0x0700;
constexpr uint16_t kTerminalStack64 = 0x0000;
// Polls judged after the held one, a millisecond apart.
constexpr int kPollsJudged = 20;

// Receives of 32 words to terminal 5, subaddresses 1 to 7, each with words of its own, back to
// back (about 700 us each), repeated.
Bc receivesBackToBack()
{
    return receivesToTerminal(kTerminal, kMessages, kWords);
}

// The data words of a receive as the bus carried them: after its command word.
std::vector<uint16_t> carriedData(const vx3emu_bus_item& item, int count)
{
    std::vector<uint16_t> words;
    for (int i = 0; i < count && 1 + i < item.nwords; ++i)
        words.push_back(item.words[1 + i]);
    return words;
}

std::vector<uint16_t> shownData(const trace::Message& m)
{
    return std::vector<uint16_t>(m.data, m.data + m.dataWordCount());
}

// The bus's messages so far (every one is seen by the monitor, the terminal and the controller
// here), and the messages of `sent` for the judge.
std::vector<vx3emu_bus_item> carriedSoFar()
{
    std::vector<vx3emu_bus_item> sent;
    for (const vx3emu_bus_item& item : busMessages())
        if (item.kind == 1)
            sent.push_back(item);
    return sent;
}

BusMessages judged(const std::vector<vx3emu_bus_item>& sent)
{
    BusMessages carried;
    for (const vx3emu_bus_item& item : sent)
        carried.push_back({item.words[0], int64_t(item.start_us)});
    return carried;
}

TraceRecords recordsOf(const std::vector<trace::Message>& kept)
{
    TraceRecords records;
    for (const trace::Message& m : kept)
        records.push_back({m.command, int64_t(m.time), m.isRollOver()});
    return records;
}

// The row's run, on a fresh library: the watched device and the controller, the watcher polled
// every millisecond, the held poll, `judge` after it and after each of the next polls, the run on
// for `runOnMs`, the controller stopped and what came since read. The held poll is held through
// the library's delay hook: before its first call (the adapter's timer) for `holdUs`, and before
// the third read of a stack entry (the writer's entry, the oldest new one, then the next: within
// its data read) for `readHoldUs`.
struct HeldRun {
    int mode;
    int holdUs;
    int readHoldUs;
    bool firstPoll;
    int runOnMs;

    std::unique_ptr<Recording> run(bool ring, const std::function<void(Recording&, int)>& judge) const
    {
        startLibrary();
        if (vx3emu_bus_trace(0, 1) != 0)
            qFatal("no bus trace");
        const Rt rt = openRt(kTerminal, false, kTerminalStack64);
        const Mt mt = mode == 4 ? openMt(kMonitorStack256, kUnit2us, kMtDevice, kMonitorData512) : Mt();
        const Bc bc = receivesBackToBack();
        // A controller's frame is loaded before its trace is prepared, as its window does it.
        if (msp_LoadFrame(bc.frame, MSP_BC_REPEAT) != 0)
            qFatal("frame not loaded");
        auto rec = std::make_unique<Recording>(ring, uint16_t(mode), mode == 1 ? bc.handle : mode == 2 ? rt.handle : mt.handle,
                                               mode == 1 ? bc.frame : mode == 2 ? rt.stack : mt.commands, nullptr, &clock_);
        pollEveryMs(*rec, 3);
        if (msp_WriteReg(bc.handle, 0, 0x0008) != 0 || msp_WriteReg(bc.handle, 3, 0x000A) != 0)
            qFatal("frame not started");
        if (!firstPoll)
            pollEveryMs(*rec, 30);
        // The bus's first message is complete; a poll held within its data read reads a few.
        vx3emu_advance(readHoldUs > 0 ? 3000 : 1000);
        if (holdUs > 0 && vx3emu_delay_call("msp_ReadReg", 1, uint64_t(holdUs)) != 0)
            qFatal("hold not armed");
        if (readHoldUs > 0 && vx3emu_delay_call("msp_RetrieveMessage", 3, uint64_t(readHoldUs)) != 0)
            qFatal("hold not armed");
        rec->watcher->pollOnce();
        vx3emu_clear_faults();
        for (int poll = 0; poll < kPollsJudged; ++poll) {
            judge(*rec, poll);
            vx3emu_advance(1000);
            rec->watcher->pollOnce();
        }
        pollEveryMs(*rec, runOnMs);
        msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
        pollEveryMs(*rec, 20);
        return rec;
    }

    // The watcher's clock: the bus's.
    mutable BusClock clock_ = {};
};

// Whether `listed` (a ring) holds the newest records of `whole` (the whole trace of the same run):
// as many as the ring takes, each with the same words, marks and times from the first. Both lack
// the `heldBack` newest records kept, whose words the next poll is still to confirm.
bool newestOfTheWhole(const std::vector<trace::Message>& listed, const std::vector<trace::Message>& whole,
                      size_t ringSize, QString& failure, size_t heldBack = 0)
{
    if (listed.size() != qMin(whole.size() + heldBack, ringSize) - heldBack) {
        failure = QStringLiteral("the ring lists %1 records, the whole trace holds %2").arg(listed.size()).arg(whole.size());
        return false;
    }
    const size_t skipped = whole.size() - listed.size();
    for (size_t i = 0; i < listed.size(); ++i) {
        const trace::Message& r = listed[i];
        const trace::Message& w = whole[skipped + i];
        if (r.command != w.command || shownData(r) != shownData(w) || r.isRollOver() != w.isRollOver() ||
            r.isSuperseded() != w.isSuperseded() || r.time - listed.front().time != w.time - whole[skipped].time) {
            failure = QStringLiteral("the ring's record %1 (%2%3) is not the whole trace's %4 (%5%6)")
                          .arg(i).arg(r.command, 4, 16, QLatin1Char('0'))
                          .arg(r.isRollOver() ? QStringLiteral(", marked") : QString())
                          .arg(skipped + i).arg(w.command, 4, 16, QLatin1Char('0'))
                          .arg(w.isRollOver() ? QStringLiteral(", marked") : QString());
            return false;
        }
    }
    return true;
}

// Every record `kept` lists against the bus so far (`sent`): a message the bus carried, in its
// order, marked where messages are missing, the first too when `wholeRun`; the last the bus's
// last message when `ended`. A monitor's records show the words carried, a terminal's too unless
// marked superseded.
bool listsWhatTheBusCarried(const std::vector<trace::Message>& kept, const std::vector<vx3emu_bus_item>& sent,
                            int mode, bool wholeRun, bool ended, Lacking& lacking, QString& failure)
{
    NewestRecords how;
    how.lastIsTheBussLast = ended;
    how.fromTheRunsStart = wholeRun;
    std::vector<size_t> carriedBy;
    if (!judgeNewestRecords(recordsOf(kept), judged(sent), kUnitUs, how, lacking, failure, &carriedBy))
        return false;
    if (mode == 1)
        return true; // a controller's records show what it sent
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].isSuperseded())
            continue;
        if (shownData(kept[i]) != carriedData(sent[carriedBy[i]], int(kept[i].dataWordCount()))) {
            failure = QStringLiteral("record %1 (%2) shows words the bus's message %3 did not carry")
                          .arg(i).arg(kept[i].command, 4, 16, QLatin1Char('0')).arg(carriedBy[i]);
            return false;
        }
    }
    return true;
}

// The progress of an export of a running trace, whose range is told once the export began: the
// watcher polls then, after `busUs` more of the bus, as it may at any moment of an export in the
// window's thread.
class PollWhileSaved : public trace::IProgress {
public:
    PollWhileSaved(Recording& rec, uint64_t busUs) : rec_(rec), bus_us_(busUs) {}
    void setRange(int, int) override
    {
        vx3emu_advance(bus_us_);
        rec_.watcher->pollOnce();
    }
    void setValue(int) override {}
    bool wasCanceled() override { return false; }

private:
    Recording& rec_;
    uint64_t bus_us_;
};

// A ring saved while its watcher runs, as text or copied into a trace file, read back: each
// record's command word, time (microseconds since the epoch) and the data words shown (none where
// hidden: superseded).
std::vector<TextRecord> savedWhileRunning(Recording& rec, bool asText, const QString& folder)
{
    PollWhileSaved progress(rec, 3000);
    std::vector<TextRecord> records;
    QString failure;
    if (asText) {
        const QString file = QDir(folder).filePath(QStringLiteral("ring.txt"));
        if (!export_trace_as_text(*rec.trace, rec.trace->mode(), 100, false, file, progress) ||
            !read_trace_text(file, records, failure))
            qFatal("no text: %s", qPrintable(failure));
        return records;
    }
    QFile file(QDir(folder).filePath(QStringLiteral("ring.trc")));
    if (!file.open(QIODevice::ReadWrite))
        qFatal("no trace file");
    trace::FileTrace copy(file, rec.trace->mode());
    copy.copyFrom(*rec.trace, progress);
    const int64_t baseUs = copy.baseTime().toMSecsSinceEpoch() * 1000;
    for (unsigned i = 0; i < copy.size(); ++i) {
        trace::Message m;
        if (!copy.message(i, m))
            qFatal("record %u: %s", i, qPrintable(copy.errorText()));
        records.push_back({m.command, baseUs + int64_t(m.time),
                           m.isSuperseded() ? std::vector<uint16_t>() : shownData(m)});
    }
    return records;
}

} // namespace

class TestWindowTrace : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { vx3emu_reset_library(); }
    void ringListsWhatTheBusCarried_data();
    void ringListsWhatTheBusCarried();
    void savedWhileRunningListsOneMoment_data();
    void savedWhileRunningListsOneMoment();
};

void TestWindowTrace::ringListsWhatTheBusCarried_data()
{
    QTest::addColumn<int>("mode");       // 1 controller, 2 terminal 5, 4 monitor
    QTest::addColumn<int>("holdUs");     // the held poll before its first call
    QTest::addColumn<int>("readHoldUs"); // and within its data read
    QTest::addColumn<bool>("firstPoll"); // the first poll after the bus's first message, or one 30 ms later
    QTest::addColumn<int>("runOnMs");    // after the judged polls, before the controller stops
    struct Watched {
        int mode;
        const char* name;
        int holdUs; // longer than its data ring or its stack lasts
    };
    // A short hold within the read of a batch after a long one: the writer reaches the oldest
    // entries of the batch while they are read.
    constexpr int kShortUs = 5000;
    for (const Watched& w : {Watched{4, "monitor", 40000}, Watched{2, "terminal", 60000}, Watched{1, "controller", 40000}}) {
        for (const bool first : {true, false}) {
            const char* which = first ? "first poll" : "a later poll";
            QTest::addRow("%s, %s held", w.name, which) << w.mode << w.holdUs << 0 << first << 0;
            QTest::addRow("%s, %s held within its data read", w.name, which) << w.mode << 0 << w.holdUs << first << 0;
            QTest::addRow("%s, %s held, then briefly within its data read", w.name, which)
                << w.mode << w.holdUs << kShortUs << first << 0;
        }
        // On until the ring went round a few times.
        QTest::addRow("%s, first poll held, a long run", w.name) << w.mode << w.holdUs << 0 << true << 600;
    }
}

void TestWindowTrace::ringListsWhatTheBusCarried()
{
    QFETCH(int, mode);
    QFETCH(int, holdUs);
    QFETCH(int, readHoldUs);
    QFETCH(bool, firstPoll);
    QFETCH(int, runOnMs);
    const HeldRun row{mode, holdUs, readHoldUs, firstPoll, runOnMs};

    // The window's trace, judged after the held poll and the polls after it, and at the end.
    QString failure;
    Lacking lacking;
    bool lostAtTheHold = false;
    std::vector<std::vector<trace::Message>> ringAfter(kPollsJudged);
    std::vector<uint32_t> ringHeldAfter(kPollsJudged);
    std::unique_ptr<Recording> ring = row.run(true, [&](Recording& rec, int poll) {
        const auto kept = rec.messages();
        ringAfter[size_t(poll)] = kept;
        ringHeldAfter[size_t(poll)] = rec.trace->unconfirmed();
        if (!failure.isEmpty() || kept.empty())
            return;
        auto* stack = static_cast<trace::StackTrace*>(rec.trace.get());
        const bool wholeRun = stack->count() < stack->stackSize(); // the ring has not gone round
        if (!listsWhatTheBusCarried(kept, carriedSoFar(), mode, wholeRun, false, lacking, failure))
            failure = QStringLiteral("poll %1 after the held one: %2").arg(poll).arg(failure);
        lostAtTheHold = lostAtTheHold || rec.watcher->lossCount() > 0;
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The hold did its job: messages were lost at it.
    QVERIFY(lostAtTheHold);
    auto* stack = static_cast<trace::StackTrace*>(ring->trace.get());
    const auto listed = ring->messages();
    const bool wholeRun = stack->count() < stack->stackSize(); // the ring has not gone round
    const auto sent = carriedSoFar();
    QVERIFY2(listsWhatTheBusCarried(listed, sent, mode, wholeRun, true, lacking, failure), qPrintable(failure));
    const uint64_t ringLosses = ring->watcher->lossCount();
    if (wholeRun)
        QCOMPARE(ringLosses, uint64_t(lacking.places));
    const size_t ringSize = stack->stackSize();
    ring.reset();

    // The same run with the whole trace: its file, judged against the bus, holds after each poll
    // the records the ring listed then, and more before them, and so it does at the end.
    std::vector<std::vector<trace::Message>> wholeAfter(kPollsJudged);
    std::vector<uint32_t> wholeHeldAfter(kPollsJudged);
    std::unique_ptr<Recording> file = row.run(false, [&](Recording& rec, int poll) {
        wholeAfter[size_t(poll)] = rec.messages();
        wholeHeldAfter[size_t(poll)] = rec.trace->unconfirmed();
    });
    const auto whole = file->messages();
    QCOMPARE(carriedSoFar().size(), sent.size()); // the very same run
    QVERIFY2(listsWhatTheBusCarried(whole, sent, mode, true, true, lacking, failure), qPrintable(failure));
    QCOMPARE(file->watcher->lossCount(), uint64_t(lacking.places));
    QCOMPARE(ringLosses, file->watcher->lossCount());
    for (int poll = 0; poll < kPollsJudged; ++poll) {
        QCOMPARE(ringHeldAfter[size_t(poll)], wholeHeldAfter[size_t(poll)]);
        QVERIFY2(newestOfTheWhole(ringAfter[size_t(poll)], wholeAfter[size_t(poll)], ringSize, failure,
                                  wholeHeldAfter[size_t(poll)]),
                 qPrintable(QStringLiteral("poll %1 after the held one: %2").arg(poll).arg(failure)));
    }
    QVERIFY2(newestOfTheWhole(listed, whole, ringSize, failure), qPrintable(failure));
}

void TestWindowTrace::savedWhileRunningListsOneMoment_data()
{
    QTest::addColumn<int>("mode"); // 1 controller, 2 terminal 5, 4 monitor
    QTest::addColumn<bool>("asText");
    for (const int mode : {4, 2, 1})
        for (const bool asText : {true, false})
            QTest::addRow("%s, %s", mode == 4 ? "monitor" : mode == 2 ? "terminal" : "controller",
                          asText ? "saved as text" : "copied into a trace file")
                << mode << asText;
}

// A window's ring saved while its device runs, every ring gone round a few times, and the watcher
// polling once while the export runs: each record saved is the bus's message of its command word
// at its time of day (a wall clock that runs with the bus), with the words the bus carried in it
// or hidden as superseded, in the bus's order. A trace file's base time holds whole milliseconds:
// its records may stand up to one early.
void TestWindowTrace::savedWhileRunningListsOneMoment()
{
    QFETCH(int, mode);
    QFETCH(bool, asText);
    startLibrary();
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Rt rt = openRt(kTerminal, false, kTerminalStack64);
    const Mt mt = mode == 4 ? openMt(kMonitorStack256, kUnit2us, kMtDevice) : Mt();
    const Bc bc = receivesBackToBack();
    QCOMPARE(msp_LoadFrame(bc.frame, MSP_BC_REPEAT), 0);
    BusWallClock clock;
    Recording rec(true, uint16_t(mode), mode == 1 ? bc.handle : mode == 2 ? rt.handle : mt.handle,
                  mode == 1 ? bc.frame : mode == 2 ? rt.stack : mt.commands, nullptr, &clock);
    pollEveryMs(rec, 3);
    QCOMPARE(msp_WriteReg(bc.handle, 0, 0x0008), 0);
    QCOMPARE(msp_WriteReg(bc.handle, 3, 0x000A), 0);
    pollEveryMs(rec, 400);

    QTemporaryDir dir;
    const std::vector<TextRecord> saved = savedWhileRunning(rec, asText, dir.path());
    QVERIFY(saved.size() > 1);
    const std::vector<vx3emu_bus_item> sent = carriedSoFar();
    const int64_t earliest = asText ? -int64_t(kUnitUs) : -1000 - int64_t(kUnitUs);
    size_t next = 0; // the bus's message after the one the record before stands for
    for (size_t i = 0; i < saved.size(); ++i) {
        size_t j = next;
        while (j < sent.size() &&
               !(sent[j].words[0] == saved[i].command &&
                 saved[i].atUs - clock.wallAt(sent[j].start_us) >= earliest &&
                 saved[i].atUs - clock.wallAt(sent[j].start_us) <= int64_t(kUnitUs)))
            ++j;
        QVERIFY2(j < sent.size(), qPrintable(QStringLiteral("record %1 of %2 (%3) is no message the bus carried at its "
                                                            "time after the record before's")
                                                 .arg(i).arg(saved.size())
                                                 .arg(saved[i].command, 4, 16, QLatin1Char('0'))));
        const bool hidden = mode == 2 && saved[i].words.empty();
        if (!hidden)
            QVERIFY2(saved[i].words == carriedData(sent[j], kWords),
                     qPrintable(QStringLiteral("record %1 shows words the bus's message %2 did not carry").arg(i).arg(j)));
        next = j + 1;
    }
}

TAVRIN_TEST_MAIN(TestWindowTrace)
#include "tst_window_trace.moc"
