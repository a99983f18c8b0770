#pragma once
// Register 6 of an adapter (interrupt status) latches events: a terminal's or a monitor's
// command stack went round, a monitor's data ring went round, a controller's pass ended. A
// read of the register through a handle takes the bits it returns: a later reader of the same
// handle no longer sees them. So that no reader of a handle takes away what another one waits
// for (a trace watcher, the controller's polling thread, a script's register dump), every
// reading of register 6 in the program goes through here: each read of the register brings
// its bits into a keeper per handle, which holds them for every reader of that handle that
// counts on them until that reader took them.
//
// A reader names the bits it counts on when it joins, and the keeper holds only those for it:
// a reader that never takes a bit (the controller's trace takes none) must not keep it "not
// yet taken" for ever, or a register dump would show it long after every reader that waits
// for it took it. A reader joins before the adapter can latch what it waits for: the
// controller's polling thread when it is built, before the controller starts, so that no look,
// dump or other reader in between takes its pass bit; a terminal's or a monitor's trace device
// when the trace is prepared, and its ledger of the stack's laps when the trace starts, both
// before the trace's first reading of the stack's writer.
//
// Reads of register 6 outside this keeper, and why: the adapter inspector reads the bus chip's
// registers through a handle of its own (the library keeps a handle's latches per handle, so
// it takes nothing from the program's handles). The tester's dump of its generator's
// registers looks through here like a script's dump; nothing else reads its handle's
// register 6.

#include <cstdint>

namespace mko::core {

constexpr unsigned char kInterruptStatusRegister = 6;

// One reader's share of a handle's register-6 latches, from its construction to its end: it
// gets every bit inside `heldBits` that the register latched after it began, once.
class StatusLatchReader {
public:
    StatusLatchReader(int handle, uint16_t heldBits);
    ~StatusLatchReader();
    StatusLatchReader(const StatusLatchReader&) = delete;
    StatusLatchReader& operator=(const StatusLatchReader&) = delete;

    // Reads the register (its bits go to every reader of the handle that holds them), then
    // takes this reader's bits inside `mask`: those it holds, latched since it last took them,
    // and of the bits it does not hold, those of this read (latched since any reader of the
    // handle last read the register). `error`: the library's code of a failed read (0
    // otherwise); nothing is taken then.
    uint16_t take(uint16_t mask, int& error);
    int handle() const { return handle_; }

private:
    int handle_;
    int id_;
};

// A register of an open adapter as a look that takes nothing from anybody (a dump): register 6
// shows the bits latched and not yet taken by the readers of the handle that hold them (the
// bits latched since the program's readers last took them); any other register is read as it
// is. Returns what the library's register read returns (0xFFFF when it failed); the library's
// last error tells whether it did.
int look_at_register(int handle, unsigned char reg);

} // namespace mko::core
