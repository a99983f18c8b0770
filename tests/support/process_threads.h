#pragma once
// The threads of this process as the system lists them: a thread a failed step should have
// ended shows among them whatever object still holds it.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

namespace fixture {

// The ids of the process's threads now.
inline QStringList process_threads()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The threads running now that were not running at `before` (process_threads()), each as
// "id name"; a thread that ended meanwhile is no concern of the caller's.
inline QStringList threads_besides(const QStringList& before)
{
    QStringList added;
    for (const QString& id : process_threads()) {
        if (before.contains(id))
            continue;
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(id));
        // A thread that ended between the listing and now has no name to read (every running
        // thread has one).
        const QString text = name.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(name.readAll()).trimmed() : QString();
        if (!text.isEmpty())
            added << id + QLatin1Char(' ') + text;
    }
    return added;
}

// Those of threads_besides(`before`) that do not end within a moment: a thread whose QThread's
// wait() has returned is over but for the system's own end of it, which may follow a little
// later; a thread left running stays.
inline QStringList threads_left_besides(const QStringList& before)
{
    QElapsedTimer waited;
    waited.start();
    QStringList added = threads_besides(before);
    while (!added.isEmpty() && !waited.hasExpired(2000)) {
        QThread::msleep(5);
        added = threads_besides(before);
    }
    return added;
}

} // namespace fixture
