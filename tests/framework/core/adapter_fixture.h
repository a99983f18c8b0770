#pragma once
// Simulated adapters and the library's call log for tests of code that drives adapters.

#include "simul/device_simulator.h"

#include "varnix3_emu.h"

#include <QStringList>

namespace fixture {

// Starts the library afresh on the nine simulated adapters (index 1 is PCI, 6 is USB).
inline void start_simulated_adapters()
{
    vx3emu_reset_library();
    simul::DeviceSimulator::instance().start(simul::kMaxSimulatedDevices);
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
