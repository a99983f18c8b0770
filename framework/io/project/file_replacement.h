#pragma once
// A new version of a file, written beside it and renamed over it only once it is complete
// on disk: a failed or interrupted save leaves either the old bytes or the new ones whole,
// never a truncated file.

#include "framework/io/locked_file.h"

#include <QString>

#include <memory>

namespace mko::io {

class FileReplacement {
public:
    // `target` may be a symbolic link: the file it points to is replaced, the link stays.
    explicit FileReplacement(const QString& target);
    // Removes the temporary file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file in the target's folder, exclusively locked, with the
    // given permission bits (st_mode & 07777), or the default ones when negative.
    bool open(int permission_bits);
    // Write the new bytes here.
    LockedFile& file() { return *file_; }
    // Flushes, syncs to disk, renames over the target and syncs the folder.
    bool commit();

    // The code of the failed step (QFileDevice::FileError).
    QFileDevice::FileError error() const { return error_; }
    // The system's text of the failed step ("Permission denied", "No space left on device").
    QString errorString() const { return error_string_; }
    // The file that replaced the target, open and still exclusively locked.
    std::unique_ptr<LockedFile> take_file() { return std::move(file_); }
    QString target_path() const { return target_; }

private:
    QString target_;
    QString temporary_;
    std::unique_ptr<LockedFile> file_;
    bool committed_ = false;
    QFileDevice::FileError error_ = QFileDevice::NoError;
    QString error_string_;

    bool fail(QFileDevice::FileError error, const QString& text);
    // The failed system call's own text (errno).
    bool fail_with_errno(QFileDevice::FileError error);
};

// Removes the temporary files that interrupted replacements of `target` left beside it
// (a program killed while it saved), unless some program still writes one.
void remove_abandoned_replacements(const QString& target);

// Writes all of `bytes` / flushes all that is buffered; false when the file takes no more.
// Qt reports a write that got only part of the way without the system's reason: the rest
// is tried once more, which the system then refuses with its reason, kept in the file's
// errorString().
bool write_whole(QFileDevice& file, const QByteArray& bytes);
bool flush_whole(QFileDevice& file);

// The permission bits of an open file, or -1.
int permission_bits_of(const QFileDevice& file);
// The permission bits of a file by name, or -1 when it does not exist.
int permission_bits_of(const QString& file_name);

} // namespace mko::io
