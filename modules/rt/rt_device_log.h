#pragma once
// Adapter-library results that the terminal does not act on still go to the log.

#include <QtGlobal>

namespace rt {

// Logs a non-zero result of `call`; gives the result back.
inline int logged(int result, const char* call)
{
    if (result != 0)
        qWarning("RT: %s failed: %d", call, result);
    return result;
}

} // namespace rt
