/*
 * Makes a damaged copy of a text from a case number and says in words what was done to it.
 * mutate_project seeds one generator from the number and hands it by reference to each mutator it
 * picks, so the sequence of draws defines the case: adding or reordering a draw or a table entry
 * changes what existing numbers produce. Mutators edit the bytes in place and return a phrase for
 * the description. Element-level ones search the text afresh, because offsets go stale with each
 * edit, and hand over to another mutator when nothing fits.
 */
#include "tests/framework/io/project/project_mutations.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace fixture {

namespace {

// splitmix64: the same numbers on every platform and compiler, so a case number alone
// makes its case again.
class Random {
public:
    explicit Random(quint64 seed) : state_(seed) {}

    // The state advances by a fixed odd step with unsigned wrap-around, so it passes through all
    // 64-bit values before it repeats. The shifts and multiplications scramble the copy in z and
    // leave the state alone.
    quint64 next()
    {
        quint64 z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n - 1 (0 when n is not positive).
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    // N comes from the array itself, so a longer table needs no other change here, but it shifts
    // the entries that existing case numbers pick.
    template <class T, size_t N>
    const T& pick(const T (&items)[N])
    {
        return items[below(int(N))];
    }

private:
    quint64 state_;
};

// Markup and text that readers meet at their edges.
const char* const kTokens[] = {
    "<", ">", "&", "\"", "'", "/", "</", "/>", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>",
    "&amp;", "&lt;", "&#0;", "&#xFFFF;", "&#x110000;", "&undefined;", "\xFF", "\xD0", "\xC3\x28",
    "\xEF\xBB\xBF", "\xFF\xFE", "NULL", "EMPTY", " ", "\n", "\t", "<sequence>", "</sequence>",
    "<ptr>", "</ptr>", "<CONFIGURATION id=\"cfg.1.PCI#2#8.1\">", "</CONFIGURATION>", "<configurations>",
    "</configurations>", "<configurations/>", "<TAVRIN_WORKSPACE>", "</TAVRIN_WORKSPACE>",
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
    "<!DOCTYPE TAVRIN_WORKSPACE>", "<!DOCTYPE x [<!ENTITY e \"<a>&e;</a>\">]>", "&e;",
};

// Numbers at and beyond the edges of the program's integer types, and texts that are none.
const char* const kNumbers[] = {
    "0", "-1", "1", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
    "99999999999", "18446744073709551616", "-99999999999999999999", "1e309", "-0", "0x7FFFFFFF",
    "FFFFFFFF", "nan", "", "  12  ", "1 2 3",
};

// One token in three is a number, the others are markup. Both tables hold C strings, so no token
// carries a NUL byte; set_byte can put one in.
QByteArray some_token(Random& random)
{
    return random.below(3) == 0 ? QByteArray(random.pick(kNumbers)) : QByteArray(random.pick(kTokens));
}

// One element as its tags show it.
struct Element {
    int start = 0;          // the '<' of the start tag
    int content_start = 0;  // after the start tag
    int content_end = 0;    // the '<' of the closing tag; content_start for an empty element
    int end = -1;           // after the closing tag; -1 while none was found
    QByteArray tag;

