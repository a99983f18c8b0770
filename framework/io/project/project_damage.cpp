/*
 * Runs the text through QXmlStreamReader and words the place where it stops for the user. The
 * first element is checked before any error is told, so a file of another kind gives an empty text
 * whatever else is wrong with it.
 */
#include "framework/io/project/project_damage.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace mko::io {

namespace {

const QString kProjectRoot = QStringLiteral("TAVRIN_WORKSPACE");

QString translated(const char* text)
{
    return QCoreApplication::translate("WSArchive", text);
}

} // namespace

bool reads_as_xml(const QByteArray& text)
{
    QXmlStreamReader reader(text);
    // atEnd() also turns true after an error, so broken text ends the loop too and hasError() has
    // to tell the two apart.
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

QString damaged_project_reason(const QByteArray& file_bytes, const QString& reader_error, int lines_before)
{
    // The stream reader goes through the whole file, the stored configurations included,
    // so its line is the file's own line, as an editor shows it.
    QXmlStreamReader reader(file_bytes);
    bool begins_as_project = false;
    bool root_seen = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && !root_seen) {
            root_seen = true;
            begins_as_project = reader.name() == kProjectRoot;
            if (!begins_as_project)
                return QString();
        }
    }
    // Also reached when the text is empty or goes wrong before its first start tag.
    if (!begins_as_project)
        return QString();
    const QString damaged = translated("файл проекта поврежден");
    if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return translated("%1: обрывается в строке %2").arg(damaged).arg(reader.lineNumber() + lines_before);
    if (reader.hasError())
        return translated("%1: ошибка в строке %2, позиции %3: %4")
            .arg(damaged)
            .arg(reader.lineNumber() + lines_before)
            .arg(reader.columnNumber())
            .arg(reader.errorString());
    return reader_error.isEmpty() ? damaged : damaged + QStringLiteral(": ") + reader_error;
}

} // namespace mko::io
