#pragma once
// A file written beside its target and renamed over it only when the writer commits:
// a failed or cancelled export leaves the target as it was. Unlike QSaveFile it is a
// QFile opened for reading and writing, which a trace file needs.

#include <QString>
#include <QTemporaryFile>

class ReplacingFile {
public:
    explicit ReplacingFile(const QString& target);

    // Creates the file beside the target; false with errorString() on failure.
    bool open();
    QFile& file() { return temp_; }
    // Gives the file the target's permissions (or those of a new file) and renames it over
    // the target; false with errorString() on failure. Without a commit the file is removed.
    bool commit();
    QString errorString() const { return error_; }

private:
    QString target_;
    QTemporaryFile temp_;
    QString error_;
};
