#pragma once
// File failures as complete Russian texts (Windows-1251), so a catcher needs only what().

#include <stdexcept>

class QFileDevice;
class QString;

namespace mko::utils {

// A failed operation on a file: the text names the error and the file.
class QFileError : public std::runtime_error {
public:
    explicit QFileError(const QFileDevice& file);
    // For a failure of a step that no file object saw (syncing, renaming).
    QFileError(int error_code, const QString& file_name);
};

// A lock on the project file that was not obtained (101 while opening, writing or copying;
// 102 when another program holds the file).
class QFileLockError : public std::runtime_error {
public:
    explicit QFileLockError(int code);
    int code() const { return code_; }

private:
    int code_;
};

} // namespace mko::utils
