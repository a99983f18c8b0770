#include "framework/extAPI/devices_js.h"

#include "framework/core/base/text.h"
#include "framework/core/program_end.h"
#include "framework/extAPI/deviceinfo_js.h"
#include "framework/extAPI/script_arguments.h"

#include <QCoreApplication>
#include <QScriptContext>
#include <QScriptEngine>
#include <QStringList>

#include <climits>
#include <exception>
#include <stdexcept>
#include <vector>

namespace mko::extAPI {

namespace {

struct ModeName {
    const char* name;
    unsigned short flag;
};
const ModeName kModes[] = {{"BC", 0x1}, {"RT", 0x2}, {"MM", 0x4}, {"WG", 0x20}};

void raise_in(QScriptContext* context, const QString& text)
{
    if (context)
        context->throwError(text);
}

// A device number as the script gave it: any int, so that a negative or too large one gets
// the layer's own "no such device"; only what an int cannot hold exactly is refused.
int device_number(QScriptContext* context, const char* function, int converted)
{
    return int(ScriptArguments(context, function).whole_number(0, "dev_num", INT_MIN, INT_MAX, converted));
}

// Whether a call of `object` is still running further up the script's stack. The engine
// converts a call's arguments before the slot runs, and converting a script's object runs
// its code (toString, valueOf): a close of the very object whose call is being made.
bool in_a_call_of(QScriptContext* context, const QObject* object)
{
    for (QScriptContext* frame = context; frame; frame = frame->parentContext())
        if (frame->thisObject().toQObject() == object)
            return true;
    return false;
}

} // namespace

Device::MemoryBank bank_from_name(const QString& name)
{
    if (name == QLatin1String("DefaultBank"))
        return Device::DefaultBank;
    if (name == QLatin1String("AdditionalTesterBank"))
        return Device::AdditionalTesterBank;
    throw std::runtime_error(to_std_string(QStringLiteral("Неверное название банка памяти: %1").arg(name)));
}

QIODevice::OpenMode open_mode_from_text(const QString& text)
{
    QIODevice::OpenMode mode;
    // Empty parts count: "", "+" and "Append+" are refused.
    for (const QString& part : text.split(QLatin1Char('+'), Qt::KeepEmptyParts)) {
        if (part == QLatin1String("Append"))
            mode |= QIODevice::Append;
        else if (part == QLatin1String("Truncate"))
            mode |= QIODevice::Truncate;
        else
            throw std::runtime_error(to_std_string(QStringLiteral("Неизвестный режим открытия файла: %1").arg(part)));
    }
    return mode;
}

// ---- DevicesJS ---------------------------------------------------------------------------

void DevicesJS::raise(const QString& text)
{
    raise_in(context(), text);
}

int DevicesJS::ndevices()
{
    return Devices::ndevices();
}

QObject* DevicesJS::open(int dev_num, const QString& mode)
{
    unsigned short flag = 0;
    for (const ModeName& known : kModes)
        if (mode == QLatin1String(known.name))
            flag = known.flag;
    if (flag == 0) {
        raise(QCoreApplication::translate("mko::extAPI::DevicesJS", "Неизвестный режим: %1").arg(mode));
        return nullptr;
    }
    try {
        return new DeviceJS(Devices::open(device_number(context(), "open", dev_num), flag), this);
    } catch (const std::exception& error) {
        qDebug("%s: catch error %s", Q_FUNC_INFO, error.what());
        raise(to_qstring(error.what()));
        return nullptr;
    }
}

QObject* DevicesJS::open_already_opened(int dev_num)
{
    try {
        const int number = device_number(context(), "open_already_opened", dev_num);
        return new DeviceJS(Devices::open_already_opened(number), this);
    } catch (const std::exception& error) {
        qDebug("%s: catch error %s", Q_FUNC_INFO, error.what());
        raise(to_qstring(error.what()));
        return nullptr;
    }
}

QObject* DevicesJS::get_info(int dev_num)
{
    try {
        DeviceInfo* info = Devices::get_info(device_number(context(), "get_info", dev_num));
        for (DeviceInfoJS* known : findChildren<DeviceInfoJS*>(QString(), Qt::FindDirectChildrenOnly))
            if (known->info() == info)
                return known;
        return new DeviceInfoJS(info, this);
    } catch (const std::exception& error) {
        raise(to_qstring(error.what()));
        return nullptr;
    }
}

void DevicesJS::close(QObject* device)
{
    auto* closing = qobject_cast<DeviceJS*>(device);
    Device* wrapper = closing ? closing->device() : nullptr;
    // Every device object of the wrapper: none may keep it once it is deleted.
    std::vector<DeviceJS*> sharing;
    for (DeviceJS* object : findChildren<DeviceJS*>(QString(), Qt::FindDirectChildrenOnly))
        if (wrapper && object->device() == wrapper)
            sharing.push_back(object);
    try {
        Devices::close(wrapper); // refuses a wrapper it does not hold, null included
    } catch (const std::exception& error) {
        raise(to_qstring(error.what()));
        return;
    }
    for (DeviceJS* object : sharing)
        object->forget_device();
    // Deleted now, the engine would go on into the running call with a deleted object;
    // forgotten, the object refuses every call and goes with this object at the run's end.
    if (!in_a_call_of(context(), closing))
        delete closing;
}

int DevicesJS::find_device_which_support_such_mode(int mode)
{
    try {
        // A mode is a set of 16 flag bits.
        const qint64 flags = ScriptArguments(context(), "find_device_which_support_such_mode")
                                 .whole_number(0, "mode", 0, 0xFFFF, mode & 0xFFFF);
        return Devices::find_device_which_support_such_mode(static_cast<unsigned short>(flags));
    } catch (const std::exception& error) {
        raise(to_qstring(error.what()));
        return -1;
    }
}

// ---- DeviceJS ------------------------------------------------------------------------------

DeviceJS::DeviceJS(Device* device, QObject* parent)
    : QObject(parent), device_(device)
{
}

template <typename Operation>
void DeviceJS::guarded(const char* function, Operation operation)
{
    qDebug("(%s, %d): begin", function, __LINE__);
    try {
        if (!device_)
            throw std::runtime_error(
                to_std_string(QCoreApplication::translate("mko::extAPI::DeviceJS", "Устройство уже закрыто")));
        operation(*device_);
    } catch (const std::exception& error) {
        qDebug("(%s, %d): catch exception", function, __LINE__);
        // The program's end stopped the operation (an export gives up on it): the script
        // stops where it is, as in a wait, and gets no error it could catch and go on.
        if (mko::core::ProgramEnd::instance().requested()) {
            if (engine())
                engine()->abortEvaluation();
            return;
        }
        raise_in(context(), to_qstring(error.what()));
    }
}

void DeviceJS::run()
{
    guarded(Q_FUNC_INFO, [](Device& device) { device.run(); });
}

void DeviceJS::stop()
{
    guarded(Q_FUNC_INFO, [](Device& device) { device.stop(); });
}

void DeviceJS::save_trace_as_text(const QString& file_name)
{
    guarded(Q_FUNC_INFO, [&](Device& device) {
        ScriptArguments(context(), "save_trace_as_text").written_file_name(0, "file_name", file_name);
        device.save_trace_as_text(file_name);
    });
}

void DeviceJS::load_config_from_file(const QString& s)
{
    guarded(Q_FUNC_INFO, [&](Device& device) {
        ScriptArguments(context(), "load_config_from_file").file_name(0, "s", s);
        device.load_config_from_file(s);
    });
}

void DeviceJS::wait_for_end()
{
    guarded(Q_FUNC_INFO, [](Device& device) { device.wait_for_end(); });
}

void DeviceJS::dump(const QString& filename, const QString& mode, uint address, uint size)
{
    dump(filename, mode, address, size, QStringLiteral("DefaultBank"));
}

void DeviceJS::dump(const QString& filename, const QString& mode, uint address, uint size, const QString& bank)
{
    guarded(Q_FUNC_INFO, [&](Device& device) {
        const ScriptArguments arguments(context(), "dump");
        arguments.written_file_name(0, "filename", filename);
        const qint64 first = arguments.whole_number(2, "address", 0, UINT_MAX, address);
        const qint64 words = arguments.whole_number(3, "size", 0, UINT_MAX, size);
        const Device::MemoryBank memory = bank_from_name(bank);
        device.dump(filename, open_mode_from_text(mode), static_cast<unsigned long>(first),
                    static_cast<unsigned long>(words), memory);
    });
}

void DeviceJS::dump_registers(const QString& filename, const QString& mode)
{
    guarded(Q_FUNC_INFO, [&](Device& device) {
        ScriptArguments(context(), "dump_registers").written_file_name(0, "filename", filename);
        device.dump_registers(filename, open_mode_from_text(mode));
    });
}

} // namespace mko::extAPI
