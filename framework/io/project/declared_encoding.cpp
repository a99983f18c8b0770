#include "framework/io/project/declared_encoding.h"

#include <QRegularExpression>
#include <QString>
#include <QTextCodec>

namespace mko::io {

namespace {

// The declaration at the very start of the file, in any ASCII-compatible encoding.
const QRegularExpression& declaration()
{
    static const QRegularExpression pattern(
        QStringLiteral("^<\\?xml\\s[^>]*?encoding\\s*=\\s*([\"'])([A-Za-z][A-Za-z0-9._-]*)\\1[^>]*\\?>"));
    return pattern;
}

bool is_utf8_name(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    return lower == "utf-8" || lower == "utf8";
}

QByteArray without_declaration_utf8(QString text)
{
    if (text.startsWith(QStringLiteral("<?xml"))) {
        const int end = text.indexOf(QStringLiteral("?>"));
        if (end >= 0) {
            text.remove(0, end + 2);
            // The line break after the declaration goes with it.
            if (text.startsWith(QLatin1Char('\r')))
                text.remove(0, 1);
            if (text.startsWith(QLatin1Char('\n')))
                text.remove(0, 1);
        }
    }
    return text.toUtf8();
}

} // namespace

QByteArray to_utf8_document(const QByteArray& bytes)
{
    // A byte-order mark of UTF-16 or UTF-32 decides the encoding by itself.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr);
        if (codec)
            return without_declaration_utf8(codec->toUnicode(bytes));
        return bytes;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes; // UTF-8 already; the parser skips the mark

    // The declaration is ASCII in every encoding that old files use.
    const QString head = QString::fromLatin1(bytes.left(200));
    const QRegularExpressionMatch match = declaration().match(head);
    if (!match.hasMatch())
        return bytes;
    const QByteArray name = match.captured(2).toLatin1();
    if (is_utf8_name(name))
        return bytes;
    QTextCodec* codec = QTextCodec::codecForName(name);
    if (!codec)
        return bytes;
    return without_declaration_utf8(codec->toUnicode(bytes));
}

} // namespace mko::io
