#pragma once
// The activity indicator of the main window's tool bar with its device list. The user
// picks an open bus controller or monitor; the one collector is then attached to that
// device's statistics source, the indicator shows the bus activity, and the statistics
// windows of the bus and of single terminals open from it. The choice is kept in the
// project's settings and follows the device as it runs, stops and closes.

#include "framework/core/bus_stat.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class ActivityCollector;
class ActivityStatWindow;
class QAction;
class QComboBox;
class QToolBar;
class QWidget;

namespace mko::core::iface {
class DeviceInfo;
}

class ActivityIndicatorControl : public QObject {
    Q_OBJECT
public:
    // `parent`: the main window, which also parents the control's message boxes.
    explicit ActivityIndicatorControl(QWidget* parent);
    ~ActivityIndicatorControl() override;

    // Builds the indicator and the device list on the tool bar; returns the list's action.
    QAction* addToToolBar(QToolBar* toolBar);
    // Registers the device remembered in the project settings, when it is open as BC or MT.
    void restart();
    // Remembers the registered device (or none) in the project settings.
    void save();
    bool isStatWindowVisible() const;

    void RegisterCollector(IBusStatSource& source);
    void UnregisterCollector();

    ActivityCollector* collector() const { return collector_; }
    ActivityStatWindow* statWindow() const { return statWindow_; }
    ActivityStatWindow* rtWindow(int rt) const;

public slots:
    void showStatWindow();
    void hideStatWindow();

private slots:
    void DeviceStateChanged(mko::core::iface::DeviceInfo* devInfo);
    void setDeviceRegister(const QString& devId, bool registr);
    void DeviceCommandsEnabledChanged(mko::core::iface::DeviceInfo* devInfo);
    void unRegisterCurrent();
    void clickClearStat();
    void showDetailsForRT(int RT);
    void curDevChanged(int idx);

private:
    void reFillDevList();
    // Takes the collector away from the registered device's source; the registration
    // itself stays. False when the device is there but has no source any more.
    bool detachFromDevice();
    QWidget* parentWindow() const;

    ActivityCollector* collector_;
    QPointer<ActivityStatWindow> statWindow_;
    std::vector<QPointer<ActivityStatWindow>> rtWindows_;
    QComboBox* cbDevList_ = nullptr;
};
