#pragma once
// A program this one started and every program that one started in turn, however deep: a
// command interpreter's own commands would run on after the interpreter alone was ended.

#include <QList>
#include <QtGlobal>

namespace mko::os {

class ProcessTree {
public:
    // The process `root` and its descendants as they are now (none when `root` is gone).
    explicit ProcessTree(qint64 root);

    // Adds those of `other` that this one does not hold.
    void add(const ProcessTree& other);

    // Sends `signal_number` to each process of the tree that still runs; a process that
    // ended meanwhile is left alone, also when another one took its number since.
    void signal(int signal_number) const;

    bool empty() const { return processes_.isEmpty(); }

private:
    struct Process {
        qint64 pid = 0;
        quint64 started = 0; // the start time the system gives it: with the number, its identity
    };

    QList<Process> processes_;
};

} // namespace mko::os
