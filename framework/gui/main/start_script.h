#pragma once

#include <string>
#include <vector>

// Reads the script file (UTF-8 when it is valid UTF-8, else Windows-1251) and schedules its run for the first pass of
// the event loop, after the main window is shown, with the script arguments in
// command-line order. When the file cannot be read, or is no regular file (a pipe, a
// device), writes "Error: Can not open for reading: <path>" (and the reason for the
// latter) on standard error and returns false.
bool start_script(const char* path, const std::vector<std::string>& script_args);
