// The running terminal's slots: every edit of the configuration reaches the adapter at
// once, and what the bus controller sent is shown.

#include "modules/rt/rt_device.h"

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/msp_error.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/rt_commands.h"
#include "modules/rt/rt_device_log.h"

#include "varnix3.h"

#include <QCoreApplication>

using rt::CashWriteScope;
using rt::logged;

namespace {
// The codes starting with 0x1 go to msp_SetFlag; the mode command words further down are ORed with
// an address in bits 15-11 before use.
constexpr uint32_t kExtendedStatus = 0x70020;
constexpr uint32_t kStatusBit9Off = 0x10400;
constexpr uint16_t kAnyAddressTransmit = 0xFC00;
constexpr uint16_t kVectorWordCommand = 0x410; // transmit, subaddress 0, mode code 16
constexpr uint16_t kBitWordCommand = 0x413;    // mode code 19
constexpr uint16_t kBroadcastAddress = 0xF800;
constexpr int kSynchronizeWithData = 17;
constexpr int kBlockTransmitter = 20;
constexpr int kUnblockTransmitter = 21;
} // namespace

// Reads the address from the adapter's register rather than from the configuration, so command
// words built from it match what the adapter answers to now. The mask keeps the five address bits,
// 0 to 31.
int RTDevice::liveAddress() const
{
    return msp_GetVReg(handle_, MSPV_RT_ADDRESS) & 0x1F;
}

// ---- status word -----------------------------------------------------------------------

void RTDevice::writeStatusBit(uint32_t extended_code, uint32_t basic_code, bool value)
{
    // The code depends on the layout the configuration holds at this moment. Zero means that the
    // layout has no flag for the bit, as the table gives for setReserved12 in the basic layout,
    // and then nothing is sent.
    CashWriteScope scope(latch_);
    const uint32_t code = rt::status_slot_code(extended_code, basic_code, config_->AllConf_.extendedOSv());
    if (code != 0)
        logged(msp_SetFlag(handle_, code, value ? 1 : 0), "msp_SetFlag");
}

// Turns each table row into a one-line slot. The field and stem columns are not needed here, but
// the row shape is shared with the resend in setExtendedOS.
#define RT_STATUS_SLOT(slot, field, stem, extended_code, basic_code) \
    void RTDevice::slot(bool value) { writeStatusBit(extended_code, basic_code, value); }
RT_STATUS_BIT_SLOTS(RT_STATUS_SLOT)
#undef RT_STATUS_SLOT

void RTDevice::setExtendedOS(bool value)
{
    // The resend below picks its codes from config_->AllConf_.extendedOSv(), not from value, so
    // the configuration must already hold the new setting when this slot runs.
    CashWriteScope scope(latch_);
    logged(msp_SetFlag(handle_, kExtendedStatus, value ? 1 : 0), "msp_SetFlag");
    // 0x10400 is the basic code of the busy bit and appears nowhere in the extended column, so the
    // resend in the extended layout would not touch it. It is therefore cleared separately.
    if (value)
        logged(msp_SetFlag(handle_, kStatusBit9Off, 0), "msp_SetFlag");
    // The status bits again, in the new layout; their scopes nest in this one, so all of
    // it reaches the adapter in one latch.
    const AllConfData& terminal = config_->AllConf_.data();
// Calls every status slot with its stored value, so a row added to the table is resent without a
// change here.
#define RT_RESEND(slot, field, stem, extended_code, basic_code) slot(terminal.field);
    RT_STATUS_BIT_SLOTS(RT_RESEND)
#undef RT_RESEND
}

// ---- mode commands ---------------------------------------------------------------------

void RTDevice::setModeCodeLegality(uint16_t first_word, bool legal)
{
    // The range runs from the command with address 0 and the transmit bit clear to the one with
    // all six upper bits set: 0x3F1 gives 0x3F1 to 0xFFF1. The library's last argument means
    // illegal, hence the inverted value.
    CashWriteScope scope(latch_);
    logged(msp_SetIllegalCommands(handle_, first_word, static_cast<uint16_t>(first_word | kAnyAddressTransmit),
                                  legal ? 0 : 1),
           "msp_SetIllegalCommands");
}

// The outer scope keeps the legality change and the data word in one latch, as the called methods
// open nested scopes. The data word comes from the configuration and is loaded only on becoming
// legal; a change to illegal just marks the commands.
#define RT_MODE_CODE_SLOT(slot, field, stem, first_word, data_word)               \
    void RTDevice::slot(bool legal)                                               \
    {                                                                             \
        CashWriteScope scope(latch_);                                             \
        setModeCodeLegality(first_word, legal);                                   \
        if (legal && data_word == 1)                                              \
            setSendVectWordval(config_->AllConf_.SendVectWordval());              \
        else if (legal && data_word == 2)                                         \
            setSendVSKval(config_->AllConf_.SendVSKval());                        \
    }
