#pragma once
// The MDI window of a device opened as bus monitor: run and stop with the trace and its
// statistics, the address filter, the communication settings and stack sizes, the brief or
// detailed view, and the import and export of the trace or of the whole configuration.
// It programs no adapter: run and stop reach the monitor's control through the device's
// commands, and every edit lands in the device's configuration.

#include "framework/core/device_window.h"
#include "framework/core/icontrolled_win.h"
#include "framework/core/model/conf_enums.h"
#include "framework/core/settings_group.h"
#include "shared/gui/dev_win_bottom_panel.h"
#include "ui_mt_window.h"

#include <QPair>
#include <QStack>

#include <memory>

class MTConfig;
class MTControl;
class StackSizesController;
class TraceControl;

class MTWindow : public mko::core::DeviceWindow, public Ui::MTWindowClass, public trace::IControlledWin {
    Q_OBJECT

public:
    MTWindow(mko::core::DeviceControl* control, TraceControl* traceControl);
    ~MTWindow() override;

    // Whether "Запомнить всю" is fully checked: the run keeps the whole trace.
    bool saveTraceChecked() const;

    // Puts the configuration into the widgets.
    void syncWithConfig();
    // Refills both stack-size lists within what the configured memory allows.
    void fillStackSizes();

    // The highest data-stack entry a memory of `k` K words allows.
    static int maxDataStackIndex(int k);
    // The running time as shown: "999мс", "1с", "1мин", "1ч"; empty from 60 hours on.
    static QString durationText(int ms);
    // The suffix a saved configuration gets when its name has none (".mtxml" or ".mtcfg").
    static QString configFileName(const QString& chosen, const QString& selectedFilter);

    // trace::IControlledWin
    void setTrace(trace::Trace* trace) override;
    void updateTraceStat(int messageCount, int elapsedMs) override;
    QWidget* widget() override { return this; }
    TraceView* traceView() override;
    void setTraceFileName(const QString& name) override;
    QString traceFileName() override;
    StatCollectorHolder* statCollectorHolder() override;
    SettingsGroup* dirSettings() override { return &dirSettings_; }
    // The monitor's control saves its trace as text itself; nothing to do here.
    void saveAsText(const QString&) override {}

public slots:
    void import() override;
    void Export() override;

private slots:
    void userLevelChanged(int mode);
    void currentTabChanged(int index);
    void currentCmdStackSizeChanged(int index);
    void currentDataStackSizeChanged(int index);
    void comConfRamLocationChanged(Conf::RamLocation location);
    void comConfRamCutTo4kwChanged(bool cut);
    void changeUserLevel(DevWinBottomPanel::Mode mode);
    void timeoutChanged(Conf::Timeout timeout);
    void showBSWChanged(int state);
    void saveTraceChanged(int state);
    void markConfAsModified();
    void set_not_running(bool isNotRunning);

protected:
    bool doSwitchOff() override;

private:
    const MTConfig& config() const;
    MTConfig& configForWriting();
    MTControl* mtControl() const;
    void updateImportExport(bool running);
    void setImportEnabled(bool enabled);
    void setExportEnabled(bool enabled);
    void loadConfig();
    void saveConfig();

    QStack<QPair<QString, QWidget*>> hiddenTabs_;
    SettingsGroup dirSettings_;
    std::unique_ptr<StackSizesController> stackSizesCtrl_;
    TraceControl* traceControl_;
};
