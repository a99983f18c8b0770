/*
 * Builds and checks message records in two steps. `format` turns call arguments into an
 * msp_Message with its command words, and `to_message` turns such a record into the internal
 * Message. The second step derives everything again from the command words and the format number,
 * so it does not depend on the record having come from `format`.
 */
#include "message_format.h"

#include "command_word.h"

#include <cstring>

namespace vx3::message_format {

namespace {

constexpr uint16_t kTransmit = 0x0400;
constexpr uint32_t kFlagGroupMessagesUnused = 0x10000;

bool data_subaddress(uint8_t sa) { return sa >= 1 && sa <= 30; }
bool mode_subaddress(uint8_t sa) { return sa == 0 || sa == 31; }

// The mask sends a count of 32 as 0: rt 5, transmit, sa 2, 32 words gives 0x2800 | 0x0400 | 0x40 |
// 0 = 0x2C40.
uint16_t command(uint8_t rt, bool transmit, uint8_t sa, uint8_t field)
{
    return uint16_t(rt << 11 | (transmit ? kTransmit : 0) | sa << 5 | (field & 31));
}

// Data words the adapter keeps in the message block for a format.
uint8_t block_words(uint16_t format, uint16_t cw)
{
    switch (format) {
    case 1: case 2: case 3: case 9: case 11: return CommandWord(cw).word_count();
    case 5: case 6: case 13: return 1;
    default: return 0;
    }
}

} // namespace

int32_t format(msp_Message &out, int type, uint8_t rt, uint8_t sa, uint8_t a5, uint16_t a6, uint8_t wc,
               const uint16_t *data, uint32_t flags)
{
    // Terminal 31 is an ordinary address only when group messages are not used.
    const auto address_ok = [&](uint8_t a) { return a <= 30 || (a == 31 && (flags & kFlagGroupMessagesUnused)); };
    const bool count_ok = wc >= 1 && wc <= 32;
    bool ok = false;
    // The cases write to `out` before `ok` is tested, so after an error its contents are not
    // usable. Only type 3 and 11 set command2; otherwise it keeps its old value.
    switch (type) {
    case 1:
        ok = address_ok(rt) && data_subaddress(sa) && data != nullptr && count_ok;
        out.command = command(rt, false, sa, wc);
        out.wordCount = wc;
        break;
    case 2:
        ok = address_ok(rt) && data_subaddress(sa) && count_ok;
        out.command = command(rt, true, sa, wc);
        out.wordCount = wc;
        break;
    case 3:
        // Here rt and sa name the sender, a5 and a6 the receiver. One word from rt 1, sa 2 to rt
        // 3, sa 4 gives command 0x1881 (receive) and command2 0x0C41 (transmit).
        ok = address_ok(rt) && address_ok(a5) && data_subaddress(sa) && a6 <= 31 && data_subaddress(uint8_t(a6))
             && count_ok;
        out.command = command(a5, false, uint8_t(a6), wc);
        out.command2 = command(rt, true, sa, wc);
        out.wordCount = wc;
        break;
    case 4:
    case 5:
    case 6:
        // Mode codes 0 to 15 carry no data word, 16 to 31 carry one. Type 5 sends that word, taken
        // from a6, to the terminal; type 6 fetches it.
        ok = address_ok(rt) && mode_subaddress(sa) && (type == 4 ? a5 < 16 : (a5 >= 16 && a5 <= 31));
        out.command = command(rt, type != 5, sa, a5);
        out.wordCount = type == 4 ? 0 : 1;
        if (type == 5)
            out.data[0] = a6;
        break;
    case 9:
        ok = rt == 31 && data_subaddress(sa) && data != nullptr && count_ok;
        out.command = command(31, false, sa, wc);
        out.wordCount = wc;
        break;
    case 11:
        // The sender must be a single terminal, so 31 is refused for rt whatever the flags say.
        ok = a5 == 31 && rt <= 30 && data_subaddress(sa) && a6 <= 31 && data_subaddress(uint8_t(a6)) && count_ok;
        out.command = command(31, false, uint8_t(a6), wc);
        out.command2 = command(rt, true, sa, wc);
        out.wordCount = wc;
        break;
    case 12:
    case 13:
        ok = rt == 31 && mode_subaddress(sa) && (type == 12 ? a5 < 16 : (a5 >= 16 && a5 <= 31));
        out.command = command(31, type == 12, sa, a5);
        out.wordCount = type == 12 ? 0 : 1;
        if (type == 13)
            out.data[0] = a6;
        break;
    default:
        break;
    }
    if (!ok)
        return MSP_ERR_INVALID_MESSAGE_FORMAT;
    out.format = uint16_t(type);
    // wc has passed count_ok by now, so the copy takes 1 to 32 words.
    if ((type == 1 || type == 9) && data != nullptr)
        std::memcpy(out.data, data, sizeof(uint16_t) * wc);
    // The group-messages flag 0x10000 ends up as bit 0 of lib84[0]; to_message passes on only the
    // low half, as `control`.
    out.lib4 = uint16_t(flags & 0xFFFF);
    out.lib84[0] = uint16_t(flags >> 16);
    return 0;
}

int32_t to_message(const msp_Message &record, Message &out)
{
    const CommandWord c(record.command);
    const CommandWord c2(record.command2);
    const uint16_t f = record.format;
    // Bit 3 marks the group formats: 9, 11, 12 and 13 have it, 1 to 6 do not.
    const bool broadcast = (f & 8) != 0;
    bool ok = false;
    switch (f) {
    case 1: case 9:
        ok = !c.tr && data_subaddress(c.sa) && record.wordCount == c.word_count();
        break;
    case 2:
        ok = c.tr && data_subaddress(c.sa) && record.wordCount == c.word_count();
        break;
    case 3: case 11:
        // Both commands must carry the same count field, since one word count serves both sides.
        ok = !c.tr && data_subaddress(c.sa) && c2.tr && data_subaddress(c2.sa) && c2.rt <= 30
             && c.field == c2.field && record.wordCount == c.word_count();
        break;
    case 4: case 12:
        ok = c.tr && mode_subaddress(c.sa) && c.field < 16 && record.wordCount == 0;
        break;
    case 5: case 13:
        ok = !c.tr && mode_subaddress(c.sa) && c.field >= 16 && record.wordCount == 1;
        break;
    case 6:
        ok = c.tr && mode_subaddress(c.sa) && c.field >= 16 && record.wordCount == 1;
        break;
    default:
        break;
    }
    // Group formats need address 31. The reverse is not checked: a format without bit 3 may
    // address 31, as `format` permits with its flag.
    if (!ok || (broadcast && c.rt != 31))
        return MSP_ERR_INVALID_MESSAGE_FORMAT;
    out.format = f;
    out.control = record.lib4;
    out.command = record.command;
    out.command2 = (f == 3 || f == 11) ? record.command2 : 0;
    out.data_words = block_words(f, record.command);
    // Copies data only for formats where the message itself supplies it. For 2, 3, 6 and 11
    // data_words is set but out.data is left untouched, because a terminal sends those words.
    if (f == 1 || f == 9 || f == 5 || f == 13)
        std::memcpy(out.data, record.data, sizeof(uint16_t) * out.data_words);
    return 0;
}

} // namespace vx3::message_format
