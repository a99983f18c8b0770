#pragma once
// The adapter side of a running trace: which adapter and which command stack (for a
// bus controller, which loaded frame) the messages come from, how large that stack is,
// how long one tick of the time-tag timer lasts, and the per-mode questions the watcher
// asks. A device is built in the GUI thread and then used only by its watcher.

#include "framework/core/msp_wrappers.h"
#include "framework/core/status_latches.h"

#include <cstdint>

class DeviceCash;

namespace trace {

struct Message;

class Device {
public:
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Whether the adapter's command stack ran over since it was last asked.
    virtual bool isStackRollOver();
    // Whether the adapter latched that a terminal's or a monitor's stack went round (its writer
    // passed the stack's end) since it was last asked; asking takes the latch for this device
    // only (other readers of the handle keep theirs). `refreshCache`:
    // bring the register cache up to date first (not needed right after the poll's refresh).
    bool stackWentRound(bool refreshCache);
    // Starts a poll: forgets which messages of the previous poll used which data buffer.
    virtual void reset();
    // Records that the message at `index` used its data buffer and returns the index of
    // the earlier message of this poll that used the same buffer, or -1.
    virtual int exchangeLastIndex(const Message& message, int index);
    // The data buffer a received `message` wrote, from 0 to kDataBuffers - 1: its records show
    // what the buffer holds when they are read, which a later receive into it replaces. -1 for
    // a message that writes none (a transmit, a mode command without data word) and on devices
    // whose records keep their own data.
    virtual int dataBufferOf(const Message& message) const;
    static constexpr int kDataBuffers = 96;
    // Whether the adapter's timer may start again from a synchronize the device handles (a
    // terminal's options), and whether `message` was one that moved it: the message's own
    // time tag was then taken on the timer as the synchronize left it.
    virtual bool timerMovesAtSync() const { return false; }
    virtual bool movedTimer(const msp_Message& message) const;
    // Microseconds the command stack takes to fill at the bus's fastest: the longest a
    // watcher may leave it unread.
    uint64_t fillTimeUs() const;

    int handle() const { return handle_; }
    int stack() const { return stack_; }
    uint32_t stackSize() const { return stack_size_; }
    uint32_t timerUnit() const { return timer_unit_; }  // microseconds per tick
    uint16_t mode() const { return mode_; }
    int busType() const { return bus_type_; }
    DeviceCash* cash() const { return cash_; }

protected:
    // `wentRoundBit`: the register-6 bit that latches the stack's going round, which this
    // device takes (0: none; the device then holds no bit of the register).
    Device(uint16_t mode, int handle, int stack, DeviceCash* cash, uint16_t wentRoundBit = 0);

    // Each throws std::runtime_error with the failure's text; nothing is kept then.
    void readTimerUnit();
    void readBusType();
    // Whether the stack-status bit of this mode is latched.
    bool rollOverBit(uint16_t bit, const char* function, bool refreshCache = true);
    // That bit of a terminal or a monitor; none of others.
    uint16_t wentRoundBit() const { return went_round_bit_; }

    uint32_t stack_size_ = 0;
    uint32_t timer_unit_ = 0;

private:
    int handle_;
    int stack_;
    uint16_t mode_;
    int bus_type_ = 1;
    DeviceCash* cash_;
    uint16_t went_round_bit_;
    // This device's share of the handle's register-6 latches (its stack-wrap bit), from its
    // construction on.
    mko::core::StatusLatchReader latches_;
};

// The device that suits the mode flags (the highest of monitor 4, terminal 2, bus
// controller 1 decides); throws std::runtime_error when the adapter cannot be read,
// reports a timer unit or stack size of 0, or the mode has none of the three bits.
Device* createDevice(uint16_t mode, int handle, int stack, DeviceCash* cash);

} // namespace trace
