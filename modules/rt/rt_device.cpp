/*
 * Programs one adapter as a remote terminal from the configuration, passes later changes on to it
 * and reads received words back. configure() has to come first: it sends the flag and register
 * lists, loads the stack, binds a buffer to each subaddress and then opens those in use. attach()
 * connects the configuration's signals, and detach() disconnects them, collects the receive
 * buffers and switches terminal mode off. Methods that write tables open a CashWriteScope on the
 * shared latch_, and reads refresh the cache first when it does not update itself.
 */
#include "modules/rt/rt_device.h"

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/msp_error.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/rt_commands.h"
#include "modules/rt/rt_device_log.h"

#include "varnix3.h"

#include <QCoreApplication>

#include <cstring>

using rt::CashWriteScope;
using rt::logged;

namespace {
constexpr int kUsbBus = 2;
constexpr int kUnknownBus = 1;
constexpr uint32_t kAnswerSwitch = 0xFF0001; // the terminal answers
constexpr uint32_t kLogSwitch = 0xFF0002;    // the terminal logs into its stack
constexpr uint32_t kStatusBit9Off = 0x10400;
constexpr unsigned char kClockRegister = 34;
constexpr unsigned char kPowerRegister = 36;
constexpr unsigned short kLegalityArea = 768;
constexpr unsigned short kLegalityWords = 256;
constexpr unsigned short kBusyArea = 576;
constexpr unsigned short kBusyWords = 8;
constexpr int kBuffersWithoutBroadcast = 64;
constexpr int kBuffersWithBroadcast = 96;
constexpr int kBufferFlagBusy = 128;
constexpr int kBindingMode = 2;
constexpr int kWriteModeUsb = 0;
constexpr int kWriteModeOther = 128;
constexpr int kReadModeUsb = 4;
constexpr int kReadModeOther = 132;
// Data transfers leave out subaddresses 0 and 31, which carry mode commands.
constexpr int kFirstDataSubaddress = 1;
constexpr int kLastDataSubaddress = 30;
} // namespace

// latch_ is built from cash_, so cash_ has to stay declared before it in the class.
RTDevice::RTDevice(mko::core::CoreDevice* device, RTConfig* config)
    : config_(config), handle_(device->handle()), device_(device), cash_(device), latch_(cash_)
{
}

RTDevice::~RTDevice() = default;

bool RTDevice::hasBroadcastBuffers() const
{
    // Both conditions count: with group messages off, separate buffers alone do not bring the
    // third set into being.
    return !config_->ComConf_->notUseGroupMsgs && config_->RTConf_->separateBcBuffers_();
}

int RTDevice::saBuffer(int pa) const
{
    if (!PAConfig::is_valid_pa(pa))
        return 0;
    // Asked of the library on each call, so no buffer numbers are kept here that could go stale.
    // pa 70, for example, is subaddress 6 of kind 2.
    return msp_GetSABuffer(handle_, PAConfig::subaddress_of(pa), PAConfig::kind_of(pa), 0);
}

int RTDevice::liveBusType() const
{
    const int number = msp_GetDeviceNo(handle_);
    msp_DeviceInfo info{};
    if (msp_GetDeviceInfo(number, &info) != 0) {
        qDebug("Error accessing a device (%d): %d\n", number, int(msp_GetLastError()));
        // Differs from kUsbBus, so a failed query makes writeBuffer() take the path for other
        // buses.
        return kUnknownBus;
    }
    return info.bus_type;
}

int RTDevice::adapterTypeId() const
{
    const int number = msp_GetDeviceNo(handle_);
    msp_DeviceInfoEx info{};
    if (msp_GetDeviceInfoEx(number, &info) != 0) {
        qDebug("Error accessing a device (%d): %d\n", number, int(msp_GetLastError()));
        // 0 is not kTypeWithoutClockRegister, so configure() treats an adapter it cannot identify
        // as one that has the clock register.
        return 0;
    }
    return int(info.type_id);
}

// ---- programming -----------------------------------------------------------------------

