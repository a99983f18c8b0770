// Draws the tester window on the emulated bus into PNG files, one per tab and editor
// page, after a run with a wrong answer, and the stored-trace viewer over the exported
// results; then the user's round: a BC-to-RT message added with the block editor, a run,
// the results exported through the window's export and imported back.
//   tester_window_pictures out   (under xvfb-run; writes out-*.png)

#include "framework/gui/main/startup_registration.h"
#include "framework/gui/show_trace_window.h"
#include "modules/tester/gui/results_viewer.h"
#include "tests/modules/tester/gui/tester_stand.h"
#include "tests/modules/tester/program_fixture.h"
#include "modules/tester/gui/editors/tst_block_edit.h"
#include "modules/tester/gui/editors/tst_block_edit_form.h"
#include "shared/gui/file_dialogs.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>

using namespace Tester;

namespace {

// Builds three top-level elements that main() later picks by position: child 0 is the
// command-and-answer message, child 1 the message with the generated block, child 2 the pause.
// Changing the order here changes which editor page each picture shows.
SFrame sampleFrame()
{
    SFrame frame;
    MessageUsual message = fixture::commandAndAnswerMessage();
    frame.appendChild(&message);
    BlockGenerate data = fixture::generatedBlock(3, B, 20);
    // The cast is unchecked, so the block's second element has to be a WordGSW. The fault is set
    // before the block goes into the message below.
    auto* faulty = static_cast<WordGSW*>(data.child(1));
    faulty->error = true;
    faulty->error_def.detail = PARITY_INVERT;
    MessageUsual receive = fixture::message(data);
    receive.role = 0x40;
    frame.appendChild(&receive);
    MessageTerminal pause;
    pause.code = Pause;
    pause.time = 50;
    frame.appendChild(&pause);
    frame.setParents();
    return frame;
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the startup registrations and QApplication, so that both already run in the
    // isolated environment.
    fixture::isolate_environment();
    run_startup_registrations();
    QApplication app(argc, argv);
    const QString stem = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tester");
    fixture::TesterStand stand;
    if (!stand.ready())
        return 1;
    fixture::startResponder({0x0101, 0x0303});
    TstWindow* window = stand.window();
    stand.frame() = sampleFrame();
    // The frame has just been assigned from a returned value, so the parent links are set again on
    // the stand's own frame before the tree is rebuilt from it.
    stand.frame().setParents();
    window->resyncTree();
    window->show();
    window->tree->expandAll();
    // Pending events are processed first so that the grab shows the state after the last change.
    // With the stem "out", save("add") writes out-add.png.
    auto save = [&](const char* name) {
        QApplication::processEvents();
        window->grab().save(stem + QLatin1Char('-') + QLatin1String(name) + QStringLiteral(".png"));
    };
    save("add");
    window->tabs->setCurrentWidget(window->tab_Edit);
    window->treeModel()->setCurrentIndex(stand.frame().child(0));
    save("message");
    window->treeModel()->setCurrentIndex(stand.frame().child(0)->child(1));
    save("monitored-block");
    window->treeModel()->setCurrentIndex(stand.frame().child(0)->child(1)->child(0));
    save("monitored-word");
    window->treeModel()->setCurrentIndex(stand.frame().child(2));
    save("control-message");
    // Second message, first block, second word: the word given the inverted parity in
    // sampleFrame(). It stays selected for the next picture, so the fault tab shows that word's
    // error.
    window->treeModel()->setCurrentIndex(stand.frame().child(1)->child(0)->child(1));
    save("generated-word");
    window->tabs->setCurrentWidget(window->tab_Error);
    save("fault");
    window->tabs->setCurrentWidget(window->tab_Res);
    window->RunBut->click();
    save("running");
    // The clock moves only when told to: 20 steps of 300 advance it by 6000. After each step the
    // window's update slot is called by name, and since it lives in this thread it finishes before
    // the next step.
    for (int i = 0; i < 20; ++i) {
        vx3emu_advance(300);
        QMetaObject::invokeMethod(window, "timeUpdt");
    }
    window->ViewRes->expandAll();
    save("results");
    window->devWinBottomPanel->setMode(DevWinBottomPanel::stDETAILED);
    window->tabs->setCurrentWidget(window->tab_Adding);
    save("detailed");

    QTemporaryDir dir;
    // The directory and the files in it are removed when main() returns; only the pictures stay.
    const QString file = dir.filePath(QStringLiteral("run.tstres"));
    stand.control()->save_results(file);
    // Has to be set before the viewer is constructed, because the viewer is given the results file
    // in its constructor.
    ShowTraceWindow::set_results_shower(tst::showResultsInTree);
    ShowTraceWindow viewer(file, ShowTraceWindow::kTesterResults);
    viewer.show();
    viewer.form().treeView_->expandAll();
    QApplication::processEvents();
    viewer.grab().save(stem + QStringLiteral("-viewer.png"));

    // The user's round on an empty frame.
    stand.frame() = SFrame();
    // The tree was built from the elements just replaced, so it is rebuilt before the editor adds
    // anything.
    window->resyncTree();
    window->tabs->setCurrentWidget(window->tab_Add);
    TstBlockEdit* editor = window->blockEditor();
    editor->form().co_blockType->setCurrentIndex(1); // КШ-ОУ
    // The remaining fields keep the editor's defaults, so the added message is whatever the form
    // offers for this block type.
    editor->form().btn_AddBelow->click();
    save("round-added");
    window->tabs->setCurrentWidget(window->tab_Res);
    window->RunBut->click();
    for (int i = 0; i < 20; ++i) {
        vx3emu_advance(300);
        QMetaObject::invokeMethod(window, "timeUpdt");
    }
    // Named without an extension: the save callback picks the .tstres filter, and the import
    // callback below opens "round.tstres", so the round works only if the export appends the
    // suffix.
    const QString exported = dir.filePath(QStringLiteral("round"));
    set_save_file_name_dialog([&](QWidget*, const QString&, const QString&, const QString&, QString* filter,
                                  QFileDialog::Options) {
        *filter = QStringLiteral("Результирующая трасса (*.tstres)");
        return exported;
    });
    stand.record()->commands()->export_command()->exec();
    // Emptied between export and import, so the program in the last picture can only have come
    // from the file.
    stand.frame() = SFrame();
    window->resyncTree();
    // Both dialog callbacks hold the exported name by reference, so it has to stay in scope until
    // the import command has run.
    set_open_file_name_dialog([&](QWidget*, const QString&, const QString&, const QString&, QString*,
                                  QFileDialog::Options) { return exported + QStringLiteral(".tstres"); });
    stand.record()->commands()->import_command()->exec();
    window->tree->expandAll();
    window->ViewRes->expandAll();
    save("round-imported");
    return 0;
}
