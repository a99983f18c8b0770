#include "shared/trace/file_trace.h"

#include "framework/core/base/check.h"
#include "framework/core/base/file_error_text.h"
#include "framework/core/base/text.h"
#include "framework/io/file_errors.h"
#include "shared/trace/progress.h"
#include "shared/trace/trace_listing.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtDebug>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

namespace trace {

namespace {

constexpr char kMagic[4] = {'M', 'K', 'O', 'M'};
constexpr int kModeOffset = 4;
constexpr int kVersionOffset = 20;
constexpr int kTimeOffset = 24;
constexpr int kTimeTextLength = 23;
const QString kTimeFormat = QStringLiteral("hh:mm:ss.zzz dd-MM-yyyy");
// Large enough that a run at the bus's full rate writes a few times a second at most.
constexpr int kFlushThreshold = 64 * 1024;

template <typename T>
void put(char* at, T value)
{
    qToLittleEndian(value, at);
}

template <typename T>
T get(const char* at)
{
    return qFromLittleEndian<T>(at);
}

[[noreturn]] void refuse(const QString& text)
{
    throw std::runtime_error(to_std_string(text));
}

} // namespace

FileTrace::FileTrace(QFile& file, uint16_t mode) : file_(file)
{
    std::memcpy(header_.data(), kMagic, sizeof kMagic);
    put<uint32_t>(header_.data() + kVersionOffset, kVersion);
    qDebug("%s: size of header %u, size of message %u", "trace::FileTrace::FileTrace", unsigned(kHeaderSize),
           unsigned(kRecordSize));
    if (file_.size() >= kHeaderSize)
        openExisting();
    else
        startNew(mode);
}

FileTrace::~FileTrace()
{
    QMutexLocker lock(&mutex_);
    flush();
}

void FileTrace::openExisting()
{
    const QString name = file_.fileName();
    if (!file_.seek(0) || file_.read(header_.data(), kHeaderSize) != kHeaderSize)
        throw mko::utils::QFileError(file_);
    if (std::memcmp(header_.data(), kMagic, sizeof kMagic) != 0)
        refuse(tr("Файл %1 поврежден или не содержит трассы").arg(name));
    const uint32_t version = get<uint32_t>(header_.data() + kVersionOffset);
    if (version == 6)
        setMode(kNoMode);
    else if (version == 7)
        setMode(get<uint16_t>(header_.data() + kModeOffset));
    else
        refuse(tr("Файл %1 имеет слишком старую версию, не могу прочитать").arg(name));
    if (header_[kHeaderSize - 1] != 0)
        refuse(tr("Файл %1 поврежден или не содержит трассы").arg(name));

    const QString text = QString::fromLatin1(header_.data() + kTimeOffset, kTimeTextLength);
    baseTime_ = QDateTime::fromString(text, kTimeFormat);
    if (!baseTime_.isValid()) // never set
        baseTime_ = QDateTime(QDate(2000, 1, 1), QTime(0, 0));

    const qint64 records = (file_.size() - kHeaderSize) / kRecordSize;
    // A run cut by a crash or a full disk leaves a partial record: the complete ones
    // before it are still the trace, and the next append overwrites the rest.
    if ((file_.size() - kHeaderSize) % kRecordSize != 0) {
        open_warning_ = tr("Файл %1: последняя запись трассы неполная, прочитано полных записей: %2")
                            .arg(name)
                            .arg(records);
        qWarning("%s", qUtf8Printable(open_warning_));
    }
    count_ = flushed_count_ = uint32_t(qMin<qint64>(records, UINT32_MAX));
    qDebug("%s: count_ %u", "trace::FileTrace::FileTrace", count_);
}

void FileTrace::startNew(uint16_t mode)
{
    setMode(mode);
    if (!file_.isWritable())
        refuse(tr("%1 : файл поврежден или не содержит трассу").arg(file_.fileName()));
    put<uint16_t>(header_.data() + kModeOffset, mode);
    // flush() makes a failure of the disk show here, not at some later write.
    if (file_.write(header_.data(), kHeaderSize) != kHeaderSize || !file_.flush()) {
        // A write cut short sets no error of its own: the disk (or the file's size limit) is full.
        if (file_.error() == QFileDevice::NoError)
            throw mko::utils::QFileError(QFileDevice::ResourceError, file_.fileName());
        throw mko::utils::QFileError(file_);
    }
}

void FileTrace::pack(const Message& m, char* r)
{
    put<uint16_t>(r + 0, m.format);
    put<uint16_t>(r + 2, m.wordCount);
    put<uint16_t>(r + 4, m.command);
    put<uint16_t>(r + 6, m.command2);
    for (int i = 0; i < 32; ++i)
        put<uint16_t>(r + 8 + 2 * i, m.data[i]);
    put<uint16_t>(r + 72, m.status);
    put<uint16_t>(r + 74, m.status2);
    put<uint16_t>(r + 76, m.errors);
    put<uint16_t>(r + 78, m.timeTag);
    put<uint64_t>(r + 80, m.time);
}

void FileTrace::unpack(const char* r, Message& m)
{
    m.format = get<uint16_t>(r + 0);
    m.wordCount = get<uint16_t>(r + 2);
    m.command = get<uint16_t>(r + 4);
    m.command2 = get<uint16_t>(r + 6);
    for (int i = 0; i < 32; ++i)
        m.data[i] = get<uint16_t>(r + 8 + 2 * i);
    m.status = get<uint16_t>(r + 72);
    m.status2 = get<uint16_t>(r + 74);
    m.errors = get<uint16_t>(r + 76);
    m.timeTag = get<uint16_t>(r + 78);
    m.time = get<uint64_t>(r + 80);
}

qint64 FileTrace::sizeOnDisk() const
{
    // Asked of the system: the file object may still hold bytes it could not write.
    struct stat info {};
    if (file_.handle() >= 0 && ::fstat(file_.handle(), &info) == 0)
        return info.st_size;
    return QFileInfo(file_.fileName()).size();
}

bool FileTrace::fail()
{
    setErrorText(file_error_text(file_));
    return false;
}

bool FileTrace::refuseIndex(unsigned index)
{
    setErrorText(QStringLiteral("Внутренняя ошибка, не валидный индекс %1, должно быть от 0 до %2").arg(index).arg(count_));
    return false;
}

bool FileTrace::getMessage(unsigned index, Message& out)
{
    if (index >= count_)
        return refuseIndex(index);
    if (index >= flushed_count_) {
        unpack(pending_.constData() + qint64(index - flushed_count_) * kRecordSize, out);
        return true;
    }
    char record[kRecordSize];
    if (!file_.seek(offsetOf(index)) || file_.read(record, kRecordSize) != kRecordSize)
        return fail();
    unpack(record, out);
    return true;
}

bool FileTrace::getMessages(unsigned first, unsigned count, Message* out)
{
    // Records already in the file, in reads of a bounded size, then those still buffered.
    constexpr unsigned kRecordsPerRead = 4096;
    QByteArray block;
    unsigned k = 0;
    while (k < count && uint64_t(first) + k < flushed_count_) {
        const unsigned n = std::min({count - k, flushed_count_ - (first + k), kRecordsPerRead});
        block.resize(int(n * kRecordSize));
        if (!file_.seek(offsetOf(first + k)) || file_.read(block.data(), block.size()) != block.size())
            return fail();
        for (unsigned j = 0; j < n; ++j)
            unpack(block.constData() + qint64(j) * kRecordSize, out[k + j]);
        k += n;
    }
    for (; k < count; ++k) {
        const uint64_t index = uint64_t(first) + k;
        if (index >= count_)
            return refuseIndex(unsigned(qMin<uint64_t>(index, UINT_MAX)));
        unpack(pending_.constData() + qint64(index - flushed_count_) * kRecordSize, out[k]);
    }
    return true;
}

bool FileTrace::write(const Message& message)
{
    char record[kRecordSize];
    pack(message, record);
    pending_.append(record, kRecordSize);
    ++count_;
    return pending_.size() < kFlushThreshold || flush();
}

bool FileTrace::flush()
{
    if (pending_.isEmpty())
        return true;
    if (file_.seek(offsetOf(flushed_count_)) && file_.write(pending_) == pending_.size() && file_.flush()) {
        flushed_count_ = count_;
        pending_.resize(0); // keeps memory reserved for the next records
        return true;
    }
    // Keep what reached the disk whole; the rest of the batch is lost with the disk space.
    // A write cut short sets no error of its own: the disk (or the file's size limit) is full.
    setErrorText(file_.error() == QFileDevice::NoError ? file_error_text(QFileDevice::ResourceError, file_.fileName())
                                                       : file_error_text(file_));
    const qint64 on_disk = qMax<qint64>(0, (sizeOnDisk() - kHeaderSize) / kRecordSize);
    count_ = flushed_count_ = uint32_t(qBound<qint64>(flushed_count_, on_disk, count_));
    pending_.clear();
    // The part of a record the write got out is no record: the file the recording stopped
    // on ends at its last whole one, as a reader expects of a finished trace.
    if (sizeOnDisk() > offsetOf(count_) && !file_.resize(offsetOf(count_)))
        qWarning("%s: %s", Q_FUNC_INFO, qUtf8Printable(file_error_text(file_)));
    return false;
}

bool FileTrace::setMessageWithoutLockAndSig(unsigned index, const Message& message)
{
    if (index >= count_) {
        setErrorText(QStringLiteral("%1: Невалидный индекс, idx(%2), count_(%3)")
                         .arg(QStringLiteral("trace::FileTrace::setMessageWithoutLockAndSig"))
                         .arg(index)
                         .arg(count_));
        return false;
    }
    if (index >= flushed_count_) {
        pack(message, pending_.data() + qint64(index - flushed_count_) * kRecordSize);
        return true;
    }
    char record[kRecordSize];
    pack(message, record);
    if (!file_.seek(offsetOf(index)) || file_.write(record, kRecordSize) != kRecordSize || !file_.flush())
        return fail();
    return true;
}

bool FileTrace::onChangeBaseTime()
{
    MKO_CHECK(baseTime_.isValid());
    // Written digit by digit, in the form kTimeFormat reads: Qt's formatting goes through the
    // system locale, which is not safe from the watcher's thread while other threads use it
    // (now and then the text came out empty).
    const QDate date = baseTime_.date();
    const QTime time = baseTime_.time();
    char text[kTimeTextLength + 1];
    const int written = std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d %02d-%02d-%04d", time.hour(),
                                      time.minute(), time.second(), time.msec(), date.day(), date.month(), date.year());
    MKO_CHECK(written == kTimeTextLength);
    std::memcpy(header_.data() + kTimeOffset, text, kTimeTextLength);
    header_[kTimeOffset + kTimeTextLength] = 0;
    return save_header();
}

