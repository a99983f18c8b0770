#include "framework/extAPI/script_text.h"

#include "framework/core/base/text.h"

#include <QTextCodec>

namespace mko::extAPI {

QString script_text(const QByteArray& bytes)
{
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    // The codec drops a byte-order mark in front: it says UTF-8, it is no text of the script.
    QTextCodec::ConverterState state;
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    // A sequence cut off at the end is not valid UTF-8 either.
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return to_qstring(std::string(bytes.constData(), size_t(bytes.size())));
}

} // namespace mko::extAPI
