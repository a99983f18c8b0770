#include "framework/gui/dialogs/question_box.h"

namespace mko::gui {

namespace {

QMessageBox::StandardButton real_question(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No);
}

QuestionBoxFunction& current_function()
{
    static QuestionBoxFunction function = real_question;
    return function;
}

} // namespace

QMessageBox::StandardButton ask_question(QWidget* parent, const QString& title, const QString& text)
{
    // A copy: the box runs an event loop in which someone may replace the function.
    const QuestionBoxFunction function = current_function();
    return function(parent, title, text);
}

QuestionBoxFunction set_question_box_function(QuestionBoxFunction function)
{
    QuestionBoxFunction previous = current_function();
    current_function() = function ? std::move(function) : QuestionBoxFunction(real_question);
    return previous;
}

} // namespace mko::gui