int RTDevice::configure(int parts)
{
    const ComConf& com = *config_->ComConf_;
    const RTConfData& options = config_->RTConf_->data();
    const AllConfData& terminal = config_->AllConf_.data();
    const PAConfig& table = config_->PAConf_;

    // The registers and lists below are sent with no cache active; it is activated again once they
    // are accepted.
    if (cash_.is_active())
        cash_.release();
    std::vector<uint32_t> flags;
    std::vector<msp_REGVALUE> registers;
    const bool has_clock_register = adapterTypeId() != rt::kTypeWithoutClockRegister;

    if (parts & kGeneral) {
        // The stored number of freq goes into the register as it is, so renumbering the frequency
        // values would change what is programmed.
        if (has_clock_register)
            if (const int e = msp_WriteReg(handle_, kClockRegister, static_cast<unsigned short>(com.freq)))
                return e;
        // Without controlPower the register is left alone, whatever externalPower says.
        if (com.controlPower)
            if (const int e = msp_WriteReg(handle_, kPowerRegister, com.externalPower ? 1 : 0))
                return e;
        flags = rt::general_flags(com, options, has_clock_register);
        for (const auto& [code, value] : rt::register_values(com, options))
            registers.push_back(msp_REGVALUE{code, value});
    }
    if (parts & kTerminal) {
        const std::vector<uint32_t> status = rt::status_flags(terminal);
        flags.insert(flags.end(), status.begin(), status.end());
    }
    // The library gets bare pointers without lengths, so a zero entry ends each list, including
    // one that no part has filled.
    flags.push_back(0);
    registers.push_back(msp_REGVALUE{0, 0});

    int e = 0;
    // Only the single call names the terminal mode. The other branch sends flags first and skips
    // the registers if that fails.
    if (parts & kOneCall) {
        e = msp_Configure(handle_, MSP_MODE_RT, flags.data(), registers.data());
    } else {
        e = msp_SetFlagsIndirect(handle_, flags.data(), 1);
        if (e == 0)
            e = msp_SetVRegsIndirect(handle_, registers.data());
    }
    if (e != 0)
        return e;

    // Silent while the tables are filled.
    logged(msp_SetFlag(handle_, kAnswerSwitch, 0), "msp_SetFlag");
    logged(msp_SetFlag(handle_, kLogSwitch, 0), "msp_SetFlag");
    // activate() is judged by the library's last error, not by a result of its own.
    if (cash_.is_enabled()) {
        cash_.activate();
        if (const int e = msp_GetLastError())
            return e;
    }

    // Held until the function returns, so the scopes opened by the methods called below nest
    // inside it on the same latch_.
    CashWriteScope scope(latch_);
    if (parts & kTerminal) {
        if (const int e = setRTAddr(terminal.rtAddr))
            return e;
        if (terminal.extendedOS)
            logged(msp_SetFlag(handle_, kStatusBit9Off, 0), "msp_SetFlag");
        stack_ = msp_CreateStack(handle_);
        if (const int e = msp_GetLastError())
            return e;
        // Creating and loading the stack are each checked through the last error, and a failure
        // ends the set-up before any buffer is made.
        msp_RTLoadStack(stack_, 0);
        if (const int e = msp_GetLastError())
            return e;
        // Everything illegal and busy until the passes below open what is in use.
        logged(msp_FillRamBLK(handle_, kLegalityArea, 0xFFFF, kLegalityWords), "msp_FillRamBLK");
        logged(msp_FillRamBLK(handle_, kBusyArea, 0xFFFF, kBusyWords), "msp_FillRamBLK");

        // 64 buffers cover receive and transmit for 32 subaddresses; broadcast receive adds
        // another 32.
        bufferCount_ = hasBroadcastBuffers() ? kBuffersWithBroadcast : kBuffersWithoutBroadcast;
        int first_failure = 0;
        // A failed creation does not end the loop. The first error is kept, so the user gets one
        // message instead of up to 96.
        for (int pa = 0; pa < bufferCount_; ++pa) {
            const int buffer = msp_CreateBuffer(handle_, MSP_BUFFER_32, 0);
            if (buffer == 0 && first_failure == 0)
                first_failure = msp_GetLastError();
            logged(msp_SetSABuffer(handle_, PAConfig::subaddress_of(pa), PAConfig::kind_of(pa), buffer, kBindingMode),
                   "msp_SetSABuffer");
            if (PAConfig::kind_of(pa) == PAConfig::kTransmit)
                writeBuffer(pa);
        }
        if (first_failure != 0)
            mko::core::Output::error(
                QCoreApplication::translate("RTDevice", "Критическая ошибка: Не удалось создать буфер подадреса: %1")
                    .arg(to_qstring(msp::error_text(first_failure))));
        logged(msp_SetFlag(handle_, kAnswerSwitch, 1), "msp_SetFlag");
        logged(msp_SetFlag(handle_, kLogSwitch, 1), "msp_SetFlag");

        // Subaddresses 0 and 31 carry the mode commands: always in use here.
        for (int s = 0; s < PAConfig::kSubaddresses; ++s) {
            const bool mode_subaddress = s == 0 || s == PAConfig::kSubaddresses - 1;
            // Broadcast receive is the last kind, so lowering the bound by one leaves out pa 64 to
            // 95 when they have no buffers of their own.
            for (int kind = 0; kind < (hasBroadcastBuffers() ? PAConfig::kKinds : PAConfig::kKinds - 1); ++kind) {
                const int pa = kind * PAConfig::kSubaddresses + s;
                // This needs the buffers bound above, since the word-count rule and the busy flag
                // are set through saBuffer().
                changePAState(pa, mode_subaddress || table.paState(pa));
            }
        }
        for (int s = kFirstDataSubaddress; s <= kLastDataSubaddress; ++s)
            writeBuffer(PAConfig::kSubaddresses + s);
        // Mode commands share subaddresses 0 and 31 with the loop above, so their own legality
        // comes after it and has the last word.
        applyModeCodeLegality();
    }
    logged(msp_SetFlag(handle_, kAnswerSwitch, 1), "msp_SetFlag");
    logged(msp_SetFlag(handle_, kLogSwitch, 1), "msp_SetFlag");
    // Self-updating is switched on only where the cache supports it. If that does not succeed, a
    // pending library error ends the set-up.
    if (cash_.auto_update_capable() && !cash_.auto_update_on())
        if (const int e = msp_GetLastError())
            return e;
    // From here on writeBuffer() brackets its USB writes with the busy state.
    configured_ = true;
    return 0;
}

