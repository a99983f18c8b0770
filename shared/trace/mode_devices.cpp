// The three trace devices, one per device mode; callers see only trace::Device.
#include "shared/trace/device.h"

#include "framework/core/base/text.h"
#include "framework/core/device_cash.h"
#include "framework/core/msp_error.h"
#include "framework/core/msp_wrappers.h"
#include "shared/trace/device_registers.h"
#include "shared/trace/message.h"

#include <QString>

#include <array>
#include <stdexcept>

namespace trace {

namespace {

[[noreturn]] void throwText(const QString& text)
{
    throw std::runtime_error(to_std_string(text));
}

QString badValue(int value)
{
    return QStringLiteral("недопустимое значение 0x%1").arg(value, 0, 16);
}

// A virtual register, or the failure text with the library's error.
uint16_t readVReg(int handle, uint32_t code, const char* utf8_failure)
{
    const int value = msp_GetVReg(handle, code);
    if (const int error = msp_GetLastError())
        throwText(QString::fromUtf8(utf8_failure).arg(to_qstring(msp::error_text(error))));
    return uint16_t(value);
}

class MTDevice : public Device {
public:
    MTDevice(int handle, int stack, DeviceCash* cash)
        : Device(kMonitorMode, handle, stack, cash, registers::kMtRollOver)
    {
        const uint16_t field = readVReg(handle, registers::kMtCommandStackSize, kStackSizeFailure);
        stack_size_ = registers::mtStackSizeOf(field);
        if (stack_size_ == 0)
            throwText(QString::fromUtf8(kStackSizeFailure).arg(badValue(field)));
        readTimerUnit();
        readBusType();
    }

    bool isStackRollOver() override { return rollOverBit(registers::kMtRollOver, "trace::MTDevice::isStackRollOver"); }

    static constexpr uint16_t kMonitorMode = 4;
    static constexpr const char* kStackSizeFailure = "Не могу узнать размер стека команд: %1";
};

class RTDevice : public Device {
public:
    RTDevice(int handle, int stack, DeviceCash* cash)
        : Device(kTerminalMode, handle, stack, cash, registers::kRtRollOver)
    {
        const uint16_t field = readVReg(handle, registers::kRtCommandStackSize, MTDevice::kStackSizeFailure);
        stack_size_ = registers::rtStackSizeOf(field);
        if (stack_size_ == 0)
            throwText(QStringLiteral("trace::Device: не валидное значение mspR_COMMAND_STACK_SIZE"));
        const uint16_t config2 = readVReg(handle, registers::kConfig2, "Не могу прочитать регистр CONFIG2: %1");
        separate_broadcast_ = (config2 & registers::kSeparateBroadcast) != 0;
        sync_zeroes_timer_ = (config2 & registers::kSyncZeroesTimeTag) != 0;
        sync_sets_timer_ = (config2 & registers::kSyncSetsTimeTag) != 0;
        readBusType();
        readTimerUnit();
        last_user_.fill(-1);
    }

    bool isStackRollOver() override { return rollOverBit(registers::kRtRollOver, "trace::RTDevice::isStackRollOver"); }

    void reset() override { last_user_.fill(-1); }

    // A receive into a data buffer remembers its index; the earlier user of the same
    // buffer in this poll now shows the later message's data. (The register cache, updated
    // by itself or not, holds no data of its own here: records are read from the adapter's
    // buffers as they are then, so its automatic update changes nothing of this.)
    int exchangeLastIndex(const Message& message, int index) override
    {
        const int buffer = dataBufferOf(message);
        if (buffer < 0)
            return -1;
        const int previous = last_user_[size_t(buffer)];
        last_user_[size_t(buffer)] = index;
        return previous;
    }

    // Receive subaddresses 1 to 30, those of broadcasts where they have buffers of their own, then
    // the stores of mode codes 16 to 31 (of broadcasts apart where those have their own).
    int dataBufferOf(const Message& message) const override
    {
        const uint16_t c = message.command;
        if (c & 0x400)
            return -1;
        const bool broadcast = separate_broadcast_ && c > 0xF7FF;
        const int subaddress = (c >> 5) & 0x1F;
        if (subaddress != 0 && subaddress != 31)
            return (broadcast ? kBroadcastSubaddresses : kSubaddresses) + subaddress;
        if (c & 0x10)
            return kModeCodes + (c & 0x0F) + (broadcast ? 16 : 0);
        return -1;
    }

    bool timerMovesAtSync() const override { return sync_zeroes_timer_ || sync_sets_timer_; }

    // A legal synchronize the terminal handled whole: mode code 1 zeroes the timer, a received
    // mode code 17 loads it with its data word, each where the options say so.
    bool movedTimer(const msp_Message& message) const override
    {
        constexpr uint16_t kEntryFailed = 0x1000;
        const uint16_t c = message.command;
        const int subaddress = (c >> 5) & 0x1F;
        if ((subaddress != 0 && subaddress != 31) || (message.errors & kEntryFailed))
            return false;
        const int code = c & 0x1F;
        const bool transmit = (c & 0x400) != 0;
        return (code == 1 && sync_zeroes_timer_) || (code == 17 && !transmit && sync_sets_timer_);
    }

    static constexpr uint16_t kTerminalMode = 2;

private:
    bool separate_broadcast_ = false;
    bool sync_zeroes_timer_ = false;
    bool sync_sets_timer_ = false;
    static constexpr int kSubaddresses = 0;
    static constexpr int kBroadcastSubaddresses = 32;
    static constexpr int kModeCodes = 64;
    // The last stack index that used each data buffer (dataBufferOf()); -1 after a reset.
    std::array<int, kDataBuffers> last_user_{};
};

class BCDevice : public Device {
public:
    BCDevice(int handle, int frame, DeviceCash* cash) : Device(kControllerMode, handle, frame, cash)
    {
        const int entries = msp_GetFrameProp(frame, MSP_FRAMEPROP_ENTRIES);
        const int error = msp_GetLastError();
        stack_size_ = error == 0 ? uint16_t(entries) : 0;
        // A ring of no entries cannot be polled (every position is taken modulo its size).
        if (stack_size_ == 0)
            throwText(QString::fromUtf8(MTDevice::kStackSizeFailure)
                          .arg(error != 0 ? to_qstring(msp::error_text(error)) : badValue(entries)));
        readTimerUnit();
        readBusType();
    }

    // The controller's trace holds no bit of register 6 (its watcher never asks): asked, it
    // answers by the read itself.
    bool isStackRollOver() override { return rollOverBit(registers::kBcRollOver, "trace::BCDevice::isStackRollOver"); }

    static constexpr uint16_t kControllerMode = 1;
};

} // namespace

Device* createDevice(uint16_t mode, int handle, int stack, DeviceCash* cash)
{
    if (mode & 4)
        return new MTDevice(handle, stack, cash);
    if (mode & 2)
        return new RTDevice(handle, stack, cash);
    if (mode & 1)
        return new BCDevice(handle, stack, cash);
    throwText(QStringLiteral("trace::createDevice: не поддерживаемый режим работы"));
}

} // namespace trace
