/*
 * Builds the text and icon of a virtual terminal's row from the device's present state. Nothing is
 * cached here, so the row changes only when update() is called again.
 */
#include "framework/gui/device_tree/virtual_device_item.h"

#include "framework/core/base/text.h"
#include "framework/core/device_control.h"
#include "framework/core/vrt_device_info.h"
#include "framework/gui/device_tree/device_texts.h"

#include <QIcon>

using namespace device_texts;

VirtualDeviceItem::VirtualDeviceItem(mko::core::iface::DeviceInfo* virtual_device, QMenu* menu)
    : DeviceItem(virtual_device, menu)
{
    // The qualified name makes plain that this class's version runs, as virtual calls in a
    // constructor do not reach a further derived class.
    VirtualDeviceItem::update();
}

void VirtualDeviceItem::update()
{
    setText(0, describeDevice());
    setIcon(0, QIcon(iconPath()));
}

QString VirtualDeviceItem::describeDevice() const
{
    // A device of another type gives a null pointer here, and the address then reads 0.
    const auto* terminal = dynamic_cast<const mko::core::VRTDeviceInfo*>(device_);
    const int address = terminal ? terminal->rt_address() : 0;
    const mko::core::DeviceState state = device_->state();
    std::string text = to_std_string(QStringLiteral("ОУ ")) + std::to_string(address) + ' '
                       + quoted_name(device_->user_name()) + ' '
                       + pad_right(to_std_string(device_state_name(state)), 5);
    // The configuration is shown only for a paused or running terminal, and both pointers are
    // tested before use because either may be null. Otherwise the text ends with the state.
    mko::core::DeviceControl* control = device_->control();
    if ((state == mko::core::dsPaused || state == mko::core::dsRunning) && control && control->config())
        text += ' ' + config_text(*control->config());
    return to_qstring(text);
}

QString VirtualDeviceItem::iconPath() const
{
    // Relies on the order of the DeviceState values: each one below dsPaused gets the "off" icon,
    // so a state added to the enumeration must go on the right side of dsPaused.
    if (device_->state() < mko::core::dsPaused)
        return QStringLiteral(":/images/dev/off_block.png");
    return device_->is_running() ? QStringLiteral(":/images/dev/run_arrow.png")
                                 : QStringLiteral(":/images/dev/stop_block.png");
}
