#include "framework/core/base/file_name_bytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextCodec>

namespace {

// The longest byte sequence of one character in the encodings a locale uses.
constexpr int kLongestCharacter = 4;

// The length of the character that begins `name` at `at` when the locale's encoding reads
// it and gives the same bytes back; 0 when no such character begins there.
int readable_character_at(const QByteArray& name, int at)
{
    QTextCodec* codec = QTextCodec::codecForLocale();
    for (int length = 1; length <= kLongestCharacter && at + length <= name.size(); ++length) {
        const QByteArray bytes = name.mid(at, length);
        // A byte-order mark stays a character, as the file name holds it.
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        const QString character = codec->toUnicode(bytes.constData(), bytes.size(), &state);
        if (state.invalidChars == 0 && state.remainingChars == 0 && !character.isEmpty() &&
            codec->fromUnicode(character) == bytes)
            return length;
    }
    return 0;
}

QString hex_byte(char byte)
{
    return QStringLiteral("\\x") + QString::number(uchar(byte), 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

bool name_survives_decoding(const QByteArray& name)
{
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

QString undecodable_name_refusal(const QByteArray& name)
{
    QString shown;
    QStringList unread;
    for (int at = 0; at < name.size();) {
        const int length = readable_character_at(name, at);
        if (length > 0) {
            shown += QFile::decodeName(name.mid(at, length));
            at += length;
            continue;
        }
        const QString byte = hex_byte(name.at(at));
        shown += byte;
        if (!unread.contains(byte))
            unread << byte;
        ++at;
    }
    return QCoreApplication::translate("text", "Имя «%1» нельзя прочесть в кодировке имен файлов %2: в ней нет знаков для байтов %3")
        .arg(shown, QString::fromLatin1(QTextCodec::codecForLocale()->name()), unread.join(QStringLiteral(", ")));
}
