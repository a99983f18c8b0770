#include "shared/trace/trace_text_export.h"

#include "framework/core/base/text.h"
#include "framework/io/file_errors.h"
#include "shared/text/text_sink.h"
#include "shared/trace/message_renderer.h"
#include "shared/trace/progress.h"
#include "shared/trace/trace.h"
#include "shared/trace/trace_listing.h"

#include <QSaveFile>
#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <string>
#include <stdexcept>
#include <vector>

namespace {

// Windows-1251 bytes of every UTF-16 code unit, taken once from the program's codec, so
// the export encodes exactly as the codec does without its per-call cost.
class Cp1251Table {
public:
    static const Cp1251Table& instance()
    {
        static const Cp1251Table table;
        return table;
    }
    // One byte for every UTF-16 code unit.
    const char* codes() const { return bytes_.constData(); }
    // Whether the codec keeps ASCII as it is and writes the Cyrillic letters U+0410 to
    // U+044F as 0xC0 to 0xFF, so those can be encoded by arithmetic.
    bool plainCyrillic() const { return plainCyrillic_; }

private:
    Cp1251Table() : bytes_(0x10000, '?')
    {
        // Asked a block at a time (asking character by character costs the codec a
        // converter each). The codec writes at most one byte a character, none for a few
        // it skips: a block that comes back as long as it went in is one byte each; the
        // others are asked character by character, and a skipped character becomes '?'.
        constexpr int kBlock = 256;
        QString block(kBlock, QLatin1Char('?'));
        for (int first = 0; first < 0x10000; first += kBlock) {
            for (int k = 0; k < kBlock; ++k) {
                const uint u = uint(first + k);
                block[k] = QChar::isSurrogate(u) ? QLatin1Char('?') : QChar(ushort(u));
            }
            const QByteArray encoded = cp1251_codec()->fromUnicode(block);
            if (encoded.size() == kBlock) {
                std::memcpy(bytes_.data() + first, encoded.constData(), kBlock);
                continue;
            }
            for (int k = 0; k < kBlock; ++k) {
                const QByteArray one = cp1251_codec()->fromUnicode(QString(block.at(k)));
                bytes_[first + k] = one.size() == 1 ? one.at(0) : '?';
            }
        }
        plainCyrillic_ = true;
        for (int u = 0; u < 0x80; ++u)
            plainCyrillic_ = plainCyrillic_ && bytes_[u] == char(u);
        for (int u = kCyrillicFirst; u < kCyrillicFirst + 0x40; ++u)
            plainCyrillic_ = plainCyrillic_ && uchar(bytes_[u]) == u - kCyrillicShift;
    }

public:
    static constexpr int kCyrillicFirst = 0x410;
    static constexpr int kCyrillicShift = 0x410 - 0xC0;

private:
    QByteArray bytes_;
    bool plainCyrillic_ = false;
};

// Messages are read in blocks: a trace file gives them in a few large reads.
constexpr uint32_t kMessagesPerRead = 4096;

// The messages of a trace in order, read a block at a time. When a block cannot be read
// whole, its messages are read one by one, so the export still stops at exactly the
// unreadable message.
class SequentialReader {
public:
    explicit SequentialReader(trace::TraceListing& trace)
        : trace_(trace), count_(trace.size()), block_(std::min(count_, kMessagesPerRead))
    {
    }