    // For "<a>12</a>" the offsets are 0, 3, 5 and 9, so 9 > 5 tells of a closing tag. For "<a/>"
    // they are 0, 4, 4 and 4, and the comparison fails.
    bool has_closing_tag() const { return end > content_end; }
    int size() const { return end - start; }
};

// The '/' is in the set so that "<a/>" gives the name "a". damage_attribute also uses these stops
// to walk back to the start of an attribute's name.
bool ends_a_tag_name(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>';
}

// Gives an empty name when a stop character follows at once, as in "<>"; find_elements records no
// element for that.
QByteArray tag_name(const QByteArray& text, int from)
{
    int end = from;
    while (end < text.size() && !ends_a_tag_name(text.at(end)))
        ++end;
    return text.mid(from, end - from);
}

// The complete elements of the text, found by their tags alone, in the order of their start tags.
std::vector<Element> find_elements(const QByteArray& text)
{
    std::vector<Element> found;
    // Indexes rather than pointers, because a growing `found` may move its elements.
    std::vector<size_t> open; // indexes into `found`
    int at = 0;
    while ((at = text.indexOf('<', at)) >= 0) {
        // A '<' as the last byte has no successor; the search for '>' below then fails and ends
        // the scan.
        const char next = at + 1 < text.size() ? text.at(at + 1) : '\0';
        // Comments are skipped whole, since tags inside them are not elements. One that is not
        // closed ends the scan, and the elements completed so far still count.
        if (text.mid(at, 4) == "<!--") {
            const int close = text.indexOf("-->", at + 4);
            if (close < 0)
                break;
            at = close + 3;
            continue;
        }
        const int close = text.indexOf('>', at);
        if (close < 0)
            break;
        // Declarations and processing instructions are skipped up to the first '>', and what
        // follows is scanned as ordinary text. That holds for CDATA sections too.
        if (next == '!' || next == '?') {
            at = close + 1;
            continue;
        }
        if (next == '/') {
            const QByteArray tag = tag_name(text, at + 2);
            // The closing tag goes to the innermost open element of that name. Shrinking `open` to
            // i also gives up whatever was opened inside it: in "<a><b></a>" the b keeps its end
            // of -1 and is dropped at the end. A closing tag that matches nothing is passed over.
            for (size_t i = open.size(); i-- > 0;) {
                Element& element = found[open[i]];
                if (element.tag == tag) {
                    element.content_end = at;
                    element.end = close + 1;
                    open.resize(i);
                    break;
                }
            }
            at = close + 1;
            continue;
        }
        Element element;
        element.tag = tag_name(text, at + 1);
        element.start = at;
        element.content_start = element.content_end = close + 1;
        if (!element.tag.isEmpty()) {
            // A '/' right before the '>' completes the element at once, with start of content, end
            // of content and end all at the same offset.
            if (text.at(close - 1) == '/')
                element.end = close + 1;
            else
                open.push_back(found.size());
            // Comes after the push to `open`, which took found.size() as the index this element is
            // about to get.
            found.push_back(element);
        }
        at = close + 1;
    }
    // Removed only now, because erasing during the scan would shift the indexes in `open`. Callers
    // can therefore rely on a valid end and a positive size().
    found.erase(std::remove_if(found.begin(), found.end(), [](const Element& e) { return e.end < 0; }), found.end());
    return found;
}

// Repeats that keep a case's file within a few megabytes: a larger file only tests the
// size limit, which has tests of its own.
int bounded_repeats(int wanted, int piece_size)
{
    // 4 << 20 is 4194304 bytes: 10000 repeats of a 4096-byte piece come down to 1024. The inner
    // max keeps an empty piece from dividing by zero, the outer one grants one repeat even to a
    // piece beyond the budget. The limit holds for one mutation, not for the sum of a case's
    // mutations.
    const int budget = 4 << 20;
    return std::max(1, std::min(wanted, budget / std::max(piece_size, 1)));
}

using Mutator = std::function<QString(Random&, QByteArray&)>;

// ---- byte-level ------------------------------------------------------------------------

QString flip_bit(Random& random, QByteArray& text)
{
    // An earlier mutation of the same case may have emptied the text, and below(0) would then give
    // 0, which is no valid index.
    if (text.isEmpty())
        return QStringLiteral("nothing to flip");
    const int at = random.below(text.size());
    const int bit = random.below(8);
    // Exclusive or with a single bit always changes the byte; bit 0 turns '<' (0x3C) into '='
    // (0x3D).
    text[at] = char(text.at(at) ^ (1 << bit));
    return QStringLiteral("bit %1 of byte %2 flipped").arg(bit).arg(at);
}

QString set_byte(Random& random, QByteArray& text)
{
    if (text.isEmpty())
        return QStringLiteral("no byte to set");
    static const char kBytes[] = {'<', '>', '&', '"', '\'', '/', ' ', '\n', '\0', '\xFF', '\xD0', '\x80', '='};
    const int at = random.below(text.size());
    // Half the draws take a byte that means something to a parser, half take any of the 256. The
    // new value may equal the old one, and then the text stays as it was.
    text[at] = random.below(2) == 0 ? random.pick(kBytes) : char(random.below(256));
    // The cast to quint8 reports 0xFF as 255 rather than as a negative number or a character.
    return QStringLiteral("byte %1 set to %2").arg(at).arg(quint8(text.at(at)));
}

QString delete_bytes(Random& random, QByteArray& text)
{
    static const int kLengths[] = {1, 2, 8, 64, 1024};
    // Two draws, first an upper bound and then a length from 1 to that bound, favour short
    // deletions while still allowing up to 1024 bytes. A length that runs past the end removes
    // what is left there.
    const int length = 1 + random.below(random.pick(kLengths));
    const int at = random.below(text.size());
    text.remove(at, length);
    return QStringLiteral("%1 bytes deleted at %2").arg(length).arg(at);
}

QString insert_token(Random& random, QByteArray& text)
{
    const QByteArray token = some_token(random);
    // The + 1 makes the position after the last byte possible, so a token can also be appended, or
    // put into an empty text.
    const int at = random.below(text.size() + 1);
    text.insert(at, token);
    // Latin-1 gives one character for each byte, so tokens that are not valid UTF-8 stay
    // recognisable in the description.
    return QStringLiteral("'%1' inserted at %2").arg(QString::fromLatin1(token)).arg(at);
}

QString repeat_bytes(Random& random, QByteArray& text)
{
    static const int kLengths[] = {1, 16, 256, 4096};
    static const int kTimes[] = {1, 2, 100, 10000};
    const int at = random.below(text.size());
    // mid() stops at the end of the text, so the piece may be shorter than drawn; the limit and
    // the description use its real size.
    const QByteArray piece = text.mid(at, 1 + random.below(random.pick(kLengths)));
    const int times = bounded_repeats(random.pick(kTimes), piece.size());
    // The copies go in front of the original, which stays, so the text then holds the piece times
    // + 1 times in a row.
    text.insert(at, piece.repeated(times));
    return QStringLiteral("%1 bytes at %2 repeated %3 times").arg(piece.size()).arg(at).arg(times);
}

QString cut_off_the_end(Random& random, QByteArray& text)
{
    // The new length is below the old one, so at least one byte goes unless the text is already
    // empty.
    const int length = random.below(text.size());
    text.truncate(length);
    return QStringLiteral("cut off after %1 bytes").arg(length);
}

QString splice(Random& random, QByteArray& text)
{
    static const int kLengths[] = {4, 64, 1024};
    // The piece is copied, not taken out, so its source stays where it was.
    const QByteArray piece = text.mid(random.below(text.size()), 1 + random.below(random.pick(kLengths)));
    const int at = random.below(text.size() + 1);
    text.insert(at, piece);
    return QStringLiteral("%1 bytes from elsewhere put in at %2").arg(piece.size()).arg(at);
}

QString replace_number(Random& random, QByteArray& text)
{
    // Gathers the first digit of each run, which makes long and short numbers equally likely.
    // Signs, points and hexadecimal letters do not belong to a run: "-12.5" has runs at 1 and 4,
    // and putting "-1" at the first gives "--1.5". Digits inside names and attribute values count
    // as well.
    std::vector<int> starts;
    for (int i = 0; i < text.size(); ++i) {
        const bool digit = text.at(i) >= '0' && text.at(i) <= '9';
        const bool after_digit = i > 0 && text.at(i - 1) >= '0' && text.at(i - 1) <= '9';
        if (digit && !after_digit)
            starts.push_back(i);
    }
    if (starts.empty())
        return insert_token(random, text);
    const int at = starts[size_t(random.below(int(starts.size())))];
    int end = at;
    while (end < text.size() && text.at(end) >= '0' && text.at(end) <= '9')
        ++end;
    const QByteArray number = random.pick(kNumbers);
    text.replace(at, end - at, number);
    return QStringLiteral("number at %1 replaced by '%2'").arg(at).arg(QString::fromLatin1(number));
}

// ---- element-level ---------------------------------------------------------------------

// A random complete element; false when the text has none.
bool some_element(Random& random, const QByteArray& text, Element& element)
{
    // The text is scanned again on each call because offsets hold only until the next edit.
    // Without an element nothing is drawn and `element` keeps its value.
    const std::vector<Element> elements = find_elements(text);
    if (elements.empty())
        return false;
    element = elements[size_t(random.below(int(elements.size())))];
    return true;
}

// Callers use this after their edit, but the element is a copy, so name and offset are those from
// before it.
QString where(const Element& element)
{
    return QStringLiteral("<%1> at %2").arg(QString::fromLatin1(element.tag)).arg(element.start);
}

QString delete_element(Random& random, QByteArray& text)
{
    Element element;
    if (!some_element(random, text, element))
        return flip_bit(random, text);
    text.remove(element.start, element.size());
    return where(element) + QStringLiteral(" deleted");
}

QString repeat_element(Random& random, QByteArray& text)
{
    static const int kTimes[] = {1, 2, 10, 500, 5000};
    Element element;
    if (!some_element(random, text, element))
        return repeat_bytes(random, text);
    const QByteArray copy = text.mid(element.start, element.size());
    const int times = bounded_repeats(random.pick(kTimes), copy.size());
    // Inserted directly behind the original, so the copies become its siblings and the text holds
    // times + 1 of them.
    text.insert(element.end, copy.repeated(times));
    return where(element) + QStringLiteral(" repeated %1 times").arg(times);
}

QString drop_closing_tag(Random& random, QByteArray& text)
{
    Element element;
    // An element written as "<a/>" has no closing tag to lose, so it leads to the fallback too.
    if (!some_element(random, text, element) || !element.has_closing_tag())
        return cut_off_the_end(random, text);
    text.remove(element.content_end, element.end - element.content_end);
    return where(element) + QStringLiteral(" without its closing tag");
}

QString drop_start_tag(Random& random, QByteArray& text)
{
    Element element;
    if (!some_element(random, text, element))
        return delete_bytes(random, text);
    // For an element without closing tag the content starts at its end, so this removes it whole.
    text.remove(element.start, element.content_start - element.start);
    return where(element) + QStringLiteral(" without its start tag");
}

QString move_element(Random& random, QByteArray& text)
{
    Element element;
    if (!some_element(random, text, element))
        return splice(random, text);
    const QByteArray moved = text.mid(element.start, element.size());
    text.remove(element.start, element.size());
    // To the start of another element or into it, after its start tag.
    Element target;
    // This position serves when the removal left no complete element. It is drawn in either case,
    // so the number of draws up to here does not depend on the text.
    int at = random.below(text.size() + 1);
    // Searched after the removal, so the target's offsets fit the shortened text and the element
    // cannot land inside itself.
    if (some_element(random, text, target))
        at = random.below(2) == 0 ? target.start : target.content_start;
    text.insert(at, moved);
    return where(element) + QStringLiteral(" moved to %1").arg(at);
}

QString nest_in_itself(Random& random, QByteArray& text)
{
    static const int kLevels[] = {2, 30, 255, 300, 7000};
    Element element;
    if (!some_element(random, text, element))
        return insert_token(random, text);
    // A tag ending in "/>" opens nothing and cannot be stacked, so a plain start tag is built from
    // the name, without the attributes.
    const QByteArray start_tag = element.has_closing_tag()
                                     ? text.mid(element.start, element.content_start - element.start)
                                     : "<" + element.tag + ">";
    const QByteArray content = text.mid(element.content_start, element.content_end - element.content_start);
    const QByteArray closing = "</" + element.tag + ">";
    const int levels = bounded_repeats(random.pick(kLevels), start_tag.size() + closing.size());
    // The levels include the original one: two levels turn "<a>x</a>" into "<a><a>x</a></a>". The
    // content stays once, in the middle.
    text.replace(element.start, element.size(), start_tag.repeated(levels) + content + closing.repeated(levels));
    return where(element) + QStringLiteral(" nested %1 levels in itself").arg(levels);
}

QString replace_content(Random& random, QByteArray& text)
{
    Element element;
    if (!some_element(random, text, element) || !element.has_closing_tag())
        return replace_number(random, text);
    QByteArray content = some_token(random);
    // One case in eight gets a long content instead of the token: 100000 times 5 bytes is 500000,
    // well under the limit of bounded_repeats.
    if (random.below(8) == 0)
        content = QByteArray("0821 ").repeated(bounded_repeats(100000, 5));
    text.replace(element.content_start, element.content_end - element.content_start, content);
    return where(element) + QStringLiteral(" given the content '%1'").arg(QString::fromLatin1(content.left(40)));
}

QString swap_elements(Random& random, QByteArray& text)
{
    Element first;
    Element second;
    if (!some_element(random, text, first) || !some_element(random, text, second))
        return splice(random, text);
    // In order of position, one comparison below finds both nesting and the same element drawn
    // twice.
    if (second.start < first.start)
        std::swap(first, second);
    if (first.end > second.start) // one holds the other
        return delete_element(random, text);
    const QByteArray a = text.mid(first.start, first.size());
    const QByteArray b = text.mid(second.start, second.size());
    // The later element is replaced first; the other way round, a difference in length would shift
    // second.start before it is used.
    text.replace(second.start, second.size(), a);
    text.replace(first.start, first.size(), b);
    return where(first) + QStringLiteral(" and ") + where(second) + QStringLiteral(" swapped");
}

QString rename_tag(Random& random, QByteArray& text)
{
    Element element;
    Element other;
    if (!some_element(random, text, element) || !some_element(random, text, other))
        return flip_bit(random, text);
    // Another tag of the file, or this one damaged.
    QByteArray name = other.tag;
    // An appended letter makes a name that differs from the old one, even when both draws hit the
    // same tag name.
    if (name == element.tag || random.below(3) == 0)
        name = element.tag + char('a' + random.below(26));
    const bool both = random.below(2) == 0;
    // The closing tag comes first because it lies further back, and a new name of another length
    // in the start tag would move it. The + 2 steps over "</", the + 1 below over "<". Without
    // `both` the two tags no longer match.
    if (both && element.has_closing_tag())
        text.replace(element.content_end + 2, element.tag.size(), name);
    text.replace(element.start + 1, element.tag.size(), name);
    return where(element) + QStringLiteral(" renamed <%1>").arg(QString::fromLatin1(name)) +
           (both ? QStringLiteral(" with its closing tag") : QString());
}

QString damage_attribute(Random& random, QByteArray& text)
{
    // Start tags with an attribute value.
    std::vector<Element> tagged;
    for (const Element& element : find_elements(text))
        if (text.mid(element.start, element.content_start - element.start).contains("=\""))
            tagged.push_back(element);
    if (tagged.empty())
        return insert_token(random, text);
    const Element element = tagged[size_t(random.below(int(tagged.size())))];
    // Damages the first quoted value of the tag. The search cannot fail, as the tags gathered
    // above contain the pattern.
    const int equals = text.indexOf("=\"", element.start);
    const int value_start = equals + 2;
    const int value_end = text.indexOf('"', value_start);
    // The scan ends a tag at the first '>', even inside quotes, so the closing quote may lie
    // behind the tag or be absent.
    if (value_end < 0 || value_end >= element.content_start)
        return flip_bit(random, text);
    switch (random.below(4)) {
    case 0:
        text.remove(value_end, 1);
        return where(element) + QStringLiteral(" lost the closing quote of an attribute");
    case 1: {
        // For <a id="5"> the walk back from the '=' at 5 stops at 3, behind the space. The six
        // bytes id="5" are then put in after the closing quote, giving <a id="5" id="5">, which
        // XML does not allow.
        int name_start = equals;
        while (name_start > element.start && !ends_a_tag_name(text.at(name_start - 1)))
            --name_start;
        text.insert(value_end + 1, ' ' + text.mid(name_start, value_end + 1 - name_start));
        return where(element) + QStringLiteral(" with an attribute given twice");
    }
    case 2: {
        const QByteArray value = random.pick(kNumbers);
        text.replace(value_start, value_end - value_start, value);
        return where(element) + QStringLiteral(" with the attribute value '%1'").arg(QString::fromLatin1(value));
    }
    default:
        text.replace(value_start, value_end - value_start, QByteArray());
        return where(element) + QStringLiteral(" with an empty attribute value");
    }
}

} // namespace

Mutation mutate_project(const QByteArray& seed, quint64 case_number)
{
    static const Mutator kByteLevel[] = {flip_bit,        set_byte, delete_bytes, insert_token,
                                         repeat_bytes,    cut_off_the_end, splice,  replace_number};
    static const Mutator kElementLevel[] = {delete_element,  repeat_element, drop_closing_tag, drop_start_tag,
                                            move_element,    nest_in_itself, replace_content,  swap_elements,
                                            rename_tag,      damage_attribute};
    // Three entries of five are 1, so 60% of the cases carry a single mutation and are easier to
    // trace to a cause.
    static const int kCounts[] = {1, 1, 1, 2, 3};

    // Multiplying by an odd number is reversible modulo 2^64, so different case numbers start from
    // different states.
    Random random(case_number * 0x2545F4914F6CDD1Dull + 1);
    Mutation mutation{seed, QString()};
    const int count = random.pick(kCounts);
    for (int i = 0; i < count; ++i) {
        // The level is drawn first, so each byte-level mutator has a chance of 1 in 16 and each
        // element-level one of 1 in 20.
        const Mutator& mutator = random.below(2) == 0 ? random.pick(kByteLevel) : random.pick(kElementLevel);
        if (!mutation.description.isEmpty())
            mutation.description += QStringLiteral("; ");
        // Each mutation works on the result of the one before, so offsets later in the description
        // refer to text already damaged.
        mutation.description += mutator(random, mutation.bytes);
    }
    return mutation;
}

qint64 environment_number(const char* name, qint64 fallback)
{
    bool ok = false;
    // An unset variable reads as a null string, which fails to convert just like text that is no
    // number or one out of range; all of these give the fallback. A plain "0" is a valid value.
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

namespace {

// One slot for the whole process, so one QuietMessages may live at a time.
QtMessageHandler previous_handler = nullptr;

void only_fatal_messages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Passed on so that the reason is still reported before Qt ends the process.
    if (type == QtFatalMsg)
        previous_handler(type, context, text);
}

} // namespace

QuietMessages::QuietMessages() { previous_handler = qInstallMessageHandler(&only_fatal_messages); }

QuietMessages::~QuietMessages() { qInstallMessageHandler(previous_handler); }

} // namespace fixture
