#include "shared/trace/message_renderer.h"

#include "shared/text/text_block.h"
#include "shared/trace/render/message_errors.h"
#include "shared/trace/render/message_names.h"
#include "shared/trace/trace.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <limits>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MessageRenderer", text);
}

const char16_t kHexDigits[] = u"0123456789ABCDEF";

void put_hex4(QChar* out, uint16_t word)
{
    out[0] = QChar(kHexDigits[(word >> 12) & 0xF]);
    out[1] = QChar(kHexDigits[(word >> 8) & 0xF]);
    out[2] = QChar(kHexDigits[(word >> 4) & 0xF]);
    out[3] = QChar(kHexDigits[word & 0xF]);
}

QString hex4(uint16_t word)
{
    QString s(4, Qt::Uninitialized);
    put_hex4(s.data(), word);
    return s;
}

// Decimal digits of value, at least `width` of them padded with '0'.
void append_decimal(QString& out, uint64_t value, int width)
{
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i)
        out += QLatin1Char('0');
    while (n > 0)
        out += QChar(digits[--n]);
}

QString decimal(uint64_t value, int width)
{
    QString s;
    append_decimal(s, value, width);
    return s;
}

// Fills %1..%9 of a pattern; the arguments hold no '%' of their own.
QString fill(const QString& pattern, std::initializer_list<QString> args)
{
    QString out;
    out.reserve(pattern.size() + 32);
    const QChar* p = pattern.constData();
    const QChar* end = p + pattern.size();
    for (; p < end; ++p) {
        if (*p == QLatin1Char('%') && p + 1 < end && p[1] >= QLatin1Char('1') && p[1] <= QLatin1Char('9')) {
            const size_t k = size_t(p[1].unicode() - u'1');
            if (k < args.size()) {
                out += *(args.begin() + k);
                ++p;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// hh:mm:ss.zzz of a time of day in milliseconds.
QString clock_text(int ms)
{
    QString s;
    s.reserve(12);
    append_decimal(s, uint64_t(ms / 3600000), 2);
    s += QLatin1Char(':');
    append_decimal(s, uint64_t(ms / 60000 % 60), 2);
    s += QLatin1Char(':');
    append_decimal(s, uint64_t(ms / 1000 % 60), 2);
    s += QLatin1Char('.');
    append_decimal(s, uint64_t(ms % 1000), 3);
    return s;
}

constexpr int kMsPerDay = 86400000;

} // namespace

// The renderer's translated texts, made once.
struct MessageRenderer::Texts {
    QString header = tr("%1 : %2.%3 ИНТЕРВАЛ %4 МКС");
    QString retries = tr("* ВПС %1");
    QString noAnswer = tr("!      ---- (ОО)");
    QString cleanLead = tr("О ");
    QString cleanFlags = tr("(%1)");
    QString flagged = tr("!    О %1 (%2)");

    static const Texts& instance()
    {
        static const Texts texts;
        return texts;
    }
};

MessageRenderer::MessageRenderer(TextBlock* block, unsigned short mode)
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
    return render_message(index, message, previous, first, trace.baseTime());
}

int MessageRenderer::render_message(unsigned index, const trace::Message& m, const trace::Message& previous,
                                    const trace::Message& first, const QDateTime& baseTime)
{
    TextBlock& block = *block_;
    block.setIndent(0, true);
    const int linesBefore = block.lines().size();
    block.setIndent(7, false);

    writeHeader(index, m, previous, first, baseTime);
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
            block.append(fill(texts_.retries, {decimal(uint64_t(retries), 0)}), black_);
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
    return block.lines().size() - linesBefore;
}

void MessageRenderer::writeHeader(unsigned index, const trace::Message& m, const trace::Message& previous,
                                  const trace::Message& first, const QDateTime& baseTime)
{
    QString text;
    if (index == 0) {
        text.reserve(40);
        append_decimal(text, 0, 4);
        text += QLatin1String(" : ");
        text += baseTime.toString(QStringLiteral("hh:mm:ss.zzz.000 dd-MM-yyyy"));
    } else {
        const uint64_t elapsed = m.time - first.time;
        const uint64_t interval = m.time - previous.time;
        text = fill(texts_.header, {decimal(index, 4), timeOfDay(baseTime, elapsed / 1000),
                                    decimal(elapsed % 1000, 3), decimal(interval, 0)});
    }
    block_->append(text, header_);
}

QString MessageRenderer::timeOfDay(const QDateTime& baseTime, uint64_t elapsedMs)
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
    if (elapsedMs < plainUntilMs_)
        return clock_text(int((uint64_t(baseMsOfDay_) + elapsedMs) % kMsPerDay));
    return baseTime.addMSecs(qint64(elapsedMs)).time().toString(QStringLiteral("hh:mm:ss.zzz"));
}

void MessageRenderer::writeCommandWord(uint16_t command)
{
    block_->append(hex4(command), blue_);
    QString fields;
    fields.reserve(14);
    fields += QLatin1String(" (");
    append_decimal(fields, (command >> 11) & 0x1F, 2);
    fields += QLatin1Char('-');
    append_decimal(fields, (command >> 10) & 1, 1);
    fields += QLatin1Char('-');
    append_decimal(fields, (command >> 5) & 0x1F, 2);
    fields += QLatin1Char('-');
    append_decimal(fields, command & 0x1F, 2);
    fields += QLatin1Char(')');
    block_->append(fields, black_);
    block_->newLine();
}

void MessageRenderer::writeStatusWord(uint16_t status, uint16_t errors, bool transfer)
{
    if (mode_ == kModeRemoteTerminal)
        return;
    TextBlock& block = *block_;
    block.chop(2);
    const bool answeredTransfer = transfer && transferGood_ != 0 && (errors & transferGood_) != 0;
    if ((errors & kErrorNoAnswer) && !answeredTransfer) {
        block.chop(block.indent() - 2);
        block.append(texts_.noAnswer, red_);
    } else if (!status_has_error(status)) {
        block.append(texts_.cleanLead, black_);
        block.append(hex4(status) + QLatin1Char(' '), blue_);
        block.append(fill(texts_.cleanFlags, {status_flags_text(status, true)}), black_);
    } else {
        block.chop(block.indent() - 2);
        block.append(fill(texts_.flagged, {hex4(status), status_flags_text(status, false)}), red_);
    }
    block.newLine();
}

void MessageRenderer::writeDataWords(int count, const uint16_t* words, bool valid)
{
    // A damaged record may claim more words than it holds.
    count = qMin(count, 32);
    if (count == 0 || !valid)
        return;
    QString text(count * 5 - 1, QLatin1Char(' '));
    QChar* out = text.data();
    for (int i = 0; i < count; ++i)
        put_hex4(out + i * 5, words[i]);
    block_->append(text, blue_);
    block_->newLine();
}

void MessageRenderer::writeExtendedInfo(uint16_t errors, uint16_t status)
{
    if (!showExtendedInfo_)
        return;
    block_->chop(block_->indent());
    const uint16_t effective = effective_errors(errors, status, mode_, 0x408);
    QStringList texts;
    bool isError = false;
    error_texts(mode_, effective, texts, isError);
    QString line = isError ? QStringLiteral("!    * ") : QStringLiteral("     * ");
    line += hex4(errors);
    if (!texts.isEmpty())
        line += QLatin1String(" (") + texts.join(QLatin1String(", ")) + QLatin1Char(')');
    block_->append(line, isError ? red_ : black_);
    block_->newLine();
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
