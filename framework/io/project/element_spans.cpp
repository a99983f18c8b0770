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
    // Of a construct: whether its own end closes it (else it runs to the end of the data).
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
        markup.terminated = data.at(markup.end - 1) == '>';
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
    bool document_type = false;
    XmlElementSpan span;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // A line naming the document type is prolog, also with declarations in brackets;
            // entities declared there are what a block cut out of the document lacks.
            if (!reader.entityDeclarations().isEmpty())
                return false;
            document_type = true;
            break;
        case QXmlStreamReader::EntityReference:
            return false; // one the document does not define
        case QXmlStreamReader::StartElement: {
            // So is an attribute value that the document type gives by default.
            if (document_type)
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    if (attribute.isDefault())
                        return false;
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

bool reads_as_one_element(const QByteArray& utf8)
{
    std::vector<XmlElementSpan> root;
    return find_xml_elements(utf8, QString(), 0, root) && root.size() == 1;
}

namespace {

// Where the tag named `tag` at `at` ("<tag" or "</tag") is followed by what ends a tag's name.
bool names_tag_at(const QByteArray& data, int at, int prefix, const QByteArray& tag)
{
    const int after_name = at + prefix + tag.size();
    return after_name == data.size() || (after_name < data.size() && ends_a_tag_name(data.at(after_name)));
}

// The first "<tag" at or after `from` and before `bound`, as the bytes stand, whatever holds it;
// `bound` when there is none.
int next_start_tag(const QByteArray& data, const QByteArray& tag, int from, int bound)
{
    const QByteArray opening = '<' + tag;
    for (int at = data.indexOf(opening, from); at >= 0 && at < bound; at = data.indexOf(opening, at + 1))
        if (names_tag_at(data, at, 1, tag))
            return at;
    return bound;
}

// The first start tag `tag` that markup read from `from` reaches as a tag, before `bound`;
// `bound` when none. What a comment, CDATA section, processing instruction or declaration
// holds is passed over, also where that construct was left open: `left_open` then tells it.
int reached_start_tag(const QByteArray& data, const QByteArray& tag, int from, int bound, bool& left_open)
{
    left_open = false;
    for (int at = data.indexOf('<', from); at >= 0 && at < bound; at = data.indexOf('<', at)) {
        const Markup markup = read_markup(data, at);
        if (markup.name == tag && markup.kind != Markup::end_tag && markup.kind != Markup::broken_end_tag)
            return at;
        if (markup.kind == Markup::construct && !markup.terminated)
            left_open = true;
        at = std::max(markup.end, at + 1);
    }
    return bound;
}

// Whether what stands from `from` to `bound` could stand between two blocks or after the last:
// blanks, end tags (of the elements around the blocks), and comments, CDATA sections and
// processing instructions that their own ends close (wherever that is).
bool between_blocks(const QByteArray& data, int from, int bound)
{
    for (int at = from; at < bound;) {
        if (is_blank(data.at(at))) {
            ++at;
            continue;
        }
        if (data.at(at) != '<')
            return false;
        const Markup markup = read_markup(data, at);
        const bool construct = starts_with_at(data, at, "<!--") || starts_with_at(data, at, "<?") ||
                               starts_with_at(data, at, "<![CDATA[");
        if (!(construct && markup.terminated) && markup.kind != Markup::end_tag)
            return false;
        at = markup.end;
    }
    return true;
}

// Just after the end tag "</tag" at `at`: after its '>' when only blanks stand before it, else
// (a broken end tag) just after its name.
int end_tag_end(const QByteArray& data, const QByteArray& tag, int at)
{
    int end = at + 2 + tag.size();
    while (end < data.size() && is_blank(data.at(end)))
        ++end;
    return end < data.size() && data.at(end) == '>' ? end + 1 : at + 2 + tag.size();
}

// The block from `start` (its start tag ending at `start_tag_end`) up to the next block's start
// tag at `next`: it ends with the last end tag `tag` before `next` that only blanks, comments and
// processing instructions follow; when every one is followed by more (damage at its end), with
// the last. Without one it is not closed and runs to `next`.
MarkupBlock block_before(const QByteArray& data, const QByteArray& tag, int start, int start_tag_end, int next)
{
    MarkupBlock block{start, start_tag_end, next, false};
    const QByteArray closing = "</" + tag;
    for (int at = data.lastIndexOf(closing, next - 1); at >= start_tag_end; at = data.lastIndexOf(closing, at - 1)) {
        if (!names_tag_at(data, at, 2, tag))
            continue;
        const int end = std::min(end_tag_end(data, tag, at), next);
        if (!block.closed) {
            block.end = end;
            block.closed = true;
        }
        if (between_blocks(data, end, next)) {
            block.end = end;
            break;
        }
        if (at == 0)
            break;
    }
    return block;
}

bool block_reads(const QByteArray& data, const MarkupBlock& block)
{
    return block.closed && reads_as_one_element(data.mid(block.start, block.end - block.start));
}

// Where the tag at `at` ends its name.
int after_name(const QByteArray& data, int at)
{
    int end = at + 1;
    while (end < data.size() && !ends_a_tag_name(data.at(end)))
        ++end;
    return end;
}

// Where an end tag closes one of the elements `around` a block without its end tag that
// markup read from `from` reaches (one closing an element opened in the block closes that);
// `bound` when none does.
int end_of_around(const QByteArray& data, const std::vector<QByteArray>& around, int from, int bound)
{
    std::vector<QByteArray> open;
    for (int at = data.indexOf('<', from); at >= 0 && at < bound; at = data.indexOf('<', at)) {
        const Markup markup = read_markup(data, at);
        if (markup.kind == Markup::start_tag) {
            open.push_back(markup.name);
        } else if (markup.kind == Markup::end_tag) {
            const auto match = std::find(open.rbegin(), open.rend(), markup.name);
            if (match != open.rend())
                open.erase(match.base() - 1, open.end());
            else if (std::find(around.begin(), around.end(), markup.name) != around.end())
                return at;
        }
        at = std::max(markup.end, at + 1);
    }
    return bound;
}

// Whether the start tag at `at` names a key: an attribute `id`, whatever else is damaged in it.
bool names_a_key(const QByteArray& data, int at)
{
    const int end = read_markup(data, at).end;
    for (int id = data.indexOf("id", at); id >= 0 && id + 2 < end; id = data.indexOf("id", id + 1)) {
        if (!is_blank(data.at(id - 1)))
            continue;
        int after = id + 2;
        while (after < end && is_blank(data.at(after)))
            ++after;
        if (after < end && data.at(after) == '=')
            return true;
    }
    return false;
}

// Whether the start tag at `at` begins a block that reads as XML: up to the next "<tag" as the
// bytes stand, or up to the next one that markup reaches when a construct of the block holds
// that one.
bool begins_block_that_reads(const QByteArray& data, const QByteArray& tag, int at, int bound)
{
    const int start_tag_end = read_markup(data, at).end;
    const int next = next_start_tag(data, tag, after_name(data, at), bound);
    if (block_reads(data, block_before(data, tag, at, start_tag_end, next)))
        return true;
    bool left_open = false;
    const int reached = reached_start_tag(data, tag, start_tag_end, bound, left_open);
    return reached > next && !left_open && block_reads(data, block_before(data, tag, at, start_tag_end, reached));
}

// The block from `start` to its first end tag `tag`: the first one as the bytes stand, when no
// other block's start tag stands before it and the block reads with it; else the first one that
// markup reaches, passing over the comments, CDATA sections and processing instructions of the
// block. Not closed when markup reaches none: `left_open` then tells whether a construct was
// left open, `next` where markup reached the next block's start tag (`bound` when it did not).
struct FirstEnd {
    MarkupBlock block;
    bool left_open = false;
    int next = 0;
};
FirstEnd first_end_block(const QByteArray& data, const QByteArray& tag, int start, int start_tag_end, int bound)
{
    FirstEnd first;
    first.block = MarkupBlock{start, start_tag_end, start_tag_end, false};
    first.next = bound;
    const QByteArray closing = "</" + tag;
    int at = data.indexOf(closing, start_tag_end);
    while (at >= 0 && at < bound && !names_tag_at(data, at, 2, tag))
        at = data.indexOf(closing, at + 1);
    const int next = next_start_tag(data, tag, after_name(data, start), bound);
    if (at >= 0 && at < next) {
        first.block.end = end_tag_end(data, tag, at);
        first.block.closed = true;
        first.block.reads = block_reads(data, first.block);
        if (first.block.reads)
            return first;
        first.block.closed = false;
    }
    for (at = data.indexOf('<', start_tag_end); at >= 0 && at < bound; at = data.indexOf('<', at)) {
        const Markup markup = read_markup(data, at);
        // A declaration that ends only past the section ends nowhere in it either.
        if (markup.kind == Markup::construct && (!markup.terminated || markup.end > bound)) {
            first.left_open = true;
            break;
        }
        if (markup.kind == Markup::start_tag && markup.name == tag) {
            first.next = at;
            break;
        }
        if (markup.kind == Markup::end_tag && markup.name == tag) {
            first.block.end = markup.end;
            first.block.closed = true;
            break;
        }
        at = std::max(markup.end, at + 1);
    }
    return first;
}

// Whether the block, closed, is damaged in its start tag alone: written on a line of its own,
// the tag does not read, and the block reads with a sound one in its place.
bool damaged_in_its_start_tag(const QByteArray& data, const QByteArray& tag, const MarkupBlock& block)
{
    int written_end = -1;
    for (int at = data.indexOf('>', block.start); at >= 0 && at < block.end && written_end < 0;
         at = data.indexOf('>', at + 1)) {
        int after = at + 1;
        while (after < block.end && (data.at(after) == ' ' || data.at(after) == '\t'))
            ++after;
        if (after < block.end && (data.at(after) == '\n' || data.at(after) == '\r'))
            written_end = after;
    }
    if (written_end < 0)
        return false;
    const QByteArray closing = "</" + tag + '>';
    return !reads_as_one_element(data.mid(block.start, written_end - block.start) + closing) &&
           reads_as_one_element('<' + tag + '>' + data.mid(written_end, block.end - written_end));
}

// The block whose start tag at `start` ends at `start_tag_end`, in a section whose last end tag
// stands at `bound`, inside the elements `around` (the section's and those opened in it).
//
// Blocks do not nest: a block runs to the last end tag `tag` before the next block's start tag,
// and nothing opened inside it moves that end. The next start tag is the next "<tag" as the
// bytes stand (damage reads no further than the bytes), unless the block does not read as XML
// with the end that tag gives it; then it is the next block's only when it names a key or
// begins a block that reads (the block before it is damaged, or lost its end tag), and does not
// stand in a construct left open in a block without its end tag. Otherwise it is taken into this block: one that a comment,
// CDATA section or processing instruction of the block holds (a tag written into a comment by
// hand), when the block reads with it; a stray one, or one left in a construct opened in the
// block, which the block's damage then takes in.
MarkupBlock read_block(const QByteArray& data, const QByteArray& tag, const std::vector<QByteArray>& around,
                       int start, int start_tag_end, int bound)
{
    // A block is judged by its own bytes: one that reads with its first end tag ends there,
    // whatever a neighbour's damage (a misspelt start tag, a stray end tag) leaves after it.
    const FirstEnd first = first_end_block(data, tag, start, start_tag_end, bound);
    if (first.block.closed) {
        // Most blocks were read whole already, with the first end tag as the bytes stand.
        if (first.block.reads || block_reads(data, first.block)) {
            MarkupBlock own = first.block;
            own.reads = true;
            return own;
        }
        // A sound block with its start tag damaged: what its constructs hold stays in it.
        if (damaged_in_its_start_tag(data, tag, first.block))
            return first.block;
    } else if (!first.left_open) {
        // Markup reads no end tag of its own before the next block: it lost its end tag, and
        // runs to the next block, or to the end of the elements around it.
        MarkupBlock lost{start, start_tag_end, first.next, false};
        if (first.next >= bound)
            lost.end = end_of_around(data, around, start_tag_end, bound);
        return lost;
    }
    int candidates_from = start_tag_end;
    int read_from = start_tag_end;
    int reached = -1;
    for (;;) {
        const int next = next_start_tag(data, tag, candidates_from, bound);
        MarkupBlock block = block_before(data, tag, start, start_tag_end, next);
        if (block_reads(data, block)) {
            block.reads = true;
            return block;
        }
        if (reached < next) {
            bool left_open = false;
            reached = reached_start_tag(data, tag, read_from, bound, left_open);
            // A block holding a construct that never ends does not read.
            if (reached > next && !left_open) {
                MarkupBlock holding = block_before(data, tag, start, start_tag_end, reached);
                if (block_reads(data, holding)) {
                    holding.reads = true;
                    return holding;
                }
            }
        }
        if (next >= bound) {
            if (block.closed)
                return block;
            block.end = end_of_around(data, around, start_tag_end, bound);
            return block;
        }
        const bool left_in_construct = reached > next && !block.closed;
        if (!left_in_construct && (names_a_key(data, next) || begins_block_that_reads(data, tag, next, bound)))
            return block;
        if (reached == next) {
            read_from = read_markup(data, next).end;
            reached = -1;
        }
        candidates_from = after_name(data, next);
    }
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
        section.content_start = section.content_end = start_tag.end;
        section.closed = true;
        return section;
    }
    // The section's last end tag bounds its last block: one inside a block ends nothing.
    const QByteArray section_end = "</" + section_tag;
    int bound = data.size();
    for (int at = data.lastIndexOf(section_end); at >= start_tag.end; at = data.lastIndexOf(section_end, at - 1)) {
        if (names_tag_at(data, at, 2, section_tag)) {
            bound = at;
            break;
        }
        if (at == 0)
            break;
    }
    section.content_start = start_tag.end;
    section.content_end = bound;
    // Between blocks the markup is read as it stands: a comment there that holds a block holds
    // no block.
    std::vector<QByteArray> open{section_tag};
    for (int at = data.indexOf('<', start_tag.end); at >= 0; at = data.indexOf('<', at)) {
        const Markup markup = read_markup(data, at);
        at = std::max(markup.end, at + 1);
        if ((markup.kind == Markup::start_tag || markup.kind == Markup::broken_start_tag) && markup.name == block_tag &&
            markup.start < bound) {
            // A start tag left open starts its block all the same: the block is damaged.
            section.blocks.push_back(read_block(data, block_tag, open, markup.start, markup.end, bound));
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
