#include "shared/trace/message_renderer.h"

#include "shared/text/text_sink.h"
#include "shared/trace/render/message_errors.h"
#include "shared/trace/render/message_names.h"
#include "shared/trace/trace.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <QVector>

#include <limits>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MessageRenderer", text);
}

const char16_t kHexDigits[] = u"0123456789ABCDEF";

void put_hex4(char16_t* out, uint16_t word)
{
    out[0] = kHexDigits[(word >> 12) & 0xF];
    out[1] = kHexDigits[(word >> 8) & 0xF];
    out[2] = kHexDigits[(word >> 4) & 0xF];
    out[3] = kHexDigits[word & 0xF];
}

// Decimal digits of value, at least `width` of them padded with '0'; returns the count.
int put_decimal(char16_t* out, uint64_t value, int width)
{
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    int k = 0;
    for (int i = n; i < width; ++i)
        out[k++] = u'0';
    while (n > 0)
        out[k++] = digits[--n];
    return k;
}

// A few characters formatted on the stack, handed on as a view.
struct Small {
    char16_t text[32];
    int size = 0;

    Small& hex4(uint16_t word)
    {
        put_hex4(text + size, word);
        size += 4;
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
    QStringView view() const { return QStringView(text, size); }
};

// A translated text with %1..%9, cut once into literal pieces and argument slots, so
// filling it is a few appends.
class Pattern {
public:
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
    void fill(std::u16string& out, std::initializer_list<QStringView> args) const
    {
        out.clear();
        const char16_t* text = reinterpret_cast<const char16_t*>(text_.utf16());
        for (const Piece& piece : pieces_) {
            if (piece.arg >= 0 && size_t(piece.arg) < args.size()) {
                const QStringView arg = *(args.begin() + piece.arg);
                out.append(arg.utf16(), size_t(arg.size()));
            } else {
                out.append(text + piece.start, size_t(piece.length));
            }
        }
    }

private:
    struct Piece {
        int start;
        int length;
        int arg; // -1: the literal text from start
    };
    QString text_;
    QVector<Piece> pieces_;
};

// hh:mm:ss.zzz of a time of day in milliseconds.
Small clock_text(int ms)
{
    Small s;
    s.number(uint64_t(ms / 3600000), 2).ch(u':').number(uint64_t(ms / 60000 % 60), 2).ch(u':');
    s.number(uint64_t(ms / 1000 % 60), 2).ch(u'.').number(uint64_t(ms % 1000), 3);
    return s;
}

constexpr int kMsPerDay = 86400000;

QStringView view(const std::u16string& text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

void append(std::u16string& out, QStringView text)
{
    out.append(text.utf16(), size_t(text.size()));
}

void append(std::u16string& out, QLatin1String text)
{
    for (char c : text)
        out.push_back(char16_t(uchar(c)));
}

} // namespace

// The renderer's translated texts, made once.
struct MessageRenderer::Texts {
    Pattern header{tr("%1 : %2.%3 ИНТЕРВАЛ %4 МКС")};
    Pattern retries{tr("* ВПС %1")};
    QString noAnswer = tr("!      ---- (ОО)");
    QString cleanLead = tr("О ");
    Pattern cleanFlags{tr("(%1)")};
    Pattern flagged{tr("!    О %1 (%2)")};

    static const Texts& instance()
    {
        static const Texts texts;
        return texts;
    }
};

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

int MessageRenderer::render_trace_message(trace::Trace& trace, unsigned index)
{
    block_->setIndent(0, true);
    trace::Message message;
    trace::Message previous;
    trace::Message first;
    if (!trace.message(index, message)
        || (index > 0 && (!trace.message(index - 1, previous) || !trace.message(0, first)))) {
        errorText_ = trace.errorText();
        return -1;
    }
    return render_message(index, message, previous, first, trace.baseTime(), trace.baseMicroseconds());
}

int MessageRenderer::render_message(unsigned index, const trace::Message& m, const trace::Message& previous,
                                    const trace::Message& first, const QDateTime& baseTime, uint64_t baseMicroseconds)
{
    TextSink& block = *block_;
    block.setIndent(0, true);
    const int linesBefore = block.lineCount();
    block.setIndent(7, false);

    writeHeader(index, m, previous, first, baseTime, baseMicroseconds);
    block.setIndent(5, true);
    block.newLine();

    const uint16_t format = m.format;
    const uint16_t errors = m.errors;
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
        if (checked_mode_code(m.command) == 18)
            broadcastLike = true;
        break;
    case 9: broadcastLike = true; break;
    default: break;
    }

