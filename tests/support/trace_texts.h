#pragma once
// A trace saved as text, read back record by record as a user reads it: each record's command
// word, its time of day and the data words it shows.

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTextCodec>
#include <QTime>

#include <cstdint>
#include <vector>

namespace fixture {

// One record of a trace's text: its command word, its time (microseconds since the epoch, from
// the time of day its header shows) and the data words it shows (none where they are hidden); the
// interval its header shows from the record before (ИНТЕРВАЛ), -1 on the first.
struct TextRecord {
    uint16_t command = 0;
    int64_t atUs = 0;
    std::vector<uint16_t> words;
    int64_t intervalUs = -1;
};

// The records of a trace saved as text; false with `failure` where the text is not one.
inline bool read_trace_text(const QString& file, std::vector<TextRecord>& records, QString& failure)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        failure = QStringLiteral("no text %1").arg(file);
        return false;
    }
    const QString text = QTextCodec::codecForName("Windows-1251")->toUnicode(in.readAll());
    static const QRegularExpression header(
        QStringLiteral("^([0-9]{4,}) :\\s*([0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3})\\.([0-9]{3})(?: ([0-9]{2}-[0-9]{2}-[0-9]{4}))?"
                       "(?: ИНТЕРВАЛ ([0-9]+) МКС)?"));
    static const QRegularExpression command(QStringLiteral("^[! ]\\s*[AАBБ] ([0-9A-F]{4}) "));
    static const QRegularExpression data(QStringLiteral("^\\s*[0-9A-F]{4}( [0-9A-F]{4})*\\s*$"));
    records.clear();
    QDate day;
    int64_t previousUs = 0;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch head = header.match(line);
        if (head.hasMatch()) {
            if (head.captured(1).toInt() != int(records.size())) {
                failure = QStringLiteral("%1: record %2 numbered %3").arg(file).arg(records.size()).arg(head.captured(1));
                return false;
            }
            if (records.empty())
                day = QDate::fromString(head.captured(4), QStringLiteral("dd-MM-yyyy"));
            const QTime time = QTime::fromString(head.captured(2), QStringLiteral("hh:mm:ss.zzz"));
            if (!day.isValid() || !time.isValid()) {
                failure = QStringLiteral("%1: record %2 has no time: %3").arg(file).arg(records.size()).arg(line);
                return false;
            }
            int64_t atUs = QDateTime(day, time).toMSecsSinceEpoch() * 1000 + head.captured(3).toInt();
            if (atUs < previousUs) { // past midnight
                day = day.addDays(1);
                atUs += int64_t(86400) * 1000000;
            }
            previousUs = atUs;
            records.push_back({0, atUs, {}, head.captured(5).isEmpty() ? -1 : head.captured(5).toLongLong()});
            continue;
        }
        if (records.empty())
            continue;
        TextRecord& record = records.back();
        // A narrow text wraps the header's interval onto a line of its own.
        static const QRegularExpression interval(QStringLiteral("^\\s*ИНТЕРВАЛ ([0-9]+) МКС\\s*$"));
        const QRegularExpressionMatch wrapped = interval.match(line);
        if (wrapped.hasMatch() && record.command == 0 && record.intervalUs < 0) {
            record.intervalUs = wrapped.captured(1).toLongLong();
            continue;
        }
        const QRegularExpressionMatch word = command.match(line);
        if (word.hasMatch() && record.command == 0) {
            record.command = quint16(word.captured(1).toUInt(nullptr, 16));
            continue;
        }
        if (record.command != 0 && data.match(line).hasMatch())
            for (const QString& w : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                record.words.push_back(quint16(w.toUInt(nullptr, 16)));
    }
    return true;
}

} // namespace fixture
