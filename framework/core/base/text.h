#pragma once
// Conversions between Qt's Unicode text and the program's 8-bit strings.
//
// Every std::string / char* that holds text (names, keys, messages, exception texts)
// is Windows-1251, one byte a character, so byte-counting code stays right for
// Cyrillic. Never use QString::fromStdString/toStdString on such text: they assume UTF-8.

#include <QString>
#include <string>

class QByteArray;
class QTextCodec;

// The one Windows-1251 codec of the process.
QTextCodec* cp1251_codec();

QString to_qstring(const std::string& cp1251_text);
QString to_qstring(const char* cp1251_text);

// Characters that Windows-1251 lacks become '?'.
std::string to_std_string(const QString& text);

// The text of `bytes` in `codec` (a byte-order mark in front dropped) into `text`; false
// when some bytes are no character of that encoding, a sequence cut off at the end
// included. Decoding alone would put U+FFFD in their place, and a save would then write
// '?' where the user's text stood.
bool decode_whole(QTextCodec* codec, const QByteArray& bytes, QString& text);
// The same for UTF-8: whether the bytes are valid UTF-8, and their text.
bool decode_utf8(const QByteArray& bytes, QString& text);

// Names the program must keep in Windows-1251 (a trace file name stored in a device
// configuration, a script argument) are checked instead: a name with a character that
// code page lacks is refused, never kept as another name with '?' in its place.

// Whether Windows-1251 holds every character of `text`.
bool cp1251_holds(const QString& text);
// The user's text refusing the name `name` because Windows-1251 lacks some of its
// characters; each of them is named by its code too, which survives any later conversion.
QString cp1251_refusal(const QString& name);
// The Windows-1251 form of `name`; throws std::runtime_error with cp1251_refusal(name)
// when that code page lacks a character of it.
std::string to_std_string_checked(const QString& name);

// A Windows-1251 string from a UTF-8 source literal: cp1251("Ошибка").
// A plain function, so it also works in static tables.
std::string cp1251(const char* utf8_literal);