int RTDevice::setRTAddr(int address)
{
    CashWriteScope scope(latch_);
    if (const int e = msp_SetVReg(handle_, MSPV_RT_ADDRESS, static_cast<unsigned short>(address)))
        return e;
    // Closed by hand so that the last error read next also covers what closing the scope does.
    scope.close();
    return msp_GetLastError();
}

void RTDevice::changePAState(int pa, bool enabled)
{
    if (!PAConfig::is_valid_pa(pa))
        return;
    CashWriteScope scope(latch_);
    // Enabling restores the word-count rule and the busy flag from the table. Disabling makes the
    // whole command range illegal and leaves the busy flag as it was.
    if (enabled) {
        changeWordCount(pa);
        logged(msp_SetBufferFlag(saBuffer(pa), kBufferFlagBusy, config_->PAConf_.busy[pa] ? 1 : 0),
               "msp_SetBufferFlag");
    } else {
        const rt::CommandRange range = rt::pa_state_range(pa, config_->RTConf_->separateBcBuffers_());
        logged(msp_SetIllegalCommands(handle_, range.first, range.last, 1), "msp_SetIllegalCommands");
    }
}

void RTDevice::changeWordCount(int pa)
{
    if (!PAConfig::is_valid_pa(pa))
        return;
    const int buffer = saBuffer(pa);
    const PAConfig& table = config_->PAConf_;
    // A buffer that is not in use gets no rule here, so editing its word counts does not open it.
    // The table keeps the edit, and changePAState() applies it when the buffer is enabled.
    if (buffer == 0 || !table.paState(pa))
        return;
    CashWriteScope scope(latch_);
    // Types 0 to 2 pass one span of counts to the same call: the full 1 to 32, a single count, or
    // left to right. Type 3 allows gaps between counts and so needs a mask.
    switch (table.illegType[pa]) {
    case 0:
        logged(msp_IllegalizeForBuffer(buffer, 1, 32), "msp_IllegalizeForBuffer");
        break;
    case 1: {
        const auto count = static_cast<unsigned char>(rt::bounded_word_count(table.center[pa]));
        logged(msp_IllegalizeForBuffer(buffer, count, count), "msp_IllegalizeForBuffer");
        break;
    }
    // Each end is bounded separately to 1..32; the two are not compared or swapped.
    case 2:
        logged(msp_IllegalizeForBuffer(buffer, static_cast<unsigned char>(rt::bounded_word_count(table.left[pa])),
                                       static_cast<unsigned char>(rt::bounded_word_count(table.right[pa]))),
               "msp_IllegalizeForBuffer");
        break;
    // This rule is addressed by command words, not by buffer. If only 4 words are legal, legal[3]
    // sets bit 4 and the mask is 0xFFFFFFEF.
    case 3: {
        const rt::CommandRange range = rt::word_count_range(pa, config_->RTConf_->separateBcBuffers_());
        logged(msp_SetIllegalCommandsDW(handle_, range.first, range.last, rt::illegal_word_count_mask(table.pWCount[pa])),
               "msp_SetIllegalCommandsDW");
        break;
    }
    default: // no rule
        break;
    }
}

