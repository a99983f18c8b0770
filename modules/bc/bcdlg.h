#pragma once
// The MDI window of a device opened as bus controller. It edits the frame of the attached
// configuration (message list, control words, message words), shows the bus-controller
// settings, runs the frame once, N times or without end on the adapter, stops it by frame,
// message or reset, shows the counters and the trace, and imports and exports frames,
// traces and configurations by tab.
//
// The code is split by job: bcdlg.cpp (construction, binding, frame editing, tabs, levels,
// widths), bcdlg_run.cpp (run, stop, completion, counters, the trace side),
// bcdlg_settings.cpp (settings panes and the frame time estimate), bcdlg_files.cpp (the
// frame and configuration file commands).

#include "framework/core/com_conf_controller.h"
#include "framework/core/device_window.h"
#include "framework/core/icontrolled_win.h"
#include "framework/core/settings_group.h"
#include "modules/bc/bc_config.h"
#include "modules/bc/bc_controllers.h"
#include "modules/bc/bcdlg_form.h"
#include "shared/gui/dev_win_bottom_panel.h"
#include "shared/trace/gui/trace_control.h"

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class BcMsgEditor;
class QEvent;
class QLabel;
class TraceView;

namespace mko::core {
class DeviceCommand;
class DeviceCommands;
class DeviceControl;
} // namespace mko::core

namespace bc {

class Ace;
class Poll;
class TraceVwr;

class Dlg : public mko::core::DeviceWindow, public trace::IControlledWin {
    Q_OBJECT
public:
    // Type of the event the completion handler posts after the last pass.
    static constexpr int kLastPassEvent = 1000;
    // The line widths of the two message views, narrow to wide.
    static constexpr int kLineWidths[3] = {26, 46, 86};
    enum StopMode { StopAfterFrame = 0, StopAfterMessage = 1, StopByReset = 2 };
    enum RunState { Idle = 0, Running = 1 };
    enum Tab { EditorTab = 0, TraceTab = 1, ConfigTab = 2 };

    // The control (a BcCtl, or any control in tests) keeps the window; the window edits its
    // own empty message list until set_config().
    explicit Dlg(mko::core::DeviceControl* control);
    // A running frame is stopped first (thread joined, adapter reset), then the
    // configuration is detached.
    ~Dlg() override;

    // The run button follows the run command, the stop button the stop command's enabled
    // flag; import, export and switch off go through the bottom panel.
    void bind_commands(mko::core::DeviceCommands* commands);
    // Attaches a configuration (not owned), or detaches with null.
    void set_config(BcConfig* config);
    BcConfig* config() const { return config_; }

    // The attached configuration's messages, or the window's own list while none is attached.
    BcMessageList& messages();

    // The operational settings' flag: the run keeps the whole trace in a file.
    virtual bool storeWholeTrace();

    // Read-outs for the module and tests.
    Ui::BcDlgForm& form() { return ui_; }
    BcMsgEditor* messageEditor() const { return msged_; }
    TraceVwr* frameView() const { return task_vwr_; }
    TraceView* traceViewWidget() const { return tr_vwr_; }
    TraceControl& traceControl() { return traceControl_; }
    int runState() const { return runState_; }
    int stopMode() const { return stopMode_; }
    unsigned passCount() const { return passCount_.load(); }
    // The run's pass count is only a lower bound: the adapter keeps no count of passes, and
    // passes neither its latch nor the frame's reader told apart are not counted. The
    // counter then says so.
    bool passesMayBeMissed() const;
    int lineLength() const { return lineLength_; }
    bool configTabShown() const { return configTabShown_; }
    // The message shown in the editors, or null.
    const AceMsg* editee() const;
    // The copied message (no words before the first copy).
    const AceMsg& clipboard() const { return clipboard_; }
    Ace* ace() const { return ace_.get(); }
    Poll* poll() const { return poll_.get(); }
    BcSettingsController& settingsController() { return settingsCtl_; }
    BcBehaviourSettingsController& behaviourController() { return behaviourCtl_; }
    BcOperationalSettingsController& operationalController() { return operationalCtl_; }
    ComConfController& comConfController() { return comConfCtl_; }
    BcConfigController& configController() { return configCtl_; }

    // The completion handler: called by the polling thread at each look that finds passes
    // completed, with the passes completed since the start; writes the stop of a counted run.
    void frameCompleted(uint64_t passes);

    // trace::IControlledWin
    void setTrace(trace::Trace* trace) override;
    void updateTraceStat(int messageCount, int elapsedMs) override;
    QWidget* widget() override { return this; }
    TraceView* traceView() override { return tr_vwr_; }
    void setTraceFileName(const QString& name) override;
    QString traceFileName() override;
    StatCollectorHolder* statCollectorHolder() override;
    SettingsGroup* dirSettings() override { return &dirSettings_; }
    void saveAsText(const QString& fileName) override;

    // Starts a run; nothing while running. A run that cannot start leaves the window idle
    // and throws with the text the run command shows.
    void start();

protected:
    bool event(QEvent* event) override;

public slots:
    // ---- run and stop (bcdlg_run.cpp)
    // start(), a refusal shown in the window's error box.
    void run() override;
    // Ends a run at once by reset; nothing when idle.
    void stop() override;
    // ---- import and export of the current tab (bcdlg.cpp)
    void import() override;
    void Export() override;

    // ---- settings panes (bcdlg_settings.cpp)
    void sync_config_up();

