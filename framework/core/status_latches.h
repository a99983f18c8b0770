#pragma once
// Register 6 of an adapter (interrupt status) latches events: a terminal's or a monitor's
// command stack went round, a monitor's data ring went round, a controller's pass ended. A
// read of the register through a handle takes the bits it returns: a later reader of the same
// handle no longer sees them. So that no reader of a handle takes away what another one waits
// for (a trace watcher, the controller's polling thread, a script's register dump), every
// reading of register 6 in the program goes through here: each read of the register brings
// its bits into a keeper per handle, which holds them for every reader of that handle until
// that reader took them. (The adapter inspector reads through a handle of its own, whose
// latches are its own.)

#include <cstdint>

namespace mko::core {

constexpr unsigned char kInterruptStatusRegister = 6;

// One reader's share of a handle's register-6 latches, from its construction to its end: it
// gets every bit the register latched after it began, once.
class StatusLatchReader {
public:
    explicit StatusLatchReader(int handle);
    ~StatusLatchReader();
    StatusLatchReader(const StatusLatchReader&) = delete;
    StatusLatchReader& operator=(const StatusLatchReader&) = delete;

    // Reads the register (its bits go to every reader of the handle), then takes this reader's
    // bits inside `mask`: those latched since it last took them. `error`: the library's code
    // of a failed read (0 otherwise); nothing is taken then.
    uint16_t take(uint16_t mask, int& error);
    int handle() const { return handle_; }

private:
    int handle_;
    int id_;
};

// A register of an open adapter as a look that takes nothing from anybody (a dump): register 6
// shows the bits latched and not yet taken by every reader of the handle; any other register is
// read as it is. Returns what the library's register read returns (0xFFFF when it failed);
// the library's last error tells whether it did.
int look_at_register(int handle, unsigned char reg);

} // namespace mko::core
