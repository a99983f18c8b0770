#include "platform/os/process_tree.h"

#include <QHash>
#include <QPair>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace mko::os {

namespace {

struct Stat {
    qint64 parent = 0;
    qint64 group = 0;
    quint64 started = 0;
    bool ended = false; // a zombie: it ended and waits for its parent
    bool ok = false;
};

// The state, parent, process group and start time of the process `pid` from /proc/<pid>/stat.
// Read into a buffer on the stack and parsed in place: the end of a command looks at every
// process several times a second, also in a build whose allocations are slow.
Stat read_stat(qint64 pid)
{
    Stat stat;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return stat;
    // The command name holds at most 15 characters: the whole line is far shorter.
    char line[2048];
    const ssize_t size = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (size <= 0)
        return stat;
    line[size] = '\0';
    // The command name (field 2) is in parentheses and may hold blanks or parentheses:
    // the fields after it begin after the last ')'.
    const char* name_end = std::strrchr(line, ')');
    if (!name_end || name_end[1] != ' ')
        return stat;
    // Counted from field 3 (state): field 4 (parent), field 5 (process group), field 22
    // (start time).
    constexpr int kState = 0;
    constexpr int kParent = 1;
    constexpr int kGroup = 2;
    constexpr int kStarted = 19;
    int found = 0;
    const char* field = name_end + 2;
    for (int index = 0; field && index <= kStarted; ++index) {
        char* end = nullptr;
        if (index == kState) {
            stat.ended = *field == 'Z' || *field == 'X';
        } else if (index == kParent || index == kGroup) {
            const long long number = std::strtoll(field, &end, 10);
            (index == kParent ? stat.parent : stat.group) = number;
            found += end != field ? 1 : 0;
        } else if (index == kStarted) {
            stat.started = std::strtoull(field, &end, 10);
            found += end != field ? 1 : 0;
        }
        field = std::strchr(field, ' ');
        if (field)
            ++field;
    }
    stat.ok = found == 3;
    return stat;
}

// Every process there is now, with its number.
QList<QPair<qint64, Stat>> all_processes()
{
    QList<QPair<qint64, Stat>> all;
    DIR* folder = ::opendir("/proc");
    if (!folder)
        return all;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long long pid = std::strtoll(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0')
            continue;
        const Stat stat = read_stat(pid);
        if (stat.ok)
            all << qMakePair(qint64(pid), stat);
    }
    ::closedir(folder);
    return all;
}

} // namespace

ProcessTree::ProcessTree(qint64 root)
{
    if (root <= 0)
        return;
    const Stat root_stat = read_stat(root);
    if (!root_stat.ok)
        return;
    processes_ << Process{root, root_stat.started};
    add_descendants();
}

ProcessTree ProcessTree::of_group(qint64 group)
{
    ProcessTree tree;
    if (group <= 0)
        return tree;
    for (const auto& [pid, stat] : all_processes())
        if (stat.group == group && !stat.ended)
            tree.processes_ << Process{pid, stat.started};
    tree.add_descendants();
    return tree;
}

void ProcessTree::add_descendants()
{
    QMultiHash<qint64, Process> children;
    for (const auto& [pid, stat] : all_processes())
        children.insert(stat.parent, Process{pid, stat.started});
    for (int i = 0; i < processes_.size(); ++i)
        for (const Process& child : children.values(processes_[i].pid)) {
            bool held = false;
            for (const Process& mine : processes_)
                held = held || mine.pid == child.pid;
            if (!held)
                processes_ << child;
        }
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

bool ProcessTree::running() const
{
    for (const Process& process : processes_) {
        const Stat stat = read_stat(process.pid);
        if (stat.ok && stat.started == process.started && !stat.ended)
            return true;
    }
    return false;
}

} // namespace mko::os
