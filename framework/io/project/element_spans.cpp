#include "framework/io/project/element_spans.h"

#include <QTextCodec>
#include <QXmlStreamReader>

namespace mko::io {

namespace {

bool ends_a_tag_name(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/';
}

// Position of the first "<tag" that is the whole name, or -1.
int find_start_tag(const QByteArray& data, const QByteArray& opening)
{
    int from = 0;
    for (;;) {
        const int at = data.indexOf(opening, from);
        if (at < 0)
            return -1;
        const int after = at + opening.size();
        if (after >= data.size() || ends_a_tag_name(data.at(after)))
            return at;
        from = at + 1;
    }
}

// Byte offsets of the UTF-16 positions of a text decoded from UTF-8, asked in rising order.
class ByteOffsets {
public:
    explicit ByteOffsets(const QByteArray& utf8) : utf8_(utf8) {}
    int at(qint64 unit)
    {
        while (unit_ < unit && byte_ < utf8_.size()) {
            const auto lead = static_cast<unsigned char>(utf8_.at(byte_));
            const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            byte_ += length;
            unit_ += length == 4 ? 2 : 1; // beyond U+FFFF a character takes two units
        }
        return byte_;
    }

private:
    const QByteArray& utf8_;
    int byte_ = 0;
    qint64 unit_ = 0;
};

} // namespace

bool find_xml_elements(const QByteArray& utf8, const QString& tag, int depth, std::vector<XmlElementSpan>& found)
{
    found.clear();
    // A byte-order mark is no character of the document.
    const int skipped = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArray bytes = utf8.mid(skipped);
    // Offsets are counted in UTF-8: text in another encoding (a declaration naming one this
    // system does not know keeps its bytes) is judged by the parser alone.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0)
        return false;
    ByteOffsets offsets(bytes);
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false); // a prefix declared outside a cut-out part is no damage
    int level = -1;      // of the element last opened
    int open_level = -1; // of the element being found, while it is open
    XmlElementSpan span;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return false;
        case QXmlStreamReader::StartElement: {
            ++level;
            const bool wanted = depth < 0 ? open_level < 0 : level == depth;
            if (wanted && (tag.isEmpty() || reader.qualifiedName() == tag)) {
                // The reader has read the whole start tag, and no '<' stands inside one.
                const qint64 tag_end = reader.characterOffset();
                const qint64 tag_start = text.lastIndexOf(QLatin1Char('<'), int(tag_end) - 1);
                if (tag_start < 0)
                    return false;
                span.start = skipped + offsets.at(tag_start);
                span.start_tag_end = skipped + offsets.at(tag_end);
                span.name = reader.qualifiedName().toString();
                span.attributes = reader.attributes();
                open_level = level;
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (level == open_level) {
                span.end = skipped + offsets.at(reader.characterOffset());
                found.push_back(span);
                open_level = -1;
            }
            --level;
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

bool find_element_span(const QByteArray& data, const QByteArray& tag, int& start, int& end)
{
    // The first element in document order, whatever its form: taking an empty form that
    // stands further on would skip (and so lose) the elements before it.
    const QByteArray opening = '<' + tag;
    const int at = find_start_tag(data, opening);
    if (at < 0)
        return false;
    start = at;
    // An empty element, "<tag/>" or with attributes, ends with its start tag (a '>' inside
    // an attribute value is always written as "&gt;").
    const int tag_end = data.indexOf('>', at);
    if (tag_end > at && data.at(tag_end - 1) == '/') {
        end = tag_end + 1;
        return true;
    }
    const QByteArray closing = "</" + tag + '>';
    const int close_at = data.indexOf(closing, at);
    end = close_at < 0 ? data.size() : close_at + closing.size();
    return true;
}

bool is_complete_element(const QByteArray& span, const QByteArray& tag)
{
    const int tag_end = span.indexOf('>');
    if (tag_end == span.size() - 1 && tag_end > 0 && span.at(tag_end - 1) == '/')
        return true;
    return tag_end >= 0 && span.endsWith("</" + tag + '>');
}

QByteArray cut_element(const QByteArray& data, const QByteArray& tag)
{
    int start = 0;
    int end = 0;
    if (!find_element_span(data, tag, start, end))
        return QByteArray();
    return data.mid(start, end - start);
}

bool replace_element(QByteArray& data, const QByteArray& tag, const QByteArray& replacement)
{
    int start = 0;
    int end = 0;
    if (!find_element_span(data, tag, start, end))
        return false;
    data.replace(start, end - start, replacement);
    return true;
}

} // namespace mko::io
