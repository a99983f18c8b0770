#pragma once
// The raw bus words of one bus-controller message and the word-level rules every BC part
// uses: the kind of a message and the number of data words the controller sends.

#include <QtGlobal>

#include <memory>
#include <vector>

namespace bc {

enum MsgKind { BcToRt = 0, RtToBc = 1, RtToRt = 2, ModeCommand = 3 };

// T/R bit set in either command word: the terminal, not the controller, sends the data.
bool has_transmit_word(quint16 first, quint16 second);
// RtToRt when the second word transmits (checked first), ModeCommand for subaddress 0/31,
// else by the first word's T/R bit.
MsgKind message_kind(quint16 first, quint16 second);
// Data words the controller sends (0-32): none when a terminal transmits.
quint8 bc_data_count(quint16 first, quint16 second);

// The command words never change after construction: the number of data words follows
// from them, so a changed message gets a new record.
class MsgWords {
public:
    MsgWords(quint16 first, quint16 second);

    static std::unique_ptr<MsgWords> compose(int rt, int sa, int wc, int tr);
    static std::unique_ptr<MsgWords> compose_rt_to_rt(int tx_rt, int tx_sa, int rx_rt, int rx_sa, int wc);
    // RT 0 transmits one word from subaddress 1 (0x0421).
    static std::unique_ptr<MsgWords> create_default();
    // Data words all 0.
    static std::unique_ptr<MsgWords> from_words(quint16 first, quint16 second);
    std::unique_ptr<MsgWords> clone() const;

    quint16 cmd() const { return cmd_; }
    quint16 cmd2() const { return cmd2_; }
    quint16* data() { return data_.data(); }
    const quint16* data() const { return data_.data(); }
    quint8 data_count() const { return quint8(data_.size()); }

    bool is_broadcast() const { return (cmd_ >> 11) == 31; }
    MsgKind kind() const { return message_kind(cmd_, cmd2_); }

private:
    quint16 cmd_;
    quint16 cmd2_;
    std::vector<quint16> data_; // always bc_data_count(cmd_, cmd2_) words
};

} // namespace bc
