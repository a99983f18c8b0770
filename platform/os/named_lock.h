#pragma once
// A lock that processes share by name: an flock(2) lock on a file of that name in a
// folder that only this user can write (the per-user runtime folder). It stands in for
// the named mutexes by which programs agree who uses an instrument.

#include <QString>

namespace mko::os {

class NamedLock {
public:
    // Opens or creates "<folder>/<name>" (mode 0600, never through a symbolic link).
    // When that fails the lock counts as held by someone else for good.
    NamedLock(const QString& folder, const QString& name);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    bool is_open() const { return fd_ >= 0; }
    QString path() const { return path_; }

    // Takes the lock without waiting; true when it is ours now. Locks belong to the open
    // file, so another NamedLock of the same name in this process does not share ours.
    bool try_lock();
    void unlock();

    // True when someone else holds the lock: it is taken and given back at once when free.
    bool is_held_elsewhere();

private:
    QString path_;
    int fd_ = -1;
    bool locked_ = false;
};

} // namespace mko::os
