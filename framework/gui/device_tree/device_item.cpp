/*
 * Presents one device as a tree row whose text, icon and colour all follow the device's state.
 * update() fills the row: it refreshes the device, then describeDevice() and iconPath() each
 * branch on the device class to reach the adapter or the instrument helpers. Those free functions
 * map state, mode and bus type to words and image names and keep no data of their own.
 */
#include "framework/gui/device_tree/device_item.h"

#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/model/dev_config_id.h"
#include "framework/core/device_info.h"
#include "framework/core/instrument.h"
#include "framework/gui/device_tree/device_texts.h"
#include "shared/gui/popup_menu.h"

#include <QIcon>
#include <QMenu>

using mko::core::DeviceState;
using namespace device_texts;

QString device_state_name(int state)
{
    // Indexed directly by the state number, so the order of the words must match the values of
    // DeviceState. A number outside the table gives an empty string.
    static const char* const names[] = {"НЕ ОБНАРУЖЕНО", "ЗАНЯТО", "ОТКЛЮЧЕНО", "ИНСПЕКТИРУЕТСЯ", "СТОП", "РАБ "};
    if (state < 0 || state >= int(std::size(names)))
        return QString();
    return QString::fromUtf8(names[state]);
}

namespace {

std::string state_text(DeviceState state)
{
    // Padded after the conversion to Windows-1251, where each Cyrillic letter is one byte, so
    // length in bytes equals length in letters.
    return pad_right(to_std_string(device_state_name(state)), 5);
}

const char* paused_icon(uint16_t mode)
{
    // The whole value is compared, not single bits: 0x2 gives "rt_paused.png", while a combination
    // such as 0x3 falls to the plain "paused.png".
    switch (mode) {
    case 0x1: return "bc_paused.png";
    case 0x2: return "rt_paused.png";
    case 0x4: return "mt_paused.png";
    case 0x20: return "tst_paused.png";
    default: return "paused.png";
    }
}

const char* running_icon(uint16_t mode)
{
    // Uses the same mode values as paused_icon(); a mode added to one needs its case in the other.
    switch (mode) {
    case 0x1: return "bc_running.png";
    case 0x2: return "rt_running.png";
    case 0x4: return "mt_running.png";
    case 0x20: return "tst_running.png";
    default: return "running.png";
    }
}

QString adapter_icon(const mko::core::iface::DeviceInfo& device)
{
    const char* file = "ready.png";
    switch (device.state()) {
    case mko::core::dsMissing: file = "missing.png"; break;
    case mko::core::dsBusy: file = "busy.png"; break;
    case mko::core::dsReady: file = "ready.png"; break;
    case mko::core::dsInspected: file = "inspecting.png"; break;
    case mko::core::dsPaused: file = paused_icon(device.current_mode()); break;
    case mko::core::dsRunning: file = running_icon(device.current_mode()); break;
    }
    QString prefix;
    if (device.busType() == mko::core::btUSB)
        prefix = QStringLiteral("usb_");
    else if (device.busType() == mko::core::btVXI)
        prefix = QStringLiteral("vxi_");
    // A USB adapter running in mode 0x2 gets "usb_rt_running.png"; a bus other than USB or VXI
    // adds no prefix.
    return prefix + QLatin1String(file);
}

QString instrument_icon(DeviceState state)
{
    switch (state) {
    case mko::core::dsBusy: return QStringLiteral("pribor_busy.png");
    case mko::core::dsReady: return QStringLiteral("pribor_ready.png");
    case mko::core::dsRunning: return QStringLiteral("pribor_running.png");
    default: return QStringLiteral("ready.png");
    }
}

std::string describe_adapter(mko::core::iface::DeviceInfo& device)
{
    // Dereferenced without a check: describeDevice() comes here only for the dcMKO class, which
    // must therefore supply this information.
    const mko::core::ICoreDevInfoMKO& hardware = *device.mko_dev_info();
    std::string text = pad_right(device.name(), 8) + " " + hardware.dev_type() + " ("
                       + mode_flags_to_text(uint16_t(hardware.modes())) + ") " + quoted_name(device.user_name())
                       + "\n" + state_text(device.state());
    if (device.state() == mko::core::dsPaused || device.state() == mko::core::dsRunning)
        text += open_config_text(device.control());
    return text;
}

std::string describe_instrument(mko::core::iface::DeviceInfo& device)
{
    qDebug("%s: describe instrument", Q_FUNC_INFO);
    mko::core::Instrument& instrument = *device.instr();
    return pad_right(instrument.dev_id().to_string(), 8) + " " + instrument.type_name() + "\n"
           + state_text(device.state());
}

} // namespace

DeviceItem::DeviceItem(mko::core::iface::DeviceInfo* device, QMenu* menu)
    : QTreeWidgetItem(QTreeWidgetItem::Type), device_(device), menu_(menu)
{
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // The qualified name fixes the call to this class's version, and the row has its text and icon
    // as soon as it is built.
    DeviceItem::update();
}

void DeviceItem::update()
{
    // Must come first, since the text, icon and colour below are all read from the device
    // afterwards.
    device_->update_dev();
    setText(0, describeDevice());
    setIcon(0, QIcon(iconPath()));
    // Relies on the order of DeviceState: every state that sorts before dsReady is drawn grey.
    setForeground(0, device_->state() < mko::core::dsReady ? QBrush(Qt::darkGray) : QBrush(Qt::black));
}

QString DeviceItem::describeDevice() const
{
    switch (device_->dev_class()) {
    case mko::core::dcMKO: return to_qstring(describe_adapter(*device_));
    case mko::core::dcInstr: return to_qstring(describe_instrument(*device_));
    }
    return QStringLiteral("Неопознанное устройство");
}

QString DeviceItem::iconPath() const
{
    QString file;
    switch (device_->dev_class()) {
    case mko::core::dcMKO: file = adapter_icon(*device_); break;
    case mko::core::dcInstr: file = instrument_icon(device_->state()); break;
    }
    return QStringLiteral(":/images/dev/") + file;
}

void DeviceItem::popupMenu(const QPoint& global_pos)
{
    if (menu_)
        popup_menu(*menu_, global_pos);
}

bool DeviceItem::operator<(const QTreeWidgetItem& other) const
{
    // The cast is unchecked, so items compared with this one must be DeviceItems too. Naming the
    // namespace selects the comparison of the devices themselves instead of this member.
    return mko::core::operator<(*device_, *static_cast<const DeviceItem&>(other).device());
}
