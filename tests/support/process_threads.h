#pragma once
// The threads of this process as the system lists them: a thread a test left running, or
// one a failed step should have ended, shows in the count whatever object still holds it.

#include <QDir>

namespace fixture {

inline int process_thread_count()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace fixture
