#pragma once
// A trace as one reader lists it whole (a text export, a copy into a trace file): how many
// records, the base time their times count from and the records themselves, as they all stood
// at one moment, taken under the lock the watcher stores them under. A running ring's records
// move and its base time with them as older ones leave: read in pieces, a listing would put
// them at another base's times. They are copied then; a trace file's listed records stay as
// they are and are read from it as the reader goes.

#include "shared/trace/message.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace trace {

class Trace;

class TraceListing {
public:
    explicit TraceListing(Trace& trace);

    uint32_t size() const { return count_; }
    const QDateTime& baseTime() const { return base_time_; }
    uint64_t baseMicroseconds() const { return base_microseconds_; }

    // Records `first` to `first + count - 1`, all below size(); false with errorText() when
    // one of them cannot be read.
    bool readMessages(unsigned first, unsigned count, Message* out);
    bool message(unsigned index, Message& out) { return readMessages(index, 1, &out); }
    QString errorText() const;

private:
    Trace& trace_;
    uint32_t count_ = 0;
    QDateTime base_time_;
    uint64_t base_microseconds_ = 0;
    bool copied_ = false;
    std::vector<Message> records_;
    QString error_text_;
};

} // namespace trace
