#include "shared/trace/trace_text_export.h"

#include "framework/core/base/text.h"
#include "framework/io/file_errors.h"
#include "shared/trace/message_renderer.h"
#include "shared/trace/progress.h"
#include "shared/trace/trace.h"

#include <QSaveFile>
#include <QTextCodec>

#include <algorithm>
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
// unreadable message, after writing the batches before it.
class SequentialReader {
public:
    SequentialReader(trace::Trace& trace, uint32_t count)
        : trace_(trace), count_(count), block_(std::min(count, kMessagesPerRead))
    {
    }

    // Indices come in increasing order, one after the other.
    const trace::Message& next(uint32_t index)
    {
        if (index - start_ >= filled_) {
            start_ = index;
            filled_ = std::min(kMessagesPerRead, count_ - index);
            whole_ = trace_.readMessages(index, filled_, block_.data());
        }
        trace::Message& message = block_[index - start_];
        if (!whole_ && !trace_.message(index, message))
            throw std::runtime_error(to_std_string(trace_.errorText()));
        return message;
    }

private:
    trace::Trace& trace_;
    const uint32_t count_;
    std::vector<trace::Message> block_;
    uint32_t start_ = 0;
    uint32_t filled_ = 0;
    bool whole_ = false;
};

// Throws when the file has seen an error.
void check_file(const QFileDevice& file)
{
    if (file.error() != QFileDevice::NoError)
        throw mko::utils::QFileError(file);
}

} // namespace

void write_text_lines(const QVector<TextBlock::Line>& lines, int n, QFileDevice& file)
{
    Q_ASSERT(n <= lines.size());
    const Cp1251Table& table = Cp1251Table::instance();
    n = qMin(n, lines.size());
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += lines[i].text.size() + 1;
    QByteArray bytes(total, Qt::Uninitialized);
    char* out = bytes.data();
    const char* codes = table.codes();
    for (int i = 0; i < n; ++i) {
        const QString& text = lines[i].text;
        const ushort* p = reinterpret_cast<const ushort*>(text.constData());
        const int size = text.size();
        for (int k = 0; k < size; ++k)
            out[k] = codes[p[k]];
        out += size;
        *out++ = '\n';
    }
    if (file.write(bytes) != bytes.size() && file.error() == QFileDevice::NoError)
        throw mko::utils::QFileError(QFileDevice::WriteError, file.fileName());
    check_file(file);
}

bool save_trace_as_text(trace::Trace& trace, uint16_t mode, int width, bool showExtendedInfo, QFileDevice& file,
                        trace::IProgress& progress)
{
    TextBlock block(width);
    MessageRenderer renderer(&block, mode);
    renderer.setShowExtendedInfo(showExtendedInfo);

    // Messages added while the export runs are left out.
    const uint32_t n = trace.size();
    const QDateTime baseTime = trace.baseTime();
    progress.setRange(1, int(n));

    // Message 0 and the one before the current give every header its times; each message
    // is read once.
    SequentialReader reader(trace, n);
    trace::Message first;
    trace::Message previous;
    int pending = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const trace::Message& message = reader.next(i);
        if (i == 0)
            first = message;
        const int k = renderer.render_message(i, message, previous, first, baseTime);
        previous = message;

        pending += k;
        if (pending > 100) {
            write_text_lines(block.lines(), pending, file);
            block.clear();
            pending = 0;
        }
        progress.setValue(int(i + 1));
        if (progress.wasCanceled())
            return false;
    }
    if (pending != 0)
        write_text_lines(block.lines(), pending, file);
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
