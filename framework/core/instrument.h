#pragma once
// The device manager's handle on one VXI instrument: whether it is busy, whether our
// front-panel program for it runs, and opening and closing that program.

#include "framework/core/model/core_device_id.h"

#include <string>

class VISAInstrumentDefinition;

namespace mko::core {

class Instrument {
public:
    // Codes of error() after a failed open().
    enum OpenError { errNoInstrument = 19, errBusy = 16, errPanelNotStarted = 10 };

    // The definition stays owned by the instruments list. The flags are read at once.
    explicit Instrument(VISAInstrumentDefinition* definition);

    int kind() const;
    int mainframe() const;
    int slot() const;

    // Refreshes busy (another process holds the instrument) and opened (our panel runs).
    void update_state();

    // Starts the instrument's front-panel program. False, with error() set, when there is
    // no instrument, it was busy when last refreshed, or no program could be started.
    bool open();
    // Asks the front-panel program to close; the flags follow at the next update_state().
    void close();

    // "осциллограф", "мультиметр" and the like (Windows-1251).
    std::string type_name() const;
    // VXI#<mainframe>#<slot>
    CoreDeviceId dev_id() const;

    int error() const { return error_; }
    bool opened() const { return opened_; }
    bool busy() const { return busy_; }

private:
    VISAInstrumentDefinition* definition_;
    int error_ = 0;
    bool opened_ = false;
    bool busy_ = false;
};

} // namespace mko::core
