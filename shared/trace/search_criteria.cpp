#include "shared/trace/search_criteria.h"

#include "framework/core/base/text.h"
#include "shared/trace/message.h"
#include "shared/trace/render/message_errors.h"
#include "shared/trace/trace.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace trace {

namespace {

class AnyCriteria : public SearchCriteria {
public:
    bool match(const Message&) const override { return true; }
};

// Ordinary messages (formats 1, 2, 3, 9, 11) or mode commands (every other format).
class MsgTypeCriteria : public SearchCriteria {
public:
    explicit MsgTypeCriteria(int kind) : kind_(kind) {}
    bool match(const Message& m) const override
    {
        const uint16_t f = m.format;
        const bool ordinary = f == 1 || f == 2 || f == 3 || f == 9 || f == 11;
        return ordinary ? kind_ == 2 : kind_ == 1;
    }

private:
    int kind_;
};

class RTCriteria : public SearchCriteria {
public:
    RTCriteria(uint16_t mode, const SearchMsgParams& p) : mode_(mode), p_(p) {}

    bool match(const Message& m) const override
    {
        switch (m.format) {
        case 3: // RT to RT: the receiving command with the transmitter's status, or the other pair
            return passes(m.command, m.status2, m.errors, true) || passes(m.command2, m.status, m.errors, true);
        case 11: // broadcast RT to RT: the receivers do not answer
            return passes(m.command, m.status2, m.errors, false) || passes(m.command2, m.status, m.errors, true);
        default:
            return passes(m.command, m.status, m.errors, (m.format & 8) == 0);
        }
    }

private:
    bool isError(uint16_t sw, uint16_t errors, bool check) const
    {
        if (mode_ == kRtMode)
            return p_.useExtended && has_error_text(kRtMode, errors);
        // message error, terminal flag, subsystem flag; no answer
        return (check && (sw & 0x0405) != 0) || (errors & 0x0200) != 0 ||
               (p_.useExtended && has_error_text(mode_, errors));
    }

    bool passes(uint16_t cw, uint16_t sw, uint16_t errors, bool check) const
    {
        if (p_.result != 0) {
            const bool failed = isError(sw, errors, check);
            if (failed != (p_.result == 2))
                return false;
        }
        if (p_.rt != -1 && ((cw >> 11) & 0x1F) != p_.rt)
            return false;
        if (p_.subaddress != -1 && ((cw >> 5) & 0x1F) != p_.subaddress)
            return false;
        if (p_.direction != 0 && bool(cw & 0x0400) != (p_.direction == 1))
            return false;
        return true;
    }

    uint16_t mode_;
    SearchMsgParams p_;
};

class AndCriteria : public SearchCriteria {
public:
    void add(std::unique_ptr<SearchCriteria> c) { list_.push_back(std::move(c)); }
    bool match(const Message& m) const override
    {
        for (const auto& c : list_)
            if (!c->match(m))
                return false;
        return true;
    }

private:
    std::vector<std::unique_ptr<SearchCriteria>> list_;
};

} // namespace

std::unique_ptr<SearchCriteria> make_criteria(uint16_t mode, const SearchMsgParams& p)
{
    std::unique_ptr<SearchCriteria> rt;
    std::unique_ptr<SearchCriteria> type;
    if (p.rt != -1 || p.subaddress != -1 || p.direction != 0 || p.result != 0)
        rt = std::make_unique<RTCriteria>(mode, p);
    if (p.msgType != 0)
        type = std::make_unique<MsgTypeCriteria>(p.msgType);
    if (rt && type) {
        auto both = std::make_unique<AndCriteria>();
        both->add(std::move(rt));
        both->add(std::move(type));
        return both;
    }
    if (rt)
        return rt;
    if (type)
        return type;
    return std::make_unique<AnyCriteria>();
}

int Trace::findMessage(unsigned from, const SearchCriteria& criteria)
{
    // The trace's mutex is held only while a block is read, never while the criterion
    // judges it: the watcher filling the trace takes the mutex at every poll, and a scan
    // of millions of messages that held it throughout would let the adapter's stack run
    // over. Messages appended after the scan started are found by a later search.
    constexpr unsigned kBlock = 4096;
    std::vector<Message> block(kBlock);
    unsigned n = size();
    for (unsigned first = from; first < n;) {
        const unsigned count = std::min(kBlock, n - first);
        if (!readMessages(first, count, block.data())) {
            // Find the message that cannot be read: the ones before it still count.
            for (unsigned i = first; i < first + count; ++i) {
                if (!message(i, block[0]))
                    throw std::runtime_error(to_std_string(errorText()));
                if (criteria.match(block[0]))
                    return int(i);
            }
            first += count;
            continue;
        }
        for (unsigned k = 0; k < count; ++k)
            if (criteria.match(block[k]))
                return int(first + k);
        first += count;
        n = std::min(n, size()); // a trace file whose write failed keeps fewer messages
    }
    return -1;
}

} // namespace trace