    // Indices come in increasing order, one after the other. Null when the message
    // cannot be read (the trace's error text says why).
    const trace::Message* next(uint32_t index)
    {
        if (index - start_ >= filled_) {
            start_ = index;
            filled_ = std::min(kMessagesPerRead, count_ - index);
            whole_ = trace_.readMessages(index, filled_, block_.data());
        }
        trace::Message& message = block_[index - start_];
        if (!whole_ && !trace_.message(index, message))
            return nullptr;
        return &message;
    }

private:
    trace::TraceListing& trace_;
    const uint32_t count_;
    std::vector<trace::Message> block_;
    uint32_t start_ = 0;
    uint32_t filled_ = 0;
    bool whole_ = false;
};

void write_bytes(const char* bytes, int size, QFileDevice& file);

// Windows-1251 bytes of n UTF-16 code units. Runs of ASCII and basic Cyrillic letters
// (nearly all of the text) are encoded by arithmetic, 64 characters at a time in loops
// the compiler turns into vector instructions; other characters are looked up in the
// codec's table.
void encode_cp1251(const char16_t* text, int n, char* out)
{
    const Cp1251Table& table = Cp1251Table::instance();
    const char* codes = table.codes();
    int k = 0;
    if (table.plainCyrillic()) {
        constexpr int kRun = 64;
        constexpr char16_t kFirst = Cp1251Table::kCyrillicFirst;
        // A letter's low byte 0x10..0x4F plus its high byte 4 times 0x2C gives 0xC0..0xFF;
        // ASCII has high byte 0.
        constexpr char16_t kHighByteStep = 0x2C;
        static_assert(((kFirst & 0xFF) + (kFirst >> 8) * kHighByteStep) == 0xC0, "А is 0xC0");
        for (; k + kRun <= n; k += kRun) {
            const char16_t* t = text + k;
            // Non-zero when some character is neither ASCII (below 0x80) nor a basic
            // Cyrillic letter (kFirst + 0 .. 0x3F).
            char16_t other = 0;
            for (int j = 0; j < kRun; ++j) {
                const char16_t aboveAscii = char16_t(t[j] >> 7);
                const char16_t offLetters = char16_t(char16_t(t[j] - kFirst) >> 6);
                other |= aboveAscii < offLetters ? aboveAscii : offLetters;
            }
            if (other == 0) {
                for (int j = 0; j < kRun; ++j)
                    out[k + j] = char(t[j] + (t[j] >> 8) * kHighByteStep);
            } else {
                for (int j = 0; j < kRun; ++j)
                    out[k + j] = codes[t[j]];
            }
        }
    }
    for (; k < n; ++k)
        out[k] = codes[text[k]];
}

// The renderer's lines as the text of the file, without formats: finished lines, each
// followed by '\n', then the current line, all in one buffer, where the renderer's
// appends land in place. Wrapping follows TextBlock's rule, so the file holds the lines
// the trace view shows. The finished lines go to the file as Windows-1251 bytes in
// large writes.
class FileLines final : public TextSink {
public:
    explicit FileLines(int width) : width_(width)
    {
        text_.resize(kTextExportWriteBytes + 4096);
        bytes_.resize(kTextExportWriteBytes + 4096);
    }

    int lineCount() const override { return finished_ + 1; }
    int indent() const override { return indent_; }

    void newLine() override
    {
        reserve(end_ + 1 + indent_);
        text_[end_] = u'\n';
        ++finished_;
        lineStart_ = end_ + 1;
        end_ = lineStart_;
        startLine(indent_);
    }

    void append(QStringView text, const TextFormat&) override
    {
        Q_ASSERT(width_ > 1);
        reserve(end_ + int(text.size()));
        std::copy(text.utf16(), text.utf16() + text.size(), text_.data() + end_);
        end_ += int(text.size());
        formatted_ = true; // a block's line gets a range even for empty text
        while (end_ - lineStart_ > width_) {
            const QStringView line(text_.data() + lineStart_, end_ - lineStart_);
            const TextBlock::Break at = TextBlock::lineBreak(line, width_, indent_);
            if (at.cut >= line.size())
                return; // only the dropped blank lay beyond the width: the line keeps it
            // The line keeps its head; the rest moves to a continuation line of indent_
            // spaces.
            const int kept = TextBlock::keptLength(line, at.cut);
            const int rest = int(line.size()) - at.cut;
            const int next = lineStart_ + kept + 1;
            reserve(next + indent_ + rest);
            char16_t* t = text_.data();
            std::memmove(t + next + indent_, t + lineStart_ + at.cut, size_t(rest) * sizeof(char16_t));
            t[lineStart_ + kept] = u'\n';
            std::fill(t + next, t + next + indent_, u' ');
            ++finished_;
            lineStart_ = next;
            end_ = next + indent_ + rest;
        }
    }

    void setIndent(int indent, bool refill) override
    {
        const char16_t* line = text_.data() + lineStart_;
        if (refill && finished_ == 0 && !formatted_ && end_ - lineStart_ == indent_
            && std::all_of(line, line + indent_, [](char16_t c) { return c == u' '; })) {
            end_ = lineStart_;
            startLine(indent);
        }
        indent_ = indent;
    }

    void chop(int n) override { end_ = n >= end_ - lineStart_ ? lineStart_ : end_ - n; }

