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
// empty when the edit leaves no live block). The edits, by name, several joined by '+':
//   ""                    none
//   "comment out"         the block inside a comment
//   "old copy"            after the block, a copy of it with 2822 made 2842, inside a comment
//   "comment before"      before the block, a comment that names the element
//   "single quotes"       the key in single quotes
//   "blanks around ="     blanks around the equals sign of the key
//   "blank in end tag"    a blank before the '>' of the end tag
//   "section in comment"  near the top, a comment that names the section of stored configurations
//   "CDATA name"          the configuration's name a CDATA section that holds the block's end tag
//   "document type"       a document type line before the document element, as an XML
//                         editor adds it
//   "damaged copy"        after the block, a copy of it under another key (its words 2862)
//                         whose description's end tag is misspelt: the file is not well-formed
struct EditedProject {
    QString text;
    QString block;
    QString damaged; // the damaged copy, as the file holds it; empty without one
};

inline EditedProject edited_project(QString text, const QString& key, const QString& edits)
{
    const QString original = stored_block_text(text, key);
    const QString id = QStringLiteral("id=\"%1\"").arg(key);
    QString block = original;
    QString replacement = original;
    QString damaged;
    for (const QString& edit : edits.split(QLatin1Char('+'))) {
        if (edit == QLatin1String("comment out")) {
            replacement = QStringLiteral("<!-- ") + replacement + QStringLiteral(" -->");
            block.clear();
            damaged.clear(); // a copy made before is in the comment too
        } else if (edit == QLatin1String("old copy")) {
            replacement += QStringLiteral("\n<!-- ") +
                           QString(original).replace(QStringLiteral("2822"), QStringLiteral("2842")) + QStringLiteral(" -->");
        } else if (edit == QLatin1String("comment before")) {
            replacement = QStringLiteral("<!-- each <CONFIGURATION> below is one device -->\n") + replacement;
        } else if (edit == QLatin1String("single quotes")) {
            block.replace(id, QStringLiteral("id='%1'").arg(key));
            replacement.replace(id, QStringLiteral("id='%1'").arg(key));
        } else if (edit == QLatin1String("blanks around =")) {
            block.replace(id, QStringLiteral("id = \"%1\"").arg(key));
            replacement.replace(id, QStringLiteral("id = \"%1\"").arg(key));
        } else if (edit == QLatin1String("blank in end tag")) {
            block.replace(QStringLiteral("</CONFIGURATION>"), QStringLiteral("</CONFIGURATION >"));
            replacement.replace(QStringLiteral("</CONFIGURATION>"), QStringLiteral("</CONFIGURATION >"));
            damaged.replace(QStringLiteral("</CONFIGURATION>"), QStringLiteral("</CONFIGURATION >"));
        } else if (edit == QLatin1String("CDATA name")) {
            // The description's name, the block's first.
            const QString cdata = QStringLiteral("<name><![CDATA[a</CONFIGURATION>b]]></name>");
            const auto named = [&](QString& where) {
                const QRegularExpressionMatch name = QRegularExpression(QStringLiteral("<name>[^<]*</name>")).match(where);
                if (name.hasMatch())
                    where.replace(name.capturedStart(), name.capturedLength(), cdata);
            };
            named(block);
            named(replacement);
        } else if (edit == QLatin1String("damaged copy")) {
            QString copy = QString(original)
                               .replace(id, QStringLiteral("id=\"%1.damaged\"").arg(key))
                               .replace(QStringLiteral("2822"), QStringLiteral("2862"))
                               .replace(QStringLiteral("</description>"), QStringLiteral("</descripton>"));
            replacement += QStringLiteral("\n") + copy;
            damaged = copy;
        } else if (edit == QLatin1String("section in comment")) {
            const QString root = QStringLiteral("<TAVRIN_WORKSPACE>");
            text.replace(root, root + QStringLiteral("\n  <!-- stored configurations: see <configurations> -->"));
        } else if (edit == QLatin1String("document type")) {
            // After the XML declaration, where there is one.
            const int root = text.indexOf(QStringLiteral("<TAVRIN_WORKSPACE"));
            text.insert(root, QStringLiteral("<!DOCTYPE TAVRIN_WORKSPACE>\n"));
        }
    }
    text.replace(original, replacement);
    return {text, block, damaged};
}

} // namespace fixture
