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
    return is_blank(c) || c == '>' || c == '/' || c == '<';
}

// One piece of markup, from its '<' to just after its '>' (the end of the data when it has
// none).
struct Markup {
    // A broken tag was left open: a '<' stood before its '>', in a value or outside one, and
    // it ends there. A construct is a comment, a CDATA section, a processing instruction or a
    // declaration: none is markup, whatever it holds.
    enum Kind { start_tag, empty_tag, end_tag, broken_start_tag, broken_end_tag, construct, other };
    Kind kind = other;
    int start = 0;
    int end = 0;
    QByteArray name; // of a tag
    // Of a construct: what opens one of its kind (none for a declaration), and whether its own
    // end closes it (else it runs to the end of the data).
    const char* opening = nullptr;
    bool terminated = true;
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

// The construct at `at` that `opening` begins and `closing` ends.
Markup construct_at(const QByteArray& data, int at, const char* opening, const char* closing)
{
    Markup markup;
    markup.kind = Markup::construct;
    markup.start = at;
    markup.opening = opening;
    const int closed = data.indexOf(closing, at + int(qstrlen(opening)));
    markup.terminated = closed >= 0;
    markup.end = closed < 0 ? data.size() : closed + int(qstrlen(closing));
    return markup;
}

// Just after the quoted value that opens at `at`; the end of the data when it is not closed.
int after_quoted(const QByteArray& data, int at)
{
    const int closing = data.indexOf(data.at(at), at + 1);
    return closing < 0 ? data.size() : closing + 1;
}

// A declaration ("<!DOCTYPE ...>"): its quoted values and its internal part in brackets,
// with the comments there, may hold any '>'. The end of the data when its '>' is missing.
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
    const auto starts = [&](const char* text) { return starts_with_at(data, at, text); };
    if (starts("<!--"))
        return construct_at(data, at, "<!--", "-->");
    if (starts("<![CDATA["))
        return construct_at(data, at, "<![CDATA[", "]]>");
    if (starts("<?"))
        return construct_at(data, at, "<?", "?>");
    Markup markup;
    markup.start = at;
    if (starts("<!")) {
        markup.kind = Markup::construct;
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
        // in XML. A '<' is no part of a tag, nor of a value (XML allows none there): the tag
        // was left open and broke off there (a stray "<x" on a line of its own, a value that
        // lost its closing quote), and the '<' opens the next markup, which it does not take
        // with it.
        const auto broken_off = [&](int where) {
            markup.kind = closing ? Markup::broken_end_tag : Markup::broken_start_tag;
            markup.end = where;
            return markup;
        };
        int end = name_end;
        bool after_equals = false;
        while (end < data.size() && data.at(end) != '>') {
            const char c = data.at(end);
            if (c == '<')
                return broken_off(end);
            if ((c == '"' || c == '\'') && after_equals) {
                const int value_end = after_quoted(data, end);
                const auto value_begin = data.constBegin() + end + 1;
                const auto next_markup = std::find(value_begin, data.constBegin() + value_end, '<');
                if (next_markup != data.constBegin() + value_end)
                    return broken_off(int(next_markup - data.constBegin()));
                end = value_end;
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

// Where `text` first stands wholly inside the construct, at or after `from`; -1 when nowhere.
// The search ends with the construct: a construct never takes longer to search than to read.
int find_inside(const QByteArray& data, const Markup& construct, const QByteArray& text, int from)
{
    const auto begin = data.constBegin() + from;
    const auto end = data.constBegin() + construct.end;
    const auto found = std::search(begin, end, text.constBegin(), text.constEnd());
    return found == end ? -1 : int(found - data.constBegin());
}

// The first end tag `tag` inside the construct; -1 when it holds none.
int held_end_tag(const QByteArray& data, const Markup& construct, const QByteArray& tag)
{
    const QByteArray end_tag = "</" + tag;
    for (int at = find_inside(data, construct, end_tag, construct.start); at >= 0;
         at = find_inside(data, construct, end_tag, at + 1)) {
        const int after_name = at + end_tag.size();
        if (after_name == data.size() || ends_a_tag_name(data.at(after_name)))
            return at;
    }
    return -1;
}

// A construct inside a block that holds the block's end tag was left open when it runs on
// to the end of the data, or to the end of another construct of its kind, whose opening it
// then holds: it would take what follows the block with it. It then ends with the block,
// just after the end tag it holds: the end returned; -1 when it reads as it stands, whatever
// it holds. A declaration has no place in an element: one that holds the block's end tag
// always ends there.
int end_of_left_open(const QByteArray& data, const Markup& construct, const QByteArray& block_tag)
{
    const int held = held_end_tag(data, construct, block_tag);
    if (held < 0)
        return -1;
    if (construct.opening && construct.terminated &&
        find_inside(data, construct, construct.opening, construct.start + 1) < 0)
        return -1;
    return read_markup(data, held).end;
}

// The block whose start tag ends at `from`, inside the elements `around` (the section's and
// those opened in it, outermost first).
MarkupBlock read_block(const QByteArray& data, const QByteArray& block_tag, const std::vector<QByteArray>& around,
                       int start, int from)
{
    MarkupBlock block;
    block.start = start;
    block.start_tag_end = from;
    // Without an end tag of its own, the block ends where an end tag closes an element around
    // it; with one, such an end tag is damage inside it (a misspelt start tag left the end tag
    // that followed it closing nothing in the block).
    int around_closed = -1;
    const auto without_end_tag = [&](int at) {
        block.end = around_closed >= 0 ? around_closed : at;
        return block;
    };
    std::vector<QByteArray> open;
    for (int at = data.indexOf('<', from); at >= 0; at = data.indexOf('<', at)) {
        const Markup markup = read_markup(data, at);
        if (markup.kind == Markup::construct) {
            const int end = end_of_left_open(data, markup, block_tag);
            if (end >= 0) {
                block.end = end;
                block.closed = true;
                return block;
            }
        }
        at = std::max(markup.end, at + 1);
        if (markup.name == block_tag) {
            if (markup.kind == Markup::end_tag || markup.kind == Markup::broken_end_tag) {
                block.end = markup.end;
                block.closed = true;
                return block;
            }
            return without_end_tag(markup.start); // the next block's start tag: blocks do not nest
        }
        if (markup.kind == Markup::start_tag) {
            open.push_back(markup.name);
        } else if (markup.kind == Markup::end_tag) {
            const auto match = std::find(open.rbegin(), open.rend(), markup.name);
            if (match != open.rend()) {
                open.erase(match.base() - 1, open.end());
            } else if (!around.empty() && markup.name == around.front()) {
                return without_end_tag(markup.start); // the section's end
            } else if (around_closed < 0 && std::find(around.begin(), around.end(), markup.name) != around.end()) {
                around_closed = markup.start;
            }
            // Otherwise a misspelt name, most likely: it closes nothing.
        }
    }
    return without_end_tag(data.size());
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
        if ((markup.kind == Markup::start_tag || markup.kind == Markup::broken_start_tag) && markup.name == block_tag) {
            // A start tag left open starts its block all the same: the block is damaged.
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