void RTDevice::applyModeCodeLegality()
{
    CashWriteScope scope(latch_);
    const AllConfData& terminal = config_->AllConf_.data();
// The slot table generates one call for each mode code with its configured value, so an entry
// added to the table is programmed here as well.
#define RT_APPLY(slot, field, stem, first_word, data_word) slot(terminal.field);
    RT_MODE_CODE_SLOTS(RT_APPLY)
#undef RT_APPLY
}

void RTDevice::writeBuffer(int pa)
{
    if (!PAConfig::is_valid_pa(pa) || PAConfig::kind_of(pa) != PAConfig::kTransmit)
        return;
    const int buffer = saBuffer(pa);
    if (buffer == 0)
        return;
    CashWriteScope scope(latch_);
    const int s = PAConfig::subaddress_of(pa);
    // Transmit images are indexed by subaddress, not by pa: pa 37 takes its words from sndBuf[5].
    unsigned short* words = config_->PAConf_.sndBuf[s];
    const bool usb = liveBusType() == kUsbBus;
    int e = 0;
    // configured_ is still false during the first configure(), so the initial images are written
    // without the busy bracket.
    if (configured_ && usb) {
        // Marked busy on the adapter while the new words are written and latched.
        const auto command = static_cast<unsigned short>(0x400 | s << 5);
        // The command word has the transmit bit and the subaddress: 0x04A0 for subaddress 5.
        logged(msp_SetBusySA(handle_, command, command, 1), "msp_SetBusySA");
        e = msp_WriteSAData(buffer, words, 0, PAConfig::kWords, kWriteModeUsb);
        // With an active cache the words must be latched before busy is lifted, or the terminal
        // could answer with old or partly written data. The latch error is taken only if the write
        // itself succeeded, so the earlier error is kept.
        if (cash_.is_active() && !cash_.write_latch() && e == 0)
            e = msp_GetLastError();
        logged(msp_SetBusySA(handle_, command, command, 0), "msp_SetBusySA");
        // Lifting busy is itself a cached change and needs a latch of its own.
        if (cash_.is_active())
            cash_.write_latch();
    } else {
        e = msp_WriteSAData(buffer, words, 0, PAConfig::kWords, usb ? kWriteModeUsb : kWriteModeOther);
    }
    if (e != 0)
        qDebug("Buffer write error pa %d, err %d", pa, e);
}

