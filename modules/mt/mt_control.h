#pragma once
// The bus monitor's device control. It starts and stops the monitor itself, so the
// device's run and stop commands reach it rather than the window.

#include "framework/core/device_control.h"

#include <QObject>

class MTControl : public QObject, public mko::core::DeviceControl {
    Q_OBJECT
public:
    using mko::core::DeviceControl::DeviceControl;

public slots:
    // The monitor's own switch-off step, before the window's common sequence.
    virtual void on_switch_off() = 0;
    void run() override = 0;
    void stop() override = 0;
};
