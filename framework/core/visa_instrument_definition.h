#pragma once
// One VXI instrument found through VISA: its kind and address, the lock by which the
// programs that use it agree who has it, and its front-panel program.

#include "platform/os/named_lock.h"
#include "platform/os/panel_program.h"

#include <QString>

#include <memory>
#include <string>

// Instrument kinds as VISA discovery recognises them.
enum InstrumentKind { ikOscilloscope = 1, ikMultimeter = 2 };

// "MUTEXT_LOCKS_VXI::<mainframe × 16 + slot>::_INSTRUMENT": the name the instruments'
// own programs use too, so it must stay as it is.
std::string instrument_mutex_name(int mainframe, int slot);

class VISAInstrumentDefinition {
public:
    // Opens (or creates) the instrument's lock; one that cannot be made keeps the
    // instrument busy.
    VISAInstrumentDefinition(int kind, int mainframe, int slot);
    // Asks a front-panel program we started to close.
    ~VISAInstrumentDefinition();
    VISAInstrumentDefinition(const VISAInstrumentDefinition&) = delete;
    VISAInstrumentDefinition& operator=(const VISAInstrumentDefinition&) = delete;

    int kind() const { return kind_; }
    int mainframe() const { return mainframe_; }
    int slot() const { return slot_; }
    const std::string& mutex_name() const { return mutex_name_; }

    // True while another process holds the instrument's lock.
    bool is_locked();

    // True while a front-panel program started here runs.
    bool panel_running();

    // Starts the kind's front-panel program from the program folder with the mainframe
    // and the slot as its arguments, else "sample_panel"; false when neither starts.
    bool start_panel();

    // Asks the running front-panel program to close; nothing when none runs.
    void close_panel();

    // The folder the front-panel programs are started from; empty (the default) means the
    // application's own folder. Returns the previous setting. For tests.
    static QString set_panel_folder(const QString& folder);

private:
    const int kind_;
    const int mainframe_;
    const int slot_;
    const std::string mutex_name_;
    mko::os::NamedLock lock_;
    mko::os::PanelProgram panel_;
};
