// Linked into a test only in a ThreadSanitizer build. Qt's mutexes lock inside the
// uninstrumented Qt library (on a futex), so the sanitizer would not see them order the
// accesses they guard and would report every trace access as a race. These definitions
// take the place of QMutex's own lock, try-lock and unlock for the calls of the test's
// code, forward to Qt's, and tell the sanitizer what happened (recursive mutexes
// included). Calls made inside Qt itself are not seen, which only hides races; it
// invents none.
#include <QMutex>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

template <typename Function>
Function qtOwn(const char* symbol)
{
    void* f = dlsym(RTLD_NEXT, symbol);
    if (f == nullptr) {
        std::fprintf(stderr, "tsan_qt_mutex: %s not found in Qt\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Function>(f);
}

using Lock = void (*)(QMutex*);
using TryLock = bool (*)(QMutex*, int);
using Unlock = void (*)(QMutex*);

unsigned kindOf(const QMutex* mutex)
{
    return mutex->isRecursive() ? __tsan_mutex_write_reentrant : 0;
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const Lock qtLock = qtOwn<Lock>("_ZN6QMutex4lockEv");
    const unsigned kind = kindOf(this);
    __tsan_mutex_pre_lock(this, kind);
    qtLock(this);
    __tsan_mutex_post_lock(this, kind, 0);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const TryLock qtTryLock = qtOwn<TryLock>("_ZN6QMutex7tryLockEi");
    const unsigned kind = kindOf(this);
    __tsan_mutex_pre_lock(this, kind | __tsan_mutex_try_lock);
    const bool locked = qtTryLock(this, timeout);
    __tsan_mutex_post_lock(this, kind | __tsan_mutex_try_lock | (locked ? 0 : __tsan_mutex_try_lock_failed), 0);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const Unlock qtUnlock = qtOwn<Unlock>("_ZN6QMutex6unlockEv");
    __tsan_mutex_pre_unlock(this, 0);
    qtUnlock(this);
    __tsan_mutex_post_unlock(this, 0);
}
