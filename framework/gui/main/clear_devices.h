#pragma once
// Resets and zeroes the memories of every adapter that no program is using, reporting
// each adapter and what was done to it on the console and in the log.

#include <QString>

void ClearDevices();

// One line of the report: printed on the console output (standard output or the file of
// "output-to-file") and written to the log.
void report_line(const QString& text);
void report_line(const char* cp1251_text);
