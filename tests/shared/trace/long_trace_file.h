#pragma once
// A long trace file for the export tests: the text export fixture's messages over and
// over, one every millisecond.

#include "shared/trace/file_trace.h"
#include "tests/shared/trace/render/fixture_trace.h"

#include <QFile>
#include <QMutexLocker>
#include <QString>

namespace fixture {

// A trace file of `count` messages of the device mode `mode` (1 controller, 2 terminal,
// 4 monitor).
inline void write_long_trace(const QString& path, int count, uint16_t mode = 4)
{
    const auto kinds = fixture_trace(mode);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    trace::FileTrace out(file, mode);
    out.setBaseTime(kinds->baseTime());
    QMutexLocker lock(out.mutex());
    for (int i = 0; i < count; ++i) {
        trace::Message m;
        kinds->message(unsigned(i) % kinds->size(), m);
        m.time = uint64_t(i) * 1000;
        if (!out.write(m))
            qFatal("cannot write %s", qPrintable(path));
    }
}

} // namespace fixture
