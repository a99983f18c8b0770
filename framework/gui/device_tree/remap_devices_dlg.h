#pragma once
// Hands the functions and configurations of absent adapters over to present ones. The
// user pairs devices one at a time; the pairs are carried out, in the order recorded,
// only when the dialog is accepted.

#include "ui_remap_devices_dlg.h"

#include <QDialog>
#include <QList>

#include <string>

namespace mko::core::iface {
class DeviceInfo;
}

class RemapDevicesDlg : public QDialog, private Ui::RemapDevicesDlgClass {
    Q_OBJECT
public:
    struct mapping {
        std::string from; // key of the absent device
        std::string to;   // key of the present device that receives
    };

    // `current`: the device current in the tree, preselected in its list; may be null.
    RemapDevicesDlg(QWidget* parent, mko::core::iface::DeviceInfo* current);

private slots:
    void remap();
    void lsMissingCurrentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void lsPresentCurrentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void thisAccepted();

private:
    void update_buttons();

    QList<mapping> mappings_;
};
