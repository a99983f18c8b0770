#include "framework/core/base/text.h"

#include "framework/core/base/check.h"

#include <QTextCodec>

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
    return cp1251_text ? cp1251_codec()->toUnicode(cp1251_text) : QString();
}

std::string to_std_string(const QString& text)
{
    const QByteArray bytes = cp1251_codec()->fromUnicode(text);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

std::string cp1251(const char* utf8_literal)
{
    return to_std_string(QString::fromUtf8(utf8_literal));
}
