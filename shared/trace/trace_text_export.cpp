#include "shared/trace/trace_text_export.h"

#include "framework/core/base/text.h"
#include "framework/io/file_errors.h"
#include "shared/text/text_sink.h"
#include "shared/trace/message_renderer.h"
#include "shared/trace/progress.h"
#include "shared/trace/trace.h"

#include <QSaveFile>
#include <QTextCodec>

#include <algorithm>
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

private:
    Cp1251Table() : bytes_(0x10000, '?')
    {
        QString all(0x10000, QLatin1Char('?'));
        for (int u = 0; u < 0x10000; ++u) {
            if (!QChar::isSurrogate(uint(u)))
                all[u] = QChar(ushort(u));
        }
        QByteArray encoded = cp1251_codec()->fromUnicode(all);
        if (encoded.size() == 0x10000) {
            bytes_ = encoded;
        } else { // a codec that writes several bytes for some character: ask per character
            for (int u = 0; u < 0x10000; ++u) {
                const QByteArray one = cp1251_codec()->fromUnicode(QString(all.at(u)));
                bytes_[u] = one.size() == 1 ? one.at(0) : '?';
            }
        }
    }

    QByteArray bytes_;
};

// Messages are read in blocks: a trace file gives them in a few large reads.
constexpr uint32_t kMessagesPerRead = 4096;

// The messages of a trace in order, read a block at a time. When a block cannot be read
// whole, its messages are read one by one, so the export still stops at exactly the
// unreadable message.
class SequentialReader {
public:
    SequentialReader(trace::Trace& trace, uint32_t count)
        : trace_(trace), count_(count), block_(std::min(count, kMessagesPerRead))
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
    trace::Trace& trace_;
    const uint32_t count_;
    std::vector<trace::Message> block_;
    uint32_t start_ = 0;
    uint32_t filled_ = 0;
    bool whole_ = false;
};

// The renderer's lines as the bytes of the text file: each line is encoded as soon as it
// is finished, and no formats are kept. Wrapping follows TextBlock's rule, so the file
// holds the lines the trace view shows.
class FileLines final : public TextSink {
public:
    explicit FileLines(int width) : width_(width), codes_(Cp1251Table::instance().codes())
    {
        bytes_.resize(kTextExportWriteBytes + 4096);
    }

    int lineCount() const override { return finished_ + 1; }
    int indent() const override { return indent_; }

    void newLine() override
    {
        finish(int(line_.size()));
        startLine();
    }

    void append(QStringView text, const TextFormat&) override
    {
        Q_ASSERT(width_ > 1);
        line_.insert(line_.end(), text.utf16(), text.utf16() + text.size());
        formatted_ = true; // a block's line gets a range even for empty text
        while (int(line_.size()) > width_) {
            const QStringView line(line_.data(), qsizetype(line_.size()));
            const TextBlock::Break at = TextBlock::lineBreak(line, width_, indent_);
            if (at.cut >= line.size())
                return; // only the dropped blank lay beyond the width: the line keeps it
            finish(TextBlock::keptLength(line, at.cut));
            // The rest moves to the start of a continuation line of indent_ spaces.
            const int rest = int(line_.size()) - at.cut;
            spare_.assign(size_t(indent_), u' ');
            spare_.append(line_.data() + at.cut, size_t(rest));
            line_.swap(spare_);
        }
    }

    void setIndent(int indent, bool refill) override
    {
        if (refill && finished_ == 0 && !formatted_ && int(line_.size()) == indent_
            && std::all_of(line_.cbegin(), line_.cend(), [](char16_t c) { return c == u' '; }))
            line_.assign(size_t(indent), u' ');
        indent_ = indent;
    }

    void chop(int n) override { line_.resize(n >= int(line_.size()) ? 0 : line_.size() - size_t(n)); }

    // The bytes of the lines finished so far.
    const char* data() const { return bytes_.constData(); }
    int size() const { return used_; }
    // Forgets the finished lines, as TextBlock::clear() does (between messages).
    void clearFinished()
    {
        Q_ASSERT(line_.empty());
        used_ = 0;
        finished_ = 0;
        formatted_ = false;
    }

private:
    void startLine()
    {
        line_.assign(size_t(indent_), u' ');
        formatted_ = false;
    }

    // The first `length` characters of the current line become a finished line.
    void finish(int length)
    {
        if (used_ + length + 1 > bytes_.size())
            bytes_.resize(used_ + length + 1 + 4096);
        char* out = bytes_.data() + used_;
        const char16_t* p = line_.data();
        for (int k = 0; k < length; ++k) {
            const char16_t c = p[k];
            out[k] = c < 0x80 ? char(c) : codes_[c]; // the codec keeps ASCII as it is
        }
        out[length] = '\n';
        used_ += length + 1;
        ++finished_;
    }

    const int width_;
    const char* codes_;
    int indent_ = 0;
    std::u16string line_; // the current line
    std::u16string spare_; // the next line while a line wraps
    bool formatted_ = false; // the current line had text appended
    int finished_ = 0;
    QByteArray bytes_; // the finished lines in bytes_[0, used_)
    int used_ = 0;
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
    const char* codes = Cp1251Table::instance().codes();
    n = qMin(n, lines.size());
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += lines[i].text.size() + 1;
    QByteArray bytes(total, Qt::Uninitialized);
    char* out = bytes.data();
    for (int i = 0; i < n; ++i) {
        const QString& text = lines[i].text;
        const ushort* p = reinterpret_cast<const ushort*>(text.constData());
        const int size = text.size();
        for (int k = 0; k < size; ++k)
            out[k] = codes[p[k]];
        out += size;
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

    // Messages added while the export runs are left out.
    const uint32_t n = trace.size();
    const QDateTime baseTime = trace.baseTime();
    const uint64_t baseMicroseconds = trace.baseMicroseconds();
    progress.setRange(1, int(n));

    // Message 0 and the one before the current give every header its times; each message
    // is read once.
    SequentialReader reader(trace, n);
    trace::Message first;
    trace::Message previous;
    for (uint32_t i = 0; i < n; ++i) {
        const trace::Message* message = reader.next(i);
        if (!message) {
            // The file keeps the whole messages before the unreadable one.
            write_bytes(lines.data(), lines.size(), file);
            throw std::runtime_error(to_std_string(trace.errorText()));
        }
        if (i == 0)
            first = *message;
        renderer.render_message(i, *message, previous, first, baseTime, baseMicroseconds);
        previous = *message;

        if (lines.size() >= kTextExportWriteBytes) {
            write_bytes(lines.data(), lines.size(), file);
            lines.clearFinished();
        }
        progress.setValue(int(i + 1));
        if (progress.wasCanceled())
            return false;
    }
    write_bytes(lines.data(), lines.size(), file);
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
