/*
 * Common base of the trace devices: reads the timer unit and bus type from the adapter, throwing
 * when that fails, and gives neutral answers to the per-mode questions a derived device may
 * override. Stack wrap checks pass through rollOverBit, which takes the bit from this device's own
 * latch reader.
 */
#include "shared/trace/device.h"

#include "framework/core/base/text.h"
#include "framework/core/device_cash.h"
#include "framework/core/msp_error.h"
#include "framework/core/msp_wrappers.h"
#include "shared/trace/device_registers.h"
#include "shared/trace/poll_schedule.h"

#include <QString>
#include <QtDebug>

#include <stdexcept>

namespace trace {

namespace {

[[noreturn]] void throwFailure(const char* utf8_text, const std::string& reason)
{
    throw std::runtime_error(to_std_string(QString::fromUtf8(utf8_text).arg(to_qstring(reason))));
}

[[noreturn]] void throwLibraryFailure(const char* utf8_text, int code)
{
    throwFailure(utf8_text, msp::error_text(code));
}

} // namespace

Device::Device(uint16_t mode, int handle, int stack, DeviceCash* cash, uint16_t wentRoundBit)
    : handle_(handle),
      stack_(stack),
      mode_(mode),
      cash_(cash),
      went_round_bit_(wentRoundBit),
      latches_(handle, wentRoundBit)
{
}

Device::~Device() = default;

bool Device::isStackRollOver()
{
    return false;
}

void Device::reset() {}

int Device::exchangeLastIndex(const Message&, int)
{
    return -1;
}

int Device::dataBufferOf(const Message&) const
{
    return -1;
}

bool Device::movedTimer(const msp_Message&) const
{
    return false;
}

uint64_t Device::fillTimeUs() const
{
    // Stays 0 until stack_size_ is set; widened before multiplying so the product is not cut to 32
    // bits.
    return uint64_t(stack_size_) * kShortestMessageUs;
}

void Device::readTimerUnit()
{
    const int field = msp_GetVReg(handle_, registers::kTimeTagResolution);
    // The returned field alone does not show a failed read, so the library's error is checked
    // before the field is used.
    if (const int code = msp_GetLastError())
        throwLibraryFailure("Не могу узнать разрешение таймера: %1", code);
    // The field is matched unshifted: 0x080 gives 32 microseconds, 0x200 gives 4.
    timer_unit_ = registers::timerUnitOf(uint16_t(field));
    // Every time in a trace is a multiple of the unit: a unit of 0 would divide by zero.
    if (timer_unit_ == 0)
        throwFailure("Не могу узнать разрешение таймера: %1",
                     to_std_string(QStringLiteral("недопустимое значение 0x%1").arg(field, 0, 16)));
}

void Device::readBusType()
{
    const int dev_no = msp_GetDeviceNo(handle_);
    // Fetched before the next library call, so a failed number lookup keeps its own code and
    // dev_no goes unused.
    int code = msp_GetLastError();
    msp_DeviceInfo info{};
    if (code == 0)
        code = msp_GetDeviceInfo(dev_no, &info);
    if (code != 0)
        throwLibraryFailure("Не получить описание устройства: %1", code);
    bus_type_ = info.bus_type;
}

bool Device::stackWentRound(bool refreshCache)
{
    const uint16_t bit = wentRoundBit();
    // A device without a bit stops here, touching neither the cache nor the latches.
    return bit != 0 && rollOverBit(bit, "trace::Device::stackWentRound", refreshCache);
}

bool Device::rollOverBit(uint16_t bit, const char* function, bool refreshCache)
{
    if (refreshCache && cash_ != nullptr && cash_->is_active())
        cash_->refresh(6);
    int code = 0;
    const uint16_t status = latches_.take(bit, code);
    if (code != 0) {
        qWarning("%s: varnix2 error %d", function, code);
        // A failed read is reported as no wrap; the caller cannot tell it from a clear latch.
        return false;
    }
    return (status & bit) != 0;
}

} // namespace trace