bool FileTrace::save_header()
{
    if (!file_.seek(0))
        return fail();
    qDebug("%s: format[0] %u", "trace::FileTrace::save_header", unsigned(get<uint16_t>(header_.data() + kModeOffset)));
    if (file_.write(header_.data(), kHeaderSize) != kHeaderSize || !file_.flush())
        return fail();
    return true;
}

void FileTrace::copyFrom(Trace& other, IProgress& progress)
{
    if (&other == this)
        return;
    QMutexLocker lock(&mutex_);
    const uint16_t mode = other.mode();
    qDebug("%s from mode %d", "trace::FileTrace::copyFrom", int(mode));
    setMode(mode);
    put<uint16_t>(header_.data() + kModeOffset, mode);
    qDebug("%s: format[0] %u", "trace::FileTrace::copyFrom", unsigned(mode));
    // The records and the base time of one moment: a running ring's move together.
    TraceListing listing(other);
    setBaseTime(listing.baseTime()); // writes the mode and the time into the header

    const uint32_t n = listing.size();
    qDebug("%s: traceSize %u", "trace::FileTrace::copyFrom", n);
    progress.setRange(1, int(n));
    if (auto* file = qobject_cast<FileTrace*>(&other))
        copyRecords(*file, n, progress);
    else
        copyMessages(listing, n, progress);
    if (!flush())
        refuse(errorText());
    lock.unlock();
    emit dataChanged();
}

