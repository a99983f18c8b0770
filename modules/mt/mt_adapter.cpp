/*
 * Programs a device as a bus monitor through the library's C calls and controls its recording.
 * start() works in a fixed order: reset, memory bank, cache, monitor mode, configure(), stack
 * sizes, stack creation and loading, then apply_filter(); go() begins recording and stop() takes
 * it all down. The steps of start() throw through check() or fail(), while go(), stop() and
 * destroy_stacks() return the library's code. While the register cache is active, groups of
 * settings are followed by a latch write.
 */
#include "modules/mt/mt_adapter.h"

#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/model/com_conf.h"
#include "framework/core/msp_error.h"
#include "modules/mt/stack_sizes.h"
#include "shared/gui/addr_mask_model.h"

#include "varnix3.h"

#include <stdexcept>

namespace {

constexpr int kMonitorMode = 0x8004;
constexpr int kCmdReset = 1;
constexpr int kCmdStart = 2;
constexpr int kCmdTimerReset = 8;
constexpr int kCmdStopRecording = 64;
constexpr int kOpenCut4K = 0x8;
constexpr int kOpenOnBoard = 0x1;
constexpr int kNoFreqRegisterType = 0x8347;

// The step's text (a UTF-8 literal ending in ": ") followed by the library's text of the code.
[[noreturn]] void fail(const char* step, int code)
{
    throw std::runtime_error(cp1251(step) + msp::error_text(code));
}

void check(int code, const char* step)
{
    if (code != 0)
        fail(step, code);
}

} // namespace

MTAdapter::MTAdapter(mko::core::CoreDevice* device) : device_(device), cash_(device) {}

MTAdapter::~MTAdapter()
{
    // stop() returns early when the stop command fails, before it reaches the stacks, so they are
    // destroyed here once more; after a successful stop both handles are 0 and that call does
    // nothing.
    if (running_)
        stop();
    destroy_stacks();
    cash_.release();
}

int MTAdapter::handle() const
{
    return device_->handle();
}

void MTAdapter::start(const ComConf& conf, const mt::AddrMaskModel& filter, const mt::StackSizes& sizes)
{
    // A failed start or stop may have left stacks; a new start must not leak them.
    destroy_stacks();

    // The reset is sent with no cache active; the cache is activated again further down if it is
    // enabled.
    if (cash_.is_active())
        cash_.release();
    check(msp_Command(handle(), kCmdReset), "Сброс(RESET) устройства не удался: ");

    int flags = device_->mode();
    // Only these two bits of the current mode change. From mode 0x1 with the 4K cut wanted and
    // memory on the crystal, the first line gives 0x9 and the second 0x8, which differs from 0x1
    // and so reopens the device.
    flags = conf.ramCutTo4kw ? flags | kOpenCut4K : flags & ~kOpenCut4K;
    flags = conf.ramLocation != Conf::RamOnCrystal ? flags | kOpenOnBoard : flags & ~kOpenOnBoard;
    if (flags != device_->mode()) {
        if (!device_->reopen(flags))
            fail("Смена банка памяти не удалась: ", device_->library_error());
        // The reopened device has a new handle, so the cache is initialised again, and the later
        // steps ask handle() afresh instead of keeping a copy from before.
        cash_.init();
    }

    try {
        cash_.check_support();
        if (cash_.is_enabled())
            cash_.activate();
    } catch (const msp::rtl_error& e) {
        throw std::runtime_error(cp1251("Активация кэша не удалась: ") + e.what());
    }

    check(msp_SelectMode(handle(), kMonitorMode), "Смена режима на MM не удалась: ");
    if (cash_.is_active())
        cash_.write_latch();

    configure(conf);

    check(msp_SetVReg(handle(), MSPV_MT_CMD_STACK, sizes.cmd_code()), "Ошибка изменения размера стека команд: ");
    check(msp_SetVReg(handle(), MSPV_MT_DATA_STACK, sizes.data_code()), "Ошибка изменения размера стека данных: ");

    // A handle of 0 means failure and carries no code, so the reason comes from msp_GetLastError()
    // rather than through check(). When a later step throws, the handles already stored stay in
    // the members for the next start() or the destructor to destroy.
    cmdStack_ = msp_MTCreateStack(handle());
    if (cmdStack_ == 0)
        fail("Ошибка создания стека команд: ", msp_GetLastError());
    check(msp_MTLoadStack(cmdStack_, 0), "Ошибка загрузки стека команд: ");
    dataStack_ = msp_MTCreateDataStack(handle());
    if (dataStack_ == 0)
        fail("Ошибка создания стека данных: ", msp_GetLastError());
    check(msp_MTLoadDataStack(dataStack_, 0), "Ошибка загрузки стека данных: ");
    check(msp_ResetStack(cmdStack_, 0), "Ошибка иницилизации стека команд: ");
    check(msp_Command(handle(), kCmdTimerReset), "Ошибка иницилизации таймера: ");
    if (cash_.is_active())
        cash_.write_latch();

    apply_filter(filter);
}

