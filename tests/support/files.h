#pragma once
// Whole files read and written by tests.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace fixture {

// The file's bytes; "<cannot read NAME>" when it cannot be opened, so that comparing a
// missing file with what it should hold (nothing included) fails.
inline QByteArray file_bytes(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read " + QFile::encodeName(name) + '>';
    return file.readAll();
}

// Makes the file hold exactly `bytes`; false when it cannot be opened or takes fewer.
inline bool write_file(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace fixture
