#pragma once
// The script-visible "Devices" and the device objects it hands out. They turn script
// calls into the device access layer and every failure into a script error that the
// script can catch.

#include "framework/extAPI/devices.h"

#include <QObject>
#include <QScriptable>
#include <QString>

namespace mko::extAPI {

class DeviceJS;

class DevicesJS : public QObject, protected QScriptable, public Devices {
    Q_OBJECT
public:
    DevicesJS() = default;

public slots:
    int ndevices();
    // Mode names: "BC", "RT", "MM", "WG" (exact). Null after a script error.
    QObject* open(int dev_num, const QString& mode);
    QObject* open_already_opened(int dev_num);
    // The same information object for the same device at every call.
    QObject* get_info(int dev_num);
    // Switches the device of a device object off and deletes the object; every other
    // device object of that device is closed with it.
    void close(QObject* device);
    int find_device_which_support_such_mode(int mode);

private:
    // Raises a script error in the calling script (nothing outside a script call).
    void raise(const QString& text);
};

class DeviceJS : public QObject, protected QScriptable {
    Q_OBJECT
public:
    DeviceJS(Device* device, QObject* parent);

    // Null once the device was closed through any device object of it.
    Device* device() const { return device_; }
    void forget_device() { device_ = nullptr; }

public slots:
    void run();
    void stop();
    void save_trace_as_text(const QString& file_name);
    void load_config_from_file(const QString& s);
    void wait_for_end();
    // Mode: "Append", "Truncate" or both joined by "+"; bank "DefaultBank" or
    // "AdditionalTesterBank".
    void dump(const QString& filename, const QString& mode, uint address, uint size);
    void dump(const QString& filename, const QString& mode, uint address, uint size, const QString& bank);
    void dump_registers(const QString& filename, const QString& mode);

private:
    // Runs an operation of the device; an exception becomes a script error.
    template <typename Operation>
    void guarded(const char* function, Operation operation);

    Device* device_;
};

// The texts of dump's arguments; both throw std::runtime_error for a text they do not know.
Device::MemoryBank bank_from_name(const QString& name);
QIODevice::OpenMode open_mode_from_text(const QString& text);

} // namespace mko::extAPI
