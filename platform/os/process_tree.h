#pragma once
// A program this one started and every program that one started in turn, however deep: a
// command interpreter's own commands would run on after the interpreter alone was ended.
// Or a whole process group and everything its members started: a process whose parent
// ended is handed to init and so leaves every tree, but never its process group.

#include <QList>
#include <QtGlobal>

namespace mko::os {

class ProcessTree {
public:
    // The process `root` and its descendants as they are now (none when `root` is gone).
    explicit ProcessTree(qint64 root);

    // Every process of the process group `group` that still runs, and their descendants
    // (also those that left the group for one or a session of their own), as they are now.
    static ProcessTree of_group(qint64 group);

    // Adds those of `other` that this one does not hold.
    void add(const ProcessTree& other);

    // Sends `signal_number` to each process of the tree that still runs; a process that
    // ended meanwhile is left alone, also when another one took its number since.
    void signal(int signal_number) const;

    // A process of the tree still runs (one that ended and waits to be reaped does not).
    bool running() const;

    bool empty() const { return processes_.isEmpty(); }

private:
    ProcessTree() = default;

    struct Process {
        qint64 pid = 0;
        quint64 started = 0; // the start time the system gives it: with the number, its identity
    };

    // Adds the descendants of every process held, from the table of all processes now.
    void add_descendants();

    QList<Process> processes_;
};

} // namespace mko::os
