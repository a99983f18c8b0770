#pragma once
// The MDI window of a device opened as tester: the test frame as a program tree with
// editor pages for the selected element, the block editor that adds messages, the
// message commands beside the tree (delete, copy, paste, up, down), the run on the
// word generator with its judged results, and the frame and results files.
//
// Everything here runs in the GUI thread. Indexes into the frame and pointers into the
// results go stale when a file replaces them, when a run empties the results and when a
// check removes a message: current_ then moves to a surviving node (or the frame) and
// current_result_ is null until the results are shown again.

#include "framework/core/device_window.h"
#include "framework/core/settings_group.h"
#include "modules/tester/gui/tst_item_checker.h"
#include "modules/tester/model/complex_index.h"
#include "modules/tester/gui/results_model.h"
#include "modules/tester/gui/tree_model.h"
#include "modules/tester/model/error_def_widget.h"
#include "modules/tester/model/result_records.h"
#include "modules/tester/gui/editors/tester_err_edit.h"
#include "shared/gui/dev_win_bottom_panel.h"
#include "shared/gui/report_exceptions.h"
#include "ui_tst_window.h"

#include <QMetaObject>
#include <QString>

#include <memory>
#include <utility>

class QTimer;
class QTreeView;
class TstCtl;
class TstBlockEdit;

namespace Tester {
class ATF_BaseType;
class BaseType;
class ResSer;
class SFrame;
class SMessage;
} // namespace Tester

class TstWindow : public mko::core::DeviceWindow, public Ui::TstWindow {
    Q_OBJECT
public:
    explicit TstWindow(TstCtl* control);
    ~TstWindow() override;

    // After the control replaced the frame or the results from a file.
    void resyncTree();
    void resyncResults();
    // The edited frame becomes a copy of the frame the results were obtained with.
    void takeFrameFromResults();

    // For tests and the device's commands.
    Tester::ComplexIndex currentElement() const { return current_; }
    Tester::ATF_BaseType* currentResult() const { return current_result_; }
    tst::tree::Model* treeModel() const { return tree_model_; }
    tst::results::Model* resultsModel() const { return results_model_; }
    // The report of the last checks (what they removed, cancelled or corrected).
    QString lastReport() const { return report_; }
    TstBlockEdit* blockEditor() const { return block_edit_; }

signals:
    void currentChanged(Tester::ComplexIndex current);
    void currentChanged(Tester::ATF_BaseType* current);
    void setCurrentItem(Tester::ComplexIndex item);
    void setCurrentItem(Tester::ATF_BaseType* item);
    void beginInsert(int pos);
    void endInsert();

public slots:
    void run() override;
    void stop() override;
    void import() override;
    void Export() override;

private slots:
    void onTreeCollapsed();
    void onCurrentChanged(Tester::ComplexIndex current);
    void onCurrentChanged(Tester::ATF_BaseType* current);
    void onDataChanged();
    void onWordContentEdit(quint16 v);
    void onOutWordErrorPresentClicked(bool checked_);
    void onOutWordErrorEdit(Tester::ErrorDefWidget value);
    void onWordSyncChanged();
    void deleteItem();
    void beginInsertBlock(int pos);
    void endInsertBlock_notified();
    void updateEditor();
    void treeSetMsg(int state);
    void treeSetMsgTime(const QString& str);
    void showKeptTime();
    void treeSetBlkCh(bool chg);
    void switchEditor();
    void currentTabChanged(int index);
    void SwTemplReact();
    void TemplReact();
    void UpdtReact();
    void treeSet();
    void dump();
    void copyItem();
    void pasteItem();
    void changeUserLevel(DevWinBottomPanel::Mode mode);
    void timeUpdt();
    void moveItemUp();
    void moveItemDown();
    void imposeCheck(int chk);

private:
    TstCtl* tstControl() const;
    Tester::SFrame& frame() const;
    int messageCount() const;
    TstBlockEdit* addBlockEditor();
    void fitWordEditor();
    void layOutBlockPage();
    void connectTreeSelection();
    void connectResultsSelection();
    void attachResults();
    void detachResults();

    // Editing (tst_window_edit.cpp).
    // A page's edit of the current element when it is a T: `edit(T&)` changes it, then the
    // checks after an edit run, unless `edit` returns false. Nothing happens while a page
    // is being loaded or when no T is current.
    template <class T, class Edit>
    void editCurrent(Edit&& edit);
    void loadElement();
    void showWordFault(bool shown);
    void setChannelButtons(int channel);
    void refreshTreeRows(Tester::ComplexIndex index);
    void removeMessage(Tester::ComplexIndex message);
    void selectMessageAt(int row);
    void appendClipboard();
    void checkAround(Tester::ComplexIndex index);

    // Run, results and files (tst_window_run.cpp).
    void updateRunState(bool running);
    void finishRun(bool byUser);
    void showErrorCount();
    bool resultsMatchFrame() const;
    void updateImportExport();
    void setImportExportEnabled(bool exportOn, bool importOn);
    void exportFrame();
    void importFrame();
    void exportResults();
    void importResults();
    // Runs a slot's body; an exception's text goes to the user instead of out of the slot.
    template <class Body>
    void guarded(Body&& body)
    {
        report_exceptions(std::forward<Body>(body));
    }

    tst::tree::Model* tree_model_ = nullptr;
    tst::results::Model* results_model_ = nullptr;
    Tester::ComplexIndex current_;
    Tester::ATF_BaseType* current_result_ = nullptr;
    SettingsGroup settings_;
    tst::TstItemChecker checker_;
    std::unique_ptr<Tester::SMessage> clipboard_;
    QTimer* poll_timer_ = nullptr;
    bool templ_react_on_ = true;
    Tester::ResSer* results_ = nullptr;
    bool results_ready_ = false;

    TstBlockEdit* block_edit_ = nullptr;
    // True while an element is loaded into the editor pages: the widgets' change signals
    // then only show the element and never write into it.
    bool loading_ = false;
    // True while the window itself changes the frame's messages: the views' own choices of
    // a current row are ignored until the window sets its own.
    bool restructuring_ = false;
    QString report_;
    QMetaObject::Connection tree_selection_[2];
    QMetaObject::Connection results_selection_[2];
};