// Every mode command yields two slots, one for subaddress 0 and one, with the suffix _1, for
// subaddress 31. Both load their data word through the same setter.
RT_MODE_CODE_SLOTS(RT_MODE_CODE_SLOT)
#undef RT_MODE_CODE_SLOT

void RTDevice::setSendVectWordval(uint value)
{
    // The live address goes into bits 15-11: for address 5 the command is 0x2800 | 0x410 = 0x2C10.
    // Only the low 16 bits of the value are sent.
    CashWriteScope scope(latch_);
    const auto command = static_cast<unsigned short>(liveAddress() << 11 | kVectorWordCommand);
    logged(msp_SetModeCodeData(handle_, command, static_cast<unsigned short>(value)), "msp_SetModeCodeData");
}

void RTDevice::setSendVSKval(uint value)
{
    // The configured BIT word is sent only when the options ask for an external one; otherwise an
    // edit stays in the configuration.
    if (!config_->RTConf_->externalBitWord_())
        return;
    CashWriteScope scope(latch_);
    const auto command = static_cast<unsigned short>(liveAddress() << 11 | kBitWordCommand);
    logged(msp_SetModeCodeData(handle_, command, static_cast<unsigned short>(value)), "msp_SetModeCodeData");
}

// ---- buffers ---------------------------------------------------------------------------

void RTDevice::showBuffer(int pa)
{
    // Shows what is already in the table without reading the adapter; updateAndShowBuffer reads
    // first. An invalid subaddress is ignored, and every kind other than transmit is treated as
    // receive.
    if (!PAConfig::is_valid_pa(pa))
        return;
    PAConfig& table = config_->PAConf_;
    const bool receive = PAConfig::kind_of(pa) != PAConfig::kTransmit;
    if (!table.paState(pa)) {
        // A subaddress that is switched off shows no words and cannot be edited. Its receive count
        // is zeroed after the signals, so a slot that changes the count cannot leave an old one
        // behind.
        emit table.setHEReadonly(true);
        emit table.setHEBuffer(pa, 0, 0);
        if (receive)
            table.rcvCount[pa] = 0;
    } else if (!receive) {
        // Transmit data is the user's to edit, so the full kWords are offered, whatever the
        // receive count says.
        emit table.setHEReadonly(false);
        emit table.setHEBuffer(pa, 0, PAConfig::kWords);
    } else {
        // The editor's slots may change the count; the one read from the adapter stays.
        const int count = table.rcvCount[pa];
        emit table.setHEReadonly(true);
        emit table.setHEBuffer(pa, 0, count);
        table.rcvCount[pa] = count;
    }
}

void RTDevice::updateAndShowBuffer(int pa)
{
    // A subaddress that is switched off is neither read nor redrawn. For the others the read must
    // come first, since showBuffer takes the words and count from the table.
    if (!config_->PAConf_.paState(pa))
        return;
    updateBuffer(pa);
    showBuffer(pa);
}

void RTDevice::exec_writeToBuffer()
{
    // The editing signal leads here without a subaddress, so the words go to the one currently
    // selected in the table.
    writeBuffer(config_->PAConf_.curPA);
}

bool RTDevice::readModeCodeData(uint16_t command, uint& value)
{
    // The returned word can be any data, so failure is recognised by the library's last error,
    // which must be asked for before another library call. On failure value is left as it was.
    const int word = msp_GetModeCodeData(handle_, command);
    if (const int e = msp_GetLastError()) {
        // This method is called repeatedly by the refresh, so the flag lets only the first failure
        // raise a message; later ones just return false.
        if (!modeCodeReadReported_) {
            modeCodeReadReported_ = true;
            mko::core::Output::error(QCoreApplication::translate(
                                         "RTDevice", "Ошибка чтения слова данных команды управления: %1")
                                         .arg(to_qstring(msp::error_text(e))));
        }
        return false;
    }
    value = uint(word & 0xFFFF);
    return true;
}

