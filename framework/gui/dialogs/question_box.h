#pragma once
// The Yes/No question of the device dialogs, behind a replaceable function so that
// tests answer it instead of blocking on a real message box.

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace mko::gui {

using QuestionBoxFunction =
    std::function<QMessageBox::StandardButton(QWidget* parent, const QString& title, const QString& text)>;

// Asks with the buttons Yes and No; the answer, or QMessageBox::NoButton when the box was
// closed without one.
QMessageBox::StandardButton ask_question(QWidget* parent, const QString& title, const QString& text);

// Replaces the function behind ask_question and returns the previous one.
// An empty function brings the real box back.
QuestionBoxFunction set_question_box_function(QuestionBoxFunction function);

} // namespace mko::gui
