#include "modules/bc/frame_time_estimate.h"

namespace bc {

namespace {

constexpr unsigned kWordUs = 20;        // one bus word with its sync
constexpr unsigned kAnswerDelayUs = 4;  // a terminal's answer in the shortest case
constexpr unsigned kMessageGapUs = 4;   // the controller's pause before the next message
constexpr quint16 kRetryBit = 0x0100;   // bit 8 of the control word: repeat on error

// Data words of a count field (0 stands for 32).
unsigned word_count(quint16 command)
{
    const unsigned count = command & 0x1F;
    return count == 0 ? 32 : count;
}

bool to_group(quint16 command, bool notUseGroupMsgs)
{
    return (command >> 11) == 31 && !notUseGroupMsgs;
}

// Rounded to the nearest µs, half up.
unsigned ns_to_us(unsigned ns)
{
    return ns / 1000 + (ns % 1000 >= 500 ? 1 : 0);
}

unsigned message_time(const AceMsg& message, const EstimateConditions& c, unsigned timeout_ns)
{
    const quint16 cmd = message.words->cmd();
    const MsgKind kind = message.words->kind();
    const bool broadcast = to_group(cmd, c.notUseGroupMsgs);
    const bool retried = (message.bccw & kRetryBit) != 0 && c.retries != 0;
    unsigned t = kWordUs; // the command word
    unsigned tn = 0;      // time-outs, ns

    if (kind == RtToRt)
        t += kWordUs; // the transmit command
    else if (kind == BcToRt)
        t += kWordUs * word_count(cmd);
    else if (kind == ModeCommand && !(cmd & 0x0400) && (cmd & 0x0010))
        t += kWordUs; // the data word the controller sends

    if (!broadcast || kind == RtToRt) {
        if (c.withTimeouts) {
            tn += timeout_ns;
            if (retried && (kind != RtToRt || broadcast)) {
                t *= c.retries + 1;
                tn *= c.retries + 1;
            }
        } else {
            t += kAnswerDelayUs;
        }
        t += kWordUs; // the status word
        if (kind == RtToBc || kind == RtToRt)
            t += kWordUs * word_count(cmd);
        else if (kind == ModeCommand && (cmd & 0x0400) && (cmd & 0x0010))
            t += kWordUs; // the data word the terminal sends
        if (kind == RtToRt && !broadcast) { // the receiving terminal answers too
            if (c.withTimeouts) {
                tn += timeout_ns;
                if (retried) {
                    t *= c.retries + 1;
                    tn *= c.retries + 1;
                }
            } else {
                t += kAnswerDelayUs;
            }
            t += kWordUs;
        }
    }
    return t + ns_to_us(tn);
}

} // namespace

unsigned response_timeout_ns(Conf::Timeout timeout)
{
    switch (timeout) {
    case Conf::Timeout_22_5usec: return 22500;
    case Conf::Timeout_50_5usec: return 50500;
    case Conf::Timeout_130usec: return 130000;
    default: return 18500;
    }
}

unsigned estimate_frame_time(const BcMessageList& messages, const EstimateConditions& conditions)
{
    const unsigned timeout_ns = response_timeout_ns(conditions.timeout);
    unsigned total = 0;
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (!it->words)
            continue; // a message without words sends nothing
        unsigned t = message_time(*it, conditions, timeout_ns);
        if (std::next(it) != messages.end()) {
            t += kMessageGapUs;
            if (it->gaptime > t)
                t = it->gaptime;
        }
        total += t;
    }
    return total;
}

unsigned estimate_retries(bool estimateWithRetry, bool retryEnable, bool doubleRetry)
{
    if (!estimateWithRetry || !retryEnable)
        return 0;
    return doubleRetry ? 2 : 1;
}

bool frame_exceeds_period(bool repeats, const QString& period_text, unsigned duration_us)
{
    if (!repeats)
        return false;
    const qulonglong period = period_text.toULongLong(); // 0 when not a number
    return period * 100 < duration_us;
}

} // namespace bc
