#pragma once
// The BC polling thread's looks, counted in the library's call log.

#include "varnix3_emu.h"

#include <QByteArray>
#include <QString>

#include <cstring>

namespace fixture {

// The polling thread's looks in the call log, counted as the log grows (it holds every call
// of every thread): each look reads the frame-time register once, after the time.
class LooksInTheLog {
public:
    explicit LooksInTheLog(int handle) : call_(QStringLiteral(" msp_ReadReg(%1, 11) ").arg(handle).toLatin1()) {}
    int count()
    {
        char line[512];
        for (const int end = vx3emu_log_count(); scanned_ < end; ++scanned_)
            if (vx3emu_log_line(scanned_, line, sizeof line) >= 0 && std::strstr(line, call_.constData()))
                ++looks_;
        return looks_;
    }

private:
    QByteArray call_;
    int scanned_ = 0;
    int looks_ = 0;
};

} // namespace fixture
