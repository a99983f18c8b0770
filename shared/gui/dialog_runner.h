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
