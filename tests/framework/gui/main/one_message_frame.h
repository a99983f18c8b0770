#pragma once
// A bus controller's frame of one message, run once: what a test finds again on the
// emulated bus's own record.

#include "modules/bc/bc_config.h"

#include <QtGlobal>

#include <utility>

namespace fixture {

// One receive of two words, 0001 and 0002, to terminal 5, subaddress 1: command word 2822.
constexpr quint16 kOneMessageCommand = 0x2822;

inline void set_one_message_frame(BcConfig& config)
{
    auto words = bc::MsgWords::compose(5, 1, 2, 0);
    words->data()[0] = 0x0001;
    words->data()[1] = 0x0002;
    frame_insert_message(config.frame.messages, config.frame.messages.end(),
                         bc::AceMsg(std::move(words), 0x0080, 20));
    config.behaviour.repeatePassCount = 1;
}

} // namespace fixture
