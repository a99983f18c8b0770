#pragma once
// The read-only window in which the user looks at a stored trace file (bus controller,
// terminal or monitor) in a trace view, or at a tester result file in a results tree.
// It owns the file and what it shows and lets them go when it is destroyed. It is fully
// built or not at all: every failure is thrown from the constructor.

#include "framework/gui/mdi/stored_trace_viewer.h"

#include "ui_show_trace_window.h"

#include <QString>

#include <functional>
#include <memory>

class QFile;
class QTreeView;

namespace trace {
class FileTrace;
}

class ShowTraceWindow : public StoredTraceViewer, private Ui::ShowTraceClass {
    Q_OBJECT
public:
    // The mode of a tester result file.
    static constexpr unsigned short kTesterResults = 0x20;

    // mode: 0x20 a tester result file; otherwise the mode the caller expects of a trace
    // (1 BC, 2 RT, 4 monitor, 0 unknown), used only when the file itself records none.
    // Throws a standard exception when the file cannot be shown.
    ShowTraceWindow(const QString& file, unsigned short mode);
    ~ShowTraceWindow() override;

    QString fileName() const override { return fileName_; }

    // For tests: the form's widgets.
    const Ui::ShowTraceClass& form() const { return *this; }

    // The tester's results in the tree: fills `tree` with the results of `file` and returns
    // what the window keeps for as long as it lives (the results and their model). The
    // tester module registers it at start-up; without it a result file is refused.
    using ResultsShower = std::function<std::unique_ptr<QObject>(const QString& file, QTreeView* tree, QWidget* owner)>;
    static ResultsShower set_results_shower(ResultsShower shower);

private slots:
    void on_close();
    void on_show_bsw_changed(int state);

private:
    std::unique_ptr<QFile> file_;
    std::unique_ptr<trace::FileTrace> trace_;
    QString fileName_;
    std::unique_ptr<QObject> results_;
};

// The main window's factory of stored-trace viewers (registered at start-up).
StoredTraceViewer* make_show_trace_window(const QString& file, int mode);
