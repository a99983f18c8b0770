#include "framework/io/document_encoding.h"

#include "framework/core/base/text.h"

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

std::string not_in_named_encoding(const QByteArray& name)
{
    return cp1251("текст не в кодировке ") + name.toStdString() + cp1251(", названной в файле");
}

} // namespace

QByteArray to_utf8_document(const QByteArray& bytes, std::string& error)
{
    error.clear();
    QString text;
    // A byte-order mark of UTF-16 or UTF-32 decides the encoding by itself.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr);
        if (!codec)
            return bytes;
        if (!decode_whole(codec, bytes, text)) {
            error = not_in_named_encoding(codec->name());
            return QByteArray();
        }
        return without_declaration_utf8(text);
    }
    // The parser skips a byte-order mark of UTF-8; whatever the declaration says behind it.
    const bool valid_utf8 = decode_utf8(bytes, text);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (!valid_utf8)
            error = not_in_named_encoding("UTF-8");
        return valid_utf8 ? bytes : QByteArray();
    }

    // The declaration is ASCII in every encoding that old files use.
    const QRegularExpressionMatch match = declaration().match(QString::fromLatin1(bytes.left(200)));
    if (!match.hasMatch()) {
        // Nothing names the encoding: what is not UTF-8 is taken as the older files' own.
        if (valid_utf8)
            return bytes;
        return without_declaration_utf8(to_qstring(std::string(bytes.constData(), size_t(bytes.size()))));
    }
    const QByteArray name = match.captured(2).toLatin1();
    if (is_utf8_name(name)) {
        if (!valid_utf8)
            error = not_in_named_encoding(name);
        return valid_utf8 ? bytes : QByteArray();
    }
    QTextCodec* codec = QTextCodec::codecForName(name);
    if (!codec)
        return bytes;
    if (!decode_whole(codec, bytes, text)) {
        error = not_in_named_encoding(name);
        return QByteArray();
    }
    return without_declaration_utf8(text);
}

bool may_be_utf8(const QByteArray& bytes, bool& named)
{
    named = false;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        named = true;
        return true;
    }
    const QRegularExpressionMatch match = declaration().match(QString::fromLatin1(bytes.left(200)));
    if (!match.hasMatch())
        return true;
    named = is_utf8_name(match.captured(2).toLatin1());
    return named;
}

} // namespace mko::io
