#pragma once
// What a device window offers its trace handling. Windows that show a bus trace
// implement it; the device control reaches the window's text export through it.

#include <QString>

namespace trace {

class IControlledWin {
public:
    virtual ~IControlledWin() = default;
    // Writes the window's whole trace as text lines into the file.
    virtual void saveTraceAsText(const QString& file_name) = 0;
};

} // namespace trace
