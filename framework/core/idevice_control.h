#pragma once

#include <QString>

namespace mko::extAPI {

// How scripts drive a device that is open in some mode, whatever the mode.
class IDeviceControl {
public:
    virtual ~IDeviceControl() = default;
    virtual void run() = 0;
    virtual void stop() = 0;
    virtual void switch_off() = 0;
    virtual void save_trace_as_text(const QString& file_name) = 0;
    virtual void wait_for_end() = 0;
    virtual void load_config_from_file(const QString& file_name) = 0;
};

} // namespace mko::extAPI