void MTAdapter::configure(const ComConf& c)
{
    // One copy of the handle serves the whole method because nothing in it reopens the device.
    const int h = handle();
    if (cash_.is_active())
        cash_.refresh();
    check(msp_SetFlag(h, 0x90800, 1), "Ошибка установки флажка 'двойная частота': ");
    check(msp_SetFlag(h, 0x90100, 0), "Ошибка сброса флажка 'проверять интервал 2 мкс': ");
    check(msp_SetFlag(h, 0x90080, c.notUseGroupMsgs ? 1 : 0),
          "Ошибка установки флажка 'Групповые сообщения не используются': ");
    check(msp_SetVReg(h, MSPV_TIME_TAG_UNIT, static_cast<unsigned short>(c.timeQuant)),
          "Ошибка установки кванта метки времени: ");
    check(msp_SetVReg(h, MSPV_RESPONSE_TIMEOUT, static_cast<unsigned short>(c.timeout)),
          "Ошибка установки регистра 'Таймаут ответа': ");
    // The flag is 1 for 12 MHz alone; 16, 24 and 48 MHz all clear it. The frequency value itself
    // goes to register 34 below, except on the device type that is excluded there.
    check(msp_SetFlag(h, 0x98000, c.freq == Conf::Freq12MHz ? 1 : 0),
          "Ошибка установки флага 'mspF_LOWER_CLOCK_SELECT': ");
    check(msp_SetFlag(h, 0x20400, 1), "Ошибка установки флага 'mspF_256WORD_BOUNDARY_DISABLE': ");
    if (device_->dev_type_id() != kNoFreqRegisterType)
        check(msp_WriteReg(h, 34, static_cast<unsigned short>(c.freq)), "Ошибка установки частоты: ");
    // Without controlPower the register is left as it is, whatever externalPower says.
    if (c.controlPower)
        check(msp_WriteReg(h, 36, c.externalPower ? 1 : 0), "Ошибка установки питания: ");
    if (cash_.is_active())
        cash_WriteLatch(h);
    check(msp_SetFlag(h, 0x28000, 1), "Ошибка установки флага mspF_ENHANCED_INTERRUPTS: ");
    if (cash_.is_active())
        cash_WriteLatch(h);
}

void MTAdapter::apply_filter(const mt::AddrMaskModel& filter)
{
    const int h = handle();
    if (cash_.is_active()) {
        cash_RefreshRamPreparation(h, 640, 128);
        cash_RefreshLatch(h);
    }
    // Every start makes all 2048 selections, receive before transmit, whatever is switched off.
    for (int rt = 0; rt < mt::AddrMaskModel::kCount; ++rt) {
        for (int sa = 0; sa < mt::RtAddrState::kCount; ++sa) {
            // Entries that are off are written too, as 0, so no selection from an earlier filter
            // survives. The first refused selection throws and leaves those before it applied.
            for (const mt::MsgSelect& select : {filter.receive_select(rt, sa), filter.transmit_select(rt, sa)})
                check(msp_MTSelectMessages(h, select.cw, select.cw, select.on ? 1 : 0),
                      "Ошибка применения фильтра адресов: ");
        }
    }
    if (cash_.is_active())
        cash_WriteLatch(h);
}

int MTAdapter::go()
{
    // Auto-update has to be on before the start command; a capable cache that refuses it ends the
    // call with the device not started.
    if (cash_.auto_update_capable() && !cash_.auto_update_on())
        return msp_GetLastError();
    if (const int err = msp_Command(handle(), kCmdStart))
        return err;
    if (cash_.is_active()) {
        if (const int err = cash_WriteLatch(handle()))
            return err;
    }
    // Set last, so an error return from this method never sets it.
    running_ = true;
    return 0;
}

int MTAdapter::stop()
{
    // Cleared before anything can fail, so the destructor does not repeat a stop that returned an
    // error.
    running_ = false;
    if (cash_.is_auto_update_on()) {
        cash_CashInterruption(handle());
        cash_.auto_update_off();
    }
    if (cash_.is_active())
        cash_.release();
    // The cache's auto-update and the cache itself have ended by now. An error here leaves the
    // stacks in place; otherwise they go before the final reset.
    if (const int err = msp_Command(handle(), kCmdStopRecording))
        return err;
    if (const int err = destroy_stacks())
        return err;
    return msp_Command(handle(), kCmdReset);
}

int MTAdapter::destroy_stacks()
{
    // Each handle is zeroed even when its destruction fails, so a second call does nothing and
    // returns 0. Both are tried regardless of errors: codes 5 for data and 7 for command give 5,
    // while 0 and 7 give 7.
    int data_err = 0;
    int cmd_err = 0;
    if (dataStack_ != 0) {
        data_err = msp_DestroyHandle(dataStack_);
        dataStack_ = 0;
    }
    if (cmdStack_ != 0) {
        cmd_err = msp_DestroyHandle(cmdStack_);
        cmdStack_ = 0;
    }
    return data_err != 0 ? data_err : cmd_err;
}
