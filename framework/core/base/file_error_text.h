#pragma once

#include <QString>

class QFileDevice;

// The user's text for the file's current error state, with its name filled in.
// Takes any file device, so QFile and QSaveFile report alike.
QString file_error_text(const QFileDevice& file);

// The same text for an error code of QFileDevice::FileError and a file name.
QString file_error_text(int error_code, const QString& file_name);
