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

// A project's text with the block stored under `key` touched up as a user does in an editor,
// and that block's bytes as the edited file holds them (a comment beside it is none of it;
// empty when the edit leaves no live block). The edits, by name:
//   ""                    none
//   "comment out"         the block inside a comment
//   "old copy"            after the block, a copy of it with 2822 made 2842, inside a comment
//   "comment before"      before the block, a comment that names the element
//   "single quotes"       the key in single quotes
//   "blanks around ="     blanks around the equals sign of the key
//   "blank in end tag"    a blank before the '>' of the end tag
//   "section in comment"  near the top, a comment that names the section of stored configurations
struct EditedProject {
    QString text;
    QString block;
};

inline EditedProject edited_project(QString text, const QString& key, const QString& edit)
{
    const QString original = stored_block_text(text, key);
    const QString id = QStringLiteral("id=\"%1\"").arg(key);
    QString block = original;
    QString replacement = original;
    if (edit == QLatin1String("comment out")) {
        replacement = QStringLiteral("<!-- ") + original + QStringLiteral(" -->");
        block.clear();
    } else if (edit == QLatin1String("old copy")) {
        replacement = original + QStringLiteral("\n<!-- ") +
                      QString(original).replace(QStringLiteral("2822"), QStringLiteral("2842")) + QStringLiteral(" -->");
    } else if (edit == QLatin1String("comment before")) {
        replacement = QStringLiteral("<!-- each <CONFIGURATION> below is one device -->\n") + original;
    } else if (edit == QLatin1String("single quotes")) {
        block = replacement = QString(original).replace(id, QStringLiteral("id='%1'").arg(key));
    } else if (edit == QLatin1String("blanks around =")) {
        block = replacement = QString(original).replace(id, QStringLiteral("id = \"%1\"").arg(key));
    } else if (edit == QLatin1String("blank in end tag")) {
        block = replacement =
            QString(original).replace(QStringLiteral("</CONFIGURATION>"), QStringLiteral("</CONFIGURATION >"));
    } else if (edit == QLatin1String("section in comment")) {
        const QString root = QStringLiteral("<TAVRIN_WORKSPACE>");
        text.replace(root, root + QStringLiteral("\n  <!-- stored configurations: see <configurations> -->"));
    }
    text.replace(original, replacement);
    return {text, block};
}

} // namespace fixture
