#pragma once
// Simulated adapters and the library's call log for tests of code that drives adapters.

#include "framework/core/core_device.h"
#include "framework/core/device_cash.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "simul/device_simulator.h"
#include "tests/support/open_project.h"

#include "varnix3_emu.h"

#include <QStringList>

namespace fixture {

enum class BusClock { real, manual };

// Starts the library afresh on the nine simulated adapters (index 1 is PCI, 6 is USB); with
// the manual clock the test moves the bus, with the real one it runs as time passes.
inline void start_simulated_adapters(BusClock clock = BusClock::real)
{
    vx3emu_reset_library();
    if (clock == BusClock::manual)
        vx3emu_set_clock(VX3EMU_CLOCK_MANUAL);
    simul::DeviceSimulator::instance().start(simul::kMaxSimulatedDevices);
}

// The same for a device opened through its module in a project: the register cache is
// switched off, so that every adapter call reaches the emulated bus.
inline void start_simulated_bus(BusClock clock = BusClock::manual)
{
    set_cash_option(CashOption::off);
    start_simulated_adapters(clock);
}

// The device record of adapter number `dev_no`, or null.
inline mko::core::DeviceInfo* record_of_adapter(mko::core::DeviceMgr& manager, int dev_no)
{
    for (int i = 0; i < manager.device_count(); ++i) {
        auto* candidate = dynamic_cast<mko::core::DeviceInfo*>(manager.device_at(i));
        if (candidate && candidate->mko_dev() && candidate->mko_dev()->dev_no() == dev_no)
            return candidate;
    }
    return nullptr;
}

// Starts the application of `project` and opens adapter `dev_no` in it, as the device tree
// does before a module takes the adapter: its record, or null if any step failed.
inline mko::core::DeviceInfo* open_adapter_in(OpenProject& project, int dev_no)
{
    if (!project.is_open() || !project.application().init())
        return nullptr;
    mko::core::DeviceInfo* record = record_of_adapter(*project.application().device_mgr(), dev_no);
    return record && record->mko_dev()->open(0) ? record : nullptr;
}

constexpr int kPciAdapter = 1;
constexpr int kUsbAdapter = 6;

// The calls logged since the last clear, as "name(args)".
inline QStringList logged_calls()
{
    QStringList calls;
    char line[512];
    for (int i = 0; i < vx3emu_log_count(); ++i) {
        if (vx3emu_log_line(i, line, sizeof line) < 0)
            continue;
        const QString text = QString::fromLatin1(line);
        // "seq thread t_us name(args) = result err=e"
        const int start = text.section(QLatin1Char(' '), 0, 2).size() + 1;
        calls << text.mid(start, text.lastIndexOf(QStringLiteral(" = ")) - start);
    }
    return calls;
}

// Only the function names of the logged calls.
inline QStringList logged_names()
{
    QStringList names;
    for (const QString& call : logged_calls())
        names << call.section(QLatin1Char('('), 0, 0);
    return names;
}

inline void start_call_log()
{
    vx3emu_log_clear();
    vx3emu_log_enable(1);
}

} // namespace fixture