    // The characters of the lines finished so far (one byte each in the file).
    int finishedSize() const { return lineStart_; }

    // Writes the finished lines and forgets them, as TextBlock::clear() does (between
    // messages, when the current line is empty).
    void writeFinished(QFileDevice& file)
    {
        Q_ASSERT(end_ == lineStart_);
        encode_cp1251(text_.data(), lineStart_, bytes_.data());
        write_bytes(bytes_.constData(), lineStart_, file);
        lineStart_ = end_ = 0;
        finished_ = 0;
        formatted_ = false;
    }

private:
    void reserve(int size)
    {
        if (size_t(size) > text_.size()) {
            text_.resize(size_t(size) + 4096);
            bytes_.resize(int(text_.size()));
        }
    }

    void startLine(int indent)
    {
        reserve(lineStart_ + indent);
        std::fill(text_.data() + lineStart_, text_.data() + lineStart_ + indent, u' ');
        end_ = lineStart_ + indent;
        formatted_ = false;
    }

    const int width_;
    int indent_ = 0;
    // The finished lines in text_[0, lineStart_), the current one in text_[lineStart_, end_).
    std::vector<char16_t> text_;
    int lineStart_ = 0;
    int end_ = 0;
    bool formatted_ = false; // the current line had text appended
    int finished_ = 0;
    QByteArray bytes_; // the file's bytes of the finished lines
};

// Throws when the file has seen an error.
void check_file(const QFileDevice& file)
{
    if (file.error() != QFileDevice::NoError)
        throw mko::utils::QFileError(file);
}

void write_bytes(const char* bytes, int size, QFileDevice& file)
{
    if (size == 0)
        return;
    if (file.write(bytes, size) != size && file.error() == QFileDevice::NoError)
        throw mko::utils::QFileError(QFileDevice::WriteError, file.fileName());
    check_file(file);
}

} // namespace

void write_text_lines(const QVector<TextBlock::Line>& lines, int n, QFileDevice& file)
{
    Q_ASSERT(n <= lines.size());
    n = qMin(n, lines.size());
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += lines[i].text.size() + 1;
    QByteArray bytes(total, Qt::Uninitialized);
    char* out = bytes.data();
    for (int i = 0; i < n; ++i) {
        const QString& text = lines[i].text;
        encode_cp1251(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), out);
        out += text.size();
        *out++ = '\n';
    }
    write_bytes(bytes.constData(), bytes.size(), file);
}

bool save_trace_as_text(trace::Trace& trace, uint16_t mode, int width, bool showExtendedInfo, QFileDevice& file,
                        trace::IProgress& progress)
{
    FileLines lines(width);
    MessageRenderer renderer(&lines, mode);
    renderer.setShowExtendedInfo(showExtendedInfo);

    // Messages added while the export runs are left out; the records and the base time are
    // those of one moment.
    trace::TraceListing listing(trace);
    const uint32_t n = listing.size();
    const QDateTime& baseTime = listing.baseTime();
    const uint64_t baseMicroseconds = listing.baseMicroseconds();
    progress.setRange(1, int(n));

    // The message before the current gives every header its interval; each message is read
    // once.
    SequentialReader reader(listing);
    trace::Message previous;
    for (uint32_t i = 0; i < n; ++i) {
        const trace::Message* message = reader.next(i);
        if (!message) {
            // The file keeps the whole messages before the unreadable one.
            lines.writeFinished(file);
            throw std::runtime_error(to_std_string(listing.errorText()));
        }
        renderer.render_message(i, *message, previous, baseTime, baseMicroseconds);
        previous = *message;

        if (lines.finishedSize() >= kTextExportWriteBytes)
            lines.writeFinished(file);
        progress.setValue(int(i + 1));
        if (progress.wasCanceled())
            return false;
    }
    lines.writeFinished(file);
    if (!file.flush())
        throw mko::utils::QFileError(file);
    check_file(file);
    return true;
}

bool export_trace_as_text(trace::Trace& trace, uint16_t mode, int width, bool showExtendedInfo,
                          const QString& fileName, trace::IProgress& progress)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw mko::utils::QFileError(file);
    if (!save_trace_as_text(trace, mode, width, showExtendedInfo, file, progress)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        throw mko::utils::QFileError(file);
    return true;
}
