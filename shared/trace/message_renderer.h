#pragma once
// The one text form of a bus message, shared by the trace view, the text export and the
// stored-trace viewer: a header with number, time and interval, the command words, the
// message type, the status words, the data words and, on request, the errors word.

#include "shared/text/text_format.h"
#include "shared/trace/message.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

class TextSink;

// Text made up while a message is written, in memory kept from message to message:
// appends are plain copies.
class ScratchText {
public:
    void clear() { size_ = 0; }
    void append(const char16_t* text, int n)
    {
        if (size_ + n > int(data_.size()))
            data_.resize(size_t(size_ + n) * 2);
        std::copy(text, text + n, data_.data() + size_);
        size_ += n;
    }
    void append(QStringView text) { append(text.utf16(), int(text.size())); }
    void append(QLatin1String text)
    {
        clearFrom(size_, text.size());
        char16_t* out = data_.data() + size_ - text.size();
        for (char c : text)
            *out++ = char16_t(uchar(c));
    }
    // The text becomes n copies of c.
    void fill(char16_t c, int n)
    {
        clearFrom(0, n);
        std::fill(data_.data(), data_.data() + n, c);
    }
    char16_t* data() { return data_.data(); }
    QStringView view() const { return QStringView(data_.data(), size_); }

private:
    // Makes room for n characters at `at` and ends the text after them.
    void clearFrom(int at, int n)
    {
        if (at + n > int(data_.size()))
            data_.resize(size_t(at + n) * 2);
        size_ = at + n;
    }

    std::vector<char16_t> data_ = std::vector<char16_t>(256);
    int size_ = 0;
};

namespace trace {
class Trace;
}

class MessageRenderer {
public:
    // mode: 1 bus controller, 2 remote terminal, 4 monitor; it decides which lines a
    // message gets. The block (a TextBlock, or the export's file lines) is written into,
    // never owned.
    MessageRenderer(TextSink* block, unsigned short mode);

    void setShowExtendedInfo(bool on) { showExtendedInfo_ = on; }
    bool showExtendedInfo() const { return showExtendedInfo_; }
    QString errorText() const { return errorText_; }

    // Appends message `index` of the trace to the block and returns the number of complete
    // lines added; -1 when a message cannot be read (nothing appended, errorText() says why).
    int render_trace_message(trace::Trace& trace, unsigned index);

    // The same text for a message the caller already read, given the message before it
    // (unused for index 0) and the trace's base time with its microseconds past the
    // millisecond (Trace::baseMicroseconds). A sequential export reads each message once
    // this way.
    int render_message(unsigned index, const trace::Message& message, const trace::Message& previous,
                       const QDateTime& baseTime, uint64_t baseMicroseconds = 0);

private:
    struct Texts;

    void writeHeader(unsigned index, const trace::Message& message, const trace::Message& previous,
                     const QDateTime& baseTime, uint64_t baseMicroseconds);
    void writeCommandWord(uint16_t command);
    void writeStatusWord(uint16_t status, uint16_t errors, bool transfer);
    void writeDataWords(int count, const uint16_t* words, bool valid);
    void writeExtendedInfo(uint16_t errors, uint16_t status);
    struct ErrorTexts {
        QString joined; // " (text, text)" or empty
        bool isError = false;
    };
    const ErrorTexts& errorTexts(uint16_t errors);
    const QString& typeName(uint16_t format, uint16_t command);
    QStringView timeOfDay(const QDateTime& baseTime, uint64_t elapsedMs);
    QStringView statusFlags(uint16_t status, bool withNs);

    TextSink* block_;
    QString errorText_;
    unsigned short mode_;
    bool showExtendedInfo_ = false;
    uint16_t transferGood_; // the errors bit that says the transfer went through; 0 when the mode has none

    const Texts& texts_;
    const TextFormat black_;
    const TextFormat blue_;
    const TextFormat red_;
    const TextFormat header_;

    // Translated type lines by format (0..15) and mode code, and status flag texts by the
    // flag bits, with and without "НС".
    std::array<QString, 16 * 32> typeNames_;
    std::array<QString, 256> statusFlags_;
    QHash<uint16_t, ErrorTexts> errorTexts_;
    uint16_t lastErrors_ = 0;
    const ErrorTexts* lastErrorTexts_ = nullptr; // in errorTexts_, for lastErrors_
    QString otherTypeName_; // the type line of a format beyond the table
    // Reused while a message is written, so rendering allocates little.
    ScratchText buf_;
    ScratchText clock_;

    // Time of day of base + elapsed: while no change of the UTC offset lies between,
    // it is plain arithmetic on the base's time of day.
    QDateTime cachedBase_;
    int baseMsOfDay_ = 0;
    uint64_t plainUntilMs_ = 0;
};
