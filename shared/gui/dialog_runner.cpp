#include "shared/gui/dialog_runner.h"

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
