#pragma once
// The command words the controllers sent on the emulated bus, from the bus's own record of
// the run in the test's process.

#include <QList>
#include <QtGlobal>

#include "varnix3_emu.h"

namespace fixture {

// The command words of the controller's transactions on bus 0, in order.
inline QList<quint16> commands_on_the_bus()
{
    QList<quint16> commands;
    for (int i = 0; i < vx3emu_bus_trace_count(0); ++i) {
        vx3emu_bus_item item{};
        if (vx3emu_bus_trace_get(0, i, &item) == 0 && item.kind == 1 && item.nwords > 0)
            commands << item.words[0];
    }
    return commands;
}

} // namespace fixture
