#pragma once
// A terminal's or a monitor's watcher polled by hand on the emulated bus, and the judges that
// hold its trace against the bus's own record of what it carried.

#include "framework/core/status_latches.h"
#include "shared/trace/device.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/stack_trace.h"
#include "shared/trace/trace_watcher.h"
#include "tests/shared/trace/bus_record.h"
#include "tests/shared/trace/emulated_adapters.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include <memory>
#include <vector>

namespace fixture {

// A terminal's options (configuration register 2): a synchronize zeroes its timer, or loads it
// with the synchronize's data word.
constexpr uint16_t kSyncZeroes = 0x0040;
constexpr uint16_t kSyncLoads = 0x0020;

// The trace of one run with its watcher, either a trace file or a stack ring.
struct Recording {
    QTemporaryDir dir;
    QFile file;
    std::unique_ptr<trace::Trace> trace;
    std::unique_ptr<MTTraceWatcher> watcher;
    trace::ManualClock clock;

    // `cash`: the adapter's register cache, as the device's module uses it (none when null).
    Recording(bool ring, uint16_t mode, int handle, int stack, StatCollectorHolder* holder = nullptr,
              trace::WatchClock* watchClock = nullptr, DeviceCash* cash = nullptr)
    {
        trace::WatchClock* used = watchClock != nullptr ? watchClock : &clock;
        trace::Device* device = trace::createDevice(mode, handle, stack, cash);
        if (ring) {
            auto* stackTrace = new trace::StackTrace(*device, device->mode());
            trace.reset(stackTrace);
            watcher.reset(new trace::UpdateStackTrace(stackTrace, device, holder, used));
        } else {
            file.setFileName(dir.filePath(QStringLiteral("run.trc")));
            if (!file.open(QIODevice::ReadWrite))
                qFatal("no trace file");
            auto* fileTrace = new trace::FileTrace(file, device->mode());
            trace.reset(fileTrace);
            watcher.reset(new trace::TraceCollector(fileTrace, device, holder, used));
        }
        watcher->startClocks();
    }
    ~Recording()
    {
        watcher.reset(); // stops before the trace goes
        trace.reset();
    }

    std::vector<trace::Message> messages() const
    {
        std::vector<trace::Message> all(trace->size());
        for (unsigned i = 0; i < all.size(); ++i)
            if (!trace->message(i, all[i]))
                qFatal("message %u: %s", i, qPrintable(trace->errorText()));
        return all;
    }
};

// The emulated bus's clock as the watcher's wall clock: holding the process still stops the
// watcher and its wall readings together, while the adapter's timer runs on with the bus.
class BusClock : public trace::WatchClock {
public:
    qint64 nowMs() override { return qint64(vx3emu_now() / 1000); }
    qint64 nowUs() override { return qint64(vx3emu_now()); }
};

// The same clock, read by a thread that is held once, once armed, just after it looked at the
// adapter's latch of the writer passing the stack's end (at its first reading of the clock
// after that call): the bus goes on for `holdUs` meanwhile, as it does when the system takes the
// thread off the processor there. Keeps the library's call log on to see that call.
class BusClockHeldAfterTheLatch : public BusClock {
public:
    explicit BusClockHeldAfterTheLatch(uint64_t holdUs) : hold_us_(holdUs) { vx3emu_log_enable(1); }
    ~BusClockHeldAfterTheLatch() override { vx3emu_log_enable(0); }
    void arm() { armed_ = true; }
    bool held() const { return held_; }
    qint64 nowMs() override
    {
        holdAfterTheLatch();
        return BusClock::nowMs();
    }
    qint64 nowUs() override
    {
        holdAfterTheLatch();
        return BusClock::nowUs();
    }

private:
    void holdAfterTheLatch()
    {
        if (!armed_)
            return;
        const int count = vx3emu_log_count();
        char line[256];
        if (count == 0 || vx3emu_log_line(count - 1, line, int(sizeof line)) < 0 ||
            std::strstr(line, "msp_GetVReg") == nullptr)
            return;
        armed_ = false;
        held_ = true;
        vx3emu_advance(hold_us_);
    }