bool FileTrace::readRecords(unsigned first, unsigned count, char* out)
{
    if (uint64_t(first) + count > count_)
        return refuseIndex(unsigned(qMin<uint64_t>(uint64_t(first) + count, UINT_MAX)));
    const unsigned inFile = first < flushed_count_ ? std::min(count, flushed_count_ - first) : 0;
    if (inFile > 0) {
        const qint64 bytes = qint64(inFile) * kRecordSize;
        if (!file_.seek(offsetOf(first)) || file_.read(out, bytes) != bytes)
            return fail();
    }
    if (inFile < count)
        std::memcpy(out + qint64(inFile) * kRecordSize,
                    pending_.constData() + qint64(first + inFile - flushed_count_) * kRecordSize,
                    size_t(count - inFile) * kRecordSize);
    return true;
}

// Records of another trace file are copied as they are (a record's bytes are the same
// in every trace file), a block at a time, holding the source's mutex only while a block
// is read. A block that cannot be read whole is copied message by message, so the copy
// stops at exactly the unreadable one.
void FileTrace::copyRecords(FileTrace& from, uint32_t n, IProgress& progress)
{
    constexpr uint32_t kRecordsPerBlock = 8192; // 704 KiB: a write a block
    pending_.reserve(int(kRecordsPerBlock) * kRecordSize);
    for (uint32_t first = 0; first < n; first += kRecordsPerBlock) {
        const uint32_t count = std::min(kRecordsPerBlock, n - first);
        const int at = pending_.size();
        pending_.resize(at + int(count) * kRecordSize);
        bool whole = false;
        {
            QMutexLocker source(from.mutex());
            whole = from.readRecords(first, count, pending_.data() + at);
        }
        if (!whole) {
            pending_.resize(at);
            TraceListing listing(from);
            copyMessages(listing, first, first + count, progress);
            if (progress.wasCanceled())
                return;
            continue;
        }
        for (uint32_t k = 0; k < count; ++k) {
            progress.setValue(int(first + k + 1));
            if (progress.wasCanceled()) {
                pending_.resize(at + int(k + 1) * kRecordSize);
                count_ += k + 1;
                return;
            }
        }
        count_ += count;
        if (!flush())
            refuse(errorText());
    }
}

