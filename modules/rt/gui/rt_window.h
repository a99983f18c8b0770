#pragma once
// The MDI window of a device opened as remote terminal: five tabs over the device's RT
// configuration (run page with trace and statistics, subaddress editor, mode commands,
// status word, communication and terminal options), start and stop through the control,
// the trace control's window, and the import and export of trace or configuration.

#include "framework/core/device_window.h"
#include "framework/core/icontrolled_win.h"
#include "framework/core/settings_group.h"
#include "ui_rt_window.h"

#include <QPair>
#include <QStack>

#include <memory>

class AllConf;
class ComConf;
class ComConfInputBox;
class CtrlCmdConfInputBox;
class OSConfInputBox;
class RTConfInputBox;
class PAConfig;
class PAConfigWidget;
class RTConf;
class RTConfig;
class TraceControl;

namespace rt {
class DeviceControl;
}

class RTWindow : public mko::core::DeviceWindow, public Ui::RTWindowClass, public trace::IControlledWin {
    Q_OBJECT

public:
    RTWindow(rt::DeviceControl* control, TraceControl* traceControl);
    ~RTWindow() override;

    PAConfigWidget* paEditor() const { return paEditor_.get(); }
    ComConfInputBox* comConfBox() const { return comConfBox_.get(); }
    RTConfInputBox* rtConfBox() const { return rtConfBox_.get(); }
    OSConfInputBox* osBox() const { return osBox_.get(); }
    CtrlCmdConfInputBox* ctrlCmdBox() const { return ctrlCmdBox_.get(); }

    // "<device> <type> [<user's name> ]ОУ <address>[ <configuration name>]".
    QString makeWindowTitle(mko::core::DeviceControl* control) override;
    // Panes are editable while the terminal does not run.
    virtual bool paneEnabled(bool running) { return !running; }

    // trace::IControlledWin
    void setTrace(trace::Trace* trace) override;
    void updateTraceStat(int messageCount, int elapsedMs) override;
    QWidget* widget() override { return this; }
    TraceView* traceView() override { return traceView_; }
    void setTraceFileName(const QString& name) override;
    QString traceFileName() override;
    SettingsGroup* dirSettings() override { return &dirSettings_; }
    // The control's trace control writes the text.
    void saveAsText(const QString& fileName) override;

public slots:
    void moveWCNumPad();
    void onRtAddrChanged();
    // Brings every pane up to date from the configuration and fits it to the adapter.
    void syncWidgets();
    void updateWindowTitle() override;
    void setPower(bool external);
    void run() override;
    void stop() override;
    void import() override;
    void Export() override;

private slots:
    void chDetailedView();
    void tuneSeparateBcBuffers(bool notUseGroupMsgs);
    void tuneTimeoutLabel();
    void showBSWChanged(int state);
    void saveAllTraceChanged(int state);
    void currentTabChanged(int index);
    void set_not_running(bool notRunning);
    void markModified();

protected:
    bool doSwitchOff() override;

private:
    rt::DeviceControl* rtControl() const;
    RTConfig& config() const;
    bool isRunning() const;
    void buildPanes();
    void setInitialValues();
    void setTabOrder();
    void applyDetailLevel(bool store);
    void fitComConfToAdapter();
    void updateTraceCommands(bool running);
    void importConfig();
    void exportConfig();

    std::unique_ptr<PAConfigWidget> paEditor_;
    std::unique_ptr<ComConfInputBox> comConfBox_;
    std::unique_ptr<RTConfInputBox> rtConfBox_;
    std::unique_ptr<OSConfInputBox> osBox_;
    std::unique_ptr<CtrlCmdConfInputBox> ctrlCmdBox_;
    AllConf* allConf_ = nullptr;
    RTConf* rtConf_ = nullptr;
    ComConf* comConf_ = nullptr;
    PAConfig* paConfig_ = nullptr;
    QStack<QPair<QString, QWidget*>> hiddenTabs_;
    SettingsGroup dirSettings_;
    TraceControl* traceControl_;
};
