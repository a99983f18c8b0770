#pragma once
// Process-wide folders and names shared by start-up and the windows.
// Paths stay QString from end to end: they may hold characters Windows-1251 lacks.

#include <QString>

// Well-known folder identifiers understood by special_folder_path().
enum SpecialFolder { sfPersonal = 5 };

// The folder "TAVRIN" inside the user's documents folder, created on first use,
// without a trailing separator; empty when it cannot be created.
QString app_data_folder();

// The path of a well-known folder (created when missing); empty when unknown.
QString special_folder_path(int folder_id);

// The path with one separator at its end ("/" here); the empty path gives "/".
QString with_trailing_backslash(const QString& path);

// The path when the folder exists or could be created with its parents, else empty.
QString ensure_dir(const QString& path);

// The root of the file system that holds the current directory.
QString current_drive_root();

// Title of message boxes and windows (Windows-1251); set once by start-up.
const char* app_display_name();
void set_app_display_name(const char* cp1251_name);

// Polling interval of a trace reader in milliseconds (1 for every adapter).
int trace_poll_period(int adapter_handle);

// Start-up keeps one for as long as the main window exists. Linux needs no
// system-wide timer resolution change (short timers use Qt::PreciseTimer), so it holds nothing.
class TimerResolutionGuard {
public:
    TimerResolutionGuard() = default;
    ~TimerResolutionGuard() = default;
    TimerResolutionGuard(const TimerResolutionGuard&) = delete;
    TimerResolutionGuard& operator=(const TimerResolutionGuard&) = delete;
};