    uint64_t hold_us_;
    bool armed_ = false;
    bool held_ = false;
};

// The emulated bus's clock as the watcher's wall clock too: the bus's microsecond `us` is
// the wall clock's `wallAt(us)`, however a poll is held.
class BusWallClock : public BusClock {
public:
    qint64 wallUs() override { return wallAt(vx3emu_now()); }
    qint64 wallAt(uint64_t busUs) const { return epochUs_ + qint64(busUs); }

private:
    const qint64 epochUs_ = QDateTime::currentMSecsSinceEpoch() * 1000;
};

// The same clock, read by a thread that is held once, once armed: at its `nth` reading from then
// on (of the watcher's clock or of the wall clock), the bus goes on `holdUs` before that reading is
// taken, or just after it, as it does when the system takes the thread off the processor there.
class BusWallClockHeldAtAReading : public BusWallClock {
public:
    void arm(int nth, uint64_t holdUs, bool afterTheReading)
    {
        nth_ = nth;
        hold_us_ = holdUs;
        after_ = afterTheReading;
        readings_ = 0;
        held_ = false;
    }
    bool held() const { return held_; }
    qint64 nowMs() override { return read([this] { return BusWallClock::nowMs(); }); }
    qint64 nowUs() override { return read([this] { return BusWallClock::nowUs(); }); }
    qint64 wallUs() override { return read([this] { return BusWallClock::wallUs(); }); }

private:
    template <typename Reading>
    qint64 read(Reading reading)
    {
        if (nth_ <= 0 || ++readings_ != nth_)
            return reading();
        nth_ = 0;
        held_ = true;
        if (!after_)
            vx3emu_advance(hold_us_);
        const qint64 value = reading();
        if (after_)
            vx3emu_advance(hold_us_);
        return value;
    }

    int nth_ = 0;
    int readings_ = 0;
    uint64_t hold_us_ = 0;
    bool after_ = false;
    bool held_ = false;
};

// Terminal 5 (mode 2) or a monitor (mode 4) with a command stack of `stackCode` on the time
// tag of `field`: its handle and the stack a watcher reads.
struct Watched {
    int handle = 0;
    int stack = 0;
};
// The adapter a table row watches terminal 5 (mode 2) or a monitor on: a USB one, or the PCI one
// of the mode.
inline int watchedAdapter(int mode, bool usb)
{
    return usb ? (mode == 2 ? kUsbDevice : kUsbDevice + 1) : adapter_of(uint16_t(mode));
}
// On adapter `device` where given, else on the mode's own.
inline Watched openWatched(int mode, uint16_t stackCode, uint16_t field, int device = -1)
{
    if (mode == 2) {
        const Rt rt = openRt(5, false, stackCode, field, device < 0 ? kRtDevice : device);
        return {rt.handle, rt.stack};
    }
    const Mt mt = openMt(stackCode, field, device < 0 ? kMtDevice : device);
    return {mt.handle, mt.commands};
}

// Another reader of a watched device's handle, reading just before each of the watcher's polls
// as the program's other readers read it: the registers 0-15 as a script's register dump reads
// them, or a second watcher of the same stack (a stack ring beside the trace file).
enum OtherReader { kNoOtherReader, kRegisterDump, kSecondWatcher };

class OtherReaderOf {
public:
    OtherReaderOf(int kind, uint16_t mode, int handle, int stack, trace::WatchClock* clock)
        : kind_(kind), handle_(handle)
    {
        if (kind == kSecondWatcher)
            ring_ = std::make_unique<Recording>(true, mode, handle, stack, nullptr, clock);
    }
    void read()
    {
        if (kind_ == kRegisterDump)
            for (unsigned char reg = 0; reg < 16; ++reg)
                mko::core::look_at_register(handle_, reg);
        else if (ring_)
            ring_->watcher->pollOnce();
    }

private:
    int kind_;
    int handle_;
    std::unique_ptr<Recording> ring_;
};

// A poll after every millisecond of the bus for `ms`, `other` reading the handle before each.
inline void pollEveryMs(Recording& rec, int ms, OtherReaderOf* other = nullptr)
{
    for (int k = 0; k < ms; ++k) {
        vx3emu_advance(1000);
        if (other != nullptr)
            other->read();
        rec.watcher->pollOnce();
    }
}

// A terminal's or a monitor's whole trace on the emulated bus, which keeps its own record of what
// it carries from here on (`busTraced`: 0 when it does): the watcher of `mode` on `adapter`, on the
// 2 us tag, polled every millisecond for 5 ms before the bus carries anything.
struct TraceOnTheBus {
    int busTraced;
    BusClock clock;
    Watched watched;
    Recording rec;

