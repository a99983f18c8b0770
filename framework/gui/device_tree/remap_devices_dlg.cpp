/*
 * Fills two lists with the project's dcMKO adapters, absent ones in one and present ones in the
 * other, and turns selections from them into hand-over pairs. Selecting a row updates its label
 * and then update_buttons, which works out what may be pressed from the two current rows and the
 * recorded pairs. Pairs pile up in mappings_ as device keys, and the device manager is first told
 * of them in thisAccepted, so Cancel changes nothing.
 */
#include "framework/gui/device_tree/remap_devices_dlg.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"

#include <stdexcept>

namespace {

std::string key_of(const QListWidgetItem* item)
{
    return to_std_string(item->data(Qt::UserRole).toString());
}

} // namespace

RemapDevicesDlg::RemapDevicesDlg(QWidget* parent, mko::core::iface::DeviceInfo* current) : QDialog(parent)
{
    // The connections come before the lists are filled, so that preselecting a row below already
    // runs the slot that sets its label.
    setupUi(this);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(lsMissing, &QListWidget::currentItemChanged, this, &RemapDevicesDlg::lsMissingCurrentItemChanged);
    connect(lsPresent, &QListWidget::currentItemChanged, this, &RemapDevicesDlg::lsPresentCurrentItemChanged);
    connect(remapButton, &QPushButton::clicked, this, &RemapDevicesDlg::remap);
    connect(this, &QDialog::accepted, this, &RemapDevicesDlg::thisAccepted);

    mko::core::DeviceMgr& manager = *mko::core::MKOApplication::instance()->device_mgr();
    for (int i = 0; i < manager.device_count(); ++i) {
        mko::core::iface::DeviceInfo* device = manager.device_at(i);
        if (device->dev_class() != mko::core::dcMKO)
            continue;
        // Read only after the class test above, since the presence flag and the hardware identity
        // belong to dcMKO devices.
        const mko::core::ICoreDevInfoMKO& hardware = *device->mko_dev_info();
        QListWidget* list = hardware.is_present() ? lsPresent : lsMissing;
        // The three-argument arg() fills all places in one pass, so a "%1" inside a user's device
        // name stays as typed.
        auto* item = new QListWidgetItem(QStringLiteral("%1 %2 %3").arg(to_qstring(hardware.dev_id().to_string()),
                                                                        to_qstring(hardware.dev_type()),
                                                                        to_qstring(device->user_name())),
                                         list);
        item->setData(Qt::UserRole, to_qstring(device->id()));
        if (device == current)
            list->setCurrentItem(item);
    }
    // Needed even when no row was preselected: then no slot has run, and this call sets the first
    // state of the buttons and the frame.
    update_buttons();
}

void RemapDevicesDlg::update_buttons()
{
    // Example: after the only absent device has been paired its list has no current row, so `both`
    // is false and remapButton goes off, while OK stays enabled because mappings_ holds one pair.
    const bool both = lsMissing->currentItem() && lsPresent->currentItem();
    remapButton->setEnabled(both);
    frAction->setVisible(both);
    okButton->setEnabled(both || !mappings_.isEmpty());
}

void RemapDevicesDlg::lsMissingCurrentItemChanged(QListWidgetItem* current, QListWidgetItem*)
{
    if (current)
        labDevFrom->setText(current->text());
    update_buttons();
}

void RemapDevicesDlg::lsPresentCurrentItemChanged(QListWidgetItem* current, QListWidgetItem*)
{
    if (current)
        labDevTo->setText(current->text());
    update_buttons();
}

void RemapDevicesDlg::remap()
{
    QListWidgetItem* from = lsMissing->currentItem();
    QListWidgetItem* to = lsPresent->currentItem();
    if (!from || !to)
        return;
    // The keys are copied before the row of the absent device is deleted.
    mappings_.append({key_of(from), key_of(to)});
    // An absent device is given away once; the present one may take several.
    delete lsMissing->takeItem(lsMissing->currentRow());
    update_buttons();
}

void RemapDevicesDlg::thisAccepted()
{
    try {
        // OK with a pair still selected acts as "Передать!" first.
        if (remapButton->isEnabled())
            remap();
        mko::core::DeviceMgr& manager = *mko::core::MKOApplication::instance()->device_mgr();
        // An exception ends the loop: pairs before the failing one have been carried out, later
        // ones are not tried.
        for (const mapping& pair : mappings_)
            manager.remap_device(pair.from, pair.to);
    } catch (const std::exception& error) {
        mko::core::Output::error(to_qstring(error.what()));
    }
}
