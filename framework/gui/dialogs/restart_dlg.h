#pragma once
// Asks, after a project's devices have been reopened, which of them to start running
// again. Each open adapter is listed with a check box, ticked when the device was running
// when the project was saved; acceptance writes the choice into the devices' demand states.

#include "ui_restart_dlg.h"

#include <QDialog>

#include <vector>

namespace mko::core::iface {
class DeviceInfo;
}

class RestartDlg : public QDialog, private Ui::RestartDlgClass {
    Q_OBJECT
public:
    // Lists the adapters among `devices` that are open and not running; the devices are
    // not owned and outlive the dialog.
    RestartDlg(const std::vector<mko::core::iface::DeviceInfo*>& devices, QWidget* parent);

    // The question and its list as plain lines, each device with its tick ("[x]" or "[ ]"),
    // for a run where no screen shows the dialog.
    QString as_text() const;

private slots:
    void onAccepted();

private:
    void add_item(mko::core::iface::DeviceInfo& device);
};
