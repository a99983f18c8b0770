#pragma once
// A project file's stored configurations as a test sees them apart from the program's own
// archive: by a regular expression on the text as the program wrote it, and by Qt's DOM.

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QRegularExpression>
#include <QString>

namespace fixture {

// The bytes of the block stored under `key`, as the program writes one: from its start tag,
// whose attribute "id" holds the key, to its end tag. Empty when there is none.
inline QString stored_block_text(const QString& project_text, const QString& key)
{
    const QRegularExpression block(
        QStringLiteral("<CONFIGURATION [^>]*id=\"%1\"[^>]*>.*?</CONFIGURATION>").arg(QRegularExpression::escape(key)),
        QRegularExpression::DotMatchesEverythingOption);
    return block.match(project_text).captured(0);
}

// The live blocks, as the DOM reads the file into `document`: a block in a comment is none.
// Empty when the file is not well-formed.
inline QList<QDomElement> stored_block_elements(const QByteArray& project, QDomDocument& document)
{
    QList<QDomElement> blocks;
    if (!document.setContent(project))
        return blocks;
    const QDomNodeList found = document.elementsByTagName(QStringLiteral("CONFIGURATION"));
    for (int i = 0; i < found.size(); ++i)
        blocks << found.at(i).toElement();
    return blocks;
}

} // namespace fixture
