/*
 * Packs, classifies and stores the command words of one bus message. The compose functions mask
 * their arguments into words and hand them to the constructor, which sizes the zeroed data buffer
 * through bc_data_count(); that count in turn depends on has_transmit_word().
 */
#include "modules/bc/msg_words.h"

#include "framework/core/bus_words.h"

namespace bc {

namespace {
constexpr quint16 kTrBit = 0x0400;

int subaddress(quint16 word) { return (word >> 5) & 31; }
} // namespace

bool has_transmit_word(quint16 first, quint16 second)
{
    return (first & kTrBit) || (second & kTrBit);
}

MsgKind message_kind(quint16 first, quint16 second)
{
    // Tested before the subaddress, so a receiving subaddress of 0 or 31 does not turn a
    // terminal-to-terminal pair into a mode command.
    if (second & kTrBit)
        return RtToRt;
    const int sa = subaddress(first);
    if (sa == 0 || sa == 31)
        return ModeCommand;
    return (first & kTrBit) ? RtToBc : BcToRt;
}

quint8 bc_data_count(quint16 first, quint16 second)
{
    if (has_transmit_word(first, second))
        return 0;
    return cw_word_count(first);
}

MsgWords::MsgWords(quint16 first, quint16 second)
    : cmd_(first), cmd2_(second), data_(bc_data_count(first, second), 0)
{
}

std::unique_ptr<MsgWords> MsgWords::compose(int rt, int sa, int wc, int tr)
{
    // Masking keeps an oversized field out of its neighbour: wc 32 is stored as 0, not carried
    // into the subaddress.
    const quint16 first = quint16(((rt & 31) << 11) | ((tr & 1) << 10) | ((sa & 31) << 5) | (wc & 31));
    return std::make_unique<MsgWords>(first, 0);
}

std::unique_ptr<MsgWords> MsgWords::compose_rt_to_rt(int tx_rt, int tx_sa, int rx_rt, int rx_sa, int wc)
{
    const quint16 first = quint16(((rx_rt & 31) << 11) | ((rx_sa & 31) << 5) | (wc & 31));
    const quint16 second = quint16(((tx_rt & 31) << 11) | kTrBit | ((tx_sa & 31) << 5) | (wc & 31));
    return std::make_unique<MsgWords>(first, second);
}

std::unique_ptr<MsgWords> MsgWords::create_default()
{
    return compose(0, 1, 1, 1);
}

std::unique_ptr<MsgWords> MsgWords::from_words(quint16 first, quint16 second)
{
    return std::make_unique<MsgWords>(first, second);
}

std::unique_ptr<MsgWords> MsgWords::clone() const
{
    return std::make_unique<MsgWords>(*this);
}

} // namespace bc