    TraceOnTheBus(int mode, int adapter)
        : busTraced(vx3emu_bus_trace(0, 1)), watched(openWatched(mode, 0, kUnit2us, adapter)),
          rec(false, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock)
    {
        pollEveryMs(rec, 5);
    }
};

// Stops the controller after its message, polls what came since, and judges the trace from the
// run's start against the bus's own record (judgeFromTheRunsStart, within a tick of `unitUs`):
// every place lacking messages marked, and the losses the watcher told exactly those places.
inline void stopAndJudgeFromTheRunsStart(Recording& rec, const Bc& bc, uint64_t unitUs)
{
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
    pollEveryMs(rec, 20);
    const auto kept = rec.messages();
    const auto sent = busMessages();
    Lacking lacking;
    QString failure;
    QVERIFY2(judgeFromTheRunsStart(kept, sent, unitUs, lacking, failure), qPrintable(failure));
    QCOMPARE(kept.size() + size_t(lacking.messages), sent.size());
    QCOMPARE(rec.watcher->lossCount(), uint64_t(lacking.places));
}

// Matches every record of a terminal's or monitor's trace that saw the whole bus against the
// bus's own record: each one is a message the bus carried after the one before, at its time
// after the first within a tick (`unitUs`), and it carries the roll-over mark exactly when
// messages the bus carried are missing before it. Returns the bus messages missing, or -1 with
// `failure`. `carriedBy`, when given, gets for each record the index in `sent` of the message it
// stands for.
inline int checkAgainstTheBus(const std::vector<trace::Message>& kept, const std::vector<vx3emu_bus_item>& sent,
                              uint64_t unitUs, QString& failure, std::vector<size_t>* carriedBy = nullptr)
{
    if (carriedBy != nullptr)
        carriedBy->assign(kept.size(), 0);
    if (kept.empty() || sent.empty()) {
        failure = QStringLiteral("nothing recorded");
        return -1;
    }
    int missing = 0;
    size_t previous = 0;
    size_t k = 0;
    while (k < sent.size() && sent[k].words[0] != kept[0].command)
        ++k;
    if (k != 0) {
        failure = QStringLiteral("the first record is the bus's message %1").arg(k);
        return -1;
    }
    const int64_t firstBus = int64_t(sent[0].start_us);
    const int64_t firstKept = int64_t(kept[0].time);
    for (size_t i = 1; i < kept.size(); ++i) {
        const trace::Message& m = kept[i];
        const int64_t at = int64_t(m.time) - firstKept;
        size_t j = previous + 1;
        while (j < sent.size() && !(sent[j].words[0] == m.command &&
                                    qAbs(int64_t(sent[j].start_us) - firstBus - at) <= int64_t(unitUs)))
            ++j;
        if (j == sent.size()) {
            failure = QStringLiteral("record %1 (%2 at %3 us, after the bus's message %4 at %5 us) is no message "
                                     "the bus carried after the one before")
                          .arg(i).arg(m.command, 4, 16, QLatin1Char('0')).arg(at).arg(previous)
                          .arg(int64_t(sent[previous].start_us) - firstBus);
            return -1;
        }
        const bool lostBefore = j > previous + 1;
        if (m.isRollOver() != lostBefore) {
            failure = QStringLiteral("record %1 (the bus's message %2, %3 lost before it) %4 the roll-over mark")
                          .arg(i).arg(j).arg(j - previous - 1)
                          .arg(m.isRollOver() ? QStringLiteral("carries") : QStringLiteral("lacks"));
            return -1;
        }
        missing += int(j - previous - 1);
        previous = j;
        if (carriedBy != nullptr)
            (*carriedBy)[i] = j;
    }
    return missing;
}

// Judges a terminal's trace whose timer the synchronizes start again against the bus's own
// record. An unmarked record is the bus's next message, its time after the record before
// the bus's within two ticks (one for each of the two timer readings the step across a
// synchronize is measured between). A marked record stands where messages are missing, or
// where the step from the one before was not told; either way it is a message the bus
// carried after the one before (the one nearest its time). The trace spans what the bus
// carried within two ticks. Returns the messages missing (or -1 with `failure`); counts the
// marks with nothing missing in `untimed`.
inline int checkSynchronizedAgainstTheBus(const std::vector<trace::Message>& kept,
                                          const std::vector<vx3emu_bus_item>& sent, int64_t unitUs, int& untimed,
                                          QString& failure)
{
    untimed = 0;
    if (kept.empty() || sent.empty() || sent[0].words[0] != kept[0].command) {
        failure = QStringLiteral("the first record is not the bus's first message");
        return -1;
    }
    const int64_t tolerance = 2 * unitUs;
    const int64_t firstBus = int64_t(sent[0].start_us);
    const int64_t firstKept = int64_t(kept[0].time);
    int missing = 0;
    size_t previous = 0;
    for (size_t i = 1; i < kept.size(); ++i) {
        const trace::Message& m = kept[i];
        const int64_t at = int64_t(m.time) - firstKept;
        size_t j = previous + 1;
        if (m.isRollOver()) {
            // The bus's messages come in time order: past the nearest one found, every later
            // one lies further away (a search to the end made the judgement of a long run's
            // many marks take minutes).
            size_t best = sent.size();
            int64_t bestAway = 0;
            for (size_t k = previous + 1; k < sent.size(); ++k) {
                const int64_t away = int64_t(sent[k].start_us) - firstBus - at;
                if (best != sent.size() && away > bestAway)
                    break;
                if (sent[k].words[0] == m.command && (best == sent.size() || qAbs(away) < bestAway)) {
                    best = k;
                    bestAway = qAbs(away);
                }
            }
            j = best;
        }
        if (j >= sent.size() || sent[j].words[0] != m.command) {
            failure = QStringLiteral("record %1 (%2 at %3 us) is not the bus's next message after its %4")
                          .arg(i).arg(m.command, 4, 16, QLatin1Char('0')).arg(at).arg(previous);
            return -1;
        }
        const int64_t step = int64_t(m.time) - int64_t(kept[i - 1].time);
        const int64_t busStep = int64_t(sent[j].start_us) - int64_t(sent[previous].start_us);
        if (!m.isRollOver() && qAbs(step - busStep) > tolerance) {
            failure = QStringLiteral("record %1 (%2) follows the one before by %3 us, the bus's message %4 by %5 us")
                          .arg(i).arg(m.command, 4, 16, QLatin1Char('0')).arg(step).arg(j).arg(busStep);
            return -1;
        }
        if (m.isRollOver() && j == previous + 1)
            ++untimed;
        missing += int(j - previous - 1);
        previous = j;
    }
    const int64_t span = int64_t(kept.back().time) - firstKept;
    const int64_t busSpan = int64_t(sent[previous].start_us) - firstBus;
    if (qAbs(span - busSpan) > tolerance) {
        failure = QStringLiteral("the trace spans %1 us, the bus %2 us").arg(span).arg(busSpan);
        return -1;
    }
    return missing;
}

} // namespace fixture
