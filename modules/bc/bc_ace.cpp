/*
 * Drives the adapter through one bus-controller run. Settings are turned into register values and
 * messages into library arguments by free functions without side effects, and Ace sends the
 * results to the device. The order is open, loadFrame, start: open selects the mode and programs
 * the registers, loadFrame builds and loads the library frame, and start sets it going. While the
 * register cash is active, a latch follows each of these steps and also reset.
 */
#include "modules/bc/bc_ace.h"

#include "framework/core/base/text.h"

#include "framework/core/bus_words.h"
#include "framework/core/core_device.h"
#include "framework/core/loaded_frames.h"
#include "framework/core/msp_error.h"
#include "framework/core/msp_wrappers.h"

#include "varnix3.h"

#include <vector>

namespace bc {

namespace {

constexpr int kErrorNoRam = 20;
constexpr int kErrorStackTooSmall = 52;
constexpr int kBcMode = 0x8001;
constexpr int kNoFreqRegisterTypes[] = {0x8347, 0x1101};

// Library type codes of msp_FormatMessage: ordinary and broadcast (0: none).
struct TypeCodes {
    int normal;
    int broadcast;
};
constexpr TypeCodes kBcToRt{1, 9};
constexpr TypeCodes kRtToBc{2, 0};
constexpr TypeCodes kRtToRt{3, 11};
constexpr TypeCodes kModeNoData{4, 12};
constexpr TypeCodes kModeDataToRt{5, 13};
constexpr TypeCodes kModeDataFromRt{6, 0};

int type_code(TypeCodes codes, bool broadcast)
{
    // A kind whose broadcast code is 0 keeps its ordinary code: kRtToBc gives 2 either way.
    return broadcast && codes.broadcast ? codes.broadcast : codes.normal;
}

// False for the listed adapter types and for a negative clock value. The answer also feeds
// reg9_value, so the two registers agree on the clock.
bool writes_freq_register(int type_id, int freq)
{
    for (int type : kNoFreqRegisterTypes)
        if (type == type_id)
            return false;
    return freq >= 0;
}

} // namespace

msg_format_error::msg_format_error(int index)
    : std::runtime_error(cp1251("Некорректный формат сообщения")), index_(index)
{
}

int open_flags(const ComConf& conf)
{
    // The two flags combine: cut RAM on the board gives 9.
    return (conf.ramLocation == Conf::RamOnBoard ? 1 : 0) | (conf.ramCutTo4kw ? 8 : 0);
}

quint16 frame_size_code(int max_frame_size)
{
    switch (max_frame_size) {
    case 128:
        return 0x2000;
    case 256:
        return 0x4000;
    case 512:
        return 0x6000;
    default:
        return 0x0000;
    }
}

quint16 reg9_value(const ComConf& conf, bool freq_written)
{
    // The 12 MHz bit is set only when the clock register was written too. With 12 MHz written and
    // the 2 usec check on, the result is 0x8900 plus the timeout value.
    return quint16(int(conf.timeout) + 0x0800 + (freq_written && conf.freq == Conf::Freq12MHz ? 0x8000 : 0) +
                   (conf.check2usecInterval ? 0x0100 : 0));
}

quint16 reg1_value(const BcSettings& s)
{
    // With every option off the value is 0x0060; retryEnable alone makes it 0x0070.
    return quint16(0x0060 | (s.messageStopOnError ? 0x1000 : 0) | (s.frameStopOnError ? 0x0800 : 0) |
                   (s.messageStopOnStatus ? 0x0400 : 0) | (s.frameStopOnStatus ? 0x0200 : 0) |
                   (s.retryEnable ? 0x0010 : 0) | (s.doubleRetry ? 0x0008 : 0));
}

quint16 reg8_value(const BcSettings& s)
{
    return quint16(0x1800 | (s.retryOnStatus ? 0x0200 : 0) | (s.retry1AltBus ? 0x0100 : 0) |
                   (s.retry2AltBus ? 0x0080 : 0) | (s.validNoDataOnError ? 0x0040 : 0) |
                   (s.validNoDataOnBusy ? 0x0020 : 0));
}

// Splits the command word into terminal, subaddress and count, then adjusts them by message kind.
// For 0x0823 that is rt 1, sa 1, field 3. The data pointer refers into the message's own words, so
// the message must outlive the result.
FormatArgs format_args(const AceMsg& message, bool no_group)
{
    const MsgWords& words = *message.words;
    const quint16 cmd = words.cmd();
    FormatArgs args;
    args.rt = cmd >> 11;
    args.sa = (cmd >> 5) & 31;
    const int field = cmd & 31;
    // A count field of 0 stands for 32 words, while a5 keeps the raw field, which is also the mode
    // code.
    args.wc = field == 0 ? 32 : field;
    args.a5 = field;
    // Taken from the first command word, before the RtToRt case overwrites rt. With no_group set,
    // terminal 31 is an ordinary address: 0xF823 gives type 1 instead of 9.
    const bool broadcast = args.rt == 31 && !no_group;

    const MsgKind kind = words.kind();
    switch (kind) {
    case BcToRt:
        args.type = type_code(kBcToRt, broadcast);
        args.data = words.data();
        break;
    case RtToBc:
        args.type = type_code(kRtToBc, broadcast);
        break;
    case RtToRt:
        // The receiving terminal goes to a5/a6, the transmitting one to rt/sa.
        args.a5 = args.rt;
        args.a6 = quint16(args.sa);
        // With cmd 0x0823 and cmd2 0x1443 the result is a5 1, a6 1, rt 2, sa 2. The copies above
        // must come first, or the receiver's address would be lost.
        args.rt = words.cmd2() >> 11;
        args.sa = (words.cmd2() >> 5) & 31;
        args.type = type_code(kRtToRt, broadcast);
        break;
    case ModeCommand: {
        const ModeCodeDesc* desc = find_mode_code(field);
        if (!desc)
            throw std::runtime_error(cp1251("Неизвестная команда управления"));
        if (!desc->data) {
            args.type = type_code(kModeNoData, broadcast);
        } else if (desc->tr) {
            args.type = type_code(kModeDataFromRt, broadcast);
        } else {
            args.type = type_code(kModeDataToRt, broadcast);
            args.a6 = words.data_count() > 0 ? words.data()[0] : 0;
        }
        break;
    }
    }
    // The high bits lie above the 16-bit bccw, so adding cannot disturb it. A bccw of 0x0080 with
    // no_group, for a mode command at a nonzero subaddress, gives 0x30080.
    args.flags = quint32(message.bccw) + (no_group ? 0x10000u : 0u) +
                 (kind == ModeCommand && args.sa != 0 ? 0x20000u : 0u);
    return args;
}

Ace::Ace(mko::core::CoreDevice* device, BcConfig* config) : device_(device), config_(config), cash_(device) {}

Ace::~Ace() = default;

int Ace::handle() const
{
    return device_->handle();
}

void Ace::latch_if_active()
{
    if (cash_.is_active())
        cash_.write_latch();
}

void Ace::open()
{
    const ComConf& conf = config_->commonconf;
    const int flags = open_flags(conf);
    // An already open channel is reused when its mode matches; changed RAM flags need a close and
    // reopen.
    if (device_->mode() != flags) {
        device_->close();
        if (!device_->open(flags))
            throw mko::device_lost(msp::error_message(device_->library_error(), "Open(%i): ", int(device_->dev_no())));
    }

    // Read after the possible reopen, so that it belongs to the current opening.
    const int h = handle();
    // Cash errors throw from here until start has finished.
    cash_.set_throw_on_error(true);
    if (cash_.is_enabled())
        cash_.activate();

    if (conf.controlPower)
        msp::WriteReg(h, 36, conf.externalPower ? 1 : 0);
    const bool freq_written = writes_freq_register(device_->dev_type_id(), int(conf.freq));
    if (freq_written)
        msp::WriteReg(h, 34, quint16(conf.freq));
    // The same reset code that reset() writes, sent before the mode is selected.
    msp::WriteReg(h, 3, 0x0001);
    if (const int code = msp_SelectMode(h, kBcMode))
        throw msp::rtl_error(code, "SelectMode");
    msp::WriteReg(h, 9, reg9_value(conf, freq_written));
    msp::WriteReg(h, 7, quint16(frame_size_code(config_->settings.maxFrameSize) + 0x8000));
    msp::WriteReg(h, 1, reg1_value(config_->settings));
    // Bits 3 and 4 keep their present value and the rest is replaced: a reading of 0x001F gives
    // 0x0418 plus timeQuant.
    msp::WriteReg(h, 2, quint16((msp::ReadReg(h, 2) & 0x0018) + 0x0400 + int(conf.timeQuant)));
    msp::WriteReg(h, 8, reg8_value(config_->settings));
    latch_if_active();
}

// Builds the library frame message by message, then loads it. frame_ is assigned last, so after an
// exception it still holds its earlier value.
void Ace::loadFrame()
{
    const BcMessageList& list = config_->frame.messages;
    if (list.empty())
        throw std::runtime_error(cp1251("Задан пустой кадр"));
    const int h = handle();
    const bool no_group = config_->commonconf.notUseGroupMsgs;

    const int frame = msp_CreateFrame(h, clamped_period(config_->behaviour.period), int(list.size()));
    if (frame == 0) {
        const int code = msp_GetLastError();
        if (code == kErrorNoRam)
            throw std::runtime_error(cp1251("Недостаточно ОЗУ для размещения всего кадра."));
        if (code == kErrorStackTooSmall)
            throw std::runtime_error(cp1251("Сообщений больше, чем ёмкость стека команд КШ."));
        throw msp::rtl_error(code, "CreateFrame");
    }
    mko::core::forget_loaded_frame(frame);

    std::vector<uint16_t> gaps;
    for (const AceMsg& message : list) {
        if (!message.words)
            throw msg_format_error(message.index);
        const FormatArgs args = format_args(message, no_group);
        msp_Message record{};
        msp_FormatMessage(&record, args.type, quint8(args.rt), quint8(args.sa), quint8(args.a5), args.a6,
                          quint8(args.wc), args.data, args.flags);
        // msp_FormatMessage reports trouble through the last-error code, which is checked before
        // the record is used.
        if (msp_GetLastError() != 0)
            throw msg_format_error(message.index);

        const int msg = msp_CreateMessage(h, &record);
        if (msg == 0) {
            const int code = msp_GetLastError();
            if (code == kErrorNoRam)
                throw std::runtime_error(cp1251("Недостаточно ОЗУ."));
            throw msp::rtl_error(code, "CreateMessage");
        }
        if (const int code = msp_AddMessage(frame, msg, message.gaptime))
            throw msp::rtl_error(code, "AddMessage");
        // One gap per message, in frame order, kept for note_loaded_frame below.
        gaps.push_back(message.gaptime);
    }

    if (const int code = msp_LoadFrame(frame, isRepeated() ? MSP_BC_REPEAT : MSP_BC_ONCE))
        throw msp::rtl_error(code, "LoafFrame");
    // The frame's trace tells from them how far apart its passes may begin.
    mko::core::note_loaded_frame(frame, std::move(gaps));
    latch_if_active();
    frame_ = frame;
}

void Ace::start()
{
    // Automatic updating is switched on before the start code is written, so it is already active
    // when the run begins.
    if (cash_.is_active() && cash_.auto_update_capable())
        cash_.auto_update_on();
    msp::WriteReg(handle(), 3, 0x000A);
    latch_if_active();
    cash_.set_throw_on_error(false);
}

int Ace::reset()
{
    // Uses the library call itself, not the msp:: wrapper, so that the result code reaches the
    // caller.
    const int result = msp_WriteReg(handle(), 3, 0x0001);
    latch_if_active();
    return result;
}

} // namespace bc
