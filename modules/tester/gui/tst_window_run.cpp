// The tester window's run of the frame on the word generator, the judged results beside
// the program, and the exchange of frames and results with files.

#include "modules/tester/gui/tst_window.h"

#include "framework/core/base/text.h"
#include "framework/core/device_info.h"
#include "modules/tester/control/tst_ctl.h"
#include "modules/tester/engine/wg_engine.h"
#include "modules/tester/gui/results_delegate.h"
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/model/tst_config.h"
#include "shared/gui/file_dialogs.h"
#include "shared/gui/gui_utils.h"

#include <QFileInfo>
#include <QTimer>

namespace {

constexpr int kResultsColumn0 = 180;   // the least width of the results' first column
// Positions of the pages in `tabs`, compared with currentIndex(); they must follow the form when
// its pages are reordered. Tab 0 is handled like the edit tab by import and Export.
constexpr int kEditTab = 1;
constexpr int kResultsTab = 3;

enum class FileForm { Xml, Text };

// The suffix a saved file gets from the chosen filter, and whether it is the text form.
QString suffixFor(const QString& filter, const QString& xmlSuffix, FileForm& form)
{
    // The filter decides the form, not the typed name. With "(*.tstfrm)" chosen the suffix is
    // ".tstfrm"; with "(*.*)" it is empty and the form stays Xml.
    form = FileForm::Xml;
    if (filter.contains(xmlSuffix))
        return xmlSuffix;
    if (filter.contains(QStringLiteral(".txt"))) {
        form = FileForm::Text;
        return QStringLiteral(".txt");
    }
    return QString();
}

} // namespace

// ---- run

void TstWindow::updateRunState(bool running)
{
    // Edits made during a run end up here through refreshTreeRows and must not enable the Run
    // button. finishRun stops the timer first, so its own call gets past this test.
    if (!running && (poll_timer_ && poll_timer_->isActive()))
        return; // a run is still being watched
    tst::WGEngine* engine = tstControl()->engine();
    // While the engine is busy the buttons stay as they are, whichever state is asked for.
    if (engine && engine->busy())
        return;
    const bool canRun = !running && messageCount() > 0;
    RunBut->setEnabled(canRun);
    StopBut->setEnabled(running);
    devWinBottomPanel->setSwitchOffEnabled(!running);
    // The device's commands follow the control's running mark (set when a start succeeds);
    // an idle device runs only a frame with messages.
    if (!running) {
        mko::core::DeviceCommands* commands = control_->info->commands();
        commands->run_command()->set_enabled(canRun);
        commands->stop_command()->set_enabled(false);
        commands->switch_off_command()->set_enabled(true);
    }
}

// Starts a run in a fixed order: let go of the old results, empty them, lock the buttons, start
// the control, then watch it with the timer. The timer starts last, so an active one means a run
// that was accepted.
void TstWindow::run()
{
    guarded([&] {
        if (poll_timer_->isActive())
            return; // already running
        // The view and current_result_ must drop the results before resetResults empties them.
        detachResults();
        results_model_->resetResults();
        updateRunState(true);
        allErrors->setText(tr("Ожидание окончания работы"));
        // A refused start leaves no run and no results; the error box then says why.
        const auto refused = [&] {
            results_model_->resetResults();
            updateRunState(false);
            allErrors->clear();
            attachResults();
            updateImportExport();
        };
        try {
            tstControl()->run();
        } catch (...) {
            refused();
            // Thrown on so that guarded shows the text to the user, after the window is back in
            // its idle state.
            throw;
        }
        // The control can also decline without an exception; the missing running mark tells so.
        if (!control_->info->is_running()) {
            refused();
            return;
        }
        results_->atf.waiting = true;
        poll_timer_->start();
        // StopBut is enabled by now, which updateImportExport reads as a run in progress, so both
        // exchanges are turned off.
        updateImportExport();
    });
}

void TstWindow::stop()
{
    guarded([&] {
        // A watched run has to end through finishRun, so that the words captured up to now are
        // still judged and shown; otherwise the control is just told to stop.
        if (poll_timer_->isActive())
            finishRun(true);
        else
            tstControl()->stop();
    });
}

void TstWindow::timeUpdt()
{
    guarded([&] {
        // Notices a run that ended by itself: once the engine is no longer busy, the results are
        // collected without stopping it.
        if (!tstControl()->engine()->busy())
            finishRun(false);
    });
}