void FileTrace::copyMessages(TraceListing& other, uint32_t n, IProgress& progress)
{
    // The source is read in blocks (a trace gives them under one lock); a block that
    // cannot be read whole is read message by message, so the copy stops at exactly the
    // unreadable one.
    constexpr uint32_t kMessagesPerRead = 4096;
    for (uint32_t first = 0; first < n; first += kMessagesPerRead) {
        copyMessages(other, first, std::min(n, first + kMessagesPerRead), progress);
        if (progress.wasCanceled())
            return;
    }
}

void FileTrace::copyMessages(TraceListing& other, uint32_t first, uint32_t end, IProgress& progress)
{
    // The records go to the file in writes of about a megabyte: nobody reads this trace
    // while it is being made, so they need not reach the file sooner.
    constexpr int kCopyWriteBytes = 1 << 20;
    pending_.reserve(kCopyWriteBytes + kRecordSize);
    const uint32_t count = end - first;
    std::vector<Message> block(count);
    const bool whole = other.readMessages(first, count, block.data());
    for (uint32_t k = 0; k < count; ++k) {
        if (!whole && !other.message(first + k, block[k]))
            refuse(other.errorText());
        const int at = pending_.size();
        pending_.resize(at + kRecordSize);
        pack(block[k], pending_.data() + at);
        ++count_;
        if (pending_.size() >= kCopyWriteBytes && !flush())
            refuse(errorText());
        progress.setValue(int(first + k + 1));
        if (progress.wasCanceled())
            return;
    }
}

} // namespace trace
