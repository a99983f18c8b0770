#include "framework/io/project/element_spans.h"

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

} // namespace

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
