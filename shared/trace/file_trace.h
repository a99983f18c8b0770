#pragma once
// A trace kept in a trace file: a 48-byte header ("MKOM", the device mode, the format
// version and the base time as text) followed by one 88-byte record per message. The
// format is shared with every other installation, so its bytes never change.
//
// Appended records collect in a buffer and reach the file in large writes (at the end of
// each watcher poll, when the buffer is full, and when the trace goes); reads see them
// at once. Offsets are 64-bit, so traces beyond 4 GiB work.

#include "shared/trace/trace.h"

#include <QByteArray>

#include <array>

class QFile;

namespace trace {

class IProgress;
class TraceListing;

class FileTrace : public GrowingTrace {
    Q_OBJECT
public:
    static constexpr int kHeaderSize = 48;
    static constexpr int kRecordSize = 88;
    static constexpr uint32_t kVersion = 7;

    // A file of 48 bytes or more is opened as the trace it holds (`mode` is ignored);
    // a smaller one is started as a new trace of `mode`. Throws std::runtime_error, or
    // mko::utils::QFileError when the header cannot be read or written. The caller owns
    // the open file and keeps it open for the life of the trace.
    FileTrace(QFile& file, uint16_t mode);
    ~FileTrace() override;

    bool write(const Message& message) override;
    bool setMessageWithoutLockAndSig(unsigned index, const Message& message) override;
    bool flush() override;

    // Writes the 48 header bytes at offset 0.
    bool save_header();
    // Makes this trace a copy of `other`, reporting progress and stopping when the user
    // cancels; throws std::runtime_error when a message cannot be read or written.
    void copyFrom(Trace& other, IProgress& progress);

    // What opening noticed without refusing the file (a partial last record), or empty.
    QString openWarning() const { return open_warning_; }

    // The record bytes of a message and back; the bytes a record does not store stay.
    static void pack(const Message& message, char* record);
    static void unpack(const char* record, Message& message);

protected:
    bool getMessage(unsigned index, Message& out) override;
    bool getMessages(unsigned first, unsigned count, Message* out) override;
    bool onChangeBaseTime() override;

private:
    static qint64 offsetOf(uint64_t index) { return kHeaderSize + qint64(index) * kRecordSize; }
    void openExisting();
    void startNew(uint16_t mode);
    bool fail();
    bool refuseIndex(unsigned index);
    // The record bytes of messages first .. first + count - 1 into out; the mutex is held.
    bool readRecords(unsigned first, unsigned count, char* out);
    // Parts of copyFrom: from another trace file, and from any trace (all its n messages,
    // or those from first to before end).
    void copyRecords(FileTrace& from, uint32_t n, IProgress& progress);
    void copyMessages(TraceListing& other, uint32_t n, IProgress& progress);
    void copyMessages(TraceListing& other, uint32_t first, uint32_t end, IProgress& progress);
    qint64 sizeOnDisk() const;

    QFile& file_;
    std::array<char, kHeaderSize> header_{};
    // Records count_ - pending/88 .. count_ - 1, not yet written to the file.
    QByteArray pending_;
    uint32_t flushed_count_ = 0;
    QString open_warning_;
};

} // namespace trace
