/*
 * Converts between Qt text and 8-bit strings through one shared codec object, looked up on first
 * use and checked there. The plain conversions accept loss; the checked path first asks
 * cp1251_holds and, on failure, throws the refusal text, itself converted to Windows-1251.
 */
#include "framework/core/base/text.h"

#include "framework/core/base/check.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTextCodec>

#include <stdexcept>

QTextCodec* cp1251_codec()
{
    static QTextCodec* const codec = QTextCodec::codecForName("Windows-1251");
    MKO_CHECK(codec != nullptr);
    return codec;
}

QString to_qstring(const std::string& cp1251_text)
{
    return cp1251_codec()->toUnicode(cp1251_text.data(), int(cp1251_text.size()));
}

QString to_qstring(const char* cp1251_text)
{
    // A null pointer gives a null QString; otherwise reading stops at the first NUL, while the
    // std::string overload passes the size and keeps embedded NULs.
    return cp1251_text ? cp1251_codec()->toUnicode(cp1251_text) : QString();
}

std::string to_std_string(const QString& text)
{
    const QByteArray bytes = cp1251_codec()->fromUnicode(text);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

bool decode_whole(QTextCodec* codec, const QByteArray& bytes, QString& text)
{
    QTextCodec::ConverterState state;
    text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // A cut-off tail is counted apart from invalid bytes: D0 9E D0 in UTF-8 leaves one remaining
    // byte, so the result is false although `text` has already been overwritten.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

bool decode_utf8(const QByteArray& bytes, QString& text)
{
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    return decode_whole(utf8, bytes, text);
}

bool cp1251_holds(const QString& text)
{
    return cp1251_codec()->canEncode(text);
}

QString cp1251_refusal(const QString& name)
{
    QStringList missing;
    // Going by code points keeps a surrogate pair together as one character with one code.
    for (const uint code : name.toUcs4()) {
        const QString character = QString::fromUcs4(&code, 1);
        // The code is padded to four digits: 0xE9 is shown as U+00E9.
        const QString entry =
            character + QStringLiteral(" (U+") + QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')) +
            QLatin1Char(')');
        if (!cp1251_holds(character) && !missing.contains(entry))
            missing << entry;
    }
    // Both places are filled in one pass, so a name that itself contains %2 is left intact.
    return QCoreApplication::translate("text", "Имя «%1» нельзя записать в кодировке Windows-1251: в ней нет знаков %2")
        .arg(QDir::toNativeSeparators(name), missing.join(QStringLiteral(", ")));
}

std::string to_std_string_checked(const QString& name)
{
    if (!cp1251_holds(name))
        throw std::runtime_error(to_std_string(cp1251_refusal(name)));
    return to_std_string(name);
}

std::string cp1251(const char* utf8_literal)
{
    return to_std_string(QString::fromUtf8(utf8_literal));
}
