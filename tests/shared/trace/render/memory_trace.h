#pragma once
// A trace held in memory for renderer and export tests; it can be told to fail reading
// one message, as a damaged trace file would.

#include "shared/trace/trace.h"

#include <QVector>

#include <cstring>

namespace fixture {

class MemoryTrace : public trace::Trace {
public:
    explicit MemoryTrace(uint16_t mode, const QDateTime& base) : trace::Trace(mode)
    {
        baseTime_ = base;
    }

    void add(const trace::Message& message)
    {
        messages_.append(message);
        count_ = uint32_t(messages_.size());
    }
    void failAt(int index) { failAt_ = index; }

protected:
    bool getMessage(unsigned index, trace::Message& out) override
    {
        if (int(index) == failAt_ || index >= unsigned(messages_.size())) {
            setErrorText(QStringLiteral("Не могу прочитать сообщение %1").arg(index));
            return false;
        }
        out = messages_[int(index)];
        return true;
    }

private:
    QVector<trace::Message> messages_;
    int failAt_ = -1;
};

// A bus message: format, command, status, errors, time and data words.
struct Msg {
    uint16_t format = 1;
    uint16_t command = 0;
    uint16_t status = 0;
    uint16_t errors = 0;
    uint64_t time = 0;
    QVector<uint16_t> data;
    uint16_t command2 = 0;
    uint16_t status2 = 0;
    uint16_t marks = 0; // 0x80 roll-over, 0x100 superseded

    trace::Message record() const
    {
        trace::Message m;
        std::memset(static_cast<msp_Message*>(&m), 0, sizeof(msp_Message));
        m.format = format;
        m.wordCount = uint16_t(data.size()) | marks;
        m.command = command;
        m.command2 = command2;
        m.status = status;
        m.status2 = status2;
        m.errors = errors;
        for (int i = 0; i < data.size() && i < 32; ++i)
            m.data[i] = data[i];
        m.time = time;
        return m;
    }
};

// A command word: RT address, T/R bit, subaddress, word count or mode code.
inline uint16_t cmd(int rt, int tr, int sa, int n)
{
    return uint16_t((rt << 11) | (tr << 10) | (sa << 5) | (n & 0x1F));
}

inline QVector<uint16_t> words(int count, uint16_t first = 0x1000)
{
    QVector<uint16_t> out;
    for (int i = 0; i < count; ++i)
        out << uint16_t(first + i);
    return out;
}

} // namespace fixture
