/*
 * Turns a bus message into coloured lines of text in a TextSink. render_trace_message() copies a
 * message and the one before it under the trace's lock and hands the copies to render_message(),
 * which a caller with messages in hand uses directly. That goes through the lines in a fixed order
 * and lets format, mode and error bits decide which appear. The line writers share buf_, so its
 * text must reach the block before the next one fills it. Looked-up texts stay in member caches
 * that no lock guards, so one renderer serves one thread at a time.
 */
#include "shared/trace/message_renderer.h"

#include "shared/text/text_sink.h"
#include "shared/trace/render/message_errors.h"
#include "shared/trace/render/message_names.h"
#include "shared/trace/trace.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTimeZone>
#include <QVector>

#include <limits>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MessageRenderer", text);
}

const char16_t kHexDigits[] = u"0123456789ABCDEF";

// Writes exactly four characters and no terminator: 0x1A2F gives "1A2F".
void put_hex4(char16_t* out, uint16_t word)
{
    out[0] = kHexDigits[(word >> 12) & 0xF];
    out[1] = kHexDigits[(word >> 8) & 0xF];
    out[2] = kHexDigits[(word >> 4) & 0xF];
    out[3] = kHexDigits[word & 0xF];
}

// "00" to "99".
struct DigitPairs {
    // The pair for v starts at 2 * v: 37 is read from 74 and 75. A value of 100 or more would read
    // past the table.
    char16_t text[200];
    constexpr DigitPairs() : text()
    {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = char16_t(u'0' + i / 10);
            text[2 * i + 1] = char16_t(u'0' + i % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;

// Decimal digits of value, at least `width` of them padded with '0'; returns the count.
int put_decimal(char16_t* out, uint64_t value, int width)
{
    // Filled from the end, as division yields the lowest digits first; a 64-bit value has 20
    // digits at most.
    char16_t digits[24];
    int n = 24;
    while (value >= 100) {
        const unsigned pair = unsigned(value % 100);
        value /= 100;
        digits[--n] = kDigitPairs.text[2 * pair + 1];
        digits[--n] = kDigitPairs.text[2 * pair];
    }
    // One or two digits are left here. 12345 has stored "45" and "23" and leaves 1, which must not
    // become "01".
    if (value >= 10) {
        digits[--n] = kDigitPairs.text[2 * value + 1];
        digits[--n] = kDigitPairs.text[2 * value];
    } else {
        digits[--n] = char16_t(u'0' + value);
    }
    int k = 0;
    // 24 - n is the count of digits made, so 7 at width 3 gets two zeros, while a number wider
    // than `width` is not cut.
    for (int i = 24 - n; i < width; ++i)
        out[k++] = u'0';
    while (n < 24)
        out[k++] = digits[n++];
    return k;
}

// The two digits of a value below 100.
void put_two(char16_t* out, int value)
{
    out[0] = kDigitPairs.text[2 * value];
    out[1] = kDigitPairs.text[2 * value + 1];
}

// A few characters formatted on the stack, handed on as a view.
struct Small {
    // Appends are not checked against this size. The longest use here is a 20-digit number; a
    // longer chain of calls needs more room.
    char16_t text[32];
    int size = 0;

    Small& hex4(uint16_t word)
    {
        put_hex4(text + size, word);
        size += 4;
        return *this;
    }
    // Two digits of a value below 100.
    Small& two(unsigned value)
    {
        put_two(text + size, int(value));
        size += 2;
        return *this;
    }
    // Three digits of a value below 1000.
    Small& three(unsigned value)
    {
        text[size] = char16_t(u'0' + value / 100);
        put_two(text + size + 1, int(value % 100));
        size += 3;
        return *this;
    }
    Small& number(uint64_t value, int width)
    {
        size += put_decimal(text + size, value, width);
        return *this;
    }
    Small& ch(char16_t c)
    {
        text[size++] = c;
        return *this;
    }
    // The view points into this object, so one taken from a temporary Small must be used up within
    // the same statement.
    QStringView view() const { return QStringView(text, size); }
};

// A translated text with %1..%9, cut once into literal pieces and argument slots, so
// filling it is a few appends.
class Pattern {
public:
    // Cuts "(%1)" into the literal "(", slot 0 and the literal ")". Only one digit belongs to a
    // slot: "%10" is slot 0 followed by a plain "0".
    explicit Pattern(const QString& text) : text_(text)
    {
        int plain = 0;
        for (int i = 0; i + 1 < text_.size(); ++i) {
            const QChar digit = text_.at(i + 1);
            if (text_.at(i) != QLatin1Char('%') || digit < QLatin1Char('1') || digit > QLatin1Char('9'))
                continue;
            pieces_.append(Piece{plain, i - plain, -1});
            pieces_.append(Piece{i, 2, digit.unicode() - u'1'});
            plain = i + 2;
            ++i;
        }
        pieces_.append(Piece{plain, text_.size() - plain, -1});
    }

    // The arguments hold no '%' of their own; a slot without an argument stays as written.
    void fill(ScratchText& out, std::initializer_list<QStringView> args) const
    {
        // The target is emptied before the arguments are read, so none of them may be a view into
        // `out`.
        out.clear();
        const char16_t* text = reinterpret_cast<const char16_t*>(text_.utf16());
        for (const Piece& piece : pieces_) {
            // A slot's piece also keeps its place in the text, two characters long, so the branch
            // below can print "%3" itself when there is no third argument.
            if (piece.arg >= 0 && size_t(piece.arg) < args.size())
                out.append(*(args.begin() + piece.arg));
            else
                out.append(text + piece.start, piece.length);
        }
    }

private:
    struct Piece {
        int start;
        int length;
        int arg; // -1: the literal text from start
    };
    // Pieces hold offsets into this text and not pointers, so a copied Pattern stays valid.
    QString text_;
    QVector<Piece> pieces_;
};

// hh:mm:ss.zzz of a time of day in milliseconds (below a day).
void put_clock(char16_t* out, int ms)
{
    // 3723045 ms is 3723 s and 45 ms, written as 01:02:03.045. The hours go through the two-digit
    // table, hence the limit of a day.
    const int seconds = ms / 1000;
    put_two(out, seconds / 3600);
    out[2] = u':';
    put_two(out + 3, seconds / 60 % 60);
    out[5] = u':';
    put_two(out + 6, seconds % 60);
    out[8] = u'.';
    const int milli = ms % 1000;
    out[9] = char16_t(u'0' + milli / 100);
    put_two(out + 10, milli % 100);
}
constexpr int kClockLength = 12;

constexpr int kMsPerDay = 86400000;


} // namespace

// The renderer's translated texts, made once.
struct MessageRenderer::Texts {
    // The slots are number, time of day, microseconds and interval, in the order writeHeader()
    // passes them; a translation may move them but not renumber them.
    Pattern header{tr("%1 : %2.%3 ИНТЕРВАЛ %4 МКС")};
    Pattern retries{tr("* ВПС %1")};
    QString noAnswer = tr("!      ---- (ОО)");
    QString cleanLead = tr("О ");
    Pattern cleanFlags{tr("(%1)")};
    Pattern flagged{tr("!    О %1 (%2)")};

    static const Texts& instance()
    {
        // Built when the first renderer is made and kept until the program ends, so a translator
        // installed later does not change these texts.
        static const Texts texts;
        return texts;
    }
};

// transferGood_ becomes 0 in any mode but controller and monitor; render_message() then cannot
// judge the transfer by that bit and takes it as good.
MessageRenderer::MessageRenderer(TextSink* block, unsigned short mode)
    : block_(block),
      mode_(mode),
      transferGood_(mode == kModeBusController ? kErrorTransferGoodBc
                    : mode == kModeMonitor     ? kErrorTransferGoodMt
                                               : 0),
      texts_(Texts::instance()),
      black_(TextFormat::Bold, Qt::black),
      blue_(TextFormat::Bold, Qt::blue),
      red_(TextFormat::Bold, Qt::red),
      header_(TextFormat::Bold | TextFormat::TopRule, Qt::black)
{
}

// Message 0 has no predecessor, so only later ones read index - 1. errorText_ is not cleared on
// success; it tells something only after a return of -1.
int MessageRenderer::render_trace_message(trace::Trace& trace, unsigned index)
{
    block_->setIndent(0, true);
    // The message, the one before it and the base time of one moment: a running ring moves
    // them all as the watcher keeps more.
    QMutexLocker lock(trace.mutex());
    trace::Message message;
    trace::Message previous;
    if (!trace.message(index, message) || (index > 0 && !trace.message(index - 1, previous))) {
        errorText_ = trace.errorText();
        return -1;
    }
    const QDateTime baseTime = trace.baseTime();
    const uint64_t baseMicroseconds = trace.baseMicroseconds();
    // Everything needed is copied by now, so the slower formatting does not hold up whoever else
    // wants the trace.
    lock.unlock();
    return render_message(index, message, previous, baseTime, baseMicroseconds);
}

int MessageRenderer::render_message(unsigned index, const trace::Message& m, const trace::Message& previous,
                                    const QDateTime& baseTime, uint64_t baseMicroseconds)
{
    TextSink& block = *block_;
    block.setIndent(0, true);
    const int linesBefore = block.lineCount();
    block.setIndent(7, false);

    writeHeader(index, m, previous, baseTime, baseMicroseconds);
    block.setIndent(5, true);
    block.newLine();

    const uint16_t format = m.format;
    const uint16_t errors = m.errors;
    // Other formats (0, 7, 8, 10, 14 and up) get no command line but still get a header and a type
    // line.
    const bool hasCommand = (format >= 1 && format <= 6) || format == 9 || (format >= 11 && format <= 13);
    if (hasCommand) {
        block.append((errors & kErrorBusB) ? QStringLiteral("Б ") : QStringLiteral("A "), black_);
        block.setIndent(block.indent() + 2, true);
        writeCommandWord(m.command);
        if ((format == 3 || format == 11) && mode_ != kModeRemoteTerminal)
            writeCommandWord(m.command2);
    }

    // Which of the status and data lines the message shows.
    const uint16_t good_bit = transferGood_;
    // `good` false hides the data whatever else holds. `dataWithoutAnswer` matters only when the
    // no-answer bit is set, and `broadcastLike` stops the status word from hiding the data.
    bool good = true;
    bool broadcastLike = false;
    bool dataWithoutAnswer = true; // data words are shown even without an answer
    switch (format) {
    case 2:
        dataWithoutAnswer = false;
        if (good_bit)
            good = (errors & good_bit) != 0;
        break;
    case 3:
    case 11:
        if (good_bit) {
            // With the good bit set the data is shown even if the no-answer bit is set too;
            // without it `good` already hides the data.
            good = (errors & good_bit) != 0;
            dataWithoutAnswer = good;
        } else {
            dataWithoutAnswer = false;
        }
        break;
    case 4:
    case 5:
    case 6:
    case 12:
    case 13:
        if (format == 12 || format == 13)
            broadcastLike = true;
        if ((format == 6 || mode_ == kModeMonitor) && good_bit) {
            good = (errors & good_bit) != 0;
            dataWithoutAnswer = good;
        }
        // The data of mode code 18 stays visible even when the status word reports an error.
        if (checked_mode_code(m.command) == 18)
            broadcastLike = true;
        break;
    // No status line is written for this format, so its status field must not decide whether the
    // data is shown.
    case 9: broadcastLike = true; break;
    default: break;
    }

    block.append(typeName(format, m.command), black_);

    if (mode_ == kModeBusController) {
        // The bit for two retries wins when both are set.
        const int retries = (errors & kErrorRetryTwice) ? 2 : (errors & kErrorRetryOnce) ? 1 : 0;
        if (retries != 0) {
            block.setIndent(5, false);
            block.newLine();
            texts_.retries.fill(buf_, {Small().number(uint64_t(retries), 0).view()});
            block.append(buf_.view(), black_);
            block.setIndent(7, false);
        }
    }
    block.newLine();

    // In monitor mode the status of a mode command is written only if the transfer was good; the
    // other modes write it regardless.
    const bool notMonitorOrGood = mode_ != kModeMonitor || good;
    // Lines follow the order of words on the bus: a terminal that sends data answers with its
    // status first, so these formats write it before the data. A receiving terminal answers after
    // the data, so formats 1 and 5, and the second status of format 3, come below.
    if (format == 2)
        writeStatusWord(m.status, errors, false);
    else if (format == 3 || format == 11)
        writeStatusWord(m.status, errors, true);
    else if ((format == 4 || format == 6) && notMonitorOrGood)
        writeStatusWord(m.status, errors, false);

    const bool hiddenByStatus = !broadcastLike && mode_ != kModeRemoteTerminal && status_has_error(m.status);
    const bool hiddenByNoAnswer = !dataWithoutAnswer && (errors & kErrorNoAnswer) != 0;
    // A superseded message keeps its other lines but loses its data, since the buffer it was read
    // from holds a later message's words.
    if (!hiddenByStatus && !hiddenByNoAnswer && good)
        writeDataWords(m.dataWordCount(), m.data, !m.isSuperseded());

    if (format == 1)
        writeStatusWord(m.status, errors, false);
    else if (format == 3 && good)
        writeStatusWord(m.status2, errors, false);
    else if (format == 5 && notMonitorOrGood)
        writeStatusWord(m.status, errors, false);

    writeExtendedInfo(errors, m.status);

    if (block.indent() != 0) {
        block.chop(block.indent());
        block.setIndent(0, true);
    }
    return block.lineCount() - linesBefore;
}

void MessageRenderer::writeHeader(unsigned index, const trace::Message& m, const trace::Message& previous,
                                  const QDateTime& baseTime, uint64_t baseMicroseconds)
{
    // Every message stands at the base time plus its own time. Message 0's time is 0 where the
    // trace begins with it (a terminal's, a monitor's, a ring's oldest entry), but not where its
    // times count from an earlier moment: a controller's from its start, before which the first
    // passes may have been lost.
    const uint64_t elapsed = m.time + baseMicroseconds;
    if (index == 0) {
        buf_.clear();
        buf_.append(QLatin1String("0000 : "));
        if (elapsed == 0) {
            buf_.append(baseTime.toString(QStringLiteral("hh:mm:ss.zzz.000 dd-MM-yyyy")));
        } else {
            // QDateTime counts in milliseconds, so the last three digits are added by hand:
            // 1234567 µs after 12:00:00.000 gives 12:00:01.234.567.
            const QDateTime at = baseTime.addMSecs(qint64(elapsed / 1000));
            buf_.append(at.toString(QStringLiteral("hh:mm:ss.zzz.")));
            buf_.append(Small().number(elapsed % 1000, 3).view());
            buf_.append(at.toString(QStringLiteral(" dd-MM-yyyy")));
        }
    } else {
        // Both times count from the same base, so baseMicroseconds cancels out. The subtraction is
        // unsigned and needs times that do not go backwards.
        const uint64_t interval = m.time - previous.time;
        const Small number = Small().number(index, 4);
        const Small micro = Small().three(unsigned(elapsed % 1000));
        const Small gap = Small().number(interval, 0);
        // timeOfDay() returns a view into clock_, not buf_, because fill() empties buf_ before it
        // copies the arguments.
        texts_.header.fill(buf_, {number.view(), timeOfDay(baseTime, elapsed / 1000), micro.view(), gap.view()});
    }
    block_->append(buf_.view(), header_);
}

QStringView MessageRenderer::timeOfDay(const QDateTime& baseTime, uint64_t elapsedMs)
{
    // QDateTime compares moments, so equal values may still show different clock times in UTC and
    // in local time; the time spec is compared as well.
    if (baseTime != cachedBase_ || baseTime.timeSpec() != cachedBase_.timeSpec()) {
        cachedBase_ = baseTime;
        baseMsOfDay_ = baseTime.time().msecsSinceStartOfDay();
        // Zero sends every time through QDateTime below, which is what an invalid base or zone
        // gets.
        plainUntilMs_ = 0;
        if (baseTime.isValid()) {
            QTimeZone zone;
            switch (baseTime.timeSpec()) {
            case Qt::UTC:
            case Qt::OffsetFromUTC: plainUntilMs_ = std::numeric_limits<uint64_t>::max(); break;
            case Qt::LocalTime: zone = QTimeZone::systemTimeZone(); break;
            case Qt::TimeZone: zone = baseTime.timeZone(); break;
            }
            if (zone.isValid()) {
                // Plain arithmetic holds until the zone's next change of offset.
                const QTimeZone::OffsetData next = zone.nextTransition(baseTime);
                // With a clock change 30 minutes after the base this is 1800000: 1799999 ms is
                // still added plainly, 1800000 ms goes through QDateTime. A zone with no further
                // change has no limit.
                plainUntilMs_ = next.atUtc.isValid() ? uint64_t(qMax<qint64>(baseTime.msecsTo(next.atUtc), 0))
                                                     : std::numeric_limits<uint64_t>::max();
            }
        }
    }
    if (elapsedMs < plainUntilMs_) {
        // fill() sets the length to 12 first, as put_clock() writes through the bare pointer and
        // cannot extend the text.
        clock_.fill(u' ', kClockLength);
        // The remainder carries past midnight: 23:59:59.500 plus 700 ms is 86400200, which leaves
        // 200 and prints 00:00:00.200.
        put_clock(clock_.data(), int((uint64_t(baseMsOfDay_) + elapsedMs) % kMsPerDay));
    } else {
        clock_.clear();
        clock_.append(baseTime.addMSecs(qint64(elapsedMs)).time().toString(QStringLiteral("hh:mm:ss.zzz")));
    }
    // The view holds until the next call, which overwrites clock_.
    return clock_.view();
}

void MessageRenderer::writeCommandWord(uint16_t command)
{
    block_->append(Small().hex4(command).view(), blue_);
    Small fields;
    // Bits 11 to 15, bit 10, bits 5 to 9 and bits 0 to 4, in decimal: 0x0C22 prints as "0C22
    // (01-1-01-02)".
    fields.ch(u' ').ch(u'(').two((command >> 11) & 0x1F).ch(u'-').ch(char16_t(u'0' + ((command >> 10) & 1))).ch(u'-');
    fields.two((command >> 5) & 0x1F).ch(u'-').two(command & 0x1F).ch(u')');
    block_->append(fields.view(), black_);
    block_->newLine();
}

void MessageRenderer::writeStatusWord(uint16_t status, uint16_t errors, bool transfer)
{
    if (mode_ == kModeRemoteTerminal)
        return;
    TextSink& block = *block_;
    block.chop(2);
    // For a transfer between terminals the good bit outweighs the no-answer bit, so the first
    // status is still written as a word.
    const bool answeredTransfer = transfer && transferGood_ != 0 && (errors & transferGood_) != 0;
    if ((errors & kErrorNoAnswer) && !answeredTransfer) {
        block.chop(block.indent() - 2);
        block.append(texts_.noAnswer, red_);
    } else if (!status_has_error(status)) {
        block.append(texts_.cleanLead, black_);
        block.append(Small().hex4(status).ch(u' ').view(), blue_);
        texts_.cleanFlags.fill(buf_, {statusFlags(status, true)});
        block.append(buf_.view(), black_);
    } else {
        block.chop(block.indent() - 2);
        texts_.flagged.fill(buf_, {Small().hex4(status).view(), statusFlags(status, false)});
        block.append(buf_.view(), red_);
    }
    block.newLine();
}

void MessageRenderer::writeDataWords(int count, const uint16_t* words, bool valid)
{
    // A damaged record may claim more words than it holds.
    count = qMin(count, 32);
    // Must come before the fill below, where a count of 0 would ask for -1 characters.
    if (count == 0 || !valid)
        return;
    // Four digits and a space for each word, without the last space: 3 words take 14 characters,
    // with digits at 0, 5 and 10. The spaces are already in place, so the loop writes digits only.
    buf_.fill(u' ', count * 5 - 1);
    char16_t* out = buf_.data();
    for (int i = 0; i < count; ++i)
        put_hex4(out + i * 5, words[i]);
    block_->append(buf_.view(), blue_);
    block_->newLine();
}

void MessageRenderer::writeExtendedInfo(uint16_t errors, uint16_t status)
{
    if (!showExtendedInfo_)
        return;
    block_->chop(block_->indent());
    // The texts and the colour come from the adjusted errors word, while the hex digits printed
    // below are those of the word as recorded.
    const ErrorTexts& texts = errorTexts(effective_errors(errors, status, mode_, 0x408));
    buf_.clear();
    buf_.append(texts.isError ? QLatin1String("!    * ") : QLatin1String("     * "));
    buf_.append(Small().hex4(errors).view());
    buf_.append(texts.joined);
    block_->append(buf_.view(), texts.isError ? red_ : black_);
    block_->newLine();
}

// The texts of the error bits, joined for the errors line; made once per errors word.
const MessageRenderer::ErrorTexts& MessageRenderer::errorTexts(uint16_t errors)
{
    // Messages in a row mostly share their errors word.
    if (lastErrorTexts_ && errors == lastErrors_)
        return *lastErrorTexts_;
    // The errors word alone is enough as the key, because the mode stays the same for the
    // renderer's life.
    auto it = errorTexts_.find(errors);
    if (it == errorTexts_.end()) {
        QStringList texts;
        ErrorTexts entry;
        error_texts(mode_, errors, texts, entry.isError);
        if (!texts.isEmpty())
            entry.joined = QLatin1String(" (") + texts.join(QLatin1String(", ")) + QLatin1Char(')');
        it = errorTexts_.insert(errors, entry); // may move the others: the last one is set anew below
    }
    lastErrors_ = errors;
    // Set after each lookup or insertion, so the shortcut above does not follow a pointer from
    // before the table grew.
    lastErrorTexts_ = &*it;
    return *it;
}

const QString& MessageRenderer::typeName(uint16_t format, uint16_t command)
{
    // The table covers formats 0 to 15. Beyond it the text is made anew each time, and the
    // returned reference shows the new text after the next such call.
    if (format >= 16) {
        otherTypeName_ = message_type_name(format, command);
        return otherTypeName_;
    }
    // Only the checked mode code changes a type line.
    const size_t slot = size_t(format) * 32 + size_t(checked_mode_code(command));
    // Format 4 with mode code 17 is slot 145. The code must lie within 0 to 31, or it would reach
    // into the next format's slots.
    QString& cached = typeNames_[slot];
    if (cached.isNull())
        cached = message_type_name(format, command);
    return cached;
}

QStringView MessageRenderer::statusFlags(uint16_t status, bool withNs)
{
    // The seven flag bits of a status word, packed into an index.
    const unsigned bits = ((status >> 4) & 0x40) | ((status >> 3) & 0x20) | (status & 0x1F);
    // Bit 10 moves to 0x40 and bit 8 to 0x20, above the five low bits: 0x0408 gives 72, or 200
    // with `withNs`. The remaining bits are dropped, so the text must not depend on them.
    QString& cached = statusFlags_[(withNs ? 128 : 0) + bits];
    if (cached.isNull())
        cached = status_flags_text(status, withNs);
    // A filled entry is not changed again, so the view lasts as long as the renderer.
    return cached;
}
