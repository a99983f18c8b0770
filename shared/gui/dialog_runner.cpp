#include "shared/gui/dialog_runner.h"

#include "framework/core/unseen_box.h"

#include <QDialog>

namespace {

int real_dialog_runner(QDialog& dialog)
{
    return dialog.exec();
}

DialogRunner& current_runner()
{
    static DialogRunner runner = real_dialog_runner;
    return runner;
}

} // namespace

DialogRunner set_dialog_runner(DialogRunner runner)
{
    DialogRunner previous = current_runner();
    current_runner() = runner ? std::move(runner) : DialogRunner(real_dialog_runner);
    return previous;
}

int run_dialog(QDialog& dialog)
{
    // A copy: the dialog's own event loop may replace the runner.
    const DialogRunner runner = current_runner();
    return runner(dialog);
}

bool dialog_can_be_answered()
{
    using RunnerPointer = int (*)(QDialog&);
    const RunnerPointer* runner = current_runner().target<RunnerPointer>();
    if (!runner || *runner != real_dialog_runner)
        return true; // someone stands in for the dialog
    return mko::core::boxes_are_seen();
}
