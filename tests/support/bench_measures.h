#pragma once
// What the benchmarks measure besides their own figures: the process's CPU time and
// resident memory, the machine's load and the length of a run.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <ctime>
#include <unistd.h>

namespace fixture {

// CPU seconds of this process, every thread, user and system: on a loaded machine the wall
// clock also counts the time other processes had the cores.
inline double process_cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Resident memory of this process in KiB; -1 when it cannot be read.
inline qint64 resident_kib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The machine's load average over 1, 5 and 15 minutes.
inline QString load_average()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("unknown");
}

// Seconds of a run: the environment variable `name` when it holds a positive number, else
// `fallback`.
inline int run_seconds(const char* name, int fallback)
{
    const int seconds = qEnvironmentVariableIntValue(name);
    return seconds > 0 ? seconds : fallback;
}

} // namespace fixture