void TstWindow::finishRun(bool byUser)
{
    // Stopped first, so that timeUpdt does not finish the same run twice and updateRunState(false)
    // is not turned away.
    poll_timer_->stop();
    if (byUser)
        tstControl()->engine()->stop();
    // Reads the captured words into the results, judges them, clears the waiting mark
    // and marks the device not running.
    tstControl()->finishRun();
    updateRunState(false);
    attachResults();
    // Must be set before showErrorCount, which returns at once without it.
    results_ready_ = true;
    showErrorCount();
    updateImportExport();
}

void TstWindow::detachResults()
{
    // Also makes refreshTreeRows skip the results until they are attached and marked ready again.
    current_result_ = nullptr;
    results_ready_ = false;
    ViewRes->setModel(nullptr);
}

void TstWindow::attachResults()
{
    results_model_->reload();
    ViewRes->setModel(results_model_);
    tst::results::fitFirstColumn(ViewRes, kResultsColumn0);
    // A view gets a new selection model with each setModel, so the selection has to be connected
    // anew. results_ready_ is left to the callers, as a refused run attaches empty results that
    // are not ready.
    connectResultsSelection();
}

void TstWindow::showErrorCount()
{
    if (!results_ready_)
        return;
    Tester::AddingToFrame& run = results_->atf;
    // Empty results leave current_result_ null and the label unchanged.
    if (run.childCount() == 0)
        return;
    current_result_ = run.child(0);
    ViewRes->show();
    allErrors->setText(tr("Сообщений с ошибками : %1").arg(run.errorCount()));
}

void TstWindow::resyncTree()
{
    guarded([&] {
        current_result_ = nullptr; // shown again by resyncResults when the results changed too
        // The view lets go of the model before the reload, so it holds no index into the replaced
        // frame. Setting the model again brings a new selection model, hence the new connection.
        tree->setModel(nullptr);
        tree_model_->reload();
        tree->setModel(tree_model_);
        connectTreeSelection();
        current_ = Tester::ComplexIndex(&frame());
        stk_Edit->setCurrentWidget(page_Empty);
        updateImportExport();
        updateEditor();
        updateRunState(false);
    });
}

void TstWindow::resyncResults()
{
    guarded([&] {
        // Taken again from the configuration before anything is attached, since the window's
        // pointer may be to earlier results.
        results_ = &tstControl()->tstConfig()->results;
        attachResults();
        updateImportExport();
        results_ready_ = true;
        showErrorCount();
    });
}

void TstWindow::onCurrentChanged(Tester::ATF_BaseType* current)
{
    if (!current)
        return;
    guarded([&] {
        results_model_->dataChanged(current);
        Tester::BaseType* element = current->frameElement();
        // The run keeps its own copy of the frame, so the element is looked up in the edited one.
        // That makes sense only while both frames still match; after an edit that changes a
        // message the box is cleared and the tree stops following.
        if (chbSynFrame->isChecked() && resultsMatchFrame() && element)
            tree_model_->setCurrentIndex(checker_.correspondingItem(&frame(), element));
        else
            chbSynFrame->setChecked(false);
    });
}

bool TstWindow::resultsMatchFrame() const
{
    const Tester::SFrame& edited = frame();
    const Tester::SFrame& run = results_->fm;
    // The counts are compared first, so that the loop can index both frames by the same row. Order
    // matters: the same messages in another order do not match.
    if (edited.childCount() != run.childCount())
        return false;
    for (int i = 0; i < edited.childCount(); ++i) {
        if (!Tester::sameNode(edited.child(i), run.child(i)))
            return false;
    }
    return true;
}

// ---- import and export

void TstWindow::currentTabChanged(int)
{
    guarded([&] { updateImportExport(); });
}

void TstWindow::updateImportExport()
{
    const int tab = tabs->currentIndex();
    // StopBut doubles as the mark of a run in progress, so updateRunState has to come first where
    // a run starts. The index is -1 when there is no tab.
    if (tab < 0 || tab > kResultsTab || tabs->currentWidget() == tab_Error || StopBut->isEnabled()) {
        setImportExportEnabled(false, false);
        return;
    }
    // A frame without messages cannot be exported but can still be replaced by an import.
    setImportExportEnabled(messageCount() > 0, true);
}

