/*
 * Composes the text that follows an open device's state, from the mode flags down to the quoted
 * name and save time of its configuration. open_config_text leads and calls config_text, which
 * joins quoted_name and format_time; none of them keeps any state.
 */
#include "framework/gui/device_tree/device_texts.h"

#include "framework/core/base/text.h"
#include "framework/core/model/dev_config_id.h"
#include "framework/core/model/device_config.h"
#include "framework/core/device_control.h"
#include "framework/core/model/rt_device_control_ex.h"

#include <QDateTime>

namespace device_texts {

std::string pad_right(std::string text, std::string::size_type width)
{
    // Without this test the unsigned difference would wrap for a longer text and ask for an
    // enormous append.
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string quoted_name(const std::string& name)
{
    return name.empty() ? std::string() : "\"" + name + "\" ";
}

std::string format_time(int64_t seconds_since_1970)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds_since_1970, Qt::LocalTime);
    return to_std_string(time.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss")));
}

std::string config_text(const mko::core::DeviceConfig& config)
{
    const std::string time = config.last_saved() > 0 ? format_time(config.last_saved()) : std::string();
    if (config.name.empty() && time.empty())
        return cp1251("СТАНД");
    // A named configuration that was never saved ends in the blank of quoted_name, since the time
    // is then empty.
    return quoted_name(config.name) + time;
}

std::string open_config_text(mko::core::DeviceControl* control)
{
    // A control without a configuration has nothing to tell beyond its state.
    if (!control || !control->config())
        return std::string();
    const mko::core::DeviceConfig& config = *control->config();
    std::string text = "  " + mode_flags_to_text(config.mode);
    // The address appears only if the control really is of this type; otherwise the mode stands
    // alone.
    if (config.mode == 2)
        if (auto* terminal = dynamic_cast<mko::core::RTDeviceControlEx*>(control))
            text += " " + std::to_string(terminal->rt_address());
    return text + " " + config_text(config);
}

} // namespace device_texts
