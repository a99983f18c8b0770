#pragma once
// An internal check that stays on in every build type (Q_ASSERT vanishes outside Debug).
// A failed check is a fatal message: it reaches the log as "Fatal: ..." and ends the process.

#include <QtGlobal>

#define MKO_CHECK(condition)                                                       \
    do {                                                                           \
        if (!(condition))                                                          \
            qFatal("ASSERT: \"%s\" in file %s, line %d", #condition, __FILE__, __LINE__); \
    } while (false)
