/*
 * Routes the busy-project question through one stored function, which is the real dialog until
 * another is installed. Asking and replacing both go through the same static object, with no
 * locking.
 */
#include "framework/gui/busy_project_question.h"

#include "framework/gui/ws_clone_dlg.h"

namespace {

int real_question(const QString& busy_file, const QString& copy_name, const QString& previous_project,
                  QWidget* parent)
{
    WSCloneDlg dialog(busy_file, copy_name, previous_project, parent);
    // The choice counts only after acceptance; closing the dialog gives the rejected value.
    if (dialog.exec() != QDialog::Accepted)
        return kBusyProjectRejected;
    return dialog.choice();
}

BusyProjectQuestion& current_question()
{
    static BusyProjectQuestion question = real_question;
    return question;
}

} // namespace

int ask_busy_project(const QString& busy_file, const QString& copy_name, const QString& previous_project,
                     QWidget* parent)
{
    // A copy: the dialog runs an event loop in which someone may replace the function.
    const BusyProjectQuestion question = current_question();
    return question(busy_file, copy_name, previous_project, parent);
}

BusyProjectQuestion set_busy_project_question(BusyProjectQuestion question)
{
    // Copied before the assignment below, because current_question() returns a reference to the
    // very object being overwritten.
    BusyProjectQuestion previous = current_question();
    current_question() = question ? std::move(question) : BusyProjectQuestion(real_question);
    return previous;
}
