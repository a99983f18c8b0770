#pragma once
// Asks how an adapter is to be opened: in which mode and with which configuration stored
// in the project, or with a new configuration of standard settings. The user may also
// delete stored configurations, widen the list to every device's configurations and ask
// for a clone of the chosen one. The dialog opens nothing itself.

#include "framework/core/model/dev_config_id.h"

#include "ui_select_config_dialog.h"

#include <QDialog>

#include <cstdint>

namespace mko::core::iface {
class DeviceInfo;
}

class SelectConfigDialog : public QDialog, private Ui::SelectConfigDialogClass {
    Q_OBJECT
public:
    // `device` must be an adapter; it is not owned and outlives the dialog.
    SelectConfigDialog(mko::core::iface::DeviceInfo* device, QWidget* parent);

    // The results, meaningful once exec() returned Accepted. mode() stays 0 until a
    // configuration entry has been current; confno -1 asks for a new configuration.
    uint16_t mode() const { return mode_; }
    mko::DevConfigID config_id() const { return config_id_; }
    bool clone_selected() const;

private slots:
    void currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void more();
    void deleteItem();

private:
    void fill_tree(bool all_devices);
    uint16_t usable_modes() const;
    // Adds the missing entries of one mode and sorts the group when any was added.
    void fill_group(uint16_t mode_flag, bool all_devices, QTreeWidgetItem** last_used);
    // Adds the entries of mode `mode_flag` that are missing; true when any was added.
    // `last_used` becomes the entry of the device's last-used configuration when listed.
    bool add_stored_configs(QTreeWidgetItem& group, uint16_t mode_flag, bool all_devices,
                            QTreeWidgetItem** last_used);
    bool add_new_config_item(QTreeWidgetItem& group, uint16_t mode_flag);
    QTreeWidgetItem& group_item(uint16_t mode_flag);
    void delete_current_config();

    uint16_t mode_ = 0;
    mko::DevConfigID config_id_;
    mko::core::iface::DeviceInfo* dev_;
};
