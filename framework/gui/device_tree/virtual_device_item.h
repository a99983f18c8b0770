#pragma once
// The row of one of the 32 virtual remote terminals under a device that is open as
// several terminals: one line with the terminal's address, name, state and configuration.

#include "framework/gui/device_tree/device_item.h"

class VirtualDeviceItem : public DeviceItem {
public:
    // `virtual_device` is a mko::core::VRTDeviceInfo; it and the menu stay owned by others.
    VirtualDeviceItem(mko::core::iface::DeviceInfo* virtual_device, QMenu* menu);

    void update() override;
    bool isVirtual() const override { return true; }

    QString describeDevice() const;
    QString iconPath() const;
};
