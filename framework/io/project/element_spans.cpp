#include "framework/io/project/element_spans.h"

#include <QTextCodec>
#include <QXmlStreamReader>

#include <algorithm>

namespace mko::io {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool ends_a_tag_name(char c)
{
    return is_blank(c) || c == '>' || c == '/';
}

// One piece of markup, from its '<' to just after its '>' (the end of the data when it has
// none).
struct Markup {
    enum Kind { start_tag, empty_tag, end_tag, other };
    Kind kind = other;
    int start = 0;
    int end = 0;
    QByteArray name; // of a tag
};

bool starts_with_at(const QByteArray& data, int at, const char* text)
{
    const int length = int(qstrlen(text));
    return at + length <= data.size() && qstrncmp(data.constData() + at, text, uint(length)) == 0;
}

// Just after `closing` at or after `from`; the end of the data when it is not there.
int after(const QByteArray& data, const char* closing, int from)
{
    const int at = data.indexOf(closing, from);
    return at < 0 ? data.size() : at + int(qstrlen(closing));
}

// Just after the quoted value that opens at `at`; the end of the data when it is not closed.
int after_quoted(const QByteArray& data, int at)
{
    const int closing = data.indexOf(data.at(at), at + 1);
    return closing < 0 ? data.size() : closing + 1;
}

// A declaration ("<!DOCTYPE ...>"): its quoted values and its internal part in brackets,
// with the comments there, may hold any '>'.
int after_declaration(const QByteArray& data, int at)
{
    int depth = 0;
    while (at < data.size()) {
        const char c = data.at(at);
        if (c == '"' || c == '\'') {
            at = after_quoted(data, at);
        } else if (depth > 0 && starts_with_at(data, at, "<!--")) {
            at = after(data, "-->", at + 4);
        } else if (depth > 0 && starts_with_at(data, at, "<?")) {
            at = after(data, "?>", at + 2);
        } else {
            ++at;
            if (c == '[')
                ++depth;
            else if (c == ']' && depth > 0)
                --depth;
            else if (c == '>' && depth == 0)
                return at;
        }
    }
    return at;
}

// The markup at `at`, where the data holds a '<'.
Markup read_markup(const QByteArray& data, int at)
{
    Markup markup;
    markup.start = at;
    const auto starts = [&](const char* text) { return starts_with_at(data, at, text); };
    if (starts("<!--")) {
        markup.end = after(data, "-->", at + 4);
    } else if (starts("<![CDATA[")) {
        markup.end = after(data, "]]>", at + 9);
    } else if (starts("<?")) {
        markup.end = after(data, "?>", at + 2);
    } else if (starts("<!")) {
        markup.end = after_declaration(data, at + 2);
    } else {
        const bool closing = starts("</");
        int name_end = at + (closing ? 2 : 1);
        while (name_end < data.size() && !ends_a_tag_name(data.at(name_end)))
            ++name_end;
        markup.name = data.mid(at + (closing ? 2 : 1), name_end - at - (closing ? 2 : 1));
        if (markup.name.isEmpty()) {
            markup.end = at + 1; // a '<' that opens no tag: damage, read as text
            return markup;
        }
        // A '>' in an attribute value ends no tag; a quote opens a value only after '=', as
        // in XML. A '<' outside a value is no part of a tag: the tag broke off there (a stray
        // "<x" on a line of its own), and the '<' opens the next markup, which it does not
        // take with it.
        int end = name_end;
        bool after_equals = false;
        while (end < data.size() && data.at(end) != '>') {
            const char c = data.at(end);
            if (c == '<') {
                markup.end = end;
                return markup;
            }
            if ((c == '"' || c == '\'') && after_equals) {
                end = after_quoted(data, end);
                after_equals = false;
                continue;
            }
            if (c == '=')
                after_equals = true;
            else if (!is_blank(c))
                after_equals = false;
            ++end;
        }
        markup.end = end < data.size() ? end + 1 : end;
        if (closing)
            markup.kind = Markup::end_tag;
        else
            markup.kind = end < data.size() && data.at(end - 1) == '/' ? Markup::empty_tag : Markup::start_tag;
    }
    return markup;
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
            // A line naming the document type is prolog; declarations in brackets may give
            // entities and attribute defaults that a block cut out of the document lacks.
            if (reader.text().contains(QLatin1Char('[')))
                return false;
            break;
        case QXmlStreamReader::EntityReference:
            return false; // one the document does not define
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

bool find_markup_element(const QByteArray& data, const QByteArray& tag, int from, MarkupSpan& span)
{
    int at = data.indexOf('<', from);
    for (; at >= 0; at = data.indexOf('<', at)) {
        const Markup markup = read_markup(data, at);
        at = std::max(markup.end, at + 1);
        if ((markup.kind == Markup::start_tag || markup.kind == Markup::empty_tag) && markup.name == tag) {
            span.start = markup.start;
            span.end = markup.end;
            span.closed = span.whole = true;
            if (markup.kind == Markup::empty_tag)
                return true;
            break;
        }
    }
    if (at < 0)
        return false;
    std::vector<QByteArray> open{tag};
    for (at = data.indexOf('<', at); at >= 0; at = data.indexOf('<', at)) {
        const Markup markup = read_markup(data, at);
        at = std::max(markup.end, at + 1);
        if (markup.kind == Markup::start_tag) {
            open.push_back(markup.name);
        } else if (markup.kind == Markup::end_tag) {
            const auto match = std::find(open.rbegin(), open.rend(), markup.name);
            if (match == open.rend()) {
                // A misspelt name, most likely: taken for the element around this one, it
                // would end (and lose) all that follows in it.
                span.whole = false;
                continue;
            }
            if (match != open.rbegin())
                span.whole = false; // elements inside left unclosed
            open.erase(match.base() - 1, open.end());
            if (open.empty()) {
                span.end = markup.end;
                return true;
            }
        }
    }
    span.end = data.size();
    span.closed = span.whole = false;
    return true;
}

namespace {

// The block whose start tag ends at `from`, inside the elements `around` (the section's).
MarkupBlock read_block(const QByteArray& data, const QByteArray& block_tag, const std::vector<QByteArray>& around,
                       int start, int from)
{
    MarkupBlock block;
    block.start = start;
    block.start_tag_end = from;
    std::vector<QByteArray> open;
    for (int at = data.indexOf('<', from); at >= 0; at = data.indexOf('<', at)) {
        const Markup markup = read_markup(data, at);
        at = std::max(markup.end, at + 1);
        if (markup.kind == Markup::start_tag || markup.kind == Markup::empty_tag) {
            if (markup.name == block_tag) {
                block.end = markup.start;
                return block;
            }
            if (markup.kind == Markup::start_tag)
                open.push_back(markup.name);
        } else if (markup.kind == Markup::end_tag) {
            if (markup.name == block_tag) {
                block.end = markup.end;
                block.closed = true;
                return block;
            }
            const auto match = std::find(open.rbegin(), open.rend(), markup.name);
            if (match != open.rend()) {
                open.erase(match.base() - 1, open.end());
            } else if (std::find(around.begin(), around.end(), markup.name) != around.end()) {
                block.end = markup.start;
                return block;
            }
            // Otherwise a misspelt name, most likely: it closes nothing.
        }
    }
    block.end = data.size();
    return block;
}

} // namespace

MarkupSection find_markup_blocks(const QByteArray& data, const QByteArray& section_tag, const QByteArray& block_tag)
{
    MarkupSection section;
    MarkupSpan first;
    if (!find_markup_element(data, section_tag, 0, first))
        return section;
    section.found = true;
    section.start = first.start;
    const Markup start_tag = read_markup(data, first.start);
    if (start_tag.kind == Markup::empty_tag) {
        section.end = start_tag.end;
        section.closed = true;
        return section;
    }
    std::vector<QByteArray> open{section_tag};
    for (int at = data.indexOf('<', start_tag.end); at >= 0; at = data.indexOf('<', at)) {
        const Markup markup = read_markup(data, at);
        at = std::max(markup.end, at + 1);
        if (markup.kind == Markup::start_tag && markup.name == block_tag) {
            section.blocks.push_back(read_block(data, block_tag, open, markup.start, markup.end));
            at = section.blocks.back().end;
        } else if (markup.kind == Markup::empty_tag && markup.name == block_tag) {
            section.blocks.push_back({markup.start, markup.end, markup.end, true});
        } else if (markup.kind == Markup::start_tag) {
            open.push_back(markup.name);
        } else if (markup.kind == Markup::end_tag) {
            const auto match = std::find(open.rbegin(), open.rend(), markup.name);
            if (match == open.rend())
                continue;
            open.erase(match.base() - 1, open.end());
            if (open.empty()) {
                section.end = markup.end;
                section.closed = true;
                return section;
            }
        }
    }
    section.end = data.size();
    return section;
}

} // namespace mko::io