void RTDevice::refreshFromAdapter()
{
    // Each legal command is read twice, once under the terminal's address and once under
    // broadcast. With address 5 and mode code 17 the words are 0x2811 and 0xF811, both with the
    // transmit bit clear.
    const int address = liveAddress();
    AllConf& terminal = config_->AllConf_;
    struct ReceivedWord {
        bool legal;
        int code;
        void (AllConfDataController::*own)(uint);
        void (AllConfDataController::*broadcast)(uint);
    };
    const ReceivedWord words[] = {
        {terminal.sync2_(), kSynchronizeWithData, &AllConfDataController::set_Syncval,
         &AllConfDataController::set_SyncvalBC},
        {terminal.blockGTransmitter_(), kBlockTransmitter, &AllConfDataController::set_BlockGTransmitterval,
         &AllConfDataController::set_BlockGTransmittervalBC},
        {terminal.unblockGTransmitter_(), kUnblockTransmitter, &AllConfDataController::set_UnblockGTransmitterval,
         &AllConfDataController::set_UnblockGTransmittervalBC},
    };
    for (const ReceivedWord& word : words) {
        if (!word.legal)
            continue;
        uint value = 0;
        // The two reads are independent: a failed one leaves its stored value alone and does not
        // prevent the other.
        if (readModeCodeData(static_cast<uint16_t>(address << 11 | word.code), value))
            (terminal.*word.own)(value);
        if (readModeCodeData(static_cast<uint16_t>(kBroadcastAddress | word.code), value))
            (terminal.*word.broadcast)(value);
    }
    // Only the subaddress on display is read back. A transmit buffer is skipped, so a refresh
    // cannot overwrite words being edited.
    const int shown = config_->PAConf_.curPA;
    if (PAConfig::kind_of(shown) != PAConfig::kTransmit)
        updateAndShowBuffer(shown);
}

// ---- connections -----------------------------------------------------------------------

void RTDevice::connectConfiguration(AllConf* all_conf, bool on)
{
    PAConfig* table = &config_->PAConf_;
    RTConf* options = config_->RTConf_;
    // One list serves both directions, so each connection made is also undone. Connecting twice
    // without a disconnect between would make every slot run twice per signal.
    auto link = [on](auto* source, auto signal, auto* target, auto slot) {
        if (on)
            QObject::connect(source, signal, target, slot);
        else
            QObject::disconnect(source, signal, target, slot);
    };
    // The subaddress editor announces a new address through the table; the options'
    // signal is listened to as well, whichever of the two the window uses.
    link(options, &RTConf::rtAddrChanged, this, &RTDevice::setRTAddr);
    link(table, &PAConfig::rtAddrChanged, this, &RTDevice::setRTAddr);
    // Qt calls slots in the order they were connected, so changePAState handles a view change
    // before showBuffer displays the subaddress.
    link(table, &PAConfig::viewChanged, this, &RTDevice::changePAState);
    link(table, &PAConfig::wordCountChanged, this, &RTDevice::changeWordCount);
    link(table, &PAConfig::viewChanged, this, &RTDevice::showBuffer);
    link(table, &PAConfig::heEditingFinished, this, &RTDevice::exec_writeToBuffer);
    link(all_conf, &AllConfDataController::deviceControlAcceptedv_changed, this, &RTDevice::setDeviceControlAccepted);
    link(all_conf, &AllConfDataController::isBusyv_changed, this, &RTDevice::setIsBusy);
    link(all_conf, &AllConfDataController::serviceRequestv_changed, this, &RTDevice::setServiceRequest);
    link(all_conf, &AllConfDataController::subsystemFailv_changed, this, &RTDevice::setSubsystemFail);
    link(all_conf, &AllConfDataController::rtFailv_changed, this, &RTDevice::setRTFail);
    link(all_conf, &AllConfDataController::extendedOSv_changed, this, &RTDevice::setExtendedOS);
    link(all_conf, &AllConfDataController::errorInMessagev_changed, this, &RTDevice::setErrorInMessage);
    link(all_conf, &AllConfDataController::bcstRcvdv_changed, this, &RTDevice::setBcstRcvd);
    link(all_conf, &AllConfDataController::reserved12v_changed, this, &RTDevice::setReserved12);
    link(all_conf, &AllConfDataController::reserved13v_changed, this, &RTDevice::setReserved13);
    link(all_conf, &AllConfDataController::reserved14v_changed, this, &RTDevice::setReserved14);
// Pairs each mode command's change signal with the slot generated from the same row, so the table
// keeps the two in step.
#define RT_LINK(slot, field, stem, first_word, data_word) \
    link(&config_->AllConf_, &AllConfDataController::stem##_changed, this, &RTDevice::slot);
    RT_MODE_CODE_SLOTS(RT_LINK)
#undef RT_LINK
    link(&config_->AllConf_, &AllConfDataController::SendVectWordval_changed, this, &RTDevice::setSendVectWordval);
    link(&config_->AllConf_, &AllConfDataController::SendVSKval_changed, this, &RTDevice::setSendVSKval);
}
