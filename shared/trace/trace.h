#pragma once
// A trace: the ordered bus messages one device saw while it ran. The watcher thread
// fills it and views, export, search and statistics read it; every operation takes
// the trace's recursive mutex, and a writer holds it for a whole batch of messages.

#include "shared/trace/message.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>

#include <cstdint>

namespace trace {

class SearchCriteria;

// Device modes a trace belongs to.
enum TraceMode : uint16_t { kNoMode = 0, kBcMode = 1, kRtMode = 2, kMtMode = 4 };

class Trace : public QObject {
    Q_OBJECT
public:
    explicit Trace(uint16_t mode, QObject* parent = nullptr);
    ~Trace() override;

    // The records a reader lists: all that were kept, but for the newest ones whose words are not
    // confirmed yet (unconfirmed()).
    uint32_t size() const;
    uint16_t mode() const;
    QDateTime baseTime() const;
    QString errorText() const;
    // Stores the new base time, then lets the trace keep it (a file writes its header);
    // the new time stays even when keeping it failed.
    bool setBaseTime(const QDateTime& time);
    // Message `index` with its time and marks; false with the error text on failure.
    bool message(unsigned index, Message& out);
    // Messages `first` to `first + count - 1` into out[0] to out[count - 1], under one
    // lock (and, for a file, in a few large reads); false with the error text when one
    // of them cannot be read.
    bool readMessages(unsigned first, unsigned count, Message* out);

    // The first index from `from` on whose message the criterion accepts, or -1, among the
    // messages the trace held when the scan started. Reads in blocks and holds the mutex
    // only while it reads one; throws std::runtime_error with the error text when a
    // message cannot be read.
    int findMessage(unsigned from, const SearchCriteria& criteria);

    // Microseconds of the base time past its millisecond: a stack ring's base time is its
    // oldest message's time, to the microsecond; 0 for the others.
    virtual uint64_t baseMicroseconds() const { return 0; }

    // Guards the trace's state and its subclass's messages; recursive, because
    // operations that hold it call others that take it again.
    QRecursiveMutex* mutex() const { return &mutex_; }

    // The newest records kept whose data words a message the watcher has not read yet may have
    // replaced before they were read: readers list them only once the watcher's next batch has
    // confirmed their words or marked them superseded. Set by the watcher with the mutex held.
    void setUnconfirmed(uint32_t newest) { unconfirmed_ = newest; }
    uint32_t unconfirmed() const { return unconfirmed_; }
    // Every record kept, the unconfirmed ones too: the watcher's count. Called with the mutex held.
    uint32_t storedCount() const { return count_; }
    // Whether records once listed may move to other indices (a ring's, as older ones leave):
    // a reader that lists them all then takes them together, under one lock (TraceListing).
    virtual bool listedRecordsMove() const { return false; }

signals:
    void dataChanged();

protected:
    // Called with the mutex held.
    virtual bool getMessage(unsigned index, Message& out) = 0;
    // Called with the mutex held; one getMessage after the other unless the kind of
    // trace knows a faster way.
    virtual bool getMessages(unsigned first, unsigned count, Message* out);
    // Called with the mutex held after the base time changed.
    virtual bool onChangeBaseTime();

    void setErrorText(const QString& text) { error_text_ = text; }
    void setMode(uint16_t mode) { mode_ = mode; }

    mutable QRecursiveMutex mutex_;
    uint32_t count_ = 0;
    QDateTime baseTime_;

private:
    uint16_t mode_;
    QString error_text_;
    uint32_t unconfirmed_ = 0;
};

// The trace of views that have none: no messages, mode 0.
class EmptyTrace : public Trace {
    Q_OBJECT
public:
    EmptyTrace();
    // The one shared instance, made on first use.
    static EmptyTrace* instance();

protected:
    // Never called for a trace without messages.
    bool getMessage(unsigned index, Message& out) override;
};

// A trace that grows at its end (the trace file is the one kind).
class GrowingTrace : public Trace {
    Q_OBJECT
public:
    GrowingTrace();

    // Appends one message; the caller holds the mutex; no signal.
    virtual bool write(const Message& message) = 0;
    // Takes the mutex for the write, then signals the new data when it was written.
    virtual bool append(const Message& message);
    // Overwrites message `index`; the caller holds the mutex; no signal.
    virtual bool setMessageWithoutLockAndSig(unsigned index, const Message& message) = 0;
    // Makes every message written so far readable by other readers of the storage;
    // the caller holds the mutex. Nothing to do for storage without a buffer.
    virtual bool flush() { return true; }
};

} // namespace trace