    block.append(typeName(format, m.command), black_);

    if (mode_ == kModeBusController) {
        const int retries = (errors & kErrorRetryTwice) ? 2 : (errors & kErrorRetryOnce) ? 1 : 0;
        if (retries != 0) {
            block.setIndent(5, false);
            block.newLine();
            texts_.retries.fill(buf_, {Small().number(uint64_t(retries), 0).view()});
            block.append(view(buf_), black_);
            block.setIndent(7, false);
        }
    }
    block.newLine();

    const bool notMonitorOrGood = mode_ != kModeMonitor || good;
    if (format == 2)
        writeStatusWord(m.status, errors, false);
    else if (format == 3 || format == 11)
        writeStatusWord(m.status, errors, true);
    else if ((format == 4 || format == 6) && notMonitorOrGood)
        writeStatusWord(m.status, errors, false);

    const bool hiddenByStatus = !broadcastLike && mode_ != kModeRemoteTerminal && status_has_error(m.status);
    const bool hiddenByNoAnswer = !dataWithoutAnswer && (errors & kErrorNoAnswer) != 0;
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
                                  const trace::Message& first, const QDateTime& baseTime, uint64_t baseMicroseconds)
{
    if (index == 0) {
        buf_.clear();
        append(buf_, QLatin1String("0000 : "));
        if (baseMicroseconds == 0) {
            append(buf_, baseTime.toString(QStringLiteral("hh:mm:ss.zzz.000 dd-MM-yyyy")));
        } else {
            append(buf_, baseTime.toString(QStringLiteral("hh:mm:ss.zzz.")));
            append(buf_, Small().number(baseMicroseconds % 1000, 3).view());
            append(buf_, baseTime.toString(QStringLiteral(" dd-MM-yyyy")));
        }
    } else {
        const uint64_t elapsed = m.time - first.time + baseMicroseconds;
        const uint64_t interval = m.time - previous.time;
        const Small number = Small().number(index, 4);
        const Small micro = Small().number(elapsed % 1000, 3);
        const Small gap = Small().number(interval, 0);
        texts_.header.fill(buf_, {number.view(), timeOfDay(baseTime, elapsed / 1000), micro.view(), gap.view()});
    }
    block_->append(view(buf_), header_);
}

QStringView MessageRenderer::timeOfDay(const QDateTime& baseTime, uint64_t elapsedMs)
{
    if (baseTime != cachedBase_ || baseTime.timeSpec() != cachedBase_.timeSpec()) {
        cachedBase_ = baseTime;
        baseMsOfDay_ = baseTime.time().msecsSinceStartOfDay();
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
                plainUntilMs_ = next.atUtc.isValid() ? uint64_t(qMax<qint64>(baseTime.msecsTo(next.atUtc), 0))
                                                     : std::numeric_limits<uint64_t>::max();
            }
        }
    }
    if (elapsedMs < plainUntilMs_) {
        const Small clock = clock_text(int((uint64_t(baseMsOfDay_) + elapsedMs) % kMsPerDay));
        clock_.assign(clock.text, size_t(clock.size));
    } else {
        clock_.clear();
        append(clock_, baseTime.addMSecs(qint64(elapsedMs)).time().toString(QStringLiteral("hh:mm:ss.zzz")));
    }
    return view(clock_);
}

