#pragma once
// Small helpers of the dialog tests: local time fixed to UTC, widgets found by name.

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <ctime>

namespace fixture {

// Save times then read the same on every machine.
inline void use_utc_local_time()
{
    qputenv("TZ", QByteArray("UTC"));
    tzset();
}

template <typename T>
T* child(const QWidget& parent, const char* name)
{
    return parent.findChild<T*>(QLatin1String(name));
}

} // namespace fixture
