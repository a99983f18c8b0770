/*
 * Lists the reopened adapters with check boxes and, on OK, turns the ticks into demand states.
 * Each row carries the pointer to its device, which links the constructor's filling to
 * onAccepted's reading. Nothing is started here: the dialog only records what is wanted, and the
 * caller has to act on it. Cancel leaves the demand states as they were.
 */
#include "framework/gui/dialogs/restart_dlg.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/base/app_paths.h"
#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/device_info.h"
#include "framework/gui/dialogs/config_texts.h"
#include "framework/io/project/workspace.h"

#include <QTextDocumentFragment>

using mko::core::iface::DeviceInfo;

namespace {

using mko::core::application;

// The save time and name of the configuration the device was last opened with, when the
// project still holds it.
QString last_config_text(const DeviceInfo& device)
{
    const mko::DevConfigID last_config = device.lastConfigId();
    // A negative number stands for a new configuration, which has no stored entry to look up.
    if (last_config.confno < 0)
        return QString();
    const auto* stored = application().workspace()->find_config(last_config);
    if (!stored)
        return QString();
    // Starts with a blank because device_text appends it directly; the empty results above
    // therefore leave no trailing blank.
    QString text = QLatin1Char(' ') + mko::gui::saved_time_text(stored->description.lastSaved);
    const QString name = mko::gui::quoted_name(stored->description.name);
    if (!name.isEmpty())
        text += QLatin1Char(' ') + name;
    return text;
}

QString device_text(const DeviceInfo& device)
{
    // The parts are identity, quoted name if there is one, demanded mode, then the last
    // configuration's save time and name. Each optional part brings its own leading blank.
    QString text = to_qstring(device.mko_dev_info()->dev_id().to_string());
    const QString user_name = mko::gui::quoted_name(device.user_name());
    if (!user_name.isEmpty())
        text += QLatin1Char(' ') + user_name;
    text += QLatin1Char(' ') + to_qstring(mode_flags_to_text(device.demand_mode()));
    return text + last_config_text(device);
}

} // namespace

RestartDlg::RestartDlg(const std::vector<DeviceInfo*>& devices, QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    connect(this, &QDialog::accepted, this, &RestartDlg::onAccepted);
    setWindowTitle(application().project_name() + tr(" - Автозапуск - ") + to_qstring(app_display_name()));
    // Only open adapters that are not running yet can be started.
    for (DeviceInfo* device : devices)
        if (device->dev_class() == mko::core::dcMKO && device->state() == mko::core::dsPaused)
            add_item(*device);
}

void RestartDlg::add_item(DeviceInfo& device)
{
    auto* item = new QListWidgetItem(device_text(device), list);
    // These flags replace the default set; without ItemIsUserCheckable the user could not change
    // the tick.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(device.demand_state() == mko::core::dsRunning ? Qt::Checked : Qt::Unchecked);
    // onAccepted must read the value back as exactly DeviceInfo*, or QVariant gives a null
    // pointer.
    item->setData(Qt::UserRole, QVariant::fromValue(&device));
}

QString RestartDlg::as_text() const
{
    QStringList lines{label->text().trimmed()};
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        lines << (item->checkState() == Qt::Checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + item->text();
    }
    // label_2 may hold rich text, so its markup is removed for plain output.
    lines << QTextDocumentFragment::fromHtml(label_2->text()).toPlainText().trimmed();
    return lines.join(QLatin1Char('\n'));
}

void RestartDlg::onAccepted()
{
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        auto* device = item->data(Qt::UserRole).value<DeviceInfo*>();
        // Unticked devices are set to dsPaused explicitly, which overwrites a dsRunning that came
        // with the project. Devices that were not listed keep their demand state.
        device->set_demand_state(item->checkState() == Qt::Checked ? mko::core::dsRunning : mko::core::dsPaused);
    }
}
