#pragma once
// What the trace search looks for: the values of the search dialog and the criterion
// built from them, tested against one message after the other.

#include <cstdint>
#include <memory>

namespace trace {

struct Message;

// The search dialog's values.
struct SearchMsgParams {
    int rt = -1;         // RT address, -1 any
    int subaddress = -1; // -1 any
    int direction = 0;   // 0 any, 1 receive (T/R bit 1), 2 transmit (T/R bit 0)
    int msgType = 0;     // 0 any, 1 mode command, 2 ordinary message
    int result = 0;      // 0 any, 1 success, 2 error
    bool useExtended = false; // judge results by the error-bit table too

    bool operator==(const SearchMsgParams& other) const
    {
        return rt == other.rt && subaddress == other.subaddress && direction == other.direction &&
               msgType == other.msgType && result == other.result && useExtended == other.useExtended;
    }
    bool operator!=(const SearchMsgParams& other) const { return !(*this == other); }
};

class SearchCriteria {
public:
    virtual ~SearchCriteria() = default;
    virtual bool match(const Message& message) const = 0;
};

// The criterion of the values for a trace of `mode` (1 BC, 2 RT, 4 monitor).
std::unique_ptr<SearchCriteria> make_criteria(uint16_t mode, const SearchMsgParams& params);

} // namespace trace