void TstWindow::setImportExportEnabled(bool exportOn, bool importOn)
{
    devWinBottomPanel->setImportEnabled(importOn);
    devWinBottomPanel->setExportEnabled(exportOn);
    mko::core::iface::DeviceInfo* record = control_->info;
    // The panel is set each time, the device's record just when one of the two values differs.
    if (record->is_import_enabled() != importOn || record->is_export_enabled() != exportOn)
        record->set_import_export_enabled(importOn, exportOn);
}

void TstWindow::import()
{
    // The open tab decides what is loaded: a frame on the first two, results on the results tab;
    // another tab does nothing.
    guarded([&] {
        const int tab = tabs->currentIndex();
        if (tab == 0 || tab == kEditTab)
            importFrame();
        else if (tab == kResultsTab)
            importResults();
    });
}

void TstWindow::Export()
{
    guarded([&] {
        const int tab = tabs->currentIndex();
        if (tab == 0 || tab == kEditTab)
            exportFrame();
        else if (tab == kResultsTab)
            exportResults();
    });
}

void TstWindow::exportFrame()
{
    QString filter;
    QString name = fileDialogGetSaveFileName(
        this, tr("Сохранить кадр"), settings_.dir_for_export_frame(),
        tr("Кадры Тестера (*.tstfrm);;Текстовые файлы (*.txt);;Все файлы (*.*)"), &filter);
    if (name.isEmpty())
        return;
    FileForm form;
    const QString suffix = suffixFor(filter, QStringLiteral(".tstfrm"), form);
    // "frame" becomes "frame.tstfrm", while "frame.v2" already has a suffix and is kept as typed.
    if (QFileInfo(name).suffix().isEmpty())
        name += suffix;
    // Remembered before the write, so the next dialog opens there even when saving fails.
    settings_.set_dir_for_export_frame(QFileInfo(name).absolutePath());
    try {
        if (form == FileForm::Text)
            tstControl()->save_frame_as_text(name);
        else
            tstControl()->save_frame(name);
    } catch (const std::exception& error) {
        show_critical_std(this, error.what());
    }
}

void TstWindow::exportResults()
{
    QString filter;
    QString name = fileDialogGetSaveFileName(
        this, tr("Сохранить отработанный кадр с результатом"), settings_.dir_for_export_frame(),
        tr("Результирующая трасса (*.tstres);;Текстовые файлы (*.txt);;Все файлы (*.*)"), &filter);
    if (name.isEmpty())
        return;
    FileForm form;
    const QString suffix = suffixFor(filter, QStringLiteral(".tstres"), form);
    if (QFileInfo(name).suffix().isEmpty())
        name += suffix;
    // Results share the export directory with frames.
    settings_.set_dir_for_export_frame(QFileInfo(name).absolutePath());
    try {
        if (form == FileForm::Text)
            tstControl()->save_trace_as_text(name);
        else
            tstControl()->save_results(name);
    } catch (const std::exception& error) {
        show_critical_std(this, error.what());
    }
}

void TstWindow::importFrame()
{
    const QString name = fileDialogGetOpenFileName(this, tr("Загрузить кадр"), settings_.dir_for_import_frame(),
                                                   tr("Кадры Тестера (*.tstfrm);;Все файлы (*.*)"));
    if (name.isEmpty())
        return;
    settings_.set_dir_for_import_frame(QFileInfo(name).absolutePath());
    try {
        tstControl()->load_frame(name); // resyncTree follows through frameReplaced
    } catch (const std::exception& error) {
        show_critical_std(this, error.what());
    }
}

void TstWindow::importResults()
{
    const QString name =
        fileDialogGetOpenFileName(this, tr("Загрузить отработанный кадр с результатом"),
                                  settings_.dir_for_import_frame(), tr("Результирующая трасса (*.tstres);;Все файлы (*.*)"));
    if (name.isEmpty())
        return;
    settings_.set_dir_for_import_frame(QFileInfo(name).absolutePath());
    // Nothing may point into the results while the file replaces them.
    detachResults();
    try {
        tstControl()->load_results(name); // resyncTree and resyncResults follow
    } catch (const std::exception& error) {
        // The view was detached above, so it has to be attached again here; this comes before the
        // message box so that the results are back when it opens.
        resyncResults(); // a failed read changed nothing: show the results again
        show_critical_std(this, error.what());
    }
}
