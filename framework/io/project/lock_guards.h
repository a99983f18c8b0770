#pragma once
// Scoped locks on the held project file.

#include "framework/io/locked_file.h"

namespace mko::io {

// Takes the shared lock (waiting) and gives it up explicitly or at the end of the scope.
class ReadLockGuard {
public:
    explicit ReadLockGuard(LockedFile& file) : file_(file), locked_(file.lock(LockedFile::ReadLock, true)) {}
    ~ReadLockGuard() { unlock(); }
    ReadLockGuard(const ReadLockGuard&) = delete;
    ReadLockGuard& operator=(const ReadLockGuard&) = delete;

    bool locked() const { return locked_; }
    bool unlock()
    {
        if (!locked_)
            return true;
        locked_ = false;
        return file_.unlock();
    }

private:
    LockedFile& file_;
    bool locked_;
};

// Takes the exclusive lock (waiting); at the end of the scope the file goes back to the
// shared lock (waiting), unless the guard was dismissed because the handle is given up.
class WriteLockGuard {
public:
    explicit WriteLockGuard(LockedFile& file) : file_(&file), locked_(file.lock(LockedFile::WriteLock, true)) {}
    ~WriteLockGuard()
    {
        if (file_)
            file_->lock(LockedFile::ReadLock, true);
    }
    WriteLockGuard(const WriteLockGuard&) = delete;
    WriteLockGuard& operator=(const WriteLockGuard&) = delete;

    bool locked() const { return locked_; }
    void dismiss() { file_ = nullptr; }

private:
    LockedFile* file_;
    bool locked_;
};

} // namespace mko::io
