#include "platform/os/process_tree.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>

#include <csignal>

#include <sys/types.h>

namespace mko::os {

namespace {

struct Stat {
    qint64 parent = 0;
    quint64 started = 0;
    bool ok = false;
};

// The parent and the start time of the process `pid` from /proc/<pid>/stat.
Stat read_stat(qint64 pid)
{
    Stat stat;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return stat;
    const QByteArray line = file.readAll();
    // The command name (field 2) is in parentheses and may hold blanks or parentheses:
    // the fields after it begin after the last ')'.
    const int name_end = line.lastIndexOf(')');
    if (name_end < 0)
        return stat;
    const QList<QByteArray> fields = line.mid(name_end + 2).split(' ');
    // fields[0] is field 3 (state), fields[1] field 4 (parent), fields[19] field 22 (start time)
    constexpr int kParent = 1;
    constexpr int kStarted = 19;
    if (fields.size() <= kStarted)
        return stat;
    bool parent_ok = false;
    bool started_ok = false;
    stat.parent = fields[kParent].toLongLong(&parent_ok);
    stat.started = fields[kStarted].toULongLong(&started_ok);
    stat.ok = parent_ok && started_ok;
    return stat;
}

} // namespace

ProcessTree::ProcessTree(qint64 root)
{
    if (root <= 0)
        return;
    const Stat root_stat = read_stat(root);
    if (!root_stat.ok)
        return;
    QMultiHash<qint64, Process> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const Stat stat = read_stat(pid);
        if (stat.ok)
            children.insert(stat.parent, Process{pid, stat.started});
    }
    processes_ << Process{root, root_stat.started};
    for (int i = 0; i < processes_.size(); ++i)
        processes_ << children.values(processes_[i].pid);
}

void ProcessTree::add(const ProcessTree& other)
{
    for (const Process& process : other.processes_) {
        bool held = false;
        for (const Process& mine : processes_)
            held = held || (mine.pid == process.pid && mine.started == process.started);
        if (!held)
            processes_ << process;
    }
}

void ProcessTree::signal(int signal_number) const
{
    for (const Process& process : processes_) {
        const Stat stat = read_stat(process.pid);
        if (stat.ok && stat.started == process.started)
            ::kill(pid_t(process.pid), signal_number);
    }
}

} // namespace mko::os
