#pragma once
// The trace of a device window: prepares the trace of a run (the stack ring, or the whole
// trace in a temporary file), starts and stops the watcher thread, feeds the window its
// message count and running time twice a second, exports the trace as a trace file or as
// text, imports stored trace files, forwards the trace keys and the search to the window's
// trace view and lets the user choose the folder of temporary trace files.
//
// The window takes part through trace::IControlledWin (framework/core/icontrolled_win.h).
// A run: prepare → start → stop; stop before the next prepare. The temporary file of a
// whole-trace run outlives the control: its name stays in the configuration and the next
// control of that device loads it again (syncWithTracFileNameVal). It is removed when a
// later run or load of the device that wrote it replaces it, unless a program still shows
// it; a file named by a configuration file or chosen by the user is only shown
// (framework/core/temp_trace_files.h).

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class DeviceCash;
class MTTraceWatcher;
class QAction;
class QFile;
class QTemporaryFile;

namespace trace {
class IControlledWin;
class Trace;
} // namespace trace

// A run that did not start because its trace could not be prepared. The trace control has
// told the user why already; this is what the device's run throws to its caller, so that a
// script learns that its call failed. The bus controller's window shows its text as the
// run's refusal; the terminal's and the monitor's windows show nothing more.
class TraceNotPrepared : public std::runtime_error {
public:
    TraceNotPrepared();
};

class TraceControl : public QObject {
    Q_OBJECT
public:
    // mode: 1 bus controller, 2 remote terminal, 4 monitor.
    explicit TraceControl(uint16_t mode, trace::IControlledWin* gui = nullptr);
    ~TraceControl() override;

    // Attaches the window of a control built without one (there must be none yet).
    void set_gui(trace::IControlledWin* gui);
    // Where a control without window keeps the name of its trace file: the device
    // configuration's trace file name. An attached window's own name wins.
    void setFileNameStore(std::function<QString()> get, std::function<void(const QString&)> set);
    // The device (its identity as text) whose runs this control records: the temporary
    // files it writes are noted as that device's, and only they are ever removed.
    // `configKey` tells the project key of the configuration the device works with: a file
    // that a stored configuration other than that one names (a clone) stays.
    void setOwner(const QString& device, std::function<std::string()> configKey = {})
    {
        owner_ = device;
        configKey_ = std::move(configKey);
    }
    // Installs the trace keys (Up, Down, PageUp, PageDown, Ctrl+PageUp, Ctrl+PageDown,
    // Ctrl+F) on the widget, then loads the trace file the configuration names.
    void attachTo(QWidget* widget);
    // Loads the trace file named by the configuration (quietly: a failure is a warning
    // line only). The file already shown stays as it is.
    void syncWithTracFileNameVal();

    // Builds the trace device, the trace and the watcher of a run; false (after telling
    // the user) when any of it fails, and then there is nothing to start. The last run's
    // trace gives way only to a new one that exists: a failed prepare leaves it shown, its
    // name in the configuration and its file on disk.
    bool prepare(int handle, int stack, DeviceCash* cash, bool wholeTrace);
    void start();
    // Runs the device's start command (`startCommand`) as the trace's clock begins: a bus
    // controller's times count from that command, however late start() follows it.
    void runDeviceStart(const std::function<void()>& startCommand);
    void stop();
    // Undoes what prepare() began for a run whose device did not start: its thread, which
    // waits for the start, ends, and its trace device (with its share of the adapter's
    // register-6 latches) goes. The trace stays prepared and shown.
    void abandon();

    // The window's export command: trace file or text, by the filter the user chooses.
    void Export();
    // The trace as text; a script's call (forScript) writes lines of 46 characters and
    // gets a failure thrown to it, the window's own export shows it to the user.
    void saveAsText(const QString& fileName, bool forScript);
    // The window's import command.
    void import();
    void loadTraceFile(const QString& fileName, bool interactive);

    // The current trace: null before the first prepare or load.
    trace::Trace* trace() const { return trace_.get(); }
    // The watcher of a prepared run, null when none (a run was not prepared or was stopped).
    MTTraceWatcher* watcher() const { return watcher_.get(); }
    // Whether the whole-trace file of the current or last run stopped recording early.
    bool incomplete() const;
    // A bus controller's passes completed since its start as the trace's reader found them,
    // in the run going on (any thread may ask) or, once stopped, in the last run.
    uint64_t controllerPassesFound() const;
    // Those passes, and the passes its trace lacks, are the least there may have been: the
    // frame's reader could not tell how many went by somewhere (an adapter without a count).
    bool controllerPassesMayBeMore() const;
    // Of those, the passes after the reader's last look were not told (it found the controller
    // stopped after passes it could not number).
    bool controllerEndUntold() const;
    // A bus controller's whole passes since its start proven otherwise (its adapter's flags),
    // set before stop(): where the reader could not tell its passes, the passes its trace lacks
    // are at least those of them it cannot hold whole.
    void setControllerPassesRun(uint64_t passes) { controllerPassesRun_ = passes; }
    uint16_t mode() const { return mode_; }

    // "*.bctrc", "*.rttrc", "*.mttrc" by mode; empty for other modes.
    static QString traceFileFilter(uint16_t mode);

signals:
    // The whole-trace file of the running run could not be written: recording stopped and
    // the run is incomplete. Emitted once per run, after the user was told.
    void recordingFailed(const QString& text);

public slots:
    void chooseDirForTempFiles();

private slots:
    void updateStatTimeout();
    void resendToScrollBar();
    void search_msg();
    void watcherError(const QString& text);

private:
    // The whole-trace file of a new run in `dir`; null after telling the user why not.
    std::unique_ptr<QTemporaryFile> createTemporaryFile(const QString& dir);
    void exportToTraceFile(const QString& name);
    void reportFileError(const QString& text, bool interactive);
    // Refuses an export onto the file the trace is read from: tells the user, or throws
    // the same text to the caller (toCaller).
    bool refuseSourceAsTarget(const QString& name, bool toCaller = false);
    // Refuses what would replace or export again the trace an export of this control still
    // reads: tells "<notDone>\nПричина: выполняется экспорт трассы", or throws it to the caller.
    bool refuseWhileExporting(const QString& notDone, bool toCaller = false);
    // Replaces the trace file; the trace reading it must be gone already. A previous
    // temporary file this device wrote is removed unless a program shows it.
    void replaceFile(std::unique_ptr<QFile> file, bool ownTemporary);
    void connectSearch();
    int traceSize() const;
    QString storedFileName() const;
    void storeFileName(const QString& name);
    // Whether `name` is the file the trace is read from.
    bool holdsFile(const QString& name) const;

    // Members in the reverse order of their destruction: the trace goes before its file.
    std::unique_ptr<QFile> file_;
    bool fileIsOwnTemporary_ = false; // a temporary trace file of this device's run
    std::unique_ptr<trace::Trace> trace_;
    std::unique_ptr<MTTraceWatcher> watcher_;
    bool incomplete_ = false;
    uint64_t lastRunControllerPasses_ = 0;
    bool lastRunControllerPassesMayBeMore_ = false;
    bool lastRunControllerEndUntold_ = false;
    uint64_t controllerPassesRun_ = 0;
    bool exporting_ = false; // an export turns the event loop
    trace::IControlledWin* gui_;
    QTimer statTimer_;
    QElapsedTimer runClock_;
    QMap<QAction*, int> actTable_;
    QAction* searchAction_ = nullptr;
    uint16_t mode_;
    QString owner_;
    std::function<std::string()> configKey_;
    std::function<QString()> getFileName_;
    std::function<void(const QString&)> setFileName_;
};
