#include "framework/extAPI/devices.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/Module.h"
#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_commands.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_loss.h"
#include "framework/core/device_mgr.h"
#include "framework/core/msp_error.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <stdexcept>

using Record = mko::core::iface::DeviceInfo;

namespace mko::extAPI {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("mko::extAPI::Devices", text);
}

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(to_std_string(text));
}

// Adapters that are plugged in now get script numbers; instruments and remembered
// adapters do not.
bool has_script_number(const Record& device)
{
    return device.dev_class() == mko::core::dcMKO && device.mko_dev_info() && device.mko_dev_info()->is_present();
}

// Takes a control that a failed open left on the device off it again and destroys it:
// its destructor closes the adapter.
void undo_open(Record& device, mko::core::DeviceControl* control)
{
    if (!control)
        control = device.control();
    if (control) {
        if (device.control() == control)
            device.set_control(nullptr);
        delete control;
    }
}

} // namespace

Record* find_real_device(int number)
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    mko::core::DeviceMgr* manager = mko::core::application().device_mgr();
    int count = 0;
    for (int i = 0; number >= 0 && i < manager->device_count(); ++i) {
        Record* device = manager->device_at(i);
        if (!has_script_number(*device))
            continue;
        if (count == number) {
            qDebug("(%s, %d): end", Q_FUNC_INFO, __LINE__);
            return device;
        }
        ++count;
    }
    fail(translated("Устройства с таким номером (%1) не существует").arg(number));
}

// ---- Device ------------------------------------------------------------------------

Device::Device(Record* device, bool switch_off_on_delete)
    : dev_info_(device), record_alive_(device->commands()), name_(to_qstring(device->name())),
      switch_off_on_delete_(switch_off_on_delete)
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    hold_.emplace(device);
}

bool Device::holds_its_opening() const
{
    return hold_->in_force();
}

Record* Device::info() const
{
    return record_alive_ ? dev_info_ : nullptr;
}

Record& Device::record() const
{
    if (!record_alive_)
        fail_not_open();
    return *dev_info_;
}

void Device::fail_not_open() const
{
    fail(translated("Устройство %1 не открыто").arg(name_));
}

void Device::take_again()
{
    if (hold_->in_force())
        return;
    hold_.reset();
    hold_.emplace(dev_info_);
}

Device::~Device()
{
    if (!switch_off_on_delete_)
        return;
    try {
        close();
    } catch (const std::exception& error) {
        qDebug("%s: %s", Q_FUNC_INFO, error.what());
    }
}

mko::core::DeviceControl& Device::control() const
{
    mko::core::DeviceControl* control = record().control();
    // A control of a later opening (the user opened the device again) is not this object's.
    if (!control || !hold_->in_force())
        fail_not_open();
    // A failure of the device's work since the script's last call (a recording stopped
    // by a full disk) is this call's exception: the script learns of it at once.
    const QString failure = control->take_pending_failure();
    if (!failure.isEmpty())
        fail(failure);
    return *control;
}

mko::core::DeviceControl& Device::admitted(mko::core::DeviceCommand* command) const
{
    mko::core::DeviceControl& open = control();
    // The same checks as the device's command from a window, the tree or a menu; the
    // controls of some modes do the work themselves, past the command.
    const QString refused = command->refusal(mko::core::DeviceCommand::Caller::script);
    if (!refused.isEmpty())
        fail(refused);
    return open;
}

template <typename Call>
void Device::on_device(Call call)
{
    // A call that had to open the adapter anew and failed (a start with other memory flags)
    // leaves the device switched off whole, its failure told once by the call's error.
    try {
        call();
    } catch (...) {
        if (Record* device = info())
            mko::core::switch_off_lost_device(*device);
        throw;
    }
    if (Record* device = info())
        mko::core::switch_off_lost_device(*device);
}

void Device::run()
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    on_device([this] { admitted(record().commands()->run_command()).run(); });
}

void Device::stop()
{
    on_device([this] { admitted(record().commands()->stop_command()).stop(); });
}

void Device::close()
{
    on_device([this] { admitted(record().commands()->switch_off_command()).switch_off(); });
    // A switch-off its window did not carry out (a question answered «Нет») is no close.
    if (Record* device = info(); device && device->control())
        fail(translated("Устройство %1 не отключено").arg(name_));
}

void Device::save_trace_as_text(const QString& file_name)
{
    on_device([&] { admitted(record().commands()->export_command()).save_trace_as_text(file_name); });
}

void Device::wait_for_end()
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    on_device([this] { control().wait_for_end(); });
}

void Device::load_config_from_file(const QString& file_name)
{
    on_device([&] { admitted(record().commands()->import_command()).load_config_from_file(file_name); });
}

// ---- DeviceInfo ----------------------------------------------------------------------

DeviceInfo::DeviceInfo(const Record& device) : id_(device.mko_dev_info()->dev_id()) {}

bool DeviceInfo::names(const Record& device) const
{
    return device.dev_class() == mko::core::dcMKO && device.mko_dev_info() && device.mko_dev_info()->dev_id() == id_;
}

