#include "modules/bc/bc_poll.h"

#include "modules/bc/bc_ace.h"

#include "varnix3.h"

#include <QDebug>

#include <algorithm>

namespace bc {

namespace {

constexpr unsigned char kRegInterruptMask = 0;
constexpr unsigned char kRegConfig1 = 1;
constexpr unsigned char kRegControl = 3;
constexpr unsigned char kRegTime = 5;
constexpr unsigned char kRegStatus = 6;
constexpr unsigned char kRegProgress = 11;
constexpr unsigned char kRegFirstRead = 13;
constexpr unsigned char kRegPassCount = MSP_REG_BC_PASS_COUNT;
constexpr int kNoSuchRegister = MSP_ERR_INVALID_PARAMETER;
constexpr unsigned short kInterruptFrameDone = 0x0008;
constexpr int kEnabledBit = 0x0004;
constexpr int kFrameDoneBit = 0x0008;
constexpr int kStatus15Bit = 0x8000;
constexpr unsigned short kStatus15Answer = 0x0004;
constexpr uint32_t kTimeUnitVReg = 0x20380;
constexpr const char* kRunName = "void __thiscall bc::Poll::run(void)";

} // namespace

int time_unit_us(int code)
{
    switch (code) {
    case 0x0080:
        return 32;
    case 0x0100:
        return 16;
    case 0x0180:
        return 8;
    case 0x0200:
        return 4;
    case 0x0280:
        return 2;
    default:
        return 64;
    }
}

qint64 elapsed_us(int base, int now, int unit_us)
{
    int counts = now - base;
    if (counts < 0)
        counts += 65536;
    return qint64(counts) * unit_us;
}

Poll::Poll(Ace* ace, void* completion_target, CompletionFunction completion)
    : ace_(ace),
      completionTarget_(completion_target),
      completion_(completion),
      latches_(ace->handle(), kFrameDoneBit | kStatus15Bit)
{
}

Poll::~Poll() = default;

bool Poll::cacheActive() const
{
    return ace_->cash()->is_active();
}

bool Poll::openInterrupts()
{
    const int h = ace_->handle();
    if (msp_WriteReg(h, kRegInterruptMask, kInterruptFrameDone) != 0)
        return false;
    return !cacheActive() || cash_WriteLatch(h) == 0;
}

void Poll::closeInterrupts()
{
    const int h = ace_->handle();
    msp_WriteReg(h, kRegInterruptMask, 0);
    if (cacheActive())
        cash_WriteLatch(h);
}

void Poll::refreshRegisters()
{
    const int h = ace_->handle();
    for (int reg : {kRegConfig1, kRegControl, kRegTime, kRegStatus, kRegProgress, kRegFirstRead, kRegPassCount})
        cash_RefreshRegPreparation(h, reg);
    cash_RefreshLatch(h);
}

int Poll::newPasses(int status, int& passes)
{
    passes = 0;
    if (!byLatch_) {
        const int count = msp_ReadReg(ace_->handle(), kRegPassCount);
        const int error = msp_GetLastError();
        if (error == 0) {
            passes = uint16_t(count - passesCounted_);
            passesCounted_ = uint16_t(count);
            return 0;
        }
        if (error != kNoSuchRegister)
            return error;
        byLatch_ = true;
    }
    passes = (status & kFrameDoneBit) ? 1 : 0;
    return 0;
}

int Poll::passesAfterTheThread()
{
    int passes = 0;
    if (byLatch_ || newPasses(0, passes) != 0)
        return 0;
    return passes;
}

uint64_t Poll::foundBeforeTheLatch() const
{
    return byLatch_ && foundPasses_ ? foundPasses_() : 0;
}

void Poll::addPasses(int passes, uint64_t found)
{
    // The latch shows passes completed between two reads as one; the frame's reader may have
    // told them apart. What it found before the latch was read had completed before, so a
    // pass the latch shows after that read came on top of them, never one of them.
    passes_ = std::max(passes_ + uint64_t(passes), found);
}

uint64_t Poll::passesNow()
{
    const uint64_t found = foundBeforeTheLatch();
    int read_error = 0;
    const int status = latches_.take(kFrameDoneBit, read_error);
    int passes = 0;
    if (read_error == 0 && newPasses(status, passes) == 0)
        addPasses(passes, found);
    return passes_;
}

int Poll::countFrames()
{
    const int h = ace_->handle();
    const uint64_t found = foundBeforeTheLatch();
    int read_error = 0;
    const int status = latches_.take(kFrameDoneBit | kStatus15Bit, read_error);
    int write_error = 0;
    int passes = 0;
    if (read_error == 0)
        read_error = newPasses(status, passes);
    if (read_error == 0)
        addPasses(passes, found);
    if (passes_ > passesHanded_) {
        if (completionTarget_ && completion_) {
            try {
                completion_(completionTarget_, passes_);
            } catch (...) {
                // The handler's failure must not end the polling.
            }
        }
        // The handler may have counted again (passesNow()): what it was handed last.
        passesHanded_ = passes_;
        frameDone_ = true;
    }
    if (read_error == 0 && (status & kStatus15Bit)) {
        write_error = msp_WriteReg(h, kRegControl, kStatus15Answer);
        if (cacheActive())
            cash_WriteLatch(h);
    }
    return read_error ? read_error : write_error;
}

void Poll::fail(const char* format, int code)
{
    qDebug(format, kRunName);
    emit error(code);
}

void Poll::stopAndWait()
{
    stopRequested_ = true;
    wait();
}

void Poll::run()
{
    const int h = ace_->handle();
    if (!openInterrupts()) {
        fail("%s: openInterrupts failed", msp_GetLastError());
        closeInterrupts();
        return;
    }
    if (cacheActive())
        refreshRegisters();

    // Every exit clears the interrupt mask, so no stale mask outlives the run.
    msp_ReadReg(h, kRegFirstRead);
    if (const int code = msp_GetLastError()) {
        fail("%s: ReadReg failed", code);
        closeInterrupts();
        return;
    }
    const int unit_code = msp_GetVReg(h, kTimeUnitVReg);
    if (const int code = msp_GetLastError()) {
        fail("%s: GetVReg failed", code);
        closeInterrupts();
        return;
    }
    const int unit_us = time_unit_us(unit_code);

    // The frame-time register and the stack pointer read the same again after every pass, so
    // two looks that find them alike show a standing controller only when no pass was counted
    // between the two readings. A look therefore takes its time first, then the count, then
    // the registers: a thread held up inside a look (a loaded machine) reads the registers
    // after passes its count did not yet include, but then judges with the time from before
    // the hold, and the next look counts those passes. The stall clock runs from the first
    // look that found the controller where the look before left it.
    //
    // The standing time is added up look by look. Taken at once from the first standing look,
    // it would lose every whole round of the 16-bit timer (a round is 131 ms on the 2-us unit),
    // and looks that fall a whole fraction of a round apart would find the timer back where
    // the standing began, time and again, so the run would never end. The timer's step
    // between two looks in turn is exact while they lie less than a round apart. A longer
    // step (the thread held up that long) counts without its whole rounds: the standing time
    // may come out short, never long. Our own clock cannot tell how many rounds to add, as
    // the adapter's clock need not run with it (the emulated bus's manual clock does not).
    int lastR11 = -1;
    int lastR3 = -1;
    bool standing = false;
    int lastLookTime = 0;
    qint64 standingUs = 0;
    frameDone_ = false;
    for (;;) {
        const int now = msp_ReadReg(h, kRegTime);
        if (const int code = msp_GetLastError()) {
            fail("%s: ReadReg failed", code);
            break;
        }
        if (const int code = countFrames()) {
            fail("%s: countFrames failed", code);
            break;
        }
        const int r1 = msp_ReadReg(h, kRegConfig1);
        if (const int code = msp_GetLastError()) {
            fail("%s: ReadReg failed", code);
            break;
        }
        if (!(r1 & kEnabledBit)) {
            // A pass that ended after the status read above latched its completion
            // before the controller stopped: count it, or the last pass goes unseen.
            if (const int code = countFrames()) {
                fail("%s: countFrames failed", code);
                break;
            }
            emit disabled();
            break;
        }
        const int r11 = msp_ReadReg(h, kRegProgress);
        int code = msp_GetLastError();
        const int r3 = code ? 0 : msp_ReadReg(h, kRegControl);
        if (!code)
            code = msp_GetLastError();
        if (code) {
            fail("%s: ReadReg failed", code);
            break;
        }
        if (r11 != lastR11 || r3 != lastR3 || frameDone_) {
            standing = false;
        } else if (!standing) {
            standing = true;
            standingUs = 0;
        } else {
            standingUs += elapsed_us(lastLookTime, now, unit_us);
            if (standingUs > kStallLimitUs) {
                qDebug("%s: no progress for %lld us: the controller counts as stopped", kRunName,
                       static_cast<long long>(standingUs));
                emit disabled();
                break;
            }
        }
        lastLookTime = now;
        lastR11 = r11;
        lastR3 = r3;
        frameDone_ = false;

        if (stopRequested())
            break;
        QThread::msleep(1);
        if (stopRequested())
            break;
        if (cacheActive())
            refreshRegisters();
        if (stopRequested())
            break;
    }
    closeInterrupts();
}

} // namespace bc
