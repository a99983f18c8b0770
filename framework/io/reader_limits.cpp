#include "framework/io/reader_limits.h"

#include "framework/core/base/text.h"

#include <QByteArrayList>
#include <QIODevice>
#include <QString>
#include <QTextCodec>

#include <algorithm>
#include <cstring>

namespace mko::io {

namespace {

std::string limit_text(const char* utf8_format, qint64 limit)
{
    return to_std_string(to_qstring(cp1251(utf8_format)).arg(limit));
}

std::string too_large_file(const ReaderLimits& limits)
{
    return limit_text("Файл слишком велик (больше %1 байт)", limits.max_file_bytes);
}

// Upper bound of the bytes that one byte of the file takes when the DOM writes it back in
// UTF-8: '"' becomes "&quot;", the longest escape; a Windows-1251 letter two bytes and no
// character more than three bytes a byte.
qint64 written_size(const char* begin, const char* end)
{
    qint64 size = 0;
    for (const char* c = begin; c != end; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u == '<' || u == '>' || u == '&' || u == '"' || u == '\'' || u < 0x20)
            size += 6;
        else if (u < 0x80)
            size += 1;
        else
            size += 3;
    }
    return size;
}

qint64 indentation(int depth)
{
    return 2 * qint64(depth) + 1; // two blanks a level and the line break
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The encoding the parser will read the text in, when it is not UTF-8 (or a
// superset of ASCII that keeps markup bytes as they are, as Windows-1251 does): by a byte
// order mark, by the zero bytes of UTF-16 or UTF-32 markup, or by the declaration.
QTextCodec* non_utf8_codec(const QByteArray& bytes)
{
    if (QTextCodec* by_mark = QTextCodec::codecForUtfText(bytes, nullptr))
        return by_mark->mibEnum() == 106 ? nullptr : by_mark;
    const QByteArray head = bytes.left(4);
    if (head.startsWith(QByteArray("<\0\0\0", 4)))
        return QTextCodec::codecForName("UTF-32LE");
    if (head.startsWith(QByteArray("\0\0\0<", 4)))
        return QTextCodec::codecForName("UTF-32BE");
    if (head.startsWith(QByteArray("<\0", 2)))
        return QTextCodec::codecForName("UTF-16LE");
    if (head.startsWith(QByteArray("\0<", 2)))
        return QTextCodec::codecForName("UTF-16BE");
    if (!bytes.startsWith("<?xml"))
        return nullptr;
    const int declaration_end = bytes.indexOf("?>");
    const QByteArray declaration = bytes.left(declaration_end < 0 ? 0 : declaration_end);
    const int at = declaration.indexOf("encoding");
    if (at < 0)
        return nullptr;
    int value = declaration.indexOf('=', at);
    while (value >= 0 && ++value < declaration.size() && is_blank(declaration.at(value))) {
    }
    if (value < 0 || value >= declaration.size())
        return nullptr;
    const char quote = declaration.at(value);
    const int close = declaration.indexOf(quote, value + 1);
    if ((quote != '"' && quote != '\'') || close < 0)
        return nullptr;
    QTextCodec* codec = QTextCodec::codecForName(declaration.mid(value + 1, close - value - 1));
    if (!codec || codec->mibEnum() == 106)
        return nullptr;
    // Markup stays as it is in every encoding that keeps ASCII; those need no decoding.
    const QByteArray markup = "<>/!?-[]=\"'&;";
    return codec->fromUnicode(QString::fromLatin1(markup)) == markup ? nullptr : codec;
}

// A character reference ("&#...;") as the DOM's parser reads it.
const char kReference[] = "&#";

int digit_value(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = char(c | 0x20);
    return hex && lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The number of the reference at `at`, at most 0x110000, with `after` past its ';'; -1
// when no reference stands there (the parser refuses that itself).
qint64 reference_value(const char* at, const char* to, const char*& after)
{
    const char* c = at + 2;
    const bool hex = c != to && *c == 'x';
    if (hex)
        ++c;
    const char* digits = c;
    qint64 value = 0;
    for (; c != to && digit_value(*c, hex) >= 0; ++c)
        value = std::min<qint64>(value * (hex ? 16 : 10) + digit_value(*c, hex), 0x110000);
    if (c == digits || c == to || *c != ';')
        return -1;
    after = c + 1;
    return value;
}

// Characters the parser takes by reference but cannot give back: it keeps only 16 bits of
// a number beyond U+FFFF ("&#x1F600;" becomes another character, "&#x1FFFF;" U+FFFF),
// makes '?' of a surrogate, and the writer puts U+FFFE and U+FFFF out as they are, which
// the parser then refuses: the saved file would never open again. The program writes such
// characters as UTF-8, never by reference.
bool can_be_written_back(qint64 reference)
{
    return reference < 0xD800 || (reference > 0xDFFF && reference < 0xFFFE);
}

// Measures XML text by its markup alone, without parsing it: a tree built from it has at
// most as many levels and elements as counted here, whatever else is wrong with the
// text (the parser then refuses that). Constructs left open at the end of the text would
// be refused by the parser too, and are refused here.
class MarkupScan {
public:
    MarkupScan(const QByteArray& bytes, const ReaderLimits& limits)
        : begin_(bytes.constData()), end_(begin_ + bytes.size()), limits_(limits)
    {
    }

    std::string run()
    {
        const char* at = begin_;
        while (at != end_ && error_.empty()) {
            if (*at != '<')
                at = text(at);
            else if (starts(at, "<!--"))
                at = skipped(at, 4, "-->");
            else if (starts(at, "<![CDATA["))
                at = skipped(at, 9, "]]>");
            else if (starts(at, "<?"))
                at = skipped(at, 2, "?>");
            else if (starts(at, "<!"))
                at = declaration(at);
            else if (starts(at, "</"))
                at = end_tag(at);
            else
                at = start_tag(at);
            if (error_.empty() && written_ > limits_.max_written_bytes)
                error_ = limit_text("Документ слишком велик (больше %1 байт в записи)", limits_.max_written_bytes);
        }
        return error_;
    }

private:
    bool starts(const char* at, const char* prefix) const
    {
        const size_t length = std::strlen(prefix);
        return size_t(end_ - at) >= length && std::memcmp(at, prefix, length) == 0;
    }

    const char* find(const char* from, const char* what) const
    {
        const char* found = std::search(from, end_, what, what + std::strlen(what));
        return found;
    }

    const char* unterminated()
    {
        error_ = cp1251("Документ оборван: конструкция не закрыта до конца файла");
        return end_;
    }

    void check_references(const char* from, const char* to)
    {
        const char* at = from;
        while (error_.empty() && (at = std::find(at, to, '&')) != to) {
            const char* after = at + 1;
            if (starts(at, kReference)) {
                after = at + 2;
                if (!can_be_written_back(reference_value(at, to, after)))
                    error_ = to_std_string(to_qstring(cp1251("Недопустимая ссылка на символ: %1"))
                                               .arg(QString::fromLatin1(at, int(after - at))));
            } else {
                check_entity(at, to, after);
            }
            at = after;
        }
    }

    // A reference to an entity: the five of XML itself, or one that nothing defines (a
    // file may declare none). The DOM's parser would read such a text without it.
    void check_entity(const char* at, const char* to, const char*& after)
    {
        const char* semicolon = std::find(at + 1, to, ';');
        if (semicolon == to || semicolon == at + 1)
            return; // no reference: the parser refuses a lone '&' itself
        const QByteArray name(at + 1, int(semicolon - at - 1));
        if (std::any_of(name.begin(), name.end(), [](char c) { return is_blank(c) || c == '&' || c == '<'; }))
            return;
        after = semicolon + 1;
        static const QByteArrayList predefined{"lt", "gt", "amp", "apos", "quot"};
        if (predefined.contains(name))
            return;
        error_ = to_std_string(to_qstring(cp1251("Ссылка на сущность &%1;, которая нигде не определена (строка %2)"))
                                   .arg(QString::fromUtf8(name))
                                   .arg(std::count(begin_, at, '\n') + 1));
    }

    const char* text(const char* at)
    {
        const char* next = std::find(at, end_, '<');
        check_references(at, next);
        // Blanks between elements are not kept by the DOM.
        if (std::find_if(at, next, [](char c) { return !is_blank(c); }) != next)
            written_ += indentation(depth_) + written_size(at, next);
        return next;
    }

    const char* skipped(const char* at, size_t opening, const char* closing)
    {
        const char* close = find(at + opening, closing);
        if (close == end_)
            return unterminated();
        const char* after = close + std::strlen(closing);
        written_ += indentation(depth_) + written_size(at, after);
        return after;
    }

    // A tag or declaration up to its '>', quoted values passed over whole.
    const char* tag_end(const char* at)
    {
        char quote = 0;
        for (const char* c = at; c != end_; ++c) {
            if (quote) {
                if (*c == quote)
                    quote = 0;
            } else if (*c == '"' || *c == '\'') {
                quote = *c;
            } else if (*c == '>') {
                return c;
            }
        }
        return end_;
    }

    // The document type declaration. Entities declared in it would expand into markup
    // this scan cannot see: the program never writes them, and they are refused.
    const char* declaration(const char* at)
    {
        char quote = 0;
        int brackets = 0;
        for (const char* c = at + 2; c != end_; ++c) {
            if (quote) {
                if (*c == quote)
                    quote = 0;
            } else if (brackets > 0 && (starts(c, "<!--") || starts(c, "<?"))) {
                // Comments and processing instructions may hold unpaired quotes.
                const char* closing = c[1] == '!' ? "-->" : "?>";
                c = find(c + 2, closing);
                if (c == end_)
                    return unterminated();
                c += std::strlen(closing) - 1;
            } else if (brackets > 0 && starts(c, "<!ENTITY")) {
                error_ = cp1251("Объявления сущностей (<!ENTITY>) в файле не поддерживаются");
                return end_;
            } else if (*c == '"' || *c == '\'') {
                quote = *c;
            } else if (*c == '[') {
                ++brackets;
            } else if (*c == ']') {
                --brackets;
            } else if (*c == '>' && brackets <= 0) {
                written_ += indentation(depth_) + written_size(at, c + 1);
                return c + 1;
            }
        }
        return unterminated();
    }

    const char* end_tag(const char* at)
    {
        const char* close = tag_end(at);
        if (close == end_)
            return unterminated();
        if (depth_ > 0)
            --depth_;
        return close + 1;
    }

    const char* start_tag(const char* at)
    {
        const char* close = tag_end(at);
        if (close == end_)
            return unterminated();
        if (++depth_ > limits_.max_depth) {
            error_ = limit_text("Слишком глубокая вложенность элементов (больше %1 уровней)", limits_.max_depth);
            return end_;
        }
        if (++elements_ > limits_.max_elements) {
            error_ = limit_text("Слишком много элементов в документе (больше %1)", limits_.max_elements);
            return end_;
        }
        check_references(at, close);
        // The start tag and, at most as long, the end tag, each on a line of its own.
        written_ += 2 * (indentation(depth_) + written_size(at, close + 1));
        if (close[-1] == '/')
            --depth_;
        return close + 1;
    }

    const char* begin_;
    const char* end_;
    const ReaderLimits& limits_;
    int depth_ = 0;
    qint64 elements_ = 0;
    qint64 written_ = 0;
    std::string error_;
};

} // namespace

const ReaderLimits& default_reader_limits()
{
    static const ReaderLimits limits;
    return limits;
}

void require_item_count(qint64 count, const ReaderLimits& limits)
{
    if (count > limits.max_items)
        throw limit_exceeded(limit_text("Слишком много элементов последовательности (больше %1)", limits.max_items));
}

bool read_bounded(QIODevice& device, QByteArray& bytes, std::string& error, const ReaderLimits& limits)
{
    // A file tells its size before anything is read; any other device is read one byte
    // past the limit at most.
    if (!device.isSequential() && device.size() - device.pos() > limits.max_file_bytes) {
        error = too_large_file(limits);
        return false;
    }
    bytes = device.read(limits.max_file_bytes + 1);
    if (bytes.size() > limits.max_file_bytes) {
        bytes.clear();
        error = too_large_file(limits);
        return false;
    }
    return true;
}

std::string check_xml_document(const QByteArray& bytes, const ReaderLimits& limits)
{
    if (bytes.size() > limits.max_file_bytes)
        return too_large_file(limits);
    if (QTextCodec* codec = non_utf8_codec(bytes))
        return MarkupScan(codec->toUnicode(bytes).toUtf8(), limits).run();
    return MarkupScan(bytes, limits).run();
}

} // namespace mko::io