Record* DeviceInfo::info() const
{
    // The adapter that is plugged in before a record of the same identity that is not
    // (a richer model the project remembers beside it).
    Record* remembered = nullptr;
    mko::core::DeviceMgr* manager = mko::core::application().device_mgr();
    for (int i = 0; i < manager->device_count(); ++i) {
        Record* device = manager->device_at(i);
        if (!names(*device))
            continue;
        if (device->mko_dev_info()->is_present())
            return device;
        if (!remembered)
            remembered = device;
    }
    if (!remembered)
        fail(translated("Устройство %1 больше не входит в проект").arg(to_qstring(id_.to_string())));
    return remembered;
}

int DeviceInfo::state() const
{
    return info()->state();
}

QString DeviceInfo::name() const
{
    return to_qstring(info()->name());
}

int DeviceInfo::bus_type() const
{
    return info()->busType();
}

int DeviceInfo::mko_device_type() const
{
    const Record* device = info();
    MKO_CHECK(device->dev_class() == mko::core::dcMKO);
    MKO_CHECK(device->mko_dev_info() != NULL);
    return device->mko_dev_info()->dev_type_id();
}

int DeviceInfo::modes() const
{
    const Record* device = info();
    MKO_CHECK(device->dev_class() == mko::core::dcMKO);
    return uint16_t(device->mko_dev_info()->modes());
}

// ---- Devices ---------------------------------------------------------------------------

Devices::~Devices() = default;

int Devices::ndevices() const
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    mko::core::DeviceMgr* manager = mko::core::application().device_mgr();
    int count = 0;
    for (int i = 0; i < manager->device_count(); ++i)
        if (has_script_number(*manager->device_at(i)))
            ++count;
    return count;
}

DeviceInfo* Devices::get_info(int number)
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    Record* device = find_real_device(number);
    for (const std::unique_ptr<mko::extAPI::DeviceInfo>& info : infos_)
        if (info->names(*device))
            return info.get();
    infos_.push_back(std::make_unique<mko::extAPI::DeviceInfo>(*device));
    return infos_.back().get();
}

Device* Devices::open(int number, unsigned short mode)
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    Record* device = find_real_device(number);
    mko::core::CoreDevice* adapter = device->mko_dev();
    // A control on the device is its one driver, also one whose adapter is not open now: a
    // second would drive the device beside it, and the first would be lost with its window.
    if (device->control() || (adapter && adapter->is_open()))
        fail(translated("Устройство № %1 уже открыто").arg(number));
    auto* record = dynamic_cast<mko::core::DeviceInfo*>(device);
    if (device->state() < mko::core::dsReady || !adapter || !record)
        fail(translated("Устройство № %1 не готово к работе").arg(number));
    if ((mode & uint16_t(device->mko_dev_info()->modes())) == 0)
        fail(translated("Данный режим работы не поддерживается устройствов № %1").arg(number));
    mko::core::Module* module = mko::core::application().module_mgr()->find(mode);
    const QString no_module = translated("Управление устройством в данном режиме (%1) не поддерживается").arg(mode);
    if (!module)
        fail(no_module);
    if (!adapter->open(0))
        fail(translated("Не могу открыть устройство: %1").arg(to_qstring(msp::error_text(adapter->library_error()))));

    mko::core::DeviceControl* control = nullptr;
    try {
        control = module->open(adapter, record, nullptr, mko::core::WithWindow::no);
        // A module that cannot drive the device yet makes nothing of it.
        if (!control)
            fail(no_module);
        device->set_control(control);
        device->notify_state_changed();
    } catch (...) {
        // Nothing stays half-open: the module may have attached its control itself.
        undo_open(*device, control);
        adapter->close();
        device->notify_state_changed();
        throw;
    }
    devices_.push_back(std::make_unique<Device>(device, false));
    return devices_.back().get();
}

Device* Devices::open_already_opened(int number)
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    Record* device = find_real_device(number);
    mko::core::CoreDevice* adapter = device->mko_dev();
    if (!adapter || !adapter->is_open())
        fail(translated("Устройство № %1 не открыто").arg(number));
    if (Device* wrapper = wrapper_of(device)) {
        wrapper->take_again();
        return wrapper;
    }
    devices_.push_back(std::make_unique<Device>(device, false));
    return devices_.back().get();
}

void Devices::close(Device* device)
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    if (!holds(device))
        throw std::runtime_error(cp1251("Попытка закрыть, не открытое устройство"));
    // Switched off first: a switch-off that fails leaves the wrapper usable.
    device->close();
    devices_.erase(std::find_if(devices_.begin(), devices_.end(),
                                [device](const std::unique_ptr<Device>& wrapper) { return wrapper.get() == device; }));
}

int Devices::find_device_which_support_such_mode(unsigned short mode)
{
    const int count = ndevices();
    for (int i = 0; i < count; ++i) {
        const mko::extAPI::DeviceInfo* info = get_info(i);
        if ((info->modes() & mode) != 0 && info->state() == mko::core::dsReady)
            return i;
    }
    return -1;
}

bool Devices::holds(const Device* device) const
{
    return std::any_of(devices_.begin(), devices_.end(),
                       [device](const std::unique_ptr<Device>& wrapper) { return wrapper.get() == device; });
}

Device* Devices::wrapper_of(Record* device) const
{
    // The wrapper of the device's present opening, when the script made one; else the last
    // one it made of the device.
    Device* last = nullptr;
    for (const std::unique_ptr<Device>& wrapper : devices_) {
        if (wrapper->info() != device)
            continue;
        if (wrapper->holds_its_opening())
            return wrapper.get();
        last = wrapper.get();
    }
    return last;
}

} // namespace mko::extAPI
