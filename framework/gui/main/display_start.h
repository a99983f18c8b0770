#pragma once
// The toolkit needs a display to start on. Without one Qt aborts while the QApplication is
// made («Reinstalling the application may fix this problem»), which tells the user nothing
// of the cause, and the run ends as a crash. The start says why instead, names the two ways
// to run without a display, and ends with status 1 before any project is touched.

#include <QString>

// The text the start ends with when neither the environment (DISPLAY, WAYLAND_DISPLAY,
// QT_QPA_PLATFORM) nor the toolkit's own options (-platform, -display) name a display;
// empty when one is named.
QString missing_display_text(int argc, char** argv);

// While it lives (around the making of the QApplication): a display that is named but cannot
// be reached, or a platform that cannot be loaded, ends the process with status 1 and the
// toolkit's reason, instead of the toolkit's abort. The log keeps the toolkit's own lines.
class DisplayStartWatch {
public:
    explicit DisplayStartWatch(const char* program);
    ~DisplayStartWatch();
    DisplayStartWatch(const DisplayStartWatch&) = delete;
    DisplayStartWatch& operator=(const DisplayStartWatch&) = delete;
};

// Writes `text` on standard error (and into the log) as a failed start tells it.
void tell_failed_display_start(const QString& text);
