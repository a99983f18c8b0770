#include "framework/extAPI/script_text.h"

#include "framework/core/base/text.h"

namespace mko::extAPI {

QString script_text(const QByteArray& bytes)
{
    // The codec drops a byte-order mark in front: it says UTF-8, it is no text of the script.
    QString text;
    if (decode_utf8(bytes, text))
        return text;
    return to_qstring(std::string(bytes.constData(), size_t(bytes.size())));
}

} // namespace mko::extAPI
