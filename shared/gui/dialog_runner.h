#pragma once
// Modal dialogs run through one replaceable function, so tests fill in and answer a
// dialog instead of blocking on exec().

#include <functional>

class QDialog;

// Runs the dialog modally and returns its result (QDialog::Accepted or Rejected).
using DialogRunner = std::function<int(QDialog& dialog)>;
// Returns the previous runner; an empty function brings the real exec() back.
DialogRunner set_dialog_runner(DialogRunner runner);
int run_dialog(QDialog& dialog);

// Whether a dialog run now would be answered: by a user, unless the platform draws on no
// screen, or by the runner that stands in for exec().
bool dialog_can_be_answered();