void RTDevice::updateBuffer(int pa)
{
    if (!PAConfig::is_valid_pa(pa) || PAConfig::kind_of(pa) == PAConfig::kTransmit)
        return;
    PAConfig& table = config_->PAConf_;
    // Cleared first, so an unused buffer or a short read leaves zeros and no words from an earlier
    // message.
    std::memset(table.rcvBuf[pa], 0, sizeof table.rcvBuf[pa]);
    if (!table.paState(pa)) {
        table.rcvCount[pa] = 0;
        return;
    }
    const int buffer = saBuffer(pa);
    // The refresh is skipped when the cache updates itself, or when detach() has already refreshed
    // all the receive buffers together.
    if (cash_.is_active() && !cash_.is_auto_update_on() && !cacheRefreshed_) {
        logged(cash_RefreshRamPreparationOnly(handle_, static_cast<unsigned short>(msp_AddressOf(buffer)), PAConfig::kWords),
               "cash_RefreshRamPreparationOnly");
        logged(cash_RefreshLatch(handle_), "cash_RefreshLatch");
    }
    const int mode = device_->bus_type() == kUsbBus ? kReadModeUsb : kReadModeOther;
    // The count is taken from the low 16 bits of the answer and bounded to the size of the array.
    const int read = msp_ReadSAData(buffer, table.rcvBuf[pa], 0, PAConfig::kWords, mode);
    // A failed read shows nothing rather than whatever count the library answered.
    table.rcvCount[pa] = msp_GetLastError() != 0 ? 0 : std::clamp(read & 0xFFFF, 0, int(PAConfig::kWords));
}

void RTDevice::attach(AllConf* all_conf)
{
    // Guards against connecting twice, which could run a slot twice for one edit. The shown buffer
    // is read again on every call.
    if (!connected_) {
        connectConfiguration(all_conf, true);
        connected_ = true;
    }
    updateBuffer(config_->PAConf_.curPA);
}

int RTDevice::detach(AllConf* all_conf)
{
    // Disconnected first, so that edits no longer reach an adapter that is being shut down.
    if (connected_) {
        connectConfiguration(all_conf, false);
        connected_ = false;
    }
    const bool broadcast = hasBroadcastBuffers();
    // Visits pa 1 to 30, then 65 to 94 if broadcast has its own buffers. The refresh and the
    // read-back share it, so both cover the same set.
    auto for_each_receive_buffer = [&](auto&& action) {
        for (int s = kFirstDataSubaddress; s <= kLastDataSubaddress; ++s)
            action(s);
        if (broadcast)
            for (int s = kFirstDataSubaddress; s <= kLastDataSubaddress; ++s)
                action(PAConfig::kBroadcastReceive * PAConfig::kSubaddresses + s);
    };
    // Prepares all the buffers and then refreshes the latch once, where updateBuffer() would do so
    // for each buffer. cacheRefreshed_ tells it to skip that step.
    if (cash_.is_active() && !cash_.auto_update_capable()) {
        for_each_receive_buffer([&](int pa) {
            logged(cash_RefreshRamPreparationOnly(handle_, static_cast<unsigned short>(msp_AddressOf(saBuffer(pa))),
                                                  PAConfig::kWords),
                   "cash_RefreshRamPreparationOnly");
        });
        logged(cash_RefreshLatch(handle_), "cash_RefreshLatch");
        cacheRefreshed_ = true;
    }
    for_each_receive_buffer([&](int pa) { updateBuffer(pa); });
    // Reset so that a later updateBuffer() refreshes the cache for itself again.
    cacheRefreshed_ = false;
    if (cash_.is_auto_update_on())
        cash_.auto_update_off();
    if (cash_.is_active())
        cash_.release();
    // Comes last, because the buffers have to be read while the terminal is still set up. Only
    // this result is returned; failed cache refreshes before it are just logged.
    return msp_SelectMode(handle_, MSP_MODE_RT_OFF);
}
