#pragma once
// The whole traces a program run left in its folder, record by record: what the program's
// trace tests judge against the bus.

#include "shared/trace/file_trace.h"
#include "shared/trace/message.h"
#include "tests/support/trace_records.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <exception>
#include <vector>

namespace fixture {

// Every whole trace of `mode` (1 controller, 2 terminal, 4 monitor) the program wrote into
// `folder` under its temporary trace names, every record whole; a trace whose records cannot all
// be read ends where the reading failed. `baseMs`, when given, gets each trace's base time in the
// same order (milliseconds since the epoch): when its first record began on the bus.
inline std::vector<std::vector<trace::Message>> whole_trace_messages_in(const QString& folder, uint16_t mode,
                                                                       std::vector<qint64>* baseMs = nullptr)
{
    std::vector<std::vector<trace::Message>> traces;
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("mkotrace*")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        try {
            trace::FileTrace trace(file, 0);
            if (trace.mode() != mode)
                continue;
            std::vector<trace::Message> messages;
            for (unsigned i = 0; i < trace.size(); ++i) {
                trace::Message m;
                if (!trace.message(i, m))
                    break;
                messages.push_back(m);
            }
            traces.push_back(std::move(messages));
            if (baseMs != nullptr)
                baseMs->push_back(trace.baseTime().toMSecsSinceEpoch());
        } catch (const std::exception&) {
            continue; // not a trace file
        }
    }
    return traces;
}

// A trace's records as the judges read them: command, time, roll-over mark and time tag of each.
inline TraceRecords records_of(const std::vector<trace::Message>& messages)
{
    TraceRecords records;
    for (const trace::Message& m : messages)
        records.push_back({m.command, int64_t(m.time), m.isRollOver(), m.timeTag});
    return records;
}

// The same traces as the judges read them.
inline std::vector<TraceRecords> whole_traces_in(const QString& folder, uint16_t mode,
                                                 std::vector<qint64>* baseMs = nullptr)
{
    std::vector<TraceRecords> traces;
    for (const std::vector<trace::Message>& messages : whole_trace_messages_in(folder, mode, baseMs))
        traces.push_back(records_of(messages));
    return traces;
}

} // namespace fixture
