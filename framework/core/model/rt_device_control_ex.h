#pragma once

namespace mko::core {

// Offered by remote-terminal controls and configurations; other code reaches it by a
// dynamic cast from a device's control or configuration.
class RTDeviceControlEx {
public:
    virtual ~RTDeviceControlEx() = default;
    virtual int rt_address() = 0;
};

} // namespace mko::core