void MessageRenderer::writeCommandWord(uint16_t command)
{
    block_->append(Small().hex4(command).view(), blue_);
    Small fields;
    fields.ch(u' ').ch(u'(').number((command >> 11) & 0x1F, 2).ch(u'-').number((command >> 10) & 1, 1).ch(u'-');
    fields.number((command >> 5) & 0x1F, 2).ch(u'-').number(command & 0x1F, 2).ch(u')');
    block_->append(fields.view(), black_);
    block_->newLine();
}

void MessageRenderer::writeStatusWord(uint16_t status, uint16_t errors, bool transfer)
{
    if (mode_ == kModeRemoteTerminal)
        return;
    TextSink& block = *block_;
    block.chop(2);
    const bool answeredTransfer = transfer && transferGood_ != 0 && (errors & transferGood_) != 0;
    if ((errors & kErrorNoAnswer) && !answeredTransfer) {
        block.chop(block.indent() - 2);
        block.append(texts_.noAnswer, red_);
    } else if (!status_has_error(status)) {
        block.append(texts_.cleanLead, black_);
        block.append(Small().hex4(status).ch(u' ').view(), blue_);
        texts_.cleanFlags.fill(buf_, {statusFlags(status, true)});
        block.append(view(buf_), black_);
    } else {
        block.chop(block.indent() - 2);
        texts_.flagged.fill(buf_, {Small().hex4(status).view(), statusFlags(status, false)});
        block.append(view(buf_), red_);
    }
    block.newLine();
}

void MessageRenderer::writeDataWords(int count, const uint16_t* words, bool valid)
{
    // A damaged record may claim more words than it holds.
    count = qMin(count, 32);
    if (count == 0 || !valid)
        return;
    buf_.assign(size_t(count * 5 - 1), u' ');
    char16_t* out = &buf_[0];
    for (int i = 0; i < count; ++i)
        put_hex4(out + i * 5, words[i]);
    block_->append(view(buf_), blue_);
    block_->newLine();
}

void MessageRenderer::writeExtendedInfo(uint16_t errors, uint16_t status)
{
    if (!showExtendedInfo_)
        return;
    block_->chop(block_->indent());
    const ErrorTexts& texts = errorTexts(effective_errors(errors, status, mode_, 0x408));
    buf_.clear();
    append(buf_, texts.isError ? QLatin1String("!    * ") : QLatin1String("     * "));
    append(buf_, Small().hex4(errors).view());
    append(buf_, texts.joined);
    block_->append(view(buf_), texts.isError ? red_ : black_);
    block_->newLine();
}

// The texts of the error bits, joined for the errors line; made once per errors word.
const MessageRenderer::ErrorTexts& MessageRenderer::errorTexts(uint16_t errors)
{
    auto it = errorTexts_.find(errors);
    if (it == errorTexts_.end()) {
        QStringList texts;
        ErrorTexts entry;
        error_texts(mode_, errors, texts, entry.isError);
        if (!texts.isEmpty())
            entry.joined = QLatin1String(" (") + texts.join(QLatin1String(", ")) + QLatin1Char(')');
        it = errorTexts_.insert(errors, entry);
    }
    return *it;
}

QString MessageRenderer::typeName(uint16_t format, uint16_t command)
{
    if (format >= 16)
        return message_type_name(format, command);
    // Only the checked mode code changes a type line.
    const size_t slot = size_t(format) * 32 + size_t(checked_mode_code(command));
    QString& cached = typeNames_[slot];
    if (cached.isNull())
        cached = message_type_name(format, command);
    return cached;
}

QStringView MessageRenderer::statusFlags(uint16_t status, bool withNs)
{
    // The seven flag bits of a status word, packed into an index.
    const unsigned bits = ((status >> 4) & 0x40) | ((status >> 3) & 0x20) | (status & 0x1F);
    QString& cached = statusFlags_[(withNs ? 128 : 0) + bits];
    if (cached.isNull())
        cached = status_flags_text(status, withNs);
    return cached;
}
