#pragma once
// The adapter side of one bus-controller run: opens the channel in the open mode the
// configuration asks for, programs the BC registers, turns the frame into a library frame
// and loads it, starts and resets the bus controller.

#include "framework/core/device_cash.h"
#include "modules/bc/bc_config.h"

#include <stdexcept>

namespace mko {
namespace core {
class CoreDevice;
}

// The channel could not be reopened: the run cannot go on with this adapter.
class device_lost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
} // namespace mko

namespace bc {

// The library refused the message with this index (0-based frame position).
class msg_format_error : public std::runtime_error {
public:
    explicit msg_format_error(int index);
    int index() const { return index_; }

private:
    int index_;
};

// Open flags of the channel for the configuration: 1 on-board RAM, 8 RAM cut to 4K words.
int open_flags(const ComConf& conf);
// Bits 13-14 of register 7.
quint16 frame_size_code(int max_frame_size);
// Register values of the programming sequence (see Ace::open).
quint16 reg9_value(const ComConf& conf, bool freq_written);
quint16 reg1_value(const BcSettings& settings);
quint16 reg8_value(const BcSettings& settings);

// The arguments of msp_FormatMessage for one message (its words must be set). Throws
// std::runtime_error "Неизвестная команда управления" for a mode code not in the table.
struct FormatArgs {
    int type = 0;
    int rt = 0;
    int sa = 0;
    int a5 = 0;    // rxRt for RtToRt, else the word-count/mode-code field
    quint16 a6 = 0; // rxSa for RtToRt, the mode data word for types 5/13, else 0
    int wc = 0;
    const quint16* data = nullptr; // BcToRt only
    quint32 flags = 0;
};
FormatArgs format_args(const AceMsg& message, bool no_group);

class Ace {
public:
    Ace(mko::core::CoreDevice* device, BcConfig* config);
    virtual ~Ace();
    Ace(const Ace&) = delete;
    Ace& operator=(const Ace&) = delete;

    // Throws mko::device_lost (reopen failed) or msp::rtl_error.
    void open();
    // Throws std::runtime_error (Russian texts), msg_format_error or msp::rtl_error.
    void loadFrame();
    // Throws msp::rtl_error.
    void start();
    // Writes the reset code; the library's result, never throws.
    int reset();
    void autoUpdateOff() { cash_.auto_update_off(); }

    int frame() const { return frame_; }
    DeviceCash* cash() { return &cash_; }
    mko::core::CoreDevice* device() const { return device_; }
    int handle() const;
    BcMessageList& messages() { return config_->frame.messages; }
    bool isRepeated() const { return config_->behaviour.repeatePassCount != 1; }

private:
    void latch_if_active();

    mko::core::CoreDevice* device_; // not owned
    BcConfig* config_;              // not owned, read only
    int frame_ = 0;
    DeviceCash cash_;
};

} // namespace bc