    // ---- frame editing (bcdlg.cpp)
    void msgedChanged();
    void changeEditee();
    void change_gui_level(DevWinBottomPanel::Mode level);
    void bccw_cw_re_change(int state);
    void bccw_mem_change(int state);
    void bccw_srbm_change(int state);
    void bccw_rbm_change(int state);
    void bccw_mbb_change(int state);
    void bccw_sbbm_change(int state);
    void bccw_sfbm_change(int state);
    void bccw_tfbm_change(int state);
    void chan_a_toggled(bool on);
    void gaptime_edfinish();
    void new_msg_clicked();
    void del_msg_clicked();
    void copy_msg_clicked();
    void paste_msg_clicked();
    void msg_up_clicked();
    void msg_down_clicked();
    void stop_select_clicked();
    void tabChanged(int index);

    // ---- settings panes (bcdlg_settings.cpp)
    void repeatePassCount_changed();
    void frametime_changed();
    void freq_changed();
    void ramLocation_changed();
    void timeQuant_changed();
    void timeout_changed();
    void maxFrameSize_changed();
    void newModeCodeSa_changed();
    void guilevel_changed();

    // ---- run and stop (bcdlg_run.cpp)
    // Stops by the chosen stop mode.
    void stop_clicked();
    // The polling thread saw the bus controller stop (or stall).
    void bc_disabled();
    void poll_error(int code);

    // ---- settings panes (bcdlg_settings.cpp)
    // Marks the attached configuration modified.
    void notify_config_changes();
    void estimate_frame_time();

    // ---- run and stop (bcdlg_run.cpp)
    void updateCounters();

    // ---- views and settings panes
    void extendedTraceClicked(bool on);      // bcdlg.cpp
    void onFramePlayChaged();                // bcdlg_settings.cpp
    void traceViewWidthChanged(int width);   // bcdlg.cpp
    void frameIncrementClick();              // bcdlg.cpp
    void frameDecrementClick();              // bcdlg.cpp
    void ramSelectChanged();                 // bcdlg_settings.cpp
    void noBcastChanged();                   // bcdlg_settings.cpp

private:
    // ---- frame editing (bcdlg.cpp)
    void insertMessage(AceMsg& message);
    std::optional<BcMessageList::iterator> selectedPosition() const;
    void messageChanged();
    void showControlWord(quint16 bccw, quint16 gaptime);
    void setControlWordBit(quint16 mask, bool on);
    void setStopMode(int mode);
    void stop_by_hand();
    void updateImportExport();
    void setImportExport(bool exportEnabled, bool importEnabled);
    void fitWidth();
    void placeBeside(QWidget* page, QWidget* view, QWidget* panel);
    void setLineLength(int width);
    void connectForm();

    // ---- run and stop (bcdlg_run.cpp)
    void setRunState(int state);
    int stopImmediately();
    void finishRun();
    int handle() const;
    static void frameCompletedOf(void* window, uint64_t passes);
    // A counted run that went beyond its passes says how many ran.
    void tellPassesBeyondTheLimit();

    // ---- settings panes (bcdlg_settings.cpp)
    void syncWithAdapter();
    void showRamSize(QLabel* label, int size);
    void connectSettings();
    void showTimeout();
    unsigned estimateFrameTime(bool withTimeouts, unsigned retries);

    // ---- frame and configuration files (bcdlg_files.cpp)
    void import_frame();
    void load_frame_file(const QString& name);
    void export_frame();
    void import_config();
    void export_config();

public:
    // Every user-visible message of the window goes through these (Output::error).
    void showError(const QString& text);
    void showError(const std::string& text);
    void showError(const char* text);

private:
    Ui::BcDlgForm ui_;
    BcMsgEditor* msged_ = nullptr;   // owned by Qt parenting
    TraceVwr* task_vwr_ = nullptr;   // owned by Qt parenting
    TraceView* tr_vwr_ = nullptr;    // owned by Qt parenting
    TraceControl traceControl_;
    BcMessageList ownMessages_;
    std::optional<BcMessageList::iterator> editeePos_;
    AceMsg clipboard_;
    bool configTabShown_ = true;
    bool updating_ = false;
    SettingsGroup dirSettings_;
    int stopMode_ = StopAfterFrame;
    // The device's stop command, whose checks the window's own Stop passes (bind_commands).
    QPointer<mko::core::DeviceCommand> stopCommand_;
    int runState_ = Idle;
    std::unique_ptr<Ace> ace_;
    std::unique_ptr<Poll> poll_;
    BcConfig* config_ = nullptr; // not owned
    BcSettingsController settingsCtl_;
    BcBehaviourSettingsController behaviourCtl_;
    BcOperationalSettingsController operationalCtl_;
    ComConfController comConfCtl_;
    BcConfigController configCtl_;
    // Written by the polling thread, read by the GUI thread.
    std::atomic<unsigned> passCount_{0};
    // The pass count asked for, read once at run start: the polling thread never reads the
    // controller (the GUI thread may rebind it).
    std::atomic<unsigned> passLimit_{0};
    // The stop of a counted run went out (polling thread; cleared at the run's start).
    std::atomic<bool> stopWritten_{false};
    // passesMayBeMissed() of the last run, kept when its polling thread is gone.
    bool lastRunMayMissPasses_ = false;
    // The last run ended by the counted stop, or beyond its passes, where no reading told how
    // many passes the adapter (one without a count) ran: passes beyond the limit are not ruled out.
    bool lastRunMayRunOn_ = false;
    int messageCount_ = 0;
    int elapsedMs_ = 0;
    QTimer counterTimer_;
    int lineLength_ = 26;
};

} // namespace bc
